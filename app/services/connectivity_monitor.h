#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QObject>
#include <QTimer>

#include <QCoroTask>

#include "services/sync_report.h"

class PanelData;

// Decides whether the panel is online: probes the server at start and then at
// every interval, refreshes the outbox counters after each check, sends the
// outbox when the server is reachable and the signed-in administrator's changes
// wait (or when it has just come back), and runs onOnline after each check that
// reached the server.
//
// A server that answers a change with "try later" (5xx, 408, 429) is not sent
// it again at every check: after a flush of the monitor stopped on such an
// answer, automatic checks hold their flushes back for a wait that doubles
// from one interval up to maxBackoff, or for the answer's Retry-After when that
// is longer (up to maxRetryAfter). The back-off holds only while the server
// stays reachable: the check that finds it again after it was lost sends at
// once. The back-off ends with any change the server takes, with a new sign-in
// and with a check the user asked for, which always sends at once.
//
// While the monitor runs, an administrator becoming known (a sign-in, the
// restore's answer) sets off a check at once when the server is reachable, or
// once the check under way has ended, so that their waiting changes go out then.
// A server that has just answered (serverAnswered) is online from that moment,
// whatever the last probe said.

class ConnectivityMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
public:
    // Reachability test; true when the server answered. Should not throw: a
    // probe that does counts as unreachable.
    using Probe = std::function<QCoro::Task<bool>()>;
    using OnOnline = std::function<QCoro::Task<void>()>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds defaultInterval{15000};
    static constexpr std::chrono::milliseconds maxBackoff{std::chrono::minutes(10)};
    static constexpr std::chrono::milliseconds maxRetryAfter{std::chrono::hours(1)};

    // Who asked for a check: the timer (and start) or the user ("مزامنة الآن").
    enum class CheckKind { automatic, user };

    // `data` must outlive the monitor; so must any check still running.
    ConnectivityMonitor(PanelData &data, Probe probe, std::chrono::milliseconds interval = defaultInterval,
                        QObject *parent = nullptr);

    bool online() const { return m_online; }
    bool checking() const { return m_checking; }

    // Run after each check that reached the server, and awaited by it; may be empty.
    void setOnOnline(OnOnline onOnline) { m_onOnline = std::move(onOnline); }
    // Stands in for the steady clock in tests.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The current back-off step; zero while automatic flushes are not held back.
    std::chrono::milliseconds backoff() const { return m_backoff; }

    // The server has just answered outside a check (a sign-in, a restored
    // session). While the monitor runs and the panel was offline: online at
    // once, and a check right away (or once the one under way has ended) that
    // counts, sends what waits and runs onOnline as for a server found again.
    // A probe under way that gets no answer does not turn it offline again.
    void serverAnswered();

    // One check at once (not awaited), then one every interval until stop().
    void start();
    // No further checks; one already running finishes. The online flag keeps its value.
    void stop();
    bool running() const { return m_timer.isActive(); }

    // One check. Returns at once, without probing, while another check runs.
    // A failure of a step (the counters, the flush, onOnline) reaches the
    // caller after the checking flag was cleared. A user's check ends the
    // back-off first; an automatic one respects it. The result is the report
    // of the flush this check ran, none when it ran none: a caller that sends
    // the outbox itself after the check does so only then.
    QCoro::Task<std::optional<SyncReport>> check(CheckKind kind = CheckKind::user);

    // "مزامنة الآن": one check and one flush of the outbox, never beside
    // another. While a check runs (the timer's), this waits for it and takes
    // the report of its flush instead of probing and sending beside it. Only
    // when no check of this press flushed does it flush itself; a "try later"
    // of that flush sets the same back-off as the monitor's own flushes, so the
    // timer's next flushes keep to its Retry-After. A failure of the check or
    // of the flush reaches the caller.
    QCoro::Task<SyncReport> syncNow();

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
    std::chrono::steady_clock::time_point now() const;
    void endBackoff();
    void backOff(std::chrono::steady_clock::time_point checkStart, std::chrono::seconds retryAfter);
    void setOnline(bool online);
    void setChecking(bool checking);

    PanelData &m_data;
    Probe m_probe;
    // The report of the flush of the last check that ended; none when it ran none.
    std::optional<SyncReport> m_lastFlush;
    OnOnline m_onOnline;
    Clock m_clock;
    QTimer m_timer;
    std::chrono::milliseconds m_backoff{0};
    std::chrono::steady_clock::time_point m_flushDue;
    bool m_online = false;
    bool m_checking = false;
    // An administrator became known after the running check counted the outbox.
    bool m_adminArrived = false;
    // The server answered while the panel was offline: the next check counts
    // it as found again. Raised with each such answer, so that a probe begun
    // before it does not count against it.
    bool m_returnOwed = false;
    quint64 m_answers = 0;
};
