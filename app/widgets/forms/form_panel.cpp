#include "widgets/forms/form_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "models/json_read.h"
#include "platform/file_dialogs.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/guarded.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/busy_indicator.h"
#include "widgets/controls/elided_label.h"
#include "widgets/forms/file_actions.h"
#include "widgets/widgets.h"
#include "widgets/forms/zv_switch.h"

namespace {

// A wheel over a drop-down that does not have the focus scrolls the form around
// it instead of changing the choice under the pointer.
class FormComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        if (!hasFocus()) {
            event->ignore();
            return;
        }
        QComboBox::wheelEvent(event);
    }
};

QLabel *roleLabel(const QString &text, const char *role)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    AppTheme::setRole(label, "zvRole", QString::fromLatin1(role));
    return label;
}

int multilineHeight(const QPlainTextEdit *edit)
{
    const QFontMetrics metrics(edit->font());
    const QMargins margins = edit->contentsMargins();
    return metrics.lineSpacing() * 4 + int(edit->document()->documentMargin() * 2) + margins.top() +
           margins.bottom() + 14;
}

std::string keyOf(const QString &key)
{
    return key.toStdString();
}

} // namespace

struct FormPanel::Field {
    FieldSpec spec;
    QWidget *box = nullptr;
    QLabel *error = nullptr;
    // Guarded: a caller's input may be deleted by its caller while the form shows it.
    QPointer<QWidget> input;   // what carries the error border
    QPointer<QLineEdit> line;
    QPointer<QPlainTextEdit> text;
    // A caller's input, and where it goes back to when the field or the form goes.
    QPointer<QWidget> supplied;
    QPointer<QWidget> suppliedHome;
    bool hadHome = false;
    QPointer<QValidator> validator;   // the number filter the form put on the line
    QComboBox *combo = nullptr;
    ZvSwitch *toggle = nullptr;
    QList<QCheckBox *> checks;
    QPushButton *fileButton = nullptr;
    QPushButton *clearButton = nullptr;
    ElidedLabel *fileName = nullptr;
};

FormPanel::FormPanel(Config config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_grid(new QWidget(this))
    , m_gridLayout(new QGridLayout(m_grid))
    , m_submit(buttons::filled(m_config.submitLabel, this))
    , m_spinner(new BusyIndicator(20, m_submit))
{
    if (!m_config.initial.is_object())
        m_config.initial = Json::object();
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
    m_submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slotLayout->addWidget(m_submit);
    column->addWidget(submitSlot, 0, Qt::AlignLeading);
    column->addStretch(1);

    auto *spinnerLayout = new QHBoxLayout(m_submit);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_spinner->hide();
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });

    m_twoColumns = width() > twoColumnsAbove;
    setFields(m_config.fields);
}

FormPanel::~FormPanel()
{
    for (Field *field : std::as_const(m_widgets))
        release(*field);
    qDeleteAll(m_widgets);
}

QWidget *FormPanel::suppliedInput(const FieldSpec &spec) const
{
    if (!form_kit::isTextType(spec.type))
        return nullptr;
    QWidget *input = m_supplied.value(spec.key);
    if (qobject_cast<QLineEdit *>(input) || qobject_cast<QPlainTextEdit *>(input))
        return input;
    if (input)
        qWarning("FormPanel: the input given for a text field is neither a QLineEdit nor a QPlainTextEdit");
    return nullptr;
}

void FormPanel::release(Field &field)
{
    QWidget *input = field.supplied;
    field.supplied = nullptr;
    // Taken by another field of the same key meanwhile: that field answers for it now.
    if (!input || input->parentWidget() != field.box)
        return;
    field.box->layout()->removeWidget(input);
    input->hide();
    AppTheme::setError(input, false);
    if (field.line && field.validator && field.line->validator() == field.validator)
        field.line->setValidator(nullptr);
    delete field.validator;
    if (field.suppliedHome) {
        input->setParent(field.suppliedHome);
    } else {
        input->setParent(nullptr);
        if (field.hadHome)
            input->deleteLater();
    }
}

