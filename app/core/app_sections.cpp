/*
 * Holds the sidebar's registry and decides what an administrator gets from it. buildSectionGroups
 * makes the whole table as plain data, with no look at the administrator; the two visibleTo
 * methods then filter it, the group's asking each section in turn. warmPathsFor runs that same
 * filter and gathers the paths of the sections that pass, so the warm-up asks for no section's
 * paths that the sidebar would hide. Nothing is cached here: each call builds and filters anew,
 * and a change of role or permission takes effect at the next call.
 */
#include "core/app_sections.h"

#include "models/admin.h"

using namespace Qt::StringLiterals;

namespace {

// Belonging to a company is not enough: a super administrator with a company id is not a company
// user, and neither is an administrator without a company.
bool isCompanyUser(const Admin &admin)
{
    return admin.companyId.has_value() && !admin.isSuper;
}

// Takes its strings and lists by value and moves them on, so the literals in the table are not
// copied here. The page argument and the required role are not parameters: sectionOf sets the
// first, buildSectionGroups the second.
AppSection section(QString title, QString icon, QString page, QStringList permissions, QStringList warmPaths,
                   Audience audience = Audience::everyone)
{
    // Designated initialisers must follow the order in which the struct declares its members; the
    // ones left out keep their defaults, an empty argument and no role.
    return AppSection{.title = std::move(title),
                      .icon = std::move(icon),
                      .page = std::move(page),
                      .permissions = std::move(permissions),
                      .audience = audience,
                      .warmPaths = std::move(warmPaths)};
}

// A section whose page is of something: a document type, a kind of place.
AppSection sectionOf(QString title, QString icon, QString page, QString argument, QStringList permissions,
                     QStringList warmPaths)
{
    // There is no audience parameter, so a section made here is open to everyone whose permissions
    // allow it.
    AppSection made = section(std::move(title), std::move(icon), std::move(page), std::move(permissions),
                              std::move(warmPaths));
    made.pageArgument = std::move(argument);
    return made;
}

} // namespace

// The checks run from the strictest down: a required role settles the matter alone, then the
// audience can only refuse, and the permissions decide for whoever is left.
bool AppSection::visibleTo(const Admin &admin) const
{
    // Returns either way, so audience and permissions are not consulted once a role is set. The
    // company id is needed as well: the role without a company does not show the section.
    if (requiredRole)
        return admin.hasRole(*requiredRole) && admin.companyId.has_value();
    const bool companyUser = isCompanyUser(admin);
    // Refuses company users only. An administrator with no company who is not super passes this
    // test too.
    if (audience == Audience::appAdmin && companyUser)
        return false;
    // With companyId 7 and isSuper true, isCompanyUser is false: a company section is hidden here,
    // while an appAdmin section got past the test above.
    if (audience == Audience::company && !companyUser)
        return false;
    // Needed before the search below: any_of over an empty list is false, which would hide the
    // sections that ask for no permission, such as settings and logs.
    if (permissions.isEmpty())
        return true;
    return std::any_of(permissions.cbegin(), permissions.cend(),
                       [&admin](const QString &permission) { return admin.can(permission); });
}

// Returns copies, so the result stays valid after the group is gone. It may be empty; the caller
// decides what to do with a group that has nothing to show.
std::vector<AppSection> SectionGroup::visibleTo(const Admin &admin) const
{
    std::vector<AppSection> visible;
    std::copy_if(sections.cbegin(), sections.cend(), std::back_inserter(visible),
                 [&admin](const AppSection &s) { return s.visibleTo(admin); });
    return visible;
}

