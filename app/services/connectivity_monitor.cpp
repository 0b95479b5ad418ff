#include "services/connectivity_monitor.h"

#include <exception>

#include <QScopeGuard>
#include <QtDebug>

#include "services/panel_data.h"

ConnectivityMonitor::ConnectivityMonitor(PanelData &data, Probe probe, std::chrono::milliseconds interval,
                                         QObject *parent)
    : QObject(parent), m_data(data), m_probe(std::move(probe)), m_interval(interval)
{
    m_timer.setInterval(m_interval);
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
    const auto clearFlag = qScopeGuard([this] { setChecking(false); });

    const bool reachable = m_probe ? co_await m_probe() : false;
    const bool cameBack = reachable && !m_online;
    setOnline(reachable);
    co_await m_data.refreshCounts();
    // A change queued while the server still counted as reachable (one request
    // that timed out) would otherwise wait until the server is lost and found
    // again; with nothing waiting, a reachable check sends nothing.
    if (cameBack || (reachable && m_data.pending() > 0))
        co_await m_data.flush();
    if (reachable && m_onOnline)
        co_await m_onOnline();
}

QCoro::Task<void> ConnectivityMonitor::checkDetached()
{
    // Nobody awaits this task: a failure must end here, and the timer goes on.
    try {
        co_await check();
    } catch (const std::exception &error) {
        qWarning("Connectivity check failed: %s", error.what());
    } catch (...) {
        qWarning("Connectivity check failed");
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
