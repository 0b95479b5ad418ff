#pragma once

#include <functional>
#include <string>

#include <QString>

#include "widgets/frames/api_view.h"
#include "widgets/tables/zv_table.h"

// The views whose whole content is one table of the answer's rows.
namespace table_view {

// A view of path whose content is one scrolling table: the table is made at
// the first answer from spec() (its columns and empty text), with the rows
// under rowsKey, and later answers set its rows in place. built hears the
// table once it is made.
ApiView::Config of(QString path, std::function<ZvTable::Spec()> spec, std::string rowsKey,
                   std::function<void(ZvTable *)> built);

} // namespace table_view
