/*
 * Turns text into percent-encoded ASCII for query strings and path segments. Both routes share
 * percentEncode and differ in how a space is written; encode() joins the encoded names and values
 * into one query.
 */
#include "services/query_string.h"

namespace {

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

QByteArray percentEncode(QStringView text, bool spaceAsPlus)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // Worst case: every UTF-8 byte becomes three characters.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c)) {
            out.append(c);
        } else if (c == ' ' && spaceAsPlus) {
            out.append('+');
        } else {
            // A plain char may be negative, and its shifted value would index outside hex. "é" is
            // the bytes C3 A9 and gives "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            out.append('%');
            out.append(hex[byte >> 4]);
            out.append(hex[byte & 0xF]);
        }
    }
    return out;
}

} // namespace

namespace query_string {

QByteArray encodeComponent(QStringView text)
{
    return percentEncode(text, true);
}

QByteArray encode(const Query &query)
{
    QByteArray out;
    const auto add = [&out](const QByteArray &name, const QString &value) {
        if (!out.isEmpty())
            out.append('&');
        out.append(name);
        if (!value.isEmpty()) {
            out.append('=');
            out.append(encodeComponent(value));
        }
    };
    for (const auto &[name, value] : query) {
        const QByteArray encodedName = encodeComponent(name);
        // Null has no elements, so the loop below would skip its name. With a null, b the list 1,
        // 2 and c an empty list, the result is "a&b=1&b=2".
        if (value.isNull())
            add(encodedName, {});
        for (const QString &element : value.values())
            add(encodedName, element);
    }
    return out;
}

QString pathSegment(QStringView value)
{
    // "." and ".." would be read as steps through the path, not as a value.
    if (value == u"." || value == u"..")
        return value == u"." ? QStringLiteral("%2E") : QStringLiteral("%2E%2E");
    return QString::fromLatin1(percentEncode(value, false));
}

} // namespace query_string
