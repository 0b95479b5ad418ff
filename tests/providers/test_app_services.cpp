#include <memory>

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include "api_failure.h"
#include "core/app_sections.h"
#include "panel_harness.h"
#include "providers/app_services.h"
#include "providers/service_graph.h"
#include "services/connectivity_monitor.h"
#include "services/local_store.h"
#include "services/panel_data.h"
#include "screen_rig.h"
#include "services/panel_counts.h"
#include "services_rig.h"
#include "session_rig.h"
#include "widgets/frames/api_view.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widget_rig.h"

using namespace Qt::StringLiterals;

namespace {

// A rig of the tests as the rules between services see it: the service graph
// it built, the server it built it over, and a way to have the monitor's next
// check find the server or not.
struct RigUnderTest {
    virtual ~RigUnderTest() = default;
    virtual ServiceGraph &graph() = 0;
    virtual FixtureServer &server() = 0;
    virtual void setReachable(bool reachable) = 0;
};

// The real start-up: the probe asks the server itself.
struct StartedPanel : RigUnderTest {
    PanelHarness panel;
    ServiceGraph &graph() override { return panel.process->graph(); }
    FixtureServer &server() override { return panel.server; }
    void setReachable(bool reachable) override
    {
        if (!reachable)
            panel.server.stop();
        else
            QVERIFY(panel.server.start());
    }
};

// The rigs over the tests' fakes: the probe answers what it is told.
template<typename Rig>
struct FakedRig : RigUnderTest {
    Rig rig;
    test_support::FakeWorld &world();
    ServiceGraph &graph() override;
    FixtureServer &server() override;
    void setReachable(bool reachable) override { world().reachable = reachable; }
};
template<> test_support::FakeWorld &FakedRig<PanelFixture>::world() { return rig; }
template<> ServiceGraph &FakedRig<PanelFixture>::graph() { return *rig.graph; }
template<> FixtureServer &FakedRig<PanelFixture>::server() { return rig.server; }
template<> test_support::FakeWorld &FakedRig<ServicesRig>::world() { return rig.fx; }
template<> ServiceGraph &FakedRig<ServicesRig>::graph() { return *rig.fx.graph; }
template<> FixtureServer &FakedRig<ServicesRig>::server() { return rig.fx.server; }
template<> test_support::FakeWorld &FakedRig<test_support::ScreenRig>::world() { return rig.fx; }
template<> ServiceGraph &FakedRig<test_support::ScreenRig>::graph() { return *rig.fx.graph; }
template<> FixtureServer &FakedRig<test_support::ScreenRig>::server() { return rig.fx.server; }
template<> test_support::FakeWorld &FakedRig<test_support::SessionRig>::world() { return rig; }
template<> ServiceGraph &FakedRig<test_support::SessionRig>::graph() { return *rig.graph; }
template<> FixtureServer &FakedRig<test_support::SessionRig>::server() { return rig.server; }

std::unique_ptr<RigUnderTest> startRig(const QString &kind)
{
    if (kind == u"start-up"_s) {
        auto started = std::make_unique<StartedPanel>();
        return started->panel.start() ? std::move(started) : nullptr;
    }
    if (kind == u"panel fixture"_s) {
        auto faked = std::make_unique<FakedRig<PanelFixture>>();
        return faked->rig.start() ? std::move(faked) : nullptr;
    }
    if (kind == u"services rig"_s) {
        auto faked = std::make_unique<FakedRig<ServicesRig>>();
        return faked->rig.start() ? std::move(faked) : nullptr;
    }
    if (kind == u"screen rig"_s) {
        auto faked = std::make_unique<FakedRig<test_support::ScreenRig>>();
        return faked->rig.start() ? std::move(faked) : nullptr;
    }
    auto faked = std::make_unique<FakedRig<test_support::SessionRig>>();
    return faked->rig.ready() ? std::move(faked) : nullptr;
}

// The rig the running test's row names, started.
std::unique_ptr<RigUnderTest> rigOfThisRow()
{
    QFETCH(QString, rig);
    return startRig(rig);
}

// Signs the demo administrator in through the graph's session.
bool signIn(RigUnderTest &rig)
{
    const QString email = u"rules@korvane.test"_s;
    const QString password = u"rules-password"_s;
    Json record = test_support::demoAdminRecord();
    record["email"] = email.toStdString();
    rig.server().setAdmin(email, password, record);
    test_support::awaitTask(rig.graph().auth().login(email, password));
    return rig.graph().auth().status() == AuthStatus::signedIn;
}

void answerCounts(FixtureServer &server, int newOrders, int incomingTransfers)
{
    server.route("GET", u"/api/panel/counts"_s)
        .reply(FixtureReply::json({{"new_orders", newOrders}, {"incoming_transfers", incomingTransfers}}));
}

} // namespace

