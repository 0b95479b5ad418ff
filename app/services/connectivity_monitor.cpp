#include "services/connectivity_monitor.h"

#include <algorithm>
#include <utility>

#include <QPointer>
#include <QScopeGuard>

#include <QCoroSignal>

#include "services/panel_data.h"

ConnectivityMonitor::ConnectivityMonitor(PanelData &data, Probe probe, std::chrono::milliseconds interval,
                                         QObject *parent)
    : QObject(parent), m_data(data), m_probe(std::move(probe))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, [this] { checkDetached(); });
    // A server that took a change is taking changes again.
    connect(&data, &PanelData::delivered, this, [this] { endBackoff(); });
    // A new sign-in starts with a clean slate, and the administrator's waiting
    // changes go out now, not at the next tick: a restart's first check runs
    // before the restore has said who is signed in, and sends none of them.
    connect(&data, &PanelData::adminIdChanged, this, [this] {
        if (!m_data.adminId())
            return;
        endBackoff();
        if (!running())
            return;
        if (m_checking)
            m_adminArrived = true;   // the check under way may have counted without them
        else if (m_online)
            checkDetached();
    });
}

void ConnectivityMonitor::serverAnswered()
{
    if (!running() || m_online)
        return;
    ++m_answers;
    m_returnOwed = true;
    setOnline(true);
    if (m_checking)
        m_adminArrived = true;   // the check under way probed before this answer
    else
        checkDetached();
}

void ConnectivityMonitor::start()
{
    m_timer.stop();
    checkDetached();
    m_timer.start();
}

void ConnectivityMonitor::stop()
{
    m_timer.stop();
}

QCoro::Task<std::optional<SyncReport>> ConnectivityMonitor::check(CheckKind kind)
{
    if (m_checking)
        co_return std::nullopt;
    setChecking(true);
    m_lastFlush.reset();
    // The store and the network answer on later turns of the event loop: the
    // monitor may be gone by then (a sign-out or a restart ends its process),
    // and the check then ends without touching it.
    QPointer<ConnectivityMonitor> self(this);
    const auto done = qScopeGuard([this, self] {
        if (!self)
            return;
        setChecking(false);
        emit checked();
        if (std::exchange(m_adminArrived, false) && m_online) {
            // Not from inside the check that is ending.
            QTimer::singleShot(0, this, [this] {
                if (running() && !m_checking)
                    checkDetached();
            });
        }
    });
    if (kind == CheckKind::user)
        endBackoff();
    const auto started = now();

    const quint64 answersBefore = m_answers;
    bool reachable = co_await probe();
    if (!self)
        co_return std::nullopt;
    // The server answered the panel while this probe waited: that answer is
    // newer than the probe's silence.
    if (!reachable && m_answers != answersBefore)
        reachable = true;
    const bool cameBack = reachable && (!m_online || m_returnOwed);
    if (reachable)
        m_returnOwed = false;
    setOnline(reachable);
    // From here on the counts and the flush see the administrator signed in now.
    m_adminArrived = false;
    co_await m_data.refreshCounts();
    if (!self)
        co_return std::nullopt;
    // Changes waiting while the server stayed reachable (a request that timed
    // out queued them) would otherwise wait until the server was lost and found.
    // Only this administrator's changes count: others' wait for their own sign-in.
    bool flush = cameBack || (reachable && m_data.ownPending() > 0);
    // The back-off spaces the timer's repeated flushes while the server stays
    // up; a server found again after it was lost is sent the outbox at once.
    // A tick may come a little early; a quarter interval of slack keeps a
    // one-interval wait from turning into two.
    if (flush && !cameBack && kind == CheckKind::automatic && m_backoff.count() > 0
        && started + m_timer.intervalAsDuration() / 4 < m_flushDue)
        flush = false;
    std::optional<SyncReport> flushed;
    if (flush) {
        auto flushing = m_data.flush();
        flushed = co_await std::move(flushing);
        if (!self)
            co_return flushed;
        m_lastFlush = flushed;
        if (flushed->tryLater)
            backOff(started, *flushed->tryLater);
    }
    if (reachable && m_onOnline) {
        auto running = m_onOnline();
        co_await std::move(running);
    }
    co_return flushed;
}

QCoro::Task<SyncReport> ConnectivityMonitor::syncNow()
{
    std::optional<SyncReport> flushed;
    QPointer<ConnectivityMonitor> self(this);
    if (m_checking) {
        // The running check stands for this press's check, and its flush for
        // this press's flush: a second one beside it would send a change the
        // server may be refusing right now.
        auto ended = qCoro(this, &ConnectivityMonitor::checked);
        co_await std::move(ended);
        if (!self)
            co_return SyncReport{};
        flushed = m_lastFlush;
    } else {
        auto checking = check(CheckKind::user);
        flushed = co_await std::move(checking);
    }
    if (flushed)
        co_return *flushed;
    if (!self)
        co_return SyncReport{};
    // No check flushed (the server was away, or the timer's check was holding
    // back): the press sends what waits, and its answer holds the timer too.
    const auto started = now();
    auto flushing = m_data.flush();
    const SyncReport report = co_await std::move(flushing);
    if (self && report.tryLater)
        backOff(started, *report.tryLater);
    co_return report;
}

QCoro::Task<void> ConnectivityMonitor::checkDetached()
{
    try {
        co_await check(CheckKind::automatic);
    } catch (const std::exception &error) {
        qWarning("connectivity check failed: %s", error.what());
    }
}

QCoro::Task<bool> ConnectivityMonitor::probe()
{
    if (!m_probe)
        co_return false;
    try {
        auto probing = m_probe();
        co_return co_await std::move(probing);
    } catch (const std::exception &) {
        co_return false;
    }
}

std::chrono::steady_clock::time_point ConnectivityMonitor::now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

void ConnectivityMonitor::endBackoff()
{
    m_backoff = std::chrono::milliseconds(0);
}

void ConnectivityMonitor::backOff(std::chrono::steady_clock::time_point checkStart, std::chrono::seconds retryAfter)
{
    const std::chrono::milliseconds base = std::max(m_timer.intervalAsDuration(), std::chrono::milliseconds(1));
    m_backoff = m_backoff.count() == 0 ? base : std::min(m_backoff * 2, std::max(maxBackoff, base));
    const std::chrono::milliseconds asked = std::min<std::chrono::milliseconds>(retryAfter, maxRetryAfter);
    m_flushDue = checkStart + std::max(m_backoff, asked);
}

void ConnectivityMonitor::setOnline(bool online)
{
    if (m_online == online)
        return;
    m_online = online;
    emit onlineChanged();
}

void ConnectivityMonitor::setChecking(bool checking)
{
    if (m_checking == checking)
        return;
    m_checking = checking;
    emit checkingChanged();
}