FormPanel::Field *FormPanel::find(const QString &key) const
{
    for (Field *field : m_widgets) {
        if (field->spec.key == key)
            return field;
    }
    return nullptr;
}

void FormPanel::setFields(QList<FieldSpec> fields)
{
    QList<Field *> kept(fields.size(), nullptr);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        for (Field *field : std::as_const(m_widgets)) {
            // A key that changed its type gets a new input: the old one cannot hold the new kind of value.
            if (field->spec.key == fields[i].key && field->spec.type == fields[i].type && !kept.contains(field)) {
                kept[i] = field;
                break;
            }
        }
    }
    // The dropped go first, so that a caller's input they showed is free for a new field of its key.
    for (Field *field : std::as_const(m_widgets)) {
        if (!kept.contains(field)) {
            release(*field);
            field->box->hide();
            field->box->deleteLater();
            delete field;
        }
    }
    QList<Field *> next;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (Field *existing = kept[i]) {
            existing->spec = fields[i];
            next << existing;
            continue;
        }
        form_kit::addField(m_state, fields[i], m_config.initial, suppliedInput(fields[i]) == nullptr);
        next << create(fields[i]);
    }
    m_widgets = next;
    m_fields = std::move(fields);
    relayout();
}

FormPanel::Field *FormPanel::create(const FieldSpec &spec)
{
    auto *field = new Field{.spec = spec};
    field->box = new QWidget(m_grid);
    field->box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(field->box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    switch (spec.type) {
    case FieldType::select:
        buildSelect(*field);
        break;
    case FieldType::toggle:
        buildToggle(*field);
        break;
    case FieldType::multi:
        buildMulti(*field);
        break;
    case FieldType::file:
        buildFile(*field);
        break;
    default:
        buildText(*field);
        break;
    }
    if (spec.type != FieldType::toggle) {
        field->error = roleLabel({}, "fieldError");
        field->error->hide();
        layout->addWidget(field->error);
    }
    showError(*field);
    return field;
}

void FormPanel::buildText(Field &field)
{
    auto *layout = static_cast<QVBoxLayout *>(field.box->layout());
    layout->addWidget(roleLabel(field.spec.label, "fieldLabel"));
    QWidget *supplied = suppliedInput(field.spec);
    if (supplied) {
        field.supplied = supplied;
        field.suppliedHome = supplied->parentWidget();
        field.hadHome = field.suppliedHome != nullptr;
    }
    // The kind of a caller's input wins over the field's type: it is what the caller reads.
    auto *suppliedText = qobject_cast<QPlainTextEdit *>(supplied);
    if (suppliedText || (!supplied && field.spec.type == FieldType::multiline)) {
        field.text = suppliedText ? suppliedText : new QPlainTextEdit;
        if (!suppliedText)
            field.text->setPlainText(m_state.texts.value(field.spec.key));
        if (!suppliedText || !field.spec.hint.isEmpty())
            field.text->setPlaceholderText(field.spec.hint);
        field.text->setTabChangesFocus(true);
        field.text->setFixedHeight(multilineHeight(field.text));
        field.input = field.text;
        layout->addWidget(field.text);
        field.text->show();
        return;
    }
    auto *suppliedLine = qobject_cast<QLineEdit *>(supplied);
    field.line = suppliedLine ? suppliedLine : new QLineEdit;
    if (!suppliedLine)
        field.line->setText(m_state.texts.value(field.spec.key));
    if (!suppliedLine || !field.spec.hint.isEmpty())
        field.line->setPlaceholderText(field.spec.hint);
    switch (field.spec.type) {
    case FieldType::email:
        field.line->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        break;
    case FieldType::password:
        field.line->setEchoMode(QLineEdit::Password);
        field.line->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
        break;
    case FieldType::number:
        field.line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field.validator =
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.\\-]*")), field.line);
        field.line->setValidator(field.validator);
        break;
    default:
        break;
    }
    field.input = field.line;
    layout->addWidget(field.line);
    // One handed back earlier was hidden on the way out.
    field.line->show();
}

