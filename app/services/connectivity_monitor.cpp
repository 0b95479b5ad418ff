#include "services/connectivity_monitor.h"

#include <QScopeGuard>

#include "services/panel_data.h"

ConnectivityMonitor::ConnectivityMonitor(PanelData &data, Probe probe, std::chrono::milliseconds interval,
                                         QObject *parent)
    : QObject(parent), m_data(data), m_probe(std::move(probe))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, [this] { checkDetached(); });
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

QCoro::Task<void> ConnectivityMonitor::check()
{
    if (m_checking)
        co_return;
    setChecking(true);
    const auto done = qScopeGuard([this] {
        setChecking(false);
        emit checked();
    });

    const bool reachable = co_await probe();
    const bool cameBack = reachable && !m_online;
    setOnline(reachable);
    co_await m_data.refreshCounts();
    // Changes waiting while the server stayed reachable (a request that timed
    // out queued them) would otherwise wait until the server was lost and found.
    if (cameBack || (reachable && m_data.pending() > 0)) {
        auto flushing = m_data.flush();
        co_await std::move(flushing);
    }
    if (reachable && m_onOnline) {
        auto running = m_onOnline();
        co_await std::move(running);
    }
}

QCoro::Task<void> ConnectivityMonitor::checkDetached()
{
    try {
        co_await check();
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
