/*
 * Provides the list of stock documents of one type, the page of a single document and its printed
 * report. The type picks the paths, the permission and the titles; listConfig turns these into
 * columns, row actions and header actions for ResourceList. Opening a row hands the details page
 * that row together with the list's answer, because lines carry product ids and the names are in
 * the answer's "products". The details page and the report share the same helpers for names,
 * statuses and quantities, and neither makes a request for the document itself.
 */
#include "screens/inventory/document_pages.h"

#include <memory>

#include <QHash>
#include <QPushButton>

#include "models/admin.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/inventory/document_form_page.h"
#include "services/query_string.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/forms/file_actions.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/report_print.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/detail_page.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace document_pages {

// The order is list path, permission, base of the post action. Any type other than handover and
// custody_return gets the receipts routes, including "opening" and "transfer", which have titles
// below.
Routes _routes(const QString &type)
{
    if (type == u"handover"_s)
        return {u"/admin/inventory/handovers"_s, u"Dispatch-custody"_s, u"/admin/inventory/handovers"_s};
    if (type == u"custody_return"_s)
        return {u"/admin/inventory/custody-returns"_s, u"Dispatch-custody"_s, u"/admin/inventory/custody-returns"_s};
    return {u"/admin/inventory/receipts"_s, u"Receive-stock"_s, u"/admin/inventory/receipts"_s};
}

// Empty for an unknown type, so the caller picks the fallback: the list passes the raw type, the
// report a general word for a document.
std::optional<QString> typeTitle(const QString &type)
{
    static const QHash<QString, QString> titles = {
        {u"receipt"_s, u"استلام مخزون"_s},  {u"handover"_s, u"تسليم لمندوب"_s},
        {u"custody_return"_s, u"مرتجع عهدة"_s}, {u"opening"_s, u"رصيد افتتاحي"_s},
        {u"transfer"_s, u"تحويل"_s},
    };
    const auto found = titles.constFind(type);
    if (found == titles.cend())
        return std::nullopt;
    return *found;
}

QString typeTitle(const QString &type, const QString &fallback)
{
    return typeTitle(type).value_or(fallback);
}

// An unknown status comes back unchanged, so a new code from the server still shows as its own
// text.
QString statusLabel(const QString &status)
{
    static const QHash<QString, QString> labels = {
        {u"posted"_s, u"مرحّل"_s},  {u"draft"_s, u"مسودة"_s},  {u"reversed"_s, u"معكوس"_s},
        {u"pending"_s, u"بانتظار الاستلام"_s}, {u"rejected"_s, u"مرفوض"_s},
    };
    return labels.value(status, status);
}

// "pending" and "rejected" fall through to neutral, as does any unknown status.
Tone _statusTone(const QString &status)
{
    if (status == u"posted"_s)
        return Tone::positive;
    if (status == u"draft"_s)
        return Tone::pending;
    if (status == u"reversed"_s)
        return Tone::critical;
    return Tone::neutral;
}

// Built from statusLabel and _statusTone, so a changed wording or tone carries over here. A new
// status has to be added to this list too.
column::StatusLabels statusChips()
{
    column::StatusLabels labels;
    for (const QString &status : {u"posted"_s, u"draft"_s, u"reversed"_s, u"pending"_s, u"rejected"_s})
        labels << column::StatusLabel{status, statusLabel(status), _statusTone(status)};
    return labels;
}

// For tables that need their own tones: "posted" takes the first, any other status the second. The
// wording stays that of statusLabel.
ZvColumn statusColumn(Tone posted, Tone other)
{
    return column::computedChip(
        u"الحالة"_s,
        [posted, other](const Json &row) {
            const QString status = JsonRead::shown(row, "status");
            return column::StatusLabel{status, statusLabel(status), status == u"posted"_s ? posted : other};
        },
        1, statusChips());
}

// Takes the first of the three keys that is present and not null. With entered_qty null, qty 12
// and base_qty 144 the result is 12. A zero is a value and stops the search; a line with none of
// them gives null.
Json lineQty(const Json &line)
{
    if (!line.is_object())
        return Json();
    for (const char *key : {"entered_qty", "qty", "base_qty"}) {
        const auto found = line.find(key);
        if (found != line.end() && !found->is_null())
            return *found;
    }
    return Json();
}

