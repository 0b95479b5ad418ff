/*
 * Drives the analytics hub with real clicks, checking which cards it shows, how they look, what
 * each one opens and what the opened page asks of the fixture server. Each test builds its own
 * rig, starts it with a list of permissions, puts a page on the rig's stack and then waits on the
 * stack depth, the request log or the loading state. Card titles tie the checks together: a card's
 * object name is its title, so a title from a data row finds the card to click, and in one test
 * the registry entry behind it. One table of reports feeds three tests, so a row added there is
 * clicked open, built on its own and filled from the demo data. The last test arrives from the
 * other side, through the subscribers' list and details pages.
 */
#include <memory>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "screen_rig.h"
#include "platform/app_assets.h"
#include "screens/admin/subscriptions_pages.h"
#include "screens/analytics/analytics_pages.h"
#include "screens/analytics/kit/json_fetch.h"
#include "screens/analytics/kit/report_page.h"
#include "screenshots.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_stack.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::ScreenRig;

namespace {

// The ten titles that both kinds of representative see first, in hub order. The cash book is
// common to both as well, but it comes after the cards that differ, so each data row appends it at
// the end.
const QStringList firstEleven{u"لوحة التحليلات"_s, u"الفواتير و المبيعات"_s, u"التجار"_s, u"جدول الزيارات"_s,
                              u"العروض"_s, u"تقارير الفواتير"_s, u"المنتجات"_s, u"جرد المخزون"_s,
                              u"الوحدات"_s, u"تقارير المنتجات"_s};
// Cards of the ordinary representative only, placed between the shared titles and the cash book.
const QStringList suppliers{u"الموردين"_s, u"التحصيلات و المديونيات"_s, u"تحصيلات الموردين"_s};

// Reads object names, not label texts, in the order the hub hands out its cards. Comparing the
// result with a list therefore checks order and count as well as presence.
QStringList cardTitles(const analytics::AnalyticsHubPage &hub)
{
    QStringList titles;
    for (const ZvCard *card : hub.cards())
        titles << card->objectName();
    return titles;
}

// Finds the headings by their shared object name, so a heading given another name would drop out
// of the comparison.
QStringList sectionTitles(const analytics::AnalyticsHubPage &hub)
{
    QStringList titles;
    for (const QLabel *label : hub.findChildren<QLabel *>(u"hubSection"_s))
        titles << label->text();
    return titles;
}

// The page a click on the card left on top of the stack.
QWidget *openCard(ScreenRig &rig, ZvCard *card)
{
    // The depth is taken before the click, so the wait is for exactly one pushed page, however
    // deep the stack already was. Null means that no page arrived within five seconds; callers
    // must check it, because QVERIFY returns without a value and cannot be used in a function that
    // returns a pointer.
    const int before = rig.stack->depth();
    QTest::mouseClick(card, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return rig.stack->depth() == before + 1; }, 5000))
        return nullptr;
    return rig.stack->top();
}

} // namespace

