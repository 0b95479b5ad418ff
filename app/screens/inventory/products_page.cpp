/*
 * Shows the product list with its search, state filter, export and archive actions. An answer
 * enters through rowsOf, which keeps it in m_data, sets the columns and wraps each product with
 * its quantities into a table line; cells and row actions then read that line. The search box and
 * the state box write m_searchText and m_stateFilter before apply turns both into the frame's
 * filters, and the export reads the same two fields. Archiving goes from the row's button through
 * a confirmation to runArchive, with the frame's row hold keyed by the product id's text.
 */
#include "screens/inventory/products_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/admin.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/inventory/product_form_page.h"
#include "services/panel_data.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/search_box.h"
#include "widgets/forms/file_actions.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/form_save.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/open_page.h"
#include "widgets/frames/page_header.h"
#include "widgets/overlays/guarded.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/list_frame.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace products {

// The choices of the state box as value and label. The first has an empty value, which listQuery
// leaves out, so choosing it lists without a state filter.
QList<StateChoice> stateChoices()
{
    return {{QString(), u"كل الأصناف"_s},
            {u"active"_s, u"المفعّلة"_s},
            {u"inactive"_s, u"الموقوفة"_s},
            {u"low"_s, u"تحت الحد الأدنى"_s},
            {u"deleted"_s, u"المحذوفة"_s}};
}

// Empty parts are left out instead of being sent as blank parameters: state "low" with no search
// gives only state=low, and with neither set the query is empty.
Query listQuery(const QString &state, const QString &search)
{
    Query query;
    if (!state.isEmpty())
        query.append({u"state"_s, state});
    if (!search.isEmpty())
        query.append({u"q"_s, search});
    return query;
}

// Reuses listQuery so that the sheet is filtered exactly as the list is. The company comes from
// the answer in hand: state "low" and search "tea" give company_id, state=low, q=tea, in that
// order.
Query exportQuery(const Json &data, const QString &state, const QString &search)
{
    Query query{{u"company_id"_s, JsonRead::str(data, "companyId")}};
    query.append(listQuery(state, search));
    return query;
}

// Turns each product into a line of three members: "available", "custody" and the product itself
// under "row". The columns, the tap and the archive button depend on this shape, so a renamed
// member must change in all of them.
QList<Json> tableRows(const Json &data)
{
    const Json quantities = JsonRead::obj(data, "quantities");
    const Json available = JsonRead::obj(quantities, "available");
    const Json custody = JsonRead::obj(quantities, "custody");
    QList<Json> rows = JsonRead::rows(data, "products");
    for (Json &row : rows) {
        // The two quantity objects are keyed by product id, and JSON object keys are strings, so
        // the id is looked up as text.
        const std::string id = JsonRead::str(row, "id").toStdString();
        const auto have = available.find(id);
        const auto held = custody.find(id);
        Json line = Json::object();
        // A product without an entry gets null, not 0, which keeps an unknown quantity distinct in
        // the line.
        line["available"] = have == available.end() ? Json() : *have;
        line["custody"] = held == custody.end() ? Json() : *held;
        // The product is moved into the line first, and only then does the line take its slot in
        // the list; the other way round the product would be overwritten.
        line["row"] = std::move(row);
        row = std::move(line);
    }
    return rows;
}

bool lowStock(const Json &product, const Json &available)
{
    const double minimum = JsonRead::number(product, "min_qty").get<double>();
    // A minimum of zero or less means no limit, so even a negative quantity is not marked. Written
    // as a negation, the test also turns away NaN.
    if (!(minimum > 0))
        return false;
    const std::optional<Json> quantity = JsonRead::parseDecimal(JsonRead::text(available));
    // A quantity that does not parse as a decimal counts as 0, so it is low for a product with a
    // positive minimum.
    const double value = quantity ? quantity->get<double>() : 0.0;
    return value < minimum;
}

