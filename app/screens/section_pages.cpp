#include "screens/section_pages.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace section_pages {
namespace {

// Stand-in for a section whose own screen is not built yet: its title and the
// server path it shows. The server-backed view replaces the body once it exists.
QWidget *standIn(const QString &title, const QString &path, bool partial)
{
    auto *page = new QWidget;
    page->setObjectName(u"standIn"_s);
    page->setProperty("sectionPath", path);
    page->setProperty("partialLoad", partial);
    auto *layout = new QVBoxLayout(page);
    auto *heading = new QLabel(title, page);
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);
    layout->addStretch();
    return page;
}

} // namespace

QWidget *companiesPage() { return standIn(u"الشركات"_s, u"/admin/companies"_s, false); }
QWidget *adminsPage() { return standIn(u"المديرون"_s, u"/admin/admins"_s, false); }
QWidget *rolesPage() { return standIn(u"الأدوار"_s, u"/admin/roles"_s, false); }
QWidget *subscriptionsPage() { return standIn(u"المشتركون"_s, u"/admin/subscriptions"_s, false); }
QWidget *packagesPage() { return standIn(u"الباقات"_s, u"/admin/packages"_s, false); }
QWidget *notificationsPage() { return standIn(u"الإشعارات"_s, u"/admin/notifications"_s, true); }
QWidget *settingsPage() { return standIn(u"الإعدادات"_s, u"/admin/setting"_s, false); }
QWidget *logsPage() { return standIn(u"سجل النظام"_s, u"/admin/logs"_s, false); }
QWidget *inventoryOverviewPage() { return standIn(u"نظرة عامة"_s, u"/admin/inventory"_s, false); }
QWidget *ordersPage() { return standIn(u"طلبيات المناديب"_s, u"/admin/inventory/orders"_s, false); }
QWidget *transfersPage() { return standIn(u"تحويل بين المخازن"_s, u"/admin/inventory/transfers"_s, false); }
QWidget *representativesPage() { return standIn(u"المناديب"_s, u"/admin/inventory/representatives"_s, false); }
QWidget *merchantsPage() { return standIn(u"التجار"_s, u"/admin/inventory/merchants"_s, false); }
QWidget *custodyPage() { return standIn(u"عهد المناديب"_s, u"/admin/inventory/custody"_s, false); }
QWidget *productsPage() { return standIn(u"المنتجات"_s, u"/admin/inventory/products"_s, false); }
QWidget *importsPage() { return standIn(u"استيراد منتجات"_s, u"/admin/inventory/imports"_s, false); }
QWidget *stocktakesPage() { return standIn(u"الجرد"_s, u"/admin/inventory/stocktakes"_s, false); }
QWidget *purchasingDashboardPage() { return standIn(u"لوحة المشتريات"_s, u"/admin/purchasing"_s, false); }
QWidget *suppliersPage() { return standIn(u"الموردون"_s, u"/admin/purchasing/suppliers"_s, false); }
QWidget *invoicesPage() { return standIn(u"فواتير الشراء"_s, u"/admin/purchasing/invoices"_s, false); }
QWidget *paymentsPage() { return standIn(u"مدفوعات الموردين"_s, u"/admin/purchasing/payments"_s, false); }
QWidget *accountsPage() { return standIn(u"دليل الحسابات"_s, u"/admin/accounting/accounts"_s, false); }
QWidget *journalPage() { return standIn(u"قيود اليومية"_s, u"/admin/accounting/journal"_s, false); }
QWidget *trialBalancePage() { return standIn(u"ميزان المراجعة"_s, u"/admin/accounting/trial-balance"_s, false); }
QWidget *accountMapPage() { return standIn(u"ربط الحسابات"_s, u"/admin/accounting/map"_s, false); }
QWidget *purchasingSettingsPage() { return standIn(u"إعدادات المشتريات"_s, u"/admin/purchasing/settings"_s, false); }
QWidget *appIconsPage() { return standIn(u"أيقونات التطبيق"_s, u"/admin/app-icons"_s, false); }
QWidget *auditPage() { return standIn(u"سجل العمليات"_s, u"/admin/inventory/audit"_s, false); }
QWidget *profilePage() { return standIn(u"ملفي الشخصي"_s, u"/admin/profile"_s, false); }

QWidget *documentsPage(const QString &type)
{
    if (type == u"handover"_s)
        return standIn(u"تسليم لمندوب"_s, u"/admin/inventory/handovers"_s, false);
    if (type == u"custody_return"_s)
        return standIn(u"مرتجع عهدة"_s, u"/admin/inventory/custody-returns"_s, false);
    return standIn(u"استلام مخزون"_s, u"/admin/inventory/receipts"_s, false);
}

QWidget *setupPage(const QString &kind)
{
    if (kind == u"branch"_s)
        return standIn(u"الفروع"_s, u"/admin/inventory/branches"_s, false);
    if (kind == u"location"_s)
        return standIn(u"المواقع"_s, u"/admin/inventory/locations"_s, false);
    return standIn(u"المخازن"_s, u"/admin/inventory/warehouses"_s, false);
}

// The own company form loads "/admin/companies/<id>/edit" for the signed-in
// administrator; until that screen exists the stand-in shows the title only.
QWidget *companyPage() { return standIn(u"بيانات الشركة"_s, QString(), false); }

} // namespace section_pages