// Qt Test runs the private slots in order, and calls a slot once per row of the slot with the same
// name and a _data suffix. The screens are prepared once in initTestCase, ahead of every test;
// nothing else is kept between tests.
class TestAnalyticsHub : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test_support::prepareScreens(); }

    // A company representative gets the warehouse receipts and none of the
    // supplier reports, an ordinary one the reverse; both the other eleven.
    void cardsByKind_data()
    {
        QTest::addColumn<bool>("company");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("sections");
        const QStringList sections{u"نظرة عامة"_s, u"المبيعات"_s, u"المنتجات والمخزون"_s, u"المشتريات والمخازن"_s,
                                   u"الحركات المالية"_s};
        // The company row expects 10 + 2 = 12 cards and the ordinary one 10 + 3 + 1 = 14, while
        // the section headings are the same for both.
        QTest::newRow("company representative")
            << true << firstEleven + QStringList{u"استلامات المخازن"_s, u"دفتر النقدية"_s} << sections;
        QTest::newRow("ordinary representative")
            << false << firstEleven + suppliers + QStringList{u"دفتر النقدية"_s} << sections;
    }
    void cardsByKind()
    {
        // Only the input is fetched. QTEST reads the expected titles and sections from the current
        // row by column name.
        QFETCH(bool, company);
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-analytics"_s}));
        // The hub asks nothing of the server: it works with the server gone.
        rig.fx.server.stop();
        auto *hub = rig.open(new analytics::AnalyticsHubPage(rig.data(), 41, u"فهد العتيبي"_s, company));
        QCOMPARE(hub->title(), u"تحليل بيانات فهد العتيبي"_s);
        QCOMPARE(hub->subtitle(), u"بيانات من آخر نسخة احتياطية رفعها المندوب"_s);
        QTEST(cardTitles(*hub), "titles");
        QTEST(sectionTitles(*hub), "sections");
        for (const ZvCard *card : hub->cards())
            QCOMPARE(card->width(), analytics::AnalyticsHubPage::cardWidth);
        QVERIFY(rig.noRequestWithin(100));
        QVERIFY(rig.fx.server.requests().isEmpty());
        // One picture per kind, under separate names so that the second row does not overwrite the
        // first.
        test_support::screenshot(rig.root.get(), company ? u"analytics_hub_company"_s : u"analytics_hub_ordinary"_s);
    }

    // The card titles are never cut: each fits its card on one or two lines.
    void cardTitlesFit()
    {
        ScreenRig rig;
        QVERIFY(rig.start({}));
        rig.fx.server.stop();
        auto *hub = rig.open(new analytics::AnalyticsHubPage(rig.data(), 41, u"فهد"_s, false));
        // Lets pending layout events run first, since the check below depends on the final label
        // sizes.
        QCoreApplication::processEvents();
        for (ZvCard *card : hub->cards()) {
            // The title is taken to be the last label in the card. The comparison with the object
            // name guards that assumption, so a label added after it fails here instead of having
            // the wrong text measured.
            auto *title = card->findChildren<QLabel *>().last();
            QCOMPARE(title->text(), card->objectName());
            // The height the wrapped text needs at the label's actual width must not exceed the
            // height the label was given; otherwise the last line would be cut.
            QVERIFY2(title->heightForWidth(title->width()) <= title->height(), qPrintable(card->objectName()));
        }
    }

    // Every icon of the registry is bundled in its style.
    void iconsAreBundled()
    {
        // Walks the whole registry rather than one hub's cards, so icons of reports shown to only
        // one kind are checked too.
        for (const analytics::ReportSection &section : analytics::analytics_pages::_reports())
            for (const analytics::Report &report : section.reports)
                QVERIFY2(icons::exists(report.icon), qPrintable(report.icon));
    }

    // Each card opens its report's page, titled as the card, for the hub's subscriber.
    void cardsOpenTheirReports_data()
    {
        // This table also serves the two tests below, which fetch only the columns they need. The
        // company flag must suit the title: a supplier report needs false and the warehouse
        // receipts need true, or the hub has no such card to find.
        QTest::addColumn<bool>("company");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("pageClass");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("id");
        // The ids are cast because the column is qint64 and Qt Test rejects a plain int literal
        // streamed into it.
        QTest::newRow("products") << false << u"المنتجات"_s << u"analytics::SubscriberReportPage"_s << u"productsReportPage"_s << qint64(41);
        QTest::newRow("stock") << true << u"جرد المخزون"_s << u"analytics::SubscriberReportPage"_s << u"stockReportPage"_s << qint64(41);
        QTest::newRow("product statistics") << true << u"تقارير المنتجات"_s << u"analytics::SubscriberReportPage"_s << u"productsStatsReportPage"_s << qint64(41);
        QTest::newRow("suppliers") << false << u"الموردين"_s << u"analytics::SuppliersReportPage"_s << u"suppliersReportPage"_s << qint64(41);
        QTest::newRow("purchase invoices") << false << u"التحصيلات و المديونيات"_s
                                           << u"analytics::SubscriberReportPage"_s << u"purchaseInvoicesReportPage"_s << qint64(41);
        QTest::newRow("purchase statistics") << false << u"تحصيلات الموردين"_s
                                             << u"analytics::SubscriberReportPage"_s << u"purchasesStatsReportPage"_s << qint64(41);
        QTest::newRow("overview") << false << u"لوحة التحليلات"_s << u"analytics::AnalyticsDashboardPage"_s << u"analyticsDashboardPage"_s << qint64(41);
        QTest::newRow("invoices") << false << u"الفواتير و المبيعات"_s << u"analytics::SubscriberReportPage"_s << u"invoicesReport"_s << qint64(41);
        QTest::newRow("merchants") << true << u"التجار"_s << u"analytics::CustomersReportPage"_s << u"customersReport"_s << qint64(41);
        QTest::newRow("visits") << false << u"جدول الزيارات"_s << u"analytics::RoutesReportPage"_s << u"routesReport"_s << qint64(41);
        QTest::newRow("promotions") << false << u"العروض"_s << u"analytics::PromotionsReportPage"_s << u"promotionsReport"_s << qint64(41);
        QTest::newRow("invoice statistics") << false << u"تقارير الفواتير"_s << u"analytics::InvoicesStatsReportPage"_s << u"invoicesStatsReport"_s << qint64(41);
        QTest::newRow("units") << false << u"الوحدات"_s << u"analytics::SubscriberReportPage"_s << u"unitsReport"_s << qint64(41);
        QTest::newRow("warehouse receipts") << true << u"استلامات المخازن"_s << u"analytics::WarehouseReceiptsReportPage"_s << u"warehouseReceiptsReport"_s << qint64(41);
        // Ids past 32 bits reach the path whole, the overview's as every other report's.
        QTest::newRow("overview, wide id") << false << u"لوحة التحليلات"_s << u"analytics::AnalyticsDashboardPage"_s << u"analyticsDashboardPage"_s
                                           << qint64(2147483649);
        // 2147483649 is two more than the largest signed 32-bit value, 2147483647. Narrowed to
        // such an int anywhere on the way it would come out as -2147483647, and the path check
        // would fail.
        QTest::newRow("products, wide id") << false << u"المنتجات"_s << u"analytics::SubscriberReportPage"_s << u"productsReportPage"_s
                                           << qint64(2147483649);
        QTest::newRow("cash book") << true << u"دفتر النقدية"_s << u"analytics::SubscriberReportPage"_s << u"transactionsReport"_s << qint64(41);
    }
    void cardsOpenTheirReports()
    {
        QFETCH(bool, company);
        QFETCH(QString, title);
        QFETCH(QString, pageClass);
        QFETCH(QString, key);
        QFETCH(qint64, id);
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-analytics"_s}));
        auto *hub = rig.open(new analytics::AnalyticsHubPage(rig.data(), id, u"فهد"_s, company));
        ZvCard *card = hub->findChild<ZvCard *>(title);
        QVERIFY(card);
        QWidget *page = openCard(rig, card);
        QVERIFY(page);
        // Every card opens its own report page, none a stand-in: a report's
        // class, or a row of the report table, known by its key.
        QCOMPARE(QString::fromLatin1(page->metaObject()->className()), pageClass);
        QCOMPARE(page->objectName(), key);
        // The title is read through SubPage, so each page the hub opens has to derive from it. The
        // overview is exempt from the title comparison that follows.
        auto *sub = qobject_cast<SubPage *>(page);
        QVERIFY(sub);
        if (title != u"لوحة التحليلات"_s)
            QCOMPARE(sub->title(), title);
        // The report asks for the hub's subscriber.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.fx.server.requests().isEmpty(), 10000);
        const QString base = u"/admin/subscriptions/"_s + QString::number(id) + u"/analytics"_s;
        // The first request belongs to the report, because the hub itself sends none. The path
        // must be the base or continue it after a slash: for id 41,
        // /admin/subscriptions/41/analytics/x would pass and /admin/subscriptions/41/analyticsx
        // would not.
        const QString asked = rig.fx.server.requests().first().path;
        QVERIFY2(asked == base || asked.startsWith(base + u'/'), qPrintable(asked));
    }

    // A report page asks for its answer as soon as it is built, over the gateway
    // it was given: never shown and in no window, it has sent its request and
    // holds the answer.
    void reportLoadsOnceBuilt_data() { cardsOpenTheirReports_data(); }
    void reportLoadsOnceBuilt()
    {
        QFETCH(bool, company);
        QFETCH(QString, title);
        QFETCH(qint64, id);
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-analytics"_s}));
        QVERIFY(rig.loadDemo());
        // Looks the report up by title in the registry, since no hub or card takes part in this
        // test.
        const analytics::Report *report = nullptr;
        for (const analytics::ReportSection &section : analytics::analytics_pages::_reports())
            for (const analytics::Report &one : section.reports)
                if (one.title == title)
                    report = &one;
        QVERIFY(report);
        // The page never goes onto the stack and has no other owner here, so the pointer deletes
        // it, and it does so before the rig it was built over, which was declared earlier.
        const std::unique_ptr<QWidget> page(report->builder(rig.data(), id, u"فهد"_s, company));
        auto *body = page->findChild<analytics::ReportPage *>();
        QVERIFY(body);
        QTRY_VERIFY_WITH_TIMEOUT(!body->view()->loading(), 10000);
        QVERIFY(!page->isVisible());
        const QString base = u"/admin/subscriptions/"_s + QString::number(id) + u"/analytics"_s;
        // Exactly one request: none would mean that the page waits to be shown, two that building
        // it loads twice.
        QCOMPARE(rig.sent("GET", body->path()).size(), 1);
        QVERIFY2(body->path() == base || body->path().startsWith(base + u'/'), qPrintable(body->path()));
        QVERIFY(body->view()->loaded().has_value());
    }

    // Against the demo data every report reached from the hub shows an answer:
    // its page and each of its chart sections, and no error anywhere.
    void everyReportFillsFromTheDemo_data() { cardsOpenTheirReports_data(); }
    void everyReportFillsFromTheDemo()
    {
        QFETCH(bool, company);
        QFETCH(QString, title);
        ScreenRig rig;
        QVERIFY(rig.start({u"Index-analytics"_s}));
        QVERIFY(rig.loadDemo());
        // The subscriber is always 7 here; the row's id is not used, so the wide-id rows repeat
        // their ordinary counterparts.
        auto *hub = rig.open(new analytics::AnalyticsHubPage(rig.data(), 7, u"فهد"_s, company));
        ZvCard *card = hub->findChild<ZvCard *>(title);
        QVERIFY(card);
        QWidget *page = openCard(rig, card);
        QVERIFY(page);
        analytics::ReportPage *report = nullptr;
        // The search is repeated on every poll, because the report body may not exist yet when the
        // page arrives. The header is waited for as well, before the error state is read.
        QTRY_VERIFY_WITH_TIMEOUT((report = page->findChild<analytics::ReportPage *>()) && report->header(), 10000);
        QVERIFY(!report->view()->errorState());
        for (analytics::JsonFetch *section : page->findChildren<analytics::JsonFetch *>()) {
            // A failure ends the wait too, so a broken section is reported at once by its key on
            // the next line instead of as a bare timeout.
            QTRY_VERIFY_WITH_TIMEOUT(!section->loading() && (section->content() || section->failed()), 10000);
            QVERIFY2(!section->failed(), qPrintable(section->key()));
        }
        QVERIFY(page->findChildren<ErrorState *>().isEmpty());
    }

    // The subscribers' analytics action, on a list row and in the details, pushes
    // the hub with the row's id, display name and company link; it is absent
    // without the analytics permission.
    void analyticsAction_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("details");
        QTest::addColumn<int>("row");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("company");
        QTest::newRow("list, named, company") << true << false << 0 << qint64(11) << u"فهد"_s << true;
        QTest::newRow("list, phone, ordinary") << true << false << 1 << qint64(12) << u"0552"_s << false;
        QTest::newRow("details, company") << true << true << 0 << qint64(11) << u"فهد"_s << true;
        QTest::newRow("details, ordinary") << true << true << 1 << qint64(12) << u"0552"_s << false;
        // Rows without the permission end before the hub is opened, so their id, name and company
        // values are only fillers and are never compared.
        QTest::newRow("list without the permission") << false << false << 0 << qint64(0) << QString() << false;
        QTest::newRow("details without the permission") << false << true << 1 << qint64(0) << QString() << false;
    }
    void analyticsAction()
    {
        QFETCH(bool, allowed);
        QFETCH(bool, details);
        QFETCH(int, row);
        ScreenRig rig;
        QStringList permissions{u"Index-subscription"_s, u"Edit-subscription"_s};
        if (allowed)
            permissions << u"Index-analytics"_s;
        QVERIFY(rig.start(permissions));
        // The two rows cover both branches of the display name and the company link. The first has
        // a name and company 3, so the hub gets that name and true; the second has neither, so the
        // hub gets the phone 0552 and false.
        const Json rows = Json::parse(R"([
            {"id": 11, "name": "فهد", "phone": "0551", "company_id": 3, "is_active": 1},
            {"id": 12, "name": null, "phone": "0552", "company_id": null, "code_id": 4, "is_active": 1}])");
        rig.fx.server.route("GET", u"/admin/subscriptions"_s).reply(FixtureReply::json({{"data", rows}}));
        // The details answer carries the same row the page is built with, so the loaded data
        // agrees with the initial data.
        rig.fx.server.route("GET", u"/admin/subscriptions/{id}"_s)
            .reply(FixtureReply::json({{"data", {{"subscription", rows[row]}}}}));
        QPushButton *button = nullptr;
        QToolButton *action = nullptr;
        if (details) {
            rig.open(new admin::SubscriptionDetailsPage(*rig.services, rows[row]));
            QVERIFY(rig.settle());
            button = rig.stack->top()->findChild<QPushButton *>(u"openAnalytics"_s);
            QCOMPARE(button != nullptr, allowed);
        } else {
            auto *page = rig.open(new admin::SubscriptionsPage(*rig.services));
            // The table and its cells appear only after the list has loaded, so each level is
            // tested before the next is used.
            QTRY_VERIFY_WITH_TIMEOUT(page->list() && page->list()->table()
                                         && page->list()->table()->trailingCell(row), 10000);
            const QList<QToolButton *> actions = page->list()->table()->trailingCell(row)->findChildren<QToolButton *>();
            // The permission adds one button to the two others and puts it first. The count is
            // checked in both cases, so a missing or an extra action fails either way.
            QCOMPARE(actions.size(), allowed ? 3 : 2);
            if (allowed) {
                action = actions.first();
                QCOMPARE(action->toolTip(), u"تحليل البيانات"_s);
            }
        }
        // Without the permission, the absence checked above is the whole test and there is nothing
        // to click.
        if (!allowed)
            return;
        const int before = rig.stack->depth();
        // From here on exactly one of the two pointers is set: the button on the details page, the
        // action in the list.
        if (button) button->click();
        else action->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.stack->depth(), before + 1, 5000);
        auto *hub = qobject_cast<analytics::AnalyticsHubPage *>(rig.stack->top());
        QVERIFY(hub);
        QTEST(hub->subscriptionId(), "id");
        QTEST(hub->name(), "name");
        QTEST(hub->isCompanyRep(), "company");
    }
};

// The generated moc code is included at the end because the Q_OBJECT class is defined in this
// source file and must be complete before it.
QTEST_MAIN(TestAnalyticsHub)
#include "test_analytics_hub.moc"
