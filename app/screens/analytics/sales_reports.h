#pragma once

#include <optional>
#include <string_view>

#include <QString>
#include <QWidget>

#include "models/json.h"
#include "screens/analytics/kit/subscriber_report_page.h"

class QLabel;

// The sales reports of one subscriber: invoices with one invoice's details,
// the merchants with their dialog, the visits and the cash book.
namespace analytics {

// One sales invoice of the report (not the purchase invoice of purchasing).
class InvoiceDetailsPage : public SubscriberReportPage {
    Q_OBJECT
public:
    InvoiceDetailsPage(PanelData &data, qint64 subscriptionId, qint64 invoiceId, QWidget *parent = nullptr);
};

class CustomersReportPage : public SubscriberReportPage {
    Q_OBJECT
public:
    static constexpr char16_t dialogTitle[] = u"تفاصيل التاجر";

    CustomersReportPage(PanelData &data, qint64 subscriptionId, QWidget *parent = nullptr);

    // The merchant dialog's body (the caller owns it).
    static QWidget *customerBody(const Json &row, const Json &typesById);
    // Opens the merchant dialog and returns at once.
    static void _showCustomer(QWidget *context, const Json &row, const Json &typesById);
    // "latitude , longitude" when the latitude reads as a number other than 0,
    // else "غير محدد".
    static QString location(const Json &row);
};

class RoutesReportPage : public SubscriberReportPage {
    Q_OBJECT
public:
    RoutesReportPage(PanelData &data, qint64 subscriptionId, QWidget *parent = nullptr);

    // The row's "customer" when it is an object, else the row itself.
    static Json _customer(const Json &row);
};

// The cash book's receipt cell: "إيصال" opening the receipt dialog when the
// server holds the photo (a receipt with an integer id), else "لم تُرفع" with a
// hint that it is still to come. The dialog downloads over `data`.
class ReceiptButton : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t notUploaded[] = u"لم تُرفع";
    static constexpr char16_t notUploadedHint[] =
        u"لم تصل الصورة إلى الخادم بعد؛ تُرفع عند وجود اتصال وتُعاد المحاولة عند فتح الخزنة في التطبيق.";
    static constexpr char16_t linkText[] = u"إيصال";

    ReceiptButton(PanelData &data, const Json &receipt, const Json &transaction, QWidget *parent = nullptr);

    bool opensReceipt() const { return m_receiptId.has_value(); }
    QString text() const;
    // Opens the receipt dialog (nothing without a receipt).
    void open();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    PanelData &m_data;
    Json m_transaction;
    std::optional<qint64> m_receiptId;
    QLabel *m_label;
};

namespace sales_reports {
// The amounts under `key` of the rows of a list or paginator, read leniently.
double _sum(const Json &value, std::string_view key);
// The name of a day counted from Saturday; "غير محدد" otherwise.
QString _dayName(const Json &value);
// The items of two rows of the report table (subscriber_reports.h): the
// invoices, a row opening its invoice, and the cash book.
QList<QWidget *> invoicesReport(const SubscriberReportPage::Scope &scope, QWidget *context, const Json &json,
                                const ReportQuery &query);
QList<QWidget *> transactionsReport(const SubscriberReportPage::Scope &scope, QWidget *context, const Json &json,
                                    const ReportQuery &query);
} // namespace sales_reports

} // namespace analytics
