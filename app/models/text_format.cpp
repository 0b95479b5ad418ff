#include "models/text_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <QLocale>
#include <QTextDocument>

#include <unicode/decimfmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "models/json_read.h"

namespace text_format {
namespace {

std::unique_ptr<icu::DecimalFormat> makeFormat(const char16_t *pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    auto *symbols = new icu::DecimalFormatSymbols(icu::Locale("en"), status);
    if (U_FAILURE(status)) {
        delete symbols;
        return nullptr;
    }
    auto format = std::make_unique<icu::DecimalFormat>(icu::UnicodeString(pattern), symbols, status);
    if (U_FAILURE(status))
        return nullptr;
    return format;
}

// "-0", "-0.0" or "-0,000": a negative that rounded to zero.
bool isNegativeZero(const QString &text)
{
    if (!text.startsWith(QLatin1Char('-')))
        return false;
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text.at(i) != QLatin1Char('0') && text.at(i) != QLatin1Char('.') && text.at(i) != QLatin1Char(','))
            return false;
    return true;
}

enum class Pattern { money, qty };

// Digits (an optional '-', whole digits, then `fractionDigits` more) as the
// patterns write them: the whole part grouped by thousands, the fraction
// without its trailing zeros.
QString grouped(std::string_view digits, std::size_t fractionDigits)
{
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative)
        digits.remove_prefix(1);
    const std::size_t whole = digits.size() - fractionDigits;
    std::size_t end = digits.size();
    while (end > whole && digits[end - 1] == '0')
        --end;
    // Written in place: one allocation for the text.
    const std::size_t commas = whole > 0 ? (whole - 1) / 3 : 0;
    QString text(qsizetype(negative + whole + commas + (end > whole ? 1 + end - whole : 0)), Qt::Uninitialized);
    QChar *out = text.data();
    if (negative)
        *out++ = QLatin1Char('-');
    for (std::size_t i = 0; i < whole; ++i) {
        if (i > 0 && (whole - i) % 3 == 0)
            *out++ = QLatin1Char(',');
        *out++ = QLatin1Char(digits[i]);
    }
    if (end > whole) {
        *out++ = QLatin1Char('.');
        for (std::size_t i = whole; i < end; ++i)
            *out++ = QLatin1Char(digits[i]);
    }
    return text;
}

// A double that some decimal of at most `fraction` digits after the point
// reads back as (most prices and quantities), written as that decimal: below
// 2^53 no other such decimal reads back as it, so it is the shortest text
// ICU would round, and it needs no rounding. Empty for any other double.
QString shortDecimal(double d, int fraction)
{
    constexpr double exact = 9007199254740992.0;   // 2^53
    double scale = 1;
    for (int digits = 0; digits <= fraction; ++digits, scale *= 10) {
        const double scaled = std::nearbyint(d * scale);
        if (!(std::fabs(scaled) < exact))
            return {};
        if (scaled / scale != d)
            continue;
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(scaled));
        std::string_view text(buffer, std::size_t(result.ptr - buffer));
        // Zeros before the first digit of a fraction ("0.05" is 5 at two digits).
        const bool negative = text.front() == '-';
        const std::size_t figures = text.size() - negative;
        if (figures <= std::size_t(digits)) {
            char padded[48];
            std::size_t at = 0;
            if (negative)
                padded[at++] = '-';
            for (std::size_t zero = figures; zero <= std::size_t(digits); ++zero)
                padded[at++] = '0';
            for (std::size_t i = negative; i < text.size(); ++i)
                padded[at++] = text[i];
            return grouped(std::string_view(padded, at), std::size_t(digits));
        }
        return grouped(text, std::size_t(digits));
    }
    return {};
}

// A double as ICU's pattern writes it, without ICU's cost per value (a table
// formats thousands): ICU rounds the shortest decimal that reads back as the
// double, half to even, at the pattern's last fraction digit, which is what
// this does on std::to_chars's shortest fixed text. Empty from 1e15 on, and
// when the text does not fit the buffer (a tiny fraction): ICU writes those.
QString roundedDecimal(double d, int fraction)
{
    // From 1e15 on, std::to_chars writes a whole double's exact digits, where
    // ICU writes its shortest digits and zeros.
    if (!(std::fabs(d) < 1e15))
        return {};
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
    if (result.ec != std::errc())
        return {};
    std::string_view text(buffer, std::size_t(result.ptr - buffer));
    const bool negative = text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view part = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    std::string digits;
    digits.reserve(text.size() + 2);
    if (negative)
        digits += '-';
    const std::size_t first = digits.size();
    digits.append(whole);
    const std::size_t kept = std::min(part.size(), std::size_t(fraction));
    digits.append(part.substr(0, kept));
    if (part.size() > kept) {
        const char next = part[kept];
        bool up = next > '5';
        if (next == '5') {
            up = part.find_first_not_of('0', kept + 1) != std::string_view::npos;
            if (!up)
                up = (digits.back() - '0') % 2 == 1;
        }
        if (up) {
            std::size_t i = digits.size();
            while (i > first && digits[i - 1] == '9')
                digits[--i] = '0';
            if (i == first)
                digits.insert(digits.begin() + std::ptrdiff_t(first), '1');
            else
                ++digits[i - 1];
        }
    }
    return grouped(digits, kept);
}

