#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <QCoroTask>

#include "models/analytics_figures.h"
#include "models/json.h"
#include "widgets/controls/tone.h"
#include "screens/analytics/kit/subscriber_report_page.h"

namespace analytics {

class PickerChartSection;

namespace catalog_reports {

// The link record of a nested unit, supplier or merchant row; empty when absent.
Json _pivot(const Json &row);
// The state chip of a stock against a threshold.
struct StockChip {
    QString label;
    Tone tone = Tone::neutral;
};
StockChip _stockState(double stock, double threshold);
// Opens the product details dialog (units, suppliers, merchants) without
// waiting for it: what a row tap does.
void openProduct(QWidget *context, const Json &row);
// The year's best sellers: a chart section of its own, fetched with its year.
PickerChartSection *BestSellers(PanelData &data, const QString &base, const QDate &today = QDate::currentDate());

// The items of the table's rows (subscriber_reports.h). The subscriber's
// products with their thumbnails, prices, stock and state:
QList<QWidget *> productsReport(const SubscriberReportPage::Scope &scope, QWidget *context, const Json &json,
                                const ReportQuery &query);
// The stock count: tiles, the stock filter and the cost and sale totals per
// product (the cost: the purchase price of the product's first supplier).
QList<QWidget *> stockReport(const SubscriberReportPage::Scope &scope, QWidget *context, const Json &json,
                             const ReportQuery &query);
// The product statistics: tiles, stock distribution, the top five by stock
// value, the year's best sellers and the products with sales and profit.
QList<QWidget *> productsStatsReport(const SubscriberReportPage::Scope &scope, QWidget *context, const Json &json,
                                     const ReportQuery &query);

} // namespace catalog_reports

} // namespace analytics
