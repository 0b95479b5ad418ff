/*
 * Builds a form from field descriptions and keeps its editors, error messages and submit run in
 * step. setFields() decides which editors live on and which are made anew; m_widgets and m_fields
 * follow from it, and relayout() only places the result in one or two columns. state() copies the
 * shared state and lets each editor write its part into the copy, which is what validation works
 * on. submit() validates, takes the values and files as they stand, and hands form_kit::save() the
 * callbacks that drive the busy state and show a refusal.
 */
#include "widgets/forms/form_panel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "theme/ds/app_theme.h"
#include "widgets/forms/form_save.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/busy_indicator.h"
#include "widgets/forms/zv_switch.h"

FormPanel::FormPanel(Config config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_grid(new QWidget(this))
    , m_gridLayout(new QGridLayout(m_grid))
    , m_submit(buttons::filled(m_config.submitLabel, this))
    , m_spinner(new BusyIndicator(20, m_submit))
{
    // The initial values are looked up by field key, so anything but an object is replaced by an
    // empty one; setInitial() keeps the same rule.
    if (!m_config.initial.is_object())
        m_config.initial = Json::object();
    // From here on suppliedInput() looks in m_supplied alone, and the map in the config is left
    // empty.
    for (auto it = m_config.controllers.cbegin(); it != m_config.controllers.cend(); ++it)
        m_supplied.insert(it.key(), it.value());
    m_config.controllers.clear();
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(spacing);
    m_gridLayout->setVerticalSpacing(spacing);
    m_gridLayout->setColumnStretch(0, 1);
    m_gridLayout->setColumnStretch(1, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_grid);
    if (m_config.footer) {
        column->addSpacing(spacing);
        column->addWidget(m_config.footer);
    }
    column->addSpacing(24);
    // The style sheet's minimum width would win over one set on the button itself.
    auto *submitSlot = new QWidget(this);
    submitSlot->setFixedWidth(submitWidth);
    auto *slotLayout = new QHBoxLayout(submitSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    // Expanding makes the button fill the slot, whose fixed width then holds whatever the button's
    // text is.
    m_submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slotLayout->addWidget(m_submit);
    column->addWidget(submitSlot, 0, Qt::AlignLeading);
    column->addStretch(1);

    // The layout sits on the button itself, so the spinner appears in the middle of it, where
    // setBusy() blanks the label.
    auto *spinnerLayout = new QHBoxLayout(m_submit);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_spinner->hide();
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });

    // The host has to be filled in before setFields() below, which hands it to the editors it
    // creates.
    m_host.changed = [this](const QString &key, const Json &value) { changed(key, value); };
    m_host.fileDialogs = m_config.fileDialogs;
    // Set ahead of setFields(), whose relayout() reads it; after that only resizeEvent() changes
    // it.
    m_twoColumns = width() > twoColumnsAbove;
    setFields(m_config.fields);
}

FormPanel::~FormPanel()
{
    // Runs before QWidget's destructor deletes the children, while the editors can still let go of
    // an input the caller supplied.
    for (FieldEditor *field : std::as_const(m_widgets))
        field->release();
}

QWidget *FormPanel::suppliedInput(const FieldSpec &spec) const
{
    // An input supplied under the key of a choice, date, toggle, multi or file field is ignored
    // without a warning; only a wrong widget class for a text field is logged.
    if (!form_kit::isTextType(spec.type))
        return nullptr;
    QWidget *input = m_supplied.value(spec.key);
    if (qobject_cast<QLineEdit *>(input) || qobject_cast<QPlainTextEdit *>(input))
        return input;
    if (input)
        qWarning("FormPanel: the input given for a text field is neither a QLineEdit nor a QPlainTextEdit");
    return nullptr;
}

FieldEditor *FormPanel::find(const QString &key) const
{
    for (FieldEditor *field : m_widgets) {
        if (field->spec().key == key)
            return field;
    }
    return nullptr;
}

void FormPanel::setFields(QList<FieldSpec> fields)
{
    // kept[i] is the editor reused for fields[i], or null where a new one is due. With editors a
    // and b and the new fields b and c, it becomes {b, null}: b moves to the front with its
    // content, a is dropped and c is created.
    QList<FieldEditor *> kept(fields.size(), nullptr);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // An editor already in `kept` is passed over, so two fields with the same key and type
        // never share one widget.
        for (FieldEditor *field : std::as_const(m_widgets)) {
            // A key that changed its type gets a new input: the old one cannot hold the new kind of value.
            if (field->spec().key == fields[i].key && field->spec().type == fields[i].type && !kept.contains(field)) {
                kept[i] = field;
                break;
            }
        }
    }
    // The dropped go first, so that a caller's input they showed is free for a new field of its key.
    for (FieldEditor *field : std::as_const(m_widgets)) {
        if (!kept.contains(field)) {
            field->release();
            field->hide();
            // The deletion waits for the event loop, so a setFields() called from onChanged does
            // not destroy the editor whose change is still being reported. Until then the editor
            // is hidden and no longer in m_widgets.
            field->deleteLater();
        }
    }
    QList<FieldEditor *> next;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (FieldEditor *existing = kept[i]) {
            existing->setSpec(fields[i]);
            next << existing;
            continue;
        }
        QWidget *supplied = suppliedInput(fields[i]);
        // Puts the starting value into the shared state before the editor that works on that state
        // is created. Kept editors skip this step, so their current value survives a change of
        // fields.
        form_kit::addField(m_host.state, fields[i], m_config.initial, supplied == nullptr);
        FieldEditor *created = FieldEditor::create(fields[i], m_host, supplied, m_grid);
        next << created;
    }
    // Replaced before the errors are shown, because errorText() finds the editor by its key in
    // m_widgets. Messages are stored by key, so a newly made editor gets back the one its key
    // already had.
    m_widgets = next;
    m_fields = std::move(fields);
    for (FieldEditor *field : std::as_const(m_widgets))
        showError(*field);
    relayout();
}

