/*
 * Runs the dashboard page in a real window against a local test server and checks what it asks
 * for, shows and keeps. A test sets the signed-in user and the server's answers first, since
 * showPage signs in and builds the page, and only then polls with the QTRY macros while the event
 * loop delivers the answers. Expectations are read from the widget tree by object name or label,
 * from the server's request log and from the local cache. The harness, window and page are shared
 * members, set up anew for each test run. The last two tests compare pictures instead of values.
 */
#include <QtTest>

#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "alert_log.h"
#include "root/app.h"
#include "json_text.h"
#include "panel_harness.h"
#include "screen_rig.h"
#include "screens/shell/dashboard/dashboard_charts.h"
#include "screens/shell/dashboard/dashboard_page.h"
#include "look_check.h"
#include "screenshots.h"
#include "services/local_store.h"
#include "services/panel_data.h"
#include "widgets/charts/chart_view.h"
#include "widgets/controls/elided_label.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/stat_tile.h"

using namespace Qt::StringLiterals;
using test_support::j;

namespace {

// A company user, as opposed to the harness's default administrator. It takes effect only when
// passed to setAdmin before showPage, because that is where the sign-in happens.
const Json companyStaff{{"is_super", false},
                        {"company_id", 1},
                        {"permissions", Json::array({"Process-orders"})},
                        {"company", {{"title", "شركة النور"}, {"code", "NR-7"}}}};

// Dates count from today so that the plan rows keep their distance whenever the tests run:
// inDays(-1) is yesterday and inDays(30) the last day of the amber range.
QString inDays(int days)
{
    return QDate::currentDate().addDays(days).toString(Qt::ISODate);
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order declared. It calls
// init and cleanup around each one, and again for each row that a matching _data slot adds, so no
// row sees the page of the row before.
class TestDashboardPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void platformAdministratorLoadsTheDashboardOnly();
    void companyStaffGetFiguresAndAttentionChips();
    void refusedPurchasingLeavesItsPartsOut();
    void reloadsWhenTheRevisionChanges();
    void optionalPathsStartTogetherAfterTheDashboardAnswered();
    void onlyTheNewestRunApplies();
    void answersAfterDisposalAreDropped();
    void bannerFollowsTheDataOnScreen();
    void firstFailureShowsTheErrorState_data();
    void firstFailureShowsTheErrorState();
    void refreshThatFailsSaysSoOnlyWhenAsked();
    void reloadKeepsScrollAndCardForms();
    void planDays_data();
    void planDays();
    void planUsage_data();
    void planUsage();
    void appAdminShare_data();
    void appAdminShare();
    void layoutFollowsTheWidth_data();
    void layoutFollowsTheWidth();
    void badAnswersShowPlainTextAndNoNumbersGoWrong();
    void lookAtIt();
    void lookAtPlatformModeAndEmptyStates();

private:
    DashboardPage *showPage(QSize size = {1100, 800});
    QStringList tileLabels() const;
    QString tileValue(const QString &label) const;
    // Chips come back in the order findChildren walks the tree, and the tests rely on that order
    // when they take the first or second chip.
    QList<QPushButton *> chips() const { return m_page->findChildren<QPushButton *>(u"attentionChip"_s); }
    QString labelText(const char *name) const;
    // Gives null while the charts are not built, or once the page is gone, so a QTRY_VERIFY can
    // poll it from the moment the page is shown.
    ChartCard *card(const QString &title) const
    {
        auto *charts = m_page ? m_page->findChild<DashboardCharts *>() : nullptr;
        return charts ? charts->card(title) : nullptr;
    }
    ElidedLabel *label(const char *name) const;
    // Counts since showPage last cleared the log, so requests made while signing in are not
    // included.
    int loads(const QString &path) const { return int(m_panel->server.requestsTo("GET", path).size()); }
    // Reads the stored answer straight from the local store, without going through the page. This
    // lets a test see that a load has finished even when the page must ignore its result. The key
    // is the method and path, such as "GET /admin/inventory".
    std::optional<Json> cached(const QString &key) const
    {
        const auto entry = test_support::awaitTask(m_panel->process->store().readCache(key));
        if (!entry)
            return std::nullopt;
        // With exceptions turned off, a body that is not JSON gives a discarded value instead of
        // throwing in the middle of a test.
        return Json::parse(entry->body.toStdString(), nullptr, false);
    }
    // A missing entry or an unreadable body becomes an empty object, so a polling caller can use
    // value() with a default from the first try; value() throws on anything that is not an object.
    Json cachedDashboard() const
    {
        const Json answer = cached(u"GET /admin/dashboard"_s).value_or(Json::object());
        return answer.is_object() && answer.contains("data") ? answer["data"] : Json::object();
    }
    // Wraps the figures in the "data" envelope. The new answer reaches the page only with its next
    // load, so call this before showPage or follow it with a reload.
    void setDashboard(const Json &data) { m_panel->server.route("GET", u"/admin/dashboard"_s).reply(FixtureReply::json({{"data", data}})); }

    std::unique_ptr<PanelHarness> m_panel;
    std::unique_ptr<QWidget> m_window;
    // The window owns the page. The QPointer turns null when either the window or a test deletes
    // it, which is what card() and the disposal test check.
    QPointer<DashboardPage> m_page;
    // Titles the page hands to its open-section callback, in the order of the clicks.
    QStringList m_opened;
};

void TestDashboardPage::initTestCase() { test_support::preparePanel(); }

void TestDashboardPage::init()
{
    // Starting with a new harness drops the routes and the user set by the test before. The row
    // for a page never opened offline also counts on finding no saved copy.
    m_panel = std::make_unique<PanelHarness>();
    QVERIFY(m_panel->start());
    m_opened.clear();
}

void TestDashboardPage::cleanup()
{
    // The window goes first because it deletes the page, which was built on the panel's services;
    // the other order would leave the page alive with its services gone.
    m_window.reset();
    m_panel.reset();
}

// Call this after setAdmin and after any route the first load should meet. The page is both stored
// in m_page and returned.
DashboardPage *TestDashboardPage::showPage(QSize size)
{
    m_panel->signIn();
    // Signing in may leave requests in the log. Clearing it here, before the page exists, makes
    // the first logged request the page's own and lets the tests compare exact counts.
    m_panel->server.clearRequests();
    m_window = std::make_unique<QWidget>();
    m_window->resize(size);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new DashboardPage(m_panel->services(), [this](const QString &title) { m_opened << title; }, m_window.get());
    layout->addWidget(m_page);
    m_window->show();
    return m_page;
}

// Skips tiles that are hidden themselves, so a figure the page leaves out counts as absent whether
// its tile was hidden or never made.
QStringList TestDashboardPage::tileLabels() const
{
    QStringList labels;
    for (StatTile *tile : m_page->findChildren<StatTile *>())
        if (!tile->isHidden())
            labels << tile->label();
    return labels;
}

// An empty string means no such tile is showing. That differs from a tile showing "0", and the
// tests use the difference to tell whether figures have arrived.
QString TestDashboardPage::tileValue(const QString &label) const
{
    for (StatTile *tile : m_page->findChildren<StatTile *>())
        if (!tile->isHidden() && tile->label() == label)
            return tile->value();
    return {};
}

ElidedLabel *TestDashboardPage::label(const char *name) const
{
    return m_page->findChild<ElidedLabel *>(QString::fromLatin1(name));
}

// Visibility is judged relative to the page, so a label inside a hidden parent counts as hidden
// too. Missing, hidden and blank labels all give an empty string.
QString TestDashboardPage::labelText(const char *name) const
{
    ElidedLabel *found = label(name);
    return found && found->isVisibleTo(m_page) ? found->text() : QString();
}

// No setAdmin call, so the harness's default user signs in. The total of one request also rules
// out paths the test does not name.
void TestDashboardPage::platformAdministratorLoadsTheDashboardOnly()
{
    showPage();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loading(), 10000);
    // Finished loading and finished building the tiles are waited for separately, so the test does
    // not depend on both happening in the same turn of the event loop.
    QTRY_COMPARE(tileLabels().size(), 6);
    QCOMPARE(loads(u"/admin/dashboard"_s), 1);
    QCOMPARE(loads(u"/admin/inventory"_s), 0);
    QCOMPARE(loads(u"/admin/purchasing"_s), 0);
    QCOMPARE(m_panel->server.requestCount(), 1);
    QVERIFY(m_page->findChildren<QPushButton *>(u"attentionChip"_s).isEmpty());
    QVERIFY(m_page->findChild<QWidget *>(u"appAdminCard"_s));
    QVERIFY(!m_page->findChild<QWidget *>(u"planCard"_s));
    QCOMPARE(labelText("heroTitle"), u"لوحة التحكم"_s);
    QStringList heroChips;
    for (QWidget *chip : m_page->findChildren<QWidget *>(u"heroChip"_s))
        heroChips << chip->findChild<ElidedLabel *>()->text();
    QCOMPARE(heroChips.size(), 2);
    QCOMPARE(heroChips.last(), u"مدير التطبيق"_s);
}

