#pragma once

// The inventory area as the other areas see it: the pages the sidebar's
// sections open (stock documents, orders and transfers, stocktakes, audit and
// custody, imports, the overview, merchants, products, representatives, the
// set-up) and the documents' status wording the dashboard shows. Another area
// includes this header only; the pages' classes stay inside the area.
#include "screens/inventory/document_status.h"
#include "widgets/frames/page_table.h"

namespace inventory {

// The sections' pages this area builds, by page key.
const PageTable &sectionPages();

} // namespace inventory
