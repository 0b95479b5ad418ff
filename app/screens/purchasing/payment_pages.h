#pragma once

#include <map>
#include <optional>

#include <QDate>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/json.h"
#include "services/api_client.h"
#include "services/query_string.h"
#include "widgets/controls/tone.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/field_box.h"
#include "widgets/frames/sub_page.h"
#include "widgets/tables/list_frame.h"
#include "widgets/tables/zv_table.h"

class AppServices;
class PanelData;

class ApiView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Payments to suppliers: their list, and the form that records one.
namespace purchasing {

namespace payments {

// "posted" reads "مسجّلة" (positive), anything else "ملغاة" (neutral).
std::pair<QString, Tone> status(const Json &payment);
// The list's supplier cell: the name under the row's supplier id, else the id.
QString supplierName(const Json &suppliers, const Json &payment);

// What the payment form holds, apart from its widgets.
struct PaymentState {
    QString supplier;            // the chosen supplier's id; empty: none
    QString method = QStringLiteral("cash");
    QString amount;
    QString reference;
    QDate paidAt = QDate::currentDate();
    // Typed amounts by invoice id, kept for every supplier shown while the page lives.
    QHash<QString, QString> allocation;
    // Every open invoice the page has shown, in the order first seen, with the
    // supplier whose answer listed it and its last row: an amount typed against
    // it stays on the form (shown as settled) and in the body for that
    // supplier even when a reload no longer lists the invoice (the server
    // refuses it if it must).
    struct ShownInvoice {
        QString supplier;
        Json row;
    };
    QHash<QString, ShownInvoice> shown;
    QStringList shownOrder;
    bool saving = false;
    std::optional<QString> error;
    FieldErrors fieldErrors;
};

inline constexpr char16_t missingMessage[] = u"اختر المورد وأدخل المبلغ.";

// The open invoices of the answer that may take an allocation: those with an id.
QStringList openIds(const Json &answer);
// The local check before a save: the missing-field message, or none.
std::optional<QString> check(const PaymentState &state);
// Records the open invoices of `answer`, the answer loaded for `supplier`, in
// the state's shown invoices (their rows refreshed, none ever removed), and
// gives an empty typed amount to each that has none.
void keepOpen(PaymentState &state, const QString &supplier, const Json &answer);
// The invoices that take an allocation on the form: the open ones of `answer`
// (the chosen supplier's), then every invoice shown earlier for the chosen
// supplier that has a typed amount and the answer no longer lists, as last
// seen but settled: its remainder is 0, since it is no longer open.
QList<Json> allocationRows(const PaymentState &state, const Json &answer);
// The body of a save. Allocations for every invoice of allocationRows whose
// typed text, trimmed, is not empty; another supplier's typed amounts are
// never sent with this one.
Json body(const PaymentState &state, const Json &answer);

} // namespace payments

// "مدفوعات الموردين": a list frame whose rows' cancel is a text button disabled
// while its own cancellation runs, and whose supplier cell reads the names the
// answer sends beside the rows.
class PaymentsPage : public ListFrame {
    Q_OBJECT
public:
    static constexpr char16_t emptyText[] = u"لا توجد مدفوعات";
    explicit PaymentsPage(AppServices &services, QWidget *parent = nullptr);
    QPushButton *newButton() const { return createButton(); }

private:
    QWidget *cancelCell(const Json &row);
    void cancel(const Json &payment);

    Json m_suppliers = Json::object();
};

// "تسجيل سداد": one payment to one supplier, optionally spread over its open invoices.
// Hand-built: the form data reloads with the chosen supplier and the amounts
// typed against its open invoices are kept per invoice, which the fields of a
// ServerForm cannot hold.
class PaymentFormPage : public SubPage {
    Q_OBJECT
public:
    static constexpr char16_t queuedMessage[] = u"لا يوجد اتصال: سيُسجَّل السداد عند عودة الإنترنت.";
    static constexpr char16_t doneMessage[] = u"تم تسجيل السداد.";
    static constexpr char16_t loadingInvoicesMessage[] = u"جارٍ تحميل فواتير المورد…";
    static constexpr char16_t noCopyMessage[] =
        u"لا يوجد اتصال، ولا توجد نسخة محفوظة لفواتير هذا المورد. سيُوزَّع المبلغ على الأقدم استحقاقاً.";
    static constexpr char16_t invoicesFailedMessage[] = u"تعذّر تحميل فواتير هذا المورد.";
    explicit PaymentFormPage(PanelData &data, std::optional<qint64> supplierId = std::nullopt, QWidget *parent = nullptr);

    const payments::PaymentState &state() const { return m_state; }
    ApiView *view() const { return m_view; }
    // Null until the form data is there.
    QComboBox *supplierBox() const { return m_supplier; }
    FieldBox *supplierField() const { return m_supplierBox; }
    FieldBox *amountField() const { return m_amountBox; }
    QLineEdit *amountEdit() const { return m_amount; }
    QComboBox *methodBox() const { return m_method; }
    QPushButton *dateButton() const { return m_date; }
    QLineEdit *referenceEdit() const { return m_reference; }
    // The allocation input of an open invoice; null when not shown.
    QLineEdit *allocationEdit(const QString &invoiceId) const;
    QLabel *errorLine() const { return m_error; }
    // What stands in place of the open invoices while the chosen supplier's are
    // not there (loading, or no copy offline); empty when nothing does.
    QString allocationStateText() const;
    QPushButton *saveButton() const { return m_save; }

    // What pressing the button does. Never throws.
    QCoro::Task<> save();

private:
    QWidget *build(const Json &data);
    void show(const Json &data);
    void fillAllocations();
    // Clears the due amount and the open invoices, with `text` in their place.
    void showAllocationState(const QString &text);
    void showErrors();
    void pickDate();

    PanelData &m_gateway;
    payments::PaymentState m_state;
    combo_choices::Choice m_supplierChoice{m_state.supplier};
    combo_choices::Choice m_methodChoice{m_state.method, combo_choices::Preselect::first};
    ApiView *m_view;
    Json m_answer = Json::object();
    // The answer on screen belongs to the supplier now chosen.
    bool m_answerCurrent = false;
    QPointer<QComboBox> m_supplier;
    QPointer<FieldBox> m_supplierBox;
    QPointer<FieldBox> m_amountBox;
    QPointer<QLineEdit> m_amount;
    QPointer<QComboBox> m_method;
    QPointer<QPushButton> m_date;
    QPointer<QLineEdit> m_reference;
    QPointer<QWidget> m_allocationBlock;
    QPointer<ZvTable> m_allocations;
    QPointer<QLabel> m_allocationState;
    QPointer<QLabel> m_error;
    QPointer<QPushButton> m_save;
};

} // namespace purchasing
