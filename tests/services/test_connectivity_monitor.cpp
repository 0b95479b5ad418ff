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
    void othersChangesDoNotMakeAFlush();
    void failingServerIsNotHammered_data();
    void failingServerIsNotHammered();
    void backOffEnds_data();
    void backOffEnds();
    void pressDuringTheTimersCheckSendsOnce_data();
    void pressDuringTheTimersCheckSendsOnce();

private:
    // A monitor with the panel's own 15-second step and a clock the test moves;
    // its timer is never started, checks come from the test.
    void useSteppedMonitor();
    // "a15+": an automatic check at 15 s that sends the waiting change; "u1-": a
    // user's check at 1 s that sends nothing; "l5-": an automatic check at 5 s
    // that finds no server. Fails at the first step that differs.
    void runScript(const QString &script, const QString &path);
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
    std::chrono::steady_clock::time_point m_now;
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
    QSignalSpy flushing(m_fx->data, &PanelData::flushingChanged);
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
    QSignalSpy flushing(m_fx->data, &PanelData::flushingChanged);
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
    // Shared with the callback: a check still on its way when the test ends
    // calls it again while cleanup() waits for that check.
    const auto failures = std::make_shared<int>(0);
    m_monitor->setOnOnline([failures]() -> QCoro::Task<void> {
        ++*failures;
        throw std::runtime_error("counts failed");
        co_return;
    });
    QSignalSpy checked(m_monitor.get(), &ConnectivityMonitor::checked);
    m_monitor->start();
    QTRY_VERIFY_WITH_TIMEOUT(checked.size() >= 4, 10000);
    QVERIFY(m_monitor->running());
    QVERIFY(*failures >= 4);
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

void TestConnectivityMonitor::useSteppedMonitor()
{
    m_monitor = std::make_unique<ConnectivityMonitor>(*m_fx->data, probe(), 15s);
    m_now = std::chrono::steady_clock::time_point(1h);
    m_monitor->setClock([this] { return m_now; });
}

void TestConnectivityMonitor::runScript(const QString &script, const QString &path)
{
    const auto start = m_now;
    for (const QString &step : script.split(u' ', Qt::SkipEmptyParts)) {
        const bool user = step.startsWith(u'u');
        const bool sends = step.endsWith(u'+');
        m_reachable = !step.startsWith(u'l');
        m_now = start + std::chrono::seconds(step.mid(1, step.size() - 2).toInt());
        const auto before = m_fx->server.requestsTo("POST", path).size();
        awaitTask(m_monitor->check(user ? ConnectivityMonitor::CheckKind::user
                                        : ConnectivityMonitor::CheckKind::automatic));
        const bool sent = m_fx->server.requestsTo("POST", path).size() > before;
        QVERIFY2(sent == sends, qPrintable(u"step "_s + step + u" of "_s + script));
    }
}

void TestConnectivityMonitor::othersChangesDoNotMakeAFlush()
{
    runCheck(true);
    m_fx->data->setAdminId(u"2"_s);
    queueChange(u"/admin/others"_s);
    m_fx->data->setAdminId(u"1"_s);
    QSignalSpy flushing(m_fx->data, &PanelData::flushingChanged);
    runCheck(true);
    runCheck(true);
    QCOMPARE(flushing.size(), 0);
    QCOMPARE(m_fx->data->pending(), 1);
    // The administrator's own change does make one.
    queueChange(u"/admin/mine"_s);
    runCheck(true);
    QCOMPARE(flushing.size(), 2);
    QCOMPARE(m_fx->server.requestsTo("POST", u"/admin/mine").size(), 1);
    QCOMPARE(m_fx->server.requestsTo("POST", u"/admin/others").size(), 0);
}

void TestConnectivityMonitor::failingServerIsNotHammered_data()
{
    QTest::addColumn<FixtureReply>("answer");
    QTest::addColumn<QString>("script");
    const auto busy = FixtureReply::json({{"message", "صيانة"}}, 503);
    QTest::newRow("503 waits one step, then doubles")
        << busy << u"a0+ a15+ a30- a45+ a90- a105+"_s;
    QTest::newRow("doubling stops at ten minutes")
        << busy << u"a0+ a15+ a45+ a105+ a225+ a465+ a945+ a1500- a1545+ a2100- a2145+"_s;
    QTest::newRow("a longer Retry-After wins")
        << FixtureReply(busy).withRetryAfter("120") << u"a0+ a15- a105- a120+"_s;
    QTest::newRow("a shorter Retry-After leaves the step")
        << FixtureReply(busy).withRetryAfter("5") << u"a0+ a5- a15+"_s;
    QTest::newRow("429 backs off") << FixtureReply::json({{"message", "مهلاً"}}, 429) << u"a0+ a10- a15+ a30- a45+"_s;
    QTest::newRow("408 backs off") << FixtureReply::json({{"message", "مهلة"}}, 408) << u"a0+ a10- a15+"_s;
    QTest::newRow("the user's check sends at once") << busy << u"a0+ u1+ a2- a16+ u17+"_s;
    QTest::newRow("a server found again is sent at once") << busy << u"a0+ l5- a10+ a25- a40+"_s;
    QTest::newRow("a server found again is sent at once despite a Retry-After")
        << FixtureReply(busy).withRetryAfter("120") << u"a0+ a15- l20- a25+ a100- a145+"_s;
    QTest::newRow("a refusal for good needs no back-off")
        << FixtureReply::json({{"message", "لا"}}, 422) << u"a0+"_s;
}

