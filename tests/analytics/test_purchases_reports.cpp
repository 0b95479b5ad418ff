/*
 * Checks the suppliers report, the list of purchase invoices, the page of a single invoice and the
 * purchase statistics against a fixture server. Unlike a shared fixture, a rig is made inside each
 * test that opens a screen, so requests, alerts and the page stack start empty there. After
 * opening a page a test waits for its items before it reads them, and looks them up again after a
 * reload, since the old widgets may be replaced. Small inline answers cover odd or missing fields,
 * while the demo bodies supply fuller pages, several of them for screenshots.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "screen_rig.h"
#include "platform/app_assets.h"
#include "screens/analytics/kit/details_dialog.h"
#include "screens/analytics/kit/json_fetch.h"
#include "screens/analytics/kit/lines_chart.h"
#include "screens/analytics/kit/picker_chart_section.h"
#include "screens/analytics/kit/pickers.h"
#include "screens/analytics/kit/report_filter_bar.h"
#include "screens/analytics/kit/report_page.h"
#include "screens/analytics/kit/section_card.h"
#include "screens/analytics/kit/server_table.h"
#include "screens/analytics/kit/stat_wrap.h"
#include "screens/analytics/purchases_reports.h"
#include "screens/analytics/subscriber_reports.h"
#include "report_probe.h"
#include "screenshots.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/elided_label.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using namespace analytics;
using test_support::ScreenRig;
using namespace test_support::report_probe;

namespace {

// The 41 has to match the subscription id handed to the pages, since the routes are found by their
// full path.
const QString base = u"/admin/subscriptions/41/analytics"_s;

Json demo(const QString &name)
{
    return demoBody(u"analytics-purchases/"_s + name);
}

// Collects the label and value pairs under a widget. The label is the key, so of two rows with the
// same label the one found later wins, and a label that is absent gives an empty text unless the
// caller passes a default.
QMap<QString, QString> infoOf(const QWidget *body)
{
    QMap<QString, QString> rows;
    for (const InfoRow *row : body->findChildren<InfoRow *>())
        rows.insert(row->label(), row->shownValue());
    return rows;
}

} // namespace

class TestPurchasesReports : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first test, because the rigs made later rely on this preparation.
    void initTestCase() { test_support::prepareScreens(); }

    // A supplier's sums read its invoices under either key, amounts as text included;
    // the dialog counts them.
    void supplierSums_data()
    {
        QTest::addColumn<Json>("supplier");
        QTest::addColumn<QStringList>("sums");   // total, paid, debt
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("name");       // as the dialog shows it
        // Numbers and texts add up together: 100 + "150" = 250 in total, 60 + "150" = 210 paid, 40
        // + 0 = 40 owed, over two invoices.
        QTest::newRow("snake case") << Json::parse(R"({"name": "أ", "purchase_invoices": [{"total": 100, "paid": 60, "debt": 40}, {"total": "150", "paid": "150", "debt": 0}]})")
                                    << QStringList{u"250"_s, u"210"_s, u"40"_s} << u"2"_s << u"أ"_s;
        // A null under the first key does not count as an empty list; the second key is still
        // read.
        QTest::newRow("camel case beside null") << Json::parse(R"({"name": "أ", "purchase_invoices": null, "purchaseInvoices": [{"total": 80.5, "paid": 0, "debt": 80.5}]})")
                                                << QStringList{u"80.5"_s, u"0"_s, u"80.5"_s} << u"1"_s << u"أ"_s;
        // The invoices may come wrapped as a page, and then the list inside "data" is summed. The
        // paid amount "x" is no number and counts as 0, without spoiling the other two sums.
        QTest::newRow("paged") << Json::parse(R"({"name": "أ", "purchase_invoices": {"data": [{"total": 5, "paid": "x", "debt": 5}], "last_page": 2}})")
                               << QStringList{u"5"_s, u"0"_s, u"5"_s} << u"1"_s << u"أ"_s;
        // Without invoices the sums are zeros and not dashes.
        QTest::newRow("neither") << Json::parse(R"({"name": "أ"})") << QStringList{u"0"_s, u"0"_s, u"0"_s} << u"0"_s << u"أ"_s;
        QTest::newRow("object name") << Json::parse(R"({"name": {"ar": "أ"}, "purchase_invoices": [{"total": 5, "paid": 5, "debt": 0}]})")
                                     << QStringList{u"5"_s, u"5"_s, u"0"_s} << u"1"_s << u"أ"_s;
        QTest::newRow("plain object name") << Json::parse(R"({"name": {"t": "أ"}, "purchase_invoices": [{"total": 5, "paid": 5, "debt": 0}]})")
                                           << QStringList{u"5"_s, u"5"_s, u"0"_s} << u"1"_s << u"—"_s;
        QTest::newRow("list name") << Json::parse(R"({"name": ["أ"], "purchase_invoices": []})")
                                   << QStringList{u"0"_s, u"0"_s, u"0"_s} << u"0"_s << u"—"_s;
    }
    // Runs one supplier through the table and then through its dialog, which have to agree on the
    // sums.
    void supplierSums()
    {
        QFETCH(Json, supplier);
        QFETCH(QStringList, sums);
        ScreenRig rig;
        QVERIFY(rig.start({}));
        rig.fx.server.route("GET", base + u"/suppliers"_s)
            .reply(FixtureReply::json({{"data", {{"suppliers", Json::array({supplier})}}}}));
        auto *page = rig.open(new SuppliersReportPage(rig.data(), 41));
        QVERIFY(waitForItems(page->report()));
        ZvTable *table = item<ServerTable>(page->report())->table();
        // Dropping the first two cells has to leave exactly the three sums, so a column added at
        // the end would fail here too.
        QCOMPARE(rowTexts(table, 0).mid(2), sums);
        QCOMPARE(shown(table, 0, 1), u"—"_s);
        QTest::mouseClick(table->line(0), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(DetailsDialog::openIn(rig.root.get()).size(), 1, 5000);
        DetailsDialog *dialog = DetailsDialog::openIn(rig.root.get()).first();
        QCOMPARE(dialog->title(), u"تفاصيل المورد"_s);
        const QMap<QString, QString> info = infoOf(dialog->body());
        // QTEST compares with the named column of the current data row, which is why count and
        // name are not fetched above.
        QTEST(info.value(u"عدد الفواتير"_s), "count");
        QCOMPARE(info.value(u"إجمالي المشتريات"_s), sums[0]);
        QCOMPARE(info.value(u"المتبقي للمورد"_s), sums[2]);
        // No row of the data sends a city.
        QCOMPARE(info.value(u"المدينة"_s), u"—"_s);
        // The name as sent when it is a text, a translation's Arabic; a list or
        // another object shows no JSON, the row's dash.
        QTEST(info.value(u"اسم المورد"_s), "name");
    }

    // Checks little beyond the dialog opening; its purpose is the picture of a supplier's details
    // over a filled report.
    void suppliersDemo()
    {
        ScreenRig rig;
        QVERIFY(rig.start({}));
        rig.fx.server.route("GET", base + u"/suppliers"_s).reply(FixtureReply::json(demo(u"suppliers.json"_s)));
        auto *page = rig.open(new SuppliersReportPage(rig.data(), 41));
        QVERIFY(waitForItems(page->report()));
        // Resized before the click, so the dialog opens in a window that already has its final
        // size.
        rig.root->resize(1280, 800);
        ZvTable *table = item<ServerTable>(page->report())->table();
        QTest::mouseClick(table->line(0), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(DetailsDialog::openIn(rig.root.get()).size(), 1, 5000);
        // Lets pending layout and paint events run, or the picture could show an unfinished
        // dialog.
        QCoreApplication::processEvents();
        test_support::screenshot(rig.root.get(), u"purchases_suppliers"_s);
    }

    // The notes cell: "notes" before "note", "—" without either.
    void invoiceNotes_data()
    {
        QTest::addColumn<Json>("row");
        QTest::addColumn<QString>("notes");
        QTest::newRow("both") << Json::parse(R"({"notes": "أ", "note": "ب"})") << u"أ"_s;
        QTest::newRow("note only") << Json::parse(R"({"note": "ب"})") << u"ب"_s;
        QTest::newRow("neither") << Json::parse(R"({"id": 1})") << u"—"_s;
        // The key is chosen before its value is looked at. Since "notes" is present, "note" is not
        // tried, and an object has no text to show, so the cell is empty; the dash is kept for
        // rows with neither key.
        QTest::newRow("object notes show nothing") << Json::parse(R"({"notes": {"a": 1}, "note": "ب"})") << QString();
        QTest::newRow("list note shows nothing") << Json::parse(R"({"note": ["ب"]})") << QString();
    }
    // Puts the row alone into an answer and reads the seventh cell.
    void invoiceNotes()
    {
        QFETCH(Json, row);
        ScreenRig rig;
        QVERIFY(rig.start({}));
        rig.fx.server.route("GET", base + u"/purchase-invoices"_s)
            .reply(FixtureReply::json({{"data", {{"purchaseInvoices", Json::array({row})}}}}));
        auto *page = rig.open(subscriber_reports::page(rig.data(), 41, u"purchaseInvoicesReportPage"));
        QVERIFY(waitForItems(page->report()));
        QTEST(shown(item<ServerTable>(page->report())->table(), 0, 6), "notes");
    }

    // The filter sends the number as typed (trimmed); a row opens its invoice by its id.
    void invoicesFilterAndOpen()
    {
        ScreenRig rig;
        QVERIFY(rig.start({}));
        rig.fx.server.route("GET", base + u"/purchase-invoices"_s).reply(FixtureReply::json(demo(u"invoices.json"_s)));
        rig.fx.server.route("GET", base + u"/purchase-invoices/503"_s).reply(FixtureReply::json(demo(u"invoice_503.json"_s)));
        auto *page = rig.open(subscriber_reports::page(rig.data(), 41, u"purchaseInvoicesReportPage"));
        QCOMPARE(page->title(), u"التحصيلات و المديونيات"_s);
        QVERIFY(waitForItems(page->report()));
        ServerTable *table = item<ServerTable>(page->report());
        QVERIFY(table->pager());
        // The amounts are cells 2 to 4 of the third row, shown with grouped thousands and without
        // empty decimals.
        QCOMPARE(rowTexts(table->table(), 2).mid(2, 3), (QStringList{u"3,120"_s, u"3,120"_s, u"0"_s}));
        auto *bar = item<analytics::FilterBar>(page->report());
        // The outer spaces are trimmed, the inner one becomes "+" and the "&" becomes "%26", which
        // makes PI+1%262. An unescaped "&" would end the value after "PI 1".
        bar->findChild<QLineEdit *>(u"filter-invoice_number"_s)->setText(u" PI 1&2 "_s);
        // Forgets the request of the first load, so the single one counted below is the filter's.
        rig.fx.server.clearRequests();
        bar->applyButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("GET", base + u"/purchase-invoices"_s).size(), 1, 5000);
        QCOMPARE(rig.sent("GET", base + u"/purchase-invoices"_s).first().rawQuery, QByteArray("invoice_number=PI+1%262"));
        // The filter reloads the report, so the table is looked up anew from here on and the
        // earlier pointer is left alone.
        QTRY_VERIFY_WITH_TIMEOUT(item<ServerTable>(page->report()), 5000);

        // Taken before the click, so the check says that exactly one page was added.
        const int depth = rig.stack->depth();
        // The third row of the demo list is the invoice with id 503, the one whose own route is
        // registered above.
        QTest::mouseClick(item<ServerTable>(page->report())->table()->line(2), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(rig.stack->depth(), depth + 1, 5000);
        auto *details = qobject_cast<PurchaseInvoiceDetailsPage *>(rig.stack->top());
        QVERIFY(details);
        QCOMPARE(details->invoiceId(), 503);
        QVERIFY(waitForItems(details->report()));
        rig.root->resize(1280, 800);
        QCoreApplication::processEvents();
        test_support::screenshot(rig.root.get(), u"purchases_invoice"_s);
    }

    // A row whose id is no record id opens nothing and says so.
    void invoiceWithoutIntegerId_data()
    {
        QTest::addColumn<Json>("id");
        QTest::newRow("text") << Json("503a");
        QTest::newRow("negative") << Json(-503);
        QTest::newRow("zero") << Json(0);
        QTest::newRow("fraction") << Json(5.5);
        // A null stands for no id: the test then leaves the key out of the row.
        QTest::newRow("absent") << Json();
    }
    // Calls the opening function directly, without a table, and expects one alert, an unchanged
    // stack and no request.
    void invoiceWithoutIntegerId()
    {
        QFETCH(Json, id);
        ScreenRig rig;
        QVERIFY(rig.start({}));
        QWidget *context = rig.stack;
        // Puts one plain page on the stack, so a depth of 1 afterwards means that nothing was
        // pushed on top of it.
        rig.open(new QWidget);
        Json row = {{"invoice_number", "X"}};
        if (!id.is_null())
            row["id"] = id;
        purchases_reports::openInvoice(context, rig.data(), 41, row);
        QTRY_COMPARE_WITH_TIMEOUT(rig.alerts->size(), 1, 5000);
        QVERIFY(rig.alerts->lastMessage().contains(u"غير صالح"_s));
        QCOMPARE(rig.stack->depth(), 1);
        // The id is refused before anything is asked of the server.
        QVERIFY(rig.fx.server.requests().isEmpty());
    }

    // The invoice page's head: "—" for what is missing, the notes row only with notes.
    void invoiceHead_data()
    {
        QTest::addColumn<Json>("invoice");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("notes");   // "<none>": no row
        QTest::addColumn<QString>("city");
        // With both keys present "notes" wins. The number stands between a left-to-right isolate
        // and its end, which keeps PI-7 in order within the Arabic title.
        QTest::newRow("notes") << Json::parse(R"({"invoice_number": "PI-7", "notes": "شحنة", "note": "قديمة", "supplier": {"city": "جدة"}})")
                               << u"رقم الفاتورة: \u2066PI-7\u2069"_s << u"شحنة"_s << u"جدة"_s;
        // Without a number the title stops after its colon, with neither a dash nor the isolate
        // marks.
        QTest::newRow("note") << Json::parse(R"({"note": "قديمة"})") << u"رقم الفاتورة: "_s << u"قديمة"_s << u"—"_s;
        // An empty "notes" still hides "note", and since there is nothing to show the row is left
        // out.
        QTest::newRow("empty notes") << Json::parse(R"({"notes": "", "note": "قديمة"})") << u"رقم الفاتورة: "_s << u"<none>"_s << u"—"_s;
        QTest::newRow("none") << Json::parse(R"({"supplier": null})") << u"رقم الفاتورة: "_s << u"<none>"_s << u"—"_s;
        // Here the number and the notes are no texts and give nothing, while the city is a
        // translation and gives its Arabic.
        QTest::newRow("objects show nothing, a translation its arabic")
            << Json::parse(R"({"invoice_number": {"n": 7}, "notes": ["شحنة"], "supplier": {"city": {"en": "Jeddah", "ar": "جدة"}}})")
            << u"رقم الفاتورة: "_s << u"<none>"_s << u"جدة"_s;
        QTest::newRow("a city of data") << Json::parse(R"({"supplier": {"city": {"n": 7}}})") << u"رقم الفاتورة: "_s
                                        << u"<none>"_s << u"—"_s;
    }
    // Sends the invoice as the only content of the answer, so the page also has to stand up
    // without lines, returns or, in some rows, a supplier.
    void invoiceHead()
    {
        QFETCH(Json, invoice);
        QFETCH(QString, notes);
        ScreenRig rig;
        QVERIFY(rig.start({}));
        rig.fx.server.route("GET", base + u"/purchase-invoices/9"_s)
            .reply(FixtureReply::json({{"data", {{"purchaseInvoice", invoice}}}}));
        auto *page = rig.open(new PurchaseInvoiceDetailsPage(rig.data(), 41, 9));
        QCOMPARE(page->title(), u"تفاصيل فاتورة الشراء"_s);
        QVERIFY(waitForItems(page->report()));
        // The section cards are counted from the top: 0 is the head, 1 the invoice's lines and 2
        // its returns.
        auto *head = item<SectionCard>(page->report(), 0);
        QTEST(head->title(), "title");
        const QMap<QString, QString> info = infoOf(head);
        QCOMPARE(info.value(u"التاريخ"_s), u"—"_s);
        QTEST(info.value(u"المدينة"_s), "city");
        // The default tells a row that is missing from a row whose value is empty, which a plain
        // lookup would report alike.
        QCOMPARE(info.value(u"الملاحظات"_s, u"<none>"_s), notes);
        // Neither list was sent, and both tables are still there, each with its own text for being
        // empty.
        QCOMPARE(item<SectionCard>(page->report(), 1)->findChild<ZvTable *>()->emptyLabel()->text(), u"لا توجد بيانات"_s);
        QCOMPARE(item<SectionCard>(page->report(), 2)->findChild<ZvTable *>()->emptyLabel()->text(), u"لا توجد مرتجعات"_s);
    }

    // Statistics: the supplier summary follows the page of invoices shown; the
    // year list runs from this year down, and a pick fetches only the chart.
    void statistics()
    {
        ScreenRig rig;
        QVERIFY(rig.start({}));
        // Answers by the exact query: page=2 gets the second body, and anything else, the first
        // load included, gets the first.
        rig.fx.server.route("GET", base + u"/reports/purchase-invoices"_s).handle([](const FixtureRequest &request) {
            // The first page holds an invoice without a supplier and a total sent as text.
            return FixtureReply::json(request.rawQuery == "page=2" ? demo(u"stats_2.json"_s)
                                                                   : edgeCaseBody(u"analytics-purchases/stats.json"_s));
        });
        rig.fx.server.route("GET", base + u"/reports/purchase-chart"_s).reply(FixtureReply::json(demo(u"chart.json"_s)));
        // The date is fixed so that the list of years and the year first charted do not depend on
        // the day the test runs.
        auto *page = rig.open(subscriber_reports::page(rig.data(), 41, u"purchasesStatsReportPage", QDate(2026, 3, 15)));
        QVERIFY(waitForItems(page->report()));
        ReportPage *report = page->report();
        QCOMPARE(item<StatWrap>(report)->tiles().size(), 6);
        QCOMPARE(static_cast<StatTile *>(item<StatWrap>(report)->tiles()[4])->value(), u"17,835.25"_s);
        // The chart section is a section card too, before the summary.
        auto *summary = item<SectionCard>(report, 1);
        QCOMPARE(summary->title(), u"ملخص الموردين"_s);
        ZvTable *lines = summary->findChild<ZvTable *>();
        QCOMPARE(lines->lineCount(), 5);
        // The text total "3120" counts: the first supplier's two invoices make 7,370.
        QCOMPARE(rowTexts(lines, 0), (QStringList{u"مؤسسة الوادي للتجارة"_s, u"2"_s, u"7,370"_s, u"7,370"_s, u"0"_s}));
        // The invoice without a supplier is not dropped; it forms a line of its own under this
        // name.
        QCOMPARE(shown(lines, 3, 0), u"غير محدد"_s);

        auto *chart = item<PickerChartSection>(report);
        QCOMPARE(chart->title(), u"المشتريات الشهرية"_s);
        QComboBox *years = chart->picker(u"purchases-year"_s);
        QStringList listed;
        for (int i = 0; i < years->count(); ++i)
            listed << years->itemText(i);
        // The year of the given date and the five before it, newest first.
        QCOMPARE(listed, (QStringList{u"2026"_s, u"2025"_s, u"2024"_s, u"2023"_s, u"2022"_s, u"2021"_s}));
        // The chart is fetched apart from the page's items, so it may still be on its way when
        // they are built.
        QTRY_VERIFY_WITH_TIMEOUT(chart->fetch()->content(), 5000);
        auto *monthly = qobject_cast<LinesChart *>(chart->fetch()->content());
        QVERIFY(monthly);
        QCOMPARE(monthly->labels().size(), 12);
        QCOMPARE(monthly->series()[0].values.first(), 9245.5);
        rig.root->resize(1280, 800);
        QVERIFY(rig.settle());
        test_support::screenshot(rig.root.get(), u"purchases_statistics"_s);

        // Counted before the pick, to show below that the pick added no load of the invoices.
        const int mainLoads = rig.sent("GET", base + u"/reports/purchase-invoices"_s).size();
        // Setting the index alone does not send activated, so the signal is emitted as well. Index
        // 1 is 2025 in the list above.
        years->setCurrentIndex(1);
        emit years->activated(1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("GET", base + u"/reports/purchase-chart"_s).last().rawQuery, QByteArray("year=2025"), 5000);
        QCOMPARE(rig.sent("GET", base + u"/reports/purchase-invoices"_s).size(), mainLoads);

        // The next page of invoices brings its own summary.
        auto *invoices = item<SectionCard>(report, 2)->findChild<ServerTable *>();
        // Third among the section cards, after the chart and the summary.
        QVERIFY(invoices && invoices->pager());
        invoices->pager()->nextButton()->click();
        // The query holds the page alone: the year picked for the chart does not leak into the
        // request for the invoices.
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("GET", base + u"/reports/purchase-invoices"_s).last().rawQuery, QByteArray("page=2"), 5000);
        // The macro evaluates the whole expression on each try, so it finds the new summary once
        // the old one has been replaced.
        QTRY_COMPARE_WITH_TIMEOUT(item<SectionCard>(report, 1)->findChild<ZvTable *>()->lineCount(), 3, 5000);
        // The chart section outlives the change of page and keeps the year that was picked.
        QCOMPARE(chart->pick(u"purchases-year"_s), 2025);
    }
};

// Defines main(), so this test class is built as a program of its own.
QTEST_MAIN(TestPurchasesReports)
#include "test_purchases_reports.moc"
