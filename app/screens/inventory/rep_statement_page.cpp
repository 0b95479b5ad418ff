/*
 * Shows a representative's statement over an optional range of days and lets it be saved as a
 * spreadsheet or printed. _pick stores a day in m_from or m_to, then showRange relabels the date
 * buttons and gives m_view the new query. The view's signals lead to loadedChanged, which allows
 * the two outputs only while the table belongs to the current range. exportSheet asks the server
 * for a file of that range, while print lays out the answer already loaded.
 */
#include "screens/inventory/rep_statement_page.h"

#include <QDateTime>
#include <QPushButton>

#include "models/iso_date.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/inventory/rep_pages.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/file_actions.h"
#include "widgets/forms/report_print.h"
#include "widgets/frames/api_view.h"
#include "widgets/overlays/guarded.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/table_view.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace rep_statement {

// An unset end is left out, not sent empty. With from "2024-03-01", no to and exporting set, the
// pairs are export=1, from=2024-03-01.
Query query(const QString &from, const QString &to, bool exporting)
{
    Query query;
    if (exporting)
        query.append({u"export"_s, u"1"_s});
    if (!from.isEmpty())
        query.append({u"from"_s, from});
    if (!to.isEmpty())
        query.append({u"to"_s, to});
    return query;
}

QDate firstDay() { return QDate(2020, 1, 1); }

// 86400 seconds are 24 hours: at noon on 5 March the last day is 6 March.
QDate lastDay() { return QDateTime::currentDateTime().addSecs(86400).date(); }

PdfReportData report(const Json &data, const QString &name, const QString &from, const QString &to,
                     const std::optional<QString> &company)
{
    PdfReportData report;
    report.title = u"كشف مندوب"_s;
    report.header = company;
    report.subtitle = name;
    if (!from.isEmpty())
        report.meta.append({u"من"_s, from});
    if (!to.isEmpty())
        report.meta.append({u"إلى"_s, to});
    // The titles and the cells appended for each row are matched by position only, so a column
    // added or moved here must be added or moved below as well.
    report.columns = {u"الكود"_s, u"الصنف"_s, u"سُلّم"_s, u"رُدّ"_s, u"الحالي"_s, u"قيمة المبيعات"_s};
    for (const Json &row : JsonRead::rows(data, "rows"))
        report.rows.append({JsonRead::shown(row, "code"), JsonRead::shown(row, "name"),
                            text_format::qty(JsonRead::at(row, u"delivered"_s)),
                            text_format::qty(JsonRead::at(row, u"returned"_s)),
                            text_format::qty(JsonRead::at(row, u"current"_s)),
                            text_format::money(JsonRead::at(row, u"sold_total"_s))});
    // Counted from zero: 2 to 5 are delivered, returned, current and sales value, while 0 and 1,
    // the code and the name, stay text. A change of column order has to be carried over here.
    report.numericColumns = {2, 3, 4, 5};
    return report;
}

} // namespace rep_statement

namespace {

// The returned function keeps the bare pointer and reads it for each row, so the key must outlive
// the column. String literals, as passed below, do.
std::function<QString(const Json &)> qtyOf(const char *key)
{
    return [key](const Json &row) { return text_format::qty(JsonRead::at(row, QString::fromLatin1(key))); };
}

} // namespace

// The title reads representativeName in the base initialiser, which runs before m_name moves the
// text away.
RepStatementPage::RepStatementPage(AppServices &services, qint64 representativeId, QString representativeName,
                                   QWidget *parent)
    : SubPage({.title = u"كشف "_s + representativeName}, parent)
    , m_services(services)
    , m_id(representativeId)
    , m_name(std::move(representativeName))
    , m_path(rep_pages::repPath(Json(representativeId), u"/statement"_s).value_or(QString()))
{
    setObjectName(u"repStatement"_s);
    m_fromButton = buttons::outlined(u"من"_s);
    m_fromButton->setObjectName(u"statementFrom"_s);
    m_toButton = buttons::outlined(u"إلى"_s);
    m_toButton->setObjectName(u"statementTo"_s);
    // isFrom is captured by value, so each button keeps its own end of the range after the loop.
    for (QPushButton *button : {m_fromButton, m_toButton}) {
        button->setIcon(icons::icon(u"event"_s, ZV::ink));
        const bool isFrom = button == m_fromButton;
        connect(button, &QPushButton::clicked, this, [this, isFrom] { _pick(isFrom); });
    }
    m_excel = buttons::outlined(u"Excel"_s);
    m_excel->setObjectName(u"statementExcel"_s);
    m_excel->setIcon(icons::icon(u"download"_s, ZV::ink));
    connect(m_excel, &QPushButton::clicked, this, [this] { exportSheet(); });
    m_print = buttons::filled(u"طباعة"_s);
    m_print->setObjectName(u"statementPrint"_s);
    m_print->setIcon(icons::icon(u"print"_s, Qt::white));
    pdf_report::bindPrintButton(m_print, this, [this] { return print(); });
    // Nothing is loaded yet, so both outputs start disabled and loadedChanged enables them.
    m_excel->setEnabled(false);
    m_print->setEnabled(false);
    setActions({m_fromButton, m_toButton, m_excel, m_print});

    const auto spec = [] {
        ZvTable::Spec spec;
        spec.columns = {
            column::computed(u"الكود"_s, 1, [](const Json &row) { return text_format::ltr(JsonRead::shown(row, "code")); }),
            column::strong(u"الصنف"_s, 4, [](const Json &row) { return JsonRead::shown(row, "name"); }),
            column::computed(u"سُلّم"_s, 1, qtyOf("delivered"), true),
            column::computed(u"رُدّ"_s, 1, qtyOf("returned"), true),
            [] {
                // The bold column is made without the numeric argument the other quantities get,
                // so the flag is set afterwards to have it treated like them.
                ZvColumn current = column::strong(u"الحالي"_s, 1, qtyOf("current"));
                current.numeric = true;
                return current;
            }(),
            column::computed(u"قيمة المبيعات"_s, 1,
                             [](const Json &row) { return text_format::money(JsonRead::at(row, u"sold_total"_s)); },
                             true),
        };
        spec.emptyText = u"لا توجد حركات في هذه الفترة"_s;
        return spec;
    };
    m_view = new ApiView(services.data(),
                         table_view::of(m_path, spec, "rows", [this](ZvTable *table) { m_table = table; }));
    // Both signals are needed: targetChanged turns the outputs off when the range moves on, and
    // settled looks again once a load has ended.
    connect(m_view, &ApiView::settled, this, [this] { loadedChanged(); });
    connect(m_view, &ApiView::targetChanged, this, [this] { loadedChanged(); });
    setBody(m_view);
}

