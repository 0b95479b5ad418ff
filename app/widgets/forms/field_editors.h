#pragma once

#include <functional>

#include <QList>
#include <QPointer>
#include <QWidget>

#include "models/json.h"
#include "widgets/forms/form_kit.h"

class ElidedLabel;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QValidator;
class QVBoxLayout;
class ZvSwitch;
namespace platform {
class FileDialogs;
}

// What the editors of one form share: the form's state and its change hook.
// Owned by the form, which outlives its editors' use of it.
struct FieldHost {
    FormState state;
    // After a choice, a switch, a tick or a date changed.
    std::function<void(const QString &key, const Json &value)> changed;
    platform::FileDialogs *fileDialogs = nullptr;   // null: a file field cannot choose
};

// One field of a FormPanel: its label, its input and the message under it. One
// class per kind of input; the form holds them in display order and keeps the
// values they edit in the host's state (texts live in the inputs).
//
// An editor is the field's box in the form's layout: deleting it (deleteLater,
// it may be emitting) ends its connections and any choice it is waiting for.
class FieldEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t noOptionsText[] = u"لا توجد خيارات";
    static constexpr char16_t chooseFileLabel[] = u"اختيار ملف";
    static constexpr char16_t changeFileLabel[] = u"تغيير الملف";
    static constexpr char16_t noFileText[] = u"لم يُختر ملف";
    // Under a text field whose value is longer than it can edit (its start is
    // shown, read only, and the value is sent whole).
    static constexpr char16_t tooLongNote[] = u"النص أطول من أن يُعدَّل هنا: يظهر أوله، ويُحفظ كاملًا كما هو.";

    // The editor for the field's type. `supplied` is a caller's input for a text
    // field (a QLineEdit or QPlainTextEdit), or null.
    static FieldEditor *create(const FieldSpec &spec, FieldHost &host, QWidget *supplied, QWidget *parent);

    const FieldSpec &spec() const { return m_spec; }
    // A field that keeps its key and type takes its new label, hint and options
    // in place; its value stays while it is still offered (see setOptions).
    virtual void setSpec(const FieldSpec &spec);
    // New choices for a select or multi field. A chosen value that the old
    // options offered and the new ones do not is cleared; one that no option
    // offered before (an initial value the list lacks) stays, as at the start.
    virtual void setOptions(const QList<Opt> &options);
    // Copies what lives only in the input (typed text) into the state.
    virtual void read(FormState &) const {}
    // Gives a caller's input back to its home; called before the editor goes.
    virtual void release() {}
    // Shows the message under the field (empty: none) and marks the input.
    void showError(const QString &message);
    QString shownError() const;

    // The parts; null when the kind has no such part.
    virtual QWidget *input() const = 0;
    virtual QLineEdit *lineEdit() const { return nullptr; }
    virtual QPlainTextEdit *textEdit() const { return nullptr; }
    virtual QComboBox *comboBox() const { return nullptr; }
    virtual ZvSwitch *toggle() const { return nullptr; }
    virtual QList<QCheckBox *> checkBoxes() const { return {}; }
    virtual QPushButton *button() const { return nullptr; }        // file chooser, date button
    virtual QAbstractButton *clearButton() const { return nullptr; }   // shown only while there is something to clear
    virtual QString shownText() const { return {}; }               // chosen file's name, chosen date

protected:
    FieldEditor(const FieldSpec &spec, FieldHost &host, QWidget *parent);
    // Adds the label line above the input (not for a switch), with an optional
    // small control at its end.
    void addLabel(QWidget *trailing = nullptr);
    // Adds the message line under the input; the last part of every kind but the switch.
    void addErrorLine();
    Json value() const;
    void setValue(const Json &value);
    QVBoxLayout *column() const;

    FieldSpec m_spec;
    FieldHost &m_host;
    QLabel *m_label = nullptr;
    QLabel *m_error = nullptr;
};
