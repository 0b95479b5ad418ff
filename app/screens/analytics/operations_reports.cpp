/*
 * Builds the warehouse receipts, units, promotions and invoice statistics reports of a subscriber.
 * Each page class hands ReportPage a builder, which turns every answer's JSON into tiles, filters,
 * tables or a chart; the units report is a plain function for the report table instead. A row tap
 * goes from the table's callback to a static method of the page class that opens the details, or,
 * for an invoice, to kit::openInvoice. Builders keep no state between answers: what an item needs
 * later is captured in its callback.
 */
#include "screens/analytics/operations_reports.h"

#include <QPointer>
#include <QVBoxLayout>

#include "models/analytics_figures.h"
#include "models/json_read.h"
#include "models/paged.h"
#include "models/text_format.h"
#include "screens/analytics/analytics_pages.h"
#include "screens/analytics/kit/kit.h"
#include "screens/analytics/kit/lines_chart.h"
#include "screens/analytics/kit/picker_chart_section.h"
#include "screens/analytics/kit/report_filter_bar.h"
#include "screens/analytics/kit/report_page.h"
#include "screens/analytics/kit/section_card.h"
#include "screens/analytics/kit/server_table.h"
#include "screens/analytics/kit/stat_wrap.h"
#include "screens/analytics/sales_reports.h"
#include "theme/ds/zv.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;

