#include "core/app_sections.h"

#include <QHash>

#include "models/admin.h"
#include "screens/section_pages.h"

using namespace Qt::StringLiterals;

namespace {

bool isCompanyUser(const Admin &admin)
{
    return admin.companyId.has_value() && !admin.isSuper;
}

AppSection section(QString title, QString icon, std::function<QWidget *()> builder, QStringList permissions,
                   Audience audience = Audience::everyone)
{
    return AppSection{std::move(title), std::move(icon), std::move(builder), std::move(permissions), audience, std::nullopt};
}

// Section title → paths the warm-up fetches for it. Titles not listed fetch nothing.
const QHash<QString, QStringList> &warmPathTable()
{
    static const QHash<QString, QStringList> table = {
        {u"الشركات"_s, {u"/admin/companies"_s, u"/admin/companies/create"_s}},
        {u"المديرون"_s, {u"/admin/admins"_s, u"/admin/admins/create"_s}},
        {u"الأدوار"_s, {u"/admin/roles"_s, u"/admin/roles/create"_s}},
        {u"المشتركون"_s, {u"/admin/subscriptions"_s}},
        {u"الباقات"_s, {u"/admin/packages"_s}},
        {u"الإشعارات"_s, {u"ajax:/admin/notifications"_s}},
        {u"الإعدادات"_s, {u"/admin/setting"_s, u"/admin/setting/app-settings"_s}},
        {u"سجل النظام"_s, {u"/admin/logs"_s}},
        {u"نظرة عامة"_s, {u"/admin/inventory"_s}},
        {u"طلبيات المناديب"_s, {u"/admin/inventory/orders"_s}},
        {u"تحويل بين المخازن"_s, {u"/admin/inventory/transfers"_s}},
        {u"مناديب الشركة"_s, {u"/admin/subscriptions"_s}},
        {u"المناديب"_s, {u"/admin/inventory/representatives"_s}},
        {u"التجار"_s, {u"/admin/inventory/merchants"_s}},
        {u"عهد المناديب"_s, {u"/admin/inventory/custody"_s}},
        {u"تسليم لمندوب"_s, {u"/admin/inventory/handovers"_s}},
        {u"مرتجع عهدة"_s, {u"/admin/inventory/custody-returns"_s}},
        {u"المنتجات"_s, {u"/admin/inventory/products"_s, u"/admin/inventory/products/create"_s}},
        {u"استيراد منتجات"_s, {u"/admin/inventory/imports"_s}},
        {u"استلام مخزون"_s, {u"/admin/inventory/receipts"_s}},
        {u"الجرد"_s, {u"/admin/inventory/stocktakes"_s}},
        {u"لوحة المشتريات"_s, {u"/admin/purchasing"_s}},
        {u"الموردون"_s, {u"/admin/purchasing/suppliers"_s}},
        {u"فواتير الشراء"_s, {u"/admin/purchasing/invoices"_s, u"/admin/purchasing/invoices/create"_s}},
        {u"مدفوعات الموردين"_s, {u"/admin/purchasing/payments"_s, u"/admin/purchasing/payments/create"_s}},
        {u"دليل الحسابات"_s, {u"/admin/accounting/accounts"_s}},
        {u"قيود اليومية"_s, {u"/admin/accounting/journal"_s}},
        {u"ميزان المراجعة"_s, {u"/admin/accounting/trial-balance"_s}},
        {u"ربط الحسابات"_s, {u"/admin/accounting/map"_s}},
        {u"إعدادات المشتريات"_s, {u"/admin/purchasing/settings"_s}},
        {u"المخازن"_s, {u"/admin/inventory/warehouses"_s}},
        {u"الفروع"_s, {u"/admin/inventory/branches"_s}},
        {u"المواقع"_s, {u"/admin/inventory/locations"_s}},
        {u"أيقونات التطبيق"_s, {u"/admin/app-icons"_s}},
        {u"سجل العمليات"_s, {u"/admin/inventory/audit"_s}},
    };
    return table;
}

} // namespace

bool AppSection::visibleTo(const Admin &admin) const
{
    if (requiredRole)
        return admin.hasRole(*requiredRole) && admin.companyId.has_value();
    const bool companyUser = isCompanyUser(admin);
    if (audience == Audience::appAdmin && companyUser)
        return false;
    if (audience == Audience::company && !companyUser)
        return false;
    if (permissions.isEmpty())
        return true;
    return std::any_of(permissions.cbegin(), permissions.cend(),
                       [&admin](const QString &permission) { return admin.can(permission); });
}

std::vector<AppSection> SectionGroup::visibleTo(const Admin &admin) const
{
    std::vector<AppSection> visible;
    std::copy_if(sections.cbegin(), sections.cend(), std::back_inserter(visible),
                 [&admin](const AppSection &s) { return s.visibleTo(admin); });
    return visible;
}