void TestDashboardPage::companyStaffGetFiguresAndAttentionChips()
{
    m_panel->setAdmin(companyStaff);
    showPage();
    QTRY_COMPARE_WITH_TIMEOUT(m_page->findChildren<QPushButton *>(u"attentionChip"_s).size(), 4, 10000);
    QCOMPARE(loads(u"/admin/inventory"_s), 1);
    QCOMPARE(loads(u"/admin/purchasing"_s), 1);
    QVERIFY(tileLabels().contains(u"المستحق للموردين"_s));
    QVERIFY(tileLabels().contains(u"المعطّلون"_s));
    QStringList sections;
    for (QPushButton *chip : m_page->findChildren<QPushButton *>(u"attentionChip"_s)) {
        // Each chip carries its target section as a property. Clicking it must pass that same
        // title to the callback, so the list built here is compared with the expected sections and
        // then with m_opened. Two chips lead to the same section, which is why one title appears
        // twice.
        sections << chip->property("section").toString();
        chip->click();
    }
    QCOMPARE(sections, (QStringList{u"مدفوعات الموردين"_s, u"المنتجات"_s, u"طلبيات المناديب"_s, u"طلبيات المناديب"_s}));
    QCOMPARE(m_opened, sections);
    // The overdue debt the suppliers' list adds up to.
    QCOMPARE(chips().first()->findChild<ElidedLabel *>(u"chipCount"_s)->text(), u"12,400"_s);
    // The demo's four products under their minimum, as the products' low filter lists them.
    QCOMPARE(chips()[1]->findChild<ElidedLabel *>(u"chipCount"_s)->text(), u"4"_s);
    QCOMPARE(labelText("heroTitle"), u"شركة النور"_s);
    QVERIFY(m_page->findChild<QWidget *>(u"planCard"_s));
}

