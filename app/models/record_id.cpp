/*
 * Admits ids through fromJson and fromText, the only callers of the private constructor here, so
 * each id they give lies between 1 and the qint64 maximum. Row and key lookups build on fromJson,
 * and paths are written from the checked number, not from the incoming text.
 */
#include "models/record_id.h"

#include <limits>

std::optional<RecordId> RecordId::fromJson(const Json &value)
{
    // Tested first because is_number_integer also holds for unsigned values.
    if (value.is_number_unsigned()) {
        const auto number = value.get<Json::number_unsigned_t>();
        if (number == 0 || number > Json::number_unsigned_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return RecordId(qint64(number));
    }
    if (value.is_number_integer()) {
        const auto number = value.get<Json::number_integer_t>();
        if (number < 1)
            return std::nullopt;
        return RecordId(qint64(number));
    }
    if (value.is_string())
        return fromText(QString::fromStdString(value.get<std::string>()));
    // Reals end here too, even whole ones such as 3.0.
    return std::nullopt;
}

std::optional<RecordId> RecordId::fromText(QStringView text)
{
    // 19 digits hold every 64-bit signed value; a longer text overflows.
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    // Unsigned, because 19 nines exceed qint64 but still fit quint64; the range is checked after
    // the loop. Leading zeros are accepted: "007" gives 7.
    quint64 number = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        number = number * 10 + quint64(c.unicode() - u'0');
    }
    if (number == 0 || number > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return RecordId(qint64(number));
}

std::optional<RecordId> RecordId::of(const Json &row)
{
    if (!row.is_object())
        return std::nullopt;
    const auto found = row.find("id");
    return found == row.end() ? std::nullopt : fromJson(*found);
}

std::optional<QString> RecordId::textOf(const Json &value)
{
    // Going through the number gives one key per id: 7, "7" and "007" all give "7".
    const std::optional<RecordId> id = fromJson(value);
    return id ? std::optional<QString>(id->text()) : std::nullopt;
}

QString RecordId::invalidMessage()
{
    return QStringLiteral(u"تعذّر تنفيذ العملية: رقم السجل غير صالح.");
}

QString RecordId::text() const
{
    return QString::number(m_value);
}

QString RecordId::pathSegment() const
{
    // Decimal digits are unreserved in a path: the segment is the text as it is.
    return text();
}