QString formatNumber(const Json &value, Pattern pattern)
{
    // One formatter per pattern and thread: building one costs more than formatting.
    thread_local std::unique_ptr<icu::DecimalFormat> moneyFormat = makeFormat(u"#,##0.##");
    thread_local std::unique_ptr<icu::DecimalFormat> qtyFormat = makeFormat(u"#,##0.######");
    icu::DecimalFormat *format = pattern == Pattern::money ? moneyFormat.get() : qtyFormat.get();
    if (!format)
        return QStringLiteral("0");

    const Json number = JsonRead::numberOf(value);
    const int fraction = pattern == Pattern::money ? 2 : 6;
    QString fast;
    if (number.is_number_unsigned())
        fast = grouped(std::to_string(number.get<std::uint64_t>()), 0);
    else if (number.is_number_integer())
        fast = grouped(std::to_string(number.get<std::int64_t>()), 0);
    else if (number.is_number_float() && std::isfinite(number.get<double>())) {
        fast = shortDecimal(number.get<double>(), fraction);
        if (fast.isEmpty())
            fast = roundedDecimal(number.get<double>(), fraction);
    }
    if (!fast.isEmpty())
        return isNegativeZero(fast) ? QStringLiteral("0") : fast;

    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    if (number.is_number_unsigned()) {
        // Beyond int64: hand ICU the exact digits.
        const std::string digits = std::to_string(number.get<std::uint64_t>());
        icu::Formattable exact(icu::StringPiece(digits), status);
        if (U_SUCCESS(status))
            format->format(exact, out, status);
    } else if (number.is_number_integer()) {
        format->format(static_cast<int64_t>(number.get<std::int64_t>()), out);
    } else {
        double d = number.is_number() ? number.get<double>() : 0.0;
        if (!std::isfinite(d))
            d = 0;
        format->format(d, out);
    }
    if (U_FAILURE(status))
        return QStringLiteral("0");
    QString text = QString::fromUtf16(out.getBuffer(), out.length());
    if (text.isEmpty() || isNegativeZero(text))
        return QStringLiteral("0");
    return text;
}

} // namespace

QString money(const Json &value)
{
    return formatNumber(value, Pattern::money);
}

QString qty(const Json &value)
{
    return formatNumber(value, Pattern::qty);
}

QString plainNumber(const Json &value)
{
    Json number;
    if (value.is_number()) {
        number = value;
    } else {
        const auto parsed = JsonRead::parseDecimal(JsonRead::text(value));
        if (!parsed)
            return {};
        number = *parsed;
    }
    if (number.is_number_unsigned())
        return QString::number(number.get<std::uint64_t>());
    if (number.is_number_integer())
        return QString::number(number.get<std::int64_t>());
    const double d = number.get<double>();
    if (!std::isfinite(d))
        return {};
    if (d == 0)
        return QStringLiteral("0");
    // Shortest round-trip digits in fixed notation: whole values come out without
    // a point, and nothing is written with an exponent.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
    if (result.ec != std::errc())
        return {};
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString dateOnly(const Json &value)
{
    QString text = JsonRead::shownText(value);
    if (text.size() >= 10) {
        qsizetype cut = 10;
        // Never leave half of a surrogate pair behind.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return ltr(text);
}

QString ltr(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Qt's line layout moves a sign, bracket or other neutral that opens an
    // isolate to its far end ("320.5-", "966 50+"): a left-to-right mark before
    // it gives it a strong neighbour and holds it in place.
    // The first character, a pair of surrogates read as one (a lone half reads
    // as the replacement character, as QString::toUcs4 gives it).
    const QChar lead = text.front();
    char32_t first = lead.unicode();
    if (lead.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        first = QChar::surrogateToUcs4(lead, text.at(1));
    else if (lead.isSurrogate())
        first = QChar::ReplacementCharacter;
    bool strong = false;
    switch (QChar::direction(first)) {
    case QChar::DirL:
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirEN:
    case QChar::DirAN:
        strong = true;
        break;
    default:
        break;
    }
    // Written in place: tables wrap thousands of values.
    QString isolated(text.size() + (strong ? 2 : 3), Qt::Uninitialized);
    QChar *out = isolated.data();
    *out++ = QChar(0x2066);
    if (!strong)
        *out++ = QChar(0x200E);
    out = std::copy(text.cbegin(), text.cend(), out);
    *out = QChar(0x2069);
    return isolated;
}

QString timeText(const QDateTime &time)
{
    // The C locale keeps Western digits whatever the user's locale is.
    return QLocale::c().toString(time, u"yyyy/MM/dd HH:mm");
}

QString plainToolTip(const QString &text)
{
    // Text that Qt would not take for markup is shown as it is anyway.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace text_format
