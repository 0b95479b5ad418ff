/*
 * Makes a table column whose cell callback holds its own copies of the key and size and creates a
 * new thumbnail on each call.
 */
#include "screens/analytics/kit/report_columns.h"

#include "models/json_read.h"
#include "screens/analytics/kit/base64_thumb.h"
#include "widgets/tables/columns.h"

namespace analytics {

ZvColumn thumbColumn(const QString &key, const QString &label, int flex, int size)
{
    ZvColumn column;
    column.label = label;
    column.flex = flex;
    column.cell = [key, size](const Json &row) -> QWidget * { return new Base64Thumb(JsonRead::at(row, key), size); };
    return column;
}

} // namespace analytics
