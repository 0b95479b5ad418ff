/*
 * Holds the reports that need only a configuration and makes their pages. table builds the list
 * once, find looks a row up by key, and page turns that row into a widget or returns null for an
 * unknown key.
 */
#include "screens/analytics/subscriber_reports.h"

#include "screens/analytics/catalog_reports.h"
#include "screens/analytics/operations_reports.h"
#include "screens/analytics/purchases_reports.h"
#include "screens/analytics/sales_reports.h"

using namespace Qt::StringLiterals;

namespace analytics::subscriber_reports {

const QList<SubscriberReportPage::Config> &table()
{
    // Being static, the list is built on the first call and then lives until the program ends,
    // which keeps the pointers that find returns valid. The fields are given by position, so each
    // row must follow the order of Config.
    static const QList<SubscriberReportPage::Config> rows{
        {u"invoicesReport"_s, u"الفواتير و المبيعات"_s, u"/invoices"_s, sales_reports::invoicesReport},
        {u"transactionsReport"_s, u"دفتر النقدية"_s, u"/transactions"_s, sales_reports::transactionsReport},
        {u"productsReportPage"_s, u"المنتجات"_s, u"/products"_s, catalog_reports::productsReport},
        {u"stockReportPage"_s, u"جرد المخزون"_s, u"/stocks"_s, catalog_reports::stockReport},
        {u"productsStatsReportPage"_s, u"تقارير المنتجات"_s, u"/reports/products"_s, catalog_reports::productsStatsReport},
        {u"unitsReport"_s, u"الوحدات"_s, u"/units"_s, operations_reports::unitsReport},
        {u"purchaseInvoicesReportPage"_s, u"التحصيلات و المديونيات"_s, u"/purchase-invoices"_s,
         purchases_reports::purchaseInvoicesReport},
        {u"purchasesStatsReportPage"_s, u"تحصيلات الموردين"_s, u"/reports/purchase-invoices"_s,
         purchases_reports::purchasesStatsReport},
    };
    return rows;
}

// A linear search in which the first match wins, so a second row with the same key would never be
// found.
const SubscriberReportPage::Config *find(QStringView key)
{
    for (const SubscriberReportPage::Config &row : table())
        if (row.key == key)
            return &row;
    return nullptr;
}

SubscriberReportPage *page(PanelData &data, qint64 subscriptionId, QStringView key, const QDate &today,
                           QWidget *parent)
{
    const SubscriberReportPage::Config *row = find(key);
    // Unknown keys give null, so callers must check before using the page.
    return row ? new SubscriberReportPage(data, subscriptionId, *row, today, parent) : nullptr;
}

} // namespace analytics::subscriber_reports