// The container of the panel's services, and the places in the panel's window a
// screen built over them may sit: below the root, and beside it, in the overlay
// layer and the dialogs of the window the root is in.
class TestAppServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void init()
    {
        m_rig = std::make_unique<ServicesRig>();
        QVERIFY(m_rig->start());
        // The panel's window: a host widget with the root inside it, as the host builds it.
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 600);
        auto *layout = new QVBoxLayout(m_window.get());
        m_root = new QWidget(m_window.get());
        m_root->setLayout(new QVBoxLayout);
        layout->addWidget(m_root);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        m_rig.reset();
    }

    void placesInTheWindow_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("the root") << u"root"_s;
        QTest::newRow("below the root") << u"below"_s;
        QTest::newRow("an overlay route") << u"overlay"_s;
        QTest::newRow("a dialog window of the panel's window") << u"dialog"_s;
        QTest::newRow("an overlay route over a dialog") << u"overlayOnDialog"_s;
    }

    // The system's file dialogs, print dialog and alert sound are widgets, so
    // the service graph does not make them: whoever builds it hands them in.
    void widgetInputsAreRequired_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("file dialogs") << u"dialogs"_s;
        QTest::newRow("print service") << u"prints"_s;
        QTest::newRow("alert sound") << u"sound"_s;
    }
    void widgetInputsAreRequired()
    {
        QFETCH(QString, missing);
        test_support::FakeWorld world;
        ServiceInputs inputs = world.inputs(m_rig->fx.folder.path(), m_rig->fx.server.url());
        inputs.store = m_rig->fx.store;
        if (missing == u"dialogs"_s)
            inputs.fileDialogs.reset();
        else if (missing == u"prints"_s)
            inputs.printService.reset();
        else
            inputs.sound = nullptr;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ServiceGraph{std::move(inputs)});
    }

    // A server-backed view placed in any part of the window, a dialog included, loads its path.
    void serverViewInADialogLoads_data() { placesInTheWindow_data(); }

    void serverViewInADialogLoads()
    {
        QFETCH(QString, place);
        m_rig->fx.server.route("GET", u"/admin/packages"_s)
            .reply(FixtureReply::json(Json::parse(R"({"data":{"name":"الباقة الذهبية"}})")));
        auto *view = new ApiView(*m_rig->fx.data, {.path = u"/admin/packages"_s,
                                  .build = [](const Json &data, ApiView &view) -> QWidget * {
                                      return new QLabel(QString::fromStdString(data.value("name", "")), &view);
                                  }});
        QVERIFY(placed(place, view));
        QTRY_VERIFY_WITH_TIMEOUT(view->content(), 10000);
        QCOMPARE(qobject_cast<QLabel *>(view->content())->text(), u"الباقة الذهبية"_s);
        QVERIFY(!view->lastError());
        QVERIFY(!m_rig->fx.server.requestsTo("GET", u"/admin/packages"_s).isEmpty());
    }

    // A flush that sent something empties the page cache; the warm-up then
    // fills it again by itself, so the panel is ready offline once more.
    void offlineCopiesComeBackAfterAFlush_data()
    {
        QTest::addColumn<bool>("secondFlush");
        QTest::newRow("one flush") << false;
        QTest::newRow("another flush while the cache fills again") << true;
    }
    void offlineCopiesComeBackAfterAFlush()
    {
        QFETCH(bool, secondFlush);
        PanelHarness panel;
        QVERIFY(panel.start());
        panel.signIn();
        AppServices &services = panel.services();
        ConnectivityMonitor &monitor = services.monitor();
        PanelData &data = services.data();
        test_support::awaitTask(monitor.check());
        QVERIFY(monitor.online());
        const QStringList paths = app_sections::warmPathsFor(*panel.auth().admin());
        const WarmReport warmed = test_support::awaitTask(services.warmNow());
        QCOMPARE(warmed.fetched, paths.size());

        // A change made offline, sent when the server comes back.
        panel.server.route("POST", u"/admin/notes"_s).reply(FixtureReply::json({{"ok", true}}));
        panel.server.stop();
        test_support::awaitTask(monitor.check());
        QVERIFY(!monitor.online());
        QVERIFY(test_support::awaitTask(data.submit(u"POST"_s, u"/admin/notes"_s, u"ملاحظة"_s, Json{{"n", 1}})).queued);
        QVERIFY(panel.server.start());
        QString lastPath = paths.last();
        if (lastPath.startsWith(OfflineWarmup::ajaxPrefix))
            lastPath.remove(0, OfflineWarmup::ajaxPrefix.size());
        if (secondFlush)
            panel.server.route("GET", lastPath).reply(FixtureReply::json({{"data", Json::array()}}).after(500));
        test_support::awaitTask(monitor.check());
        QCOMPARE(panel.server.requestsTo("POST", u"/admin/notes"_s).size(), 1);
        QVERIFY(panel.process->graph().refilling());

        if (secondFlush) {
            // The pages stored so far go with the second flush's clearing.
            QTRY_COMPARE_WITH_TIMEOUT(panel.server.requestsTo("GET", lastPath).size(), 1, 10000);
            OutboxItem item;
            item.key = PanelData::_newKey();
            item.method = u"POST"_s;
            item.path = u"/admin/notes"_s;
            item.body = u"{\"n\":2}"_s;
            item.label = u"ملاحظة"_s;
            item.createdAt = QDateTime::currentDateTime();
            item.adminId = panel.auth().admin()->outboxOwner();
            test_support::awaitTask(panel.process->store().enqueue(item));
            QCOMPARE(test_support::awaitTask(data.flush()).sent, 1);
            QVERIFY(panel.process->graph().refilling());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!panel.process->graph().refilling(), 20000);

        panel.server.stop();
        for (QString path : paths) {
            const bool partial = path.startsWith(OfflineWarmup::ajaxPrefix);
            if (partial)
                path.remove(0, OfflineWarmup::ajaxPrefix.size());
            Loaded loaded;
            try {
                loaded = test_support::awaitTask(data.load(path, {}, partial));
            } catch (const ApiException &error) {
                QFAIL(qPrintable(path + u": "_s + error.message()));
            }
            QVERIFY2(loaded.fromCache, qPrintable(path));
        }
    }

    // The rules between services hold in every rig a test builds, as in the
    // panel's own start-up: each builds the one service graph.
    void everyRig_data()
    {
        QTest::addColumn<QString>("rig");
        for (const QString kind : {u"start-up"_s, u"panel fixture"_s, u"services rig"_s, u"screen rig"_s, u"session rig"_s})
            QTest::newRow(qPrintable(kind)) << kind;
    }

    void unauthorizedEndsTheSession_data() { everyRig_data(); }
    void unauthorizedEndsTheSession()
    {
        const auto under = rigOfThisRow();
        QVERIFY(under);
        ServiceGraph &graph = under->graph();
        QVERIFY(signIn(*under));
        answerCounts(under->server(), 3, 1);
        test_support::awaitTask(graph.monitor().check());
        QCOMPARE(graph.counts().newOrders(), 3);

        // The server forgets the session: the next answer is a 401.
        under->server().revokeTokens();
        under->server().route("GET", u"/admin/dashboard"_s).reply(FixtureReply::json({{"data", Json::object()}}));
        const ApiException refused = test_support::failureOf(graph.data().load(u"/admin/dashboard"_s));
        QCOMPARE(refused.status(), 401);
        QCOMPARE(graph.auth().status(), AuthStatus::signedOut);
        QCOMPARE(graph.auth().error(), std::optional<QString>(AuthController::sessionEndedMessage()));
        QVERIFY(!graph.data().adminId());
        QCOMPARE(graph.counts().newOrders(), 0);
        QCOMPARE(graph.counts().incomingTransfers(), 0);
    }

    // The outbox sends only the changes of the administrator signed in now;
    // the counters are theirs only.
    void theSessionSetsTheOutboxOwner_data() { everyRig_data(); }
    void theSessionSetsTheOutboxOwner()
    {
        const auto under = rigOfThisRow();
        QVERIFY(under);
        ServiceGraph &graph = under->graph();
        QVERIFY(!graph.data().adminId());
        QVERIFY(signIn(*under));
        QVERIFY(graph.auth().admin()->outboxOwner());
        QCOMPARE(graph.data().adminId(), graph.auth().admin()->outboxOwner());
        answerCounts(under->server(), 2, 5);
        test_support::awaitTask(graph.monitor().check());
        QVERIFY(graph.counts().seeded());

        test_support::awaitTask(graph.auth().logout());
        QCOMPARE(graph.auth().status(), AuthStatus::signedOut);
        QVERIFY(!graph.data().adminId());
        QCOMPARE(graph.counts().newOrders(), 0);
        QCOMPARE(graph.counts().incomingTransfers(), 0);
        QVERIFY(!graph.counts().seeded());
    }

    // Each check that finds the server refreshes the signed-in administrator's
    // counters; signed out, a check asks for none.
    void comingBackOnlineRefreshesTheCounts_data() { everyRig_data(); }
    void comingBackOnlineRefreshesTheCounts()
    {
        const auto under = rigOfThisRow();
        QVERIFY(under);
        ServiceGraph &graph = under->graph();
        FixtureServer &server = under->server();
        answerCounts(server, 1, 1);
        test_support::awaitTask(graph.monitor().check());
        QVERIFY(server.requestsTo("GET", u"/api/panel/counts"_s).isEmpty());

        QVERIFY(signIn(*under));
        under->setReachable(false);
        test_support::awaitTask(graph.monitor().check());
        QVERIFY(!graph.monitor().online());
        QCOMPARE(graph.counts().newOrders(), 0);
        answerCounts(server, 4, 2);
        under->setReachable(true);
        test_support::awaitTask(graph.monitor().check());
        QVERIFY(graph.monitor().online());
        QCOMPARE(graph.counts().newOrders(), 4);
        QCOMPARE(graph.counts().incomingTransfers(), 2);
        QCOMPARE(server.requestsTo("GET", u"/api/panel/counts"_s).size(), 1);
    }

    // A flush that sent something empties the page cache; the warm-up then
    // asks for the sections' pages again by itself.
    void aFlushStartsTheRefill_data() { everyRig_data(); }
    void aFlushStartsTheRefill()
    {
        const auto under = rigOfThisRow();
        QVERIFY(under);
        ServiceGraph &graph = under->graph();
        FixtureServer &server = under->server();
        QVERIFY(signIn(*under));
        test_support::awaitTask(graph.monitor().check());
        QVERIFY(graph.monitor().online());
        const QStringList paths = app_sections::warmPathsFor(*graph.auth().admin());
        QVERIFY(!paths.isEmpty());
        QString firstPath = paths.first();
        if (firstPath.startsWith(OfflineWarmup::ajaxPrefix))
            firstPath.remove(0, OfflineWarmup::ajaxPrefix.size());

        server.route("POST", u"/admin/notes"_s).reply(FixtureReply::json({{"ok", true}}));
        server.stop();
        QVERIFY(test_support::awaitTask(graph.data().submit(u"POST"_s, u"/admin/notes"_s, u"ملاحظة"_s, Json{{"n", 1}})).queued);
        QVERIFY(!graph.refilling());
        QVERIFY(server.start());
        server.clearRequests();
        QCOMPARE(test_support::awaitTask(graph.data().flush()).sent, 1);
        QVERIFY(graph.refilling());
        QTRY_VERIFY_WITH_TIMEOUT(!graph.refilling(), 20000);
        QCOMPARE(server.requestsTo("GET", firstPath).size(), 1);
    }

