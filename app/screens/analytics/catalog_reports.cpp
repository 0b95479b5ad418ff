/*
 * Turns the JSON answers of three catalogue reports into lists of widgets (tiles, filters, charts
 * and product tables) and builds the details dialog that a row tap opens. The report functions
 * take an answer and its query, pick columns from the small column builders at the top and hand
 * them to productsTable, which wires the tap to openProduct. Totals and profits are computed row
 * by row when a cell is built, while the stock state and the cost rule come from
 * analytics_figures. The functions keep no state between calls. The best sellers section differs
 * in that it fetches its own data for a picked year.
 */
#include "screens/analytics/catalog_reports.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "models/text_format.h"
#include "screens/analytics/analytics_pages.h"
#include "screens/analytics/kit/bars_chart.h"
#include "screens/analytics/kit/base64_thumb.h"
#include "screens/analytics/kit/kit.h"
#include "screens/analytics/kit/picker_chart_section.h"
#include "screens/analytics/kit/pie_slices.h"
#include "screens/analytics/kit/report_filter_bar.h"
#include "screens/analytics/kit/report_page.h"
#include "screens/analytics/kit/section_card.h"
#include "screens/analytics/kit/server_table.h"
#include "screens/analytics/kit/stat_wrap.h"
#include "theme/ds/zv.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace analytics {
namespace {


// Computed columns, stock states and pie slices read their figures through this helper, so the
// number rules of analytics_figures::num apply to them alike.
double num(const Json &row, const QString &path) { return analytics_figures::num(JsonRead::at(row, path)); }
// The formatter takes a Json, so a computed double is wrapped first; amounts taken straight from
// an answer go to text_format without this step.
QString moneyOf(double value) { return text_format::money(Json(value)); }
QString qtyOf(double value) { return text_format::qty(Json(value)); }

// The path is captured by value because the cell function outlives this call: it runs later, when
// the table builds its rows.
ZvColumn thumbColumn(const QString &path)
{
    return {.label = u"الصورة"_s, .cell = [path](const Json &row) -> QWidget * { return new Base64Thumb(JsonRead::at(row, path), 40); }};
}

// An empty fallback is passed for the name, whereas codeColumn relies on the default one of
// textOr.
ZvColumn nameColumn(int flex = 3)
{
    return column::strong(u"اسم المنتج"_s, flex, [](const Json &row) { return kit::textOr(row, u"name"_s, QString()); });
}

ZvColumn codeColumn()
{
    return column::computed(u"الكود"_s, 1, [](const Json &row) { return kit::textOr(row, u"product_code"_s); });
}

// The threshold arrives as a function and is asked anew for each cell. Callers that have a plain
// number wrap it in a lambda, as productsReport does with 1 and productsStatsReport with the value
// of its answer. Whatever such a lambda captures must stay valid as long as the table, so capture
// by value.
ZvColumn stateColumn(std::function<double()> threshold)
{
    return {.label = u"الحالة"_s, .cell = [threshold](const Json &row) -> QWidget * {
                const auto chip = catalog_reports::_stockState(num(row, u"stock"_s), threshold());
                return new StatusChip(chip.label, chip.tone);
            }};
}

// Builds a money column from a computed value. With dashWhenZeroCost set, the test is on the row's
// cost and not on the computed value: a row with cost 0 shows a dash, while a row with cost 5 and
// stock 0 still shows the money text of 0. Leave the flag off for columns that don't depend on the
// cost, or products without one would lose their sale total.
ZvColumn moneyOfRow(const QString &label, std::function<double(const Json &)> value, bool dashWhenZeroCost = false)
{
    return column::computed(label, 1, [value, dashWhenZeroCost](const Json &row) {
        if (dashWhenZeroCost && analytics_figures::cost(row) == 0)
            return u"—"_s;
        return text_format::ltr(moneyOf(value(row)));
    }, true);
}

// Shared by the three reports, so that their rows come from the "products" entry of the answer and
// react to a tap in the same way. Callers differ in the columns alone.
ServerTable *productsTable(QWidget *context, const Json &json, const ReportQuery &query, QList<ZvColumn> columns)
{
    // The tap handler is stored in the table and may run much later. A QPointer turns null once
    // the page is destroyed, where a plain captured pointer would dangle.
    QPointer<QWidget> page(context);
    return new ServerTable(JsonRead::at(json, u"products"_s), query, std::move(columns), u"لا توجد منتجات"_s,
                           [page](const Json &row) { catalog_reports::openProduct(page, row); });
}

QLabel *heading(const QString &text)
{
    return widgets::plainLabel(text, ZV::titleMd());
}

ZvTable *dialogTable(QList<ZvColumn> columns, const QList<Json> &rows, const QString &emptyText)
{
    return new ZvTable({.columns = std::move(columns), .rows = rows, .emptyText = emptyText});
}

// Returns a copy on purpose: _pivot yields a temporary that ends with this statement, so a
// reference into it would dangle in the callers.
Json pivotValue(const Json &row, const QString &key) { return JsonRead::at(catalog_reports::_pivot(row), key); }

// Lays out the dialog from top to bottom: thumbnail and basic facts, then the tables of units,
// suppliers and merchants. Everything is read from the tapped row, with no further request, so the
// row has to carry the nested lists "unit_prices", "suppliers" and "customers". The widget is made
// without a parent, and the caller passes it on to the dialog.
QWidget *productBody(const Json &row)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    // The thumbnail has no stretch and the facts beside it have 1, so extra width goes to the
    // facts; the top alignment stops the image from being centred against the taller list.
    top->addWidget(new Base64Thumb(JsonRead::at(row, u"image_blob"_s), 72), 0, Qt::AlignTop);
    auto *facts = new QVBoxLayout;
    facts->setSpacing(0);
    facts->addWidget(new InfoRow(u"الكود"_s, kit::textOr(row, u"product_code"_s)));
    facts->addWidget(new InfoRow(u"السعر"_s, text_format::money(JsonRead::at(row, u"price"_s))));
    facts->addWidget(new InfoRow(u"الكمية"_s, text_format::qty(JsonRead::at(row, u"stock"_s))));
    facts->addWidget(new InfoRow(u"الوحدة"_s, kit::textOr(row, u"unit.name"_s)));
    top->addLayout(facts, 1);
    column->addLayout(top);

