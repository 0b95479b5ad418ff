/*
 * Maps the page keys of the inventory sections to the functions that build their pages. The caller
 * looks a key up and runs its function with the section and the app's services, and a new page
 * comes back. Two entries also read the section's pageArgument, so one class can serve several
 * sections.
 */
#include "screens/inventory/inventory_area.h"

#include "core/app_sections.h"
#include "providers/app_services.h"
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

using namespace Qt::StringLiterals;
using page_table::over;
using page_table::overData;

namespace inventory {

// The documents and the places are one page each, of the section's document
// type or kind of place.
const PageTable &sectionPages()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid and later calls build nothing.
    static const PageTable table = {
        {u"inventoryOverview"_s, over<InventoryOverviewPage>()},
        {u"orders"_s, over<OrdersPage>()},
        {u"transfers"_s, over<TransfersPage>()},
        {u"representatives"_s, over<RepresentativesPage>()},
        {u"merchants"_s, over<MerchantsPage>()},
        {u"custody"_s, over<CustodyPage>()},
        // type: "handover", "custody_return" or "receipt"
        {u"documents"_s,
         [](const AppSection &section, AppServices &services) -> QWidget * {
             // The argument is passed on unchecked here; DocumentsPage takes it as its document
             // type.
             return new DocumentsPage(services, section.pageArgument);
         }},
        {u"products"_s, over<ProductsPage>()},
        {u"imports"_s, over<ImportsPage>()},
        {u"stocktakes"_s, over<StocktakesPage>()},
        // kind: "warehouse", "branch" or "location"
        {u"setup"_s,
         [](const AppSection &section, AppServices &services) -> QWidget * {
             // This page is given the data gateway alone, not the whole of the services.
             return new SetupPage(services.data(), section.pageArgument);
         }},
        {u"audit"_s, overData<AuditPage>()},
    };
    return table;
}

} // namespace inventory
