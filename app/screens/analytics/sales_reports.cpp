/*
 * Turns JSON answers about a subscriber's sales into the widgets that show them: filter bars,
 * tables, figure tiles and cards. A report page hands its answer to a builder, one of the Items
 * functions below, which reads the JSON by path and returns a list of new widgets. Cells and tap
 * handlers are lambdas that may run after the builder has returned, so they copy the values they
 * need and hold PanelData by reference, which has to outlive them. An invoice row leads to a page
 * of its own, a merchant row to a dialog filled from the row already loaded, and a receipt cell to
 * the receipt dialog.
 */
#include "screens/analytics/sales_reports.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "models/analytics_figures.h"
#include "models/json_read.h"
#include "models/paged.h"
#include "models/record_id.h"
#include "models/text_format.h"
#include "screens/analytics/analytics_pages.h"
#include "screens/analytics/kit/base64_thumb.h"
#include "screens/analytics/kit/kit.h"
#include "screens/analytics/kit/report_filter_bar.h"
#include "screens/analytics/kit/report_page.h"
#include "screens/analytics/kit/section_card.h"
#include "screens/analytics/kit/server_table.h"
#include "screens/analytics/kit/stat_wrap.h"
#include "screens/analytics/receipt_dialog.h"
#include "services/query_string.h"
#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"
#include "widgets/forms/record_save.h"

using namespace Qt::StringLiterals;