// A 403 on an optional path costs only what depends on it: one chip of the four, the two
// purchasing tiles and the two purchasing charts. The inventory figures stay and the page shows no
// error state.
void TestDashboardPage::refusedPurchasingLeavesItsPartsOut()
{
    m_panel->setAdmin(companyStaff);
    m_panel->server.route("GET", u"/admin/purchasing"_s).reply(FixtureReply::json({{"message", "ممنوع"}}, 403));
    showPage();
    QTRY_COMPARE_WITH_TIMEOUT(m_page->findChildren<QPushButton *>(u"attentionChip"_s).size(), 3, 10000);
    QVERIFY(!tileLabels().contains(u"المستحق للموردين"_s));
    QVERIFY(!tileLabels().contains(u"مشتريات الشهر"_s));
    QVERIFY(tileLabels().contains(u"الأصناف"_s));
    for (QPushButton *chip : chips())
        QVERIFY(chip->property("section").toString() != u"مدفوعات الموردين"_s);
    auto *charts = m_page->findChild<DashboardCharts *>();
    QVERIFY(!charts->card(u"المشتريات خلال 12 شهراً"_s));
    QVERIFY(!charts->card(u"أعمار ديون الموردين"_s));
    QVERIFY(!m_page->view()->errorState());
}

void TestDashboardPage::reloadsWhenTheRevisionChanges()
{
    showPage();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loading(), 10000);
    QCOMPARE(loads(u"/admin/dashboard"_s), 1);
    // Nothing here tells the page to reload. Saving through the data service is enough to set off
    // the second request, and the count going from 1 to 2 proves it.
    test_support::awaitTask(m_panel->services().data().submit(u"POST"_s, u"/admin/setting"_s, u"حفظ الإعدادات"_s, Json::object()));
    QTRY_COMPARE_WITH_TIMEOUT(loads(u"/admin/dashboard"_s), 2, 10000);
    QVERIFY(!m_page->loading());   // the figures stay while it loads again
}

void TestDashboardPage::optionalPathsStartTogetherAfterTheDashboardAnswered()
{
    // The delay on the dashboard's answer opens a gap of 200 ms in which an optional request sent
    // too early would reach the server before any figure is on screen.
    m_panel->setAdmin(companyStaff);
    m_panel->server.route("GET", u"/admin/dashboard"_s)
        .reply(FixtureReply::json({{"data", {{"totalSubscriptionsCount", 5}}}}).after(200));
    // Each optional path answers this long after it was asked: asked one after
    // the other's answer, the two would come at least this far apart; asked
    // together, they come together unless the panel froze for that long.
    constexpr int answersAfterMs = 2000;
    QElapsedTimer clock;
    clock.start();
    // The value -1 stands for never asked, since elapsed() gives 0 or more.
    qint64 inventoryAt = -1;
    qint64 purchasingAt = -1;
    bool dashboardShown = false;
    m_panel->server.route("GET", u"/admin/inventory"_s).handle([&](const FixtureRequest &) {
        inventoryAt = clock.elapsed();
        // Checked at the moment the inventory request arrives. The tile has a value only once the
        // dashboard's answer has been applied, so this records the order of the two and not just
        // the end result.
        dashboardShown = m_page && !tileValue(u"إجمالي المناديب"_s).isEmpty();
        return FixtureReply::json({{"data", {{"summary", {{"products", 1}}}}}}).after(answersAfterMs);
    });
    m_panel->server.route("GET", u"/admin/purchasing"_s).handle([&](const FixtureRequest &) {
        purchasingAt = clock.elapsed();
        return FixtureReply::json({{"data", {{"kpis", {{"overdue", 0}}}}}}).after(answersAfterMs);
    });
    showPage();
    // This tile needs the inventory summary, so its appearance means the delayed optional answer
    // has come back and been applied.
    QTRY_VERIFY_WITH_TIMEOUT(tileLabels().contains(u"الأصناف"_s), 10000);
    // The figures of the dashboard were on screen before the others were asked.
    QVERIFY(dashboardShown);
    QVERIFY(inventoryAt >= 0 && purchasingAt >= 0);
    // The absolute difference leaves open which of the two is asked first. Requests at 210 and 215
    // ms differ by 5 and pass; one sent after the other's answer would differ by at least 2000.
    QVERIFY2(qAbs(inventoryAt - purchasingAt) < answersAfterMs, qPrintable(QString::number(inventoryAt - purchasingAt)));
    const auto requests = m_panel->server.requests();
    QCOMPARE(requests.first().path, u"/admin/dashboard"_s);
    for (const FixtureRequest &request : requests) {
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY(!request.hasQuery);
        QVERIFY(!request.hasHeader("X-Requested-With"));
    }
    QCOMPARE(tileValue(u"إجمالي المناديب"_s), u"5"_s);
}

