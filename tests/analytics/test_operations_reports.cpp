/*
 * Opens the warehouse receipts, promotions, invoice statistics and units reports against a fixture
 * HTTP server and checks what their filters, tables, dialogs and charts show. A test registers its
 * routes first, then opens the page on the rig's stack, then reads the built widgets, so the
 * answer is in place by the time the page asks for it. Sections are often taken from the report by
 * position, which ties those tests to the order in which a page lays out its items. The rig and
 * its stack are shared through the base class and renewed around each test, so requests and
 * dialogs do not carry over.
 */
#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QtTest>

#include "models/record_id.h"
#include "alert_log.h"
#include "platform/app_assets.h"
#include "screens/analytics/kit/kit.h"
#include "screens/analytics/kit/details_dialog.h"
#include "screens/analytics/kit/json_fetch.h"
#include "screens/analytics/kit/lines_chart.h"
#include "screens/analytics/kit/picker_chart_section.h"
#include "screens/analytics/kit/pickers.h"
#include "screens/analytics/kit/report_filter_bar.h"
#include "screens/analytics/kit/report_page.h"
#include "screens/analytics/kit/section_card.h"
#include "screens/analytics/kit/server_table.h"
#include "screens/analytics/operations_reports.h"
#include "screens/analytics/sales_reports.h"
#include "screens/analytics/subscriber_reports.h"
#include "report_probe.h"
#include "look_check.h"
#include "screenshots.h"
#include "screen_test.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using namespace analytics;
using namespace test_support::report_probe;

namespace {

// The 7 in this path is the id the pages are constructed with below. Both have to change together,
// or a page asks for paths that have no route here.
const QString base = u"/admin/subscriptions/7/analytics"_s;

void tapRow(ZvTable *table, int row, int column)
{
    tapCell(table, row, column);
}

// Writes an entry as key=label in the combo's own order, so one comparison covers the key to be
// sent, the text shown and the position. An entry with an empty key starts with the equals sign,
// as in "=الكل".
QStringList entries(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemData(i).toString() + u'=' + combo->itemText(i);
    return texts;
}

} // namespace

