#include <stdexcept>

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <QCoroSignal>

#include "await_task.h"
#include "panel_fixture.h"
#include "services/connectivity_monitor.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test_support::awaitTask;

// The monitor over a real gateway and the fixture server. The probe is ours:
// it answers what the test says, so that reachability and the server's state
// can be set apart (a server that answers while the last probe failed).
class TestConnectivityMonitor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void flushesAsTheTransitionTableSays_data();
    void flushesAsTheTransitionTableSays();
    void lostAndFoundFlushesAgain();
    void unreachableCheckRefreshesCountersWithoutOnOnline();
    void reachableCheckRunsOnOnlineAfterTheFlush();
    void reentrantCheckDoesNotProbe();
    void throwingProbeCountsAsUnreachable();
    void failingStepReachesTheCallerAndClearsChecking();
    void timerKeepsCheckingAfterAFailure();
    void startChecksAtOnceAndStopEndsTheTimer();

private:
    ConnectivityMonitor::Probe probe()
    {
        return [this]() -> QCoro::Task<bool> {
            ++m_probes;
            if (m_holdProbe)
                co_await qCoro(m_release.get(), &QTimer::timeout);
            if (m_probeThrows)
                throw std::runtime_error("probe broke");
            co_return m_reachable;
        };
    }
    // One change queued while the server is away, then the server back.
    void queueChange(const QString &path);
    void runCheck(bool reachable);

    std::unique_ptr<PanelFixture> m_fx;
    std::unique_ptr<QTimer> m_release;
    std::unique_ptr<ConnectivityMonitor> m_monitor;
    bool m_reachable = true;
    bool m_holdProbe = false;
    bool m_probeThrows = false;
    int m_probes = 0;
};

void TestConnectivityMonitor::init()
{
    m_fx = std::make_unique<PanelFixture>();
    QVERIFY(m_fx->start());
    m_fx->data->setAdminId(u"1"_s);
    m_release = std::make_unique<QTimer>();
    m_release->setSingleShot(true);
    m_reachable = true;
    m_holdProbe = false;
    m_probeThrows = false;
    m_probes = 0;
    m_monitor = std::make_unique<ConnectivityMonitor>(*m_fx->data, probe(), 20ms);
}

void TestConnectivityMonitor::cleanup()
{
    if (m_monitor) {
        m_monitor->stop();
        // A check still on its way needs the gateway; let it end first.
        if (m_monitor->checking()) {
            m_holdProbe = false;
            m_release->start(0);
            QSignalSpy ended(m_monitor.get(), &ConnectivityMonitor::checked);
            QVERIFY(ended.wait(10000));
        }
    }
    m_monitor.reset();
    m_release.reset();
    m_fx.reset();
}

void TestConnectivityMonitor::queueChange(const QString &path)
{
    m_fx->server.stop();
    const SubmitResult result = awaitTask(m_fx->data->submit(u"POST"_s, path, u"تغيير"_s, Json{{"n", 1}}));
    QVERIFY(result.queued);
    QVERIFY(m_fx->server.start());
}

void TestConnectivityMonitor::runCheck(bool reachable)
{
    m_reachable = reachable;
    awaitTask(m_monitor->check());
}

void TestConnectivityMonitor::flushesAsTheTransitionTableSays_data()
{
    QTest::addColumn<bool>("onlineBefore");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("changesWait");
    QTest::addColumn<bool>("flushes");
    QTest::newRow("back, nothing waits") << false << true << false << true;
    QTest::newRow("back, changes wait") << false << true << true << true;
    QTest::newRow("still reachable, nothing waits") << true << true << false << false;
    QTest::newRow("still reachable, changes wait") << true << true << true << true;
    QTest::newRow("lost, changes wait") << true << false << true << false;
    QTest::newRow("still away, changes wait") << false << false << true << false;
}

void TestConnectivityMonitor::flushesAsTheTransitionTableSays()
{
    QFETCH(bool, onlineBefore);
    QFETCH(bool, reachable);
    QFETCH(bool, changesWait);
    QFETCH(bool, flushes);
    if (onlineBefore) {
        runCheck(true);
        QVERIFY(m_monitor->online());
    }
    if (changesWait)
        queueChange(u"/admin/suppliers"_s);
    QSignalSpy flushing(m_fx->data.get(), &PanelData::flushingChanged);
    QSignalSpy online(m_monitor.get(), &ConnectivityMonitor::onlineChanged);

    runCheck(reachable);

    QCOMPARE(m_monitor->online(), reachable);
    QCOMPARE(online.size(), onlineBefore == reachable ? 0 : 1);
    // A flush raises and clears its flag, whether or not it had anything to send.
    QCOMPARE(flushing.size(), flushes ? 2 : 0);
    const int sent = int(m_fx->server.requestsTo("POST", u"/admin/suppliers").size());
    QCOMPARE(sent, changesWait && flushes ? 1 : 0);
    QCOMPARE(m_fx->data->pending(), changesWait && !flushes ? 1 : 0);
}