// Two loads overlap and finish in reverse order. The first is answered with 1 after 800 ms and the
// second with 2 at once, so the tile must show 2 and still show 2 after the late 1 has arrived.
void TestDashboardPage::onlyTheNewestRunApplies()
{
    m_panel->server.route("GET", u"/admin/dashboard"_s)
        .replies({FixtureReply::json({{"data", {{"totalSubscriptionsCount", 1}}}}).after(800),
                  FixtureReply::json({{"data", {{"totalSubscriptionsCount", 2}}}})});
    showPage();
    // The first request has to reach the server before the save. Otherwise the delayed answer
    // might not belong to the older load.
    QTRY_COMPARE_WITH_TIMEOUT(loads(u"/admin/dashboard"_s), 1, 5000);
    // A change saved elsewhere while the first load is still on its way.
    test_support::awaitTask(m_panel->services().data().submit(u"POST"_s, u"/admin/setting"_s, u"حفظ"_s, Json::object()));
    // For the platform administrator totalSubscriptionsCount appears under this label; for company
    // staff the same field appears under the one used in the tests before and after.
    QTRY_COMPARE_WITH_TIMEOUT(tileValue(u"إجمالي المشتركين"_s), u"2"_s, 10000);
    // The first run's answer comes later (the gateway stores it) and is dropped.
    QTRY_VERIFY_WITH_TIMEOUT(cachedDashboard().value("totalSubscriptionsCount", 0) == 1, 5000);
    // The stored 1 shows that the late answer has arrived. Handling pending events gives a wrongly
    // kept continuation its chance to overwrite the tile before the last check.
    QCoreApplication::processEvents();
    QCOMPARE(tileValue(u"إجمالي المشتركين"_s), u"2"_s);
}

void TestDashboardPage::answersAfterDisposalAreDropped()
{
    m_panel->setAdmin(companyStaff);
    m_panel->server.route("GET", u"/admin/inventory"_s).reply(FixtureReply::json({{"data", {{"summary", {}}}}}).after(400));
    showPage();
    QTRY_COMPARE_WITH_TIMEOUT(loads(u"/admin/inventory"_s), 1, 10000);
    // Deleted while the inventory answer is still 400 ms away. Deleting a child takes it out of
    // its parent, so the window does not delete it again in cleanup.
    delete m_page;
    // The gateway finishes the load and stores it; nothing is left to apply it to.
    QTRY_VERIFY_WITH_TIMEOUT(cached(u"GET /admin/inventory"_s).has_value(), 5000);
    QCoreApplication::processEvents();
    QVERIFY(!m_page);
}

void TestDashboardPage::bannerFollowsTheDataOnScreen()
{
    showPage();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loading(), 10000);
    QVERIFY(!m_page->offline());
    QVERIFY(!m_page->view()->banner());

    // No server: the saved copy, with its time.
    m_panel->server.stop();
    // The first load has already stored an answer, so this one has a copy to fall back on when the
    // server does not respond.
    test_support::awaitTask(m_page->_load());
    QVERIFY(m_page->offline());
    QVERIFY(m_page->view()->banner());
    QVERIFY(m_page->view()->banner()->text().startsWith(u"تعرض نسخة محفوظة على الجهاز لعدم وجود اتصال (آخر تحديث "_s));

    // A failed reload leaves the copy on screen, and so its strip.
    QVERIFY(m_panel->server.start());
    m_panel->server.route("GET", u"/admin/dashboard"_s).reply(FixtureReply::json({{"message", "تعذّر"}}, 500));
    test_support::awaitTask(m_page->view()->reload());
    // The offline mark describes the figures on screen and not the latest attempt. The server did
    // answer this time, but with an error, so the old copy and its banner stay until the
    // successful reload below.
    QVERIFY(m_page->offline());
    QVERIFY(m_page->view()->banner());

    setDashboard({{"totalSubscriptionsCount", 9}});
    test_support::awaitTask(m_page->view()->reload());
    QVERIFY(!m_page->offline());
    QVERIFY(!m_page->view()->banner());
    QCOMPARE(tileValue(u"إجمالي المشتركين"_s), u"9"_s);
}

