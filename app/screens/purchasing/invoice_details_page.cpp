/*
 * Shows one purchase invoice with its lines, payments, returns and price alerts, and lets a
 * permitted user post, cancel or return it or cancel one of its returns. The free functions turn
 * the server's answer into labels, offered actions and a printable report without touching any
 * widget. The page hands its base class callbacks that build the body and the header buttons from
 * each answer. Both callbacks keep that answer in m_data, which the title, the action labels and
 * the printout read later. The body builder also sets m_canPost, which the button builder reads,
 * so the permission must be settled before the buttons are chosen. The state-changing requests
 * share one coroutine that asks first when given a title, then sends.
 */
#include "screens/purchasing/invoice_details_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/purchasing/purchase_return_page.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/report_print.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"
#include "widgets/forms/record_save.h"

using namespace Qt::StringLiterals;

namespace purchasing {
namespace {

// Object names for the buttons, separate from their visible labels. Every cancellable return row
// gives its button the same cancelReturn name, so a lookup by that name can match several buttons.
constexpr char16_t postName[] = u"postInvoice";
constexpr char16_t cancelName[] = u"cancelInvoice";
constexpr char16_t returnName[] = u"returnInvoice";
constexpr char16_t printName[] = u"printInvoice";
constexpr char16_t cancelReturnName[] = u"cancelReturn";

// Compares the value as a double with exactly zero, so a tax of 0 and one of 0.0 count alike,
// while 0.01 is already an amount worth a row.
bool isZero(const Json &object, const char *key)
{
    const Json number = JsonRead::number(object, key);
    return number.get<double>() == 0.0;
}

QString money(const Json &object, const char *key)
{
    return text_format::money(JsonRead::at(object, QString::fromLatin1(key)));
}

QString supplierName(const Json &invoice)
{
    return JsonRead::shownText(JsonRead::at(invoice, u"supplier.name"_s));
}

QLabel *sectionHeading(const QString &text)
{
    QLabel *label = widgets::plainLabel(text, ZV::titleLg(), widgets::Wrap::words);
    label->setContentsMargins(0, 8, 0, 0);
    return label;
}

// Copies the label and tone from this module's StatusLabel into the column's own type of the same
// name. The chip function is captured by value because the column runs it after this call has
// returned.
ZvColumn chipColumn(const QString &label, std::function<StatusLabel(const Json &)> chip)
{
    return column::computedChip(label, [chip](const Json &row) {
        const StatusLabel status = chip(row);
        return column::StatusLabel{.label = status.label, .tone = status.tone};
    });
}

} // namespace

namespace invoices {

// With permission, a draft offers post and cancel, a posted invoice offers cancel and return, and
// a cancelled one offers nothing. A status outside these three still offers cancel, since that
// test only excludes cancelled.
InvoiceActions actionsFor(const QString &status, bool canPost)
{
    if (!canPost)
        return {};
    return {.post = status == u"draft"_s, .cancel = status != u"cancelled"_s, .ret = status == u"posted"_s};
}

bool returnCancellable(const Json &returnRow, bool canPost)
{
    return canPost && JsonRead::str(returnRow, "status") == u"posted"_s;
}

// Only two outcomes exist: whatever is not exactly posted, a missing status included, is shown as
// cancelled.
StatusLabel returnStatus(const Json &returnRow)
{
    if (JsonRead::str(returnRow, "status") == u"posted"_s)
        return {u"مسجّل"_s, Tone::positive};
    return {u"ملغى"_s, Tone::neutral};
}

// Looks the line's product up in an object keyed by the product id as text. If the id is empty,
// the entry is absent or not an object, or its name is empty, the line falls back to a generic
// word and the id, so id "17" without an entry reads "صنف 17".
QString productName(const Json &products, const Json &line)
{
    const QString id = JsonRead::str(line, "product_id");
    if (products.is_object() && !id.isEmpty()) {
        const auto entry = products.find(id.toStdString());
        if (entry != products.end() && entry->is_object()) {
            const QString name = JsonRead::shown(*entry, "name");
            if (!name.isEmpty())
                return name;
        }
    }
    return u"صنف "_s + JsonRead::shown(line, "product_id");
}

// Yields one text per readable alert, in the server's order. A missing or non-array value gives an
// empty list, on which the page leaves out the whole alerts card.
QStringList alertTexts(const Json &data)
{
    QStringList lines;
    const Json &alerts = JsonRead::at(data, u"alerts"_s);
    if (!alerts.is_array())
        return lines;
    for (const Json &alert : alerts) {
        // An alert's message, or the alert itself as a text or its translations;
        // an alert that says nothing readable shows nothing, never its JSON.
        const Json &message = JsonRead::at(alert, u"message"_s);
        const QString text = JsonRead::shownText(message.is_null() ? alert : message);
        if (!text.isEmpty())
            lines << text;
    }
    return lines;
}

// Builds the printout from the same answer the page shows, with the company as its header. It
// differs from the invoice card in leaving out an empty due date and zero discount or tax.
PdfReportData invoiceReport(const Json &data, const std::optional<QString> &company)
{
    const Json invoice = JsonRead::obj(data, "invoice");
    const Json &products = JsonRead::at(data, u"products"_s);
    PdfReportData report;
    report.title = u"فاتورة شراء "_s + JsonRead::shown(invoice, "invoice_number");
    report.header = company;
    report.subtitle = u"المورد: "_s + supplierName(invoice);
    report.meta.append({u"التاريخ"_s, text_format::dateOnly(JsonRead::at(invoice, u"invoice_date"_s))});
    report.meta.append({u"الشروط"_s, termsLabel(JsonRead::shown(invoice, "terms"))});
    report.meta.append({u"الحالة"_s, invoiceStatus(JsonRead::shown(invoice, "status")).label});
    if (!JsonRead::shown(invoice, "due_date").isEmpty())
        report.meta.append({u"الاستحقاق"_s, text_format::dateOnly(JsonRead::at(invoice, u"due_date"_s))});
    // The cells appended for each line below must keep this order and count, because they are
    // matched to the headings by position alone.
    report.columns = {u"الصنف"_s, u"الوحدة"_s, u"الكمية"_s, u"السعر"_s, u"الخصم"_s, u"الإجمالي"_s};
    for (const Json &line : JsonRead::rows(data, "lines")) {
        report.rows.append({productName(products, line), JsonRead::shown(line, "unit_code"),
                            text_format::qty(JsonRead::at(line, u"entered_qty"_s)), money(line, "unit_price"),
                            money(line, "discount"), money(line, "line_total")});
    }
    report.totals.append({u"المجموع"_s, money(invoice, "subtotal")});
    // Subtotal, total and outstanding always print; discount and tax only when not zero. A
    // subtotal of 1000 with discount 50 and tax 0 gives four rows: subtotal, discount, total and
    // outstanding.
    if (!isZero(invoice, "discount"))
        report.totals.append({u"الخصم"_s, money(invoice, "discount")});
    if (!isZero(invoice, "tax_amount"))
        report.totals.append({u"الضريبة"_s, money(invoice, "tax_amount")});
    report.totals.append({u"الإجمالي"_s, money(invoice, "total")});
    // The outstanding amount sits at the top level of the answer, beside the invoice object rather
    // than inside it.
    report.totals.append({u"المتبقي"_s, money(data, "outstanding")});
    // Zero-based positions in the columns above: quantity, price, discount and total. Adding or
    // moving a column means changing these too.
    report.numericColumns = {2, 3, 4, 5};
    return report;
}

} // namespace invoices

// The base class is constructed before m_services, m_id, m_path and m_hold, so the callbacks
// capturing this must not run until construction is over. The title is only a prefix here;
// actionsFor() completes it with the number once an answer is there. The record's path is kept
// again in m_path so that the actions can append their suffix to it.
InvoiceDetailsPage::InvoiceDetailsPage(AppServices &services, qint64 id, QWidget *parent)
    : DetailPage(services.data(), {.title = u"فاتورة "_s,
                        .path = records::recordPath(u"/admin/purchasing/invoices"_s, id),
                        .parts = [this](const Json &data, DetailPage &) { return parts(data); },
                        .actions = [this](const Json &data, DetailPage &) { return actionsFor(data); },
                        .subtitleOf = [](const Json &data) { return supplierName(JsonRead::obj(data, "invoice")); }},
                       parent),
      m_services(services), m_id(id), m_path(records::recordPath(u"/admin/purchasing/invoices"_s, id))
{
    setObjectName(u"invoiceDetails"_s);
}

// Finds a header button by its exact visible text and returns the first match. Null means that no
// such button is offered for the current status and permission.
QPushButton *InvoiceDetailsPage::actionButton(const QString &label) const
{
    for (QWidget *action : actions()) {
        auto *button = qobject_cast<QPushButton *>(action);
        if (button && button->text() == label)
            return button;
    }
    return nullptr;
}

// Found through the object name that parts() sets, so it is null until an answer has been drawn.
ZvTable *InvoiceDetailsPage::linesTable() const
{
    return findChild<ZvTable *>(u"invoiceLines"_s);
}

// Also null when the invoice has no returns, since parts() then builds no such table.
ZvTable *InvoiceDetailsPage::returnsTable() const
{
    return findChild<ZvTable *>(u"invoiceReturns"_s);
}

QString InvoiceDetailsPage::invoiceNumber() const
{
    return JsonRead::shown(JsonRead::obj(m_data, "invoice"), "invoice_number");
}

// Builds the header for the invoice's current status. Printing is offered whatever the status or
// permission; the other buttons follow invoices::actionsFor().
QList<QWidget *> InvoiceDetailsPage::actionsFor(const Json &data)
{
    m_data = data;
    const Json invoice = JsonRead::obj(data, "invoice");
    setTitle(u"فاتورة "_s + text_format::ltr(JsonRead::shown(invoice, "invoice_number")));
    // m_canPost is whatever parts() last stored; the permission is not asked for again here.
    const invoices::InvoiceActions offered = invoices::actionsFor(JsonRead::str(invoice, "status"), m_canPost);

    QList<QWidget *> controls;
    QPushButton *printButton = buttons::outlined(QString::fromUtf16(printLabel));
    printButton->setObjectName(QString::fromUtf16(printName));
    printButton->setIcon(icons::icon(u"print"_s, ZV::ink));
    // Bound apart from m_hold, so printing does not take part in the hold that the changing
    // buttons share.
    pdf_report::bindPrintButton(printButton, this, [this] { return print(); });
    controls << printButton;
    // The buttons that change the invoice: all held while one of them runs.
    const auto acting = [this, &controls](QPushButton *button, const char16_t *name, std::function<QCoro::Task<>()> run) {
        // controls is captured by reference, which works because this helper is only called before
        // the function returns. The run function itself is moved into the hold and outlives it.
        button->setObjectName(QString::fromUtf16(name));
        m_hold->bind(button, this, std::move(run));
        controls << button;
    };
    if (offered.post)
        acting(buttons::filled(QString::fromUtf16(postLabel)), postName, [this] { return post(); });
    if (offered.cancel)
        acting(buttons::outlined(QString::fromUtf16(cancelLabel)), cancelName, [this] { return cancel(); });
    if (offered.ret) {
        // The captures belong to the closure and not to the coroutine's frame, so they are read
        // only before the co_await. The QPointer turns null if the page is destroyed, and then
        // nothing is opened.
        acting(buttons::outlined(QString::fromUtf16(returnLabel)), returnName,
               [page = QPointer<InvoiceDetailsPage>(this), invoiceId = m_id]() -> QCoro::Task<> {
                   if (!page)
                       co_return;
                   auto pushing = resource_list::pushPage(page, new PurchaseReturnPage(page->gateway(), invoiceId));
                   co_await std::move(pushing);
               });
    }
    return controls;
}

// Builds the body from top to bottom: invoice card, price alerts, lines, payments, returns. The
// alerts, payments and returns appear only when there are some, while the lines table is there
// even without rows.
QList<QWidget *> InvoiceDetailsPage::parts(const Json &data)
{
    m_data = data;
    // Asked anew for each answer, before the returns table below decides whether to offer its
    // cancel buttons.
    m_canPost = permits(m_services, u"Post-purchase"_s);

    QList<QWidget *> blocks;
    const Json invoice = JsonRead::obj(data, "invoice");
    const Json &products = JsonRead::at(data, u"products"_s);

    // The invoice card: number and status, then its facts.
    auto *heading = new QWidget;
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(12);
    auto *number = new ElidedLabel(JsonRead::shown(invoice, "invoice_number"), ZV::headlineSm(), 1);
    number->setObjectName(u"invoiceNumber"_s);
    headingRow->addWidget(number);
    const StatusLabel status = invoiceStatus(JsonRead::shown(invoice, "status"));
    auto *chip = new StatusChip(status.label, status.tone);
    chip->setObjectName(u"invoiceStatus"_s);
    headingRow->addWidget(chip);
    headingRow->addStretch(1);
    QList<QWidget *> rows{heading};
    QList<std::pair<QString, QString>> facts{
        {u"تاريخ الفاتورة"_s, text_format::dateOnly(JsonRead::at(invoice, u"invoice_date"_s))},
        {u"الاستحقاق"_s, text_format::dateOnly(JsonRead::at(invoice, u"due_date"_s))},
        {u"الشروط"_s, termsLabel(JsonRead::shown(invoice, "terms"))},
        {u"المجموع"_s, money(invoice, "subtotal")},
        {u"الخصم"_s, money(invoice, "discount")},
        {u"الضريبة"_s, money(invoice, "tax_amount")},
        {u"الإجمالي"_s, money(invoice, "total")},
        {u"المتبقي"_s, money(data, "outstanding")},
    };
    // The stock document and the journal entry are listed only when the answer carries their
    // numbers. Notes are appended after them so that they stay last.
    if (const QString stock = JsonRead::shown(data, "stockNumber"); !stock.isEmpty())
        facts.append({u"مستند المخزون"_s, text_format::ltr(stock)});
    if (const QString entry = JsonRead::shown(data, "entryNumber"); !entry.isEmpty())
        facts.append({u"القيد المحاسبي"_s, text_format::ltr(entry)});
    facts.append({u"ملاحظات"_s, JsonRead::shown(invoice, "notes")});
    for (const auto &[label, value] : facts)
        rows << new InfoRow(label, value);
    ZvCard *card = DetailPage::card({}, rows);
    card->setObjectName(u"invoiceCard"_s);
    blocks << card;

    const QStringList alerts = invoices::alertTexts(data);
    if (!alerts.isEmpty()) {
        QList<QWidget *> lines{widgets::plainLabel(u"تنبيهات الأسعار"_s, ZV::titleMd().withColor(tone::text(Tone::pending)), widgets::Wrap::words)};
        for (const QString &alert : alerts)
            lines << widgets::plainLabel(alert, ZV::bodyMd(), widgets::Wrap::words);
        ZvCard *alertCard = DetailPage::card({}, lines);
        alertCard->setObjectName(u"priceAlerts"_s);
        blocks << alertCard;
    }

    // The product column captures its own copy of products, because the table can call it after
    // this function has returned and the reference into the answer may be gone.
    auto *lines = new ZvTable(
        {.columns = {column::strong(u"الصنف"_s, 4, [products](const Json &line) { return invoices::productName(products, line); }),
                     column::computed(u"الوحدة"_s, 1, [](const Json &line) { return JsonRead::shown(line, "unit_code"); }),
                     column::computed(
                         u"الكمية"_s, 1, [](const Json &line) { return text_format::qty(JsonRead::at(line, u"entered_qty"_s)); }, true),
                     column::computed(u"السعر"_s, 1, [](const Json &line) { return money(line, "unit_price"); }, true),
                     column::computed(u"الخصم"_s, 1, [](const Json &line) { return money(line, "discount"); }, true),
                     column::computed(u"الإجمالي"_s, 1, [](const Json &line) { return money(line, "line_total"); }, true)},
         .rows = JsonRead::rows(data, "lines")});
    lines->setObjectName(u"invoiceLines"_s);
    blocks << lines;

    const QList<Json> payments = JsonRead::rows(data, "payments");
    if (!payments.isEmpty()) {
        blocks << sectionHeading(u"المدفوعات"_s);
        auto *table = new ZvTable(
            {.columns = {column::strong(u"الرقم"_s, 1, [](const Json &row) { return JsonRead::shown(row, "number"); }),
                         column::computed(u"التاريخ"_s, 1, [](const Json &row) { return text_format::dateOnly(JsonRead::at(row, u"paid_at"_s)); }),
                         column::computed(u"الطريقة"_s, 1, [](const Json &row) { return paymentMethodLabel(JsonRead::shown(row, "method")); }),
                         column::computed(u"المبلغ"_s, 1, [](const Json &row) { return money(row, "amount"); }, true)},
             .rows = payments});
        table->setObjectName(u"invoicePayments"_s);
        blocks << table;
    }

    const QList<Json> returns = JsonRead::rows(data, "returns");
    if (!returns.isEmpty()) {
        blocks << sectionHeading(u"المرتجعات"_s);
        ZvTable::Spec spec{
            .columns = {column::strong(u"الرقم"_s, 1, [](const Json &row) { return JsonRead::shown(row, "number"); }),
                        column::computed(u"التاريخ"_s, 1, [](const Json &row) { return text_format::dateOnly(JsonRead::at(row, u"return_date"_s)); }),
                        column::computed(u"الإجمالي"_s, 1, [](const Json &row) { return money(row, "total"); }, true),
                        chipColumn(u"الحالة"_s, [](const Json &row) { return invoices::returnStatus(row); })},
            .rows = returns};
        // Without the permission the table gets no trailing column at all, rather than an empty
        // one.
        if (m_canPost) {
            spec.trailingWidth = 120;
            // Called per row: a return that is not posted gets no button. The row is copied into
            // the button's action, so a press acts on that return whatever happens to the list it
            // came from.
            spec.trailing = [this](const Json &row) -> QWidget * {
                if (!invoices::returnCancellable(row, m_canPost))
                    return nullptr;
                QPushButton *button = buttons::text(QString::fromUtf16(cancelLabel));
                button->setObjectName(QString::fromUtf16(cancelReturnName));
                AppTheme::setRole(button, "accent", u"error"_s);
                // Uses the same hold as the header's buttons, so cancelling a return and posting
                // or cancelling the invoice cannot be started side by side from this page.
                m_hold->bind(button, this, [this, row] { return cancelReturn(row); });
                return button;
            };
        }
        auto *table = new ZvTable(std::move(spec));
        table->setObjectName(u"invoiceReturns"_s);
        blocks << table;
    }
    return blocks;
}

// Asks first, then posts to the invoice's own path with /post added. The dialog says that the
// goods enter the stock and the accounting entry is recorded.
QCoro::Task<> InvoiceDetailsPage::post()
{
    const QString label = u"اعتماد فاتورة "_s + text_format::ltr(invoiceNumber());
    const QString path = m_path + u"/post"_s;
    const QString title = u"اعتماد الفاتورة"_s;
    const QString message = u"ستدخل البضاعة المخزن ويُسجَّل القيد المحاسبي."_s;
    const QString confirm = QString::fromUtf16(postLabel);
    const bool danger = false;
    auto acting = act(label, path, title, message, confirm, danger);
    co_await std::move(acting);
}

// Works like post() with /cancel as the suffix, but marks the dialog as dangerous, since it
// reverses the invoice's effect on stock and accounts.
QCoro::Task<> InvoiceDetailsPage::cancel()
{
    const QString label = u"إلغاء فاتورة "_s + text_format::ltr(invoiceNumber());
    const QString path = m_path + u"/cancel"_s;
    const QString title = u"إلغاء الفاتورة"_s;
    const QString message = u"سيُعكس أثرها على المخزن والحسابات."_s;
    const QString confirm = u"إلغاء الفاتورة"_s;
    const bool danger = true;
    auto acting = act(label, path, title, message, confirm, danger);
    co_await std::move(acting);
}

// Takes the row by value so that the coroutine owns it across its suspensions.
QCoro::Task<> InvoiceDetailsPage::cancelReturn(Json returnRow)
{
    // A row whose id cannot be read ends here, before a path is built or a request sent.
    const std::optional<RecordId> id = recordIdOrAlert(this, JsonRead::at(returnRow, u"id"_s));
    if (!id)
        co_return;
    const std::optional<QString> path = u"/admin/purchasing/returns/"_s + id->pathSegment() + u"/cancel"_s;
    // An empty title tells act() to skip the dialog, so this request goes out on the press itself.
    // The danger flag then has no effect, as only the dialog uses it.
    const QString none;
    const QString label = u"إلغاء مرتجع"_s;
    const QString target = *path;
    const bool danger = false;
    auto acting = act(label, target, none, none, none, danger);
    co_await std::move(acting);
}

// The common path of post(), cancel() and cancelReturn(). The texts are taken by value because
// they must last in the coroutine's frame while the dialog and the request are pending.
QCoro::Task<> InvoiceDetailsPage::act(QString label, QString path, QString confirmTitle, QString confirmMessage,
                                      QString confirmButton, bool danger)
{
    // The page can be destroyed while the dialog is open. The check after the wait must come
    // before this is used again, and both a vanished page and a refusal end without a request.
    QPointer<InvoiceDetailsPage> page(this);
    if (!confirmTitle.isEmpty()) {
        const widgets::ConfirmOptions options{.danger = danger};
        // The dialog takes button, message and title, the reverse of this function's own order.
        // All three are strings, so the compiler would not notice a swap.
        auto asking = widgets::confirmDialog(this, confirmButton, confirmMessage, confirmTitle, options);
        const bool confirmed = co_await std::move(asking);
        if (!page || !confirmed)
            co_return;
    }
    auto sending = form_kit::runAction(this, gateway(), {.label = label, .path = path});
    // Nothing of the page is touched after this wait, so no second check of the pointer is needed.
    co_await std::move(sending);
}

QCoro::Task<> InvoiceDetailsPage::print()
{
    // The report is built when printReport calls back with the company, from m_data as it is at
    // that moment. An answer that arrives between the press and the callback is therefore the one
    // printed.
    auto printing = pdf_report::printReport(this, m_services, [this](const std::optional<QString> &company) -> std::optional<PdfReportData> {
        return invoices::invoiceReport(m_data, company);
    });
    co_await std::move(printing);
}

} // namespace purchasing