// Builds the columns for lines made by tableRows: product fields are read under "row", quantities
// at the top level. The cost column goes right after the sale price, and only when withCost is
// true.
QList<ZvColumn> columns(bool withCost)
{
    QList<ZvColumn> list{
        column::strong(u"الصنف"_s, 4, [](const Json &line) { return JsonRead::shown(JsonRead::obj(line, "row"), "name"); }),
        column::code(u"row.product_code"_s, u"الكود"_s, 1),
        column::computed(u"التصنيف"_s, 2,
                         [](const Json &line) {
                             const QString name = JsonRead::shownText(JsonRead::at(line, u"row.category.name"_s));
                             // A product with no category name shows a dash instead of an empty
                             // cell.
                             return name.isEmpty() ? u"—"_s : name;
                         }),
        column::money(u"row.sale_price"_s, u"سعر البيع"_s, 1),
    };
    if (withCost)
        list << column::money(u"row.cost_price"_s, u"التكلفة"_s, 1);
    // Built by hand because the cell's look depends on two members of the line: the quantity and
    // the product's minimum. A low quantity turns bold in the error colour.
    ZvColumn available{.label = u"المتاح"_s, .flex = 1, .numeric = true};
    available.cell = [](const Json &line) -> QWidget * {
        const Json &quantity = JsonRead::at(line, u"available"_s);
        const QString shown = text_format::ltr(text_format::qty(quantity));
        if (lowStock(JsonRead::obj(line, "row"), quantity))
            return widgets::cellText(shown, {.color = ZV::error, .strong = true});
        return widgets::cellText(shown);
    };
    list << available << column::qty(u"custody"_s, u"عند المناديب"_s, 1)
         << column::computedChip(u"الحالة"_s, [](const Json &line) {
                return JsonRead::flag(JsonRead::obj(line, "row"), "is_active")
                           ? column::StatusLabel{.label = u"مفعّل"_s, .tone = Tone::positive}
                           : column::StatusLabel{.label = u"موقوف"_s, .tone = Tone::neutral};
            });
    return list;
}

QString archiveMessage(const Json &product)
{
    return u"سيُخفى \""_s + JsonRead::shown(product, "name") + u"\" من القوائم."_s;
}

} // namespace products

