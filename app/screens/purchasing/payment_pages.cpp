/*
 * Lists the payments made to suppliers, lets a posted one be cancelled, and records a new one
 * through a form. The form keeps what is typed in its state and the server's figures in its last
 * answer; allocationRows() joins the two, both for the table and for the body that is sent, so
 * they agree on which invoices count. Choosing another supplier marks the answer as outdated, and
 * until show() receives a new one only amounts already typed for that supplier are shown and sent.
 * A save checks the state, sends it, and brings a refusal back to the fields through showErrors().
 */
#include "screens/purchasing/payment_pages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/purchasing/purchasing_labels.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/field_box.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/form_save.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/open_page.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/list_frame.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace purchasing {
namespace {

// Label first, then the value that stands for it, in the same order as the supplier items built in
// show().
const QList<combo_choices::Item> methods{{u"نقدي"_s, u"cash"_s}, {u"تحويل بنكي"_s, u"bank"_s}, {u"شيك"_s, u"cheque"_s}};

} // namespace

namespace payments {

// Any status other than "posted", an unknown one included, is shown as cancelled in the neutral
// tone.
std::pair<QString, Tone> status(const Json &payment)
{
    return JsonRead::str(payment, "status") == u"posted"_s ? std::pair{u"مسجّلة"_s, Tone::positive}
                                                          : std::pair{u"ملغاة"_s, Tone::neutral};
}

// `suppliers` maps an id to a name. With {"7": "A"}, a payment of supplier "7" shows "A"; when the
// map gives no name, the id itself is shown, so the cell still tells which supplier it was.
QString supplierName(const Json &suppliers, const Json &payment)
{
    const QString id = JsonRead::str(payment, "supplier_id");
    const QString name = id.isEmpty() ? QString() : JsonRead::shown(suppliers, id.toStdString());
    return name.isEmpty() ? JsonRead::shown(payment, "supplier_id") : name;
}

// Ids are read with RecordId::textOf, as in keepOpen() and body(), so that they compare equal to
// the keys of the state's maps. Rows without a readable id are left out.
QStringList openIds(const Json &answer)
{
    QStringList ids;
    for (const Json &row : JsonRead::rows(answer, "open")) {
        if (const std::optional<QString> id = RecordId::textOf(JsonRead::at(row, u"id"_s)))
            ids << *id;
    }
    return ids;
}

// No value means that the payment may be sent. An amount of blanks alone counts as missing,
// because body() would trim it to nothing.
std::optional<QString> check(const PaymentState &state)
{
    if (state.supplier.isEmpty() || state.amount.trimmed().isEmpty())
        return QString::fromUtf16(missingMessage);
    return std::nullopt;
}

// Remembers each open invoice of the answer with its row and its supplier, so that
// allocationRows() can still show it when a later answer no longer lists it.
void keepOpen(PaymentState &state, const QString &supplier, const Json &answer)
{
    for (const Json &row : JsonRead::rows(answer, "open")) {
        const std::optional<QString> id = RecordId::textOf(JsonRead::at(row, u"id"_s));
        if (!id)
            continue;
        // Tested before the insert below, which would make every id look known. An invoice seen
        // again keeps its place in the order while its row and supplier are replaced by the newer
        // ones.
        if (!state.shown.contains(*id))
            state.shownOrder << *id;
        state.shown.insert(*id, {supplier, row});
        // Only an unknown invoice gets an empty text; an amount already typed survives the arrival
        // of a new answer.
        if (!state.allocation.contains(*id))
            state.allocation.insert(*id, QString());
    }
}

// The open invoices come first in the answer's order, then the remembered ones that still carry a
// typed amount. If the answer lists 11 and 12, and "50" was typed for 10 when it was open, the
// result is 11, 12, 10, the last with nothing outstanding.
QList<Json> allocationRows(const PaymentState &state, const Json &answer)
{
    QList<Json> rows = JsonRead::rows(answer, "open");
    const QStringList listed = openIds(answer);
    for (const QString &id : state.shownOrder) {
        // keepOpen() puts each id of shownOrder into `shown` as well, so this look-up finds its
        // entry.
        const PaymentState::ShownInvoice &invoice = state.shown[id];
        // Skips invoices of another supplier, those the answer has already given, and those
        // without a typed amount, which have nothing to show or send.
        if (invoice.supplier != state.supplier || listed.contains(id) || state.allocation.value(id).trimmed().isEmpty())
            continue;
        // No longer open: nothing is left to pay on it, whatever it showed before.
        Json row = invoice.row;
        // Changed on the copy; the state's row keeps the outstanding amount it arrived with.
        if (row.is_object())
            row["outstanding"] = 0;
        rows << row;
    }
    return rows;
}

// Amounts are sent as text, trimmed but otherwise as typed, so they never pass through floating
// point: " 120.50 " goes out as "120.50".
Json body(const PaymentState &state, const Json &answer)
{
    Json body = Json::object();
    body["supplier_id"] = state.supplier.toStdString();
    body["amount"] = state.amount.trimmed().toStdString();
    body["method"] = state.method.toStdString();
    body["paid_at"] = form_kit::dateText(state.paidAt).toStdString();
    body["reference"] = state.reference.trimmed().toStdString();
    Json allocation = Json::object();
    // Going through allocationRows() keeps amounts typed for another supplier's invoices out of
    // the request, although they stay in the state.
    for (const Json &row : allocationRows(state, answer)) {
        const std::optional<QString> id = RecordId::textOf(JsonRead::at(row, u"id"_s));
        if (!id)
            continue;
        const QString typed = state.allocation.value(*id).trimmed();
        // Blank inputs are not sent. When none is filled the allocation is an empty object, the
        // case for which the form's hint promises that the amount goes to the oldest dues.
        if (!typed.isEmpty())
            allocation[id->toStdString()] = typed.toStdString();
    }
    body["allocation"] = std::move(allocation);
    return body;
}

} // namespace payments

