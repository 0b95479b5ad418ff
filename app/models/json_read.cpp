/*
 * Turns loosely typed JSON into texts, flags, numbers, rows and objects without throwing on an
 * unexpected type. The keyed readers fetch through member, which answers a shared null when there
 * is nothing to find; str, shown, flag and number then hand the value to a reader that works on
 * the value alone, so both forms follow one rule. Decimal texts pass through one strict scanner,
 * parseDecimal. The only state that changes between calls is the per-thread store of split paths
 * in at.
 */
#include "models/json_read.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "models/json_member.h"
#include "models/paged.h"

namespace {

// Fixed notation over the range people write amounts in, scientific beyond it,
// both with the fewest digits that read back as the same double.
QString realText(double value)
{
    // These come first because std::to_chars would spell them "nan" and "inf".
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero is named apart because it lies below 1e-6 and would otherwise come out as "0e+00".
    const bool fixed = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       fixed ? std::chars_format::fixed : std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer, written.ptr - buffer);
    // 1500.0 is written as "1500" and becomes "1500.0", so its text still differs from that of the
    // integer 1500.
    if (fixed && !text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

// ASCII digits only, unlike QChar::isDigit, which also accepts Arabic-Indic ones: parseDecimal
// narrows what passes here to char.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

}

namespace JsonRead {

const Json &member(const Json &object, std::string_view key)
{
    // One null shared by all callers, so a miss can return a reference that outlives the call.
    static const Json absent;
    if (!object.is_object()) return absent;
    const auto found = object.find(key);
    return found == object.end() ? absent : *found;
}

namespace {

// The steps of a dotted path in UTF-8.
std::vector<std::string> pathSteps(const QString &path)
{
    std::vector<std::string> steps;
    // Empty steps are kept: "a..b" gives "a", "" and "b", and an empty path gives one empty step,
    // which looks up a member named "".
    for (qsizetype from = 0;;) {
        const qsizetype dot = path.indexOf(u'.', from);
        steps.push_back(QStringView(path).mid(from, dot < 0 ? -1 : dot - from).toUtf8().toStdString());
        if (dot < 0)
            return steps;
        from = dot + 1;
    }
}

} // namespace

const Json &at(const Json &object, const QString &path)
{
    // A table reads one column's path for each of its rows, one column after
    // the other: the last paths' steps are kept, known by the text they were
    // made from (held here, so no other text can take its place in memory).
    struct Kept {
        QString path;
        std::vector<std::string> steps;
    };
    thread_local Kept kept[8];
    thread_local int next = 0;
    const Kept *found = nullptr;
    for (const Kept &known : kept) {
        // Address and length are compared, not characters, so an equal text in another buffer
        // simply takes its own slot. A null path is left out because an unused slot also holds a
        // null text: matching it would run no steps and return the whole object.
        if (known.path.constData() == path.constData() && known.path.size() == path.size() && !path.isNull()) {
            found = &known;
            break;
        }
    }
    if (!found) {
        // Slots are replaced in turn, so a ninth path evicts the oldest; a caller cycling through
        // more than eight paths splits one on every call.
        Kept &slot = kept[next];
        next = (next + 1) % int(std::size(kept));
        slot = {path, pathSteps(path)};
        found = &slot;
    }
    const Json *value = &object;
    // A missing step needs no early exit: value then points at the shared null, and every further
    // member of null is null again.
    for (const std::string &step : found->steps)
        value = &member(*value, step);
    return *value;
}

QString text(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const Json::string_t &>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<Json::number_integer_t>());
    // Read apart from the signed case so that values above 9223372036854775807 do not turn
    // negative.
    case Json::value_t::number_unsigned:
        return QString::number(value.get<Json::number_unsigned_t>());
    case Json::value_t::number_float:
        return realText(value.get<double>());
    default:
        // Invalid UTF-8 can only come from values built in code; replace it rather than throw.
        return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

QString str(const Json &object, std::string_view key, const QString &fallback)
{
    const Json &value = JsonRead::member(object, key);
    // Only null brings the fallback: an empty text stays empty, and false gives "false".
    return value.is_null() ? fallback : text(value);
}

QString shownText(const Json &value, const QString &fallback)
{
    if (value.is_object()) {
        for (const char *language : {"ar", "en"}) {
            const Json &translation = JsonRead::member(value, language);
            // The text form of a list or object would be JSON, so it counts as no translation. An
            // empty or null "ar" is passed over too: {"ar": "", "en": "Box"} gives "Box".
            if (translation.is_structured()) continue;
            QString text = JsonRead::text(translation);
            if (!text.isEmpty()) return text;
        }
        return fallback;
    }
    // An empty text gets past this test and is returned empty, not as the fallback.
    if (value.is_null() || value.is_array()) return fallback;
    return text(value);
}

QString shown(const Json &object, std::string_view key, const QString &fallback)
{
    return shownText(JsonRead::member(object, key), fallback);
}

bool flag(const Json &object, std::string_view key)
{
    return isOn(JsonRead::member(object, key));
}

bool isOn(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return value.get<Json::number_integer_t>() == 1;
    case Json::value_t::number_unsigned:
        return value.get<Json::number_unsigned_t>() == 1;
    case Json::value_t::number_float:
        return value.get<double>() == 1.0;
    case Json::value_t::string:
        // Compared exactly: "true", "1.0" and " 1" all read as off.
        return value.get_ref<const Json::string_t &>() == "1";
    default:
        return false;
    }
}

QList<Json> rows(const Json &object, std::string_view key)
{
    // member returns a const reference, so this picks the overload that copies the rows and leaves
    // object as it was.
    return Paged::from(JsonRead::member(object, key)).rows;
}

Json obj(const Json &object, std::string_view key)
{
    const Json &value = JsonRead::member(object, key);
    return value.is_object() ? value : Json::object();
}

Json number(const Json &object, std::string_view key)
{
    return numberOf(JsonRead::member(object, key));
}

Json numberOf(const Json &value)
{
    if (value.is_number()) return value;
    // Only a text can read as a decimal; the text forms of null, booleans,
    // arrays and objects never do.
    if (value.is_string()) return parseDecimal(text(value)).value_or(Json(0));
    return Json(0);
}

std::optional<Json> parseDecimal(QStringView text)
{
    // The scan below settles the grammar and copies accepted characters into ascii;
    // std::from_chars then settles value and range. "+12.50" is copied as "12.50" and gives the
    // real 12.5, while "12" gives the integer 12.
    const QStringView body = text.trimmed();
    qsizetype at = 0;
    const qsizetype end = body.size();
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(end));