    // Adds one titled table with the same spacing each time: 16 above the heading and 8 between
    // heading and table. The order of the calls below is the order on screen.
    const auto section = [column](const QString &title, ZvTable *table) {
        column->addSpacing(16);
        column->addWidget(heading(title));
        column->addSpacing(8);
        column->addWidget(table);
    };
    section(u"اسعار وحدات المنتج"_s,
            dialogTable({column::strong(u"اسم الوحدة"_s, 1,
                                        [](const Json &unit) {
                                            // The name stored in the link record wins, and the
                                            // unit's own name is used when that one is null.
                                            // Binding the returned copy to a const reference keeps
                                            // it alive to the end of the lambda.
                                            const Json &name = pivotValue(unit, u"unit_name"_s);
                                            return name.is_null() ? kit::textOr(unit, u"name"_s, QString()) : JsonRead::shownText(name);
                                        }),
                         column::computed(u"السعر"_s, 1, [](const Json &unit) { return text_format::money(pivotValue(unit, u"price"_s)); }, true),
                         column::computed(u"معدل التحويل"_s, 1,
                                          [](const Json &unit) { return text_format::qty(pivotValue(unit, u"conversion_rate"_s)); }, true),
                         {.label = u"الوحدة الافتراضية"_s, .cell = [](const Json &unit) -> QWidget * {
                              // Units that aren't the default return no widget at all, so the chip
                              // marks the default one by its presence.
                              if (!JsonRead::isOn(pivotValue(unit, u"is_default"_s)))
                                  return nullptr;
                              return new StatusChip(u"اساسية"_s, Tone::positive);
                          }}},
                        JsonRead::rows(row, "unit_prices"), u"لا توجد وحدات"_s));
    // Suppliers and merchants share these five columns. Name and phone belong to the party itself,
    // while quantity, price and date belong to its link with this product and are read from the
    // pivot. The price key differs, "purchase_price" against "sale_price", and is captured by
    // value because the cells are built after this lambda has returned.
    const auto party = [](const QString &nameLabel, const QString &priceLabel, const QString &priceKey) {
        return QList<ZvColumn>{
            column::strong(nameLabel, 2, [](const Json &r) { return kit::textOr(r, u"name"_s, QString()); }),
            column::computed(u"الموبايل"_s, 1, [](const Json &r) {
                // The null test comes before the text conversion so that a party without a phone
                // gets a dash instead of a converted null.
                const Json &phone = JsonRead::at(r, u"phone"_s);
                return phone.is_null() ? u"—"_s : text_format::ltr(JsonRead::shownText(phone));
            }),
            column::computed(u"الكمية"_s, 1, [](const Json &r) { return text_format::qty(pivotValue(r, u"quantity"_s)); }, true),
            column::computed(priceLabel, 1, [priceKey](const Json &r) { return text_format::money(pivotValue(r, priceKey)); }, true),
            column::computed(u"التاريخ"_s, 1, [](const Json &r) { return text_format::dateOnly(pivotValue(r, u"date"_s)); }),
        };
    };
    section(u"الموردين"_s, dialogTable(party(u"اسم المورد"_s, u"سعر الشراء"_s, u"purchase_price"_s),
                                       JsonRead::rows(row, "suppliers"), u"لا يوجد موردون"_s));
    QList<ZvColumn> merchants = party(u"اسم التاجر"_s, u"سعر البيع"_s, u"sale_price"_s);
    // Appended after the shared columns, so the invoice number stands last, and in the merchants'
    // table alone.
    merchants << column::computed(u"رقم الفاتورة"_s, 1,
                                  [](const Json &r) { return text_format::qty(pivotValue(r, u"invoice_id"_s)); });
    section(u"التجار"_s, dialogTable(merchants, JsonRead::rows(row, "customers"), u"لا يوجد تجار"_s));
    return body;
}

} // namespace

