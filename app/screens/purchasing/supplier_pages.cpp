/*
 * Builds the supplier screens of purchasing: a dashboard of debts, a list with search and a debt
 * filter, a form to add or edit, and a details page with a statement that can be printed. The
 * functions in `suppliers` turn JSON answers and form state into text, queries, field lists and a
 * report without touching a widget, and the pages call them from their column and tile callbacks.
 * A tapped list row opens the details page, which in turn opens the form, an invoice or a payment
 * on top of itself. The details page keeps the latest answer in m_data and its range of days in
 * m_range; printing combines the two, so it goes ahead only while the view shows the answer for
 * its current target.
 */
#include "screens/purchasing/supplier_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "models/record_path.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/purchasing/invoice_details_page.h"
#include "screens/purchasing/invoice_form_page.h"
#include "screens/purchasing/payment_pages.h"
#include "screens/purchasing/purchasing_labels.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/search_box.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/date_range.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/record_save.h"
#include "widgets/forms/report_print.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/open_page.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/stat_tile.h"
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

// A value that does not come out of numberOf as a number counts as zero along with 0 itself.
// Callers use this to put a dash in the cell, so an unreadable debit and a debit of 0 look the
// same.
bool isZero(const Json &value)
{
    const Json number = JsonRead::numberOf(value);
    // The type test has to come first: get<double>() throws on a null or a string, and the short
    // circuit keeps it from being reached.
    return !number.is_number() || number.get<double>() == 0.0;
}

// Adapts a function returning a text and tone pair to the StatusLabel that computedChip wants, so
// that a caller can write both outcomes of a condition as plain pairs. The function is copied into
// the column and runs later, when cells are made, so it must not hold references to the caller's
// locals.
ZvColumn chipColumn(const QString &label, std::function<std::pair<QString, Tone>(const Json &)> chip)
{
    return column::computedChip(label, [chip](const Json &row) {
        const auto [text, tone] = chip(row);
        return column::StatusLabel{.label = text, .tone = tone};
    });
}

// A heading of a page's section.
QLabel *sectionHeading(const QString &text)
{
    return widgets::plainLabel(text, ZV::titleLg());
}

// Label-over-value columns of the debt ageing, in a wrapping card.
ZvCard *ageingCard(const Json &aging, const QList<std::pair<QString, const char *>> &buckets, const TextStyle &valueStyle)
{
    auto *content = new QWidget;
    auto *flow = new FlowLayout(content, 24, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    // Columns appear in the order of the list, so the caller decides how the ages run. A key is
    // used twice, to read the figure and to name its label.
    for (const auto &[label, key] : buckets) {
        auto *column = new QWidget;
        auto *stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        stack->addWidget(widgets::plainLabel(label, ZV::bodySm()));
        QLabel *value = widgets::plainLabel(suppliers::amount(aging, key), valueStyle);
        // For the key "d1_30" the label is named "aging_d1_30"; changing a key therefore also
        // changes the name under which the label can be found.
        value->setObjectName(u"aging_"_s + QString::fromLatin1(key));
        stack->addWidget(value);
        flow->addWidget(column);
    }
    auto *card = new ZvCard(content);
    card->setObjectName(u"agingCard"_s);
    return card;
}

// Puts the tiles in a holder that wraps them to the space there is. The holder has no parent here,
// so the caller must place it in a layout or a list of blocks that takes it over.
QWidget *tiles(const QList<StatTile *> &items, int width)
{
    auto *holder = new QWidget;
    auto *flow = new FlowLayout(holder, 16, 16);
    flow->setContentsMargins(0, 0, 0, 0);
    for (StatTile *tile : items) {
        // One fixed width for the whole set keeps the tiles in line when they wrap onto further
        // rows, whatever the length of their labels and figures.
        tile->setFixedWidth(width);
        flow->addWidget(tile);
    }
    return holder;
}

} // namespace

