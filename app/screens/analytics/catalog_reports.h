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

} // namespace catalog_reports

// The subscriber's products with their thumbnails, prices, stock and state.
class ProductsReportPage : public SubscriberReportPage {
    Q_OBJECT
public:
    ProductsReportPage(PanelData &data, qint64 subscriptionId, QWidget *parent = nullptr);
};

// The stock count: tiles, the stock filter and the cost and sale totals per product.
class StockReportPage : public SubscriberReportPage {
    Q_OBJECT
public:
    StockReportPage(PanelData &data, qint64 subscriptionId, QWidget *parent = nullptr);

    // The purchase price of the product's first supplier; 0 without one.
    static double _cost(const Json &row) { return analytics_figures::cost(row); }
};

// The product statistics: tiles, stock distribution, the top five by stock
// value, the year's best sellers and the products with sales and profit.
class ProductsStatsReportPage : public SubscriberReportPage {
    Q_OBJECT
public:
    ProductsStatsReportPage(PanelData &data, qint64 subscriptionId, const QDate &today = QDate::currentDate(),
                            QWidget *parent = nullptr);
};

} // namespace analytics