// m_table is null until the first answer builds the table, which counts as nothing shown.
void RepStatementPage::loadedChanged()
{
    // Only the statement of the range on the buttons: not the previous range's
    // rows while the new one loads, nor after it could not be had.
    const bool shown = m_table && m_view->showsCurrent();
    m_excel->setEnabled(shown);
    m_print->setEnabled(shown);
}

void RepStatementPage::showRange()
{
    // An end that is not set shows the button's plain caption again. text_format::ltr is there for
    // the date, which stands in a right-to-left page.
    m_fromButton->setText(m_from.isEmpty() ? u"من"_s : text_format::ltr(m_from));
    m_toButton->setText(m_to.isEmpty() ? u"إلى"_s : text_format::ltr(m_to));
    m_view->setQuery(rep_statement::query(m_from, m_to, false));
}

QCoro::Task<> RepStatementPage::_pick(bool isFrom)
{
    // The page can be destroyed while the picker is open. The QPointer turns null then, so it is
    // tested again after the wait before any member is touched.
    QPointer<RepStatementPage> page(this);
    // The captures of a coroutine lambda live in the lambda object and not in its coroutine frame,
    // so the lambda is kept in a named local until the run has been awaited.
    auto task = [page, isFrom]() -> QCoro::Task<> {
        if (!page)
            co_return;
        const QDate today = QDate::currentDate();
        const QDate first = rep_statement::firstDay();
        const QDate last = rep_statement::lastDay();
        const QString title = isFrom ? u"من"_s : u"إلى"_s;
        auto picking = date_picker::pickDate(page, today, first, last, title);
        const std::optional<QDate> day = co_await std::move(picking);
        // Without a picked day the range and the loaded statement stay as they were.
        if (!page || !day)
            co_return;
        (isFrom ? page->m_from : page->m_to) = iso_date::dayText(*day);
        page->showRange();
    };
    const guarded::Options options;
    auto running = guarded::run(this, task, options);
    co_await std::move(running);
}

QCoro::Task<> RepStatementPage::exportSheet()
{
    QPointer<RepStatementPage> page(this);
    auto task = [page]() -> QCoro::Task<> {
        // Tested here as well as through the button's state, because exportSheet is public and can
        // be called without a click.
        if (!page || !page->m_view->showsCurrent())
            co_return;
        const QString path = page->m_path;
        file_actions::DownloadOptions options;
        // The same path and range as the table; only the added export pair sets this request apart
        // from the one on screen.
        options.query = rep_statement::query(page->m_from, page->m_to, true);
        auto saving = file_actions::downloadAndSave(page, file_actions::FileServices::of(page->m_services), path, options);
        co_await std::move(saving);
    };
    const guarded::Options options;
    auto running = guarded::run(this, task, options);
    co_await std::move(running);
}

QCoro::Task<> RepStatementPage::print()
{
    // The report is put together inside the callback, once the company text is at hand, so it uses
    // the range and answer of that moment. If the view no longer shows the current range, the
    // callback gives no report.
    auto printing = pdf_report::printReport(this, m_services, [this](const std::optional<QString> &company) -> std::optional<PdfReportData> {
        if (!m_view->showsCurrent())
            return std::nullopt;
        const auto &loaded = m_view->loaded();
        const Json data = loaded ? ApiView::contentData(loaded->data) : Json::object();
        return rep_statement::report(data, m_name, m_from, m_to, company);
    });
    co_await std::move(printing);
}

} // namespace inventory