// ---- Payments list ---------------------------------------------------------------------

PaymentsPage::PaymentsPage(AppServices &services, QWidget *parent)
    : ListFrame(services,
        {.title = u"مدفوعات الموردين"_s,
         .path = u"/admin/purchasing/payments"_s,
         // The names go in before the rows: the supplier cells read them.
         .rows =
             [this](const Json &data) {
                 // Replaced whole at each answer; names from an earlier answer are not carried
                 // over.
                 m_suppliers = JsonRead::obj(data, "suppliers");
                 return Paged{.rows = JsonRead::rows(data, "payments")};
             },
         .columns =
             {
                 column::strong(u"الرقم"_s, 2, [](const Json &row) { return JsonRead::shown(row, "number"); }),
                 column::computed(u"المورد"_s, 3,
                                  [this](const Json &row) { return payments::supplierName(m_suppliers, row); }),
                 column::computed(u"التاريخ"_s, 1,
                                  [](const Json &row) { return text_format::dateOnly(JsonRead::at(row, u"paid_at"_s)); }),
                 column::computed(u"الطريقة"_s, 1,
                                  [](const Json &row) { return paymentMethodLabel(JsonRead::shown(row, "method")); }),
                 column::computed(
                     u"المبلغ"_s, 1, [](const Json &row) { return text_format::money(JsonRead::at(row, u"amount"_s)); },
                     true),
                 {.label = u"الحالة"_s,
                  .cell = [](const Json &row) -> QWidget * {
                      const auto [label, tone] = payments::status(row);
                      return new StatusChip(label, tone);
                  }},
             },
         .emptyText = QString::fromUtf16(emptyText),
         .table =
             [this, &services](ZvTableSpec &spec) {
                 // Without the permission the table gets no trailing cell, so no cancel button is
                 // made. `services` is held by reference and must outlive the page.
                 if (!permits(services, u"Pay-supplier"_s))
                     return;
                 spec.trailing = [this](const Json &row) { return cancelCell(row); };
                 spec.trailingWidth = 120;
             },
         .create = Create{.label = u"تسجيل سداد"_s,
                          .name = u"newPayment"_s,
                          .permission = u"Pay-supplier"_s,
                          .page = [&data = services.data()] { return new PaymentFormPage(data); }}},
        parent)
{
    setObjectName(u"paymentsPage"_s);
}

// Only a posted payment can be cancelled; other rows get no widget.
QWidget *PaymentsPage::cancelCell(const Json &row)
{
    if (JsonRead::str(row, "status") != u"posted"_s)
        return nullptr;
    QPushButton *button = buttons::text(u"إلغاء"_s);
    button->setObjectName(u"cancelPayment"_s);
    button->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(ZV::error.name()));
    // Registered under the key that cancel() later passes to run(). Both must come from
    // RowHold::keyOf on the same row, or the button and the running action would not be matched.
    rowHold()->add(RowHold::keyOf(row), button);
    // The row is captured by value, because the reference given to this method need not last until
    // the click.
    connect(button, &QPushButton::clicked, this, [this, row] { cancel(row); });
    return button;
}

