#include "screens/section_pages.h"

#include <functional>

#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "core/app_sections.h"
#include "models/json_read.h"
#include "models/paged.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/admin/admin_area.h"
#include "screens/inventory/inventory_area.h"
#include "screens/purchasing/purchasing_area.h"
#include "theme/ds/zv.h"
#include "widgets/frames/api_view.h"
#include "widgets/tables/auto_table.h"
#include "widgets/forms/form_panel.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"

using namespace Qt::StringLiterals;

namespace section_pages {
namespace {

// The rows of an answer whose shape the stand-in does not know: the first list
// (bare, or in the paged envelope) among its members, else the object itself as
// one row, so that every section shows what its server sent.
Paged rowsOf(const Json &content)
{
    if (content.is_array())
        return Paged::from(content);
    if (!content.is_object())
        return {};
    for (const auto &[key, value] : content.items()) {
        if (value.is_array() || (value.is_object() && value.contains("data") && value["data"].is_array()))
            return Paged::from(value);
    }
    for (const auto &[key, value] : content.items()) {
        if (value.is_object() && !value.empty())
            return Paged::from(Json::array({value}));
    }
    return Paged::from(Json::array({content}));
}

// What a stand-in shows: a server path, found once the page is in the panel's
// tree (some paths name the signed-in administrator's company), under its own
// heading when the page shows more than one.
struct Source {
    QString heading;
    std::function<QString(AppServices &)> path;
};

Source fixed(QString path, QString heading = {})
{
    return {std::move(heading), [path = std::move(path)](AppServices &) { return path; }};
}

// Stand-in for a section whose own screen is not built yet: the section's
// title over one server-backed view of all its paths (one banner, one error
// state), each path's rows in the generic table under its heading when there
// are several. The services are found once the page is in the panel's tree.
class StandInPage : public QWidget {
public:
    StandInPage(QString title, QList<Source> sources, bool partial)
        : m_title(std::move(title)), m_sources(std::move(sources)), m_partial(partial)
    {
        setObjectName(u"standIn"_s);
        setProperty("partialLoad", m_partial);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(new PageHeader(m_title, {}, {}, this));
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (m_built)
            return;
        m_built = true;
        AppServices &services = AppServices::of(this);
        QStringList paths;
        QStringList headings;
        QList<ApiView::Source> loads;
        for (const Source &source : std::as_const(m_sources)) {
            const QString path = source.path(services);
            if (path.isEmpty())
                continue;
            paths << path;
            headings << source.heading;
            loads << ApiView::Source{.path = path, .ajax = m_partial};
        }
        setProperty("sectionPath", paths.join(u' '));
        auto *layout = static_cast<QVBoxLayout *>(this->layout());
        if (loads.isEmpty()) {
            layout->addStretch(1);
            return;
        }
        const bool titled = loads.size() > 1;
        auto *view = new ApiView(
            services.data(),
            {.build = [headings, titled](const Json &answers, ApiView &view) -> QWidget * {
                 auto *body = new ScrollBody(16, 0, &view);
                 for (qsizetype i = 0; i < headings.size(); ++i) {
                     if (titled && !headings[i].isEmpty()) {
                         auto *heading = new QLabel(headings[i]);
                         heading->setTextFormat(Qt::PlainText);
                         heading->setFont(ZV::_t(600, 16, 24).font());
                         body->add(heading);
                     }
                     body->add(new AutoTable(rowsOf(answers.is_array() && std::size_t(i) < answers.size()
                                                        ? answers[std::size_t(i)]
                                                        : Json())));
                 }
                 return body;
             },
             .update = [](QWidget *content, const Json &answers) {
                 const auto tables = content->findChildren<AutoTable *>();
                 for (qsizetype i = 0; i < tables.size(); ++i)
                     tables[i]->setPaged(rowsOf(answers.is_array() && std::size_t(i) < answers.size()
                                                    ? answers[std::size_t(i)]
                                                    : Json()));
             },
             .sources = loads},
            this);
        view->setObjectName(u"standInView"_s);
        layout->addWidget(view, 1);
    }

private:
    QString m_title;
    QList<Source> m_sources;
    bool m_partial;
    bool m_built = false;
};

// A page factory: the section's record in, the new page out.
using PageFactory = std::function<QWidget *(const AppSection &)>;

// A stand-in over the paths the section's record names for the warm-up, less
// its create forms: what the section's own page will show once it exists.
QWidget *recordStandIn(const AppSection &section)
{
    QList<Source> sources;
    bool partial = false;
    for (QString path : section.warmPaths) {
        if (path.startsWith(u"ajax:"_s)) {
            partial = true;
            path = path.mid(5);
        }
        if (!path.endsWith(u"/create"_s))
            sources << fixed(path);
    }
    return new StandInPage(section.title, std::move(sources), partial);
}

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
        // The own company form of the signed-in administrator; until that screen
        // exists the stand-in shows what its path answers.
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
        return new StandInPage(section.title, {}, false);
    return (*factory)(section);
}

bool hasPage(const QString &key)
{
    return pageTable().contains(key);
}

QWidget *profilePage() { return new admin::ProfilePage; }

QWidget *documentsPage(const QString &type) { return new inventory::DocumentsPage(type); }

} // namespace section_pages
