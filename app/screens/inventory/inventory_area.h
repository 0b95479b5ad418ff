#pragma once

// The inventory area as the other areas see it: the pages the sidebar's
// sections open (stock documents, orders and transfers, stocktakes, audit and
// custody, imports, the overview, merchants, products, representatives, the
// set-up) and the documents' status wording the dashboard shows. Another area
// includes this header only, never one of the area's own.
#include "screens/inventory/audit_custody_pages.h"
#include "screens/inventory/document_pages.h"
#include "screens/inventory/imports_page.h"
#include "screens/inventory/inventory_overview_page.h"
#include "screens/inventory/merchant_pages.h"
#include "screens/inventory/order_transfer_pages.h"
#include "screens/inventory/products_page.h"
#include "screens/inventory/rep_pages.h"
#include "screens/inventory/setup_pages.h"
#include "screens/inventory/stocktake_pages.h"
