/*
 * Shows the form of a new stock document and sends what was entered. The parts are bound to one
 * draft, and the check and the request body read that draft, not the widgets. The first answer
 * runs build, which settles the cost flag and creates the parts; later answers run update, which
 * refreshes the choices, products and quantities around what was entered. Saving checks the draft,
 * turns it into a request with the latest answer's company id, and hands it to form_kit through
 * the footer.
 */
#include "screens/inventory/document_form_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "providers/app_services.h"
#include "screens/inventory/document_pages.h"
#include "screens/inventory/lines_import.h"
#include "theme/ds/zv.h"
#include "services/panel_data.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/forms/field_box.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/form_footer.h"
#include "widgets/forms/form_save.h"
#include "widgets/forms/switch_row.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/layouts.h"
#include "widgets/frames/scroll_body.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace {

// The answer's "companyId" as sent; null when it has none.
Json companyOf(const Json &data)
{
    // An answer that is not an object takes end(), so the lookup never runs on an array or null
    // and the result is a null Json.
    const auto company = data.is_object() ? data.find("companyId") : data.end();
    return company == data.end() ? Json() : *company;
}

} // namespace

namespace document_form {

bool withCost(const QString &type, const Json &data)
{
    // The flag must be a JSON boolean: 1 or "true" counts as no. A handover answer with "canCost"
    // true still gives false, because the type has to be receipt as well.
    const auto flag = data.is_object() ? data.find("canCost") : data.end();
    return type == u"receipt"_s && flag != data.end() && flag->is_boolean() && flag->get<bool>();
}

std::optional<QString> check(const QString &type, const DocumentDraft &draft, bool withCost)
{
    if (draft.warehouseId.isEmpty())
        return QString::fromUtf16(noWarehouseMessage);
    // Lines are judged by the payload that would be sent, not by the rows on screen: a draft whose
    // lines yield no product_id entries fails here.
    if (lines_editor::linesPayload(draft.lines, withCost)["product_id"].empty())
        return QString::fromUtf16(noLinesMessage);
    // A name of spaces alone counts as none. A custody_return passes without a representative,
    // since the rule tests for handover.
    if (type == u"handover"_s && draft.representativeId.isEmpty() && draft.newRepresentative.trimmed().isEmpty())
        return QString::fromUtf16(noRepresentativeMessage);
    return std::nullopt;
}

Json requestBody(const DocumentDraft &draft, const Json &data, bool withCost)
{
    Json body = Json::object();
    body["company_id"] = companyOf(data);
    body["warehouse_id"] = draft.warehouseId.toStdString();
    // Keys without a value are left out of the body, not sent as empty text. Both representative
    // keys can be present together when both were filled in.
    if (!draft.representativeId.isEmpty())
        body["representative_id"] = draft.representativeId.toStdString();
    const QString newName = draft.newRepresentative.trimmed();
    if (!newName.isEmpty())
        body["new_representative"] = newName.toStdString();
    // Held in a named variable because items() refers to the object it walks; calling it on the
    // returned temporary could leave the loop reading a destroyed value.
    const Json lines = lines_editor::linesPayload(draft.lines, withCost);
    // The lists land at the top level of the body beside warehouse_id, so a payload key of the
    // same name would replace one set above.
    for (const auto &[key, value] : lines.items())
        body[key] = value;
    // Off is expressed by the key's absence, not by 0.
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

} // namespace

// The title is made from type in the base initializer, which runs before the members, so type is
// still intact there. It is moved into m_type afterwards, and the body has to use m_type.
DocumentFormPage::DocumentFormPage(AppServices &services, QString type, QWidget *parent)
    : SubPage({.title = document_pages::typeTitle(type, type) + u" جديد"_s}, parent)
    , m_gateway(services.data())
    , m_files(file_actions::FileServices::of(services))
    , m_type(std::move(type))
{
    setObjectName(u"documentFormPage"_s);
    m_view = new ApiView(m_gateway, {.path = document_pages::_routes(m_type).listPath,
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
    return m_footer ? m_footer->message() : QString();
}

bool DocumentFormPage::saving() const
{
    return m_footer && m_footer->busy();
}

QWidget *DocumentFormPage::build(const Json &data)
{
    // Anything but an object becomes an empty one, so later reads find missing keys and not a
    // wrong kind of value.
    m_data = data.is_object() ? data : Json::object();
    m_withCost = document_form::withCost(m_type, m_data);
    offerChoices();

    auto *form = new QWidget;
    QVBoxLayout *column = layouts::columnOf(form, 12);

    m_warehouse = new FormComboBox;
    m_warehouse->setPlaceholderText(u"اختر المخزن"_s);
    m_warehouseChoice.show(m_warehouse);
    column->addWidget(new FieldBox(u"المخزن"_s, m_warehouse));

    // On receipts these two boxes are not created and their pointers stay null; the matching draft
    // fields stay empty unless set elsewhere.
    if (m_type != u"receipt"_s) {
        auto *people = new QHBoxLayout;
        people->setSpacing(12);
        m_representative = new FormComboBox;
        m_representative->setPlaceholderText(u"اختر المندوب"_s);
        m_representativeChoice.show(m_representative);
        m_newRepresentative = new QLineEdit;
        connect(m_newRepresentative, &QLineEdit::textChanged, this,
                [this](const QString &text) { m_draft.newRepresentative = text; });
        people->addWidget(new FieldBox(u"المندوب"_s, m_representative), 1);
        people->addWidget(new FieldBox(u"أو اسم مندوب جديد"_s, m_newRepresentative), 1);
        column->addLayout(people);
    }

    m_editor = new LinesEditor(m_draft.lines, {.products = JsonRead::rows(m_data, "products"),
                                               .available = JsonRead::obj(m_data, "available"),
                                               .showAvailable = isTrue(m_data, "showAvailable"),
                                               .withCost = m_withCost});
    auto *heading = new QHBoxLayout;
    heading->addWidget(new ElidedLabel(u"الأصناف"_s, ZV::titleMd(), 1), 1);
    if (m_type == u"receipt"_s) {
        // The warehouse and company are read through lambdas when the importer asks for them, so
        // it gets the current choice and the latest answer, not those at build time.
        auto *imports = new LinesImport(m_files, m_editor, {.importPath = QString::fromUtf16(document_form::importPath),
                                               .templatePath = QString::fromUtf16(document_form::templatePath),
                                               .warehouse = [this] { return m_draft.warehouseId; },
                                               .fields = [this] { return Json{{"company_id", companyOf(m_data)}}; },
                                               .imported = [this](const QString &message) { setError(message); }});
        m_import = imports->importButton();
        m_template = imports->templateButton();
        heading->addWidget(imports);
    }
    column->addLayout(heading);
    column->addWidget(m_editor);

    auto *postRow = new SwitchRow(u"ترحيل المستند فوراً (يؤثر على الرصيد)"_s);
    m_postNow = postRow->toggle();
    m_postNow->setAccessibleName(u"ترحيل المستند فوراً"_s);
    // Set before the toggled handler is connected, so this first value does not run it.
    m_postNow->setChecked(m_draft.postNow);
    column->addWidget(postRow);

    // The starting caption fits the draft's default, postNow true; from then on the handler below
    // changes the caption together with the draft.
    m_save = buttons::filled(u"حفظ وترحيل"_s);
    connect(m_postNow, &ZvSwitch::toggled, this, [this](bool on) {
        m_draft.postNow = on;
        m_save->setText(on ? u"حفظ وترحيل"_s : u"حفظ كمسودة"_s);
    });
    m_footer = new FormFooter(m_save);
    m_footer->onClick(this, [this] { return save(); });
    column->addWidget(m_footer);
    return layouts::cardBody(form, 1100);
}

// m_withCost is left as build set it, so check and requestBody keep using the flag the editor was
// created with, even if a later answer changes "canCost".
void DocumentFormPage::update(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    offerChoices();
    if (m_editor) {
        m_editor->setProducts(JsonRead::rows(m_data, "products"));
        m_editor->setAvailable(JsonRead::obj(m_data, "available"), isTrue(m_data, "showAvailable"));
    }
}

// The only warehouse is chosen for the user; a warehouse or representative
// that the answer dropped is cleared from the draft and the drop-down.
void DocumentFormPage::offerChoices()
{
    m_warehouseChoice.setItems(combo_choices::itemsOf(JsonRead::rows(m_data, "warehouses")));
    m_representativeChoice.setItems(combo_choices::itemsOf(JsonRead::rows(m_data, "representatives")));
}

// Serves both a failed check and the importer's messages, so the newer text replaces the older.
// Without a footer the text is dropped.
void DocumentFormPage::setError(const QString &text)
{
    if (m_footer)
        m_footer->setMessage(text);
}

// The check comes first and sends nothing when it fails. The body is composed from the draft at
// this moment, so edits made while the request is under way do not alter it.
QCoro::Task<> DocumentFormPage::save()
{
    if (const auto failed = document_form::check(m_type, m_draft, m_withCost)) {
        setError(*failed);
        co_return;
    }
    if (!m_footer)
        co_return;
    auto saving = form_kit::save(this, m_gateway, m_footer->wired({.path = document_pages::_routes(m_type).listPath,
                                                        .label = document_pages::typeTitle(m_type, m_type),
                                                        .body = document_form::requestBody(m_draft, m_data, m_withCost),
                                                        .queuedText = QString::fromUtf16(document_form::queuedMessage)}));
    co_await std::move(saving);
}

} // namespace inventory
