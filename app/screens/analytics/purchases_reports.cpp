/*
 * Turns a subscriber's purchasing data into report widgets: the supplier list with its dialog, the
 * purchase invoice table, the page of one invoice and the purchase statistics. Each builder gets
 * the server's answer as Json along with the query, and returns the widgets of the page in order.
 * Sums and name summaries come from analytics_figures, so the supplier table and the supplier
 * dialog add up the same way. Invoice rows lead through openInvoice to a
 * PurchaseInvoiceDetailsPage, which loads its own record. Row handlers run long after a builder
 * has returned, so they hold the page through a QPointer and copy the subscription id.
 */
#include "screens/analytics/purchases_reports.h"

#include <limits>
#include <optional>

#include <QVBoxLayout>

#include "models/analytics_figures.h"
#include "models/json_read.h"
#include "models/paged.h"
#include "models/text_format.h"
#include "screens/analytics/analytics_pages.h"
#include "screens/analytics/kit/base64_thumb.h"
#include "screens/analytics/kit/kit.h"
#include "screens/analytics/kit/lines_chart.h"
#include "screens/analytics/kit/picker_chart_section.h"
#include "screens/analytics/kit/report_filter_bar.h"
#include "screens/analytics/kit/report_page.h"
#include "screens/analytics/kit/section_card.h"
#include "screens/analytics/kit/server_table.h"
#include "screens/analytics/kit/stat_wrap.h"
#include "services/query_string.h"
#include "theme/ds/zv.h"
#include "widgets/frames/layouts.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"
#include "widgets/forms/record_save.h"

using namespace Qt::StringLiterals;

