#pragma once

#include <string_view>

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <QCoroTask>

#include "models/json.h"
#include "screens/analytics/kit/subscriber_report_page.h"

class ZvTable;

namespace analytics {

class PickerChartSection;

namespace purchases_reports {

// The amounts under `key` of a list or paginator of rows; numeric texts count.
double _sum(const Json &value, std::string_view key);
// A supplier's invoices, under either spelling of their key.
QList<Json> _invoicesOf(const Json &supplier);
// One line per supplier name over the invoices of the page shown.
ZvTable *_suppliersSummary(const QList<Json> &invoices);
// Pushes the invoice page of a row; a row whose id is no integer opens
// nothing and says so.
void openInvoice(QWidget *context, PanelData &data, qint64 subscriptionId, const Json &row);

// The items of the table's rows (subscriber_reports.h). The purchase invoices
// with what was paid and what is owed, by number and date:
QList<QWidget *> purchaseInvoicesReport(const SubscriberReportPage::Scope &scope, QWidget *context, const Json &json,
                                        const ReportQuery &query);
// The purchase statistics: figures, the monthly purchases of a chosen year, the
// summary by supplier of the invoices shown and the invoice list.
QList<QWidget *> purchasesStatsReport(const SubscriberReportPage::Scope &scope, QWidget *context, const Json &json,
                                      const ReportQuery &query);

} // namespace purchases_reports

// The subscriber's suppliers with their purchase totals; a row opens its details.
class SuppliersReportPage : public SubscriberReportPage {
    Q_OBJECT
public:
    SuppliersReportPage(PanelData &data, qint64 subscriptionId, QWidget *parent = nullptr);

    // Opens the supplier dialog without waiting for it.
    static void _show(QWidget *context, const Json &row);
};

// One purchase invoice: its head, its items and its returns.
class PurchaseInvoiceDetailsPage : public SubscriberReportPage {
    Q_OBJECT
public:
    PurchaseInvoiceDetailsPage(PanelData &data, qint64 subscriptionId, qint64 invoiceId, QWidget *parent = nullptr);
    qint64 invoiceId() const { return m_invoiceId; }

private:
    qint64 m_invoiceId;
};

} // namespace analytics
