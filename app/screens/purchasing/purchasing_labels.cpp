/*
 * Turns stored codes into the Arabic wording on screen, and days into text. Codes are compared
 * exactly, case included, so "Draft" is not taken for "draft".
 */
#include "screens/purchasing/purchasing_labels.h"

#include "models/iso_date.h"

using namespace Qt::StringLiterals;

namespace purchasing {

StatusLabel invoiceStatus(const QString &status)
{
    if (status == u"draft")
        return {u"مسودة"_s, Tone::pending};
    if (status == u"posted")
        return {u"معتمدة"_s, Tone::positive};
    if (status == u"cancelled")
        return {u"ملغاة"_s, Tone::neutral};
    return {status, Tone::neutral};
}

QString termsLabel(const QString &terms)
{
    // Unlike the other labels, an unknown or empty value is not shown as sent but reads as cash.
    return terms == u"credit" ? u"آجل"_s : u"نقدي"_s;
}

QString paymentMethodLabel(const QString &method)
{
    if (method == u"cash")
        return u"نقدي"_s;
    if (method == u"bank")
        return u"تحويل بنكي"_s;
    if (method == u"cheque")
        return u"شيك"_s;
    return method;
}

QString _iso(const QDate &date)
{
    return iso_date::dayText(date);
}

} // namespace purchasing