namespace app_sections {

std::vector<SectionGroup> buildSectionGroups()
{
    using namespace section_pages;
    auto myCompany = section(u"بيانات الشركة"_s, u"business"_s, companyPage, {});
    myCompany.requiredRole = u"Company Admin"_s;

    return {
        {u"الإدارة"_s,
         {
             section(u"الشركات"_s, u"apartment"_s, companiesPage, {u"Index-company"_s, u"Create-company"_s, u"Delete-company"_s}),
             section(u"المديرون"_s, u"admin_panel_settings"_s, adminsPage,
                     {u"Index-admin"_s, u"Create-admin"_s, u"Edit-admin"_s, u"Delete-admin"_s}),
             section(u"الأدوار"_s, u"shield"_s, rolesPage, {u"Index-role"_s}),
             section(u"المشتركون"_s, u"people"_s, subscriptionsPage, {u"Index-subscription"_s}, Audience::appAdmin),
             section(u"الباقات"_s, u"workspace_premium"_s, packagesPage, {u"Index-package"_s}),
             section(u"الإشعارات"_s, u"notifications"_s, notificationsPage, {u"Index-notification"_s, u"Create-notification"_s}),
             section(u"الإعدادات"_s, u"settings"_s, settingsPage, {}, Audience::appAdmin),
             section(u"سجل النظام"_s, u"history"_s, logsPage, {}, Audience::appAdmin),
         }},
        {u"اليوم"_s,
         {
             section(u"نظرة عامة"_s, u"pie_chart"_s, inventoryOverviewPage,
                     {u"View-warehouse"_s, u"View-catalog"_s, u"View-custody"_s, u"Process-orders"_s}),
             section(u"طلبيات المناديب"_s, u"assignment"_s, ordersPage, {u"Process-orders"_s}),
             section(u"تحويل بين المخازن"_s, u"compare_arrows"_s, transfersPage, {u"Receive-stock"_s}),
         }},
        {u"المناديب"_s,
         {
             section(u"مناديب الشركة"_s, u"badge"_s, companyRepresentativesPage, {u"Index-subscription"_s}, Audience::company),
             section(u"المناديب"_s, u"groups"_s, representativesPage, {u"View-custody"_s}),
             section(u"التجار"_s, u"storefront"_s, merchantsPage, {u"View-custody"_s}),
             section(u"عهد المناديب"_s, u"work"_s, custodyPage, {u"View-custody"_s}),
             section(u"تسليم لمندوب"_s, u"local_shipping"_s, [] { return documentsPage(u"handover"_s); }, {u"Dispatch-custody"_s}),
             section(u"مرتجع عهدة"_s, u"assignment_return"_s, [] { return documentsPage(u"custody_return"_s); },
                     {u"Dispatch-custody"_s}),
         }},
        {u"المخزون"_s,
         {
             section(u"المنتجات"_s, u"sell"_s, productsPage, {u"View-catalog"_s}),
             section(u"استيراد منتجات"_s, u"upload_file"_s, importsPage, {u"Import-catalog"_s}),
             section(u"استلام مخزون"_s, u"download"_s, [] { return documentsPage(u"receipt"_s); }, {u"Receive-stock"_s}),
             section(u"الجرد"_s, u"checklist"_s, stocktakesPage, {u"Count-stocktake"_s, u"Approve-stocktake"_s}),
         }},
        {u"المشتريات والحسابات"_s,
         {
             section(u"لوحة المشتريات"_s, u"insights"_s, purchasingDashboardPage, {u"View-supplier-account"_s}),
             section(u"الموردون"_s, u"local_shipping"_s, suppliersPage, {u"View-supplier"_s}),
             section(u"فواتير الشراء"_s, u"receipt_long"_s, invoicesPage, {u"View-supplier"_s}),
             section(u"مدفوعات الموردين"_s, u"payments"_s, paymentsPage, {u"Pay-supplier"_s, u"View-supplier-account"_s}),
             section(u"دليل الحسابات"_s, u"menu_book"_s, accountsPage, {u"Manage-accounting"_s}),
             section(u"قيود اليومية"_s, u"list_alt"_s, journalPage, {u"Manage-accounting"_s}),
             section(u"ميزان المراجعة"_s, u"balance"_s, trialBalancePage, {u"Manage-accounting"_s}),
             section(u"ربط الحسابات"_s, u"link"_s, accountMapPage, {u"Manage-accounting"_s}),
             section(u"إعدادات المشتريات"_s, u"percent"_s, purchasingSettingsPage, {u"Manage-accounting"_s}),
         }},
        {u"الإعداد"_s,
         {
             section(u"المخازن"_s, u"warehouse"_s, [] { return setupPage(u"warehouse"_s); }, {u"View-warehouse"_s}),
             section(u"الفروع"_s, u"account_tree"_s, [] { return setupPage(u"branch"_s); }, {u"View-warehouse"_s}),
             section(u"المواقع"_s, u"place"_s, [] { return setupPage(u"location"_s); }, {u"View-warehouse"_s}),
             myCompany,
             section(u"أيقونات التطبيق"_s, u"apps"_s, appIconsPage, {u"Manage-rep-data"_s}),
         }},
        {u"المتابعة"_s,
         {
             section(u"سجل العمليات"_s, u"fact_check"_s, auditPage, {u"View-audit"_s}),
         }},
    };
}

QStringList warmPathsFor(const Admin &admin)
{
    QStringList paths;
    const auto add = [&paths](const QString &path) {
        if (!paths.contains(path))
            paths.append(path);
    };
    add(u"/admin/dashboard"_s);
    add(u"/admin/profile"_s);
    if (admin.companyId)
        add(u"/admin/companies/"_s + QString::number(*admin.companyId) + u"/edit"_s);
    const auto &table = warmPathTable();
    for (const SectionGroup &group : buildSectionGroups()) {
        for (const AppSection &s : group.visibleTo(admin)) {
            for (const QString &path : table.value(s.title))
                add(path);
        }
    }
    return paths;
}

} // namespace app_sections
