#include "screens/admin/admin_kit.h"

#include "services/query_string.h"

using namespace Qt::StringLiterals;

namespace admin::kit {

QString recordPath(const QString &collection, qint64 id, const QString &suffix)
{
    return collection + u'/' + query_string::pathSegment(QString::number(id)) + suffix;
}

} // namespace admin::kit