namespace {

using ProductIndex = QHash<QString, Json>;

// Keys are read with JsonRead::str, and productName must look up with the same reader or ids would
// stop matching. If an id occurs twice, the later product wins.
ProductIndex productIndex(const Json &listData)
{
    ProductIndex index;
    for (const Json &product : JsonRead::rows(listData, "products"))
        index.insert(JsonRead::str(product, "id"), product);
    return index;
}

// The product's name, or "صنف " and the id when the list does not hold it.
QString productName(const ProductIndex &products, const Json &line)
{
    const QString id = JsonRead::str(line, "product_id");
    const auto found = products.constFind(id);
    return found == products.cend() ? u"صنف "_s + JsonRead::shown(line, "product_id") : JsonRead::shown(*found, "name");
}

// Reads the "name" of a nested object such as "warehouse". List columns pass the result through
// orDash; the facts and the report use it as it is.
QString nameOf(const Json &row, const char *key)
{
    return JsonRead::shown(JsonRead::obj(row, key), "name");
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? u"—"_s : text;
}

// "2025-01-10T09:30:12.000000Z" as "2025-01-10 09:30:12".
QString dateTime(const QString &stamp)
{
    // This only edits the text and converts no time zone. The cut at the dot removes the fraction
    // and the Z behind it; a stamp without a fraction keeps its ending, so "2025-01-10T09:30:12Z"
    // becomes "2025-01-10 09:30:12Z".
    QString text = stamp;
    const qsizetype t = text.indexOf(u'T');
    if (t >= 0)
        text[t] = u' ';
    const qsizetype dot = text.indexOf(u'.');
    if (dot >= 0)
        text.truncate(dot);
    return text;
}

// A document's row action: asked first (the action's name on the yes button),
// then sent as a POST to the path of the row's record id, named by the action
// and the document's number.
struct ConfirmedPost {
    // Used three times: as the row action's caption, on the yes button and, followed by the
    // document's number, as the name of the sent action.
    QString label;
    QString heading;
    QString question;
    // Applies to the dialog as well as to the row action.
    bool danger = false;
    // Called after the answer was yes and the row's id was accepted, so it can rely on a valid id.
    std::function<QString(const RecordId &id)> path;
};

RowAction confirmedPost(PanelData &data, ConfirmedPost spec)
{
    // One shared copy serves the handler and the fields set below. Spec is moved from here, so
    // everything after must read through shared.
    const auto shared = std::make_shared<const ConfirmedPost>(std::move(spec));
    return {
        .label = shared->label,
        .onTap = [&data, shared](QWidget *context, Json row) -> QCoro::Task<> {
            // The list can be destroyed while the dialog waits for an answer, so it is held weakly
            // and tested before it is used again.
            QPointer<QWidget> list(context);
            const widgets::ConfirmOptions options{.danger = shared->danger};
            auto asking = widgets::confirmDialog(context, shared->label, shared->question, shared->heading, options);
            const bool confirmed = co_await std::move(asking);
            if (!confirmed || !list)
                co_return;
            // A row without a usable id ends the action here, and no request is sent.
            const std::optional<RecordId> id = recordIdOrAlert(list, JsonRead::at(row, u"id"_s));
            if (!id)
                co_return;
            auto sending = form_kit::runAction(
                list, data,
                {.label = shared->label + u" "_s + text_format::ltr(JsonRead::shown(row, "number")), .path = shared->path(*id)});
            co_await std::move(sending);
        },
        .danger = shared->danger,
    };
}

// Runs while the page's base class is still being initialized, so page may be stored in the
// handlers but not used in this function itself. The handlers read it when tapped, after
// construction.
ResourceList::Config listConfig(AppServices &services, const QString &type, DocumentsPage *page)
{
    const Routes routes = document_pages::_routes(type);
    const QString title = document_pages::typeTitle(type, type);
    QList<ZvColumn> columns = {
        column::strong(u"الرقم"_s, 3, [](const Json &row) { return JsonRead::shown(row, "number"); }),
        column::chip(u"status"_s, u"الحالة"_s, statusChips(), 1),
        column::computed(u"المخزن"_s, 2, [](const Json &row) { return orDash(nameOf(row, "warehouse")); }),
    };
    // Receipts bring stock into a warehouse without a representative, so their table leaves this
    // column out.
    if (type != u"receipt"_s)
        columns << column::computed(u"المندوب"_s, 2, [](const Json &row) { return orDash(nameOf(row, "representative")); });
    columns << column::computed(u"الأسطر"_s, 1,
                                [](const Json &row) {
                                    // A row with "lines" missing or not an array counts as 0.
                                    const auto lines = row.is_object() ? row.find("lines") : row.end();
                                    return QString::number(lines != row.end() && lines->is_array() ? lines->size() : 0);
                                },
                                true)
            // Two shares, not one: a date does not fit one share beside the sidebar at 1000 pixels.
            << column::computed(u"التاريخ"_s, 2,
                                [](const Json &row) { return text_format::dateOnly(row.value("created_at", Json())); });

    const auto status = [](const Json &row) { return JsonRead::str(row, "status"); };
    // postBase is copied into the lambda because routes is a local that is gone by the time the
    // action is tapped.
    RowAction post = confirmedPost(services.data(), {.label = u"ترحيل"_s, .heading = u"ترحيل المستند"_s,
                                                     .question = u"سيتغير الرصيد بعد الترحيل."_s,
                                                     .path = [postBase = routes.postBase](const RecordId &id) {
                                                         return postBase + u"/"_s + id.pathSegment() + u"/post"_s;
                                                     }});
    post.icon = u"task_alt"_s;
    // Drafts can be posted and posted documents reversed, so a row offers at most one of the two
    // actions; a pending, rejected or reversed one offers neither.
    post.visible = [status](const Json &row) { return status(row) == u"draft"_s; };
    post.permission = routes.permission;
    // The reverse path is the same for all types and has its own permission, unlike posting, which
    // follows the type's routes.
    RowAction reverse = confirmedPost(services.data(), {.label = u"عكس"_s, .heading = u"عكس المستند"_s,
                                                        .question = u"سيُنشأ قيد عكسي لإلغاء أثره على الرصيد."_s, .danger = true,
                                                        .path = [](const RecordId &id) {
                                                            return u"/admin/inventory/documents/"_s + id.pathSegment() + u"/reverse"_s;
                                                        }});
    reverse.icon = u"undo"_s;
    reverse.visible = [status](const Json &row) { return status(row) == u"posted"_s; };
    reverse.permission = u"Reverse-inventory"_s;

    return {
        .title = title,
        .path = routes.listPath,
        .listKey = u"documents"_s,
        .columns = std::move(columns),
        .onCreate = [&services, type](QWidget *context) -> QCoro::Task<> {
            auto pushing = resource_list::pushPage(context, new DocumentFormPage(services, type));
            co_await std::move(pushing);
        },
        .createLabel = title + u" جديد"_s,
        .createPermission = routes.permission,
        .onOpen = [&services, page](QWidget *context, Json row) -> QCoro::Task<> {
            // The page and the list are one widget: the context is the page.
            auto pushing =
                resource_list::pushPage(context, new DocumentDetailsPage(services, std::move(row), page->listData()));
            co_await std::move(pushing);
        },
        .rowActions = {post, reverse},
        .emptyText = QString::fromUtf16(DocumentsPage::emptyText),
        .headerActions = {{
            .label = QString::fromUtf16(DocumentsPage::exportLabel),
            .icon = u"download"_s,
            .onTap = [&services, page, type](QWidget *context) -> QCoro::Task<> {
                // Read at the tap, so the export names the company of the answer loaded at that
                // time. Before the first answer the data is an empty object with no company id to
                // give.
                const Json data = page->listData();
                auto saving = file_actions::downloadAndSave(
                    context, file_actions::FileServices::of(services), QString::fromUtf16(DocumentsPage::exportPath),
                    {.query = {{u"company_id"_s, JsonRead::str(data, "companyId")}, {u"type"_s, type}}});
                co_await std::move(saving);
            },
        }},
    };
}

} // namespace