// Asks for confirmation first and sends the cancellation only when it is given. A payment without
// a usable id stops before the question.
void PaymentsPage::cancel(const Json &payment)
{
    const std::optional<RecordId> id = recordIdOrAlert(this, JsonRead::at(payment, u"id"_s));
    if (!id)
        return;
    const QString path = u"/admin/purchasing/payments/"_s + id->pathSegment() + u"/cancel"_s;
    const QString label = u"إلغاء دفعة "_s + text_format::ltr(JsonRead::shown(payment, "number"));
    // The page may be closed while the dialog is open or the request is under way. The coroutine
    // therefore holds a guarded pointer instead of `this`.
    QPointer<PaymentsPage> page(this);
    // The captures of a coroutine lambda live in the lambda object and not in the coroutine's
    // frame. The label and path are read after a wait, so run() has to keep the lambda until the
    // task ends.
    rowHold()->run(this, RowHold::keyOf(payment), [page, &gateway = services().data(), label, path]() -> QCoro::Task<> {
        if (!page)
            co_return;
        const QString confirmLabel = u"إلغاء الدفعة"_s;
        const QString message = u"سيعود المبلغ إلى مستحقات المورد."_s;
        const widgets::ConfirmOptions danger{.danger = true};
        const bool confirmed = co_await widgets::confirmDialog(page, confirmLabel, message, confirmLabel, danger);
        // Checked again after the wait: the page may have gone while the dialog was open.
        if (page && confirmed) {
            auto sending = form_kit::runAction(page, gateway, {.label = label, .path = path});
            co_await std::move(sending);
        }
    });
}

// ---- Payment form -----------------------------------------------------------------------

PaymentFormPage::PaymentFormPage(PanelData &data, std::optional<qint64> supplierId, QWidget *parent)
    : SubPage({.title = u"تسجيل سداد"_s}, parent)
    , m_gateway(data)
{
    setObjectName(u"paymentForm"_s);
    // Must come before the query and the view are made, since the query reads the supplier from
    // the state. A supplierId of 7 makes the first request ask with supplier=7.
    if (supplierId)
        m_state.supplier = QString::number(*supplierId);
    Query query;
    if (!m_state.supplier.isEmpty())
        query.append({u"supplier"_s, m_state.supplier});
    // build() creates the inputs and then calls show() itself, so the first answer and the later
    // ones are put into the form by the same code.
    m_view = new ApiView(data, {.path = u"/admin/purchasing/payments/create"_s,
                                .query = query,
                                .build = [this](const Json &data, ApiView &) { return build(data); },
                                .update = [this](QWidget *, const Json &data) { show(data); }});
    // A supplier whose invoices could not be had: offline without a copy, or refused.
    connect(m_view, &ApiView::settled, this, [this] {
        // Shows the failure only when no answer has come in since the supplier was changed.
        // Without content the form's widgets do not exist yet, and without an error there is
        // nothing to tell.
        if (m_answerCurrent || !m_view->content() || !m_view->lastError())
            return;
        showAllocationState(m_view->lastError()->offline() ? QString::fromUtf16(noCopyMessage)
                                                           : QString::fromUtf16(invoicesFailedMessage));
    });
    setBody(m_view);
}

// Used while the chosen supplier has no answer of its own: during loading, after a failure, or
// when no supplier is chosen. An empty text hides the line.
void PaymentFormPage::showAllocationState(const QString &text)
{
    // The due amount in the note came from an earlier answer and may belong to another supplier.
    if (m_amountBox)
        m_amountBox->setNote(QString());
    // Without the chosen supplier's answer, the amounts typed for it earlier
    // stay in view: they are what a save sends.
    const QList<Json> kept = payments::allocationRows(m_state, Json::object());
    if (m_allocationBlock)
        m_allocationBlock->setVisible(!kept.isEmpty());
    if (m_allocations)
        m_allocations->setRows(kept);
    if (m_allocationState) {
        widgets::setPlainText(m_allocationState, text);
        m_allocationState->setVisible(!text.isEmpty());
    }
}