// Status 0 stands for a stopped server, and its message stays empty because the expected text
// comes from PanelData. A refusal offers no retry button, while the other two failures do.
void TestDashboardPage::firstFailureShowsTheErrorState_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("retry");
    QTest::newRow("refused") << 403 << u"ليست لديك صلاحية لفتح هذه الصفحة."_s << false;
    QTest::newRow("server error") << 500 << u"خطأ في الخادم"_s << true;
    QTest::newRow("offline, never opened") << 0 << QString() << true;
}

void TestDashboardPage::firstFailureShowsTheErrorState()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, retry);
    if (status)
        m_panel->server.route("GET", u"/admin/dashboard"_s).reply(FixtureReply::json({{"message", message.toStdString()}}, status));
    showPage();
    // The server is stopped only after showPage, because signing in is part of that call. The page
    // then has neither a server nor a saved copy.
    if (!status)
        m_panel->server.stop();
    QTRY_VERIFY_WITH_TIMEOUT(m_page->view()->errorState(), 10000);
    if (status)
        QCOMPARE(m_page->view()->errorState()->text(), message);
    else
        QCOMPARE(m_page->view()->errorState()->text(), QString::fromUtf16(PanelData::notCachedMessage));
    QCOMPARE(m_page->view()->errorState()->retryButton() != nullptr, retry);
}

void TestDashboardPage::refreshThatFailsSaysSoOnlyWhenAsked()
{
    showPage();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loading(), 10000);
    // Created after the first load has settled, so it records only what the two failed loads
    // cause.
    AlertLog alerts(m_window.get());
    m_panel->server.route("GET", u"/admin/dashboard"_s).reply(FixtureReply::json({{"message", "الخادم مشغول"}}, 503));
    // Loads of a revision change stay silent.
    QSignalSpy settled(m_page->view(), &ApiView::settled);
    test_support::awaitTask(m_panel->services().data().submit(u"POST"_s, u"/admin/setting"_s, u"حفظ"_s, Json::object()));
    QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, 10000);
    QCOMPARE(m_page->view()->lastError()->status(), 503);
    QVERIFY(alerts.isEmpty());
    // The refresh button says why nothing changed.
    auto *refresh = m_page->findChild<QToolButton *>(u"dashboardRefresh"_s);
    QCOMPARE(refresh->toolTip(), u"تحديث"_s);
    refresh->click();
    QTRY_COMPARE_WITH_TIMEOUT(alerts.size(), 1, 10000);
    QCOMPARE(alerts.last().message, u"الخادم مشغول"_s);
    QCOMPARE(alerts.last().kind, AlertKind(AlertKind::error));
    // Both failures leave the six tiles in place; the error state is for a page that has nothing
    // to show.
    QCOMPARE(tileLabels().size(), 6);
}

void TestDashboardPage::reloadKeepsScrollAndCardForms()
{
    m_panel->setAdmin(companyStaff);
    // Wide enough for the charts but only 600 high, so the content overflows and there is
    // something to scroll.
    showPage({1440, 600});
    QTRY_VERIFY_WITH_TIMEOUT(card(u"المشتريات خلال 12 شهراً"_s), 10000);
    auto *charts = m_page->findChild<DashboardCharts *>();
    // This local variable hides the card() helper for the rest of the test. The pointer is kept so
    // that the reload can be shown to reuse the same card object.
    ChartCard *card = charts->card(u"المشتريات خلال 12 شهراً"_s);
    card->toggle()->click();
    auto *body = m_page->findChild<QScrollArea *>(u"dashboardBody"_s);
    // A scroll bar cuts values down to its maximum, so the range must exceed 200 before the
    // position is set. The range grows only once the layout has run.
    QTRY_VERIFY(body->verticalScrollBar()->maximum() > 200);
    body->verticalScrollBar()->setValue(200);
    test_support::awaitTask(m_page->view()->reload());
    // Comparing pointers shows that the widgets were updated in place. A rebuilt scroll area would
    // start at the top, and a rebuilt card would lose the table form chosen above.
    QCOMPARE(m_page->findChild<QScrollArea *>(u"dashboardBody"_s), body);
    QCOMPARE(body->verticalScrollBar()->value(), 200);
    QCOMPARE(charts->card(u"المشتريات خلال 12 شهراً"_s), card);
    QVERIFY(card->showTable());
}

