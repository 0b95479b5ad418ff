#pragma once

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QString>

namespace iso_date {

// An ISO 8601 date ("2024-03-05", local start of that day) or date-time, with or
// without a zone designator, in the extended form or the basic one ("20240305",
// "20240305T101500Z"); none when the text is none. A local wall time that
// a daylight-saving change skips is still that day: it is placed as many hours
// after the day's start as it names.
std::optional<QDateTime> parse(const QString &text);

// A day as the server takes it and the panel writes it: "yyyy-MM-dd"; the
// empty text for an invalid date.
QString dayText(const QDate &day);
// The day of a text written as dayText writes it, exactly; an invalid date
// for any other text.
QDate parseDay(const QString &text);

}
