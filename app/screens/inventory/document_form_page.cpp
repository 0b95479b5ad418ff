#include "screens/inventory/document_form_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "providers/app_services.h"
#include "screens/inventory/document_pages.h"
#include "services/api_exception.h"
#include "services/panel_data.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/forms/file_actions.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/form_save.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace document_form {

bool withCost(const QString &type, const Json &data)
{
    const auto flag = data.is_object() ? data.find("canCost") : data.end();
    return type == u"receipt"_s && flag != data.end() && flag->is_boolean() && flag->get<bool>();
}

std::optional<QString> check(const QString &type, const DocumentDraft &draft, bool withCost)
{
    if (draft.warehouseId.isEmpty())
        return QString::fromUtf16(noWarehouseMessage);
    if (lines_editor::linesPayload(draft.lines, withCost)["product_id"].empty())
        return QString::fromUtf16(noLinesMessage);
    if (type == u"handover"_s && draft.representativeId.isEmpty() && draft.newRepresentative.trimmed().isEmpty())
        return QString::fromUtf16(noRepresentativeMessage);
    return std::nullopt;
}

Json requestBody(const DocumentDraft &draft, const Json &data, bool withCost)
{
    Json body = Json::object();
    const auto company = data.is_object() ? data.find("companyId") : data.end();
    body["company_id"] = company == data.end() ? Json() : *company;
    body["warehouse_id"] = draft.warehouseId.toStdString();
    if (!draft.representativeId.isEmpty())
        body["representative_id"] = draft.representativeId.toStdString();
    const QString newName = draft.newRepresentative.trimmed();
    if (!newName.isEmpty())
        body["new_representative"] = newName.toStdString();
    const Json lines = lines_editor::linesPayload(draft.lines, withCost);
    for (const auto &[key, value] : lines.items())
        body[key] = value;
    if (draft.postNow)
        body["post_now"] = 1;
    return body;
}

} // namespace document_form

namespace {

bool isTrue(const Json &data, const char *key)
{
    const auto found = data.is_object() ? data.find(key) : data.end();
    return found != data.end() && found->is_boolean() && found->get<bool>();
}

QLabel *fieldLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    AppTheme::setRole(label, "zvRole", u"fieldLabel"_s);
    return label;
}

QWidget *labelled(const QString &label, QWidget *input)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(fieldLabel(label));
    column->addWidget(input);
    return box;
}

// Items of "id" and "name" rows; the chosen id stays shown when it is still offered.
void fillChoices(QComboBox *box, const QList<Json> &rows, const QString &chosen)
{
    QList<std::pair<QString, QString>> items;
    for (const Json &row : rows)
        items.append({JsonRead::str(row, "id"), JsonRead::str(row, "name")});
    bool same = box->count() == items.size();
    for (int index = 0; same && index < box->count(); ++index)
        same = box->itemData(index).toString() == items[index].first && box->itemText(index) == items[index].second;
    if (!same) {
        const QSignalBlocker quiet(box);
        box->clear();
        for (const auto &[id, name] : items)
            box->addItem(name, id);
    }
    box->setCurrentIndex(chosen.isEmpty() ? -1 : box->findData(chosen));
}

} // namespace

DocumentFormPage::DocumentFormPage(QString type, QWidget *parent)
    : SubPage({.title = document_pages::typeTitle(type, type) + u" جديد"_s}, parent)
    , m_type(std::move(type))
{
    setObjectName(u"documentFormPage"_s);
    m_view = new ApiView({.path = document_pages::_routes(m_type).listPath,
                          .build = [this](const Json &data, ApiView &) { return build(data); },
                          .update = [this](QWidget *, const Json &data) { update(data); }});
    setBody(m_view);
}

ZvSwitch *DocumentFormPage::postNowSwitch() const
{
    return m_postNow;
}

QString DocumentFormPage::errorText() const
{
    return m_error && m_error->isVisibleTo(const_cast<DocumentFormPage *>(this)) ? m_error->text() : QString();
}