namespace analytics {

namespace {

const QString dash = u"—"_s;
const QString unknown = u"غير محدد"_s;

QString moneyOf(const Json &value) { return text_format::money(value); }
QString qtyOf(const Json &value) { return text_format::qty(value); }

// Reads nested lists through Paged, as customerBody and merchantTypes do, so that a list is
// understood the same way wherever it sits in the answer.
QList<Json> rowsOf(const Json &json, const QString &path)
{
    return Paged::from(JsonRead::at(json, path)).rows;
}

// Builds a parentless column; addWidget makes each part a child of the box, so deleting the box
// deletes the parts too. Their order matters to customerBody, which later inserts gaps by
// position.
QWidget *stack(QList<QWidget *> parts, int spacing = 0)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    // A new layout takes its margins from the style, which would indent nested stacks further at
    // each level. A caller that wants an outer gap sets it afterwards, as the weekly schedule
    // does.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *part : parts)
        layout->addWidget(part);
    return box;
}

QWidget *infoRows(const QList<std::pair<QString, QString>> &rows)
{
    QList<QWidget *> parts;
    for (const auto &[label, value] : rows)
        parts << new InfoRow(label, value);
    return stack(parts);
}

QLabel *heading(const QString &text)
{
    return widgets::plainLabel(text, ZV::titleMd());
}

ZvTable *table(QList<ZvColumn> columns, QList<Json> rows, const QString &emptyText,
               ZvTable::RowAction onRowTap = {})
{
    // Columns, rows and handler arrive by value so that they can be moved into the spec. Without a
    // handler onRowTap stays empty.
    ZvTableSpec spec;
    spec.columns = std::move(columns);
    spec.rows = std::move(rows);
    spec.emptyText = emptyText;
    spec.onRowTap = std::move(onRowTap);
    return new ZvTable(spec);
}

QWidget *tile(const QString &label, const QString &value, const QString &icon, const QColor &color)
{
    return new StatTile(label, value, icon, color);
}

ZvColumn moneyColumn(const QString &key, const QString &label, int flex = 1)
{
    return column::money(key, label, flex);
}

ZvColumn textColumn(const QString &key, const QString &label, int flex, const QString &absent)
{
    return column::firstOf({key}, label, flex, absent);
}

// A value the whole answer gives every row, such as the representative's car.
ZvColumn sameOnEveryRow(const QString &label, const QString &value)
{
    // The row is ignored; the text is captured by value because the column outlives the local
    // string it was made from.
    return column::computed(label, 1, [value](const Json &) { return value; });
}

// Today's visits and the merchant dialog both build their chip here, so one status has the same
// label and tone in both places.
column::StatusLabel visitChip(const Json &status)
{
    return {JsonRead::text(status), kit::visitStatusLabel(status), kit::visitTone(status)};
}

void openInvoice(QWidget *context, PanelData &data, qint64 subscriptionId, const Json &row)
{
    // The row supplies only the id; the factory turns the id it is given into the details page. It
    // holds `data` by reference, so PanelData must live as long as the factory does.
    kit::openInvoice(context, JsonRead::at(row, u"id"_s), [&data, subscriptionId](qint64 invoiceId) -> QWidget * {
        return new InvoiceDetailsPage(data, subscriptionId, invoiceId);
    });
}

// ---- invoices ---------------------------------------------------------------

QList<QWidget *> invoicesItems(QWidget *context, const Json &json, const ReportQuery &query, PanelData &data,
                               qint64 subscriptionId)
{
    const QList<FilterField> fields{
        {u"invoice_number"_s, u"رقم الفاتورة"_s, FilterKind::text},
        {u"date"_s, u"التاريخ"_s, FilterKind::date},
        {u"status"_s, u"الحالة"_s, FilterKind::choice, {{u"paid"_s, u"مسددة"_s}, {u"unpaid"_s, u"عليها متبقي"_s}}},
    };
    // The car belongs to the representative and not to an invoice, so it is read once here and
    // repeated in each row through sameOnEveryRow.
    const QString vehicle = kit::textOr(json, u"rep.vehicle_number"_s, dash);
    const QString plate = kit::textOr(json, u"rep.plate_number"_s, dash);
    const QList<ZvColumn> columns{
        column::strongFirstOf({u"invoice_number"_s}, u"رقم الفاتورة"_s, 2),
        textColumn(u"customer.name"_s, u"اسم التاجر"_s, 2, dash),
        moneyColumn(u"total"_s, u"الاجمالى"_s),
        moneyColumn(u"paid"_s, u"المدفوع"_s),
        moneyColumn(u"debt"_s, u"المتبقي"_s),
        moneyColumn(u"discount"_s, u"الخصم"_s),
        column::date(u"date"_s, u"التاريخ"_s),
        sameOnEveryRow(u"رقم السيارة"_s, vehicle),
        sameOnEveryRow(u"لوحة السيارة"_s, plate),
        textColumn(u"note"_s, u"الملحوظة"_s, 2, dash),
    };
    // QPointer becomes null when the page is destroyed, so a tap handled after that does nothing
    // instead of using a dead widget.
    QPointer<QWidget> page(context);
    auto onRow = [page, &data, subscriptionId](const Json &row) {
        if (page)
            openInvoice(page, data, subscriptionId, row);
    };
    return {new FilterBar(fields, query),
            new ServerTable(JsonRead::at(json, u"invoices"_s), query, columns, u"لا توجد نتائج"_s, onRow)};
}

// ---- one invoice --------------------------------------------------------------

QList<QWidget *> invoiceItems(const Json &json)
{
    // Items, returns and collections are all nested in this one object, so the cards below need no
    // further request.
    const Json &invoice = JsonRead::at(json, u"invoice"_s);
    QList<std::pair<QString, QString>> head{
        {u"اسم التاجر"_s, kit::textOr(invoice, u"customer.name"_s, dash)},
        {u"الهاتف"_s, kit::textOr(invoice, u"customer.phone"_s, dash)},
        {u"التاريخ"_s, text_format::dateOnly(JsonRead::at(invoice, u"date"_s))},
        {u"طريقة الدفع"_s, kit::paymentLabel(JsonRead::at(invoice, u"payment_method"_s))},
        {u"الإجمالي"_s, moneyOf(JsonRead::at(invoice, u"total"_s))},
        {u"المدفوع"_s, moneyOf(JsonRead::at(invoice, u"paid"_s))},
        {u"المتبقي"_s, moneyOf(JsonRead::at(invoice, u"debt"_s))},
        {u"الخصم"_s, moneyOf(JsonRead::at(invoice, u"discount"_s))},
        {u"الضريبة"_s, moneyOf(JsonRead::at(invoice, u"tax_amount"_s))},
    };
    const Json &note = JsonRead::at(invoice, u"note"_s);
    // A text, or its translation; a number or a flag is no note.
    if (const QString text = note.is_string() || note.is_object() ? JsonRead::shownText(note) : QString(); !text.isEmpty())
        head.append({u"الملاحظة"_s, text});

    // Product name and unit name each list two paths, the field on the item itself ahead of the
    // one in the nested product or unit.
    const QList<ZvColumn> items{
        {.label = u"الصورة"_s,
         .cell = [](const Json &row) -> QWidget * { return new Base64Thumb(JsonRead::at(row, u"product.image_blob"_s), 40); },
         .flex = 1},
        column::strongFirstOf({u"product_name"_s, u"product.name"_s}, u"اسم المنتج"_s, 3),
        column::qty(u"quantity"_s, u"الكمية"_s),
        column::firstOf({u"unit_name"_s, u"unit.name"_s}, u"الوحدة"_s, 1, dash),
        moneyColumn(u"price"_s, u"السعر"_s),
        moneyColumn(u"total"_s, u"الاجمالي"_s),
        column::flagChip(u"is_gift"_s, u"هدية"_s, {u"1"_s, u"هدية"_s, Tone::positive}),
    };
    const QList<ZvColumn> returns{
        column::firstOf({u"product_name"_s, u"product.name"_s}, u"اسم المنتج"_s, 3, dash),
        column::qty(u"quantity"_s, u"الكمية المرتجعة"_s),
        moneyColumn(u"price"_s, u"السعر"_s),
        moneyColumn(u"total"_s, u"الاجمالي"_s),
        column::date(u"date"_s, u"تاريخ المرتجع"_s),
    };
    // The last column tells only whether a receipt exists: null gives the dash, any other value
    // the word for "attached". The receipt cannot be opened from here.
    const QList<ZvColumn> collections{
        moneyColumn(u"amount_received"_s, u"المبلغ المحصل"_s),
        column::computed(u"طريقة الدفع"_s, 1, [](const Json &row) { return kit::paymentLabel(JsonRead::at(row, u"payment_method"_s)); }),
        column::date(u"date"_s, u"تاريخ التحصيل"_s),
        column::computed(u"سند السداد"_s, 1,
                         [](const Json &row) { return JsonRead::at(row, u"payment_receipt"_s).is_null() ? dash : u"مرفق"_s; }),
    };
    // The four cards are made even when their lists are empty; each table then shows its own empty
    // text. A missing invoice number falls back to an empty string, which leaves just the label in
    // the card's title.
    return {
        new SectionCard(u"رقم الفاتورة: "_s + text_format::ltr(kit::textOr(invoice, u"invoice_number"_s, {})), infoRows(head)),
        new SectionCard(u"بنود الفاتورة"_s, table(items, rowsOf(invoice, u"items"_s), u"لا توجد بيانات"_s)),
        new SectionCard(u"المرتجعات"_s, table(returns, rowsOf(invoice, u"returns"_s), u"لا توجد مرتجعات"_s)),
        new SectionCard(u"سجل التحصيلات"_s,
                        table(collections, rowsOf(invoice, u"collections"_s), u"لا توجد تحصيلات"_s)),
    };
}

// ---- merchants ----------------------------------------------------------------

QList<Opt> merchantTypes(const Json &types)
{
    // An option pairs the id as text with the name to show: a type with id 3 becomes "3" beside
    // its name. The list passes through filter::unique before it reaches the bar.
    QList<Opt> options;
    for (const Json &type : Paged::from(types).rows)
        options.append({JsonRead::str(type, "id"), JsonRead::shown(type, "name")});
    return filter::unique(options);
}

QList<QWidget *> customersItems(QWidget *context, const Json &json, const ReportQuery &query)
{
    // Governorates, cities and merchant types are offered as the answer lists them; only location
    // and debt have choices fixed in the code.
    const Json &options = JsonRead::at(json, u"options"_s);
    const QList<FilterField> fields{
        {u"q"_s, u"بحث"_s, FilterKind::text},
        {u"governorate"_s, u"المحافظة"_s, FilterKind::choice, filter::names(JsonRead::at(options, u"governorates"_s))},
        {u"city"_s, u"المدينة"_s, FilterKind::choice, filter::names(JsonRead::at(options, u"cities"_s))},
        {u"merchant_type_id"_s, u"نوع التاجر"_s, FilterKind::choice, merchantTypes(JsonRead::at(options, u"merchantTypes"_s))},
        {u"location"_s, u"الموقع"_s, FilterKind::choice, {{u"with"_s, u"له موقع"_s}, {u"without"_s, u"بدون موقع"_s}}},
        {u"debt"_s, u"المديونية"_s, FilterKind::choice, {{u"due"_s, u"عليهم مديونية"_s}, {u"settled"_s, u"مسددون"_s}}},
    };
    // Makes a cell function for one amount: a merchant with invoices whose "total" is 100 and 50
    // shows 150. The inner lambda keeps the bare pointer `key` after sumOf returns, so pass string
    // literals, which live as long as the program; a pointer into a temporary string would dangle.
    const auto sumOf = [](const char *key) {
        return [key](const Json &row) { return text_format::ltr(moneyOf(Json(sales_reports::_sum(JsonRead::at(row, u"invoices"_s), key)))); };
    };
    const QList<ZvColumn> columns{
        column::strongFirstOf({u"name"_s}, u"اسم التاجر"_s, 2),
        textColumn(u"phone"_s, u"الهاتف"_s, 2, dash),
        column::computed(u"اجمالى الفواتير"_s, 1, sumOf("total"), true),
        column::computed(u"المدفوع"_s, 1, sumOf("paid"), true),
        column::computed(u"المتبقي"_s, 1, sumOf("debt"), true),
    };
    // Copied out of the answer and again into the handler, because a tap can come after this
    // function, and its reference to `json`, are gone.
    const Json typesById = JsonRead::at(json, u"typesById"_s);
    QPointer<QWidget> page(context);
    auto onRow = [page, typesById](const Json &row) {
        if (page)
            CustomersReportPage::_showCustomer(page, row, typesById);
    };
    return {new FilterBar(fields, query),
            new ServerTable(JsonRead::at(json, u"customers"_s), query, columns, u"لا توجد نتائج"_s, onRow)};
}

// ---- visits -----------------------------------------------------------------------

QList<QWidget *> routesItems(const Json &json)
{
    const Json &stats = JsonRead::at(json, u"visitStats"_s);
    // Captures `stats` by reference, which is fine while it is called only inside this function; a
    // cell or handler that is kept for later must not use it.
    const auto figure = [&stats](const char *key) { return qtyOf(JsonRead::number(stats, key)); };
    // The figures are the server's own: the completion percentage is not worked out from the
    // planned and completed visits beside it. Its sign is joined on before ltr, so that 75 and "%"
    // stay together as one left-to-right piece in the Arabic text.
    auto *month = new StatWrap({tile(u"إجمالي الزيارات المخططة"_s, figure("totalPlannedVisits"), u"event_note"_s, ZV::primary),
                                tile(u"الزيارات المنجزة"_s, figure("totalVisits"), u"task_alt"_s, ZV::success),
                                tile(u"نسبة الإنجاز"_s, text_format::ltr(figure("completionPercentage") + u"%"_s),
                                     u"percent"_s, ZV::primary),
                                tile(u"تم البيع"_s, figure("positiveVisits"), u"shopping_bag"_s, ZV::success),
                                tile(u"لا يحتاج"_s, figure("negativeVisits"), u"do_not_disturb"_s, ZV::error),
                                tile(u"المحل مغلق"_s, figure("closedVisits"), u"storefront"_s, ZV::warning)},
                               230);

    const QList<Json> today = rowsOf(json, u"todayVisits"_s);
    // A day without visits gets a plain sentence in place of a table, so the table below is only
    // built with at least one row.
    QWidget *todayBody = nullptr;
    if (today.isEmpty()) {
        todayBody = widgets::plainLabel(u"لا توجد زيارات مجدولة لليوم"_s, ZV::bodyMd().withColor(ZV::ink), widgets::Wrap::words);
    } else {
        // Name, phone and sales are read through _customer, since a row may hold a nested customer
        // or be the customer itself. The visit status is read from the row in both cases.
        const QList<ZvColumn> columns{
            column::strong(u"العميل"_s, 2,
                           [](const Json &row) { return kit::textOr(RoutesReportPage::_customer(row), u"name"_s, unknown); }),
            column::computed(u"رقم الهاتف"_s, 1,
                             [](const Json &row) { return kit::textOr(RoutesReportPage::_customer(row), u"phone"_s, unknown); }),
            column::computedChip(u"حالة الزيارة"_s, [](const Json &row) { return visitChip(JsonRead::at(row, u"visit_status"_s)); }),
            column::computed(
                u"اجمالي المبيعات"_s, 1,
                [](const Json &row) {
                    const Json customer = RoutesReportPage::_customer(row);
                    // Adds up the customer's invoices, not the sales of this visit alone: invoices
                    // of 300 and 200 show 500 on each visit row that carries them.
                    return text_format::ltr(moneyOf(Json(sales_reports::_sum(JsonRead::at(customer, u"invoices"_s), "total"))));
                },
                true),
        };
        todayBody = table(columns, today, u"لا توجد بيانات"_s);
    }

    const QList<Json> schedules = rowsOf(json, u"routeSchedules"_s);
    const QList<ZvColumn> weekly{
        column::strongFirstOf({u"customer.name"_s}, u"العميل"_s, 2, unknown),
        column::firstOf({u"customer.governorate"_s}, u"المحافظة"_s, 1, unknown),
    };
    QList<QWidget *> days;
    // The position of a name in this list is the day number that the schedules are matched
    // against, so reordering the names would put visits under other days.
    const QStringList &names = analytics_figures::weekDays();
    for (qsizetype day = 0; day < names.size(); ++day) {
        // Filled by a fresh scan of all schedules for each day, which keeps the server's order
        // within a day. A row with day_of_week "2" lands under names[2]; one whose text equals no
        // position is shown under no day.
        QList<Json> ofDay;
        // By the text of the day, as the server writes it: "0" and 0 meet, 2.9 does not.
        for (const Json &row : schedules)
            if (JsonRead::str(row, "day_of_week") == QString::number(day))
                ofDay << row;
        // The two branches have different pointer types with QWidget as their common base, and the
        // conditional operator does not look for that base by itself. Casting one branch gives it
        // a type that the other converts to.
        QWidget *body = ofDay.isEmpty() ? static_cast<QWidget *>(widgets::plainLabel(u"لا يوجد زيارات مجدولة"_s, ZV::bodyMd().withColor(ZV::muted), widgets::Wrap::words))
                                        : table(weekly, ofDay, u"لا توجد بيانات"_s);
        auto *block = stack({heading(names[day]), body}, 4);
        // Replaces the zero margins set by stack. The 12 below each block is what separates the
        // days, because the outer stack is built with no spacing.
        block->layout()->setContentsMargins(0, 0, 0, 12);
        days << block;
    }
    return {new SectionCard(u"إحصائيات الشهر"_s, month), new SectionCard(u"جدول زيارات اليوم"_s, todayBody),
            new SectionCard(u"جدول الزيارات الأسبوعي"_s, stack(days))};
}

// ---- cash book --------------------------------------------------------------------

QList<QWidget *> transactionsItems(PanelData &data, const Json &json, const ReportQuery &query)
{
    // The totals are shown as the server sends them, the net included; nothing is added up from
    // the rows in the table.
    const Json &totals = JsonRead::at(json, u"totals"_s);
    auto *figures = new StatWrap({tile(u"إجمالي الإيرادات"_s, moneyOf(JsonRead::number(totals, "income")), u"south_west"_s, ZV::success),
                                  tile(u"إجمالي المصروفات"_s, moneyOf(JsonRead::number(totals, "expense")), u"north_east"_s, ZV::error),
                                  tile(u"الصافي"_s, moneyOf(JsonRead::number(totals, "net")), u"balance"_s, ZV::primary)},
                                 230);
    const QList<FilterField> fields{
        {u"type"_s, u"النوع"_s, FilterKind::choice, {{u"income"_s, u"الإيرادات فقط"_s}, {u"expense"_s, u"المصروفات فقط"_s}}},
        {u"date_from"_s, u"من تاريخ"_s, FilterKind::date},
        {u"date_to"_s, u"إلى تاريخ"_s, FilterKind::date},
    };
    // Built once per answer: every row looks its receipt up here.
    const QHash<QString, Json> receipts = analytics_figures::receiptsByTransaction(JsonRead::at(json, u"receipts"_s));
    // As in the invoices report, the car is the representative's and is the same for each row.
    const QString vehicle = kit::textOr(json, u"rep.vehicle_number"_s, dash);
    const QString plate = kit::textOr(json, u"rep.plate_number"_s, dash);
    const QList<ZvColumn> columns{
        column::computedChip(u"نوع النقدية"_s,
                             [](const Json &row) -> column::StatusLabel {
                                 // Only the exact text "income" counts as income. Any other type,
                                 // a missing one included, takes the expense chip below.
                                 if (JsonRead::str(row, "type") == u"income")
                                     return {u"income"_s, u"دخل"_s, Tone::positive};
                                 return {u"expense"_s, u"مدفوعات"_s, Tone::critical};
                             }),
        moneyColumn(u"amount"_s, u"المبلغ"_s),
        column::date(u"date"_s, u"التاريخ"_s),
        sameOnEveryRow(u"رقم السيارة"_s, vehicle),
        sameOnEveryRow(u"لوحة السيارة"_s, plate),
        textColumn(u"category"_s, u"التصنيف"_s, 1, dash),
        textColumn(u"description"_s, u"الوصف"_s, 3, dash),
        {.label = u"الإيصال"_s,
         .cell = [&data, receipts](const Json &row) -> QWidget * {
             // The cell has three outcomes: a dash when the transaction has no receipt path, a
             // link when its receipt has a record id, and the "not uploaded" text when there is a
             // path but no such receipt. This test settles the first; ReceiptButton tells the
             // other two apart.
             if (JsonRead::at(row, u"receipt_path"_s).is_null())
                 return widgets::cellText(dash);
             // The lambda owns its copy of `receipts`, so the lookup still works after the builder
             // has returned. QHash shares its data between copies, which keeps that cheap.
             const std::optional<Json> receipt = analytics_figures::receiptFor(receipts, row);
             // With no matching receipt a null Json is passed on. It is not an object, so the
             // button finds no id and does not open anything.
             return new ReceiptButton(data, receipt.value_or(Json()), row);
         },
         .flex = 1},
        column::computed(u"الارشفة"_s, 1,
                         [](const Json &row) { return JsonRead::flag(row, "is_archived") ? u"مؤرشف"_s : dash; }),
        textColumn(u"invoice.invoice_number"_s, u"فاتورة"_s, 2, dash),
    };
    // No row handler is given to this table: what a row can open is its receipt, and that goes
    // through the cell.
    return {figures, new FilterBar(fields, query),
            new ServerTable(JsonRead::at(json, u"transactions"_s), query, columns, u"لا توجد نتائج"_s)};
}

} // namespace

