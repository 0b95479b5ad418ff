#include "services/panel_counts.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <QStringList>

#include "models/json_read.h"
#include "platform/system_sound.h"
#include "services/api_client.h"

using namespace Qt::StringLiterals;

PanelCounts::PanelCounts(ApiClient &api, platform::SystemSound &sound, QObject *parent)
    : QObject(parent), m_api(api), m_sound(sound)
{
}

QCoro::Task<void> PanelCounts::refresh()
{
    const quint64 number = ++m_started;
    Json answer;
    try {
        answer = co_await m_api.get(u"/api/panel/counts"_s);
    } catch (...) {
        // The counters are a convenience: a failed refresh shows nothing, and a
        // 401 has already ended the session inside the client.
        co_return;
    }
    // An answer older than one already applied (or than a reset) would lower
    // the counters and make the next refresh announce the same rise again.
    if (number <= m_applied)
        co_return;
    m_applied = number;
    apply(_countOf(answer, "new_orders"), _countOf(answer, "incoming_transfers"));
}

void PanelCounts::reset()
{
    m_applied = m_started;
    m_seeded = false;
    setNewOrders(0);
    setIncomingTransfers(0);
}

void PanelCounts::apply(int orders, int transfers)
{
    QStringList lines;
    if (m_seeded) {
        if (orders > m_newOrders)
            lines << QString::fromUtf16(ordersMessagePrefix) + QString::number(qint64(orders) - m_newOrders)
                         + QString::fromUtf16(ordersMessageSuffix);
        if (transfers > m_incomingTransfers)
            lines << QString::fromUtf16(transfersMessage);
    }
    setNewOrders(orders);
    setIncomingTransfers(transfers);
    m_seeded = true;
    if (lines.isEmpty())
        return;
    m_sound.beep();
    if (m_onAnnounce) {
        // Copied: the callback may clear itself (the shell closing).
        const OnAnnounce announce = m_onAnnounce;
        announce(lines.join(u'\n'));
    }
}

int PanelCounts::_countOf(const Json &answer, std::string_view key)
{
    const Json value = JsonRead::number(answer, key);
    constexpr int most = std::numeric_limits<int>::max();
    if (value.is_number_unsigned()) {
        const auto whole = value.get<std::uint64_t>();
        return whole > std::uint64_t(most) ? most : int(whole);
    }
    if (value.is_number_integer()) {
        const auto whole = value.get<std::int64_t>();
        return whole < 0 ? 0 : whole > most ? most : int(whole);
    }
    const double real = std::trunc(value.get<double>());
    if (!(real > 0))
        return 0;
    return real >= double(most) ? most : int(real);
}

void PanelCounts::setNewOrders(int value)
{
    if (m_newOrders == value)
        return;
    m_newOrders = value;
    emit newOrdersChanged();
}

void PanelCounts::setIncomingTransfers(int value)
{
    if (m_incomingTransfers == value)
        return;
    m_incomingTransfers = value;
    emit incomingTransfersChanged();
}
