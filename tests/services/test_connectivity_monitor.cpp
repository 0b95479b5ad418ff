#include <QtTest>

#include <stdexcept>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <QCoroNetworkReply>

#include "await_task.h"
#include "fixture_server.h"
#include "memory_token_store.h"
#include "memory_user_data_protector.h"
#include "services/api_client.h"
#include "services/connectivity_monitor.h"
#include "services/panel_data.h"
#include "services/sqlite_local_store.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test_support::awaitTask;

class TestConnectivityMonitor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void flushesOnTheRightChecks_data();
    void flushesOnTheRightChecks();
    void changeQueuedWhileReachableIsSentByNextCheck();
    void onlineIsToldOnlyOnChange();
    void unreachableCheckRefreshesCountersWithoutOnOnline();
    void reachableCheckRunsOnOnlineAfterFlush();
    void checkDuringCheckDoesNotProbe();
    void failingOnOnlineReachesCallerAndClearsChecking();
    void timerChecksGoOnAfterAFailure();
    void stopEndsTimerAndKeepsOnline();

private:
    // A GET of /api/versions without token: any HTTP answer means reachable.
    QCoro::Task<bool> probe();
    std::unique_ptr<ConnectivityMonitor> makeMonitor(std::chrono::milliseconds interval = 15s);
    void queueChange(const QString &path);
    int flushesSoFar() const { return m_flushes; }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<MemoryTokenStore> m_tokens;
    std::unique_ptr<ApiClient> m_api;
    std::shared_ptr<SqliteLocalStore> m_store;
    std::unique_ptr<MemoryUserDataProtector> m_protector;
    std::unique_ptr<PanelData> m_data;
    int m_probes = 0;
    int m_flushes = 0;
    int m_throwingProbes = 0;   // this many probes throw before the real ones
};

void TestConnectivityMonitor::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<FixtureServer>();
    QVERIFY(m_server->start());
    m_server->route("GET", u"/api/versions"_s).open().reply(FixtureReply::json(Json::parse(R"({"data": []})")));
    m_server->route("POST", u"/admin/notes"_s).reply(FixtureReply::json(Json::object()));
    m_network = std::make_unique<QNetworkAccessManager>();
    m_tokens = std::make_unique<MemoryTokenStore>(m_server->issueToken());
    m_api = std::make_unique<ApiClient>(*m_network, *m_tokens, m_server->url());
    m_store = SqliteLocalStore::open(m_dir->filePath(u"panel.db"_s));
    m_protector = std::make_unique<MemoryUserDataProtector>();
    m_data = std::make_unique<PanelData>(*m_api, *m_store, *m_protector);
    m_data->setAdminId(u"1"_s);
    m_probes = 0;
    m_flushes = 0;
    m_throwingProbes = 0;
    connect(m_data.get(), &PanelData::flushingChanged, this, [this] {
        if (m_data->flushing())
            ++m_flushes;
    });
}

void TestConnectivityMonitor::cleanup()
{
    m_data.reset();
    m_protector.reset();
    m_store.reset();
    m_api.reset();
    m_network.reset();
    m_tokens.reset();
    m_server.reset();
    m_dir.reset();
}

QCoro::Task<bool> TestConnectivityMonitor::probe()
{
    ++m_probes;
    if (m_throwingProbes > 0) {
        --m_throwingProbes;
        throw std::runtime_error("probe fault");
    }
    QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(m_server->url() + u"/api/versions"_s)));
    co_await qCoro(reply).waitForFinished(6s);
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    reply->deleteLater();
    co_return answered;
}

std::unique_ptr<ConnectivityMonitor> TestConnectivityMonitor::makeMonitor(std::chrono::milliseconds interval)
{
    return std::make_unique<ConnectivityMonitor>(*m_data, [this] { return probe(); }, interval);
}

void TestConnectivityMonitor::queueChange(const QString &path)
{
    const bool wasListening = m_server->isListening();
    m_server->stop();
    const SubmitResult result = awaitTask(m_data->submit(u"POST"_s, path, u"ملاحظة"_s, Json{{"text", "x"}}));
    QVERIFY(result.queued);
    if (wasListening)
        QVERIFY(m_server->start());
}

void TestConnectivityMonitor::flushesOnTheRightChecks_data()
{
    // One letter per check: "u" server up, "d" server down, "q" server up with
    // a change queued just before. Expected: "F" the check flushed, "-" it did not.
    QTest::addColumn<QString>("checks");
    QTest::addColumn<QString>("flushes");
    QTest::newRow("first reachable check counts as a return") << u"u"_s << u"F"_s;
    QTest::newRow("second reachable check with nothing waiting") << u"uu"_s << u"F-"_s;
    QTest::newRow("second reachable check with a change waiting") << u"uq"_s << u"FF"_s;
    QTest::newRow("unreachable never flushes") << u"dd"_s << u"--"_s;
    QTest::newRow("lost and found again") << u"udu"_s << u"F-F"_s;
    QTest::newRow("found after a failed start") << u"du"_s << u"-F"_s;
}

void TestConnectivityMonitor::flushesOnTheRightChecks()
{
    QFETCH(QString, checks);
    QFETCH(QString, flushes);
    const auto monitor = makeMonitor();
    QString seen;
    for (const QChar step : checks) {
        if (step == u'q')
            queueChange(u"/admin/notes"_s);
        if (step == u'd')
            m_server->stop();
        else if (!m_server->isListening())
            QVERIFY(m_server->start());
        const int before = flushesSoFar();
        awaitTask(monitor->check());
        QCOMPARE(monitor->online(), step != u'd');
        seen += flushesSoFar() > before ? u'F' : u'-';
    }
    QCOMPARE(seen, flushes);
    QCOMPARE(m_probes, checks.size());
}

