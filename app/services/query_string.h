#pragma once

#include <initializer_list>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// One query parameter's value: a text, a list of texts (the name is written once
// per element) or nothing (the name alone, like an empty text).
class QueryValue {
public:
    QueryValue() = default;
    QueryValue(QString text) : m_values{std::move(text)} {}
    QueryValue(const char16_t *text) : m_values{QString::fromUtf16(text)} {}
    QueryValue(QStringList values) : m_values(std::move(values)), m_isList(true) {}

    static QueryValue null() { return {}; }

    bool isList() const { return m_isList; }
    bool isNull() const { return !m_isList && m_values.isEmpty(); }
    // A text value as one element, a list as its elements, null as none.
    const QStringList &values() const { return m_values; }
    // The single text (empty for null); a list's elements joined by ",".
    QString text() const { return m_values.join(u','); }

    bool operator==(const QueryValue &other) const = default;

private:
    QStringList m_values;
    bool m_isList = false;
};

// Query parameters in the order they are to be written.
using Query = QList<std::pair<QString, QueryValue>>;

// Form encoding of query strings. QUrlQuery leaves "+" bare, which a server
// reads as a space, so the panel writes its queries itself.
namespace query_string {

// UTF-8, then every byte except ASCII letters, digits and "-._~" percent-encoded,
// with the space as "+".
QByteArray encodeComponent(QStringView text);

// name=value pairs joined by "&", in order. A null or empty value writes the
// name alone; a list writes name=element once per element (nothing for an
// empty list).
QByteArray encode(const Query &query);

// A value placed into a path segment (an id): UTF-8 percent-encoded, the space
// as "%20", "/" and "?" included, and "." or ".." fully encoded, so it can never
// leave its segment.
QString pathSegment(QStringView value);

}