// Hands the frame the callbacks that fill it. rowsOf and actions read m_frame, which is set only
// once the ListFrame constructor has returned, so the frame must not call them while it is being
// built.
ProductsPage::ProductsPage(AppServices &services, QWidget *parent) : QWidget(parent), m_services(services)
{
    setObjectName(u"productsPage"_s);
    m_frame = new ListFrame(services,
        {.title = u"المنتجات"_s,
         .path = QString::fromUtf16(products::listPath),
         .rows = [this](const Json &data) { return Paged{.rows = rowsOf(data)}; },
         .emptyText = u"لا توجد أصناف مطابقة"_s,
         .table =
             [this](ZvTableSpec &spec) {
                 // Without this permission the rows get neither a tap nor an archive button, so
                 // the list can only be read.
                 if (!permits(m_services, u"Manage-catalog"_s))
                     return;
                 spec.onRowTap = [this](const Json &line) { open(JsonRead::obj(line, "row")); };
                 spec.trailing = [this](const Json &line) { return archiveButton(JsonRead::obj(line, "row")); };
                 spec.trailingWidth = ResourceList::trailingWidth(1);
             },
         .refresh = false,
         .actions = [this] { return actions(); },
         .onAnswer =
             [](const Json &, ListFrame &frame) {
                 frame.header()->setSubtitle(QString::number(frame.table()->rows().size()) + u" صنف"_s);
             },
         .create = ListFrame::Create{.label = u"صنف جديد"_s,
                                     .name = u"newProduct"_s,
                                     .permission = u"Manage-catalog"_s,
                                     .page = [&services] { return new ProductFormPage(services); }}},
        this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

ApiView *ProductsPage::view() const { return m_frame->view(); }
PageHeader *ProductsPage::header() const { return m_frame->header(); }
ZvTable *ProductsPage::table() const { return m_frame->table(); }
QPushButton *ProductsPage::exportButton() const { return m_export; }
QPushButton *ProductsPage::newButton() const { return m_frame->createButton(); }

// Builds the header's widgets from m_searchText and m_stateFilter, so widgets made anew start with
// the filter and search already in use. The export button is added only with its permission;
// otherwise m_export is not set here.
QList<QWidget *> ProductsPage::actions()
{
    m_search = SearchBox::make(u"productSearch"_s, u"بحث بالاسم أو الكود أو الباركود"_s, 240, m_searchText, this,
                               [this](const QString &text) {
                                   m_searchText = text;
                                   apply();
                               });
    m_state = new FormComboBox;
    m_state->setObjectName(u"productState"_s);
    QList<combo_choices::Item> states;
    for (const products::StateChoice &choice : products::stateChoices())
        states.append({choice.label, choice.value});
    combo_choices::fill(m_state, states, m_stateFilter, combo_choices::Preselect::first);
    connect(m_state, &QComboBox::activated, this, [this](int index) {
        m_stateFilter = m_state->itemData(index).toString();
        apply();
    });
    QList<QWidget *> actions{m_search, m_state};
    ApiView *view = m_frame->view();
    if (permits(m_services, u"Export-inventory"_s)) {
        m_export = buttons::outlined(u"تصدير Excel"_s);
        m_export->setObjectName(u"productsExport"_s);
        m_export->setIcon(icons::icon(u"download"_s, ZV::primary));
        // The sheet of the rows shown: offered while they are the answer for
        // the filter and search shown, which also names the company.
        m_export->setEnabled(view->showsCurrent());
        // The button itself is the context of both connections, so they end with it and the
        // lambdas do not run on a deleted button.
        connect(view, &ApiView::settled, m_export.data(), [this, view] { m_export->setEnabled(view->showsCurrent()); });
        connect(view, &ApiView::targetChanged, m_export.data(),
                [this, view] { m_export->setEnabled(view->showsCurrent()); });
        connect(m_export, &QPushButton::clicked, this, [this, view] {
            // Checked again at the click, since m_data must belong to the filter and search that
            // go into the query.
            if (!view->showsCurrent())
                return;
            QPointer<ProductsPage> page(this);
            // The query is taken at the click, before the download starts, so typing or filtering
            // meanwhile does not change which rows are exported.
            const Query query = products::exportQuery(m_data, m_stateFilter, m_searchText);
            guarded::start(this, [page, &services = m_services, query]() -> QCoro::Task<> {
                if (!page)
                    co_return;
                QWidget *context = page;
                QString path = QString::fromUtf16(products::exportPath);
                file_actions::DownloadOptions options;
                options.query = query;
                const file_actions::FileServices files = file_actions::FileServices::of(services);
                auto saving = file_actions::downloadAndSave(context, files, std::move(path), std::move(options));
                co_await std::move(saving);
            });
        });
        actions << m_export;
    }
    return actions;
}

// Called by the frame with each answer. Anything but an object is replaced by an empty one, so the
// later reads of m_data find an object without members.
QList<Json> ProductsPage::rowsOf(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    // The columns follow the answer: the cost only when it may be read.
    const bool withCost = product_form::isTrue(m_data, "canCost");
    ZvTable *table = m_frame->table();
    // The columns are set again only when the right to see the cost changes or when the table has
    // none yet; other answers leave them alone.
    if (table && (withCost != m_withCost || table->columns().isEmpty())) {
        m_withCost = withCost;
        table->setColumns(products::columns(withCost));
    }
    return products::tableRows(m_data);
}

// Reads the two stored fields, so a caller must store the new search or state before calling.
void ProductsPage::apply()
{
    // As filters, in the order the server reads them: the state, then the search.
    m_frame->setFilters(products::listQuery(m_stateFilter, m_searchText));
}

void ProductsPage::open(const Json &row)
{
    const std::optional<RecordId> id = recordIdOrAlert(this, JsonRead::at(row, u"id"_s));
    if (!id)
        return;
    // The lambda captures the services and the id, not the row or this page, so the form loads the
    // product by its id instead of relying on the list's values.
    openPage(this, [&services = m_frame->services(), productId = id->value()] {
        return new ProductFormPage(services, productId);
    });
}

// Takes the id as RecordId::textOf gives it, the same key that archiveButton and archive use for
// the row hold.
bool ProductsPage::archiving(const QString &productId) const
{
    return m_frame->rowHold()->isHeld(productId);
}

// A row without a readable id gets no button, as there would be nothing to hold or archive. The
// stretch before the button pushes it to the end of the cell.
QWidget *ProductsPage::archiveButton(const Json &row)
{
    const std::optional<QString> id = RecordId::textOf(JsonRead::at(row, u"id"_s));
    if (!id)
        return nullptr;
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    QToolButton *button = buttons::icon(u"archive"_s, u"إيقاف وإخفاء"_s, true);
    button->setObjectName(u"archiveProduct"_s);
    button->setIcon(icons::icon(u"archive"_s, ZV::error));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(44, 44);
    button->setProperty("productId", *id);
    // Registered under the same id text that archive passes to run, which is how the hold finds
    // this button.
    m_frame->rowHold()->add(*id, button);
    // The lambda keeps its own copy of the row, so a later answer that replaces the table's lines
    // does not change what is archived.
    connect(button, &QToolButton::clicked, this, [this, row] { archive(row); });
    layout->addWidget(button);
    return cell;
}

// Asks first, then archives, all within one hold on the row's id. The row is taken by value
// because the work goes on after this call has returned.
void ProductsPage::archive(Json row)
{
    const std::optional<QString> id = RecordId::textOf(JsonRead::at(row, u"id"_s));
    if (!id)
        return;
    QPointer<ProductsPage> page(this);
    // The row's button greys out from the question to the answer.
    m_frame->rowHold()->run(this, *id, [page, row]() -> QCoro::Task<> {
        if (!page)
            co_return;
        QWidget *context = page;
        QString confirmLabel = u"إيقاف"_s;
        QString message = products::archiveMessage(row);
        QString title = u"إيقاف الصنف"_s;
        widgets::ConfirmOptions options;
        options.danger = true;
        const bool confirmed = co_await widgets::confirmDialog(context, std::move(confirmLabel), std::move(message),
                                                               std::move(title), options);
        // The page may have been destroyed while the question was open, so the pointer is tested
        // again before it is used.
        if (!confirmed || !page)
            co_return;
        QWidget *target = page;
        Json product = row;
        co_await page->runArchive(target, std::move(product));
    });
}

// Sends the archive request for one row, e.g. id 42 gives the list's path followed by /42/archive.
// The frame is read before the wait and no member is touched after it, so the page may close in
// the meantime.
QCoro::Task<> ProductsPage::runArchive(QWidget *context, Json row)
{
    PanelData &data = m_frame->services().data();
    const std::optional<RecordId> id = recordIdOrAlert(context, JsonRead::at(row, u"id"_s));
    if (!id)
        co_return;
    // An action on a row: the list stays open.
    auto archiving = form_kit::save(
        context, data,
        {.path = QString::fromUtf16(products::listPath) + u'/' + id->pathSegment() + u"/archive"_s,
         .label = u"إيقاف "_s + JsonRead::shown(row, "name"),
         .sentText = QString::fromUtf16(form_kit::doneMessage),
         .queuedText = QString::fromUtf16(products::queuedMessage),
         .done = [](const SubmitResult &) {}});
    co_await std::move(archiving);
}

} // namespace inventory
