#include "screens/shell/section_pages.h"

#include <functional>

#include <QHash>
#include <QVBoxLayout>
#include <QWidget>

#include "core/app_sections.h"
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

// A page factory: the section's record in, the new page out.
using PageFactory = std::function<QWidget *(const AppSection &)>;

// Page key → page. The documents and the places are one page each, of the
// section's document type or kind of place.
const QHash<QString, PageFactory> &pageTable()
{
    static const QHash<QString, PageFactory> table = {
        {u"companies"_s, [](const AppSection &) -> QWidget * { return new admin::CompaniesPage; }},
        {u"admins"_s, [](const AppSection &) -> QWidget * { return new admin::AdminsPage; }},
        {u"roles"_s, [](const AppSection &) -> QWidget * { return new admin::RolesPage; }},
        {u"subscriptions"_s, [](const AppSection &) -> QWidget * { return new admin::SubscriptionsPage; }},
        // The company staff's own list of representatives (the subscriptions path).
        {u"companyRepresentatives"_s, [](const AppSection &) -> QWidget * { return new admin::SubscriptionsPage; }},
        {u"packages"_s, [](const AppSection &) -> QWidget * { return new admin::PackagesPage; }},
        {u"notifications"_s, [](const AppSection &) -> QWidget * { return new admin::NotificationsPage; }},
        {u"settings"_s, [](const AppSection &) -> QWidget * { return new admin::SettingsPage; }},
        {u"logs"_s, [](const AppSection &) -> QWidget * { return new admin::LogsPage; }},
        {u"inventoryOverview"_s, [](const AppSection &) -> QWidget * { return new inventory::InventoryOverviewPage; }},
        {u"orders"_s, [](const AppSection &) -> QWidget * { return new inventory::OrdersPage; }},
        {u"transfers"_s, [](const AppSection &) -> QWidget * { return new inventory::TransfersPage; }},
        {u"representatives"_s, [](const AppSection &) -> QWidget * { return new inventory::RepresentativesPage; }},
        {u"merchants"_s, [](const AppSection &) -> QWidget * { return new inventory::MerchantsPage; }},
        {u"custody"_s, [](const AppSection &) -> QWidget * { return new inventory::CustodyPage; }},
        // type: "handover", "custody_return" or "receipt"
        {u"documents"_s, [](const AppSection &section) { return documentsPage(section.pageArgument); }},
        {u"products"_s, [](const AppSection &) -> QWidget * { return new inventory::ProductsPage; }},
        {u"imports"_s, [](const AppSection &) -> QWidget * { return new inventory::ImportsPage; }},
        {u"purchasingDashboard"_s, [](const AppSection &) -> QWidget * { return new purchasing::PurchasingDashboardPage; }},
        {u"suppliers"_s, [](const AppSection &) -> QWidget * { return new purchasing::SuppliersPage; }},
        {u"stocktakes"_s, [](const AppSection &) -> QWidget * { return new inventory::StocktakesPage; }},
        {u"invoices"_s, [](const AppSection &) -> QWidget * { return new purchasing::InvoicesPage; }},
        {u"payments"_s, [](const AppSection &) -> QWidget * { return new purchasing::PaymentsPage; }},
        {u"accounts"_s, [](const AppSection &) -> QWidget * { return new purchasing::AccountsPage; }},
        {u"journal"_s, [](const AppSection &) -> QWidget * { return new purchasing::JournalPage; }},
        {u"trialBalance"_s, [](const AppSection &) -> QWidget * { return new purchasing::TrialBalancePage; }},
        {u"accountMap"_s, [](const AppSection &) -> QWidget * { return new purchasing::AccountMapPage; }},
        {u"purchasingSettings"_s, [](const AppSection &) -> QWidget * { return new purchasing::PurchasingSettingsPage; }},
        // kind: "warehouse", "branch" or "location"
        {u"setup"_s,
         [](const AppSection &section) -> QWidget * { return new inventory::SetupPage(section.pageArgument); }},
        // The own company form of the signed-in administrator.
        {u"myCompany"_s, [](const AppSection &) -> QWidget * { return new admin::MyCompanyPage; }},
        {u"appIcons"_s, [](const AppSection &) -> QWidget * { return new admin::AppIconsPage; }},
        {u"audit"_s, [](const AppSection &) -> QWidget * { return new inventory::AuditPage; }},
    };
    return table;
}

} // namespace

QWidget *pageFor(const AppSection &section)
{
    const auto &table = pageTable();
    const auto factory = table.constFind(section.page);
    if (factory == table.cend())
        return new StandInPage(section.title);
    return (*factory)(section);
}

bool hasPage(const QString &key)
{
    return pageTable().contains(key);
}

QWidget *profilePage() { return new admin::ProfilePage; }

QWidget *documentsPage(const QString &type) { return new inventory::DocumentsPage(type); }

} // namespace section_pages