namespace sales_reports {

// Gives the merchants table, the merchant dialog and today's visits one way of adding up, so the
// same invoices come to the same total in all three.
double _sum(const Json &value, std::string_view key)
{
    return analytics_figures::sum(value, key);
}

// Used for the schedule table of the merchant dialog, where one cell needs the name of a single
// day; routesItems walks the whole list of days instead.
QString _dayName(const Json &value)
{
    return analytics_figures::dayName(value);
}

} // namespace sales_reports

// Adapts invoicesItems to the builder signature that the table in subscriber_reports.cpp expects,
// unpacking the scope into the PanelData and subscription id needed to open an invoice from a row.
QList<QWidget *> sales_reports::invoicesReport(const SubscriberReportPage::Scope &scope, QWidget *context,
                                               const Json &json, const ReportQuery &query)
{
    return invoicesItems(context, json, query, scope.data, scope.subscriptionId);
}

// The invoice id goes into the path of the request, so one page is tied to one invoice. The
// builder drops the page and the query because the details have no filter bar and open nothing.
InvoiceDetailsPage::InvoiceDetailsPage(PanelData &data, qint64 subscriptionId, qint64 invoiceId, QWidget *parent)
    : SubscriberReportPage(data, subscriptionId,
                           {.objectName = u"salesInvoiceDetails"_s, .title = u"تفاصيل الفاتورة"_s, .suffix = records::recordPath(u"/invoices"_s, invoiceId),
                            .builder = [](QWidget *, const Json &json, const ReportQuery &) { return invoiceItems(json); }},
                           parent)
{
}

