#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

namespace iso_date {

// An ISO 8601 date ("2024-03-05", local start of that day) or date-time, with or
// without a zone designator, in the extended form or the basic one ("20240305",
// "20240305T101500Z"); none when the text is none. A local wall time that
// a daylight-saving change skips is still that day: it is placed as many hours
// after the day's start as it names.
std::optional<QDateTime> parse(const QString &text);

}
