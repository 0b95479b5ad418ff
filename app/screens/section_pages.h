#pragma once

#include <QString>

class QWidget;

// The pages the sidebar's sections open, each built anew; the caller owns the
// page. Sections whose screens are not built yet open a stand-in that shows the
// section's server answer.
namespace section_pages {

QWidget *companiesPage();
QWidget *adminsPage();
QWidget *rolesPage();
QWidget *subscriptionsPage();
// The company staff's own list of representatives (the subscriptions path).
QWidget *companyRepresentativesPage();
QWidget *packagesPage();
QWidget *notificationsPage();
QWidget *settingsPage();
QWidget *logsPage();
QWidget *inventoryOverviewPage();
QWidget *ordersPage();
QWidget *transfersPage();
QWidget *representativesPage();
QWidget *merchantsPage();
QWidget *custodyPage();
// type: "handover", "custody_return" or "receipt"
QWidget *documentsPage(const QString &type);
QWidget *productsPage();
QWidget *importsPage();
QWidget *stocktakesPage();
QWidget *purchasingDashboardPage();
QWidget *suppliersPage();
QWidget *invoicesPage();
QWidget *paymentsPage();
QWidget *accountsPage();
QWidget *journalPage();
QWidget *trialBalancePage();
QWidget *accountMapPage();
QWidget *purchasingSettingsPage();
// kind: "warehouse", "branch" or "location"
QWidget *setupPage(const QString &kind);
QWidget *companyPage();
QWidget *appIconsPage();
QWidget *auditPage();
// The shell's own entry "ملفي الشخصي", not a section of the registry.
QWidget *profilePage();

} // namespace section_pages