QString PaymentFormPage::allocationStateText() const
{
    // isHidden() is true only for a widget hidden itself, so the text is found even while the page
    // as a whole is not on screen.
    return m_allocationState && !m_allocationState->isHidden() ? m_allocationState->text() : QString();
}

// Finds the input by the "invoiceId" property that the table's cell sets on it. Visibility is
// judged relative to this page, so the page need not be on screen.
QLineEdit *PaymentFormPage::allocationEdit(const QString &invoiceId) const
{
    if (!m_allocations)
        return nullptr;
    for (auto *edit : m_allocations->findChildren<QLineEdit *>()) {
        // Lines of rows no longer shown may linger until they are deleted.
        if (edit->property("invoiceId").toString() == invoiceId && edit->isVisibleTo(this))
            return edit;
    }
    return nullptr;
}

// Creates the form's inputs, each writing what the user types or picks into m_state, and ends with
// show(), which needs the widgets in place.
QWidget *PaymentFormPage::build(const Json &data)
{
    auto *body = new ScrollBody(16, 0, m_view);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *fields = new QWidget;
    auto *flow = new FlowLayout(fields, 16, 16);
    flow->setContentsMargins(0, 0, 0, 0);

    m_supplier = new FormComboBox;
    m_supplier->setObjectName(u"paymentSupplier"_s);
    m_supplierChoice.onChanged = [this](const QString &id) {
        // From here until show() runs again, save() leaves out the last answer, whose open
        // invoices are the previous supplier's.
        m_answerCurrent = false;
        // The previous supplier's due amount and open invoices leave at once:
        // nothing typed into them would be sent with this supplier.
        showAllocationState(id.isEmpty() ? QString() : QString::fromUtf16(loadingInvoicesMessage));
        Query query;
        if (!id.isEmpty())
            query.append({u"supplier"_s, id});
        // Queued: a reload that dropped the supplier is still being shown.
        QMetaObject::invokeMethod(
            this, [this, query] { m_view->setQuery(query); }, Qt::QueuedConnection);
    };
    m_supplierChoice.show(m_supplier);
    m_supplierBox = new FieldBox(u"المورد"_s, m_supplier);
    m_supplierBox->setFixedWidth(320);
    flow->addWidget(m_supplierBox);

    m_amount = new QLineEdit;
    m_amount->setObjectName(u"paymentAmount"_s);
    // Accepts Western digits and the point only; an empty field passes too, and check() catches it
    // at the save.
    m_amount->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9.]*"_s), m_amount));
    m_amount->setLayoutDirection(Qt::LeftToRight);
    connect(m_amount, &QLineEdit::textEdited, this, [this](const QString &text) { m_state.amount = text; });
    m_amountBox = new FieldBox(u"المبلغ"_s, m_amount);
    m_amountBox->setFixedWidth(200);
    flow->addWidget(m_amountBox);

    m_method = new FormComboBox;
    m_method->setObjectName(u"paymentMethod"_s);
    // The methods are fixed and set once here, whereas the suppliers are set in show() at each
    // answer.
    m_methodChoice.setItems(methods);
    m_methodChoice.show(m_method);
    auto *methodBox = new FieldBox(u"طريقة السداد"_s, m_method);
    methodBox->setFixedWidth(200);
    flow->addWidget(methodBox);

    m_date = buttons::outlined(form_kit::dateText(m_state.paidAt));
    m_date->setObjectName(u"paymentDate"_s);
    m_date->setIcon(icons::icon(u"event"_s, ZV::ink));
    connect(m_date, &QPushButton::clicked, this, &PaymentFormPage::pickDate);
    auto *dateBox = new FieldBox(u"تاريخ السداد"_s, m_date);
    dateBox->setFixedWidth(200);
    flow->addWidget(dateBox);

    m_reference = new QLineEdit;
    m_reference->setObjectName(u"paymentReference"_s);
    connect(m_reference, &QLineEdit::textEdited, this, [this](const QString &text) { m_state.reference = text; });
    auto *referenceBox = new FieldBox(u"مرجع (رقم شيك / تحويل)"_s, m_reference);
    referenceBox->setFixedWidth(320);
    flow->addWidget(referenceBox);
    column->addWidget(fields);

    m_allocationBlock = new QWidget;
    auto *block = new QVBoxLayout(m_allocationBlock);
    block->setContentsMargins(0, 24, 0, 0);
    block->setSpacing(0);
    block->addWidget(widgets::plainLabel(u"توزيع على فواتير محددة (اختياري)"_s, ZV::titleMd()));
    block->addWidget(widgets::plainLabel(u"اترك الحقول فارغة ليُوزَّع المبلغ على الأقدم استحقاقاً."_s, ZV::bodySm()));
    block->addSpacing(8);
    m_allocations = new ZvTable(
        {.columns = {column::strong(u"الفاتورة"_s, 2, [](const Json &row) { return JsonRead::shown(row, "number"); }),
                     column::computed(u"الاستحقاق"_s, 1, [](const Json &row) { return text_format::dateOnly(JsonRead::at(row, u"due"_s)); }),
                     column::computed(u"المتبقي"_s, 1, [](const Json &row) { return text_format::money(JsonRead::at(row, u"outstanding"_s)); },
                               true),
                     {.label = u"المسدّد الآن"_s,
                      .cell = [this](const Json &row) -> QWidget * {
                          const std::optional<QString> id = RecordId::textOf(JsonRead::at(row, u"id"_s));
                          // Typed amounts are kept by invoice id, so a row without one gets no
                          // input.
                          if (!id)
                              return nullptr;
                          auto *edit = new QLineEdit;
                          edit->setProperty("invoiceId", *id);
                          edit->setFixedWidth(110);
                          edit->setLayoutDirection(Qt::LeftToRight);
                          edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9.]*"_s), edit));
                          // The text comes from the state, so rows that are set again bring back
                          // what was typed in them.
                          edit->setText(m_state.allocation.value(*id));
                          // textEdited is sent for the user's typing and not for setText(), so
                          // filling the input writes nothing back. The id is copied, as the row
                          // may be gone by then.
                          connect(edit, &QLineEdit::textEdited, this,
                                  [this, key = *id](const QString &text) { m_state.allocation[key] = text; });
                          return edit;
                      },
                      .numeric = true}}});
    block->addWidget(m_allocations);
    column->addWidget(m_allocationBlock);
    m_allocationState = widgets::plainLabel(QString(), ZV::bodySm(), widgets::Wrap::words);
    m_allocationState->setObjectName(u"allocationState"_s);
    m_allocationState->setContentsMargins(0, 24, 0, 0);
    m_allocationState->hide();
    column->addWidget(m_allocationState);

    m_error = widgets::plainLabel(QString(), ZV::bodyMd().withColor(ZV::error), widgets::Wrap::words);
    m_error->setObjectName(u"paymentError"_s);
    m_error->setContentsMargins(0, 12, 0, 0);
    m_error->hide();
    column->addWidget(m_error);

    column->addSpacing(16);
    auto *saveRow = new QHBoxLayout;
    m_save = buttons::filled(u"تسجيل السداد"_s);
    m_save->setObjectName(u"savePayment"_s);
    m_save->setFixedWidth(200);
    // The QCoro task is dropped here on purpose: it has already started and goes on by itself to
    // its end.
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    saveRow->addWidget(m_save);
    saveRow->addStretch(1);
    column->addLayout(saveRow);

    body->add(new ZvCard(content));
    // Comes last, because show() fills the supplier list, the due amount's note and the allocation
    // table made above.
    show(data);
    return body;
}

