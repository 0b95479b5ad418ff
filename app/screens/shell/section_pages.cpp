#include "screens/shell/section_pages.h"

#include <functional>

#include <QHash>
#include <QVBoxLayout>
#include <QWidget>

#include "core/app_sections.h"
#include "providers/app_services.h"
#include "screens/admin/admin_area.h"
#include "screens/inventory/inventory_area.h"
#include "screens/purchasing/purchasing_area.h"
#include "widgets/frames/page_header.h"

using namespace Qt::StringLiterals;

namespace section_pages {
namespace {

// The page of a section whose page key has no page here, a programming fault
// that the section table's test catches: its title alone, so that the section
// still opens and says where the user is.
class StandInPage : public QWidget {
public:
    explicit StandInPage(const QString &title)
    {
        setObjectName(u"standIn"_s);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(new PageHeader(title, {}, {}, this));
        layout->addStretch(1);
    }
};

// A page factory: the section's record and the panel's services in, the new
// page out.
using PageFactory = std::function<QWidget *(const AppSection &, AppServices &)>;

// The factory of a page built over the services alone.
template<typename Page>
PageFactory over()
{
    return [](const AppSection &, AppServices &services) -> QWidget * { return new Page(services); };
}

// The factory of a page built over the gateway alone.
template<typename Page>
PageFactory overData()
{
    return [](const AppSection &, AppServices &services) -> QWidget * { return new Page(services.data()); };
}

// Page key → page. The documents and the places are one page each, of the
// section's document type or kind of place.
const QHash<QString, PageFactory> &pageTable()
{
    static const QHash<QString, PageFactory> table = {
        {u"companies"_s, over<admin::CompaniesPage>()},
        {u"admins"_s, over<admin::AdminsPage>()},
        {u"roles"_s, over<admin::RolesPage>()},
        {u"subscriptions"_s, over<admin::SubscriptionsPage>()},
        // The company staff's own list of representatives (the subscriptions path).
        {u"companyRepresentatives"_s, over<admin::SubscriptionsPage>()},
        {u"packages"_s, over<admin::PackagesPage>()},
        {u"notifications"_s, over<admin::NotificationsPage>()},
        {u"settings"_s, overData<admin::SettingsPage>()},
        {u"logs"_s, over<admin::LogsPage>()},
        {u"inventoryOverview"_s, over<inventory::InventoryOverviewPage>()},
        {u"orders"_s, over<inventory::OrdersPage>()},
        {u"transfers"_s, over<inventory::TransfersPage>()},
        {u"representatives"_s, over<inventory::RepresentativesPage>()},
        {u"merchants"_s, over<inventory::MerchantsPage>()},
        {u"custody"_s, over<inventory::CustodyPage>()},
        // type: "handover", "custody_return" or "receipt"
        {u"documents"_s,
         [](const AppSection &section, AppServices &services) {
             return documentsPage(section.pageArgument, services);
         }},
        {u"products"_s, over<inventory::ProductsPage>()},
        {u"imports"_s, over<inventory::ImportsPage>()},
        {u"purchasingDashboard"_s, overData<purchasing::PurchasingDashboardPage>()},
        {u"suppliers"_s, over<purchasing::SuppliersPage>()},
        {u"stocktakes"_s, over<inventory::StocktakesPage>()},
        {u"invoices"_s, over<purchasing::InvoicesPage>()},
        {u"payments"_s, over<purchasing::PaymentsPage>()},
        {u"accounts"_s, overData<purchasing::AccountsPage>()},
        {u"journal"_s, overData<purchasing::JournalPage>()},
        {u"trialBalance"_s, overData<purchasing::TrialBalancePage>()},
        {u"accountMap"_s, overData<purchasing::AccountMapPage>()},
        {u"purchasingSettings"_s, overData<purchasing::PurchasingSettingsPage>()},
        // kind: "warehouse", "branch" or "location"
        {u"setup"_s,
         [](const AppSection &section, AppServices &services) -> QWidget * {
             return new inventory::SetupPage(services.data(), section.pageArgument);
         }},
        // The own company form of the signed-in administrator.
        {u"myCompany"_s, over<admin::MyCompanyPage>()},
        {u"appIcons"_s, overData<admin::AppIconsPage>()},
        {u"audit"_s, overData<inventory::AuditPage>()},
    };
    return table;
}

} // namespace

QWidget *pageFor(const AppSection &section, AppServices &services)
{
    const auto &table = pageTable();
    const auto factory = table.constFind(section.page);
    if (factory == table.cend())
        return new StandInPage(section.title);
    return (*factory)(section, services);
}

bool hasPage(const QString &key)
{
    return pageTable().contains(key);
}

QWidget *profilePage(PanelData &data) { return new admin::ProfilePage(data); }

QWidget *documentsPage(const QString &type, AppServices &services)
{
    return new inventory::DocumentsPage(services, type);
}

} // namespace section_pages
