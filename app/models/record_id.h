#pragma once

#include <optional>

#include <QString>
#include <QStringView>

#include "models/json.h"

// A record's id as the server's routes take it. One rule for every page: a
// positive JSON integer, or a text of one (ASCII digits only, no sign and no
// blanks), from 1 to the largest 64-bit signed value. Zero, negatives,
// fractions, booleans, null, objects and texts such as "12a" or " 7" are no id.
class RecordId {
public:
    static std::optional<RecordId> fromJson(const Json &value);
    static std::optional<RecordId> fromText(QStringView text);
    // The member "id" of an object read as fromJson does; none for anything else.
    static std::optional<RecordId> of(const Json &row);
    // The decimal text of the id `value` holds (a key for what a page keeps per
    // row); none when it holds none.
    static std::optional<QString> textOf(const Json &value);

    // What the user is told when a row carries no usable id: nothing is sent.
    static QString invalidMessage();

    qint64 value() const { return m_value; }
    // The id in decimal digits.
    QString text() const;
    // The id as one request path segment: its digits, which need no escaping.
    QString pathSegment() const;

    bool operator==(const RecordId &other) const = default;

private:
    explicit RecordId(qint64 value) : m_value(value) {}

    qint64 m_value;
};