// customersItems already has the parameters of a builder, so it is passed directly, without a
// lambda to drop or reorder them.
CustomersReportPage::CustomersReportPage(PanelData &data, qint64 subscriptionId, QWidget *parent)
    : SubscriberReportPage(data, subscriptionId,
                           {.objectName = u"customersReport"_s, .title = u"التجار"_s, .suffix = u"/customers"_s,
                            .builder = customersItems},
                           parent)
{
}

QString CustomersReportPage::location(const Json &row)
{
    // The latitude as a number other than 0 names a place; a text is read as
    // one too, since the server is loose about its types.
    const Json &latitude = JsonRead::at(row, u"latitude"_s);
    // Only the latitude decides: exactly 0 gives the "unspecified" text, whatever the longitude
    // is.
    if (JsonRead::numberOf(latitude).get<double>() == 0)
        return unknown;
    // For example, latitude 30.5 and longitude 31.2 give "30.5 , 31.2". The caller wraps the pair
    // with ltr so that the two numbers keep this order in Arabic text.
    return text_format::plainNumber(latitude) + u" , "_s + text_format::plainNumber(JsonRead::at(row, u"longitude"_s));
}

QWidget *CustomersReportPage::customerBody(const Json &row, const Json &typesById)
{
    // Object keys in JSON are text, so the id is turned into text before the lookup: a
    // merchant_type_id of 3 finds the entry under "3".
    const QString typeKey = JsonRead::text(JsonRead::at(row, u"merchant_type_id"_s));
    // The key is checked first because indexing a const object cannot add a missing entry. If the
    // map is not an object or lacks the key, the type stays null and its name becomes the dash.
    const Json type = typesById.is_object() && typesById.contains(typeKey.toStdString()) ? typesById[typeKey.toStdString()]
                                                                                           : Json();
    const QString typeName = type.is_object() ? JsonRead::shown(type, "name", dash) : dash;
    // The invoice rows are extracted here just to be counted; the two sums below read the same
    // list again through _sum. The visits serve both the count and the table.
    const QList<Json> invoices = Paged::from(JsonRead::at(row, u"invoices"_s)).rows;
    const QList<Json> visits = Paged::from(JsonRead::at(row, u"visits"_s)).rows;
    QWidget *facts = infoRows({
        {u"اسم التاجر"_s, kit::textOr(row, u"name"_s, {})},
        {u"الهاتف"_s, kit::textOr(row, u"phone"_s, dash)},
        {u"المحافظة"_s, kit::textOr(row, u"governorate"_s, dash)},
        {u"المدينة"_s, kit::textOr(row, u"city"_s, dash)},
        {u"العنوان"_s, kit::textOr(row, u"address"_s, dash)},
        {u"نوع التاجر"_s, typeName},
        {u"حد الائتمان"_s, moneyOf(JsonRead::at(row, u"credit_limit"_s))},
        {u"الموقع (الإحداثيات)"_s, text_format::ltr(location(row))},
        {u"عدد الفواتير"_s, qtyOf(Json(invoices.size()))},
        {u"إجمالي المبيعات"_s, moneyOf(Json(sales_reports::_sum(JsonRead::at(row, u"invoices"_s), "total")))},
        {u"المتبقي (آجل)"_s, moneyOf(Json(sales_reports::_sum(JsonRead::at(row, u"invoices"_s), "debt")))},
        {u"عدد الزيارات"_s, qtyOf(Json(visits.size()))},
    });
    // Notes are shown only if they are a text or an object of translations, the same rule as for
    // the note of an invoice.
    const QList<ZvColumn> visitColumns{
        column::date(u"visit_date"_s, u"تاريخ الزيارة"_s),
        column::computedChip(u"الحالة"_s, [](const Json &visit) { return visitChip(JsonRead::at(visit, u"visit_status"_s)); }),
        column::computed(u"الملاحظات"_s, 2,
                         [](const Json &visit) {
                             const Json &notes = JsonRead::at(visit, u"notes"_s);
                             // A number, a flag or a null gets the "none" text directly, and
                             // shownText is given that same text as its fallback.
                             return notes.is_string() || notes.is_object() ? JsonRead::shownText(notes, u"لا يوجد"_s)
                                                                           : u"لا يوجد"_s;
                         }),
    };
    const QList<ZvColumn> scheduleColumns{
        column::computed(u"اليوم"_s, 1, [](const Json &day) { return sales_reports::_dayName(JsonRead::at(day, u"day_of_week"_s)); }),
        column::flagChip(u"is_active"_s, u"الحالة"_s, {u"1"_s, u"مفعّل"_s, Tone::positive},
                         column::StatusLabel{u"0"_s, u"متوقف"_s, Tone::neutral}),
        column::date(u"created_at"_s, u"تاريخ الإنشاء"_s),
    };
    // The gaps inserted below count on exactly this order of five parts: facts, heading, table,
    // heading, table.
    auto *body = stack({facts, heading(u"زيارات التاجر"_s), table(visitColumns, visits, u"لا توجد زيارات"_s),
                         heading(u"جدولة زيارات التاجر"_s),
                         table(scheduleColumns, rowsOf(row, u"route_schedule"_s), u"لا توجد جدولة"_s)});
    // The cast holds because stack gives its box a QVBoxLayout; insertSpacing is not available
    // through the QLayout pointer that layout() returns.
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    // 16 above each heading, 8 under it.
    layout->insertSpacing(1, 16);
    // Each insertion moves the later items down by one, so the positions already include the gaps
    // before them. After the 16 at position 1 the first heading is at 2 and its table at 3, hence
    // this 8 goes in at 3. The second heading is then at 5 and, after its own gap, its table at 7.
    // Changing the order of these calls, or adding a part, means recounting.
    layout->insertSpacing(3, 8);
    layout->insertSpacing(5, 16);
    layout->insertSpacing(7, 8);
    return body;
}

