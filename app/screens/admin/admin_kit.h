#pragma once

#include <optional>

#include <QString>

#include "models/json.h"

class QWidget;

// Small rules the administration pages share.
namespace admin::kit {

inline constexpr char16_t badIdMessage[] = u"تعذّر فتح السجل: رقمه غير صالح.";

// A record's id as the server's routes take it: an integer, or a text of
// digits. Anything else (a fraction, a negative number, a word) gives none.
std::optional<qint64> integerId(const Json &value);

// Whether the signed-in administrator may do it (Admin::can). Outside the
// panel, or with nobody signed in, nothing is allowed.
bool allowed(const QWidget *context, const QString &permission);

// The path of a record below a collection, the id as one segment.
QString recordPath(const QString &collection, qint64 id, const QString &suffix = {});

} // namespace admin::kit
