/*
 * Ties the page keys of the purchasing area to the page classes that open for them, so callers
 * need only the key and the table.
 */
#include "screens/purchasing/purchasing_area.h"

#include "providers/app_services.h"
#include "screens/purchasing/accounting_pages.h"
#include "screens/purchasing/invoices_page.h"
#include "screens/purchasing/payment_pages.h"
#include "screens/purchasing/supplier_pages.h"

using namespace Qt::StringLiterals;
using page_table::over;
using page_table::overData;

namespace purchasing {

const PageTable &sectionPages()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A new page needs its entry here to be found by key.
    static const PageTable table = {
        {u"purchasingDashboard"_s, overData<PurchasingDashboardPage>()},
        {u"suppliers"_s, over<SuppliersPage>()},
        {u"invoices"_s, over<InvoicesPage>()},
        {u"payments"_s, over<PaymentsPage>()},
        {u"accounts"_s, overData<AccountsPage>()},
        {u"journal"_s, overData<JournalPage>()},
        {u"trialBalance"_s, overData<TrialBalancePage>()},
        {u"accountMap"_s, overData<AccountMapPage>()},
        {u"purchasingSettings"_s, overData<PurchasingSettingsPage>()},
    };
    return table;
}

} // namespace purchasing