void CustomersReportPage::_showCustomer(QWidget *context, const Json &row, const Json &typesById)
{
    // The body is built from the row in hand, with no new request. fromUtf16 is given no length,
    // so it reads dialogTitle up to its closing null character.
    kit::openDetails(context, customerBody(row, typesById), QString::fromUtf16(dialogTitle));
}

// The builder ignores the query because the visits have no filter bar; today's list and the week
// are shown as the answer holds them.
RoutesReportPage::RoutesReportPage(PanelData &data, qint64 subscriptionId, QWidget *parent)
    : SubscriberReportPage(data, subscriptionId,
                           {.objectName = u"routesReport"_s, .title = u"جدول الزيارات"_s, .suffix = u"/routes-schedule"_s,
                            .builder = [](QWidget *, const Json &json, const ReportQuery &) { return routesItems(json); }},
                           parent)
{
}

// Returns a copy, so the result stays valid independently of the row. A row {"customer": {"name":
// "A"}} gives the inner object, while {"name": "A"} or a null customer gives the row itself.
Json RoutesReportPage::_customer(const Json &row)
{
    const Json &customer = JsonRead::at(row, u"customer"_s);
    return customer.is_object() ? customer : row;
}

// The page is left unnamed because the cash book opens nothing on its behalf; a receipt dialog is
// opened by the ReceiptButton itself.
QList<QWidget *> sales_reports::transactionsReport(const SubscriberReportPage::Scope &scope, QWidget *,
                                                   const Json &json, const ReportQuery &query)
{
    return transactionsItems(scope.data, json, query);
}

