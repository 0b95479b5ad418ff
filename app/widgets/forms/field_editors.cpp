/*
 * Builds the input for one form field according to its type, and carries what the user enters into
 * the state shared through FieldHost. Choices, switches and dates are written to state.values,
 * ticks to state.ticked and files to state.files as they happen; typed text stays in its widget
 * until read() copies it out. Where the host's changed hook is called, the state has been updated
 * first. Pickers wait in coroutines and check that the editor still exists before they touch it.
 * An editor that shows a caller's input needs release() before it is deleted, or the input goes
 * with it.
 */
#include "widgets/forms/field_editors.h"

#include <algorithm>
#include <optional>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "models/iso_date.h"
#include "models/json_read.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/plain_label.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/file_actions.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/switch_row.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/overlays/alert_popup.h"

namespace {

// Only value() and setValue() need this: the JSON values are looked up by std::string, while
// texts, ticks and files are keyed by QString.
std::string keyOf(const QString &key)
{
    return key.toStdString();
}

// Room for four lines of text. With a line spacing of 20, a document margin of 4 and no contents
// margins, this gives 80 + 8 + 0 + 14 = 102 pixels.
int multilineHeight(const QPlainTextEdit *edit)
{
    const QFontMetrics metrics(edit->font());
    const QMargins margins = edit->contentsMargins();
    return metrics.lineSpacing() * 4 + int(edit->document()->documentMargin() * 2) + margins.top() +
           margins.bottom() + 14;
}

// A small cross at the end of the label line: beside the input it would make
// the field narrower than its neighbours.
QToolButton *clearIcon(const QString &tip)
{
    auto *button = new QToolButton;
    button->setIcon(icons::icon(QStringLiteral("close"), ZV::muted));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(20, 20);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

// Compares ids only, so an option that was merely renamed still counts as offered.
bool offers(const QList<Opt> &options, const QString &id)
{
    return std::any_of(options.cbegin(), options.cend(), [&id](const Opt &option) { return option.id == id; });
}

// The characters each kind of typed number admits; the text is sent as typed.
QString numberPattern(FieldType type)
{
    // Every pattern matches the empty string, so a field can be emptied. Half-typed numbers match
    // too: money takes "12." and "12.5" but refuses the third decimal of "12.345", and decimal
    // takes a lone "-". Code that reads the text must therefore still expect something that is not
    // a complete number.
    switch (type) {
    case FieldType::number:
        return QStringLiteral("[0-9.\\-]*");
    case FieldType::money:
        return QStringLiteral("[0-9]*(\\.[0-9]{0,2})?");
    case FieldType::decimal:
        return QStringLiteral("-?[0-9]*(\\.[0-9]*)?");
    case FieldType::integer:
        return QStringLiteral("[0-9]*");
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------

class TextEditor : public FieldEditor {
public:
    // A supplied input keeps the text it came with: only an input made here is filled from
    // state.texts, and so only that one can be cut short and made read only.
    TextEditor(const FieldSpec &spec, FieldHost &host, QWidget *supplied, QWidget *parent)
        : FieldEditor(spec, host, parent)
    {
        addLabel();
        if (supplied) {
            m_supplied = supplied;
            // Must be read before the input is added to the column, because that makes this editor
            // its parent.
            m_home = supplied->parentWidget();
            m_hadHome = m_home != nullptr;
        }
        // The kind of a caller's input wins over the field's type: it is what the caller reads.
        auto *suppliedText = qobject_cast<QPlainTextEdit *>(supplied);
        if (suppliedText || (!supplied && spec.type == FieldType::multiline)) {
            m_text = suppliedText ? suppliedText : new QPlainTextEdit;
            if (!suppliedText)
                m_text->setPlainText(shownPart(host.state.texts.value(spec.key), widgets::wrappedTextCap));
            m_text->setTabChangesFocus(true);
            m_text->setFixedHeight(multilineHeight(m_text));
            m_input = m_text;
        } else {
            auto *suppliedLine = qobject_cast<QLineEdit *>(supplied);
            m_line = suppliedLine ? suppliedLine : new QLineEdit;
            if (!suppliedLine)
                m_line->setText(shownPart(host.state.texts.value(spec.key), widgets::oneLineTextCap));
            setUpLine();
            m_input = m_line;
        }
        showHint();
        column()->addWidget(m_input);
        // One handed back earlier was hidden on the way out.
        m_input->show();
        // Null means the value fits. An empty value also leaves it null, since only a value longer
        // than the cap is stored there.
        if (!m_whole.isNull()) {
            if (m_line)
                m_line->setReadOnly(true);
            else
                m_text->setReadOnly(true);
            column()->addWidget(widgets::roleLabel(QString::fromUtf16(FieldEditor::tooLongNote), "hint"));
        }
        addErrorLine();
    }

    // Only the label and hint are renewed. The text already typed is left alone, and the state's
    // text is not loaded again.
    void setSpec(const FieldSpec &spec) override
    {
        FieldEditor::setSpec(spec);
        showHint();
    }

    void read(FormState &state) const override
    {
        // If the input has been deleted meanwhile, nothing is written and the state keeps the text
        // it had. If the text shown is no longer the stored start, for instance because code
        // replaced it, the new text is taken instead of the whole value.
        QString shown;
        if (m_line)
            shown = m_line->text();
        else if (m_text)
            shown = m_text->toPlainText();
        else
            return;
        // A value too long to edit goes back whole while its start is still what is shown.
        state.texts[m_spec.key] = !m_whole.isNull() && shown == m_shownPart ? m_whole : shown;
    }

    void release() override
    {
        // Forgotten first, so that a second call finds nothing to give back. An input made here
        // was never in m_supplied and goes with the editor.
        QWidget *input = m_supplied;
        m_supplied = nullptr;
        // Taken by another field of the same key meanwhile: that field answers for it now.
        if (!input || input->parentWidget() != this)
            return;
        column()->removeWidget(input);
        input->hide();
        AppTheme::setError(input, false);
        // Only the form's own filter is taken off; a validator that the caller has set since then
        // stays on the line.
        if (m_line && m_validator && m_line->validator() == m_validator)
            m_line->setValidator(nullptr);
        delete m_validator;
        // There are three endings. A home that still exists gets its input back, hidden. If the
        // home has been deleted meanwhile, no parent is left to own the input, so it is deleted
        // later. An input that never had a home is left without a parent, for its caller to keep.
        if (m_home) {
            input->setParent(m_home);
        } else {
            input->setParent(nullptr);
            if (m_hadHome)
                input->deleteLater();
        }
    }

    QWidget *input() const override { return m_input; }
    QLineEdit *lineEdit() const override { return m_line; }
    QPlainTextEdit *textEdit() const override { return m_text; }

private:
    // What the input is given of the field's value: a line or a box lays its
    // whole text out again at every change of style or font, so a value longer
    // than `cap` (a line wider than any screen, pages of text) is shown by its
    // start, cannot be edited, and is kept whole for the form to send.
    QString shownPart(const QString &value, qsizetype cap)
    {
        // A value of exactly `cap` characters can still be edited; one character more and it is
        // shown by its start.
        if (value.size() <= cap)
            return value;
        m_whole = value;
        // Kept exactly as it is given to the input, because read() compares the two to decide
        // whether the whole value is still valid.
        m_shownPart = ElidedLabel::cut(value, cap);
        return m_shownPart;
    }

    void setUpLine()
    {
        switch (m_spec.type) {
        case FieldType::email:
            m_line->setInputMethodHints(Qt::ImhEmailCharactersOnly);
            break;
        case FieldType::password:
            m_line->setEchoMode(QLineEdit::Password);
            m_line->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
            break;
        case FieldType::number:
        case FieldType::money:
        case FieldType::decimal:
        case FieldType::integer:
            // The hints only suggest a keyboard to the input method; it is the validator below
            // that keeps other characters out.
            m_line->setInputMethodHints(m_spec.type == FieldType::integer ? Qt::ImhDigitsOnly
                                                                          : Qt::ImhFormattedNumbersOnly);
            // The line owns the filter. The pointer is kept so that release() can tell it from one
            // set by the caller.
            m_validator = new QRegularExpressionValidator(QRegularExpression(numberPattern(m_spec.type)), m_line);
            m_line->setValidator(m_validator);
            // Numbers read left to right inside the right-to-left form.
            if (m_spec.type != FieldType::number)
                m_line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            break;
        default:
            break;
        }
    }

    void showHint()
    {
        // A caller's input keeps its own hint unless the field names one.
        if (m_supplied && m_spec.hint.isEmpty())
            return;
        if (m_line)
            m_line->setPlaceholderText(m_spec.hint);
        else if (m_text)
            m_text->setPlaceholderText(m_spec.hint);
    }

    // Guarded: a caller's input may be deleted by its caller while the form shows it.
    QPointer<QWidget> m_input;
    QPointer<QLineEdit> m_line;
    QPointer<QPlainTextEdit> m_text;
    QPointer<QWidget> m_supplied;
    QPointer<QWidget> m_home;
    // m_home turns null when the home is deleted; this flag tells that case from an input that
    // never had one.
    bool m_hadHome = false;
    QPointer<QValidator> m_validator;   // the number filter the form put on the line
    QString m_whole;       // the value, when it is too long to edit; else null
    QString m_shownPart;   // what the input was given of it
};

// ---------------------------------------------------------------------------

// The kinds whose options go through setOptions, which compares them with the
// ones shown: a new spec's other parts are taken as they come.
class OptionsEditor : public FieldEditor {
protected:
    using FieldEditor::FieldEditor;

    // Takes spec but for its options, which stay the ones shown; returns spec's.
    QList<Opt> takeAllButOptions(const FieldSpec &spec)
    {
        // The base class is given the new spec with the old options, so that the setOptions() that
        // follows still has the old list to compare with. With a and b shown and a and c in the
        // new spec, m_spec gets the new label and hint but still lists a and b, and a and c are
        // returned.
        const QList<Opt> options = spec.options;
        FieldSpec kept = spec;
        kept.options = m_spec.options;
        FieldEditor::setSpec(kept);
        return options;
    }
};

// ---------------------------------------------------------------------------

class ChoiceEditor : public OptionsEditor {
public:
    ChoiceEditor(const FieldSpec &spec, FieldHost &host, QWidget *parent)
        : OptionsEditor(spec, host, parent), m_combo(new FormComboBox)
    {
        addLabel();
        m_combo->setFocusPolicy(Qt::StrongFocus);
        // The clear button lives inside the field, at its end.
        m_combo->setClearable(true);
        m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (spec.type == FieldType::searchSelect) {
            m_combo->setEditable(true);
            // Without this, pressing Enter on typed text would add it to the list as a new entry.
            m_combo->setInsertPolicy(QComboBox::NoInsert);
            // The completer searches the drop-down's own model, so entries that fill() puts in
            // later are found without building a new completer. With MatchContains, typing "rt"
            // also finds "Carton".
            auto *completer = new QCompleter(m_combo->model(), m_combo);
            completer->setCompletionMode(QCompleter::PopupCompletion);
            completer->setFilterMode(Qt::MatchContains);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            m_combo->setCompleter(completer);
            connect(completer, qOverload<const QString &>(&QCompleter::activated), this,
                    [this](const QString &text) { choose(m_combo->findText(text)); });
            // Text typed and left without choosing goes back to the chosen entry's name.
            connect(m_combo->lineEdit(), &QLineEdit::editingFinished, this, [this] { showChoice(); });
        }
        column()->addWidget(m_combo);
        fill();
        // activated comes from the user's choice and not from setCurrentIndex(), so showChoice()
        // cannot set off another choose().
        connect(m_combo, &QComboBox::activated, this, [this](int index) { choose(index); });
        connect(m_combo, &FormComboBox::cleared, this, [this] { choose(-1); });
        addErrorLine();
    }

    void setSpec(const FieldSpec &spec) override { setOptions(takeAllButOptions(spec)); }

    void setOptions(const QList<Opt> &options) override
    {
        // setSpec() also ends up here, and its hint may be new even when the options are not. The
        // list is not filled again, so text being typed is left alone.
        if (options == m_spec.options) {
            showHint();
            return;
        }
        const QString current = JsonRead::text(value());
        // With a and b offered before and a and c now, a value of "b" becomes empty, while a value
        // of "x", in neither list, stays. The changed hook is not called for this. It has to run
        // before m_spec.options is replaced, since it needs the old list.
        if (!current.isEmpty() && offers(m_spec.options, current) && !offers(options, current))
            setValue(Json(""));
        m_spec.options = options;
        fill();
    }

    QWidget *input() const override { return m_combo; }
    QComboBox *comboBox() const override { return m_combo; }
    QAbstractButton *clearButton() const override
    {
        // Asks about visibility up to this editor only, so the answer is right even while the form
        // itself is not on screen.
        QToolButton *clear = m_combo->clearButton();
        return clear && clear->isVisibleTo(this) ? clear : nullptr;
    }

private:
    void fill()
    {
        // Emptying and refilling the list moves the current entry, which listeners would take for
        // a change. For the same reason showChoice() comes last: it puts the selection back to the
        // entry the value asks for.
        const QSignalBlocker block(m_combo);
        m_combo->clear();
        for (const Opt &option : std::as_const(m_spec.options))
            m_combo->addItem(option.name, option.id);
        showHint();
        showChoice();
    }

    void showHint()
    {
        // Without a hint of the field's own, the drop-down's default one shows.
        if (m_combo->isEditable())
            m_combo->lineEdit()->setPlaceholderText(m_spec.hint.isEmpty() ? m_combo->hint() : m_spec.hint);
        else
            m_combo->setPlaceholderText(m_spec.hint);
    }

    // The entry whose id is the text form of the value; none when no option matches
    // (the value itself stays as it is).
    void showChoice()
    {
        const QString current = JsonRead::text(value());
        // An empty value means that nothing is chosen, so it is not looked up, even if an option
        // has an empty id.
        const int index = current.isEmpty() ? -1 : m_combo->findData(current);
        const QSignalBlocker block(m_combo);
        m_combo->setCurrentIndex(index);
        // Replaces whatever was typed with the entry's name, or empties the line when no entry
        // matches.
        if (m_combo->isEditable())
            m_combo->setEditText(index < 0 ? QString() : m_combo->itemText(index));
        // Depends on the value and not on the entry found, so a value that no option matches can
        // still be cleared.
        m_combo->setClearShown(!current.isEmpty());
    }

    void choose(int index)
    {
        // An index of -1, sent by the clear button, gives an empty id. The id is stored as a JSON
        // string: a value that began as the number 7 becomes "7" once it is chosen here.
        const QString id = index < 0 ? QString() : m_combo->itemData(index).toString();
        setValue(Json(id.toStdString()));
        showChoice();
        // Called last, when the state and the drop-down already agree, since the hook may read the
        // form or give this field new options.
        if (m_host.changed)
            m_host.changed(m_spec.key, Json(id.toStdString()));
    }

    FormComboBox *m_combo;
};

// ---------------------------------------------------------------------------

class ToggleEditor : public FieldEditor {
public:
    ToggleEditor(const FieldSpec &spec, FieldHost &host, QWidget *parent)
        : FieldEditor(spec, host, parent), m_row(new SwitchRow(spec.label)), m_switch(m_row->toggle())
    {
        // Set before the signal is connected, so that showing the starting value is not reported
        // as a change.
        m_switch->setChecked(form_kit::isOn(value()));
        column()->addWidget(m_row);
        connect(m_switch, &ZvSwitch::toggled, this, [this](bool on) {
            setValue(Json(on));
            if (m_host.changed)
                m_host.changed(m_spec.key, Json(on));
        });
    }

    void setSpec(const FieldSpec &spec) override
    {
        // The base class has no label to update here, as a switch never calls addLabel(); the row
        // draws the text itself. There is no error line either, so showError() does nothing for a
        // switch.
        FieldEditor::setSpec(spec);
        m_row->setLabel(spec.label);
    }

    QWidget *input() const override { return m_switch; }
    ZvSwitch *toggle() const override { return m_switch; }

private:
    SwitchRow *m_row;
    ZvSwitch *m_switch;
};

// ---------------------------------------------------------------------------

class MultiEditor : public OptionsEditor {
public:
    MultiEditor(const FieldSpec &spec, FieldHost &host, QWidget *parent)
        : OptionsEditor(spec, host, parent), m_frame(new QWidget), m_lines(new QVBoxLayout(m_frame))
    {
        addLabel();
        m_lines->setContentsMargins(0, 0, 0, 0);
        m_lines->setSpacing(0);
        column()->addWidget(m_frame);
        fill();
        addErrorLine();
    }

    void setSpec(const FieldSpec &spec) override
    {
        const QList<Opt> options = takeAllButOptions(spec);
        // The old list is copied before it is emptied. Compared with an empty list, every tick
        // would look like one that was never offered, and those the new options drop would be
        // kept.
        const QList<Opt> shown = m_spec.options;
        m_spec.options.clear();   // the hint may have changed: draw the lines again
        setOptions(options, shown);
    }

    void setOptions(const QList<Opt> &options) override { setOptions(options, m_spec.options); }

    QWidget *input() const override { return m_frame; }
    QList<QCheckBox *> checkBoxes() const override { return m_checks; }

private:
    void setOptions(const QList<Opt> &options, const QList<Opt> &before)
    {
        // Suppose a, b and x are ticked, a and b were offered before, and a and c are offered now.
        // Then a stays as still offered, x stays because the old list did not have it either, and
        // b is dropped. The changed hook is not called.
        OrderedSet<QString> &set = m_host.state.ticked[m_spec.key];
        OrderedSet<QString> kept;
        for (const QString &id : std::as_const(set)) {
            if (!offers(before, id) || offers(options, id))
                kept.insert(id);
        }
        set = kept;
        // Assigned only after the loop, because `before` may be a reference to this very list.
        m_spec.options = options;
        fill();
    }

    void fill()
    {
        while (QLayoutItem *item = m_lines->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                // Hidden at once, as deleteLater() leaves the widget in place until control
                // returns to the event loop. Deleting it directly would not do: this can run
                // inside a check box's own signal, when the changed hook gives the field new
                // options.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        // The old boxes are about to be deleted, so checkBoxes() must not hand them out any more.
        m_checks.clear();
        if (m_spec.options.isEmpty()) {
            const QString text = m_spec.hint.isEmpty() ? QString::fromUtf16(FieldEditor::noOptionsText) : m_spec.hint;
            m_lines->addWidget(new ElidedLabel(text, ZV::bodySm(), 0));
        }
        const QString key = m_spec.key;
        for (const Opt &option : std::as_const(m_spec.options)) {
            auto *check = new QCheckBox(option.name);
            // Ticked before the connection is made, so drawing the lines does not write to the
            // state or call the hook.
            check->setChecked(m_host.state.ticked.value(key).contains(option.id));
            const QString id = option.id;
            // The key and id are captured as copies, because the option referred to by the loop
            // may be gone by the time the box is ticked.
            connect(check, &QCheckBox::toggled, this, [this, key, id](bool ticked) {
                OrderedSet<QString> &set = m_host.state.ticked[key];
                if (ticked)
                    set.insert(id);
                else
                    set.remove(id);
                // The hook is given all ticked ids and not just the one that changed: with a
                // already ticked, ticking c sends an array that holds both.
                Json ids = Json::array();
                for (const QString &value : set)
                    ids.push_back(value.toStdString());
                if (m_host.changed)
                    m_host.changed(key, ids);
            });
            m_checks << check;
            m_lines->addWidget(check);
        }
    }

    // Must stay declared before m_lines, whose layout is built on it: members are initialised in
    // the order of declaration.
    QWidget *m_frame;
    QVBoxLayout *m_lines;
    QList<QCheckBox *> m_checks;
};

// ---------------------------------------------------------------------------

// A field chosen through a button that opens a picker, in a row of its own,
// with a button that clears it shown while there is something to clear.
class PickerEditor : public FieldEditor {
public:
    // The row, the button and the clear button have no parent yet. Each subclass has to put them
    // in its layouts, which also gives them an owner.
    PickerEditor(const FieldSpec &spec, FieldHost &host, QPushButton *button, QAbstractButton *clear,
                 QWidget *parent)
        : FieldEditor(spec, host, parent), m_row(new QWidget), m_button(button), m_clear(clear)
    {
    }

    QPushButton *button() const override { return m_button; }
    QAbstractButton *clearButton() const override { return m_clear->isVisibleTo(this) ? m_clear : nullptr; }

protected:
    QWidget *m_row;
    QPushButton *m_button;
    QAbstractButton *m_clear;
};

// ---------------------------------------------------------------------------

class FileEditor : public PickerEditor {
public:
    FileEditor(const FieldSpec &spec, FieldHost &host, QWidget *parent)
        : PickerEditor(spec, host, buttons::outlined(QString::fromUtf16(FieldEditor::chooseFileLabel)),
                       buttons::text({}), parent)
        , m_name(new ElidedLabel({}, ZV::bodyMd(), 1))
    {
        m_clear->setIcon(icons::icon(QStringLiteral("close"), ZV::muted));
        m_clear->setToolTip(QStringLiteral("إزالة الملف"));
        m_clear->setAccessibleName(QStringLiteral("إزالة الملف"));
        addLabel();
        auto *row = new QHBoxLayout(m_row);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_button->setIcon(icons::icon(QStringLiteral("attach_file"), ZV::ink));
        row->addWidget(m_button);
        row->addSpacing(12);
        row->addWidget(m_name, 0, Qt::AlignVCenter);
        row->addWidget(m_clear);
        row->addStretch(1);
        column()->addWidget(m_row);
        connect(m_button, &QPushButton::clicked, this, [this] { choose(); });
        connect(m_clear, &QAbstractButton::clicked, this, [this] {
            // Files live only in state.files: neither removing nor choosing one goes through
            // setValue() or the changed hook.
            m_host.state.files.remove(m_spec.key);
            refresh();
        });
        refresh();
        addErrorLine();
    }

    QWidget *input() const override { return m_row; }
    QString shownText() const override { return m_name->text(); }

private:
    void refresh()
    {
        // A missing entry reads as an empty path, so "never chosen" and "removed" look the same:
        // the choosing label, the no-file text and no cross.
        const QString path = m_host.state.files.value(m_spec.key);
        m_button->setText(QString::fromUtf16(path.isEmpty() ? FieldEditor::chooseFileLabel : FieldEditor::changeFileLabel));
        m_name->setText(path.isEmpty() ? QString::fromUtf16(FieldEditor::noFileText) : form_kit::fileName(path));
        m_clear->setVisible(!path.isEmpty());
    }

    QCoro::Task<> choose()
    {
        // The dialog can stay open longer than the form. This guard lives in the coroutine's own
        // frame, so it can still be asked after the editor is deleted.
        QPointer self(this);
        std::optional<QString> path;
        // A failure is only noted here and shown further down, because the alert uses this editor
        // and must wait until the guard has been checked.
        bool failed = false;
        if (!m_host.fileDialogs) {
            qWarning("FormPanel: the form was given no file dialogs");
            failed = true;
        } else {
            try {
                auto picked = file_actions::pickFilePath(*m_host.fileDialogs, m_spec.extensions);
                path = co_await std::move(picked);
            } catch (const std::exception &error) {
                qWarning("FormPanel: choosing a file failed: %s", error.what());
                failed = true;
            } catch (...) {
                failed = true;
            }
        }
        if (!self)
            co_return;
        if (failed) {
            alert_popup::showAlert(this, QString::fromUtf16(form_kit::unexpectedMessage), AlertKind::error);
            co_return;
        }
        // Closing the dialog without a choice keeps the file chosen before.
        if (!path || path->isEmpty())
            co_return;
        m_host.state.files[m_spec.key] = *path;
        refresh();
    }

    ElidedLabel *m_name;
};

// ---------------------------------------------------------------------------

class DateEditor : public PickerEditor {
public:
    static constexpr char16_t chooseText[] = u"اختر التاريخ";
    static constexpr char16_t clearTip[] = u"مسح التاريخ";

    DateEditor(const FieldSpec &spec, FieldHost &host, QWidget *parent)
        : PickerEditor(spec, host, buttons::outlined({}), clearIcon(QString::fromUtf16(clearTip)), parent)
    {
        // The cross goes in the label line, so showing or hiding it does not change the width of
        // the date button.
        addLabel(m_clear);
        auto *row = new QHBoxLayout(m_row);
        row->setContentsMargins(0, 0, 0, 0);
        m_button->setIcon(icons::icon(QStringLiteral("event"), ZV::ink));
        m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(m_button, 1);
        column()->addWidget(m_row);
        connect(m_button, &QPushButton::clicked, this, [this] { pick(); });
        connect(m_clear, &QAbstractButton::clicked, this, [this] { set(QString()); });
        refresh();
        addErrorLine();
    }

    void setSpec(const FieldSpec &spec) override
    {
        FieldEditor::setSpec(spec);
        refresh();
    }

    QWidget *input() const override { return m_button; }
    QString shownText() const override { return m_button->text(); }

private:
    void refresh()
    {
        // The button shows the date, else the field's hint, else the general text. Only a date
        // brings up the cross, so a hint is never offered for clearing.
        const QString date = JsonRead::text(value());
        m_button->setText(!date.isEmpty()          ? date
                          : !m_spec.hint.isEmpty() ? m_spec.hint
                                                   : QString::fromUtf16(chooseText));
        m_clear->setVisible(!date.isEmpty());
    }

    void set(const QString &date)
    {
        // Clearing comes through here too and stores an empty string; the key is not removed from
        // the values.
        setValue(Json(date.toStdString()));
        refresh();
        if (m_host.changed)
            m_host.changed(m_spec.key, Json(date.toStdString()));
    }

    QCoro::Task<> pick()
    {
        QPointer self(this);
        const QDate current = iso_date::parseDay(JsonRead::text(value()));
        const std::optional<QDate> picked =
            co_await date_picker::pickDate(this, current, m_spec.firstDate, m_spec.lastDate, m_spec.label);
        // The guard is tested first, because set() would use members of an editor that may have
        // been deleted during the wait. No date picked means the old one stays.
        if (self && picked)
            set(form_kit::dateText(*picked));
    }
};

} // namespace

FieldEditor::FieldEditor(const FieldSpec &spec, FieldHost &host, QWidget *parent)
    : QWidget(parent), m_spec(spec), m_host(host)
{
    // The width its contents ask for is ignored, so a field with a long text cannot claim more of
    // a line than its neighbours.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
}

FieldEditor *FieldEditor::create(const FieldSpec &spec, FieldHost &host, QWidget *supplied, QWidget *parent)
{
    switch (spec.type) {
    case FieldType::select:
    case FieldType::searchSelect:
        return new ChoiceEditor(spec, host, parent);
    case FieldType::toggle:
        return new ToggleEditor(spec, host, parent);
    case FieldType::multi:
        return new MultiEditor(spec, host, parent);
    case FieldType::file:
        return new FileEditor(spec, host, parent);
    case FieldType::date:
        return new DateEditor(spec, host, parent);
    // Text and number fields all end here, and only here is `supplied` passed on; for the other
    // kinds it is left untouched.
    default:
        return new TextEditor(spec, host, supplied, parent);
    }
}

QVBoxLayout *FieldEditor::column() const
{
    // The cast holds because the constructor installs a QVBoxLayout and the editors only add to
    // it.
    return static_cast<QVBoxLayout *>(layout());
}

void FieldEditor::addLabel(QWidget *trailing)
{
    m_label = widgets::roleLabel(m_spec.label, "fieldLabel");
    // As tall as the clear button, so that every input of a line starts at one height.
    m_label->setMinimumHeight(20);
    if (!trailing) {
        column()->addWidget(m_label);
        return;
    }
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The label takes all the spare width, which pushes the small control to the end of the line.
    row->addWidget(m_label, 1);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
    column()->addLayout(row);
}

// Appends to the column, so a constructor must call it after adding its input, or the message
// would stand above it.
void FieldEditor::addErrorLine()
{
    m_error = widgets::roleLabel({}, "fieldError");
    m_error->hide();
    column()->addWidget(m_error);
}

void FieldEditor::setSpec(const FieldSpec &spec)
{
    m_spec = spec;
    if (m_label)
        m_label->setText(ElidedLabel::cut(spec.label, widgets::wrappedTextCap));
}

void FieldEditor::setOptions(const QList<Opt> &options)
{
    m_spec.options = options;
}

Json FieldEditor::value() const
{
    // A key that is not there gives a null value without being added, so merely showing a field
    // leaves the state as it was.
    const auto found = m_host.state.values.find(keyOf(m_spec.key));
    return found == m_host.state.values.end() ? Json() : *found;
}

void FieldEditor::setValue(const Json &value)
{
    m_host.state.values[keyOf(m_spec.key)] = value;
}

void FieldEditor::showError(const QString &message)
{
    if (!m_error)
        return;
    widgets::setPlainText(m_error, message);
    m_error->setVisible(!message.isEmpty());
    // input() can be null for a text field whose caller has deleted its input; the message is then
    // still shown, with nothing to mark.
    if (QWidget *widget = input())
        AppTheme::setError(widget, !message.isEmpty());
}

QString FieldEditor::shownError() const
{
    return m_error ? m_error->text() : QString();
}