namespace catalog_reports {

Json _pivot(const Json &row) { return JsonRead::obj(row, "pivot"); }

// Level and label are decided by analytics_figures::stockState; this function adds the tone.
// Keeping the comparison there lets the chips follow one definition of low and out of stock.
StockChip _stockState(double stock, double threshold)
{
    const analytics_figures::StockState state = analytics_figures::stockState(stock, threshold);
    switch (state.level) {
    case analytics_figures::StockLevel::outOfStock:
        return {state.label, Tone::critical};
    case analytics_figures::StockLevel::low:
        return {state.label, Tone::pending};
    // Leaves the switch for the positive return below. There is no default label, so a compiler
    // with switch warnings can point at a level added later; until it gets a case, such a level
    // would show the positive tone.
    case analytics_figures::StockLevel::available:
        break;
    }
    return {state.label, Tone::positive};
}

// The dialog's content is built in full before it is handed over, so later changes to the row
// don't reach an open dialog through this code.
void openProduct(QWidget *context, const Json &row)
{
    kit::openDetails(context, productBody(row), JsonRead::shown(row, "name"));
}

// Describes the section to PickerChartSection: where to fetch, which picker to show, how the pick
// becomes a query and how an answer becomes widgets. The two lambdas capture nothing, so they stay
// valid after this function returns.
PickerChartSection *BestSellers(PanelData &data, const QString &base, const QDate &today)
{
    PickerChartSection::Config config{
        .title = u"أفضل المنتجات مبيعاً"_s,
        .path = base + u"/reports/best-sellers"_s,
        .pickers = {{PickerKind::year, u"best-year"_s}},
        .query = [](const PickerChartSection::Picks &picks) {
            // The key looked up here must be the one given to the picker above. The server
            // parameter has another name: a pick of 2024 under "best-year" is sent as year=2024.
            return Query{{u"year"_s, QString::number(picks.value(u"best-year"_s))}};
        },
        .builder = [](const Json &answer) -> QWidget * {
            // The three objects are held by value, so references taken into them, such as the
            // categories below, remain valid while the content is built.
            const Json body = JsonRead::obj(answer, "data");
            const Json statistics = JsonRead::obj(body, "statistics");
            const Json chart = JsonRead::obj(body, "chart_data");
            auto *content = new QWidget;
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(16);
            column->addWidget(new StatWrap(
                {new StatTile(u"مبيعات الفترة"_s, text_format::money(JsonRead::at(statistics, u"total_sales"_s)), u"point_of_sale"_s, ZV::primary),
                 new StatTile(u"إجمالي الكميات"_s, text_format::qty(JsonRead::at(statistics, u"total_quantities"_s)), u"numbers"_s, ZV::primary),
                 new StatTile(u"عدد الطلبات"_s, text_format::qty(JsonRead::at(statistics, u"total_orders"_s)), u"receipt"_s, ZV::primary),
                 new StatTile(u"المنتج الأكثر مبيعاً"_s, JsonRead::shown(statistics, "top_product", u"—"_s),
                              u"emoji_events"_s, ZV::warning)},
                200));
            QStringList labels;
            // An entry of another kind than an array leaves the labels empty. BarsChart cuts its
            // series to the number of labels, so the chart then draws no bars even if "sales" has
            // values.
            const Json &categories = JsonRead::at(chart, u"categories"_s);
            if (categories.is_array())
                for (const Json &category : categories)
                    labels << JsonRead::shownText(category);
            // Sales are matched to categories by position: the third value belongs to the third
            // label. With fewer values than labels the rest are drawn as 0.
            column->addWidget(new BarsChart(labels, {{u"المبيعات"_s, ZV::primary, kit::numbers(JsonRead::at(chart, u"sales"_s))}}, 260));
            return content;
        },
    };
    return new PickerChartSection(data, std::move(config), today);
}

} // namespace catalog_reports

