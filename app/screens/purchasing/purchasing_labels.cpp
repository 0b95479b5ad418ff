#include "screens/purchasing/purchasing_labels.h"

#include "models/json_read.h"
#include "services/query_string.h"
#include "widgets/overlays/alert_popup.h"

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
    return date.isValid() ? date.toString(u"yyyy-MM-dd"_s) : QString();
}

std::optional<QString> idText(const Json &id)
{
    if (id.is_number_unsigned())
        return QString::number(id.get<quint64>());
    if (id.is_number_integer())
        return QString::number(id.get<qint64>());
    if (!id.is_string())
        return std::nullopt;
    const QString text = JsonRead::text(id);
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return QString::number(value);
}

std::optional<QString> idSegment(const Json &id)
{
    const std::optional<QString> text = idText(id);
    if (!text)
        return std::nullopt;
    return query_string::pathSegment(*text);
}

std::optional<QString> idPath(QWidget *context, const QString &prefix, const Json &id, const QString &suffix)
{
    const std::optional<QString> segment = idSegment(id);
    if (!segment) {
        alert_popup::showAlert(context, QString::fromUtf16(badIdMessage), AlertKind::error);
        return std::nullopt;
    }
    return prefix + *segment + suffix;
}

} // namespace purchasing
