#pragma once

#include <QString>

#include "widgets/tables/zv_column.h"

namespace analytics {

// A picture column: the Base64Thumb of the member at the dotted `key`, `size`
// pixels square (the placeholder for anything that is not a picture).
ZvColumn thumbColumn(const QString &key, const QString &label, int flex = 1, int size = 40);

} // namespace analytics