QList<QWidget *> catalog_reports::productsReport(const SubscriberReportPage::Scope &, QWidget *context,
                                                 const Json &json, const ReportQuery &query)
{
    // The state chips here use a fixed threshold of 1, unlike productsStatsReport, which takes its
    // threshold from the answer.
    return {productsTable(context, json, query,
                          {thumbColumn(u"image_blob"_s), nameColumn(), codeColumn(),
                           column::money(u"price"_s, u"السعر"_s), column::qty(u"stock"_s, u"الكمية"_s),
                           column::computed(u"الوحدة"_s, 1, [](const Json &row) { return kit::textOr(row, u"unit.name"_s); }),
                           stateColumn([] { return 1.0; })})};
}

QList<QWidget *> catalog_reports::stockReport(const SubscriberReportPage::Scope &, QWidget *context,
                                              const Json &json, const ReportQuery &query)
{
    // The tiles are counted from the same "products" value that the table is built from; there is
    // no separate statistics object here as in productsStatsReport.
    const analytics_figures::StockCounts counts = analytics_figures::stockCounts(JsonRead::at(json, u"products"_s));
    auto *tiles = new StatWrap(
        {new StatTile(u"إجمالي المنتجات"_s, qtyOf(double(counts.total)), u"inventory_2"_s, ZV::primary),
         new StatTile(u"نفذت الكمية"_s, qtyOf(double(counts.outOfStock)), u"remove_shopping_cart"_s, ZV::error),
         new StatTile(u"مخزون منخفض"_s, qtyOf(double(counts.low)), u"warning"_s, ZV::warning)},
        230);
    // The choice values "all", "low_stock" and "out_of_stock" are the machine-readable side of the
    // pairs; the Arabic texts beside them are for display and can be changed on their own.
    auto *filters = new FilterBar(
        {{.key = u"filter"_s, .label = u"المخزون"_s, .kind = FilterKind::choice,
          .options = {{u"all"_s, u"الكل"_s}, {u"low_stock"_s, u"مخزون منخفض"_s}, {u"out_of_stock"_s, u"نفذت الكمية"_s}}},
         {.key = u"low_stock_threshold"_s, .label = u"الحد الأدنى للمخزون"_s, .kind = FilterKind::text}},
        query);
    // Three columns are computed per row. With stock 12, cost 5 and price 8, the total cost is 60
    // and the total sale 96. If the cost is 0, the cost and total cost columns show a dash, while
    // the total sale stays 96 because its column doesn't set the dash flag.
    auto *table = productsTable(
        context, json, query,
        {thumbColumn(u"image_blob"_s), nameColumn(), codeColumn(),
         column::qty(u"stock"_s, u"الكمية المتاحة"_s),
         moneyOfRow(u"سعر التكلفة"_s, [](const Json &row) { return analytics_figures::cost(row); }, true),
         column::money(u"price"_s, u"سعر البيع"_s),
         moneyOfRow(u"اجمالي التكلفة"_s,
                    [](const Json &row) { return num(row, u"stock"_s) * analytics_figures::cost(row); }, true),
         moneyOfRow(u"اجمالي البيع"_s,
                    [](const Json &row) { return num(row, u"stock"_s) * num(row, u"price"_s); })});
    return {tiles, filters, table};
}

