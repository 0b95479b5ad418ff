#include "services/panel_counts.h"

#include <cmath>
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

int PanelCounts::countOf(const Json &answer, const char *key)
{
    const Json value = JsonRead::number(answer, key);
    constexpr double largest = std::numeric_limits<int>::max();
    double number = 0;
    if (value.is_number_unsigned())
        number = double(value.get<std::uint64_t>());
    else if (value.is_number_integer())
        number = double(value.get<std::int64_t>());
    else if (value.is_number_float())
        number = std::trunc(value.get<double>());
    if (!(number > 0))
        return 0;
    return number >= largest ? std::numeric_limits<int>::max() : int(number);
}

QCoro::Task<void> PanelCounts::refresh()
{
    const quint64 mine = ++m_started;
    Json answer;
    try {
        auto request = m_api.get(QString::fromUtf16(path));
        answer = co_await std::move(request);
    } catch (const std::exception &) {
        // Badges are a convenience: an unreachable or refusing server leaves
        // them as they were (a 401 has already ended the session in the client).
        co_return;
    }
    if (mine < m_applied)
        co_return;
    m_applied = mine;

    const int orders = countOf(answer, "new_orders");
    const int transfers = countOf(answer, "incoming_transfers");
    QStringList messages;
    if (m_seeded) {
        if (orders > m_newOrders)
            messages.append(u"وصلت "_s + QString::number(orders - m_newOrders) + u" طلبية جديدة من المناديب"_s);
        if (transfers > m_incomingTransfers)
            messages.append(QString::fromUtf16(transferMessage));
    }
    setNewOrders(orders);
    setIncomingTransfers(transfers);
    m_seeded = true;
    if (messages.isEmpty())
        co_return;
    m_sound.beep();
    if (m_onAnnounce)
        m_onAnnounce(messages.join(u'\n'));
}

void PanelCounts::reset()
{
    // Answers still on their way belong to the session that just ended.
    m_applied = m_started + 1;
    m_started = m_applied;
    m_seeded = false;
    setNewOrders(0);
    setIncomingTransfers(0);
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