class TestOperationsReports : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row. If the check fails, that test
    // is skipped and does not run on a half-built rig.
    void init() { QVERIFY(startRig(QSize(1280, 800))); }

    void cleanup() { endRig(); }

    // Stands among the slots, but Qt Test does not run it as a test: it calls slots that return
    // void and take no parameters.
    ReportPage *open(QWidget *page) { return openReport(*m_stack, page); }

    void warehouseFilterKeepsTheServersOrder_data()
    {
        QTest::addColumn<QByteArray>("warehouses");
        QTest::addColumn<QStringList>("offered");
        // 10 comes before 2 here, so sorting the keys as numbers would fail this row. The second
        // name carries tags, which have to reach the entry's text character for character.
        QTest::newRow("keys in the answer's order") << QByteArray("{'10':'المخزن الرئيسي','2':'<i>الجيزة</i>'}")
                                                    << QStringList{u"=الكل"_s, u"10=المخزن الرئيسي"_s, u"2=<i>الجيزة</i>"_s};
        QTest::newRow("a name that is no text") << QByteArray("{'4':12}") << QStringList{u"=الكل"_s, u"4=12"_s};
        // A list has no keys that could be sent as warehouse_id, so its names are dropped and just
        // the entry for all warehouses, with its empty key, remains.
        QTest::newRow("a list offers none") << QByteArray("['المخزن الرئيسي']") << QStringList{u"=الكل"_s};
    }

    void warehouseFilterKeepsTheServersOrder()
    {
        QFETCH(QByteArray, warehouses);
        QFETCH(QStringList, offered);
        // Held in a named variable because constData() points into it; the bytes have to live
        // until the route has been given its body.
        const QByteArray answer = "{'data':{'warehouses':" + warehouses + "}}";
        m_rig->fx.server.route("GET", base + u"/warehouse-receipts"_s).reply(FixtureReply::json(j(answer.constData())));
        ReportPage *report = open(new WarehouseReceiptsReportPage(m_rig->data(), 7));
        QVERIFY(report);
        // value(1) gives a null pointer when the page has fewer items, so a missing bar ends in a
        // failed check and not in a crash.
        auto *bar = qobject_cast<analytics::FilterBar *>(report->items().value(1));
        QVERIFY(bar);
        QCOMPARE(entries(bar->choiceInput(u"warehouse_id"_s)), offered);
    }

    // Three documents cover a full one, one without lines and one without even a type. The answer
    // says it is page 1 of 4, so the missing pager is a property of this page and not of the data.
    void documentsAndTheirLines()
    {
        m_rig->fx.server.route("GET", base + u"/warehouse-receipts"_s)
            .reply(FixtureReply::json(j(
                "{'data':{'documents':{'data':[{'number':'WH-1','type':'handover','total_qty':'12.5',"
                "'lines':[{'code':'P-1','name':'أرز','qty':10,'unit':'كرتونة'},{'name':'زيت','qty':'2.5'}]},"
                "{'number':'WH-2','type':'return'},{'number':'WH-3'}],'current_page':1,'last_page':4}}}")));
        ReportPage *report = open(new WarehouseReceiptsReportPage(m_rig->data(), 7));
        QVERIFY(report);
        ZvTable *documents = report->items().value(2)->findChild<ZvTable *>();
        QVERIFY(documents);
        // Only the rows that arrived, and no pager.
        QCOMPARE(documents->lineCount(), 3);
        QVERIFY(!report->findChild<Pager *>());
        // The third document has no type and reads the same as a return.
        QCOMPARE(columnTexts(documents, 1), QStringList({u"تسليم"_s, u"مرتجع"_s, u"مرتجع"_s}));
        // The button's number is the length of the document's own list of lines: two for WH-1, and
        // 0 where no list was sent.
        QCOMPARE(columnTexts(documents, 5),
                 QStringList({u"عرض الأصناف (2)"_s, u"عرض الأصناف (0)"_s, u"عرض الأصناف (0)"_s}));

        tapRow(documents, 0, 5);
        QTRY_COMPARE(DetailsDialog::openIn(m_rig->root.get()).size(), 1);
        DetailsDialog *dialog = DetailsDialog::openIn(m_rig->root.get()).first();
        // The two code points are a left-to-right isolate and its end. They keep "WH-1" in its
        // written order inside the right-to-left title.
        QCOMPARE(dialog->title(), u"وثيقة \u2066WH-1\u2069"_s);
        auto *lines = qobject_cast<ZvTable *>(dialog->body());
        QVERIFY(lines);
        // The second line was sent without a unit, so its cell holds the dash.
        QCOMPARE(columnTexts(lines, 3), QStringList({u"كرتونة"_s, u"—"_s}));
        test_support::screenshot(m_rig->root.get(), u"analytics-warehouse-lines"_s);
        // Closed so that the count of open dialogs can come back to one, that of the second
        // document.
        dialog->close();

        tapRow(documents, 1, 5);
        QTRY_COMPARE(DetailsDialog::openIn(m_rig->root.get()).size(), 1);
        lines = qobject_cast<ZvTable *>(DetailsDialog::openIn(m_rig->root.get()).first()->body());
        // A document without lines still opens its dialog; the table inside is empty and says so.
        QCOMPARE(lines->lineCount(), 0);
        QCOMPARE(lines->emptyText(), u"لا توجد بيانات"_s);
    }

    // The number 1 and the text "1" count as on, just like true, while the text "true" counts as
    // off. Reading the flag by whether its text is non-empty would break the last row.
    void promotionFlags_data()
    {
        QTest::addColumn<QByteArray>("flag");
        QTest::addColumn<QString>("state");
        QTest::newRow("true") << QByteArray("true") << u"فعّال"_s;
        QTest::newRow("one") << QByteArray("1") << u"فعّال"_s;
        QTest::newRow("text one") << QByteArray("'1'") << u"فعّال"_s;
        QTest::newRow("false") << QByteArray("false") << u"متوقف"_s;
        QTest::newRow("text true") << QByteArray("'true'") << u"متوقف"_s;
    }

    // Reads the same flag twice, in the table's sixth column and in the last row of the details
    // dialog, so the two places cannot drift apart.
    void promotionFlags()
    {
        QFETCH(QByteArray, flag);
        QFETCH(QString, state);
        const QByteArray answer = "{'data':{'promotions':[{'name':'عرض الصيف','min_quantity':10,'is_active':" + flag + "}]}}";
        m_rig->fx.server.route("GET", base + u"/promotions"_s).reply(FixtureReply::json(j(answer.constData())));
        ReportPage *report = open(new PromotionsReportPage(m_rig->data(), 7));
        QVERIFY(report);
        ZvTable *table = report->findChild<ServerTable *>()->table();
        QCOMPARE(shown(table, 0, 5), state);
        tapRow(table, 0, 2);
        QTRY_COMPARE(DetailsDialog::openIn(m_rig->root.get()).size(), 1);
        DetailsDialog *dialog = DetailsDialog::openIn(m_rig->root.get()).first();
        QCOMPARE(dialog->title(), u"تفاصيل العرض"_s);
        QStringList values;
        for (InfoRow *row : dialog->findChildren<InfoRow *>())
            values << row->shownValue();
        // The rows come in the order the dialog holds them, so the positions checked here depend
        // on it. The answer sends just a name, a minimum quantity and the flag; the third row has
        // no value to show and reads as the dash.
        QCOMPARE(values.size(), 10);
        QCOMPARE(values.last(), state);
        QCOMPARE(values[2], u"—"_s);
    }

    // The chart has a request of its own beside the page's main one. The test picks March and then
    // month 0 and checks that the chart asked three times and the page once.
    void chartPicksNeverReloadTheMainAnswer()
    {
        const QString mainPath = base + u"/reports/invoices"_s;
        const QString chartPath = base + u"/reports/sales-chart"_s;
        m_rig->fx.server.route("GET", mainPath).reply(FixtureReply::json(j("{'data':{'invoices':[]}}")));
        m_rig->fx.server.route("GET", chartPath)
            .reply(FixtureReply::json(j("{'data':{'labels':['يناير','فبراير'],'salesData':[100,'250']}}")));
        ReportPage *report = open(new InvoicesStatsReportPage(m_rig->data(), 7, QDate(2025, 6, 1)));
        QVERIFY(report);
        auto *section = qobject_cast<PickerChartSection *>(report->items().value(1));
        QVERIFY(section);
        QCOMPARE(section->title(), u"المبيعات الشهرية"_s);
        // wait() sees only signals emitted after it is called, so the spy is set up and waited on
        // before the chart's first answer is handled.
        QSignalSpy settled(section->fetch(), &JsonFetch::settled);
        QVERIFY(settled.wait());
        for (const int month : {3, 0}) {
            PickerBox *months = section->picker(u"stats-month"_s);
            // QComboBox sends activated for a user's choice and not for a change made in code, so
            // the test emits it itself with the index that belongs to the month.
            months->activated(months->findData(month));
            QVERIFY(settled.wait());
        }
        QList<QByteArray> sent;
        for (const FixtureRequest &request : m_rig->fx.server.requestsTo("GET", chartPath))
            sent << request.rawQuery;
        // The year comes from the date given to the page. Month 0 stands for the whole year, and
        // the third query therefore has no month at all instead of month=0.
        QCOMPARE(sent, (QList<QByteArray>{"year=2025", "year=2025&month=3", "year=2025"}));
        QCOMPARE(m_rig->fx.server.requestsTo("GET", mainPath).size(), 1);
        auto *chart = qobject_cast<LinesChart *>(section->fetch()->content());
        QVERIFY(chart);
        // The second amount was sent as the text "250" and is plotted as a number.
        QCOMPARE(chart->series().value(0).values, (QList<double>{100, 250}));
    }

    // The summary groups the invoices of the page shown by customer name. On page 1 the two
    // invoices of أ give 100 plus an unreadable "x", so 100, with 40 + 10 = 50 paid. The invoice
    // without a customer and the one whose customer is a bare text share one line: 5 + 1 = 6, with
    // 0 paid.
    void summaryFollowsTheInvoicesShown()
    {
        const QString mainPath = base + u"/reports/invoices"_s;
        m_rig->fx.server.route("GET", mainPath)
            .handle([](const FixtureRequest &request) {
                if (request.rawQuery == "page=2")
                    return FixtureReply::json(j("{'data':{'invoices':{'data':[{'id':9,'customer':{'name':'ج'},'total':'70'}],"
                                                "'current_page':2,'last_page':2}}}"));
                return FixtureReply::json(j("{'data':{'invoices':{'data':["
                                            "{'id':1,'customer':{'name':'أ'},'total':100,'paid':'40','debt':60},"
                                            "{'id':2,'customer':{'name':'أ'},'total':'x','paid':10},"
                                            "{'id':'3','total':5},{'id':4,'customer':'ب','total':1}],"
                                            "'current_page':1,'last_page':2}}}"));
            });
        m_rig->fx.server.route("GET", base + u"/reports/sales-chart"_s).reply(FixtureReply::json(j("{'data':{}}")));
        ReportPage *report = open(new InvoicesStatsReportPage(m_rig->data(), 7));
        QVERIFY(report);
        ZvTable *summary = report->items().value(2)->findChild<ZvTable *>();
        QVERIFY(summary);
        QCOMPARE(columnTexts(summary, 0), QStringList({u"أ"_s, u"غير محدد"_s}));
        QCOMPARE(columnTexts(summary, 1), QStringList({u"2"_s, u"2"_s}));
        QCOMPARE(columnTexts(summary, 2), QStringList({u"100"_s, u"6"_s}));
        QCOMPARE(columnTexts(summary, 3), QStringList({u"50"_s, u"0"_s}));

        // Set up before the page change, so that the rebuild it causes is counted.
        QSignalSpy built(report, &ReportPage::itemsBuilt);
        Pager *pager = report->findChild<Pager *>();
        QVERIFY(pager);
        report->query().goTo(2);
        QVERIFY(built.wait());
        // Looked up again because the items were built anew; the pointer from page 1 must not be
        // used any more.
        summary = report->items().value(2)->findChild<ZvTable *>();
        QCOMPARE(columnTexts(summary, 0), QStringList({u"ج"_s}));
        QCOMPARE(columnTexts(summary, 2), QStringList({u"70"_s}));
    }

    // A negative id raises the invalid-id message and leaves the stack as it was, while an id sent
    // as the text "6" is accepted and opens the invoice.
    void invoiceRowsOpenTheSalesInvoice()
    {
        m_rig->fx.server.route("GET", base + u"/reports/invoices"_s)
            .reply(FixtureReply::json(j("{'data':{'invoices':[{'id':-5,'total':1},{'id':'6','total':2}]}}")));
        m_rig->fx.server.route("GET", base + u"/reports/sales-chart"_s).reply(FixtureReply::json(j("{'data':{}}")));
        ReportPage *report = open(new InvoicesStatsReportPage(m_rig->data(), 7));
        QVERIFY(report);
        ZvTable *invoices = report->items().value(3)->findChild<ZvTable *>();
        AlertLog alerts(m_rig->root.get());
        tapRow(invoices, 0, 2);
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts.lastMessage(), RecordId::invalidMessage());
        QCOMPARE(m_stack->depth(), 1);
        tapRow(invoices, 1, 2);
        QTRY_COMPARE(m_stack->depth(), 2);
        QVERIFY(qobject_cast<InvoiceDetailsPage *>(m_stack->top()));
        // No route is registered for this path. The test needs just the request, which shows that
        // the id from the row reached the details page.
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", base + u"/invoices/6"_s).size(), 1);
    }

    void unitsKeepTheirNumbersAtTheStart()
    {
        m_rig->fx.server.route("GET", base + u"/units"_s)
            .reply(FixtureReply::json(j("{'data':{'units':[{'id':1250,'name':'طن'},{'id':2}]}}")));
        ReportPage *report = open(subscriber_reports::page(m_rig->data(), 7, u"unitsReport"));
        QVERIFY(report);
        ZvTable *table = report->findChild<ServerTable *>()->table();
        QCOMPARE(columnTexts(table, 0), QStringList({u"1,250"_s, u"2"_s}));
        // The id is grouped like a number, 1250 as "1,250", yet the column is not marked numeric;
        // that flag is what this test guards.
        QVERIFY(!table->columns()[0].numeric);
        QCOMPARE(table->emptyText(), u"لا توجد وحدات"_s);
    }

    void looksRight()
    {
        QVERIFY(m_rig->loadDemo());
        ReportPage *report = open(new WarehouseReceiptsReportPage(m_rig->data(), 7));
        QVERIFY(report);
        QVERIFY(m_rig->settle());
        VERIFY_LOOKS_RIGHT(m_rig->root.get(), u"analytics-warehouse-documents"_s);
        report = open(new InvoicesStatsReportPage(m_rig->data(), 7));
        QVERIFY(report);
        auto *section = qobject_cast<PickerChartSection *>(report->items().value(1));
        // The chart may have loaded while the page settled. Waiting for a signal that has already
        // been sent would run into the timeout, so the wait is skipped when content is there.
        if (!section->fetch()->content()) {
            QSignalSpy settled(section->fetch(), &JsonFetch::settled);
            QVERIFY(settled.wait());
        }
        QVERIFY(m_rig->settle());
        VERIFY_LOOKS_RIGHT(m_rig->root.get(), u"analytics-invoice-statistics"_s);
    }

};

// The class is declared in a .cpp file, so the code moc makes for its Q_OBJECT has to be included
// here, after the class.
QTEST_MAIN(TestOperationsReports)
#include "test_operations_reports.moc"
