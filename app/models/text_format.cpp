#include "models/text_format.h"

#include <charconv>
#include <cmath>
#include <memory>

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

QString formatNumber(const Json &value, Pattern pattern)
{
    // One formatter per pattern and thread: building one costs more than formatting.
    thread_local std::unique_ptr<icu::DecimalFormat> moneyFormat = makeFormat(u"#,##0.##");
    thread_local std::unique_ptr<icu::DecimalFormat> qtyFormat = makeFormat(u"#,##0.######");
    icu::DecimalFormat *format = pattern == Pattern::money ? moneyFormat.get() : qtyFormat.get();
    if (!format)
        return QStringLiteral("0");

    const Json number = JsonRead::numberOf(value);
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
    switch (QChar::direction(text.toUcs4().constFirst())) {
    case QChar::DirL:
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirEN:
    case QChar::DirAN:
        return QChar(0x2066) + text + QChar(0x2069);
    default:
        return QString::fromUtf16(u"\u2066\u200E") + text + QChar(0x2069);
    }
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
