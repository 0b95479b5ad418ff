#pragma once

#include "widgets/frames/page_table.h"

// The purchasing area as the other areas see it: the pages the sidebar's
// sections open (the purchasing dashboard and suppliers, invoices, payments,
// the accounts, journal, trial balance and settings). Another area includes
// this header only; the pages' classes stay inside the area.
namespace purchasing {

// The sections' pages this area builds, by page key.
const PageTable &sectionPages();

} // namespace purchasing