// The rows sit on both sides of each limit: yesterday counts as ended, today up to 30 days is
// amber and 31 days is green. In the last row the end date cannot be read as a date, so there is
// no day count, yet the end line still shows.
void TestDashboardPage::planDays_data()
{
    QTest::addColumn<QString>("endDate");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("endLine");
    QTest::newRow("yesterday") << inDays(-1) << u"انتهت الباقة"_s << QColor::fromRgba(0xFFDE3730u) << true;
    QTest::newRow("today") << inDays(0) << u"تنتهي خلال 0 يوماً"_s << QColor::fromRgba(0xFFF59E0Bu) << true;
    QTest::newRow("30 days") << inDays(30) << u"تنتهي خلال 30 يوماً"_s << QColor::fromRgba(0xFFF59E0Bu) << true;
    QTest::newRow("31 days") << inDays(31) << u"متبقي 31 يوماً"_s << QColor::fromRgba(0xFF009668u) << true;
    QTest::newRow("no end date") << QString() << QString() << QColor() << false;
    QTest::newRow("an end date that is no date") << u"قريباً"_s << QString() << QColor() << true;
}

void TestDashboardPage::planDays()
{
    QFETCH(QString, endDate);
    QFETCH(QString, days);
    QFETCH(QColor, color);
    QFETCH(bool, endLine);
    m_panel->setAdmin(companyStaff);
    Json plan{{"no_of_subscriptions", 10}, {"package", {{"title", {{"ar", "الباقة الذهبية"}}}}}};
    // An empty date leaves the key out altogether, so that row tests a plan without an end date
    // and not one with a blank date.
    if (!endDate.isEmpty())
        plan["end_date"] = endDate.toStdString();
    setDashboard({{"activeSubscription", plan}, {"totalSubscriptionsCount", 3}});
    showPage();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loading(), 10000);
    QCOMPARE(labelText("planName"), u"الباقة الذهبية"_s);
    QCOMPARE(labelText("planDays"), days);
    // Rows without a day count carry an invalid colour as a filler, which must not be compared.
    if (!days.isEmpty())
        QCOMPARE(label("planDays")->textStyle().color, color);
    QCOMPARE(!labelText("planEnd").isEmpty(), endLine);
    if (endLine)
        QVERIFY(labelText("planEnd").startsWith(u"ينتهي في "_s));
}

// The amber limit includes 0.9 itself: 9 of 10 is amber and 8 of 10 is still pale blue. The second
// row gives the limit as text, which must count like a number. A limit of 0 or none leaves nothing
// to divide by, so both the row and the bar disappear.
void TestDashboardPage::planUsage_data()
{
    QTest::addColumn<Json>("plan");
    QTest::addColumn<int>("used");
    QTest::addColumn<QString>("usage");
    QTest::addColumn<QColor>("color");
    QTest::newRow("exactly 0.9 is amber") << Json{{"no_of_subscriptions", 10}} << 9 << u"9 من 10"_s
                                          << QColor::fromRgba(0xFFF59E0Bu);
    QTest::newRow("below is pale blue") << Json{{"no_of_subscriptions", "10"}} << 8 << u"8 من 10"_s
                                        << QColor::fromRgba(0xFFDCE9FFu);
    QTest::newRow("a limit of 0: no row, no bar") << Json{{"no_of_subscriptions", 0}} << 3 << QString() << QColor();
    QTest::newRow("no limit") << Json{{"end_date", "2030-01-01"}} << 3 << QString() << QColor();
    QTest::newRow("no plan") << Json::object() << 3 << QString() << QColor();
}

void TestDashboardPage::planUsage()
{
    QFETCH(Json, plan);
    QFETCH(int, used);
    QFETCH(QString, usage);
    QFETCH(QColor, color);
    m_panel->setAdmin(companyStaff);
    setDashboard({{"activeSubscription", plan}, {"totalSubscriptionsCount", used}});
    showPage();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loading(), 10000);
    QCOMPARE(labelText("planUsage"), usage);
    QWidget *bar = m_page->findChild<QWidget *>(u"planBar"_s);
    QCOMPARE(!bar->isHidden(), !usage.isEmpty());
    // Only the last row has an empty plan and gets the "no plan" line. The others have no package
    // title and fall back to a general plan name.
    if (plan.empty()) {
        QCOMPARE(labelText("planNone"), u"لا توجد باقة فعّالة لهذه الشركة"_s);
        QVERIFY(labelText("planName").isEmpty());
    } else {
        QVERIFY(labelText("planNone").isEmpty());
        QCOMPARE(labelText("planName"), u"الباقة"_s);
    }
    if (!usage.isEmpty()) {
        const QImage image = test_support::screenshot(bar, u"plan-bar"_s);
        // Sampled two pixels in from the right edge at half height. An 80% fill covers that spot
        // only if it grows from the right, so this checks the direction as well as the colour.
        const QColor start = image.pixelColor(image.width() - 2, image.height() / 2);
        QCOMPARE(start.rgb(), color.rgb());
    }
}