namespace suppliers {

// The search "  ali " with debtOnly set gives q=ali followed by debt=1. A search of blanks only
// with debtOnly off gives an empty query, which asks for the unfiltered list.
Query listQuery(const QString &search, bool debtOnly)
{
    Query query;
    const QString text = search.trimmed();
    if (!text.isEmpty())
        query.append({u"q"_s, text});
    if (debtOnly)
        query.append({u"debt"_s, u"1"_s});
    return query;
}

// Only the exact value "credit" leads to the credit text. A missing or unknown term reads as cash,
// and credit_days is then ignored even if it is set.
QString termsText(const Json &supplier)
{
    if (JsonRead::str(supplier, "default_terms") != u"credit"_s)
        return u"نقدي"_s;
    // The "0" is a fallback for a credit supplier without days, so the brackets still hold a
    // figure.
    return u"آجل ("_s + JsonRead::shown(supplier, "credit_days", u"0"_s) + u" يوماً)"_s;
}

// Differs from amount() only for zero. The debit and credit columns use this one, so the side a
// movement does not touch shows a dash, while the balance column uses amount() and still shows a
// zero balance as money.
QString statementAmount(const Json &value)
{
    return isZero(value) ? u"—"_s : text_format::money(value);
}

// The key is read as Latin-1, so it has to be a plain ASCII field name.
QString amount(const Json &object, const char *key)
{
    return text_format::money(JsonRead::at(object, QString::fromLatin1(key)));
}

// Works from its arguments alone, so the caller must pass a range that belongs to the answer;
// nothing here can tell whether the rows really cover `from` to `to`.
PdfReportData statementReport(const Json &data, const QString &from, const QString &to,
                              const std::optional<QString> &company)
{
    const Json supplier = JsonRead::obj(data, "supplier");
    const Json statement = JsonRead::obj(data, "statement");
    PdfReportData report;
    report.title = u"كشف حساب مورد"_s;
    report.header = company;
    report.subtitle = JsonRead::shown(supplier, "name");
    // An open end of the range leaves out its line: with a start day and no end day, the report
    // shows the start and then goes straight on to the opening balance.
    if (!from.isEmpty())
        report.meta.append({u"من"_s, from});
    if (!to.isEmpty())
        report.meta.append({u"إلى"_s, to});
    report.meta.append({u"رصيد أول المدة"_s, amount(statement, "opening")});
    // The headings, the cells appended for each row and numericColumns below are matched by
    // position alone. Adding or moving a column means changing all three.
    report.columns = {u"التاريخ"_s, u"البيان"_s, u"مدين"_s, u"دائن"_s, u"الرصيد"_s};
    for (const Json &row : JsonRead::rows(statement, "rows"))
        report.rows.append({JsonRead::shown(row, "date"),
                            JsonRead::shown(row, "description") + u' ' + JsonRead::shown(row, "number"),
                            statementAmount(JsonRead::at(row, u"debit"_s)), statementAmount(JsonRead::at(row, u"credit"_s)),
                            amount(row, "balance")});
    // The closing balance is read from the answer, like the opening one, and is not added up from
    // the rows, so paper and screen show the same figures.
    report.totals.append({u"رصيد آخر المدة"_s, amount(statement, "closing")});
    // Counted from zero: 2 is debit, 3 is credit and 4 is the balance.
    report.numericColumns = {2, 3, 4};
    return report;
}

// The keys are the field names of the supplier object itself. Editing hands that object over as
// the initial values, so a key that differs from the JSON name would leave its field without the
// stored value.
QList<FieldSpec> formFields(bool isNew)
{
    QList<FieldSpec> fields{
        {.key = u"name"_s, .label = u"اسم المورد"_s, .required = true},
        {.key = u"trade_name"_s, .label = u"الاسم التجاري"_s},
        {.key = u"tax_number"_s, .label = u"الرقم الضريبي"_s},
        {.key = u"phone"_s, .label = u"الهاتف"_s},
        {.key = u"contact_person"_s, .label = u"المسؤول"_s},
        {.key = u"address"_s, .label = u"العنوان"_s},
        {.key = u"default_terms"_s, .label = u"شروط الدفع"_s, .type = FieldType::select, .required = true,
         .options = {{u"cash"_s, u"نقدي"_s}, {u"credit"_s, u"آجل"_s}}},
        {.key = u"credit_days"_s, .label = u"أيام الائتمان"_s, .type = FieldType::number},
        {.key = u"credit_limit"_s, .label = u"حد الائتمان"_s, .type = FieldType::number},
    };
    // Added before the notes, so that the notes close the form in both cases. When an existing
    // supplier is edited the field is not there at all, and the form offers no way to alter the
    // opening balance.
    if (isNew)
        fields.append({.key = u"opening_balance"_s, .label = u"رصيد افتتاحي (مستحق له)"_s, .type = FieldType::number});
    fields.append({.key = u"notes"_s, .label = u"ملاحظات"_s, .type = FieldType::multiline, .fullWidth = true});
    return fields;
}

// An existing supplier is returned whole, including members for which the form has no field. A new
// one starts with cash terms, so the required select already has a choice.
Json formInitial(const Json &supplier)
{
    // The same is_object() test decides the title, the field list and the action label in
    // SupplierFormPage; keep them alike, or a form could open with an edit title and a new
    // supplier's fields.
    if (supplier.is_object())
        return supplier;
    Json initial = Json::object();
    initial["default_terms"] = "cash";
    return initial;
}

// The path is optional, and SupplierFormPage passes it on to submitTo as it is, without unwrapping
// it.
std::optional<QString> formPath(const Json &supplier)
{
    return recordSavePath(u"/admin/purchasing/suppliers"_s, supplier);
}

} // namespace suppliers

