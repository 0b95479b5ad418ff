/*
 * Runs the set-up lists of branches, locations and warehouses with one page and one add form, told
 * apart by a kind text. The setup functions turn the kind, together with the server's answer, into
 * a path, table columns, form fields and a request body. SetupPage loads the list and show redraws
 * title, table and header buttons from each answer. The add button opens SetupForm with a copy of
 * that answer, and the form posts to the path the list is loaded from.
 */
#include "screens/inventory/setup_pages.h"

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "providers/app_services.h"
#include "theme/ds/icons.h"
#include "services/panel_data.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/record_save.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/open_page.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/overlays/guarded.h"
#include "widgets/tables/resource_list.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace setup {

namespace {

constexpr char16_t emptyText[] = u"لا توجد عناصر بعد";
constexpr char16_t dash[] = u"—";

// A text column whose cell is the plain text of the row.
ZvColumn textColumn(const QString &label, int flex, std::function<QString(const Json &)> text, bool strong = false)
{
    ZvColumn column;
    column.label = label;
    column.flex = flex;
    // A column with a text is drawn by the table itself, in the regular face;
    // a bold one brings its own label.
    if (!strong)
        column.text = text;
    // The function is captured by value because the table calls it long after the function that
    // made the column has returned.
    column.cell = [text, strong](const Json &row) -> QWidget * {
        return widgets::cellText(text(row), {.strong = strong});
    };
    return column;
}

// A member's text, or the dash when it is missing or empty.
QString orDash(const Json &row, const char *key)
{
    const QString text = JsonRead::shown(row, key);
    return text.isEmpty() ? QString::fromUtf16(dash) : text;
}

// Sets no column.text: the cell is a chip widget, not words the table could draw itself.
ZvColumn stateColumn()
{
    ZvColumn column;
    column.label = u"الحالة"_s;
    column.cell = [](const Json &row) -> QWidget * {
        const bool active = JsonRead::flag(row, "is_active");
        return new StatusChip(active ? u"مفعّل"_s : u"موقوف"_s, active ? Tone::positive : Tone::neutral);
    };
    return column;
}

} // namespace

// The match is exact, so "Branch" or an empty kind ends up as "warehouse". Normalising twice
// changes nothing, which lets the functions below each do it for themselves and treat warehouse as
// the remaining case.
QString normalKind(const QString &kind)
{
    if (kind == u"branch"_s || kind == u"location"_s)
        return kind;
    return u"warehouse"_s;
}

// Both the loading of a list and the saving of a new record use this path, so a change here moves
// both.
QString listPath(const QString &kind)
{
    const QString normal = normalKind(kind);
    if (normal == u"branch"_s)
        return u"/admin/inventory/branches"_s;
    if (normal == u"location"_s)
        return u"/admin/inventory/locations"_s;
    return u"/admin/inventory/warehouses"_s;
}

// The first text of each pair is the stored type and the second the one shown; a type added here
// appears in the form and in the table.
QList<Opt> warehouseTypes()
{
    return {{u"main"_s, u"رئيسي"_s},     {u"branch"_s, u"فرع"_s}, {u"returns"_s, u"مرتجعات"_s},
            {u"damaged"_s, u"تالف"_s}, {u"van"_s, u"سيارة"_s}, {u"quarantine"_s, u"حجر"_s}};
}

// A type outside the list is returned unchanged, so "van" is shown as "سيارة" but "depot" stays
// "depot".
QString warehouseTypeLabel(const QString &type)
{
    for (const Opt &option : warehouseTypes())
        if (option.id == type)
            return option.name;
    return type;
}

// Lets rows that carry only an id show a name. Anything but an array gives an empty table of
// names, and of two items with the same id the later name wins.
QHash<QString, QString> namesById(const Json &list)
{
    QHash<QString, QString> names;
    if (!list.is_array())
        return names;
    for (const Json &item : list) {
        // The tests run from left to right, so "id" is read only from an object that has it.
        if (!item.is_object() || !item.contains("id") || item["id"].is_null())
            continue;
        names.insert(JsonRead::str(item, "id"), JsonRead::shown(item, "name"));
    }
    return names;
}