void PaymentFormPage::show(const Json &data)
{
    // Anything but an object is replaced by an empty one, so the reads below simply find no
    // suppliers and no invoices.
    m_answer = data.is_object() ? data : Json::object();
    // Set before setItems() below: a list that no longer holds the chosen supplier can lead to
    // onChanged, which marks this answer as outdated again.
    m_answerCurrent = true;
    QList<combo_choices::Item> suppliers;
    for (const Json &row : JsonRead::rows(m_answer, "suppliers")) {
        if (const std::optional<QString> id = RecordId::textOf(JsonRead::at(row, u"id"_s)))
            suppliers.append({JsonRead::shown(row, "name"), *id});
    }
    m_supplierChoice.setItems(std::move(suppliers));
    // Read after setItems(), so that a supplier dropped by the new list leaves no due amount
    // behind.
    if (m_amountBox)
        m_amountBox->setNote(m_state.supplier.isEmpty() ? QString()
                                                        : u"المستحق: "_s + text_format::ltr(text_format::money(JsonRead::at(m_answer, u"outstanding"_s))));
    fillAllocations();
}

void PaymentFormPage::fillAllocations()
{
    if (!m_allocations || !m_allocationBlock)
        return;
    // Stores these rows under the current supplier, so that an amount typed now can still be shown
    // if the invoice is missing from a later answer.
    payments::keepOpen(m_state, m_state.supplier, m_answer);
    const QList<Json> rows = payments::allocationRows(m_state, m_answer);
    m_allocationBlock->setVisible(!rows.isEmpty());
    m_allocations->setRows(rows);
    // The answer is here, so the loading or failure text has to go.
    if (m_allocationState)
        m_allocationState->hide();
}