// Combines ready figures from "statistics" with a product table computed from the rows. Two
// entries of that object, "low_stock" and "out_of_stock", feed both a tile and a pie slice, so the
// two views agree.
QList<QWidget *> catalog_reports::productsStatsReport(const SubscriberReportPage::Scope &scope, QWidget *context,
                                                      const Json &json, const ReportQuery &query)
{
    PanelData &data = scope.data;
    const QString base = analytics_pages::base(scope.subscriptionId);
    const QDate &today = scope.today;
    const Json statistics = JsonRead::obj(json, "statistics");
    auto *tiles = new StatWrap(
        {new StatTile(u"إجمالي المنتجات"_s, text_format::qty(JsonRead::at(statistics, u"count"_s)), u"inventory_2"_s, ZV::primary),
         new StatTile(u"نفذت الكمية"_s, text_format::qty(JsonRead::at(statistics, u"out_of_stock"_s)), u"remove_shopping_cart"_s, ZV::error),
         new StatTile(u"مخزون منخفض"_s, text_format::qty(JsonRead::at(statistics, u"low_stock"_s)), u"warning"_s, ZV::warning),
         new StatTile(u"قيمة المخزون"_s, text_format::money(JsonRead::at(statistics, u"total_stock_value"_s)), u"account_balance"_s,
                      ZV::success)},
        230);
    auto *pie = new SectionCard(
        u"توزيع المخزون"_s,
        new PieSlices({{u"متوفر"_s, num(statistics, u"stock_available"_s), ZV::success},
                       {u"مخزون منخفض"_s, num(statistics, u"low_stock"_s), ZV::warning},
                       {u"نفذت الكمية"_s, num(statistics, u"out_of_stock"_s), ZV::error}},
                      240));
    // Labels and values are two parallel lists, joined by index in the chart.
    const analytics_figures::TopProducts top = analytics_figures::topProducts(JsonRead::obj(statistics, "top_products"));
    auto *topFive = new SectionCard(u"أعلى 5 منتجات من حيث قيمة المخزون"_s,
                                    new BarsChart(top.labels, {{u"قيمة المخزون"_s, ZV::primary, top.values}}, 260));
    // Read from the top level of the answer, not from "statistics". The value is copied into the
    // state column's lambda because the local is gone by the time the cells are built.
    const double threshold = num(json, u"lowStockThreshold"_s);
    auto *products = new SectionCard(
        u"تقرير المنتجات"_s,
        productsTable(context, json, query,
                      {thumbColumn(u"image_blob"_s), nameColumn(), codeColumn(),
                       column::qty(u"stock"_s, u"الكمية المتاحة"_s), column::money(u"price"_s, u"سعر البيع"_s),
                       moneyOfRow(u"إجمالي القيمة"_s,
                                  [](const Json &row) { return num(row, u"stock"_s) * num(row, u"price"_s); }),
                       column::money(u"total_income"_s, u"إجمالي المبيعات"_s),
                       column::money(u"total_expense"_s, u"إجمالي المشتريات"_s),
                       moneyOfRow(u"صافي الربح"_s,
                                  [](const Json &row) {
                                      // Income minus expense, and it may be negative: 500 of sales
                                      // against 650 of purchases gives -150. No stock value enters
                                      // this figure.
                                      return num(row, u"total_income"_s) - num(row, u"total_expense"_s);
                                  }),
                       stateColumn([threshold] { return threshold; })}));
    // The list order is the display order. The best sellers section comes with its own request, so
    // it doesn't depend on the answer handled here.
    return {tiles, pie, topFive, catalog_reports::BestSellers(data, base, today), products};
}

} // namespace analytics