QList<ZvColumn> columns(const QString &kind, const Json &data)
{
    const QString normal = normalKind(kind);
    if (normal == u"branch"_s)
        return {textColumn(u"الفرع"_s, 3, [](const Json &row) { return JsonRead::shown(row, "name"); }, true),
                textColumn(u"الكود"_s, 1, [](const Json &row) { return orDash(row, "code"); }), stateColumn()};
    if (normal == u"location"_s) {
        // A row holds just the warehouse's id; its name is looked up in the list that came with
        // the same answer. The cell function below keeps its own copy of the names.
        const QHash<QString, QString> warehouses =
            namesById(data.is_object() && data.contains("warehouses") ? data["warehouses"] : Json());
        return {textColumn(u"الكود"_s, 1, [](const Json &row) { return JsonRead::shown(row, "code"); }, true),
                textColumn(u"المخزن"_s, 2,
                           [warehouses](const Json &row) {
                               // The id is read with JsonRead::str, as namesById does for its
                               // keys, so that the two texts match. An id without a name is shown
                               // as it is.
                               const QString id = JsonRead::str(row, "warehouse_id");
                               return warehouses.contains(id) ? warehouses.value(id) : JsonRead::shown(row, "warehouse_id");
                           }),
                textColumn(u"المنطقة"_s, 1, [](const Json &row) { return orDash(row, "zone"); }),
                textColumn(u"الممر"_s, 1, [](const Json &row) { return orDash(row, "aisle"); }),
                textColumn(u"الرف"_s, 1, [](const Json &row) { return orDash(row, "rack"); })};
    }
    const QHash<QString, QString> branches =
        namesById(data.is_object() && data.contains("branches") ? data["branches"] : Json());
    return {textColumn(u"المخزن"_s, 3, [](const Json &row) { return JsonRead::shown(row, "name"); }, true),
            textColumn(u"الكود"_s, 1, [](const Json &row) { return JsonRead::shown(row, "code"); }),
            textColumn(u"النوع"_s, 1, [](const Json &row) { return warehouseTypeLabel(JsonRead::shown(row, "type")); }),
            textColumn(u"الفرع"_s, 2,
                       [branches](const Json &row) {
                           // Unlike a location's warehouse, a branch that is not found shows the
                           // dash: the branch is optional in the form, so a row may have none.
                           const QString id = JsonRead::str(row, "branch_id");
                           return branches.contains(id) ? branches.value(id) : QString::fromUtf16(dash);
                       }),
            stateColumn()};
}

// A field's required mark and its column belong together: a branch may be saved without a code and
// its column then shows the dash, while the codes of locations and warehouses are required and
// shown without that fallback.
QList<FieldSpec> fields(const QString &kind, const Json &data)
{
    const QString normal = normalKind(kind);
    if (normal == u"branch"_s)
        return {{.key = u"name"_s, .label = u"اسم الفرع"_s, .required = true}, {.key = u"code"_s, .label = u"الكود"_s}};
    if (normal == u"location"_s) {
        // The choices come from the answer the page already holds, so opening the form needs no
        // request of its own.
        const QList<Opt> warehouses =
            form_kit::options(data.is_object() && data.contains("warehouses") ? data["warehouses"] : Json());
        return {{.key = u"warehouse_id"_s, .label = u"المخزن"_s, .type = FieldType::select, .required = true,
                 .options = warehouses},
                {.key = u"code"_s, .label = u"كود الموقع"_s, .required = true},
                {.key = u"zone"_s, .label = u"المنطقة"_s},
                {.key = u"aisle"_s, .label = u"الممر"_s},
                {.key = u"rack"_s, .label = u"الرف"_s},
                {.key = u"bin"_s, .label = u"الصندوق"_s}};
    }
    const QList<Opt> branches =
        form_kit::options(data.is_object() && data.contains("branches") ? data["branches"] : Json());
    return {{.key = u"name"_s, .label = u"اسم المخزن"_s, .required = true},
            {.key = u"code"_s, .label = u"الكود"_s, .required = true},
            {.key = u"type"_s, .label = u"النوع"_s, .type = FieldType::select, .required = true,
             .options = warehouseTypes()},
            {.key = u"branch_id"_s, .label = u"الفرع"_s, .type = FieldType::select, .options = branches}};
}

// Takes a "companyId" that is not null, else the id of the first company, else null. From
// {"companyId": null, "companies": [{"id": 4}, {"id": 9}]} the result is 4.
Json companyId(const Json &data)
{
    if (!data.is_object())
        return Json();
    if (data.contains("companyId") && !data["companyId"].is_null())
        return data["companyId"];
    // The empty test has to come before the first element is read.
    if (data.contains("companies") && data["companies"].is_array() && !data["companies"].empty()) {
        const Json &first = data["companies"][0];
        if (first.is_object() && first.contains("id"))
            return first["id"];
    }
    return Json();
}