void TestConnectivityMonitor::lostAndFoundFlushesAgain()
{
    runCheck(true);
    runCheck(false);
    QVERIFY(!m_monitor->online());
    QSignalSpy flushing(m_fx->data.get(), &PanelData::flushingChanged);
    runCheck(true);
    QVERIFY(m_monitor->online());
    QCOMPARE(flushing.size(), 2);
}

void TestConnectivityMonitor::unreachableCheckRefreshesCountersWithoutOnOnline()
{
    int onOnline = 0;
    m_monitor->setOnOnline([&]() -> QCoro::Task<void> {
        ++onOnline;
        co_return;
    });
    // A change the gateway has not counted yet.
    OutboxItem item;
    item.key = u"1-1"_s;
    item.method = u"POST"_s;
    item.path = u"/admin/suppliers"_s;
    item.label = u"تغيير"_s;
    item.createdAt = QDateTime::currentDateTime();
    item.adminId = u"1"_s;
    awaitTask(m_fx->store->enqueue(item));
    QCOMPARE(m_fx->data->pending(), 0);

    runCheck(false);
    QCOMPARE(m_fx->data->pending(), 1);
    QCOMPARE(onOnline, 0);
    QCOMPARE(m_fx->server.requestsTo("POST", u"/admin/suppliers").size(), 0);
}

void TestConnectivityMonitor::reachableCheckRunsOnOnlineAfterTheFlush()
{
    queueChange(u"/admin/suppliers"_s);
    int onOnline = 0;
    int pendingSeen = -1;
    m_monitor->setOnOnline([&]() -> QCoro::Task<void> {
        ++onOnline;
        pendingSeen = m_fx->data->pending();
        co_return;
    });
    runCheck(true);
    QCOMPARE(onOnline, 1);
    QCOMPARE(pendingSeen, 0);
    runCheck(true);
    QCOMPARE(onOnline, 2);
}

void TestConnectivityMonitor::reentrantCheckDoesNotProbe()
{
    m_holdProbe = true;
    QSignalSpy checking(m_monitor.get(), &ConnectivityMonitor::checkingChanged);
    auto first = m_monitor->check();
    QVERIFY(m_monitor->checking());
    QCOMPARE(m_probes, 1);
    // Returns at once, while the first check still waits for its probe.
    awaitTask(m_monitor->check());
    awaitTask(m_monitor->check());
    QCOMPARE(m_probes, 1);
    QVERIFY(m_monitor->checking());

    m_holdProbe = false;
    m_release->start(0);
    awaitTask(std::move(first));
    QVERIFY(!m_monitor->checking());
    QCOMPARE(checking.size(), 2);
    QVERIFY(m_monitor->online());
    // Once it has ended, the next check probes again.
    runCheck(true);
    QCOMPARE(m_probes, 2);
}

void TestConnectivityMonitor::throwingProbeCountsAsUnreachable()
{
    runCheck(true);
    m_probeThrows = true;
    runCheck(true);
    QVERIFY(!m_monitor->online());
}

void TestConnectivityMonitor::failingStepReachesTheCallerAndClearsChecking()
{
    m_monitor->setOnOnline([]() -> QCoro::Task<void> {
        throw std::runtime_error("counts failed");
        co_return;
    });
    m_reachable = true;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(m_monitor->check()));
    QVERIFY(!m_monitor->checking());
    QVERIFY(m_monitor->online());
    // The next check runs normally.
    m_monitor->setOnOnline({});
    runCheck(true);
    QCOMPARE(m_probes, 2);
}

void TestConnectivityMonitor::timerKeepsCheckingAfterAFailure()
{
    int failures = 0;
    m_monitor->setOnOnline([&]() -> QCoro::Task<void> {
        ++failures;
        throw std::runtime_error("counts failed");
        co_return;
    });
    QSignalSpy checked(m_monitor.get(), &ConnectivityMonitor::checked);
    m_monitor->start();
    QTRY_VERIFY_WITH_TIMEOUT(checked.size() >= 4, 10000);
    QVERIFY(m_monitor->running());
    QVERIFY(failures >= 4);
    QCOMPARE(m_probes, int(checked.size()) + (m_monitor->checking() ? 1 : 0));
}

void TestConnectivityMonitor::startChecksAtOnceAndStopEndsTheTimer()
{
    ConnectivityMonitor slow(*m_fx->data, probe(), std::chrono::hours(1));
    QSignalSpy checked(&slow, &ConnectivityMonitor::checked);
    slow.start();
    // The first check does not wait for the interval (it may even be over already).
    if (checked.isEmpty())
        QVERIFY(checked.wait(10000));
    QCOMPARE(checked.size(), 1);
    QVERIFY(slow.online());
    QVERIFY(slow.running());
    slow.stop();
    QVERIFY(!slow.running());
    QVERIFY(slow.online());
}

QTEST_MAIN(TestConnectivityMonitor)
#include "test_connectivity_monitor.moc"
