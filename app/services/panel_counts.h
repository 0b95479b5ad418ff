#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include <QCoroTask>

#include "models/json.h"

class ApiClient;
namespace platform {
class SystemSound;
}

// The server's two counters shown as badges: new representatives' orders and
// incoming stock transfers. The first answer after start or after a reset only
// sets them; later rises are announced with the alert sound and a message.
class PanelCounts : public QObject {
    Q_OBJECT
    Q_PROPERTY(int newOrders READ newOrders NOTIFY newOrdersChanged)
    Q_PROPERTY(int incomingTransfers READ incomingTransfers NOTIFY incomingTransfersChanged)
public:
    static constexpr char16_t path[] = u"/api/panel/counts";
    static constexpr char16_t transferMessage[] = u"وصل تحويل مخزون جديد";

    // Both must outlive the counters.
    PanelCounts(ApiClient &api, platform::SystemSound &sound, QObject *parent = nullptr);

    int newOrders() const { return m_newOrders; }
    int incomingTransfers() const { return m_incomingTransfers; }
    // A refresh has succeeded since start or since the last reset.
    bool seeded() const { return m_seeded; }

    // Called with the announcement (one line per rise, joined by "\n") after
    // the sound; empty while no shell shows announcements, when rises only sound.
    void setOnAnnounce(std::function<void(const QString &text)> announce) { m_onAnnounce = std::move(announce); }

    // Asks the server; every failure ends it silently with nothing changed.
    // An answer that arrives after a newer refresh was applied, or after a
    // reset, is dropped: it would put an older value back and announce the same
    // rise again later.
    QCoro::Task<void> refresh();
    // Back to unseeded and both counters 0 (signed out).
    void reset();

    // A counter of the answer: a number or decimal text, cut toward zero;
    // missing, null, unreadable and negative values count as 0.
    static int countOf(const Json &answer, const char *key);

signals:
    void newOrdersChanged();
    void incomingTransfersChanged();

private:
    void setNewOrders(int value);
    void setIncomingTransfers(int value);

    ApiClient &m_api;
    platform::SystemSound &m_sound;
    std::function<void(const QString &)> m_onAnnounce;
    int m_newOrders = 0;
    int m_incomingTransfers = 0;
    bool m_seeded = false;
    quint64 m_started = 0;   // refreshes started so far
    quint64 m_applied = 0;   // the refresh whose answer the counters hold (or the reset)
};