// ---- Purchasing dashboard ------------------------------------------------------------

PurchasingDashboardPage::PurchasingDashboardPage(PanelData &data, QWidget *parent)
    : ViewPage(data, u"لوحة المشتريات"_s, u"حتى "_s,
        {.path = u"/admin/purchasing"_s,
         .build = [this](const Json &data, ApiView &view) -> QWidget * {
             // Until an answer arrives the subtitle is only the opening word given to ViewPage;
             // each build replaces it with the word and the answer's own date.
             header()->setSubtitle(u"حتى "_s + text_format::ltr(JsonRead::shown(data, "asOf")));
             auto *body = new ScrollBody(8, 0, &view);
             const Json kpis = JsonRead::obj(data, "kpis");
             // Captures kpis by reference, which is fine only because the tiles are made at once,
             // inside this build. It must not be stored in a callback that runs later.
             auto tile = [&kpis](const QString &label, const char *key, const QString &icon, const QColor &color) {
                 auto *item = new StatTile(label, suppliers::amount(kpis, key), icon, color);
                 item->setObjectName(u"kpi_"_s + QString::fromLatin1(key));
                 return item;
             };
             body->add(tiles({tile(u"المستحق للموردين"_s, "outstanding", u"account_balance_wallet"_s, ZV::error),
                              tile(u"المتأخر"_s, "overdue", u"warning"_s, ZV::warning),
                              tile(u"يستحق خلال 7 أيام"_s, "due_next_7", u"event"_s, ZV::primary),
                              tile(u"يستحق خلال 30 يوماً"_s, "due_next_30", u"date_range"_s, ZV::primary),
                              tile(u"مشتريات الشهر"_s, "purchases_this_month", u"shopping_cart"_s, ZV::primary),
                              tile(u"مدفوع هذا الشهر"_s, "paid_this_month", u"payments"_s, ZV::success)},
                             260));
             body->add(sectionHeading(u"أعمار الديون"_s));
             // The buckets run from not yet due to more than 90 days late. The keys are the same
             // five as on the supplier's details page; the labels and the text size differ.
             body->add(ageingCard(JsonRead::obj(data, "aging"),
                                  {{u"غير مستحق"_s, "current"},
                                   {u"1-30 يوماً"_s, "d1_30"},
                                   {u"31-60"_s, "d31_60"},
                                   {u"61-90"_s, "d61_90"},
                                   {u"أكثر من 90"_s, "d90_plus"}},
                                  ZV::titleLg()));
             QLabel *largest = widgets::plainLabel(u"أكبر الموردين مستحقاً"_s, ZV::titleLg());
             body->add(largest);
             auto *top = new ZvTable(
                 {.columns = {column::strong(u"المورد"_s, 3, [](const Json &row) { return JsonRead::shown(row, "name"); }),
                              column::computed(
                                  u"المستحق"_s, 1, [](const Json &row) { return suppliers::amount(row, "outstanding"); },
                                  true)},
                  .rows = JsonRead::rows(data, "top_payable"),
                  .emptyText = u"لا توجد مستحقات"_s});
             top->setObjectName(u"topPayable"_s);
             body->add(top);
             body->add(sectionHeading(u"فواتير تستحق قريباً"_s));
             // Picks the first field unless it is null, otherwise the second, which may itself be
             // null. A row with a null "number" and an "invoice_number" of "P-17" shows "P-17". It
             // returns a reference into the row and not a copy, so the result may be used only
             // while that row lives.
             auto either = [](const Json &row, const char *first, const char *second) -> const Json & {
                 const Json &value = JsonRead::at(row, QString::fromLatin1(first));
                 return value.is_null() ? JsonRead::at(row, QString::fromLatin1(second)) : value;
             };
             // The cell callbacks capture `either` by value because they are kept in the table
             // after this build function has returned.
             auto *due = new ZvTable(
                 {.columns = {column::strong(u"الفاتورة"_s, 2,
                                         [either](const Json &row) {
                                             return JsonRead::shownText(either(row, "number", "invoice_number"));
                                         }),
                              column::computed(u"المورد"_s, 2,
                                        [either](const Json &row) { return JsonRead::shownText(either(row, "supplier", "name")); }),
                              column::computed(u"الاستحقاق"_s, 1,
                                        [either](const Json &row) { return text_format::dateOnly(either(row, "due", "due_date")); }),
                              column::computed(
                                  u"المتبقي"_s, 1, [](const Json &row) { return suppliers::amount(row, "outstanding"); },
                                  true)},
                  .rows = JsonRead::rows(data, "due_soon"),
                  .emptyText = u"لا توجد فواتير مستحقة قريباً"_s});
             due->setObjectName(u"dueSoon"_s);
             body->add(due);
             return body;
         }},
        parent)
{
    setObjectName(u"purchasingDashboard"_s);
    // Set once in the constructor and not with each answer, so the refresh button does not depend
    // on a load having succeeded.
    header()->setActions({makeRefreshButton()});
}