// ---- the receipt cell -------------------------------------------------------------

ReceiptButton::ReceiptButton(PanelData &data, const Json &receipt, const Json &transaction, QWidget *parent)
    : QWidget(parent), m_data(data), m_transaction(transaction), m_label(new QLabel)
{
    // The label is created without a parent in the initializer list and becomes a child of this
    // widget when it is added to the layout below. The transaction is copied, since the dialog may
    // be opened long after the row passed in is gone.
    setObjectName(u"receiptButton"_s);
    const Json &id = JsonRead::at(receipt, u"id"_s);
    // Only a record id names an image on the server.
    if (const std::optional<RecordId> receiptId = RecordId::fromJson(receipt.is_object() ? id : Json()))
        m_receiptId = receiptId->value();
    // Plain text keeps QLabel from guessing the format and reading markup in what it shows.
    m_label->setTextFormat(Qt::PlainText);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label);
    // The id decides the look once, here, and again whether a click does anything, so the pointing
    // hand and the underline appear only on a cell that opens.
    if (m_receiptId) {
        m_label->setText(QString::fromUtf16(linkText));
        TextStyle link = ZV::bodySmStrong().withColor(ZV::primary);
        // The underline is added to a copy of the style's font and set after applyTo, so that the
        // underlined font is the last one the label receives.
        QFont font = link.font();
        font.setUnderline(true);
        link.applyTo(m_label);
        m_label->setFont(font);
        setCursor(Qt::PointingHandCursor);
        // The button is a bare QWidget with its text in a child label, so assistive tools need the
        // name set on the button itself.
        setAccessibleName(m_label->text());
    } else {
        m_label->setText(QString::fromUtf16(notUploaded));
        ZV::labelMd().withColor(ZV::hint).applyTo(m_label);
        setToolTip(text_format::plainToolTip(QString::fromUtf16(notUploadedHint)));
    }
}

QString ReceiptButton::text() const
{
    return m_label->text();
}

void ReceiptButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release, and only inside the cell, so a press can be cancelled by moving off before
    // letting go. Other buttons, and cells without a receipt, go on to the base class.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_receiptId) {
        // Accepting the event stops it from travelling up to the parent widgets, so this click is
        // handled once. The base handler ignores the event, which lets it travel on.
        event->accept();
        open();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ReceiptButton::open()
{
    // Tested again because open is public and can be called without a click; dereferencing an
    // empty optional would be undefined behaviour.
    if (m_receiptId)
        ReceiptDialog::open(this, m_data, *m_receiptId, m_transaction);
}

} // namespace analytics