    if (at < end && (body[at] == QLatin1Char('+') || body[at] == QLatin1Char('-'))) {
        // A plus is skipped, not copied, because std::from_chars takes no leading plus.
        if (body[at] == QLatin1Char('-')) ascii += '-';
        ++at;
    }
    qsizetype digits = 0;
    while (at < end && isDigit(body[at])) {
        ascii += char(body[at++].unicode());
        ++digits;
    }
    bool whole = true;
    if (at < end && body[at] == QLatin1Char('.')) {
        whole = false;
        ascii += '.';
        ++at;
        while (at < end && isDigit(body[at])) {
            ascii += char(body[at++].unicode());
            ++digits;
        }
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "-" do
    // not.
    if (digits == 0) return std::nullopt;
    if (at < end && (body[at] == QLatin1Char('e') || body[at] == QLatin1Char('E'))) {
        whole = false;
        ascii += 'e';
        ++at;
        if (at < end && (body[at] == QLatin1Char('+') || body[at] == QLatin1Char('-')))
            ascii += char(body[at++].unicode());
        qsizetype exponentDigits = 0;
        while (at < end && isDigit(body[at])) {
            ascii += char(body[at++].unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0) return std::nullopt;
    }
    // Anything left over, such as the comma of "1,200" or the x of "0x10", refuses the whole text
    // rather than yielding its first digits.
    if (at != end) return std::nullopt;

    const char *first = ascii.data();
    const char *last = first + ascii.size();
    // Whole text too large for 64 bits fails this read and falls through to the real one:
    // "9223372036854775808" gives about 9.22e18.
    if (whole) {
        std::int64_t integer = 0;
        const auto read = std::from_chars(first, last, integer);
        if (read.ec == std::errc() && read.ptr == last) return Json(integer);
    }
    double real = 0;
    const auto read = std::from_chars(first, last, real);
    // "1e999" fits the grammar but no double, and ends here.
    if (read.ec != std::errc() || read.ptr != last || !std::isfinite(real)) return std::nullopt;
    return Json(real);
}

}

namespace JsonTranslated {

QString tr(const Json &object, const QString &fallback)
{
    return JsonRead::shown(object, "title", fallback);
}

}