// 3 of 8 gives 37.5. A total of 0 must read 0.0 instead of dividing by zero, and 9 of 8, which
// would be 112.5, is held at 100.0 while the count still shows the true 9.
void TestDashboardPage::appAdminShare_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("share");
    QTest::newRow("0 of 0") << 0 << 0 << u"0 من 0"_s << u"0.0٪ من إجمالي المشتركين"_s;
    QTest::newRow("3 of 8") << 3 << 8 << u"3 من 8"_s << u"37.5٪ من إجمالي المشتركين"_s;
    QTest::newRow("more active than all") << 9 << 8 << u"9 من 8"_s << u"100.0٪ من إجمالي المشتركين"_s;
}

void TestDashboardPage::appAdminShare()
{
    QFETCH(int, active);
    QFETCH(int, total);
    QFETCH(QString, count);
    QFETCH(QString, share);
    setDashboard({{"totalActiveSubscriptions", active}, {"totalSubscriptionsCount", total}});
    showPage();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loading(), 10000);
    QCOMPARE(labelText("adminCount"), count);
    QCOMPARE(labelText("adminRatio"), share);
}

// For the hero, expected is a yes or no for the one-row form; for the grid it is the number of
// columns. Each pair of widths lies one pixel either side of a switch.
void TestDashboardPage::layoutFollowsTheWidth_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");
    QTest::newRow("hero 759: stacked") << u"hero"_s << 759 << 0;
    QTest::newRow("hero 760: one row") << u"hero"_s << 760 << 1;
    QTest::newRow("grid 799: 2 columns") << u"grid"_s << 799 << 2;
    QTest::newRow("grid 800: 3 columns") << u"grid"_s << 800 << 3;
    QTest::newRow("grid 1199: 3 columns") << u"grid"_s << 1199 << 3;
    QTest::newRow("grid 1200: 4 columns") << u"grid"_s << 1200 << 4;
}

void TestDashboardPage::layoutFollowsTheWidth()
{
    QFETCH(QString, part);
    QFETCH(int, width);
    QFETCH(int, expected);
    showPage({1300, 800});
    QTRY_COMPARE_WITH_TIMEOUT(tileLabels().size(), 6, 10000);
    QWidget *hero = m_page->findChild<QWidget *>(u"dashboardHero"_s);
    QWidget *grid = m_page->findChild<QWidget *>(u"kpiGrid"_s);
    // The hero measures the width inside its 24 inset; the grid its own.
    QWidget *measured = part == u"hero"_s ? hero : grid;
    const int inset = part == u"hero"_s ? 48 : 0;
    QTRY_VERIFY(measured->width() > 0);
    // What the window adds around the measured part is taken from the live layout. The window can
    // then be sized to give that part an exact width: hero 760 needs 760 + 48 + outside.
    const int outside = m_window->width() - measured->width();
    m_window->resize(width + inset + outside, 800);
    QTRY_COMPARE(measured->width(), width + inset);
    if (part == u"hero"_s) {
        QWidget *side = m_page->findChild<QWidget *>(u"appAdminCard"_s);
        QWidget *title = m_page->findChild<QWidget *>(u"heroTitle"_s);
        // Beside the title when its top is above the title's bottom.
        const auto besideTitle = [&] {
            // Both positions are mapped into the hero, since the two widgets may have different
            // parents and their own y values could not be compared.
            return side->mapTo(hero, QPoint()).y() < title->mapTo(hero, QPoint()).y() + title->height();
        };
        QTRY_COMPARE(besideTitle(), bool(expected));
        // In one row the card has a fixed width of 340; stacked, it fills the whole width inside
        // the inset.
        QTRY_COMPARE(side->width(), expected ? 340 : width);
    } else {
        const auto columns = [grid] {
            // Tiles of one column share the same x, so the number of distinct x values is the
            // number of columns, however many rows there are.
            QSet<int> starts;
            for (StatTile *tile : grid->findChildren<StatTile *>())
                starts.insert(tile->x());
            return int(starts.size());
        };
        QTRY_COMPARE(columns(), expected);
        const int tileWidth = grid->findChild<StatTile *>()->width();
        // Columns share what is left after gaps of 16. At 800 with 3 columns that is (800 - 32) /
        // 3 = 256, and at 1200 with 4 it is (1200 - 48) / 4 = 288. The one pixel of slack covers
        // widths that do not divide evenly, such as 799.
        QVERIFY(qAbs(tileWidth - (width - (expected - 1) * 16) / expected) <= 1);
    }
}

