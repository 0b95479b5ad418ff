/*
 * Opens catalog report screens on a test rig, answers their requests with fixture JSON and checks
 * the text, tiles and charts that appear. Cases register the answer first, open the page by its
 * key, wait for the report's items and only then look up widgets by type and position. The product
 * dialog's table cases and the odd best-sellers answers skip the page and call catalog_reports
 * directly. Every case builds its own ScreenRig, so recorded requests and routes do not carry over
 * from one data row to the next. Cells, tiles and cards are found by index, so a change of order
 * in the screens has to be followed here.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "screen_rig.h"
#include "platform/app_assets.h"
#include "screens/analytics/catalog_reports.h"
#include "screens/analytics/kit/bars_chart.h"
#include "screens/analytics/kit/base64_thumb.h"
#include "screens/analytics/kit/details_dialog.h"
#include "screens/analytics/kit/json_fetch.h"
#include "screens/analytics/kit/picker_chart_section.h"
#include "screens/analytics/kit/pickers.h"
#include "screens/analytics/kit/pie_slices.h"
#include "screens/analytics/kit/report_filter_bar.h"
#include "screens/analytics/kit/report_page.h"
#include "screens/analytics/kit/section_card.h"
#include "screens/analytics/kit/server_table.h"
#include "screens/analytics/kit/stat_wrap.h"
#include "screens/analytics/subscriber_reports.h"
#include "report_probe.h"
#include "screenshots.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using namespace analytics;
using test_support::ScreenRig;
using namespace test_support::report_probe;

namespace {

// The 41 in the path is the same id that the cases pass to subscriber_reports::page(); if the two
// differ, the page asks for paths that have no route here.
const QString base = u"/admin/subscriptions/41/analytics"_s;

// Gives a demo answer as it is stored, so the file itself has to carry the envelope that the
// handwritten answers below spell out as {"data": ...}.
Json demo(const QString &name)
{
    return demoBody(u"analytics-catalog/"_s + name);
}

// Keeps the order of wrap->tiles(), which the callers compare as a whole list. The cast is
// unchecked, so the wrap must hold StatTile widgets only.
QStringList tileValues(const StatWrap *wrap)
{
    QStringList values;
    for (QWidget *tile : wrap->tiles())
        values << static_cast<StatTile *>(tile)->value();
    return values;
}

// The price is fixed at 10, so a sale total is ten times the stock: stock "4" gives 40. Code, unit
// and picture are left out, and suppliers stay an empty list unless a case gives some.
Json productRow(Json stock, Json suppliers = Json::array())
{
    return {{"name", "منتج"}, {"price", 10}, {"stock", std::move(stock)}, {"suppliers", std::move(suppliers)}};
}

} // namespace

class TestCatalogReports : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once, before the first case and its data, so the common preparation is
    // done before a rig starts.
    void initTestCase() { test_support::prepareScreens(); }

    // The products report calls a stock low only below 1 and not 0.
    void productStates_data()
    {
        // The stock column is Json and not a number, so that a row can send the same amount as a
        // number or as text.
        QTest::addColumn<Json>("stock");
        QTest::addColumn<QString>("state");
        QTest::newRow("0") << Json(0) << u"نفذت الكمية"_s;
        QTest::newRow("text 0") << Json("0") << u"نفذت الكمية"_s;
        // A fraction between 0 and 1 is low and not out of stock; cutting 0.5 down to the integer
        // 0 would give the wrong state.
        QTest::newRow("0.5") << Json(0.5) << u"مخزون منخفض"_s;
        // Only a stock equal to 0 is out of stock. A negative one is below 1 and not 0, so it
        // counts as low.
        QTest::newRow("-2") << Json(-2) << u"مخزون منخفض"_s;
        QTest::newRow("1") << Json(1) << u"متوفر"_s;
        // Text is read as a number before the comparison: "7" is at least 1, so the product is
        // available.
        QTest::newRow("text 7") << Json("7") << u"متوفر"_s;
    }
    void productStates()
    {
        QFETCH(Json, stock);
        ScreenRig rig;
        QVERIFY(rig.start({}));
        // Json::array names the list outright, so that a single row is sent as a list of one
        // product.
        rig.fx.server.route("GET", base + u"/products"_s)
            .reply(FixtureReply::json({{"data", {{"products", Json::array({productRow(stock)})}}}}));
        auto *page = rig.open(subscriber_reports::page(rig.data(), 41, u"productsReportPage"));
        // The answer comes in through the event loop, and the table is looked up only once the
        // report has built its items.
        QVERIFY(waitForItems(page->report()));
        ZvTable *table = item<ServerTable>(page->report())->table();
        // QTEST takes the expected text from the "state" column of the current data row, which is
        // why only stock is fetched above.
        QTEST(shown(table, 0, 6), "state");
        // Ties index 6 to its heading, so the cell read above is known to be the state and not a
        // neighbouring column.
        QCOMPARE(table->columns()[6].label, u"الحالة"_s);
    }

    // The demo products: real thumbnails beside placeholders, "—" for what is missing.
    void productsReport()
    {
        ScreenRig rig;
        QVERIFY(rig.start({}));
        rig.fx.server.route("GET", base + u"/products"_s).reply(FixtureReply::json(demo(u"products.json"_s)));
        auto *page = rig.open(subscriber_reports::page(rig.data(), 41, u"productsReportPage"));
        QCOMPARE(page->title(), u"المنتجات"_s);
        QVERIFY(waitForItems(page->report()));
        // Opening the page without touching a filter sends no query at all. first() needs a
        // recorded request, which the wait above has ensured.
        QCOMPARE(rig.sent("GET", base + u"/products"_s).first().rawQuery, QByteArray());
        ZvTable *table = item<ServerTable>(page->report())->table();
        // The row numbers used below belong to these nine demo products in their file order;
        // adding or moving one means changing them.
        QCOMPARE(table->lineCount(), 9);
        // Column 0 holds the thumbnail widget itself and no text, so it is cast and asked whether
        // it drew a picture or its placeholder.
        QVERIFY(qobject_cast<Base64Thumb *>(table->cell(0, 0))->showsImage());   // PNG
        QVERIFY(qobject_cast<Base64Thumb *>(table->cell(1, 0))->showsImage());   // JPEG
        QVERIFY(!qobject_cast<Base64Thumb *>(table->cell(6, 0))->showsImage());  // empty text
        QVERIFY(!qobject_cast<Base64Thumb *>(table->cell(7, 0))->showsImage());  // not a picture
        QCOMPARE(shown(table, 5, 2), u"—"_s);   // no code
        QCOMPARE(shown(table, 5, 5), u"—"_s);   // no unit
        QCOMPARE(shown(table, 1, 3), u"2.25"_s);
        rig.root->resize(1280, 800);
        // A resize lays the children out through posted events; they run here, so that the picture
        // shows the new size and not the old layout.
        QCoreApplication::processEvents();
        test_support::screenshot(rig.root.get(), u"catalog_products"_s);
    }

    // The product dialog opens from a row with its units, suppliers and merchants.
    void productDialog()
    {
        ScreenRig rig;
        QVERIFY(rig.start({}));
        rig.fx.server.route("GET", base + u"/products"_s).reply(FixtureReply::json(demo(u"products.json"_s)));
        auto *page = rig.open(subscriber_reports::page(rig.data(), 41, u"productsReportPage"));
        QVERIFY(waitForItems(page->report()));
        ZvTable *table = item<ServerTable>(page->report())->table();
        // Clicks the second row, the product whose name the dialog's title has to show.
        QTest::mouseClick(table->line(1), Qt::LeftButton);
        // Waits for exactly one dialog, so a click that opened two would fail as well as one that
        // opened none.
        QTRY_COMPARE_WITH_TIMEOUT(DetailsDialog::openIn(rig.root.get()).size(), 1, 5000);
        DetailsDialog *dialog = DetailsDialog::openIn(rig.root.get()).first();
        QCOMPARE(dialog->title(), u"مياه معدنية 330 مل"_s);
        // The dialog's tables are told apart by their order alone: units, suppliers, merchants.
        // The count is checked before they are indexed.
        const QList<ZvTable *> tables = dialog->body()->findChildren<ZvTable *>();
        QCOMPARE(tables.size(), 3);
        // Units: the pivot's name, else the unit's own; the default chip for true and "0" not.
        QCOMPARE(shown(tables[0], 0, 0), u"حبة"_s);
        QCOMPARE(shown(tables[0], 0, 3), u"اساسية"_s);
        QCOMPARE(shown(tables[0], 1, 3), QString());
        // Merchants: the invoice number grouped, a missing phone as "—".
        QCOMPARE(shown(tables[2], 0, 5), u"1,251"_s);
        QCOMPARE(shown(tables[2], 1, 1), u"—"_s);
        const QList<InfoRow *> facts = dialog->body()->findChildren<InfoRow *>();
        QCOMPARE(facts[0]->shownValue(), u"WAT-330"_s);
        test_support::screenshot(rig.root.get(), u"catalog_product_dialog"_s);
    }

    // These rows go straight to the dialog with no server between. The expected list follows the
    // order in which the test reads the cells: unit name and default chip, then invoice number and
    // mobile.
    void productDialogTables_data()
    {
        QTest::addColumn<Json>("row");
        QTest::addColumn<QStringList>("expected");   // unit name, default chip, invoice number, merchant's mobile
        QTest::addColumn<QString>("title");
        // The pivot has no unit_name, so the unit's own name is used. The number 1 counts as
        // default, 1234 is grouped as "1,234", and the absent phone becomes "—".
        QTest::newRow("invoice 1234") << Json::parse(R"({"customers": [{"pivot": {"invoice_id": 1234}}],
            "unit_prices": [{"name": "علبة", "pivot": {"is_default": 1}}]})") << QStringList{u"علبة"_s, u"اساسية"_s, u"1,234"_s, u"—"_s} << QString();
        // The same fields as text: "1" still marks the default unit and "77" is still read as an
        // invoice number.
        QTest::newRow("default as text 1") << Json::parse(R"({"customers": [{"pivot": {"invoice_id": "77"}}],
            "unit_prices": [{"pivot": {"unit_name": "كرتونة", "is_default": "1"}}]})") << QStringList{u"كرتونة"_s, u"اساسية"_s, u"77"_s, u"—"_s} << QString();
        // Without a pivot the invoice number falls to 0 and not to "—", while the unit shows
        // neither a name nor the default chip.
        QTest::newRow("no pivot") << Json::parse(R"({"customers": [{"name": "x"}], "unit_prices": [{"pivot": null}]})")
                                  << QStringList{QString(), QString(), u"0"_s, u"—"_s} << QString();
        // Lists and objects where a text goes show nothing, never JSON; a
        // translation shows its Arabic.
        QTest::newRow("objects for texts") << Json::parse(R"({"name": {"ar": "x"}, "customers": [{"phone": {"n": 1}, "pivot": {"invoice_id": 5}}],
            "unit_prices": [{"pivot": {"unit_name": ["حبة"]}}]})") << QStringList{QString(), QString(), u"5"_s, QString()} << u"x"_s;
        // A phone in text form stays text: "0100" keeps its leading zero and is not turned into
        // the number 100. The unit's name is a translation map here, and its "ar" entry is shown.
        QTest::newRow("mobile as text") << Json::parse(R"({"customers": [{"phone": "0100", "pivot": {"invoice_id": 5}}],
            "unit_prices": [{"pivot": {"unit_name": {"ar": "حبة"}}}]})") << QStringList{u"حبة"_s, QString(), u"5"_s, u"0100"_s} << QString();
        // An object without an "ar" entry is no translation, so the title stays empty and "x" is
        // not picked up. The absent phone gives "—", unlike the object phone further up, which
        // gives an empty cell.
        QTest::newRow("a name of data") << Json::parse(R"({"name": {"t": "x"}, "customers": [{"pivot": {"invoice_id": 5}}], "unit_prices": [{"pivot": null}]})")
                                        << QStringList{QString(), QString(), u"5"_s, u"—"_s} << QString();
    }
    void productDialogTables()
    {
        QFETCH(Json, row);
        ScreenRig rig;
        QVERIFY(rig.start({}));
        // The dialog is opened from a widget inside the rig, as a page would do it, and is then
        // looked for under rig.root.
        QWidget *context = rig.stack;
        catalog_reports::openProduct(context, row);
        QTRY_COMPARE_WITH_TIMEOUT(DetailsDialog::openIn(rig.root.get()).size(), 1, 5000);
        DetailsDialog *dialog = DetailsDialog::openIn(rig.root.get()).first();
        QTEST(dialog->title(), "title");
        const QList<ZvTable *> tables = dialog->body()->findChildren<ZvTable *>();
        // None of the data rows has a suppliers key, so the middle table has to show its empty
        // text in each of them.
        QCOMPARE(tables[1]->emptyLabel()->text(), u"لا يوجد موردون"_s);
        // The extra parentheses keep the commas of the braced list from being read as separate
        // macro arguments.
        QTEST((QStringList{shown(tables[0], 0, 0), shown(tables[0], 0, 3), shown(tables[2], 0, 5), shown(tables[2], 0, 1)}), "expected");
    }

    // Tiles count the page shown: 135 products, three out of stock, two low (10 is not).
    void stockTiles()
    {
        ScreenRig rig;
        QVERIFY(rig.start({}));
        Json rows = Json::array();
        // Rows 0 to 2 get stock 0, rows 3 and 4 get 5, row 5 gets 10 and the other fourteen get
        // 40. Row 5 sits on the limit and has to stay out of the low count.
        for (int i = 0; i < 20; ++i)
            rows.push_back(productRow(i < 3 ? Json(0) : i < 5 ? Json(5) : i == 5 ? Json(10) : Json(40)));
        // The products come as a paged object here and as a plain list in stockCosts(); the page
        // reads both. The total of 135 differs from the 20 rows sent, so the first tile has to
        // take the server's total while the other two count rows.
        rig.fx.server.route("GET", base + u"/stocks"_s)
            .reply(FixtureReply::json({{"data", {{"products", {{"data", rows}, {"current_page", 3}, {"last_page", 7}, {"total", 135}}}}}}));
        auto *page = rig.open(subscriber_reports::page(rig.data(), 41, u"stockReportPage"));
        QVERIFY(waitForItems(page->report()));
        QCOMPARE(tileValues(item<StatWrap>(page->report())), (QStringList{u"135"_s, u"3"_s, u"2"_s}));
        QCOMPARE(item<StatWrap>(page->report())->tileWidth(), 230);
    }

    // Cost cells show "—" when the first supplier gives no price; the sale total stays.
    void stockCosts_data()
    {
        QTest::addColumn<Json>("suppliers");
        QTest::addColumn<QStringList>("cells");   // cost, sale, cost total, sale total
        // The purchase price is text and still counts: 7.5 times a stock of 4 is 30, next to a
        // sale total of 10 times 4, which is 40.
        QTest::newRow("priced") << Json::parse(R"([{"pivot": {"purchase_price": "7.5"}}])")
                                << QStringList{u"7.5"_s, u"10"_s, u"30"_s, u"40"_s};
        QTest::newRow("no suppliers") << Json::array() << QStringList{u"—"_s, u"10"_s, u"—"_s, u"40"_s};
        // A price of 0 is treated as no price. The second supplier's 5 is not used in its place,
        // as only the first supplier counts.
        QTest::newRow("price 0") << Json::parse(R"([{"pivot": {"purchase_price": 0}}, {"pivot": {"purchase_price": 5}}])")
                                 << QStringList{u"—"_s, u"10"_s, u"—"_s, u"40"_s};
        // A supplier without a pivot is the same as one without a price.
        QTest::newRow("price absent") << Json::parse(R"([{"name": "x"}])") << QStringList{u"—"_s, u"10"_s, u"—"_s, u"40"_s};
    }
    void stockCosts()
    {
        QFETCH(Json, suppliers);
        ScreenRig rig;
        QVERIFY(rig.start({}));
        // The stock is sent as the text "4", so the totals also show that it is read as a number
        // before it is multiplied.
        rig.fx.server.route("GET", base + u"/stocks"_s)
            .reply(FixtureReply::json({{"data", {{"products", Json::array({productRow("4", suppliers)})}}}}));
        auto *page = rig.open(subscriber_reports::page(rig.data(), 41, u"stockReportPage"));
        QVERIFY(waitForItems(page->report()));
        ZvTable *table = item<ServerTable>(page->report())->table();
        QTEST((QStringList{shown(table, 0, 4), shown(table, 0, 5), shown(table, 0, 6), shown(table, 0, 7)}),
              "cells");
    }

    // The stock filter lists "الكل" twice: the bar's (nothing sent) and the page's (all).
    void stockFilter()
    {
        ScreenRig rig;
        QVERIFY(rig.start({}));
        rig.fx.server.route("GET", base + u"/stocks"_s).reply(FixtureReply::json(demo(u"stocks.json"_s)));
        auto *page = rig.open(subscriber_reports::page(rig.data(), 41, u"stockReportPage"));
        QVERIFY(waitForItems(page->report()));
        auto *bar = item<analytics::FilterBar>(page->report());
        QVERIFY(bar);
        // Filter fields are found by object name, made of "filter-" and the query key they send;
        // the key here happens to be "filter" too.
        auto *choice = bar->findChild<QComboBox *>(u"filter-filter"_s);
        QVERIFY(choice);
        QStringList entries;
        for (int i = 0; i < choice->count(); ++i)
            entries << choice->itemText(i);
        // Both entries read the same, so they are told apart by index below: 0 is the bar's own, 1
        // is the page's and 2 is low stock.
        QCOMPARE(entries, (QStringList{u"الكل"_s, u"الكل"_s, u"مخزون منخفض"_s, u"نفذت الكمية"_s}));
        choice->setCurrentIndex(2);
        // Setting the index from code does not emit activated(), which Qt keeps for a choice made
        // by the user, so the test emits it itself.
        emit choice->activated(2);
        // The spaces around the 5 are there on purpose: the query checked below has to carry the
        // trimmed value.
        bar->findChild<QLineEdit *>(u"filter-low_stock_threshold"_s)->setText(u" 5 "_s);
        // Drops the request made on opening, so that the count of 1 and first() below refer to the
        // click on Apply.
        rig.fx.server.clearRequests();
        bar->applyButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("GET", base + u"/stocks"_s).size(), 1, 5000);
        QCOMPARE(rig.sent("GET", base + u"/stocks"_s).first().rawQuery, QByteArray("filter=low_stock&low_stock_threshold=5"));
        // The requests are not cleared this time, so the second click brings the count to 2 and
        // last() is the new one. The threshold typed before is still sent, and "all" goes out as a
        // value of its own.
        choice->setCurrentIndex(1);
        emit choice->activated(1);
        bar->applyButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("GET", base + u"/stocks"_s).size(), 2, 5000);
        QCOMPARE(rig.sent("GET", base + u"/stocks"_s).last().rawQuery, QByteArray("filter=all&low_stock_threshold=5"));
        rig.root->resize(1280, 800);
        QCoreApplication::processEvents();
        test_support::screenshot(rig.root.get(), u"catalog_stock"_s);
    }

    // The statistics' states follow the answer's threshold: text 5, or none (0).
    void statisticsStates_data()
    {
        QTest::addColumn<Json>("threshold");
        QTest::addColumn<QStringList>("states");   // stock 3, 5, -1
        // The limit itself is not low: with a threshold of 5, stock 3 is low and 5 is available.
        // Stock -1 is low and not out of stock, as only 0 would be.
        QTest::newRow("5") << Json(5) << QStringList{u"مخزون منخفض"_s, u"متوفر"_s, u"مخزون منخفض"_s};
        QTest::newRow("text 5") << Json("5") << QStringList{u"مخزون منخفض"_s, u"متوفر"_s, u"مخزون منخفض"_s};
        // A null Json stands for an absent key here. The threshold is then 0, so 3 and 5 are
        // available and only -1 lies below it.
        QTest::newRow("absent") << Json() << QStringList{u"متوفر"_s, u"متوفر"_s, u"مخزون منخفض"_s};
        // A text that is no number behaves like an absent threshold and does not make every
        // product low.
        QTest::newRow("unreadable") << Json("x") << QStringList{u"متوفر"_s, u"متوفر"_s, u"مخزون منخفض"_s};
    }
    void statisticsStates()
    {
        QFETCH(Json, threshold);
        ScreenRig rig;
        QVERIFY(rig.start({}));
        Json answer = {{"statistics", Json::object()},
                       {"products", Json::array({productRow(3), productRow("5"), productRow(-1)})}};
        // The key is left out altogether for the null row and not sent as a JSON null.
        if (!threshold.is_null())
            answer["lowStockThreshold"] = threshold;
        rig.fx.server.route("GET", base + u"/reports/products"_s).reply(FixtureReply::json({{"data", answer}}));
        // The date is passed in, so the year this page starts from does not depend on the day the
        // test runs.
        auto *page = rig.open(subscriber_reports::page(rig.data(), 41, u"productsStatsReportPage", QDate(2026, 5, 1)));
        QVERIFY(waitForItems(page->report()));
        // The best sellers are a section card too, before the products.
        auto *card = item<SectionCard>(page->report(), 3);
        // Index 3 counts the section cards from 0, so the title is checked before the card's table
        // is used.
        QCOMPARE(card->title(), u"تقرير المنتجات"_s);
        ZvTable *table = card->findChild<ZvTable *>();
        // The state is in column 9 of this table, not in column 6 as in the products report.
        QTEST((QStringList{shown(table, 0, 9), shown(table, 1, 9), shown(table, 2, 9)}), "states");
    }

    // The demo statistics: tiles, the pie in order, the top five without empty or
    // quoted names, and the year's best sellers fetched with the year picked.
    void statistics()
    {
        ScreenRig rig;
        QVERIFY(rig.start({}));
        rig.fx.server.route("GET", base + u"/reports/products"_s).reply(FixtureReply::json(demo(u"products_stats.json"_s)));
        rig.fx.server.route("GET", base + u"/reports/best-sellers"_s).reply(FixtureReply::json(demo(u"best_sellers.json"_s)));
        auto *page = rig.open(subscriber_reports::page(rig.data(), 41, u"productsStatsReportPage", QDate(2026, 5, 1)));
        QVERIFY(waitForItems(page->report()));
        ReportPage *report = page->report();
        QCOMPARE(tileValues(item<StatWrap>(report)), (QStringList{u"13"_s, u"4"_s, u"5"_s, u"10,236.5"_s}));
        auto *pie = item<SectionCard>(report, 0)->findChild<PieSlices *>();
        QCOMPARE(pie->slices().size(), 3);
        QCOMPARE(pie->slices()[0].label, u"متوفر"_s);
        QCOMPARE(pie->slices()[1].value, 5.0);
        auto *top = item<SectionCard>(report, 1)->findChild<BarsChart *>();
        QCOMPARE(top->labels(), (QStringList{u"أرز بسمتي 10 كجم"_s, u"زيت دوار الشمس 1.5 لتر"_s, u"عسل طبيعي 500 جم"_s,
                                             u"معكرونة قصيرة 400 جم"_s}));
        // A product left out for its name has to lose its value as well, or the bars would stand
        // under the wrong names: four names, four values. They are not sorted by size, as 1176
        // comes second.
        QCOMPARE(top->series()[0].values, (QList<double>{628.25, 1176, 110, 552.5}));

        auto *best = item<PickerChartSection>(report);
        QVERIFY(best);
        QCOMPARE(best->title(), u"أفضل المنتجات مبيعاً"_s);
        QComboBox *years = best->picker(u"best-year"_s);
        QStringList listed;
        for (int i = 0; i < years->count(); ++i)
            listed << years->itemText(i);
        // Six years, newest first, counted back from the date given to the page; index 2 is
        // therefore 2024, which the pick below relies on.
        QCOMPARE(listed, (QStringList{u"2026"_s, u"2025"_s, u"2024"_s, u"2023"_s, u"2022"_s, u"2021"_s}));
        // waitForItems() covers the main report only. This section fetches its own answer, so its
        // content is waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(best->fetch()->content(), 5000);
        QCOMPARE(rig.sent("GET", base + u"/reports/best-sellers"_s).last().rawQuery, QByteArray("year=2026"));
        auto *bestTiles = best->fetch()->content()->findChild<StatWrap *>();
        QCOMPARE(bestTiles->tileWidth(), 200);
        // The fourth tile holds a product's name and not a figure.
        QCOMPARE(static_cast<StatTile *>(bestTiles->tiles()[3])->value(), u"أرز بسمتي 10 كجم"_s);
        QCOMPARE(best->fetch()->content()->findChild<BarsChart *>()->labels().size(), 12);
        rig.root->resize(1280, 800);
        QVERIFY(rig.settle());
        test_support::screenshot(rig.root.get(), u"catalog_statistics"_s);

        // Counted before the year changes, so that the last check can show that the pick fetched
        // the best sellers again and left the main report alone.
        const int mainLoads = rig.sent("GET", base + u"/reports/products"_s).size();
        years->setCurrentIndex(2);
        emit years->activated(2);
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent("GET", base + u"/reports/best-sellers"_s).last().rawQuery, QByteArray("year=2024"), 5000);
        QCOMPARE(rig.sent("GET", base + u"/reports/products"_s).size(), mainLoads);
    }

    // Odd best-sellers answers build their section without failing.
    void bestSellersAnswers_data()
    {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QString>("topProduct");
        QTest::addColumn<QStringList>("labels");
        // The statistics stand outside "data" here and are therefore not read: the tile shows "—"
        // and not "x".
        QTest::newRow("no data") << Json::parse(R"({"statistics": {"top_product": "x"}})") << u"—"_s << QStringList{};
        // A number is accepted as a product name and shown as its digits; without chart_data the
        // chart has no labels.
        QTest::newRow("no chart") << Json::parse(R"({"data": {"statistics": {"top_product": 5}}})") << u"5"_s << QStringList{};
        // Numbers become label texts, and null becomes an empty label that keeps its place. Three
        // categories give three labels although only two sales came.
        QTest::newRow("number categories") << Json::parse(R"({"data": {"chart_data": {"categories": [2024, 1.5, null], "sales": ["3", "x"]}}})")
                                           << u"—"_s << QStringList{u"2024"_s, u"1.5"_s, QString()};
        // An object is no product name, so the tile shows "—". A list or an object among the
        // categories gives an empty label, which leaves the third one in its own position.
        QTest::newRow("object product, list categories") << Json::parse(R"({"data": {"statistics": {"top_product": {"name": "x"}}, "chart_data": {"categories": [["a"], {"b": 1}, "ج"], "sales": [1, 2, 3]}}})")
                                                         << u"—"_s << QStringList{QString(), QString(), u"ج"_s};
        // A text is not split at its comma; categories that are not a list give no labels.
        QTest::newRow("categories not a list") << Json::parse(R"({"data": {"chart_data": {"categories": "a,b", "sales": [1]}}})")
                                               << u"—"_s << QStringList{};
    }
    void bestSellersAnswers()
    {
        QFETCH(Json, answer);
        ScreenRig rig;
        QVERIFY(rig.start({}));
        rig.fx.server.route("GET", base + u"/reports/best-sellers"_s).reply(FixtureReply::json(answer));
        // The section is built alone, with the path and the date a page would give it, so the
        // answer under test is the only one it needs.
        PickerChartSection *best = catalog_reports::BestSellers(rig.data(), base, QDate(2026, 1, 10));
        rig.open(best);
        // Content has to appear even for the odd answers; a section that ended in its failure
        // state would time out here.
        QTRY_VERIFY_WITH_TIMEOUT(best->fetch()->content(), 5000);
        auto *tiles = best->fetch()->content()->findChild<StatWrap *>();
        QTEST(static_cast<StatTile *>(tiles->tiles()[3])->value(), "topProduct");
        QTEST(best->fetch()->content()->findChild<BarsChart *>()->labels(), "labels");
    }
};

QTEST_MAIN(TestCatalogReports)
#include "test_catalog_reports.moc"
