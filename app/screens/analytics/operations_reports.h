#pragma once

#include <QDate>
#include <QList>
#include <QWidget>

#include "models/json.h"
#include "screens/analytics/kit/subscriber_report_page.h"

class ZvTable;

// The operations reports of one subscriber: warehouse documents, units,
// promotions and the invoice statistics.
namespace analytics {

class WarehouseReceiptsReportPage : public SubscriberReportPage {
    Q_OBJECT
public:
    WarehouseReceiptsReportPage(PanelData &data, qint64 subscriptionId, QWidget *parent = nullptr);

    // The lines dialog's body (the caller owns it).
    static QWidget *linesBody(const Json &document);
    // Opens the lines of a document and returns at once.
    static void _showLines(QWidget *context, const Json &document);
};

class PromotionsReportPage : public SubscriberReportPage {
    Q_OBJECT
public:
    PromotionsReportPage(PanelData &data, qint64 subscriptionId, QWidget *parent = nullptr);

    static QWidget *promotionBody(const Json &promotion);
    static void _show(QWidget *context, const Json &promotion);
};

// The invoice statistics. Its chart carries its own month (all months at
// first) and year (this year at first), which never reload the main answer.
class InvoicesStatsReportPage : public SubscriberReportPage {
    Q_OBJECT
public:
    InvoicesStatsReportPage(PanelData &data, qint64 subscriptionId, const QDate &today = QDate::currentDate(),
                            QWidget *parent = nullptr);

    // One row per customer name of the invoices shown, in the order names
    // first appear; amounts read leniently.
    static ZvTable *_customersSummary(const QList<Json> &invoices);
};

namespace operations_reports {
// The items of the units' row of the report table (subscriber_reports.h).
QList<QWidget *> unitsReport(const SubscriberReportPage::Scope &scope, QWidget *context, const Json &json,
                             const ReportQuery &query);
} // namespace operations_reports

} // namespace analytics