// Feeds wrong types, a huge number, an impossible date and markup into all three answers at once.
// Markup must show as typed, unreadable numbers become 0, and parts whose data has the wrong shape
// are left out or stay empty.
void TestDashboardPage::badAnswersShowPlainTextAndNoNumbersGoWrong()
{
    m_panel->setAdmin({{"is_super", false}, {"company_id", 1}, {"name", "<b>سالم</b>"}, {"company", {{"title", std::string(200, 'x')}}}});
    setDashboard(j("{'totalSubscriptionsCount':'abc','totalInenabledSubscriptions':'1e300','activeSubscription':"
                   "{'end_date':'2025-99-99','no_of_subscriptions':'x','package':{'title':'<i>باقة</i>'}},"
                   "'subscriptions':[{'name':'<b>x</b>','login_counter':null}]}"));
    m_panel->server.route("GET", u"/admin/inventory"_s).reply(FixtureReply::json(j("{'data':{'summary':'نص'}}")));
    m_panel->server.route("GET", u"/admin/purchasing"_s)
        .reply(FixtureReply::json(j("{'data':{'kpis':[1,2],'monthly':{'a':1},'aging':'x'}}")));
    showPage();
    // This chart is there although its "aging" data is text, so the wait also shows that bad
    // purchasing data does not stop the cards from being built.
    QTRY_VERIFY_WITH_TIMEOUT(card(u"أعمار ديون الموردين"_s), 10000);
    auto *charts = m_page->findChild<DashboardCharts *>();
    QCOMPARE(labelText("heroGreeting").endsWith(u"، <b>سالم</b>"_s), true);
    QCOMPARE(labelText("heroTitle"), QString(200, u'x'));
    QCOMPARE(labelText("planName"), u"<i>باقة</i>"_s);
    QVERIFY(labelText("planDays").isEmpty());
    QCOMPARE(tileValue(u"إجمالي المناديب"_s), u"0"_s);
    QVERIFY(!tileLabels().contains(u"الأصناف"_s));        // "summary" is no object
    QVERIFY(!tileLabels().contains(u"مشتريات الشهر"_s));   // nor "kpis"
    for (StatTile *tile : m_page->findChildren<StatTile *>())
        QVERIFY2(!tile->value().contains(u"nan"_s) && !tile->value().contains(u"inf"_s), qPrintable(tile->value()));
    QVERIFY(charts->card(u"المشتريات خلال 12 شهراً"_s)->figures().rows.isEmpty());
}

void TestDashboardPage::lookAtIt()
{
    m_panel->setAdmin(companyStaff);
    showPage({1440, 900});
    QTRY_VERIFY_WITH_TIMEOUT(card(u"المشتريات خلال 12 شهراً"_s), 10000);
    auto *charts = m_page->findChild<DashboardCharts *>();
    QVERIFY(test_support::settle(m_window.get()));   // bars and figures finish their animations
    VERIFY_LOOKS_RIGHT(m_window.get(), u"dashboard-company-1440"_s);
    auto *purchases = qobject_cast<PurchasesChart *>(charts->card(u"المشتريات خلال 12 شهراً"_s)->chart());
    QVERIFY(purchases && purchases->view());
    // The last point of the series gets the tooltip without a mouse, so the picture does not
    // depend on where the pointer is.
    purchases->showTooltipFor(purchases->monthly().points.size() - 1);
    VERIFY_LOOKS_RIGHT(charts, u"dashboard-purchases-tooltip"_s);
    // Hidden again so that it does not appear in the pictures that follow.
    purchases->view()->hideTooltip();
    charts->cards().at(1)->toggle()->click();
    VERIFY_LOOKS_RIGHT(charts, u"dashboard-table-form"_s);
    // The second card is still in table form here, so the narrow picture includes it. Settling
    // again lets the new layout finish before the picture is taken.
    m_window->resize(1000, 700);
    QVERIFY(test_support::settle(m_window.get()));
    VERIFY_LOOKS_RIGHT(m_window.get(), u"dashboard-company-1000"_s);
    QVERIFY(!charts->wide());
}

void TestDashboardPage::lookAtPlatformModeAndEmptyStates()
{
    showPage({1280, 800});
    QTRY_COMPARE_WITH_TIMEOUT(tileLabels().size(), 6, 10000);
    QTRY_VERIFY(card(u"المشتركون حسب الحالة"_s));
    QVERIFY(test_support::settle(m_window.get()));   // the bars grow
    VERIFY_LOOKS_RIGHT(m_window.get(), u"dashboard-platform"_s);

    setDashboard({{"totalSubscriptionsCount", 0}, {"latest5Subscriptions", Json::array()}});
    // The page is already on screen, so the new answer needs an explicit reload. Awaiting it means
    // the bars can be checked right away for their empty form.
    test_support::awaitTask(m_page->view()->reload());
    auto *bars = qobject_cast<HorizontalBars *>(card(u"المشتركون حسب الحالة"_s)->chart());
    QVERIFY(bars && bars->isEmptyShown());
    VERIFY_LOOKS_RIGHT(m_window.get(), u"dashboard-platform-empty"_s);
}

// Provides a main that creates the application object widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestDashboardPage)
#include "test_dashboard_page.moc"