namespace app_sections {

// The order of groups and of sections within them is both the sidebar's order and the order in
// which warmPathsFor lists paths. Several entries may share a page key and differ by argument, as
// the documents and setup entries do. The subscriptions path stands in two entries with opposite
// audiences, so one administrator sees at most one of them.
std::vector<SectionGroup> buildSectionGroups()
{
    // Built ahead of the table because section() cannot set a role. It lists no warm paths: a path
    // that depends on the company's id cannot stand in a table built without the administrator.
    auto myCompany = section(u"بيانات الشركة"_s, u"business"_s, u"myCompany"_s, {}, {});
    myCompany.requiredRole = u"Company Admin"_s;

    return {
        {u"الإدارة"_s,
         {
             section(u"الشركات"_s, u"apartment"_s, u"companies"_s,
                     {u"Index-company"_s, u"Create-company"_s, u"Delete-company"_s},
                     {u"/admin/companies"_s, u"/admin/companies/create"_s}),
             section(u"المديرون"_s, u"admin_panel_settings"_s, u"admins"_s,
                     {u"Index-admin"_s, u"Create-admin"_s, u"Edit-admin"_s, u"Delete-admin"_s},
                     {u"/admin/admins"_s, u"/admin/admins/create"_s}),
             section(u"الأدوار"_s, u"shield"_s, u"roles"_s, {u"Index-role"_s},
                     {u"/admin/roles"_s, u"/admin/roles/create"_s}),
             section(u"المشتركون"_s, u"people"_s, u"subscriptions"_s, {u"Index-subscription"_s},
                     {u"/admin/subscriptions"_s}, Audience::appAdmin),
             section(u"الباقات"_s, u"workspace_premium"_s, u"packages"_s, {u"Index-package"_s}, {u"/admin/packages"_s}),
             section(u"الإشعارات"_s, u"notifications"_s, u"notifications"_s,
                     {u"Index-notification"_s, u"Create-notification"_s},
                     {u"ajax:/admin/notifications"_s}),
             section(u"الإعدادات"_s, u"settings"_s, u"settings"_s, {},
                     {u"/admin/setting"_s, u"/admin/setting/app-settings"_s}, Audience::appAdmin),
             section(u"سجل النظام"_s, u"history"_s, u"logs"_s, {}, {u"/admin/logs"_s}, Audience::appAdmin),
         }},
        {u"اليوم"_s,
         {
             section(u"نظرة عامة"_s, u"pie_chart"_s, u"inventoryOverview"_s,
                     {u"View-warehouse"_s, u"View-catalog"_s, u"View-custody"_s, u"Process-orders"_s},
                     {u"/admin/inventory"_s}),
             section(u"طلبيات المناديب"_s, u"assignment"_s, u"orders"_s, {u"Process-orders"_s},
                     {u"/admin/inventory/orders"_s}),
             section(u"تحويل بين المخازن"_s, u"compare_arrows"_s, u"transfers"_s, {u"Receive-stock"_s},
                     {u"/admin/inventory/transfers"_s}),
         }},
        {u"المناديب"_s,
         {
             section(u"مناديب الشركة"_s, u"badge"_s, u"companyRepresentatives"_s, {u"Index-subscription"_s},
                     {u"/admin/subscriptions"_s}, Audience::company),
             section(u"المناديب"_s, u"groups"_s, u"representatives"_s, {u"View-custody"_s},
                     {u"/admin/inventory/representatives"_s}),
             section(u"التجار"_s, u"storefront"_s, u"merchants"_s, {u"View-custody"_s},
                     {u"/admin/inventory/merchants"_s}),
             section(u"عهد المناديب"_s, u"work"_s, u"custody"_s, {u"View-custody"_s}, {u"/admin/inventory/custody"_s}),
             sectionOf(u"تسليم لمندوب"_s, u"local_shipping"_s, u"documents"_s, u"handover"_s, {u"Dispatch-custody"_s},
                       {u"/admin/inventory/handovers"_s}),
             sectionOf(u"مرتجع عهدة"_s, u"assignment_return"_s, u"documents"_s, u"custody_return"_s,
                       {u"Dispatch-custody"_s},
                       {u"/admin/inventory/custody-returns"_s}),
         }},
        {u"المخزون"_s,
         {
             section(u"المنتجات"_s, u"sell"_s, u"products"_s, {u"View-catalog"_s},
                     {u"/admin/inventory/products"_s, u"/admin/inventory/products/create"_s}),
             section(u"استيراد منتجات"_s, u"upload_file"_s, u"imports"_s, {u"Import-catalog"_s},
                     {u"/admin/inventory/imports"_s}),
             sectionOf(u"استلام مخزون"_s, u"download"_s, u"documents"_s, u"receipt"_s, {u"Receive-stock"_s},
                       {u"/admin/inventory/receipts"_s}),
             section(u"الجرد"_s, u"checklist"_s, u"stocktakes"_s, {u"Count-stocktake"_s, u"Approve-stocktake"_s},
                     {u"/admin/inventory/stocktakes"_s}),
         }},
        {u"المشتريات والحسابات"_s,
         {
             section(u"لوحة المشتريات"_s, u"insights"_s, u"purchasingDashboard"_s, {u"View-supplier-account"_s},
                     {u"/admin/purchasing"_s}),
             section(u"الموردون"_s, u"local_shipping"_s, u"suppliers"_s, {u"View-supplier"_s},
                     {u"/admin/purchasing/suppliers"_s}),
             section(u"فواتير الشراء"_s, u"receipt_long"_s, u"invoices"_s, {u"View-supplier"_s},
                     {u"/admin/purchasing/invoices"_s, u"/admin/purchasing/invoices/create"_s}),
             section(u"مدفوعات الموردين"_s, u"payments"_s, u"payments"_s,
                     {u"Pay-supplier"_s, u"View-supplier-account"_s},
                     {u"/admin/purchasing/payments"_s, u"/admin/purchasing/payments/create"_s}),
             section(u"دليل الحسابات"_s, u"menu_book"_s, u"accounts"_s, {u"Manage-accounting"_s},
                     {u"/admin/accounting/accounts"_s}),
             section(u"قيود اليومية"_s, u"list_alt"_s, u"journal"_s, {u"Manage-accounting"_s},
                     {u"/admin/accounting/journal"_s}),
             section(u"ميزان المراجعة"_s, u"balance"_s, u"trialBalance"_s, {u"Manage-accounting"_s},
                     {u"/admin/accounting/trial-balance"_s}),
             section(u"ربط الحسابات"_s, u"link"_s, u"accountMap"_s, {u"Manage-accounting"_s},
                     {u"/admin/accounting/map"_s}),
             section(u"إعدادات المشتريات"_s, u"percent"_s, u"purchasingSettings"_s, {u"Manage-accounting"_s},
                     {u"/admin/purchasing/settings"_s}),
         }},
        {u"الإعداد"_s,
         {
             sectionOf(u"المخازن"_s, u"warehouse"_s, u"setup"_s, u"warehouse"_s, {u"View-warehouse"_s},
                       {u"/admin/inventory/warehouses"_s}),
             sectionOf(u"الفروع"_s, u"account_tree"_s, u"setup"_s, u"branch"_s, {u"View-warehouse"_s},
                       {u"/admin/inventory/branches"_s}),
             sectionOf(u"المواقع"_s, u"place"_s, u"setup"_s, u"location"_s, {u"View-warehouse"_s},
                       {u"/admin/inventory/locations"_s}),
             myCompany,
             section(u"أيقونات التطبيق"_s, u"apps"_s, u"appIcons"_s, {u"Manage-rep-data"_s}, {u"/admin/app-icons"_s}),
         }},
        {u"المتابعة"_s,
         {
             section(u"سجل العمليات"_s, u"fact_check"_s, u"audit"_s, {u"View-audit"_s}, {u"/admin/inventory/audit"_s}),
         }},
    };
}

// Fixed paths come first, then those of the visible sections in table order. A path wanted twice
// keeps its first place.
QStringList warmPathsFor(const Admin &admin)
{
    QStringList paths;
    // Compares whole strings, so a path with the "ajax:" mark and the same path without it count
    // as two. The search is linear, which is fine for a list this short.
    const auto add = [&paths](const QString &path) {
        if (!paths.contains(path))
            paths.append(path);
    };
    // These two are added for every administrator, whatever the permissions.
    add(u"/admin/dashboard"_s);
    add(u"/admin/profile"_s);
    // Tests the company id alone, not isCompanyUser, so a super administrator with a company gets
    // the path too. An id of 7 gives "/admin/companies/7/edit".
    if (admin.companyId)
        add(u"/admin/companies/"_s + QString::number(*admin.companyId) + u"/edit"_s);
    // Both loops run over temporaries that the range-for keeps alive until it ends, so the
    // references to groups and sections hold inside the body.
    for (const SectionGroup &group : buildSectionGroups()) {
        for (const AppSection &s : group.visibleTo(admin)) {
            for (const QString &path : s.warmPaths)
                add(path);
        }
    }
    return paths;
}

} // namespace app_sections