Json body(Json values, const Json &data)
{
    Json result = values.is_object() ? std::move(values) : Json::object();
    // Written after the form's values, so it replaces a member of the same name. It is present
    // even when no company was found, as null.
    result["company_id"] = companyId(data);
    return result;
}

} // namespace setup

SetupPage::SetupPage(PanelData &data, QString kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(setup::normalKind(kind))
    , m_gateway(data)
{
    setObjectName(u"setupPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new PageHeader(QString(), {}, {}, this);
    layout->addWidget(m_header);
    m_view = new ApiView(data,
                         {.path = setup::listPath(m_kind),
                          .build = [this](const Json &data, ApiView &) { return build(data); },
                          .update = [this](QWidget *, const Json &data) { show(data); }},
                         this);
    layout->addWidget(m_view, 1);
    // Draws the header with its refresh button before the first answer arrives; with an empty
    // object there is no add button.
    show(Json::object());
}

QWidget *SetupPage::build(const Json &data)
{
    auto *body = new ScrollBody(12, 0, m_view);
    // m_table has to be set before show is called below, because show skips the table while there
    // is none and the first answer's rows would be missing.
    m_table = new ZvTable({.emptyText = QString::fromUtf16(setup::emptyText)});
    m_table->setObjectName(u"setupTable"_s);
    body->add(m_table);
    show(data);
    return body;
}

void SetupPage::show(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    m_header->setTitle(JsonRead::shown(m_data, "title"));
    if (m_table) {
        // The columns are made anew with each answer since they hold the names of its branches or
        // warehouses; keeping old ones would show new rows with outdated names.
        m_table->setColumns(setup::columns(m_kind, m_data));
        m_table->setRows(JsonRead::rows(m_data, "rows"));
    }
    // The buttons are made afresh on each call, because whether adding is allowed can differ from
    // one answer to the next.
    QToolButton *refresh = buttons::icon(u"refresh"_s, u"تحديث"_s);
    refresh->setObjectName(u"setupRefresh"_s);
    // The click handler holds a QPointer, so a click after the view is gone does nothing.
    connect(refresh, &QToolButton::clicked, this, [view = QPointer<ApiView>(m_view)] {
        if (view)
            view->reload();
    });
    QList<QWidget *> actions{refresh};
    // Only the JSON true allows adding: 1 or "1" does not.
    if (m_data.contains("canCreate") && m_data["canCreate"].is_boolean() && m_data["canCreate"].get<bool>()) {
        QPushButton *add = buttons::filled(u"إضافة"_s);
        add->setObjectName(u"setupAdd"_s);
        add->setIcon(icons::icon(u"add"_s, Qt::white));
        connect(add, &QPushButton::clicked, this, &SetupPage::openForm);
        actions << add;
    }
    m_header->setActions(actions);
}

void SetupPage::openForm()
{
    // The kind and the answer are copied, so a reload of the page does not change an open form.
    // The gateway is captured by reference and must outlive the form.
    openPage(this, [&gateway = m_gateway, kind = m_kind, data = m_data] { return new SetupForm(gateway, kind, data); });
}

// The kind is normalised again because a form can be made without the page. The inner function
// captures its own copy of pageData, since the company id is worked out from it only on
// submitting.
SetupForm::SetupForm(PanelData &gateway, QString kind, Json pageData, QWidget *parent)
    : FormScreen(u"إضافة"_s,
                 [&gateway, kind = setup::normalKind(kind), pageData](QWidget *, std::function<void()> close) -> QWidget * {
                     return new FormPanel({
                         .fields = setup::fields(kind, pageData),
                         .onSubmit = records::submitTo(gateway, u"POST"_s, setup::listPath(kind), u"إضافة"_s,
                                                       [pageData](Json values) { return setup::body(std::move(values), pageData); }),
                         .submitLabel = u"حفظ"_s,
                         .onDone = [close](const SubmitResult &) { close(); },
                     });
                 },
                 parent)
{
    setObjectName(u"setupForm"_s);
}

// Gives null if the form widget is not a FormPanel.
FormPanel *SetupForm::panel() const { return qobject_cast<FormPanel *>(form()); }

} // namespace inventory
