#pragma once

#include <QString>

// Small rules the administration pages share.
namespace admin::kit {

// The path of a record below a collection, the id as one segment.
QString recordPath(const QString &collection, qint64 id, const QString &suffix = {});

} // namespace admin::kit