namespace analytics {

namespace {

// Shown for an optional value that is absent, in the tables and the details alike.
const QString dash = u"—"_s;

// Makes the tables that have no pager: the warehouse documents, their lines and the customer
// summary. Rows that come in pages go through ServerTable, which reads the page numbers as well.
ZvTable *table(QList<ZvColumn> columns, QList<Json> rows, const QString &emptyText, ZvTable::RowAction onRowTap = {})
{
    ZvTableSpec spec;
    spec.columns = std::move(columns);
    spec.rows = std::move(rows);
    spec.emptyText = emptyText;
    spec.onRowTap = std::move(onRowTap);
    return new ZvTable(spec);
}

// Decides the state text in a promotion's details. The list shows the same field through a
// flagChip with its own copy of the two texts, so a change of wording belongs in both places.
bool active(const Json &row)
{
    return JsonRead::isOn(JsonRead::at(row, u"is_active"_s));
}

// The warehouses of the filter in the server's order: an object's members,
// the key sent and the name shown; anything else offers none.
QList<Opt> warehouseOptions(const Json &warehouses)
{
    QList<Opt> options;
    // Without this check an array would be walked too, and its positions would be offered as
    // warehouse keys.
    if (!warehouses.is_object())
        return options;
    for (const auto &[key, name] : warehouses.items())
        options.append({QString::fromStdString(key), JsonRead::shownText(name)});
    return filter::unique(options);
}

// Always returns the same three items in the same order. They carry no slot key, so ReportPage
// matches them to those on screen by class and position; an item added only for some answers would
// shift the ones after it.
QList<QWidget *> warehouseItems(QWidget *context, const Json &json, const ReportQuery &query)
{
    const Json &totals = JsonRead::at(json, u"totals"_s);
    // Captures totals by reference, which is enough because it is called only while the tiles
    // below are being made.
    const auto figure = [&totals](const char *key) { return text_format::qty(JsonRead::number(totals, key)); };
    // 230 is the least width of a tile. With StatWrap's 12-pixel gaps, all four stand in one row
    // from 4 × 230 + 3 × 12 = 956 pixels; in less they wrap.
    auto *figures = new StatWrap({new StatTile(u"وثائق التسليم"_s, figure("received_docs"), u"move_to_inbox"_s, ZV::primary),
                                  new StatTile(u"الكمية المستلمة"_s, figure("received_qty"), u"inventory_2"_s, ZV::success),
                                  new StatTile(u"وثائق المرتجع"_s, figure("returned_docs"), u"assignment_return"_s, ZV::warning),
                                  new StatTile(u"الكمية المرتجعة"_s, figure("returned_qty"), u"undo"_s, ZV::error)},
                                 230);
    const QList<FilterField> fields{
        {u"warehouse_id"_s, u"المخزن"_s, FilterKind::choice, warehouseOptions(JsonRead::at(json, u"warehouses"_s))},
    };
    const QList<ZvColumn> columns{
        column::strongFirstOf({u"number"_s}, u"رقم الوثيقة"_s, 2),
        column::computedChip(u"النوع"_s,
                             [](const Json &row) -> column::StatusLabel {
                                 // Only the exact text "handover" counts as a delivery. Any other
                                 // type, an unknown one included, is shown as a return.
                                 if (JsonRead::str(row, "type") == u"handover")
                                     return {u"handover"_s, u"تسليم"_s, Tone::positive};
                                 return {u"return"_s, u"مرتجع"_s, Tone::pending};
                             }),
        column::firstOf({u"warehouse_name"_s}, u"المخزن"_s, 1, dash),
        column::date(u"posted_at"_s, u"التاريخ"_s),
        column::qty(u"total_qty"_s, u"إجمالي الكمية"_s),
        column::computed(u"الأصناف"_s, 1,
                         [](const Json &row) {
                             // Counts through Paged::from, just as linesBody reads its rows, so
                             // the number in the cell matches the details: three lines give "(3)"
                             // here and three rows there.
                             const qsizetype lines = Paged::from(JsonRead::at(row, u"lines"_s)).rows.size();
                             return u"عرض الأصناف ("_s + QString::number(lines) + u")"_s;
                         }),
    };
    // The row callback is stored in the table, so it holds the page by a guarded pointer and does
    // nothing once the page is gone.
    QPointer<QWidget> page(context);
    auto onRow = [page](const Json &row) {
        if (page)
            WarehouseReceiptsReportPage::_showLines(page, row);
    };
    // Only the documents that arrived: this table has no pager.
    auto *documents = table(columns, Paged::from(JsonRead::at(json, u"documents"_s)).rows,
                            u"لم يستلم المندوب بضاعة من المخازن بعد."_s, onRow);
    return {figures, new FilterBar(fields, query), new SectionCard(u"وثائق التسليم والمرتجع"_s, documents)};
}

// Takes neither page nor scope, since its rows have no tap action and it loads nothing further.
QList<QWidget *> unitsItems(const Json &json, const ReportQuery &query)
{
    const QList<ZvColumn> columns{
        column::qty(u"id"_s, u"الرقم"_s),
        column::strongFirstOf({u"name"_s}, u"اسم الوحدة"_s, 4),
    };
    // The number reads as a figure, but the column keeps to the start side.
    QList<ZvColumn> shown = columns;
    // Index 0 must stay the number column: a column put before it would lose its numeric layout
    // instead.
    shown[0].numeric = false;
    return {new ServerTable(JsonRead::at(json, u"units"_s), query, shown, u"لا توجد وحدات"_s)};
}

// The rows already hold all that the details show, so a tap passes the row itself on and no second
// request is made.
QList<QWidget *> promotionsItems(QWidget *context, const Json &json, const ReportQuery &query)
{
    const QList<ZvColumn> columns{
        column::strongFirstOf({u"name"_s}, u"اسم العرض"_s, 2),
        column::firstOf({u"description"_s}, u"الوصف"_s, 3, dash),
        column::qty(u"min_quantity"_s, u"اقل كمية"_s),
        column::date(u"start_date"_s, u"تاريخ البداية"_s),
        column::date(u"end_date"_s, u"تاريخ النهاية"_s),
        column::flagChip(u"is_active"_s, u"الحالة"_s, {u"1"_s, u"فعّال"_s, Tone::positive},
                         column::StatusLabel{u"0"_s, u"متوقف"_s, Tone::neutral}),
    };
    QPointer<QWidget> page(context);
    auto onRow = [page](const Json &row) {
        if (page)
            PromotionsReportPage::_show(page, row);
    };
    return {new ServerTable(JsonRead::at(json, u"promotions"_s), query, columns, u"لا توجد عروض"_s, onRow)};
}

// Describes the monthly sales chart, which loads from its own path under base, apart from the
// report's main JSON. The picker keys "stats-month" and "stats-year" must be the ones read back in
// the query below.
PickerChartSection::Config salesChart(const QString &base)
{
    return {
        .title = u"المبيعات الشهرية"_s,
        .path = base + u"/reports/sales-chart"_s,
        .pickers = {{PickerKind::monthOrAll, u"stats-month"_s}, {PickerKind::year, u"stats-year"_s}},
        .query =
            [](const PickerChartSection::Picks &picks) {
                Query query{{u"year"_s, QString::number(picks.value(u"stats-year"_s))}};
                // The month goes along only when it is above 0. Year 2025 with month 3 asks for
                // year=2025, month=3; with month 0 it asks for year=2025 alone, the whole year.
                if (const int month = picks.value(u"stats-month"_s); month > 0)
                    query.append({u"month"_s, QString::number(month)});
                return query;
            },
        .builder =
            [](const Json &answer) -> QWidget * {
                QStringList labels;
                // The paths start with "data." because this builder reads the answer with its
                // wrapper, whereas a ReportPage builder is given the inner object. A labels value
                // that is not an array leaves the list empty, and the chart is still made.
                const Json &given = JsonRead::at(answer, u"data.labels"_s);
                if (given.is_array())
                    for (const Json &label : given)
                        labels << JsonRead::shownText(label);
                const QList<double> values = kit::numbers(JsonRead::at(answer, u"data.salesData"_s));
                return new LinesChart(labels, {{u"المبيعات"_s, ZV::primary, values}}, 260);
            },
    };
}

// Needs more than the plain builder arguments: data and today for the chart's own loading, and the
// subscription for its path and for opening an invoice. The page's constructor binds these three.
QList<QWidget *> statsItems(QWidget *context, const Json &json, const ReportQuery &query, PanelData &data,
                            qint64 subscriptionId, const QDate &today)
{
    const Json &stats = JsonRead::at(json, u"statistics"_s);
    const auto count = [&stats](const char *key) { return text_format::qty(JsonRead::number(stats, key)); };
    const auto amount = [&stats](const char *key) { return text_format::money(JsonRead::number(stats, key)); };
    auto *figures = new StatWrap(
        {new StatTile(u"إجمالي الفواتير"_s, count("invoicesTotal"), u"receipt_long"_s, ZV::primary),
         new StatTile(u"فواتير مدفوعة"_s, count("invoicesPaid"), u"check_circle"_s, ZV::success),
         new StatTile(u"فواتير غير مدفوعة"_s, count("invoicesUnpaid"), u"hourglass_empty"_s, ZV::warning),
         new StatTile(u"إجمالي قيمة الفواتير"_s, amount("invoicesTotalAmount"), u"point_of_sale"_s, ZV::primary),
         new StatTile(u"المبلغ المدفوع"_s, amount("invoicesPaidAmount"), u"payments"_s, ZV::success),
         new StatTile(u"المبلغ المستحق"_s, amount("invoicesUnpaidAmount"), u"account_balance_wallet"_s, ZV::error)},
        230);
    auto *chart = new PickerChartSection(data, salesChart(analytics_pages::base(subscriptionId)), today);
    // Read twice from the same value: its rows feed the customer summary, and the whole of it,
    // page numbers included, feeds the table. The summary therefore covers only the invoices of
    // this answer and changes with the pager, while the tiles above come from "statistics".
    const Json &invoices = JsonRead::at(json, u"invoices"_s);
    auto *summary = new SectionCard(u"ملخص العملاء"_s,
                                    InvoicesStatsReportPage::_customersSummary(Paged::from(invoices).rows));
    const QList<ZvColumn> columns{
        column::strongFirstOf({u"invoice_number"_s}, u"رقم الفاتورة"_s, 2),
        column::firstOf({u"customer.name"_s}, u"اسم التاجر"_s, 2, dash),
        column::money(u"total"_s, u"الاجمالى"_s),
        column::money(u"paid"_s, u"المدفوع"_s),
        column::money(u"debt"_s, u"المتبقي"_s),
        column::money(u"discount"_s, u"الخصم"_s),
        column::date(u"date"_s, u"التاريخ"_s),
        column::firstOf({u"note"_s}, u"الملحوظة"_s, 2, dash),
    };
    QPointer<QWidget> page(context);
    // Runs long after this function has returned. The subscription is copied for that reason; data
    // is a reference to the panel's own object, which must outlive the table.
    auto onRow = [page, &data, subscriptionId](const Json &row) {
        kit::openInvoice(page, JsonRead::at(row, u"id"_s), [&data, subscriptionId](qint64 invoiceId) -> QWidget * {
            return new InvoiceDetailsPage(data, subscriptionId, invoiceId);
        });
    };
    auto *list = new SectionCard(u"الفواتير"_s, new ServerTable(invoices, query, columns, u"لا يوجد فواتير"_s, onRow));
    // The two section cards share a class and have no slot key, so only their order tells them
    // apart when the next answer is matched. Keep the summary before the list.
    return {figures, chart, summary, list};
}

} // namespace

WarehouseReceiptsReportPage::WarehouseReceiptsReportPage(PanelData &data, qint64 subscriptionId, QWidget *parent)
    : SubscriberReportPage(data, subscriptionId,
                           {.objectName = u"warehouseReceiptsReport"_s, .title = u"استلامات المخازن"_s, .suffix = u"/warehouse-receipts"_s,
                            .builder = warehouseItems},
                           parent)
{
}

// Reads the lines from the document row that was tapped, so opening them loads nothing. A document
// whose lines are absent or empty gives a table with the empty text.
QWidget *WarehouseReceiptsReportPage::linesBody(const Json &document)
{
    const QList<ZvColumn> columns{
        column::firstOf({u"code"_s}, u"الكود"_s, 1),
        column::strongFirstOf({u"name"_s}, u"الصنف"_s, 3),
        column::qty(u"qty"_s, u"الكمية"_s),
        column::firstOf({u"unit"_s}, u"الوحدة"_s, 1, dash),
    };
    return table(columns, Paged::from(JsonRead::at(document, u"lines"_s)).rows, u"لا توجد بيانات"_s);
}

void WarehouseReceiptsReportPage::_showLines(QWidget *context, const Json &document)
{
    // The number is wrapped by text_format::ltr because it stands in a right-to-left title, where
    // the parts of a number such as 12-345 could otherwise appear in swapped order.
    kit::openDetails(context, linesBody(document), u"وثيقة "_s + text_format::ltr(kit::textOr(document, u"number"_s, {})));
}

// Gives unitsItems the signature of Config::items so that a row of the report table can name it.
// The scope and the page are not used.
QList<QWidget *> operations_reports::unitsReport(const SubscriberReportPage::Scope &, QWidget *, const Json &json,
                                                 const ReportQuery &query)
{
    return unitsItems(json, query);
}

PromotionsReportPage::PromotionsReportPage(PanelData &data, qint64 subscriptionId, QWidget *parent)
    : SubscriberReportPage(data, subscriptionId,
                           {.objectName = u"promotionsReport"_s, .title = u"العروض"_s, .suffix = u"/promotions"_s,
                            .builder = promotionsItems},
                           parent)
{
}

// Makes one row for each fact, in the order of the list below. Nothing is left out when a value is
// absent, so the details keep the same ten rows for every promotion.
QWidget *PromotionsReportPage::promotionBody(const Json &promotion)
{
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The optional texts fall back to the dash, while the name falls back to an empty text.
    // Quantities and dates go through text_format, as they need formatting and not just a
    // fallback.
    const QList<std::pair<QString, QString>> facts{
        {u"اسم العرض"_s, kit::textOr(promotion, u"name"_s, {})},
        {u"الوصف"_s, kit::textOr(promotion, u"description"_s, dash)},
        {u"المنتج"_s, kit::textOr(promotion, u"product.name"_s, dash)},
        {u"الحد الأدنى للكمية"_s, text_format::qty(JsonRead::at(promotion, u"min_quantity"_s))},
        {u"الوحدة"_s, kit::textOr(promotion, u"unit.name"_s, dash)},
        {u"المنتج الهدية"_s, kit::textOr(promotion, u"gift.name"_s, dash)},
        {u"كمية الهدية"_s, text_format::qty(JsonRead::at(promotion, u"gift_quantity"_s))},
        {u"البداية"_s, text_format::dateOnly(JsonRead::at(promotion, u"start_date"_s))},
        {u"النهاية"_s, text_format::dateOnly(JsonRead::at(promotion, u"end_date"_s))},
        {u"الحالة"_s, active(promotion) ? u"فعّال"_s : u"متوقف"_s},
    };
    for (const auto &[label, value] : facts)
        rows->addWidget(new InfoRow(label, value));
    return body;
}

void PromotionsReportPage::_show(QWidget *context, const Json &promotion)
{
    kit::openDetails(context, promotionBody(promotion), u"تفاصيل العرض"_s);
}

// A lambda is needed here because statsItems takes three arguments that ReportPage doesn't pass.
// The day is copied when the page is built, so later answers keep using it even after midnight;
// data is held by reference and must outlive the page.
InvoicesStatsReportPage::InvoicesStatsReportPage(PanelData &data, qint64 subscriptionId, const QDate &today,
                                                 QWidget *parent)
    : SubscriberReportPage(data, subscriptionId,
                           {.objectName = u"invoicesStatsReport"_s, .title = u"تقارير الفواتير"_s, .suffix = u"/reports/invoices"_s,
                            .builder = [&data, subscriptionId, today](QWidget *context, const Json &json, const ReportQuery &query) {
                                return statsItems(context, json, query, data, subscriptionId, today);
                            }},
                           parent)
{
}

ZvTable *InvoicesStatsReportPage::_customersSummary(const QList<Json> &invoices)
{
    QList<Json> rows;
    // Each summary is turned back into a JSON row so that the ordinary columns can show it. The
    // column keys below, from "name" to "debt", must be those that row() writes.
    for (const analytics_figures::NameSummary &summary : analytics_figures::summaryByName(invoices, "customer"))
        rows << summary.row();
    const QList<ZvColumn> columns{
        column::strongFirstOf({u"name"_s}, u"اسم العميل"_s, 2),
        column::qty(u"count"_s, u"عدد الفواتير"_s),
        column::money(u"total"_s, u"إجمالي المبيعات"_s),
        column::money(u"paid"_s, u"إجمالي المدفوع"_s),
        column::money(u"debt"_s, u"إجمالي المديونية"_s),
    };
    return table(columns, rows, u"لا يوجد بيانات عملاء"_s);
}

} // namespace analytics
