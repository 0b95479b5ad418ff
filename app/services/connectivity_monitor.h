#pragma once

#include <chrono>
#include <functional>

#include <QObject>
#include <QTimer>

#include <QCoroTask>

class PanelData;

// Decides whether the panel is online. Each check probes the server, publishes
// the result as `online`, refreshes the outbox counters, sends the outbox when
// the server is reachable and changes are waiting (always when it has just come
// back), and after a reachable check runs onOnline.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
public:
    // Resolves to true when the server answered at all; must not throw (a
    // throwing probe fails the check it belongs to).
    using Probe = std::function<QCoro::Task<bool>()>;
    using OnOnline = std::function<QCoro::Task<void>()>;

    static constexpr std::chrono::milliseconds defaultInterval{15000};

    // `data` must outlive the monitor, and the monitor every check it started:
    // a check holds it until its last step.
    ConnectivityMonitor(PanelData &data, Probe probe, std::chrono::milliseconds interval = defaultInterval,
                        QObject *parent = nullptr);

    PanelData &data() const { return m_data; }
    std::chrono::milliseconds interval() const { return m_interval; }
    bool online() const { return m_online; }
    bool checking() const { return m_checking; }
    bool running() const { return m_timer.isActive(); }

    // Run after every check that reached the server, and awaited by it; may be
    // empty. Its failure fails that check.
    void setOnOnline(OnOnline callback) { m_onOnline = std::move(callback); }

    // Starts one check at once (not awaited) and one per interval until stop().
    // Calling it again restarts the interval. Failures of these checks are
    // dropped: the timer keeps running.
    void start();
    // Stops the timer; a check already running finishes. `online` keeps its value.
    void stop();
    // One check. Completes at once when a check is already running (that one
    // stands for this), without probing. Any failure of its steps reaches the
    // caller, after `checking` has been cleared.
    QCoro::Task<void> check();

signals:
    void onlineChanged();
    void checkingChanged();

private:
    QCoro::Task<void> checkDetached();
    void setOnline(bool online);
    void setChecking(bool checking);

    PanelData &m_data;
    Probe m_probe;
    std::chrono::milliseconds m_interval;
    OnOnline m_onOnline;
    QTimer m_timer;
    bool m_online = false;
    bool m_checking = false;
};
