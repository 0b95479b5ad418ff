#include "screens/admin/admin_kit.h"

#include <stdexcept>

#include "models/json_read.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "services/query_string.h"

using namespace Qt::StringLiterals;

namespace admin::kit {

std::optional<qint64> integerId(const Json &value)
{
    if (value.is_number_unsigned() || value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        const qint64 id = value.get<qint64>();
        return id >= 0 ? std::optional<qint64>(id) : std::nullopt;
    }
    if (!value.is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

bool allowed(const QWidget *context, const QString &permission)
{
    if (!context)
        return false;
    try {
        const std::optional<Admin> &admin = AppServices::of(context).auth().admin();
        return admin && admin->can(permission);
    } catch (const std::logic_error &) {
        return false;
    }
}

QString recordPath(const QString &collection, qint64 id, const QString &suffix)
{
    return collection + u'/' + query_string::pathSegment(QString::number(id)) + suffix;
}

} // namespace admin::kit