QWidget *DocumentFormPage::build(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    m_withCost = document_form::withCost(m_type, m_data);
    preselect(m_data);

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_warehouse = new FormComboBox;
    m_warehouse->setPlaceholderText(u"اختر المخزن"_s);
    fillChoices(m_warehouse, JsonRead::rows(m_data, "warehouses"), m_draft.warehouseId);
    connect(m_warehouse, &QComboBox::activated, this, [this](int index) {
        m_draft.warehouseId = index < 0 ? QString() : m_warehouse->itemData(index).toString();
    });
    column->addWidget(labelled(u"المخزن"_s, m_warehouse));

    if (m_type != u"receipt"_s) {
        auto *people = new QHBoxLayout;
        people->setSpacing(12);
        m_representative = new FormComboBox;
        m_representative->setPlaceholderText(u"اختر المندوب"_s);
        fillChoices(m_representative, JsonRead::rows(m_data, "representatives"), m_draft.representativeId);
        connect(m_representative, &QComboBox::activated, this, [this](int index) {
            m_draft.representativeId = index < 0 ? QString() : m_representative->itemData(index).toString();
        });
        m_newRepresentative = new QLineEdit;
        connect(m_newRepresentative, &QLineEdit::textChanged, this,
                [this](const QString &text) { m_draft.newRepresentative = text; });
        people->addWidget(labelled(u"المندوب"_s, m_representative), 1);
        people->addWidget(labelled(u"أو اسم مندوب جديد"_s, m_newRepresentative), 1);
        column->addLayout(people);
    }

    auto *heading = new QHBoxLayout;
    heading->addWidget(new ElidedLabel(u"الأصناف"_s, ZV::titleMd(), 1), 1);
    if (m_type == u"receipt"_s) {
        m_import = buttons::outlined(u"استيراد الأصناف من Excel"_s);
        m_import->setIcon(icons::icon(u"upload"_s, ZV::ink));
        connect(m_import, &QPushButton::clicked, this, [this] {
            guarded::start(this, [this] { return importLines(); });
        });
        m_template = buttons::text(u"تنزيل القالب"_s);
        connect(m_template, &QPushButton::clicked, this, [this] {
            guarded::start(this, [this]() -> QCoro::Task<> {
                auto saving = file_actions::downloadAndSave(this, QString::fromUtf16(document_form::templatePath));
                co_await std::move(saving);
            });
        });
        heading->addWidget(m_import);
        heading->addWidget(m_template);
    }
    column->addLayout(heading);

    m_editor = new LinesEditor(m_draft.lines, {.products = JsonRead::rows(m_data, "products"),
                                               .available = JsonRead::obj(m_data, "available"),
                                               .showAvailable = isTrue(m_data, "showAvailable"),
                                               .withCost = m_withCost});
    column->addWidget(m_editor);

    auto *postRow = new QHBoxLayout;
    postRow->addWidget(new ElidedLabel(u"ترحيل المستند فوراً (يؤثر على الرصيد)"_s, ZV::bodyLg(), 2), 1);
    m_postNow = new ZvSwitch;
    m_postNow->setAccessibleName(u"ترحيل المستند فوراً"_s);
    m_postNow->setChecked(m_draft.postNow);
    postRow->addWidget(m_postNow, 0, Qt::AlignVCenter);
    column->addLayout(postRow);

    m_error = new QLabel;
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    AppTheme::setRole(m_error, "zvRole", u"fieldError"_s);
    m_error->hide();
    column->addWidget(m_error);

    m_save = buttons::filled(u"حفظ وترحيل"_s);
    connect(m_postNow, &ZvSwitch::toggled, this, [this](bool on) {
        m_draft.postNow = on;
        m_save->setText(on ? u"حفظ وترحيل"_s : u"حفظ كمسودة"_s);
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!m_saving)
            guarded::start(this, [this] { return save(); });
    });
    auto *saveRow = new QHBoxLayout;
    saveRow->addWidget(m_save);
    saveRow->addStretch(1);
    column->addLayout(saveRow);

    auto *body = new ScrollBody(16, 1100);
    body->add(new ZvCard(form));
    return body;
}

void DocumentFormPage::update(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    preselect(m_data);
    if (m_warehouse)
        fillChoices(m_warehouse, JsonRead::rows(m_data, "warehouses"), m_draft.warehouseId);
    if (m_representative)
        fillChoices(m_representative, JsonRead::rows(m_data, "representatives"), m_draft.representativeId);
    if (m_editor) {
        m_editor->setProducts(JsonRead::rows(m_data, "products"));
        m_editor->setAvailable(JsonRead::obj(m_data, "available"), isTrue(m_data, "showAvailable"));
    }
}

void DocumentFormPage::preselect(const Json &data)
{
    if (!m_draft.warehouseId.isEmpty())
        return;
    const QList<Json> warehouses = JsonRead::rows(data, "warehouses");
    if (warehouses.size() == 1)
        m_draft.warehouseId = JsonRead::str(warehouses.first(), "id");
}

void DocumentFormPage::setError(const QString &text)
{
    if (!m_error)
        return;
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void DocumentFormPage::setSaving(bool saving)
{
    m_saving = saving;
    if (m_save)
        m_save->setEnabled(!saving);
}

QCoro::Task<> DocumentFormPage::save()
{
    if (const auto failed = document_form::check(m_type, m_draft, m_withCost)) {
        setError(*failed);
        co_return;
    }
    QPointer<DocumentFormPage> self(this);
    auto saving = form_kit::save(this, {.path = document_pages::_routes(m_type).listPath,
                                        .label = document_pages::typeTitle(m_type, m_type),
                                        .body = document_form::requestBody(m_draft, m_data, m_withCost),
                                        .queuedText = QString::fromUtf16(document_form::queuedMessage),
                                        .busy = [self](bool busy) {
                                            if (self)
                                                self->setSaving(busy);
                                        },
                                        .error = [self](const QString &text) {
                                            if (self)
                                                self->setError(text);
                                        }});
    co_await std::move(saving);
}

QCoro::Task<> DocumentFormPage::importLines()
{
    if (m_draft.warehouseId.isEmpty()) {
        widgets::toast(this, QString::fromUtf16(document_form::importFirstMessage), AlertKind::warning);
        co_return;
    }
    QPointer<DocumentFormPage> self(this);
    QPointer<QPushButton> button(m_import);
    if (button)
        button->setEnabled(false);
    const auto enable = qScopeGuard([button] {
        if (button)
            button->setEnabled(true);
    });
    Json fields = Json::object();
    const auto company = m_data.find("companyId");
    fields["company_id"] = company == m_data.end() ? Json() : *company;
    fields["warehouse_id"] = m_draft.warehouseId.toStdString();
    auto importing = lines_editor::importLinesFromExcel(this, std::move(fields), QString::fromUtf16(document_form::importPath),
                                                         JsonRead::rows(m_data, "products"));
    std::optional<ImportedLines> imported = co_await std::move(importing);
    if (!imported || !self)
        co_return;
    m_draft.lines = std::move(imported->lines);
    if (m_draft.lines.isEmpty())
        m_draft.lines.append(DocLine());
    if (m_editor)
        m_editor->reset();
    setError(lines_editor::importMessage(*imported));
}

} // namespace inventory