// ---- Suppliers list ------------------------------------------------------------------

SuppliersPage::SuppliersPage(AppServices &services, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"suppliersPage"_s);
    // A function and not a stored flag, so the permission is asked again whenever the columns are
    // made or an answer arrives. It holds `services` by reference, which therefore has to outlive
    // the page.
    const auto seesAmounts = [&services] { return permits(services, u"View-supplier-account"_s); };
    m_frame = new ListFrame(services,
        {.title = u"الموردون"_s,
         .path = u"/admin/purchasing/suppliers"_s,
         .rows = [](const Json &data) { return Paged{.rows = JsonRead::rows(data, "rows")}; },
         .emptyText = u"لا يوجد موردون"_s,
         .table =
             [this, seesAmounts](ZvTableSpec &spec) {
                 spec.columns = {
                     column::strong(u"المورد"_s, 3, [](const Json &row) { return JsonRead::shown(row, "name"); }),
                     column::computed(u"الهاتف"_s, 2,
                                      [](const Json &row) {
                                          // The empty test comes before ltr(), so a supplier
                                          // without a phone gets a dash and not an empty cell.
                                          const QString phone = JsonRead::shown(row, "phone");
                                          return phone.isEmpty() ? u"—"_s : text_format::ltr(phone);
                                      }),
                     chipColumn(u"الشروط"_s,
                                [](const Json &row) {
                                    // List rows carry the terms as "terms", while the supplier's
                                    // profile names them "default_terms". Here too, a value other
                                    // than "credit" reads as cash.
                                    return JsonRead::str(row, "terms") == u"credit"_s
                                               ? std::pair{u"آجل"_s, Tone::neutral}
                                               : std::pair{u"نقدي"_s, Tone::positive};
                                }),
                 };
                 // The amount columns go between the terms and the last invoice: five columns
                 // without the permission, seven with it. The list is built in order, so this
                 // block has to stay before the last two columns are added.
                 if (seesAmounts()) {
                     spec.columns << column::computed(
                         u"المستحق"_s, 1, [](const Json &row) { return suppliers::amount(row, "outstanding"); }, true);
                     // Filled in by hand because its cells are of two kinds, plain text or a chip,
                     // which the helpers used for the other columns do not mix.
                     ZvColumn overdue;
                     overdue.label = u"المتأخر"_s;
                     overdue.numeric = true;
                     overdue.cell = [](const Json &row) -> QWidget * {
                         // Zero, a value that is no number, and a negative figure all give a dash;
                         // 1200 gives a red chip. isZero() stands first so that the comparison is
                         // not reached for a value that cannot be read as a number.
                         if (isZero(JsonRead::at(row, u"overdue"_s))
                             || JsonRead::number(row, "overdue").get<double>() < 0)
                             return widgets::cellText(u"—"_s);
                         return new StatusChip(suppliers::amount(row, "overdue"), Tone::critical);
                     };
                     spec.columns << overdue;
                 }
                 spec.columns << column::computed(u"آخر فاتورة"_s, 1,
                                                  [](const Json &row) {
                                                      const QString day = JsonRead::shown(row, "last_invoice_date");
                                                      return day.isEmpty() ? u"—"_s : text_format::ltr(day);
                                                  })
                              << chipColumn(u"الحالة"_s, [](const Json &row) {
                                     // Only "active" counts as active; a missing or unknown status
                                     // shows as suspended.
                                     return JsonRead::str(row, "status") == u"active"_s
                                                ? std::pair{u"فعّال"_s, Tone::positive}
                                                : std::pair{u"موقوف"_s, Tone::neutral};
                                 });
                 spec.onRowTap = [this](const Json &row) {
                     // The id here is under "supplier_id", unlike the invoice rows of the details
                     // page, which use "id". When no id can be had, the tap ends without opening a
                     // page.
                     const std::optional<RecordId> id = recordIdOrAlert(this, JsonRead::at(row, u"supplier_id"_s));
                     if (!id)
                         return;
                     // The id is copied into the callback, so the new page does not depend on the
                     // tapped row, which may be gone after a reload.
                     openPage(this, [this, supplierId = id->value()] {
                         return new SupplierDetailsPage(m_frame->services(), supplierId);
                     });
                 };
             },
         .refresh = false,
         .actions = [this] { return actions(); },
         .onAnswer =
             [seesAmounts](const Json &data, ListFrame &frame) {
                 // Runs for each answer, so the totals follow the current filters' answer. Without
                 // the permission the subtitle is set to nothing, which keeps the totals hidden
                 // just as the amount columns are.
                 frame.header()->setSubtitle(seesAmounts() ? u"المستحق "_s + text_format::ltr(suppliers::amount(data, "totalOutstanding"))
                                                                 + u" · المتأخر "_s
                                                                 + text_format::ltr(suppliers::amount(data, "totalOverdue"))
                                                           : QString());
             },
         .create = ListFrame::Create{.label = u"مورد جديد"_s,
                                     .name = u"newSupplier"_s,
                                     .permission = u"Manage-supplier"_s,
                                     .page = [&data = services.data()] { return new SupplierFormPage(data); }}},
        this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

ApiView *SuppliersPage::view() const
{
    return m_frame->view();
}

QPushButton *SuppliersPage::newButton() const
{
    return m_frame->createButton();
}

PageHeader *SuppliersPage::header() const
{
    return m_frame->header();
}

ZvTable *SuppliersPage::table() const
{
    return m_frame->table();
}

// Makes new controls on each call and fills them from m_searchText and m_debtOnly, so the user's
// search and filter survive when the heading is built again. m_search and m_chip then point to the
// newest pair and, being QPointers, turn null once those widgets are deleted.
QList<QWidget *> SuppliersPage::actions()
{
    m_search = SearchBox::make(u"supplierSearch"_s, u"بحث"_s, 240, m_searchText, this, [this](const QString &text) {
        // The text is stored before apply(), which reads the members and not the search box.
        m_searchText = text;
        apply();
    });
    m_chip = buttons::chip(u"عليهم مستحقات"_s);
    m_chip->setObjectName(u"debtOnly"_s);
    m_chip->setCheckable(true);
    // The state is restored before toggled is connected. The other way round, rebuilding the
    // heading with the filter on would fire the signal and apply the filters again.
    m_chip->setChecked(m_debtOnly);
    connect(m_chip, &QPushButton::toggled, this, [this](bool on) {
        m_debtOnly = on;
        apply();
    });
    return {m_search.data(), m_chip.data()};
}

// Sends both conditions together, so changing the search keeps the debt filter and changing the
// filter keeps the search.
void SuppliersPage::apply()
{
    // As filters, so the search stays ahead of the debt flag.
    m_frame->setFilters(suppliers::listQuery(m_searchText, m_debtOnly));
}

// ---- Supplier form ---------------------------------------------------------------------

SupplierFormPage::SupplierFormPage(PanelData &gateway, Json supplier, QWidget *parent)
    : FormScreen(supplier.is_object() ? u"تعديل مورد"_s : u"مورد جديد"_s,
                 [&gateway, supplier](QWidget *, std::function<void()> close) -> QWidget * {
                     // The enclosing callback owns a copy of the supplier but only a reference to
                     // the gateway, so the gateway must live as long as the form can submit.
                     const std::optional<QString> path = suppliers::formPath(supplier);
                     const bool isNew = !supplier.is_object();
                     return new FormPanel({
                         .fields = suppliers::formFields(isNew),
                         .initial = suppliers::formInitial(supplier),
                         .onSubmit = records::submitTo(gateway, u"POST"_s, path, isNew ? u"إضافة مورد"_s : u"تعديل مورد"_s),
                         .onDone = [close](const SubmitResult &) { close(); },
                     });
                 },
                 parent)
{
    setObjectName(u"supplierForm"_s);
}

// Null when the form on the screen is not a FormPanel.
FormPanel *SupplierFormPage::panel() const { return qobject_cast<FormPanel *>(form()); }

// ---- Supplier details ---------------------------------------------------------------------

SupplierDetailsPage::SupplierDetailsPage(AppServices &services, qint64 supplierId, QWidget *parent)
    : DetailPage(services.data(), {.title = QString(),
                        .path = records::recordPath(u"/admin/purchasing/suppliers"_s, supplierId),
                        .parts = [this](const Json &data, DetailPage &) { return parts(data); },
                        .actions = [this](const Json &data, DetailPage &) { return actionsFor(data); },
                        .subtitleOf = [](const Json &data) { return JsonRead::shown(JsonRead::obj(data, "supplier"), "trade_name"); }},
                       parent),
      m_services(services), m_supplierId(supplierId), m_path(records::recordPath(u"/admin/purchasing/suppliers"_s, supplierId)),
      m_range(new DateRange({.from = u"statementFrom"_s, .to = u"statementTo"_s}, this))
{
    // The callbacks given to DetailPage capture `this` before m_range, m_data and m_hold exist,
    // since a base is constructed ahead of the members. They use those members, so they may run
    // only after this constructor's initialisers are done.
    setObjectName(u"supplierDetails"_s);
    // A new range changes only the view's query. The statement itself is replaced when the answer
    // comes and parts() builds the blocks again.
    connect(m_range, &DateRange::changed, this, [this] { view()->setQuery(m_range->query()); });
    // The statement prints only the range on its buttons: not the previous
    // range's rows while a new one loads, nor after it could not be had.
    connect(view(), &ApiView::settled, this, [this] { refreshPrint(); });
    // This signal turns printing off as soon as the view is pointed elsewhere; the one above
    // decides again when the load has ended, well or badly.
    connect(view(), &ApiView::targetChanged, this, [this] { refreshPrint(); });
}

QString SupplierDetailsPage::from() const { return m_range->from(); }
QString SupplierDetailsPage::to() const { return m_range->to(); }

// Looks the button up by name because parts() makes a new one with each answer, and a stored
// pointer would go stale. With no statement in the answer there is no such button, and the loop
// does nothing.
void SupplierDetailsPage::refreshPrint()
{
    const bool current = view()->showsCurrent();
    for (auto *button : findChildren<QPushButton *>(u"printStatement"_s))
        button->setEnabled(current);
}

// Builds the heading's buttons for one answer. Each permission is tested by itself, so the buttons
// can appear in different combinations, in the fixed order of edit, status, invoice and payment.
QList<QWidget *> SupplierDetailsPage::actionsFor(const Json &data)
{
    // Stored here as well as in parts(), so shown() is up to date whichever of the two runs first.
    m_data = data;
    const Json supplier = JsonRead::obj(data, "supplier");
    // The page is constructed with an empty title; the supplier's name is known only from the
    // answer.
    setTitle(JsonRead::shown(supplier, "name"));
    QList<QWidget *> controls;
    // A button that opens a page on top of this one.
    const auto opener = [this, &controls](QPushButton *button, const QString &name, std::function<QWidget *()> make) {
        button->setObjectName(name);
        // `make` runs on the click and not now, so each press builds a new page and nothing is
        // created for a button that is not pressed.
        connect(button, &QPushButton::clicked, this, [this, make] { openPage(this, make); });
        controls << button;
    };
    if (permits(m_services, u"Manage-supplier"_s)) {
        // The form gets a copy of the supplier as it was when this button was drawn, so it starts
        // from the values then on the page.
        opener(buttons::outlined(u"تعديل"_s), u"editSupplier"_s, [&data = gateway(), supplier] {
            return new SupplierFormPage(data, supplier);
        });
        const bool active = JsonRead::str(supplier, "status") == u"active"_s;
        // The label names the action and not the state: an active supplier gets the button that
        // suspends.
        QPushButton *status = buttons::outlined(active ? u"إيقاف"_s : u"تفعيل"_s);
        status->setObjectName(u"supplierStatus"_s);
        // The callback carries the same supplier that chose the label, so a press does what the
        // button says even if m_data has changed since.
        m_hold->bind(status, this, [this, supplier] { return setStatus(supplier); });
        controls << status;
    }
    // Copied to a local so that the callbacks below can hold the number itself and need not
    // capture the page.
    const qint64 supplierId = m_supplierId;
    if (permits(m_services, u"Post-purchase"_s))
        opener(buttons::outlined(u"فاتورة شراء"_s), u"newInvoice"_s, [&services = m_services, supplierId] {
            return new InvoiceFormPage(services, supplierId);
        });
    if (permits(m_services, u"Pay-supplier"_s))
        opener(buttons::filled(u"تسجيل سداد"_s), u"paySupplier"_s, [&data = gateway(), supplierId] {
            return new PaymentFormPage(data, supplierId);
        });
    return controls;
}

// Takes the supplier by value on purpose: a coroutine keeps its own copy across the wait, where a
// reference could outlive the object it was given.
QCoro::Task<> SupplierDetailsPage::setStatus(Json supplier)
{
    const bool active = JsonRead::str(supplier, "status") == u"active"_s;
    const QString label = active ? u"إيقاف مورد"_s : u"تفعيل مورد"_s;
    // The direction comes from the stored status: "active" posts to the path ending in /suspend,
    // and a different or missing status to the one ending in /activate.
    const QString path = m_path + (active ? u"/suspend"_s : u"/activate"_s);
    auto sending = form_kit::runAction(this, gateway(), {.label = label, .path = path});
    // A QCoro task can be moved but not copied, hence the move from the named local.
    co_await std::move(sending);
}

// Builds the page's blocks for one answer, top to bottom in the order they are added. Totals with
// ageing, the statement and the payments are left out when the answer has none; the profile and
// the latest invoices are there each time.
QList<QWidget *> SupplierDetailsPage::parts(const Json &data)
{
    // print() reads this copy later, after `data` itself may be gone.
    m_data = data;
    QList<QWidget *> blocks;
    const Json supplier = JsonRead::obj(data, "supplier");
    blocks << DetailPage::infoCard({}, {{u"الهاتف"_s, text_format::ltr(JsonRead::shown(supplier, "phone"))},
                                        {u"الرقم الضريبي"_s, text_format::ltr(JsonRead::shown(supplier, "tax_number"))},
                                        {u"المسؤول"_s, JsonRead::shown(supplier, "contact_person")},
                                        {u"العنوان"_s, JsonRead::shown(supplier, "address")},
                                        {u"شروط الدفع"_s, suppliers::termsText(supplier)},
                                        {u"حد الائتمان"_s, JsonRead::shown(supplier, "credit_limit")}});

    const Json stats = JsonRead::obj(data, "stats");
    // The ageing card depends on "stats" too: an answer with "aging" but without "stats" shows
    // neither.
    if (!stats.empty()) {
        auto tile = [&stats](const QString &label, const char *key, const QString &icon, const QColor &color) {
            auto *item = new StatTile(label, suppliers::amount(stats, key), icon, color);
            item->setObjectName(u"stat_"_s + QString::fromLatin1(key));
            return item;
        };
        blocks << tiles({tile(u"المستحق"_s, "outstanding", u"account_balance_wallet"_s, ZV::error),
                         tile(u"إجمالي المشتريات"_s, "total_purchases", u"shopping_cart"_s, ZV::primary),
                         tile(u"إجمالي المدفوع"_s, "total_paid", u"payments"_s, ZV::success),
                         tile(u"المرتجعات"_s, "total_returns", u"assignment_return"_s, ZV::warning)},
                        250);
        blocks << ageingCard(JsonRead::obj(data, "aging"),
                             {{u"غير مستحق"_s, "current"},
                              {u"1-30"_s, "d1_30"},
                              {u"31-60"_s, "d31_60"},
                              {u"61-90"_s, "d61_90"},
                              {u"+90"_s, "d90_plus"}},
                             ZV::titleMd());
    }

    const Json statement = JsonRead::obj(data, "statement");
    if (!statement.empty()) {
        auto *bar = new QWidget;
        bar->setObjectName(u"statementBar"_s);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 16, 0, 0);
        // The stretch of 1 gives the heading the spare width and moves the range and print buttons
        // to the far end.
        row->addWidget(sectionHeading(u"كشف الحساب"_s), 1);
        for (QWidget *button : m_range->buttons())
            row->addWidget(button);
        QPushButton *printButton = buttons::filled(u"طباعة"_s);
        printButton->setObjectName(u"printStatement"_s);
        printButton->setIcon(icons::icon(u"print"_s, Qt::white));
        pdf_report::bindPrintButton(printButton, this, [this] { return print(); });
        // Built with the answer, before the view counts it as shown: enabled once it settles.
        printButton->setEnabled(false);
        row->addWidget(printButton);
        blocks << bar;
        // The name goes on the label inside the card and not on the card, so a lookup of "opening"
        // or "closing" finds the text itself.
        auto balanceCard = [](const QString &text, const QString &name) {
            QLabel *label = widgets::plainLabel(text, ZV::titleMd());
            label->setObjectName(name);
            return new ZvCard(label, QMargins(12, 12, 12, 12));
        };
        blocks << balanceCard(u"رصيد أول المدة: "_s + text_format::ltr(suppliers::amount(statement, "opening")), u"opening"_s);
        auto *table = new ZvTable(
            {.columns = {column::computed(u"التاريخ"_s, 1, [](const Json &row) { return text_format::ltr(JsonRead::shown(row, "date")); }),
                         column::computed(u"البيان"_s, 3,
                                   [](const Json &row) {
                                       // Joined in the same way as in
                                       // suppliers::statementReport(); change both together, or
                                       // the printed description will differ from the one on
                                       // screen.
                                       return JsonRead::shown(row, "description") + u' ' + JsonRead::shown(row, "number");
                                   }),
                         column::computed(
                             u"مدين"_s, 1, [](const Json &row) { return suppliers::statementAmount(JsonRead::at(row, u"debit"_s)); },
                             true),
                         column::computed(
                             u"دائن"_s, 1, [](const Json &row) { return suppliers::statementAmount(JsonRead::at(row, u"credit"_s)); },
                             true),
                         {.label = u"الرصيد"_s,
                          .cell = [](const Json &row) -> QWidget * {
                              // Uses amount() and not statementAmount(), so a balance that comes
                              // down to zero is still shown as a figure.
                              return widgets::cellText(suppliers::amount(row, "balance"), {.strong = true});
                          },
                          .numeric = true}},
             .rows = JsonRead::rows(statement, "rows"),
             .emptyText = u"لا توجد حركات في هذه الفترة"_s});
        table->setObjectName(u"statement"_s);
        blocks << table;
        blocks << balanceCard(u"رصيد آخر المدة: "_s + text_format::ltr(suppliers::amount(statement, "closing")), u"closing"_s);
    }

    QLabel *latest = sectionHeading(u"آخر الفواتير"_s);
    latest->setContentsMargins(0, 16, 0, 0);
    blocks << latest;
    auto *invoices = new ZvTable(
        {.columns = {column::strong(u"الفاتورة"_s, 2, [](const Json &row) { return JsonRead::shown(row, "invoice_number"); }),
                     column::computed(u"التاريخ"_s, 1, [](const Json &row) { return text_format::dateOnly(JsonRead::at(row, u"invoice_date"_s)); }),
                     column::computed(u"الشروط"_s, 1, [](const Json &row) { return termsLabel(JsonRead::shown(row, "terms")); }),
                     column::computed(u"الإجمالي"_s, 1, [](const Json &row) { return suppliers::amount(row, "total"); }, true),
                     chipColumn(u"الحالة"_s,
                                [](const Json &row) {
                                    // Splits the shared status label into the pair that
                                    // chipColumn() expects.
                                    const StatusLabel status = invoiceStatus(JsonRead::shown(row, "status"));
                                    return std::pair{status.label, status.tone};
                                })},
         .rows = JsonRead::rows(data, "invoices"),
         .emptyText = u"لا توجد فواتير"_s});
    invoices->setObjectName(u"latestInvoices"_s);
    invoices->setOnRowTap([this](const Json &row) {
        const std::optional<RecordId> id = recordIdOrAlert(this, JsonRead::at(row, u"id"_s));
        if (!id)
            return;
        // The invoice id is copied, but the services are reached through `this`, so the callback
        // relies on the details page still being there when it runs.
        openPage(this, [this, invoiceId = id->value()] { return new InvoiceDetailsPage(m_services, invoiceId); });
    });
    blocks << invoices;

    const QList<Json> payments = JsonRead::rows(data, "payments");
    // The heading and the table go together, and with no payments neither is made. That is why
    // this table, unlike the others here, has no text for an empty state.
    if (!payments.isEmpty()) {
        QLabel *paid = sectionHeading(u"آخر المدفوعات"_s);
        paid->setContentsMargins(0, 16, 0, 0);
        blocks << paid;
        auto *table = new ZvTable(
            {.columns = {column::strong(u"الرقم"_s, 2, [](const Json &row) { return JsonRead::shown(row, "number"); }),
                         column::computed(u"التاريخ"_s, 1, [](const Json &row) { return text_format::dateOnly(JsonRead::at(row, u"paid_at"_s)); }),
                         column::computed(u"الطريقة"_s, 1,
                                   [](const Json &row) { return paymentMethodLabel(JsonRead::shown(row, "method")); }),
                         column::computed(u"المبلغ"_s, 1, [](const Json &row) { return suppliers::amount(row, "amount"); }, true),
                         chipColumn(u"الحالة"_s, [](const Json &row) { return payments::status(row); })},
             .rows = payments});
        table->setObjectName(u"latestPayments"_s);
        blocks << table;
    }
    return blocks;
}

// The report is put together in the callback, once the company text is handed in, and not at the
// press. The answer and the range are therefore read at the same moment and fit each other.
QCoro::Task<> SupplierDetailsPage::print()
{
    auto printing = pdf_report::printReport(this, m_services, [this](const std::optional<QString> &company) -> std::optional<PdfReportData> {
        // Checked again although the button is disabled while loading: the range may have changed
        // between the press and this call. Returning no report then keeps the old rows from being
        // printed under the new dates.
        if (!view()->showsCurrent())
            return std::nullopt;
        return suppliers::statementReport(m_data, m_range->from(), m_range->to(), company);
    });
    co_await std::move(printing);
}

} // namespace purchasing
