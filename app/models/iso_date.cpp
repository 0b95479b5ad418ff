#include "models/iso_date.h"

#include <QRegularExpression>
#include <QTime>

using namespace Qt::Literals::StringLiterals;

namespace iso_date {

namespace {

constexpr QStringView dayFormat = u"yyyy-MM-dd";

// The basic form ("20240305", "20240305T101500Z", "20240305T1015+0200")
// written out in the extended form Qt reads; none when the text is not in the
// basic form.
std::optional<QString> extendedFromBasic(const QString &text)
{
    static const QRegularExpression basic(
        uR"(^(\d{4})(\d{2})(\d{2})(?:[T ](\d{2})(\d{2})?(\d{2})?([.,]\d{1,9})?(Z|[+-]\d{2}(?:\d{2})?)?)?$)"_s);
    const QRegularExpressionMatch m = basic.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString out = m.captured(1) + u'-' + m.captured(2) + u'-' + m.captured(3);
    if (!m.hasCaptured(4))
        return out;
    out += u'T' + m.captured(4) + u':' + (m.hasCaptured(5) ? m.captured(5) : u"00"_s);
    if (m.hasCaptured(6))
        out += u':' + m.captured(6);
    if (m.hasCaptured(7)) {
        if (!m.hasCaptured(6))
            return std::nullopt;   // a fraction belongs to the seconds
        out += u'.' + m.captured(7).mid(1);
    }
    if (m.hasCaptured(8)) {
        const QString zone = m.captured(8);
        out += zone.size() == 5 ? zone.left(3) + u':' + zone.mid(3) : zone;
    }
    return out;
}

std::optional<QDateTime> parseExtended(const QString &text)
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

} // namespace

std::optional<QDateTime> parse(const QString &text)
{
    if (const std::optional<QString> extended = extendedFromBasic(text))
        return parseExtended(*extended);
    return parseExtended(text);
}

QString dayText(const QDate &day)
{
    return day.isValid() ? day.toString(dayFormat) : QString();
}

QDate parseDay(const QString &text)
{
    return QDate::fromString(text, dayFormat);
}

}
