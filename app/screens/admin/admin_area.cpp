/*
 * Maps page keys to the administration pages, so that other areas can open them without knowing
 * their classes. The profile page stands outside the table and is made on request.
 */
#include "screens/admin/admin_area.h"

#include "providers/app_services.h"
#include "screens/admin/admin_pages.h"
#include "screens/admin/app_icons_page.h"
#include "screens/admin/company_pages.h"
#include "screens/admin/package_pages.h"
#include "screens/admin/platform_pages.h"
#include "screens/admin/roles_pages.h"
#include "screens/admin/subscriptions_pages.h"

using namespace Qt::StringLiterals;
using page_table::over;
using page_table::overData;

namespace admin {

const PageTable &sectionPages()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference. Two of its keys lead to the same page class.
    static const PageTable table = {
        {u"companies"_s, over<CompaniesPage>()},
        {u"admins"_s, over<AdminsPage>()},
        {u"roles"_s, over<RolesPage>()},
        {u"subscriptions"_s, over<SubscriptionsPage>()},
        // The company staff's own list of representatives (the subscriptions path).
        {u"companyRepresentatives"_s, over<SubscriptionsPage>()},
        {u"packages"_s, over<PackagesPage>()},
        {u"notifications"_s, over<NotificationsPage>()},
        {u"settings"_s, overData<SettingsPage>()},
        {u"logs"_s, over<LogsPage>()},
        // The own company form of the signed-in administrator.
        {u"myCompany"_s, over<MyCompanyPage>()},
        {u"appIcons"_s, overData<AppIconsPage>()},
    };
    return table;
}

// No parent is passed, so the page must be given one or deleted by whoever asked for it.
QWidget *profilePage(PanelData &data) { return new ProfilePage(data); }

} // namespace admin