PdfReportData _report(const Json &row, const Json &listData, const std::optional<QString> &companyTitle)
{
    // value() on a Json that is not an object throws, so the row is replaced by an empty object
    // before "created_at" is read below.
    const Json document = row.is_object() ? row : Json::object();
    const ProductIndex products = productIndex(listData);
    PdfReportData report;
    // An unknown type is titled with a general word and not with its raw code, since this heading
    // goes on paper.
    report.title = typeTitle(JsonRead::shown(document, "type"), u"مستند"_s) + u" "_s + JsonRead::shown(document, "number");
    report.header = companyTitle;
    report.meta << PdfReportData::Pair{u"الحالة"_s, statusLabel(JsonRead::shown(document, "status"))}
                << PdfReportData::Pair{u"المخزن"_s, nameOf(document, "warehouse")};
    // The pair is left out when the document has no representative, so a receipt prints no empty
    // entry.
    if (!JsonRead::obj(document, "representative").empty())
        report.meta << PdfReportData::Pair{u"المندوب"_s, nameOf(document, "representative")};
    report.meta << PdfReportData::Pair{u"التاريخ"_s, text_format::dateOnly(document.value("created_at", Json()))};
    report.columns = {u"الصنف"_s, u"الوحدة"_s, u"الكمية"_s};
    for (const Json &line : JsonRead::rows(document, "lines"))
        report.rows << QStringList{productName(products, line), JsonRead::shown(line, "unit_code"),
                                   text_format::qty(lineQty(line))};
    // Counted from 0: column 2 is the quantity, the last of the three above. It has to follow any
    // change in their order.
    report.numericColumns = {2};
    return report;
}

} // namespace document_pages