void FormPanel::buildSelect(Field &field)
{
    auto *layout = static_cast<QVBoxLayout *>(field.box->layout());
    layout->addWidget(roleLabel(field.spec.label, "fieldLabel"));
    auto *combo = new FormComboBox;
    combo->setFocusPolicy(Qt::StrongFocus);
    combo->setPlaceholderText(field.spec.hint);
    for (const Opt &option : field.spec.options)
        combo->addItem(option.name, option.id);
    const QString current = JsonRead::text(m_state.values.value(keyOf(field.spec.key), Json()));
    combo->setCurrentIndex(current.isEmpty() ? -1 : combo->findData(current));
    const QString key = field.spec.key;
    connect(combo, &QComboBox::activated, this, [this, combo, key](int index) {
        const QString id = index < 0 ? QString() : combo->itemData(index).toString();
        m_state.values[keyOf(key)] = id.toStdString();
        changed(key, Json(id.toStdString()));
    });
    field.combo = combo;
    field.input = combo;
    layout->addWidget(combo);
}

void FormPanel::buildToggle(Field &field)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 4, 0, 4);
    auto *title = new ElidedLabel(field.spec.label, ZV::bodyLg(), 2);
    row->addWidget(title, 1, Qt::AlignVCenter);
    field.toggle = new ZvSwitch;
    field.toggle->setChecked(form_kit::isOn(m_state.values.value(keyOf(field.spec.key), Json())));
    field.toggle->setAccessibleName(field.spec.label);
    row->addWidget(field.toggle, 0, Qt::AlignVCenter);
    static_cast<QVBoxLayout *>(field.box->layout())->addLayout(row);
    const QString key = field.spec.key;
    connect(field.toggle, &ZvSwitch::toggled, this, [this, key](bool on) {
        m_state.values[keyOf(key)] = on;
        changed(key, Json(on));
    });
}

void FormPanel::buildMulti(Field &field)
{
    auto *layout = static_cast<QVBoxLayout *>(field.box->layout());
    layout->addWidget(roleLabel(field.spec.label, "fieldLabel"));
    auto *frame = new QWidget;
    auto *lines = new QVBoxLayout(frame);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    if (field.spec.options.isEmpty()) {
        const QString text = field.spec.hint.isEmpty() ? QString::fromUtf16(noOptionsText) : field.spec.hint;
        lines->addWidget(new ElidedLabel(text, ZV::_t(400, 12, 18, ZV::muted), 0));
    }
    const QString key = field.spec.key;
    for (const Opt &option : field.spec.options) {
        auto *check = new QCheckBox(option.name);
        check->setChecked(m_state.ticked.value(key).contains(option.id));
        const QString id = option.id;
        connect(check, &QCheckBox::toggled, this, [this, key, id](bool ticked) {
            OrderedSet<QString> &set = m_state.ticked[key];
            if (ticked)
                set.insert(id);
            else
                set.remove(id);
            Json ids = Json::array();
            for (const QString &value : set)
                ids.push_back(value.toStdString());
            changed(key, ids);
        });
        field.checks << check;
        lines->addWidget(check);
    }
    field.input = frame;
    layout->addWidget(frame);
}