// Puts the state's errors into the form; empty texts clear what an earlier attempt left.
void PaymentFormPage::showErrors()
{
    QString supplierError;
    QString amountError;
    for (const FieldError &error : m_state.fieldErrors) {
        // The first message for a field wins; later ones for the same field are not shown in its
        // box.
        if (error.field == u"supplier_id"_s && supplierError.isEmpty())
            supplierError = error.message;
        else if (error.field == u"amount"_s && amountError.isEmpty())
            amountError = error.message;
    }
    if (m_supplierBox)
        m_supplierBox->setError(supplierError);
    if (m_amountBox)
        m_amountBox->setError(amountError);
    // A refusal never leaves the form silent: errors of fields the form does
    // not show go to the error line.
    QString line = m_state.error.value_or(QString());
    // The line takes a field error only when neither box shows one. An error on "reference" alone
    // appears in the line, but together with one on "amount" only the amount's box shows its
    // message.
    if (line.isEmpty() && supplierError.isEmpty() && amountError.isEmpty() && !m_state.fieldErrors.isEmpty())
        line = m_state.fieldErrors.first().message;
    if (m_error) {
        widgets::setPlainText(m_error, line);
        m_error->setVisible(!line.isEmpty());
    }
}

void PaymentFormPage::pickDate()
{
    QPointer<PaymentFormPage> page(this);
    guarded::start(this, [page]() -> QCoro::Task<> {
        if (!page)
            co_return;
        const QDate initial = page->m_state.paidAt;
        const QDate first(2020, 1, 1);
        // The last day offered is that of the moment 24 hours from now, normally tomorrow: at
        // 09:00 on 10 May the picker goes up to 11 May.
        const QDate last = QDateTime::currentDateTime().addSecs(24 * 3600).date();
        const QString title = u"تاريخ السداد"_s;
        const std::optional<QDate> day = co_await date_picker::pickDate(page, initial, first, last, title);
        // Leaving the picker without a day keeps the date as it was; a page closed meanwhile has
        // no state left to write to.
        if (!page || !day)
            co_return;
        page->m_state.paidAt = *day;
        if (page->m_date)
            page->m_date->setText(form_kit::dateText(*day));
    });
}

QCoro::Task<> PaymentFormPage::save()
{
    // A second click while a save is under way ends here. The flag is set and cleared by the busy
    // callback below.
    if (m_state.saving)
        co_return;
    // A missing supplier or amount is told in the error line, and no request is made.
    if (const std::optional<QString> missing = payments::check(m_state)) {
        m_state.error = missing;
        m_state.fieldErrors.clear();
        showErrors();
        co_return;
    }
    // Clears the messages of the last attempt before sending, so that they do not stand beside the
    // outcome of this one.
    m_state.error.reset();
    m_state.fieldErrors.clear();
    showErrors();
    // The body is built now, so later edits do not change this request. When the answer is
    // outdated an empty one is used, and only amounts already typed for the chosen supplier's
    // remembered invoices go along.
    auto saving = form_kit::save(
        this, m_gateway, {.path = u"/admin/purchasing/payments"_s,
               .label = u"تسجيل سداد مورد"_s,
               .body = payments::body(m_state, m_answerCurrent ? m_answer : Json::object()),
               .sentText = QString::fromUtf16(doneMessage),
               .queuedText = QString::fromUtf16(queuedMessage),
               .busy = [this](bool busy) {
                   m_state.saving = busy;
                   if (m_save)
                       m_save->setEnabled(!busy);
               },
               .refused = [this](const ApiException &refused) {
                   // Errors tied to fields are left to showErrors() to place; the general message
                   // is used only when the refusal names no field.
                   m_state.fieldErrors = refused.fieldErrors();
                   if (refused.fieldErrors().isEmpty())
                       m_state.error = refused.message();
                   showErrors();
                   return true;
               }});
    co_await std::move(saving);
}

} // namespace purchasing
