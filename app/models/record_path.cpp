/*
 * With the collection "items", null gives "items", {"id": 7} gives "items/7" and {"id": 0} gives
 * none.
 */
#include "models/record_path.h"

#include "models/record_id.h"

std::optional<QString> recordSavePath(const QString &collection, const Json &record)
{
    if (!record.is_object())
        return collection;
    const std::optional<RecordId> id = RecordId::of(record);
    if (!id)
        return std::nullopt;
    return collection + QLatin1Char('/') + id->pathSegment();
}
