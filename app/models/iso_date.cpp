#include "models/iso_date.h"

#include <QTime>

namespace iso_date {

std::optional<QDateTime> parse(const QString &text)
{
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (parsed.isValid()) return parsed;

    // Qt refuses local times inside a daylight-saving gap; a text with a zone
    // would have parsed above, so only "date[T ]time" is left to try.
    if (text.size() <= 11) return std::nullopt;
    const QChar separator = text.at(10);
    if (separator != QLatin1Char('T') && separator != QLatin1Char(' ')) return std::nullopt;
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    const QTime time = QTime::fromString(text.mid(11), Qt::ISODateWithMs);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QDateTime shifted = date.startOfDay().addMSecs(time.msecsSinceStartOfDay());
    if (!shifted.isValid()) return std::nullopt;
    return shifted;
}

}
