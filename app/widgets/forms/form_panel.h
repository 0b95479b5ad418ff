#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "models/json.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/panel_data.h"
#include "widgets/forms/field_editors.h"
#include "widgets/forms/form_kit.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class ZvSwitch;
namespace platform {
class FileDialogs;
}

// A generated form: its fields in a wrapping layout (two to a line above 640
// pixels), validated when the submit button is pressed, submitted through the
// screen's function, with the panel's standard wordings for the outcome and the
// server's field errors under their fields.
//
// Values live in the form from its first build: later answers of the page do not
// reach them, so the form must be created once its initial data is known.
// While a submission runs the button is busy and the fields stay editable.
class FormPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    static constexpr int twoColumnsAbove = 640;
    static constexpr int spacing = 16;
    static constexpr int submitWidth = 200;
    static constexpr char16_t defaultSubmitLabel[] = u"حفظ";

    using Submit = std::function<QCoro::Task<SubmitResult>(Json values)>;
    using SubmitWithFiles = std::function<QCoro::Task<SubmitResult>(Json values, UploadFiles files)>;

    struct Config {
        QList<FieldSpec> fields;
        Json initial = Json::object();
        Submit onSubmit;
        SubmitWithFiles onSubmitWithFiles;   // used instead of onSubmit when given
        QString submitLabel = QString::fromUtf16(defaultSubmitLabel);
        std::function<void(const SubmitResult &result)> onDone;   // after a sent or queued submission
        // The wording shown for a sent or queued submission instead of the standard
        // one (the queued text, the server's flash or the saved text); none shows
        // nothing, for a submit function that already put its own alert up. Runs
        // before onDone. Without it the standard wording shows.
        std::function<std::optional<QString>(const SubmitResult &result)> completionWording;
        QWidget *footer = nullptr;           // under the fields; the form takes ownership
        // After a select, toggle or multi field changed: the id text, the bool, the list of ids.
        std::function<void(const QString &key, const Json &value)> onChanged;
        // Inputs of text fields that the caller made and reads itself (the map picker
        // writes into them): a QLineEdit, or a QPlainTextEdit for a multi-line field;
        // any other widget is ignored and the form makes its own input. Their text is
        // left as it is. The form shows them in its layout but never deletes them: when
        // the form goes, or setFields drops the field, each is hidden and handed back to
        // the parent it had when the form took it, or left without a parent (then the
        // caller owns it) when it had none. One whose former parent is gone by then is
        // deleted later, as that parent would have done. The caller may delete one
        // while the form shows it; the field then reads as empty.
        QHash<QString, QWidget *> controllers;
        // Where file fields choose their files; must outlive the form. Null (a form
        // without file fields): choosing a file shows the unexpected-error alert.
        platform::FileDialogs *fileDialogs = nullptr;
    };

    explicit FormPanel(Config config, QWidget *parent = nullptr);
    ~FormPanel() override;

    // Changes the fields: a kept key (same type) keeps its input and value and
    // takes its new label, hint and options (a chosen value stays while the new
    // options still offer it); new ones start from the initial values; removed
    // ones go.
    void setFields(QList<FieldSpec> fields);
    const QList<FieldSpec> &fields() const { return m_fields; }
    // New choices for one select, searchable select or multi field, in place; see setFields.
    void setOptions(const QString &key, QList<Opt> options);
    // The initial values of fields that join later through setFields; fields
    // already there keep what they hold.
    void setInitial(Json initial);

    // What pressing the button does. Never throws.
    QCoro::Task<> submit();

    FormState state() const;
    // The body the form would send now.
    Json values() const { return form_kit::collectValues(m_fields, state()); }
    UploadFiles files() const { return form_kit::collectFiles(m_fields, state()); }
    bool busy() const { return m_busy; }
    bool twoColumns() const { return m_twoColumns; }

    // Marks fields with the server's messages, as a refused submission does.
    void setServerErrors(const FieldErrors &errors);

    // The parts, by field key; null when the field has no such part.
    QWidget *fieldBox(const QString &key) const;
    QLineEdit *lineEdit(const QString &key) const;
    QPlainTextEdit *textEdit(const QString &key) const;
    QComboBox *comboBox(const QString &key) const;
    ZvSwitch *toggle(const QString &key) const;
    QList<QCheckBox *> checkBoxes(const QString &key) const;
    QPushButton *fileButton(const QString &key) const;
    QPushButton *fileClearButton(const QString &key) const;
    QString fileText(const QString &key) const;
    // A date field's button, which opens the date picker, and the date or hint it shows.
    QPushButton *dateButton(const QString &key) const;
    QString dateText(const QString &key) const;
    // The button that clears a select's choice or a date; null while there is nothing to clear.
    QAbstractButton *clearButton(const QString &key) const;
    FieldEditor *editor(const QString &key) const { return find(key); }
    // The message under the field: a failed local check, else the server's; empty when none.
    QString errorText(const QString &key) const;
    QPushButton *submitButton() const { return m_submit; }

signals:
    void busyChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    FieldEditor *find(const QString &key) const;
    QWidget *suppliedInput(const FieldSpec &spec) const;
    void showError(FieldEditor &field);
    void relayout();
    void setBusy(bool busy);
    bool validateAll();
    void changed(const QString &key, const Json &value);

    Config m_config;
    // The caller's inputs, guarded: one deleted by its caller is not taken up again.
    QHash<QString, QPointer<QWidget>> m_supplied;
    QList<FieldSpec> m_fields;
    FieldHost m_host;   // values, ticks and files; texts live in the inputs
    QList<FieldEditor *> m_widgets;
    QHash<QString, QString> m_localErrors;
    FieldErrors m_serverErrors;
    bool m_busy = false;
    bool m_twoColumns = false;

    QWidget *m_grid;
    QGridLayout *m_gridLayout;
    QPushButton *m_submit;
    QWidget *m_spinner;
};
