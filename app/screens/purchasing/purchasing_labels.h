#pragma once

#include <optional>

#include <QDate>
#include <QString>

#include "models/json.h"
#include "widgets/controls/tone.h"

class QWidget;

// The wordings the purchasing pages share, written once: how an invoice's
// status, terms and payment method read, how a picked day is sent, and how a
// record's id goes into a request path. Tables that one page alone uses stay
// with that page.
namespace purchasing {

inline constexpr char16_t badIdMessage[] = u"تعذّر تنفيذ العملية: رقم السجل غير صالح.";

struct StatusLabel {
    QString label;
    Tone tone = Tone::neutral;
    bool operator==(const StatusLabel &other) const = default;
};

// "draft", "posted" and "cancelled" in their words and tones; any other value
// as sent, neutral.
StatusLabel invoiceStatus(const QString &status);
// "credit" reads "آجل", anything else "نقدي".
QString termsLabel(const QString &terms);
// "cash", "bank" and "cheque" in words; any other value as sent.
QString paymentMethodLabel(const QString &method);

// A day as the server takes it: "yyyy-MM-dd"; empty for an invalid date.
QString _iso(const QDate &date);

// The decimal text of an integer id: a JSON integer, or a text of ASCII digits
// that fits 64 bits. Anything else (a real, a signed or blank text, null) is
// no id.
std::optional<QString> idText(const Json &id);
// The id as one path segment, encoded; none when it is no id.
std::optional<QString> idSegment(const Json &id);
// prefix + the id's segment + suffix. When it is no id, nothing is built and
// badIdMessage is shown as an error alert in the context's window.
std::optional<QString> idPath(QWidget *context, const QString &prefix, const Json &id, const QString &suffix = {});

} // namespace purchasing