void TestConnectivityMonitor::changeQueuedWhileReachableIsSentByNextCheck()
{
    const auto monitor = makeMonitor();
    awaitTask(monitor->check());
    QVERIFY(monitor->online());

    // The server stays "reachable" for the monitor while one change fails to go out.
    queueChange(u"/admin/notes"_s);
    QCOMPARE(m_data->pending(), 1);
    awaitTask(monitor->check());

    QCOMPARE(m_server->requestsTo("POST", u"/admin/notes"_s).size(), 1);
    QCOMPARE(m_server->requestsTo("POST", u"/admin/notes"_s).first().json(), Json({{"text", "x"}}));
    QCOMPARE(m_data->pending(), 0);
}

void TestConnectivityMonitor::onlineIsToldOnlyOnChange()
{
    const auto monitor = makeMonitor();
    QSignalSpy changes(monitor.get(), &ConnectivityMonitor::onlineChanged);
    QVERIFY(!monitor->online());

    m_server->stop();
    awaitTask(monitor->check());
    QCOMPARE(changes.size(), 0);
    QVERIFY(m_server->start());
    awaitTask(monitor->check());
    awaitTask(monitor->check());
    QCOMPARE(changes.size(), 1);
    QVERIFY(monitor->online());
    m_server->stop();
    awaitTask(monitor->check());
    QCOMPARE(changes.size(), 2);
    QVERIFY(!monitor->online());
}

void TestConnectivityMonitor::unreachableCheckRefreshesCountersWithoutOnOnline()
{
    const auto monitor = makeMonitor();
    int onOnlineRuns = 0;
    monitor->setOnOnline([&onOnlineRuns]() -> QCoro::Task<void> {
        ++onOnlineRuns;
        co_return;
    });
    // Written behind the gateway's back: only a counter refresh can show it.
    OutboxItem item;
    item.key = u"1-1"_s;
    item.method = u"POST"_s;
    item.path = u"/admin/notes"_s;
    item.label = u"ملاحظة"_s;
    item.createdAt = QDateTime::currentDateTime();
    item.adminId = u"1"_s;
    awaitTask(m_store->enqueue(item));
    QCOMPARE(m_data->pending(), 0);

    m_server->stop();
    awaitTask(monitor->check());

    QCOMPARE(m_data->pending(), 1);
    QCOMPARE(onOnlineRuns, 0);
    QCOMPARE(flushesSoFar(), 0);
    QVERIFY(!monitor->online());
}

void TestConnectivityMonitor::reachableCheckRunsOnOnlineAfterFlush()
{
    const auto monitor = makeMonitor();
    queueChange(u"/admin/notes"_s);
    QList<int> pendingSeenByOnOnline;
    monitor->setOnOnline([this, &pendingSeenByOnOnline]() -> QCoro::Task<void> {
        pendingSeenByOnOnline.append(m_data->pending());
        co_return;
    });
    awaitTask(monitor->check());
    awaitTask(monitor->check());
    QCOMPARE(pendingSeenByOnOnline, QList<int>({0, 0}));
    QVERIFY(!monitor->checking());
}

void TestConnectivityMonitor::checkDuringCheckDoesNotProbe()
{
    m_server->route("GET", u"/api/versions"_s).open().reply(FixtureReply::json(Json::object()).after(300));
    const auto monitor = makeMonitor();
    QSignalSpy checking(monitor.get(), &ConnectivityMonitor::checkingChanged);

    auto first = monitor->check();
    QVERIFY(monitor->checking());
    awaitTask(monitor->check());   // returns at once: the running check stands for it
    QVERIFY(monitor->checking());
    QCOMPARE(m_probes, 1);

    awaitTask(std::move(first));
    QVERIFY(!monitor->checking());
    QCOMPARE(checking.size(), 2);
    QCOMPARE(m_probes, 1);
    QCOMPARE(m_server->requestsTo("GET", u"/api/versions"_s).size(), 1);
    QVERIFY(monitor->online());
}

void TestConnectivityMonitor::failingOnOnlineReachesCallerAndClearsChecking()
{
    const auto monitor = makeMonitor();
    monitor->setOnOnline([]() -> QCoro::Task<void> {
        throw std::runtime_error("counts fault");
        co_return;
    });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(monitor->check()));
    QVERIFY(!monitor->checking());
    QVERIFY(monitor->online());

    m_throwingProbes = 1;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(monitor->check()));
    QVERIFY(!monitor->checking());
    QCOMPARE(m_probes, 2);
}

void TestConnectivityMonitor::timerChecksGoOnAfterAFailure()
{
    m_throwingProbes = 2;
    const auto monitor = makeMonitor(40ms);
    int onOnlineRuns = 0;
    monitor->setOnOnline([&onOnlineRuns]() -> QCoro::Task<void> {
        ++onOnlineRuns;
        co_return;
    });
    monitor->start();
    QCOMPARE(m_probes, 1);   // the first check starts at once
    QTRY_VERIFY_WITH_TIMEOUT(onOnlineRuns >= 2, 10000);
    QVERIFY(monitor->running());
    QVERIFY(monitor->online());
    QVERIFY(m_probes >= 4);
    monitor->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!monitor->checking(), 10000);
}

void TestConnectivityMonitor::stopEndsTimerAndKeepsOnline()
{
    const auto monitor = makeMonitor(40ms);
    QVERIFY(!monitor->running());
    monitor->start();
    QVERIFY(monitor->running());
    QTRY_VERIFY_WITH_TIMEOUT(monitor->online() && !monitor->checking(), 10000);
    monitor->stop();
    QVERIFY(!monitor->running());
    QVERIFY(monitor->online());
}

QTEST_MAIN(TestConnectivityMonitor)
#include "test_connectivity_monitor.moc"