private:
    // Puts `widget` at the named place of the panel's window and shows it.
    QWidget *placed(const QString &place, QWidget *widget)
    {
        if (place == u"root"_s) {
            m_root->layout()->addWidget(widget);
            widget->show();
            return m_root;
        }
        if (place == u"below"_s) {
            auto *frame = new QWidget(m_root);
            (new QVBoxLayout(frame))->addWidget(widget);
            m_root->layout()->addWidget(frame);
            frame->show();
            return widget;
        }
        if (place == u"overlay"_s) {
            OverlayLayer::of(m_root)->push(new OverlayRoute(widget));
            return widget;
        }
        auto *dialog = new QDialog(m_window.get());
        dialog->resize(500, 400);
        auto *layout = new QVBoxLayout(dialog);
        if (place == u"dialog"_s) {
            layout->addWidget(widget);
            dialog->show();
            return widget;
        }
        layout->addWidget(new QLabel(u"نافذة"_s, dialog));
        dialog->show();
        OverlayLayer::of(dialog)->push(new OverlayRoute(widget));
        return widget;
    }

    std::unique_ptr<ServicesRig> m_rig;
    std::unique_ptr<QWidget> m_window;
    QWidget *m_root = nullptr;
};

QTEST_MAIN(TestAppServices)
#include "test_app_services.moc"