void FormPanel::buildFile(Field &field)
{
    auto *layout = static_cast<QVBoxLayout *>(field.box->layout());
    layout->addWidget(roleLabel(field.spec.label, "fieldLabel"));
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    field.fileButton = buttons::outlined(QString::fromUtf16(chooseFileLabel));
    field.fileButton->setIcon(icons::icon(QStringLiteral("attach_file"), ZV::ink));
    row->addWidget(field.fileButton);
    row->addSpacing(12);
    field.fileName = new ElidedLabel({}, ZV::bodyMd(), 1);
    row->addWidget(field.fileName, 0, Qt::AlignVCenter);
    field.clearButton = buttons::text({});
    field.clearButton->setIcon(icons::icon(QStringLiteral("close"), ZV::muted));
    field.clearButton->setToolTip(QStringLiteral("إزالة الملف"));
    field.clearButton->setAccessibleName(QStringLiteral("إزالة الملف"));
    row->addWidget(field.clearButton);
    row->addStretch(1);
    layout->addLayout(row);
    const QString key = field.spec.key;
    connect(field.fileButton, &QPushButton::clicked, this, [this, key] { chooseFile(key); });
    connect(field.clearButton, &QPushButton::clicked, this, [this, key] {
        m_state.files.remove(key);
        if (Field *found = find(key))
            showFile(*found);
    });
    showFile(field);
}

void FormPanel::showFile(Field &field)
{
    const QString path = m_state.files.value(field.spec.key);
    field.fileButton->setText(QString::fromUtf16(path.isEmpty() ? chooseFileLabel : changeFileLabel));
    field.fileName->setText(path.isEmpty() ? QString::fromUtf16(noFileText) : form_kit::fileName(path));
    field.clearButton->setVisible(!path.isEmpty());
}

QCoro::Task<> FormPanel::chooseFile(QString key)
{
    Field *field = find(key);
    if (!field)
        co_return;
    QPointer self(this);
    std::optional<QString> path;
    bool failed = false;
    try {
        auto picked = m_config.fileDialogs ? file_actions::pickFilePath(*m_config.fileDialogs, field->spec.extensions)
                                           : file_actions::pickFilePath(this, field->spec.extensions);
        path = co_await std::move(picked);
    } catch (const std::exception &error) {
        qWarning("FormPanel: choosing a file failed: %s", error.what());
        failed = true;
    } catch (...) {
        failed = true;
    }
    if (failed) {
        if (self)
            alert_popup::showAlert(this, QString::fromUtf16(form_kit::unexpectedMessage), AlertKind::error);
        co_return;
    }
    if (!self || !path || path->isEmpty())
        co_return;
    m_state.files[key] = *path;
    if (Field *still = find(key))
        showFile(*still);
}

FormState FormPanel::state() const
{
    FormState state = m_state;
    for (const Field *field : m_widgets) {
        if (field->line)
            state.texts[field->spec.key] = field->line->text();
        else if (field->text)
            state.texts[field->spec.key] = field->text->toPlainText();
    }
    return state;
}

QString FormPanel::errorText(const QString &key) const
{
    const Field *field = find(key);
    if (!field || field->spec.type == FieldType::toggle)
        return {};
    if (const QString local = m_localErrors.value(key); !local.isEmpty())
        return local;
    for (const FieldError &error : m_serverErrors) {
        if (error.field == key)
            return error.message;
    }
    return {};
}

void FormPanel::showError(Field &field)
{
    if (!field.error)
        return;
    const QString message = errorText(field.spec.key);
    field.error->setText(message);
    field.error->setVisible(!message.isEmpty());
    if (field.input)
        AppTheme::setError(field.input, !message.isEmpty());
}

