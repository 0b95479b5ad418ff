#pragma once

#include <QDate>
#include <QString>

#include "widgets/controls/tone.h"

// The wordings the purchasing pages share, written once: how an invoice's
// status, terms and payment method read and how a picked day is sent. Tables
// that one page alone uses stay with that page.
namespace purchasing {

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

} // namespace purchasing