void FormPanel::setOptions(const QString &key, QList<Opt> options)
{
    FieldEditor *field = find(key);
    if (!field)
        return;
    field->setOptions(options);
    for (FieldSpec &spec : m_fields) {
        // Copied from the editor's own spec and not from the argument, so that m_fields matches
        // what the editor holds.
        if (spec.key == key)
            spec.options = field->spec().options;
    }
}

void FormPanel::setInitial(Json initial)
{
    // The new values reach only fields that a later setFields() creates; editors already there are
    // not reset.
    m_config.initial = initial.is_object() ? std::move(initial) : Json::object();
}

FormState FormPanel::state() const
{
    // The editors write into a copy, so asking for the state leaves the shared one untouched.
    FormState state = m_host.state;
    for (const FieldEditor *field : m_widgets)
        field->read(state);
    return state;
}

QString FormPanel::errorText(const QString &key) const
{
    const FieldEditor *field = find(key);
    // A toggle shows no message of its own; submit() adds its server error to the warning instead.
    // For the other types the local message goes before the server's.
    if (!field || field->spec().type == FieldType::toggle)
        return {};
    if (const QString local = m_localErrors.value(key); !local.isEmpty())
        return local;
    for (const FieldError &error : m_serverErrors) {
        if (error.field == key)
            return error.message;
    }
    return {};
}

void FormPanel::showError(FieldEditor &field)
{
    field.showError(errorText(field.spec().key));
}

void FormPanel::setServerErrors(const FieldErrors &errors)
{
    m_serverErrors = errors;
    for (FieldEditor *field : std::as_const(m_widgets))
        showError(*field);
}

bool FormPanel::validateAll()
{
    m_localErrors.clear();
    const FormState current = state();
    for (const FieldSpec &spec : std::as_const(m_fields)) {
        if (const auto message = form_kit::validate(spec, current))
            m_localErrors.insert(spec.key, *message);
    }
    // Goes over every editor, not just the failing ones, so that a field which is now valid loses
    // its old message.
    for (FieldEditor *field : std::as_const(m_widgets))
        showError(*field);
    return m_localErrors.isEmpty();
}

void FormPanel::changed(const QString &key, const Json &value)
{
    if (m_config.onChanged)
        m_config.onChanged(key, value);
}

void FormPanel::setBusy(bool busy)
{
    // A repeated call changes nothing, so busyChanged is emitted only when the state really flips.
    if (m_busy == busy)
        return;
    m_busy = busy;
    m_submit->setEnabled(!busy);
    m_submit->setText(busy ? QString() : m_config.submitLabel);
    m_spinner->setVisible(busy);
    emit busyChanged();
}

QCoro::Task<> FormPanel::submit()
{
    // The busy test comes first, so a second call during a run does not even validate again.
    if (m_busy || !validateAll())
        co_return;
    QPointer self(this);
    // Messages from the last refusal go before the new request, or they would stand beside the
    // result of this one.
    setServerErrors({});
    // Copies: the form may go while the request runs, and with it its functions.
    const auto onSubmitWithFiles = m_config.onSubmitWithFiles;
    const auto onSubmit = m_config.onSubmit;
    const auto onDone = m_config.onDone;
    // With no handler there is nothing to send: the fields have been checked, and the button never
    // turns busy.
    if (!onSubmit && !onSubmitWithFiles)
        co_return;

    form_kit::Save save{
        .send = [onSubmitWithFiles, onSubmit, body = values(), chosen = files()]() -> QCoro::Task<SubmitResult> {
            // The handler that takes files wins when both are set. Values and files were captured
            // at the press, so typing during the request does not alter what is sent. As this
            // lambda is a coroutine, its captures live in the lambda object and not in the
            // coroutine's frame: the Save holding it must stay alive until the send has finished.
            if (onSubmitWithFiles)
                co_return co_await onSubmitWithFiles(body, chosen);
            co_return co_await onSubmit(body);
        },
        .wording = m_config.completionWording,
        .busy = [self](bool busy) {
            if (self)
                self->setBusy(busy);
        },
        // The form's own refusal display: messages under the fields and one warning
        // naming the first; a refusal without field errors is the usual error alert.
        .refused = [this](const ApiException &refused) {
            setServerErrors(refused.fieldErrors());
            if (refused.fieldErrors().isEmpty())
                return false;
            // The first message names the rest; errors no field can show are added
            // so that none of them is lost.
            QString text = QString::fromUtf16(form_kit::fieldsWarningPrefix) + refused.fieldErrors().first().message;
            // Starts at 1 because the first message is already in the text. If the first error
            // belongs to a field on the form and the second to an unknown key, the warning carries
            // both, on two lines; a second error on a field that can show it stays under that
            // field. The test below must agree with errorText() on which fields show a message.
            for (qsizetype i = 1; i < refused.fieldErrors().size(); ++i) {
                const FieldError &error = refused.fieldErrors()[i];
                const FieldEditor *field = find(error.field);
                if (!field || field->spec().type == FieldType::toggle)
                    text += u'\n' + error.message;
            }
            alert_popup::showAlert(this, text, AlertKind::warning);
            return true;
        },
        // The form stays: closing it is the screen's own step.
        .done = [onDone](const SubmitResult &result) {
            if (onDone)
                onDone(result);
        },
    };
    auto saving = form_kit::save(this, std::move(save));
    co_await std::move(saving);
}

void FormPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool two = event->size().width() > twoColumnsAbove;
    // Lays out again only when the width crosses the limit, not at each step of a resize.
    if (two != m_twoColumns) {
        m_twoColumns = two;
        relayout();
    }
}

void FormPanel::relayout()
{
    // takeAt() hands over the layout item, which must be deleted here; the editor it wrapped is
    // not deleted and stays a child of m_grid.
    while (QLayoutItem *item = m_gridLayout->takeAt(0))
        delete item;
    int row = 0;
    int column = 0;
    for (FieldEditor *field : std::as_const(m_widgets)) {
        const bool whole = !m_twoColumns || field->spec().fullWidth;
        if (whole) {
            // A whole-width field never shares a row, so a half-filled row is closed first and its
            // second cell stays empty. Fields a, b (whole), c in two columns land at row 0 column
            // 0, row 1 across both, and row 2 column 0.
            if (column != 0) {
                ++row;
                column = 0;
            }
            m_gridLayout->addWidget(field, row, 0, 1, 2, Qt::AlignTop);
            ++row;
            continue;
        }
        m_gridLayout->addWidget(field, row, column, Qt::AlignTop);
        if (++column == 2) {
            column = 0;
            ++row;
        }
    }
}

QWidget *FormPanel::fieldBox(const QString &key) const
{
    // Null for an unknown key, like the pointer lookups below. What they return belongs to the
    // current set of editors, so it should be fetched again after setFields().
    return find(key);
}

QLineEdit *FormPanel::lineEdit(const QString &key) const
{
    const FieldEditor *field = find(key);
    return field ? field->lineEdit() : nullptr;
}

QPlainTextEdit *FormPanel::textEdit(const QString &key) const
{
    const FieldEditor *field = find(key);
    return field ? field->textEdit() : nullptr;
}

QComboBox *FormPanel::comboBox(const QString &key) const
{
    const FieldEditor *field = find(key);
    return field ? field->comboBox() : nullptr;
}

ZvSwitch *FormPanel::toggle(const QString &key) const
{
    const FieldEditor *field = find(key);
    return field ? field->toggle() : nullptr;
}

QList<QCheckBox *> FormPanel::checkBoxes(const QString &key) const
{
    const FieldEditor *field = find(key);
    return field ? field->checkBoxes() : QList<QCheckBox *>();
}

QPushButton *FormPanel::fileButton(const QString &key) const
{
    const FieldEditor *field = find(key);
    // Date fields answer button() too, so the type is checked here and in dateButton() to keep the
    // two apart.
    return field && field->spec().type == FieldType::file ? field->button() : nullptr;
}

QPushButton *FormPanel::fileClearButton(const QString &key) const
{
    const FieldEditor *field = find(key);
    // The editor gives its clear button as a QAbstractButton; the cast yields null when it is not
    // a QPushButton. clearButton() below returns it for any type of field, without the cast.
    return field && field->spec().type == FieldType::file ? qobject_cast<QPushButton *>(field->clearButton())
                                                          : nullptr;
}

QString FormPanel::fileText(const QString &key) const
{
    const FieldEditor *field = find(key);
    return field && field->spec().type == FieldType::file ? field->shownText() : QString();
}

QPushButton *FormPanel::dateButton(const QString &key) const
{
    const FieldEditor *field = find(key);
    return field && field->spec().type == FieldType::date ? field->button() : nullptr;
}

QString FormPanel::dateText(const QString &key) const
{
    const FieldEditor *field = find(key);
    return field && field->spec().type == FieldType::date ? field->shownText() : QString();
}

QAbstractButton *FormPanel::clearButton(const QString &key) const
{
    const FieldEditor *field = find(key);
    return field ? field->clearButton() : nullptr;
}