void FormPanel::setServerErrors(const FieldErrors &errors)
{
    m_serverErrors = errors;
    for (Field *field : std::as_const(m_widgets))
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
    for (Field *field : std::as_const(m_widgets))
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
    if (m_busy || !validateAll())
        co_return;
    QPointer self(this);
    setServerErrors({});
    const Json body = values();
    const UploadFiles chosen = files();
    // Copies: the form may go while the request runs, and with it its functions.
    const auto onSubmitWithFiles = m_config.onSubmitWithFiles;
    const auto onSubmit = m_config.onSubmit;
    const auto onDone = m_config.onDone;
    if (!onSubmit && !onSubmitWithFiles)
        co_return;

    // The form's own refusal display: messages under the fields and one warning
    // naming the first; a refusal without field errors is the usual error alert.
    const auto showRefusal = [this](const ApiException &refused) {
        setServerErrors(refused.fieldErrors());
        if (refused.fieldErrors().isEmpty())
            return false;
        // The first message names the rest; errors no field can show are added
        // so that none of them is lost.
        QString text = QString::fromUtf16(form_kit::fieldsWarningPrefix) + refused.fieldErrors().first().message;
        for (qsizetype i = 1; i < refused.fieldErrors().size(); ++i) {
            const FieldError &error = refused.fieldErrors()[i];
            const Field *field = find(error.field);
            if (!field || field->spec.type == FieldType::toggle)
                text += u'\n' + error.message;
        }
        alert_popup::showAlert(this, text, AlertKind::warning);
        return true;
    };
    auto sent = guarded::run(
        this,
        [onSubmitWithFiles, onSubmit, body, chosen]() -> QCoro::Task<SubmitResult> {
            if (onSubmitWithFiles)
                co_return co_await onSubmitWithFiles(body, chosen);
            co_return co_await onSubmit(body);
        },
        {.busy = [self](bool busy) {
             if (self)
                 self->setBusy(busy);
         },
         .refused = showRefusal});
    const std::optional<SubmitResult> result = co_await std::move(sent);
    if (!self || !result)
        co_return;
    widgets::toast(this, result->queued ? QString::fromUtf16(form_kit::queuedMessage)
                                        : result->message().value_or(QString::fromUtf16(form_kit::savedMessage)));
    if (onDone)
        onDone(*result);
}

void FormPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool two = event->size().width() > twoColumnsAbove;
    if (two != m_twoColumns) {
        m_twoColumns = two;
        relayout();
    }
}

void FormPanel::relayout()
{
    while (QLayoutItem *item = m_gridLayout->takeAt(0))
        delete item;
    int row = 0;
    int column = 0;
    for (Field *field : std::as_const(m_widgets)) {
        const bool whole = !m_twoColumns || field->spec.fullWidth;
        if (whole) {
            if (column != 0) {
                ++row;
                column = 0;
            }
            m_gridLayout->addWidget(field->box, row, 0, 1, 2, Qt::AlignTop);
            ++row;
            continue;
        }
        m_gridLayout->addWidget(field->box, row, column, Qt::AlignTop);
        if (++column == 2) {
            column = 0;
            ++row;
        }
    }
}

QWidget *FormPanel::fieldBox(const QString &key) const
{
    const Field *field = find(key);
    return field ? field->box : nullptr;
}

QLineEdit *FormPanel::lineEdit(const QString &key) const
{
    const Field *field = find(key);
    return field ? field->line : nullptr;
}

QPlainTextEdit *FormPanel::textEdit(const QString &key) const
{
    const Field *field = find(key);
    return field ? field->text : nullptr;
}

QComboBox *FormPanel::comboBox(const QString &key) const
{
    const Field *field = find(key);
    return field ? field->combo : nullptr;
}

ZvSwitch *FormPanel::toggle(const QString &key) const
{
    const Field *field = find(key);
    return field ? field->toggle : nullptr;
}

QList<QCheckBox *> FormPanel::checkBoxes(const QString &key) const
{
    const Field *field = find(key);
    return field ? field->checks : QList<QCheckBox *>();
}

QPushButton *FormPanel::fileButton(const QString &key) const
{
    const Field *field = find(key);
    return field ? field->fileButton : nullptr;
}

QPushButton *FormPanel::fileClearButton(const QString &key) const
{
    const Field *field = find(key);
    return field && field->clearButton && field->clearButton->isVisibleTo(field->box) ? field->clearButton : nullptr;
}

QString FormPanel::fileText(const QString &key) const
{
    const Field *field = find(key);
    return field && field->fileName ? field->fileName->text() : QString();
}