using namespace document_pages;

// The base is initialized first, so listConfig copies type before it is moved into m_type.
DocumentsPage::DocumentsPage(AppServices &services, QString type, QWidget *parent)
    : ResourceList(services, listConfig(services, type, this), parent)
    , m_type(std::move(type))
{
    setObjectName(u"documentsPage"_s);
    // The documents come as one list: a paged answer's first page is all there is to show.
    connect(view(), &ApiView::settled, this, [this] {
        // Done after each settled load, not once in the constructor, and skipped while the list
        // has no pager.
        if (pager())
            pager()->hide();
    });
}

// An empty object until something is loaded. A details page opened with such data still works: its
// lines show the product id in place of the name.
Json DocumentsPage::listData() const
{
    const auto &loaded = view()->loaded();
    if (!loaded)
        return Json::object();
    return ApiView::contentData(loaded->data);
}

// The title and subtitle read document before the members move it away. The body must therefore
// use m_document, which is an object whatever was passed in.
DocumentDetailsPage::DocumentDetailsPage(AppServices &services, Json document, Json listData, QWidget *parent)
    : SubPage({.title = JsonRead::shown(document, "number"),
               .subtitle = document_pages::typeTitle(JsonRead::shown(document, "type"), JsonRead::shown(document, "type"))},
              parent)
    , m_document(document.is_object() ? std::move(document) : Json::object())
    , m_listData(listData.is_object() ? std::move(listData) : Json::object())
    , m_services(services)
{
    setObjectName(u"documentDetailsPage"_s);
    m_print = buttons::outlined(QString::fromUtf16(printLabel));
    m_print->setIcon(icons::icon(u"print"_s, ZV::ink));
    pdf_report::bindPrintButton(m_print, this, [this] { return print(); });
    addAction(m_print);

    const Json &doc = m_document;
    QList<std::pair<QString, QString>> facts = {
        {u"الحالة"_s, document_pages::statusLabel(JsonRead::shown(doc, "status"))},
        {u"المخزن"_s, nameOf(doc, "warehouse")},
    };
    // Follows the same rule as the report, so screen and paper agree on when a representative is
    // listed.
    if (!JsonRead::obj(doc, "representative").empty())
        facts.append({u"المندوب"_s, nameOf(doc, "representative")});
    facts.append({u"تاريخ الإنشاء"_s, text_format::ltr(dateTime(JsonRead::shown(doc, "created_at")))});
    facts.append({u"تاريخ الترحيل"_s, text_format::ltr(JsonRead::shown(doc, "posted_at"))});
    // Shown when there is text; a document without a note gets no empty row.
    const QString note = JsonRead::shown(doc, "resolution_note");
    if (!note.isEmpty())
        facts.append({u"ملاحظة"_s, note});

    // The column below captures this index by value, because the table keeps calling it after the
    // constructor has returned. QHash shares its data, so the copy is cheap.
    const ProductIndex products = productIndex(m_listData);
    ZvTable::Spec spec;
    spec.emptyText = ZvTable::defaultEmptyText();
    spec.columns = {
        column::strong(u"الصنف"_s, 4, [products](const Json &line) { return productName(products, line); }),
        column::computed(u"الوحدة"_s, 1, [](const Json &line) { return JsonRead::shown(line, "unit_code"); }),
        column::computed(u"الكمية"_s, 1, [](const Json &line) { return text_format::qty(document_pages::lineQty(line)); },
                         true),
        column::computed(u"التكلفة"_s, 1, [](const Json &line) { return text_format::money(line.value("unit_cost", Json())); },
                         true),
    };
    // The table gets its lines once, from the row passed in; nothing here reloads them, so a later
    // change to the document shows when it is opened again from a refreshed list.
    spec.rows = JsonRead::rows(doc, "lines");
    m_lines = new ZvTable(std::move(spec));

    auto *body = new ScrollBody;
    body->add(DetailPage::infoCard(QString(), facts));
    body->add(m_lines);
    setBody(body);
}

// The report is composed in the callback because the company title is handed over there. It uses
// the stored document and list data, so the paper matches the page even if the list behind has
// reloaded since.
QCoro::Task<> DocumentDetailsPage::print()
{
    auto printing = pdf_report::printReport(this, m_services, [this](const std::optional<QString> &company) -> std::optional<PdfReportData> {
        return document_pages::_report(m_document, m_listData, company);
    });
    co_await std::move(printing);
}

} // namespace inventory
