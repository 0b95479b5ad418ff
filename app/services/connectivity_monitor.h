#pragma once

#include <chrono>
#include <functional>

#include <QObject>
#include <QTimer>

#include <QCoroTask>

class PanelData;

// Decides whether the panel is online: probes the server at start and then at
// every interval, refreshes the outbox counters after each check, sends the
// outbox when the server is reachable and changes wait (or when it has just
// come back), and runs onOnline after each check that reached the server.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
public:
    // Reachability test; true when the server answered. Should not throw: a
    // probe that does counts as unreachable.
    using Probe = std::function<QCoro::Task<bool>()>;
    using OnOnline = std::function<QCoro::Task<void>()>;
    static constexpr std::chrono::milliseconds defaultInterval{15000};

    // `data` must outlive the monitor; so must any check still running.
    ConnectivityMonitor(PanelData &data, Probe probe, std::chrono::milliseconds interval = defaultInterval,
                        QObject *parent = nullptr);

    bool online() const { return m_online; }
    bool checking() const { return m_checking; }

    // Run after each check that reached the server, and awaited by it; may be empty.
    void setOnOnline(OnOnline onOnline) { m_onOnline = std::move(onOnline); }

    // One check at once (not awaited), then one every interval until stop().
    void start();
    // No further checks; one already running finishes. The online flag keeps its value.
    void stop();
    bool running() const { return m_timer.isActive(); }

    // One check. Returns at once, without probing, while another check runs.
    // A failure of a step (the counters, the flush, onOnline) reaches the
    // caller after the checking flag was cleared.
    QCoro::Task<void> check();

signals:
    void onlineChanged();
    void checkingChanged();
    // After every check that ran to its end or failed, started by anyone.
    void checked();

private:
    // A check nobody awaits: its failure is kept from escaping and from
    // stopping the timer.
    QCoro::Task<void> checkDetached();
    QCoro::Task<bool> probe();
    void setOnline(bool online);
    void setChecking(bool checking);

    PanelData &m_data;
    Probe m_probe;
    OnOnline m_onOnline;
    QTimer m_timer;
    bool m_online = false;
    bool m_checking = false;
};