void TestConnectivityMonitor::failingServerIsNotHammered()
{
    QFETCH(FixtureReply, answer);
    QFETCH(QString, script);
    useSteppedMonitor();
    m_fx->server.route("POST", u"/admin/suppliers"_s).reply(answer);
    queueChange(u"/admin/suppliers"_s);
    runScript(script, u"/admin/suppliers"_s);
}

void TestConnectivityMonitor::backOffEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a change the server takes") << u"delivery"_s;
    QTest::newRow("a new sign-in") << u"sign-in"_s;
}

void TestConnectivityMonitor::backOffEnds()
{
    QFETCH(QString, how);
    useSteppedMonitor();
    // Busy for the two flushes of the script, then taking changes again.
    const auto busy = FixtureReply::json({{"message", "صيانة"}}, 503);
    m_fx->server.route("POST", u"/admin/suppliers"_s).replies({busy, busy, FixtureReply::json({{"ok", true}})});
    m_fx->server.route("POST", u"/admin/notes"_s).reply(FixtureReply::json({{"ok", true}}));
    queueChange(u"/admin/suppliers"_s);
    runScript(u"a0+ a15+ a30-"_s, u"/admin/suppliers"_s);
    QVERIFY(m_monitor->backoff().count() > 0);
    if (how == u"delivery") {
        // Made behind the held change, it goes out after it, and both are taken.
        const SubmitResult note =
            awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/notes"_s, u"ملاحظة"_s, Json{{"n", 1}}));
        QVERIFY(!note.queued);
        queueChange(u"/admin/suppliers"_s);
    } else {
        m_fx->data->setAdminId(std::nullopt);
        m_fx->data->setAdminId(u"1"_s);
    }
    QCOMPARE(m_monitor->backoff().count(), 0);
    runScript(u"a1+"_s, u"/admin/suppliers"_s);
}

// "مزامنة الآن" pressed while the timer's check runs: one POST for both, and
// the server's Retry-After, whichever flush met it, holds the timer's flushes.
void TestConnectivityMonitor::pressDuringTheTimersCheckSendsOnce_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("pressAt");
    QTest::addColumn<QString>("after");
    // The timer's check finds changes waiting and flushes; the press takes its report.
    QTest::newRow("the timer's check sends") << QString() << 0 << u"a15- a60- a110- a120+"_s;
    // The timer's check holds back for an earlier Retry-After; the press sends,
    // and its own answer's Retry-After starts the wait again.
    QTest::newRow("the timer's check holds back") << u"a0+"_s << 15 << u"a110- a125- a135+"_s;
}

void TestConnectivityMonitor::pressDuringTheTimersCheckSendsOnce()
{
    QFETCH(QString, before);
    QFETCH(int, pressAt);
    QFETCH(QString, after);
    useSteppedMonitor();
    const auto start = m_now;
    const QString path = u"/admin/suppliers"_s;
    m_fx->server.route("POST", path).reply(FixtureReply::json({{"message", "صيانة"}}, 503).withRetryAfter("120"));
    queueChange(path);
    runCheck(false);   // the server was away when the change was queued
    runScript(before, path);
    const auto postsBefore = m_fx->server.requestsTo("POST", path).size();

    m_now = start + std::chrono::seconds(pressAt);
    m_reachable = true;
    m_holdProbe = true;
    auto timerCheck = m_monitor->check(ConnectivityMonitor::CheckKind::automatic);
    QVERIFY(m_monitor->checking());
    auto press = m_monitor->syncNow();
    m_holdProbe = false;
    m_release->start(0);
    const SyncReport report = awaitTask(std::move(press));
    awaitTask(std::move(timerCheck));
    QCOMPARE(m_probes - int(before.split(u' ', Qt::SkipEmptyParts).size()), 2);   // the lost check and the timer's
    QCOMPARE(m_fx->server.requestsTo("POST", path).size(), postsBefore + 1);
    QVERIFY(report.stopped);
    QCOMPARE(report.tryLater, std::optional<std::chrono::seconds>(120s));
    QCOMPARE(m_fx->data->pending(), 1);

    m_now = start;
    runScript(after, path);
}

QTEST_GUILESS_MAIN(TestConnectivityMonitor)
#include "test_connectivity_monitor.moc"