namespace analytics {
namespace {


// Wraps a computed sum in Json because the formatter takes Json; sums made here then print exactly
// like amounts read straight from the answer.
QString moneyOf(double value) { return text_format::money(Json(value)); }

// Shows the phone found at a path inside the row, or a dash when the value there is null. The
// left-to-right wrapping keeps the digits and a leading plus in order within the Arabic table.
ZvColumn phoneColumn(const QString &label, int flex, const QString &path)
{
    // The path is captured by value because the column calls this for its rows after phoneColumn
    // has returned.
    return column::computed(label, flex, [path](const Json &row) {
        const Json &phone = JsonRead::at(row, path);
        return phone.is_null() ? u"—"_s : text_format::ltr(JsonRead::shownText(phone));
    });
}

// Adds up one amount over the invoices nested in a supplier row. With invoices whose total is 100
// and 50, the key "total" gives 150. The supplier row's own fields are not consulted, so the
// result depends on which invoices the answer carries.
double invoicesSum(const Json &supplier, std::string_view key)
{
    // Starts as an empty array, not as null, so a supplier without invoices still passes a list to
    // _sum.
    Json invoices = Json::array();
    for (const Json &invoice : purchases_reports::_invoicesOf(supplier))
        invoices.push_back(invoice);
    return purchases_reports::_sum(invoices, key);
}

// A money column whose value is worked out from the row's nested invoices instead of being read
// from a field. The key is an owned string copied into the lambda: invoicesSum takes only a view,
// and the text behind it must still exist when the cells are made later.
ZvColumn sumColumn(const QString &label, std::string key)
{
    return column::computed(label, 1, [key](const Json &row) { return text_format::ltr(moneyOf(invoicesSum(row, key))); },
                            true);
}

QWidget *infoColumn(const QList<std::pair<QString, QString>> &rows) { return layouts::infoRows(rows); }

} // namespace

namespace purchases_reports {

double _sum(const Json &value, std::string_view key) { return analytics_figures::sum(value, key); }

QList<Json> _invoicesOf(const Json &supplier) { return analytics_figures::invoicesOf(supplier); }

// Groups the given invoices by supplier name and shows one row per group: two invoices of one
// supplier for 100 and 50 become a row with count 2 and total 150. It sees only the invoices
// passed in, so from one page of a paginator the totals cover that page alone. The table is
// created without a parent; the caller has to place it in a widget that takes it over.
ZvTable *_suppliersSummary(const QList<Json> &invoices)
{
    QList<Json> rows;
    for (const analytics_figures::NameSummary &summary : analytics_figures::summaryByName(invoices, "supplier"))
        rows << summary.row();
    // The column keys must match the fields that summary.row() writes, since the table finds the
    // values by these names.
    return new ZvTable({.columns = {column::strongFirstOf({u"name"_s}, u"اسم المورد"_s, 2),
                                    column::qty(u"count"_s, u"عدد الفواتير"_s),
                                    column::money(u"total"_s, u"إجمالي المشتريات"_s),
                                    column::money(u"paid"_s, u"إجمالي المدفوع"_s),
                                    column::money(u"debt"_s, u"إجمالي المديونية"_s)},
                        .rows = rows,
                        .emptyText = u"لا يوجد بيانات موردين"_s});
}

// Hands the row's id to the kit together with a factory, so the details page is built only once
// the kit calls back with the id as an integer. The factory keeps a reference to data, which
// therefore has to outlive the opening.
void openInvoice(QWidget *context, PanelData &data, qint64 subscriptionId, const Json &row)
{
    kit::openInvoice(context, JsonRead::at(row, u"id"_s), [&data, subscriptionId](qint64 invoiceId) -> QWidget * {
        return new PurchaseInvoiceDetailsPage(data, subscriptionId, invoiceId);
    });
}

} // namespace purchases_reports

// The whole page is described by the values given to the base class; there is no state of its own.
// The three amount columns are summed from each supplier's nested invoices, while name and phone
// are read from the row directly.
SuppliersReportPage::SuppliersReportPage(PanelData &data, qint64 subscriptionId, QWidget *parent)
    : SubscriberReportPage(data, subscriptionId,
                           {.objectName = u"suppliersReportPage"_s, .title = u"الموردين"_s, .suffix = u"/suppliers"_s,
                            .builder = [](QWidget *context, const Json &json, const ReportQuery &query) -> QList<QWidget *> {
                                // Becomes null when the page is destroyed, so a row handler that
                                // runs late passes on null and not a dangling pointer.
                                QPointer<QWidget> page(context);
                                return {new ServerTable(
                                    JsonRead::at(json, u"suppliers"_s), query,
                                    {column::strongFirstOf({u"name"_s}, u"اسم المورد"_s, 2), phoneColumn(u"الهاتف"_s, 2, u"phone"_s),
                                     sumColumn(u"اجمالى الفواتير"_s, "total"), sumColumn(u"المدفوع"_s, "paid"),
                                     sumColumn(u"المتبقي"_s, "debt")},
                                    u"لا يوجد موردون"_s,
                                    [page](const Json &row) { SuppliersReportPage::_show(page, row); })};
                            }},
                           parent)
{
}

// Fills the dialog from the row already loaded, without asking the server again. The count and
// both sums rest on the same nested invoices: totals of 300 and 200 with debts of 50 and 0 show 2
// invoices, 500 purchased and 50 left to pay.
void SuppliersReportPage::_show(QWidget *context, const Json &row)
{
    const QList<Json> invoices = purchases_reports::_invoicesOf(row);
    QWidget *body = infoColumn({
        {u"اسم المورد"_s, JsonRead::shown(row, "name")},
        {u"الهاتف"_s, kit::textOr(row, u"phone"_s)},
        {u"المحافظة"_s, kit::textOr(row, u"governorate"_s)},
        {u"المدينة"_s, kit::textOr(row, u"city"_s)},
        {u"عدد الفواتير"_s, text_format::qty(Json(qint64(invoices.size())))},
        {u"إجمالي المشتريات"_s, moneyOf(invoicesSum(row, "total"))},
        {u"المتبقي للمورد"_s, moneyOf(invoicesSum(row, "debt"))},
    });
    kit::openDetails(context, body, u"تفاصيل المورد"_s);
}

// Gives the filter bar and the table the same query, so the fields show the values the rows were
// requested with. The filter keys are the names under which number and date are held in that
// query, so renaming one changes what is looked up and requested.
QList<QWidget *> purchases_reports::purchaseInvoicesReport(const SubscriberReportPage::Scope &scope, QWidget *context,
                                                           const Json &json, const ReportQuery &query)
{
    // A reference to the PanelData itself. Capturing it by reference below stays valid after this
    // function returns, for as long as the PanelData lives; the id beside it is copied so that
    // nothing depends on scope.
    PanelData &data = scope.data;
    const qint64 subscriptionId = scope.subscriptionId;
    QPointer<QWidget> page(context);
    auto *filters = new FilterBar({{.key = u"invoice_number"_s, .label = u"رقم الفاتورة"_s, .kind = FilterKind::text},
                                   {.key = u"date"_s, .label = u"التاريخ"_s, .kind = FilterKind::date}},
                                  query);
    // The supplier's name is read from the nested supplier object and falls back to a dash. The
    // notes column is computed because notesOf may find nothing, in which case it also shows a
    // dash.
    auto *table = new ServerTable(
        JsonRead::at(json, u"purchaseInvoices"_s), query,
        {column::strongFirstOf({u"invoice_number"_s}, u"رقم الفاتورة"_s, 2), column::firstOf({u"supplier.name"_s}, u"اسم المورد"_s, 2, u"—"_s),
         column::money(u"total"_s, u"الاجمالى"_s), column::money(u"paid"_s, u"المدفوع"_s),
         column::money(u"debt"_s, u"المتبقي"_s), column::date(u"date"_s, u"التاريخ"_s),
         column::computed(u"الملحوظة"_s, 2,
                          [](const Json &row) { return analytics_figures::notesOf(row).value_or(u"—"_s); })},
        u"لا توجد نتائج"_s,
        [page, &data, subscriptionId](const Json &row) { purchases_reports::openInvoice(page, data, subscriptionId, row); });
    return {filters, table};
}

// The record path is made from the constructor's argument and not from m_invoiceId: the base class
// is initialised before the members, so the member holds no value yet at that point. m_invoiceId
// only lets others ask which invoice the page shows.
PurchaseInvoiceDetailsPage::PurchaseInvoiceDetailsPage(PanelData &data, qint64 subscriptionId, qint64 invoiceId,
                                                       QWidget *parent)
    : SubscriberReportPage(data, subscriptionId,
                           {.objectName = u"purchaseInvoiceDetailsPage"_s, .title = u"تفاصيل فاتورة الشراء"_s, .suffix = records::recordPath(u"/purchase-invoices"_s, invoiceId),
                            .builder = [](QWidget *, const Json &json, const ReportQuery &) -> QList<QWidget *> {
                                const Json invoice = JsonRead::obj(json, "purchaseInvoice");
                                // Supplier details come from the object nested in the invoice, the
                                // amounts from the invoice itself. Nothing is recomputed from the
                                // items or returns below, so the head shows the server's own
                                // figures.
                                QList<std::pair<QString, QString>> head{
                                    {u"اسم المورد"_s, kit::textOr(invoice, u"supplier.name"_s)},
                                    {u"الهاتف"_s, kit::textOr(invoice, u"supplier.phone"_s)},
                                    {u"المحافظة"_s, kit::textOr(invoice, u"supplier.governorate"_s)},
                                    {u"المدينة"_s, kit::textOr(invoice, u"supplier.city"_s)},
                                    {u"التاريخ"_s, text_format::dateOnly(JsonRead::at(invoice, u"date"_s))},
                                    {u"الإجمالي"_s, text_format::money(JsonRead::at(invoice, u"total"_s))},
                                    {u"المدفوع"_s, text_format::money(JsonRead::at(invoice, u"paid"_s))},
                                    {u"المتبقي"_s, text_format::money(JsonRead::at(invoice, u"debt"_s))},
                                    {u"الخصم"_s, text_format::money(JsonRead::at(invoice, u"discount"_s))},
                                };
                                // Absent notes become an empty string, so the one test below
                                // covers both missing and empty notes. The row is then left out,
                                // unlike the invoice table, where a dash keeps the column filled.
                                const QString notes = analytics_figures::notesOf(invoice).value_or(QString());
                                if (!notes.isEmpty())
                                    head.append({u"الملاحظات"_s, notes});
                                // Only the number is wrapped left to right; the Arabic label
                                // before it keeps its own direction.
                                auto *headCard = new SectionCard(u"رقم الفاتورة: "_s + text_format::ltr(JsonRead::shown(invoice, "invoice_number")), infoColumn(head));
                                // The picture column supplies its own cell widget, a thumbnail
                                // decoded from the product's image_blob, because the column
                                // helpers used beside it produce text. The other product fields
                                // are read by path from the nested product.
                                auto *items = new SectionCard(
                                    u"بنود الفاتورة"_s,
                                    new ZvTable({.columns = {{.label = u"الصورة"_s,
                                                              .cell = [](const Json &row) -> QWidget * {
                                                                  return new Base64Thumb(JsonRead::at(row, u"product.image_blob"_s), 40);
                                                              }},
                                                             column::strongFirstOf({u"product.name"_s}, u"اسم المنتج"_s, 3),
                                                             column::qty(u"quantity"_s, u"الكمية"_s),
                                                             column::firstOf({u"product.unit.name"_s}, u"الوحدة"_s, 1, u"—"_s),
                                                             column::money(u"purchase_price"_s, u"السعر"_s),
                                                             column::money(u"total"_s, u"الاجمالي"_s)},
                                                 .rows = JsonRead::rows(invoice, "items"),
                                                 .emptyText = u"لا توجد بيانات"_s}));
                                // This card is added even when the invoice has no returns, in
                                // which case the table shows its empty text. Each return carries
                                // its own date, separate from the invoice's date in the head.
                                auto *returns = new SectionCard(
                                    u"المرتجعات"_s,
                                    new ZvTable({.columns = {column::firstOf({u"product.name"_s}, u"اسم المنتج"_s, 3, u"—"_s),
                                                             column::qty(u"quantity"_s, u"الكمية المرتجعة"_s),
                                                             column::money(u"purchase_price"_s, u"السعر"_s),
                                                             column::money(u"total"_s, u"الاجمالي"_s),
                                                             column::date(u"date"_s, u"تاريخ المرتجع"_s)},
                                                 .rows = JsonRead::rows(invoice, "returns"),
                                                 .emptyText = u"لا توجد مرتجعات"_s}));
                                return {headCard, items, returns};
                            }},
                           parent)
    , m_invoiceId(invoiceId)
{
}

// Puts together figures from two requests. Tiles, supplier summary and invoice list read the
// answer passed in; the chart fetches its own data for the chosen year, so changing the year
// leaves the rest alone. The tiles show the server's statistics while the summary adds up only the
// invoices in this answer, so their totals need not agree.
QList<QWidget *> purchases_reports::purchasesStatsReport(const SubscriberReportPage::Scope &scope, QWidget *context,
                                                         const Json &json, const ReportQuery &query)
{
    PanelData &data = scope.data;
    const QString base = analytics_pages::base(scope.subscriptionId);
    const QDate &today = scope.today;
    const qint64 subscriptionId = scope.subscriptionId;
    QPointer<QWidget> page(context);
    const Json statistics = JsonRead::obj(json, "statistics");
    auto *tiles = new StatWrap(
        {new StatTile(u"إجمالي الفواتير"_s, text_format::qty(JsonRead::at(statistics, u"invoicesTotal"_s)), u"receipt_long"_s, ZV::primary),
         new StatTile(u"فواتير مدفوعة"_s, text_format::qty(JsonRead::at(statistics, u"invoicesPaid"_s)), u"check_circle"_s, ZV::success),
         new StatTile(u"فواتير غير مدفوعة"_s, text_format::qty(JsonRead::at(statistics, u"invoicesUnpaid"_s)), u"hourglass_empty"_s,
                      ZV::warning),
         new StatTile(u"إجمالي المشتريات"_s, text_format::money(JsonRead::at(statistics, u"invoicesTotalAmount"_s)),
                      u"shopping_cart"_s, ZV::primary),
         new StatTile(u"المبلغ المدفوع"_s, text_format::money(JsonRead::at(statistics, u"invoicesPaidAmount"_s)), u"payments"_s,
                      ZV::success),
         new StatTile(u"المبلغ المستحق"_s, text_format::money(JsonRead::at(statistics, u"invoicesUnpaidAmount"_s)),
                      u"account_balance_wallet"_s, ZV::error)},
        230);
    // The picker's key ties its definition to the query function, which looks the chosen year up
    // under the same name; change both together. Picking 2024 sends year=2024.
    auto *chart = new PickerChartSection(
        data,
        {.title = u"المشتريات الشهرية"_s,
         .path = base + u"/reports/purchase-chart"_s,
         .pickers = {{PickerKind::year, u"purchases-year"_s}},
         .query = [](const PickerChartSection::Picks &picks) {
             return Query{{u"year"_s, QString::number(picks.value(u"purchases-year"_s))}};
         },
         .builder = [](const Json &answer) -> QWidget * {
             const Json body = JsonRead::obj(answer, "data");
             QStringList labels;
             // Anything but an array leaves the labels empty, so a missing or odd value is not
             // walked as if it were a list.
             const Json &list = JsonRead::at(body, u"labels"_s);
             if (list.is_array())
                 for (const Json &label : list)
                     labels << JsonRead::shownText(label);
             // The purchase amounts arrive under the key salesData. Labels and amounts are
             // separate lists matched by position, so neither may be filtered or sorted alone.
             return new LinesChart(labels, {{u"المشتريات"_s, ZV::primary, kit::numbers(JsonRead::at(body, u"salesData"_s))}}, 260);
         }},
        today);
    // One value serves two readers: the summary needs just the rows taken out of the paginator,
    // while the table gets the paginator whole.
    const Json &invoices = JsonRead::at(json, u"invoices"_s);
    auto *summary = new SectionCard(u"ملخص الموردين"_s, purchases_reports::_suppliersSummary(Paged::from(invoices).rows));
    auto *list = new SectionCard(
        u"فواتير الشراء"_s,
        new ServerTable(invoices, query,
                        {column::strongFirstOf({u"invoice_number"_s}, u"رقم الفاتورة"_s, 2),
                         column::firstOf({u"supplier.name"_s}, u"اسم المورد"_s, 2, u"—"_s),
                         column::money(u"total"_s, u"الاجمالى"_s), column::money(u"paid"_s, u"المدفوع"_s),
                         column::money(u"debt"_s, u"المتبقي"_s), column::money(u"discount"_s, u"الخصم"_s),
                         column::date(u"date"_s, u"التاريخ"_s)},
                        u"لا يوجد فواتير"_s,
                        [page, &data, subscriptionId](const Json &row) {
                            purchases_reports::openInvoice(page, data, subscriptionId, row);
                        }));
    return {tiles, chart, summary, list};
}

} // namespace analytics
