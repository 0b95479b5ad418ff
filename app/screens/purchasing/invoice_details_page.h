#pragma once

#include <optional>

#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "models/json.h"
#include "screens/purchasing/purchasing_labels.h"
#include "services/pdf_report.h"
#include "widgets/frames/action_hold.h"
#include "widgets/frames/detail_page.h"

class AppServices;
class PanelData;

class QPushButton;
class ZvTable;

namespace purchasing {

// How one purchase invoice reads on screen and on paper, as plain functions of
// the details answer.
namespace invoices {

// The buttons an invoice offers beside "طباعة", which is always there.
struct InvoiceActions {
    bool post = false;     // "اعتماد": a draft only
    bool cancel = false;   // "إلغاء": anything not cancelled, an unknown status too
    bool ret = false;      // "مرتجع": a posted invoice only
    bool operator==(const InvoiceActions &other) const = default;
};
InvoiceActions actionsFor(const QString &status, bool canPost);

// A registered return can be cancelled while it is "posted".
bool returnCancellable(const Json &returnRow, bool canPost);
// "posted" reads "مسجّل" (positive), anything else "ملغى" (neutral).
StatusLabel returnStatus(const Json &returnRow);

// The product's name from the answer's "products" (keyed by the id as text);
// "صنف " + the id when the answer has no such product or no name for it.
QString productName(const Json &products, const Json &line);

// One line per price alert: an object's "message", or its compact JSON when it
// has none; anything else its text. Empty when "alerts" is not a list.
QStringList alertTexts(const Json &data);

// The printout. Discount and tax lines appear only when they are not zero, the
// due date only when the invoice has one.
PdfReportData invoiceReport(const Json &data, const std::optional<QString> &company);

} // namespace invoices

// One purchase invoice: its card, price alerts, lines, payments and returns;
// posting, cancelling, starting a return, cancelling a registered return, and
// the printout. The frame is there while the answer loads; the actions come
// with it.
//
// One action runs at a time: while a post, cancel or return cancellation runs
// (its confirmation included) those buttons are disabled, also on the actions
// rebuilt by a reload, so a second press sends nothing.
class InvoiceDetailsPage : public DetailPage {
    Q_OBJECT
public:
    static constexpr char16_t postLabel[] = u"اعتماد";
    static constexpr char16_t cancelLabel[] = u"إلغاء";
    static constexpr char16_t returnLabel[] = u"مرتجع";
    static constexpr char16_t printLabel[] = u"طباعة";

    explicit InvoiceDetailsPage(AppServices &services, qint64 id, QWidget *parent = nullptr);

    qint64 id() const { return m_id; }
    // The answer shown; null before the first.
    const Json &shown() const { return m_data; }
    // True while an action runs.
    bool acting() const { return m_hold->isHeld(); }
    // Null when absent.
    QPushButton *actionButton(const QString &label) const;
    ZvTable *linesTable() const;
    ZvTable *returnsTable() const;

    // What the buttons do; none of them throws.
    QCoro::Task<> post();
    QCoro::Task<> cancel();
    QCoro::Task<> cancelReturn(Json returnRow);
    QCoro::Task<> print();

private:
    QList<QWidget *> parts(const Json &data);
    QList<QWidget *> actionsFor(const Json &data);
    QString invoiceNumber() const;
    // Confirms (when a title is given) and runs one invoice action.
    QCoro::Task<> act(QString label, QString path, QString confirmTitle, QString confirmMessage, QString confirmButton,
                      bool danger);

    AppServices &m_services;
    qint64 m_id;
    QString m_path;
    Json m_data;
    bool m_canPost = false;
    ActionHold *m_hold = new ActionHold(this);
};

} // namespace purchasing
