#pragma once

#include <functional>
#include <string_view>

#include <QObject>
#include <QString>

#include <QCoroTask>

#include "models/json.h"

class ApiClient;
namespace platform {
class SystemSound;
}

// The server's counters of new representatives' orders and incoming stock
// transfers. The first successful refresh (after construction or reset) only
// sets them; later rises are announced with the alert sound and a text.
class PanelCounts : public QObject {
    Q_OBJECT
    Q_PROPERTY(int newOrders READ newOrders NOTIFY newOrdersChanged)
    Q_PROPERTY(int incomingTransfers READ incomingTransfers NOTIFY incomingTransfersChanged)
public:
    using OnAnnounce = std::function<void(const QString &text)>;

    static constexpr char16_t ordersMessagePrefix[] = u"وصلت ";
    static constexpr char16_t ordersMessageSuffix[] = u" طلبية جديدة من المناديب";
    static constexpr char16_t transfersMessage[] = u"وصل تحويل مخزون جديد";

    // Both must outlive the counters.
    PanelCounts(ApiClient &api, platform::SystemSound &sound, QObject *parent = nullptr);

    int newOrders() const { return m_newOrders; }
    int incomingTransfers() const { return m_incomingTransfers; }
    bool seeded() const { return m_seeded; }

    // Called synchronously inside refresh(), after the sound, with the lines of
    // the announcement joined by "\n"; may be empty (then only the sound plays).
    void setOnAnnounce(OnAnnounce callback) { m_onAnnounce = std::move(callback); }

    // Asks the server for both counters. Never fails: any failure leaves
    // everything as it was. Of overlapping refreshes, an answer is applied only
    // when no later-started refresh has been applied yet, so a rise is
    // announced once and an old answer never lowers newer values.
    QCoro::Task<void> refresh();
    // Unseeded, both 0; refreshes still under way are dropped when they answer.
    void reset();

    // A counter member of the counts answer: numbers with the fraction cut off
    // toward zero, decimal text read as a number, anything else (missing, null,
    // other text) 0; negative values count as 0 and huge ones stop at the int range.
    static int _countOf(const Json &answer, std::string_view key);

signals:
    void newOrdersChanged();
    void incomingTransfersChanged();

private:
    void apply(int orders, int transfers);
    void setNewOrders(int value);
    void setIncomingTransfers(int value);

    ApiClient &m_api;
    platform::SystemSound &m_sound;
    OnAnnounce m_onAnnounce;
    int m_newOrders = 0;
    int m_incomingTransfers = 0;
    bool m_seeded = false;
    quint64 m_started = 0;   // refreshes started, numbering them
    quint64 m_applied = 0;   // the number of the newest refresh applied (or reset)
};
