#include "screens/section_pages.h"

#include <functional>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "models/json_read.h"
#include "models/paged.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "theme/ds/zv.h"
#include "widgets/frames/api_view.h"
#include "widgets/tables/auto_table.h"
#include "widgets/forms/form_panel.h"
#include "widgets/frames/page_header.h"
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
// title over a server-backed view of each of its paths, their rows in the
// generic table. The services are found once the page is in the panel's tree.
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
        auto *layout = static_cast<QVBoxLayout *>(this->layout());
        for (const Source &source : std::as_const(m_sources)) {
            const QString path = source.path(services);
            if (path.isEmpty())
                continue;
            paths << path;
            if (m_sources.size() > 1 && !source.heading.isEmpty()) {
                auto *heading = new QLabel(source.heading, this);
                heading->setTextFormat(Qt::PlainText);
                heading->setFont(ZV::_t(600, 16, 24).font());
                heading->setContentsMargins(24, 8, 24, 8);
                layout->addWidget(heading);
            }
            auto *view = new ApiView(services.data(),
                                     {.path = path,
                                      .ajax = m_partial,
                                      .build = [](const Json &content, ApiView &view) -> QWidget * {
                                          // Set in from the page's edges like its heading; the rows
                                          // keep their own height and the free space stays below them.
                                          // The rows scroll under the heading: a long answer would
                                          // otherwise be cut at the window's edge.
                                          auto *scroll = new QScrollArea(&view);
                                          scroll->setWidgetResizable(true);
                                          scroll->setFrameShape(QFrame::NoFrame);
                                          auto *holder = new QWidget;
                                          auto *column = new QVBoxLayout(holder);
                                          column->setContentsMargins(24, 0, 24, 24);
                                          column->addWidget(new AutoTable(rowsOf(content), holder));
                                          column->addStretch(1);
                                          scroll->setWidget(holder);
                                          return scroll;
                                      },
                                      .update = [](QWidget *holder, const Json &content) {
                                          if (auto *table = holder->findChild<AutoTable *>())
                                              table->setPaged(rowsOf(content));
                                      }},
                                     this);
            view->setObjectName(u"standInView"_s);
            layout->addWidget(view, 1);
        }
        setProperty("sectionPath", paths.join(u' '));
        if (paths.isEmpty())
            layout->addStretch(1);
    }

private:
    QString m_title;
    QList<Source> m_sources;
    bool m_partial;
    bool m_built = false;
};

QWidget *standIn(const QString &title, const QString &path, bool partial)
{
    return new StandInPage(title, {fixed(path)}, partial);
}

// The administrator's own profile form, until the administration screens bring
// theirs: name, e-mail, phone and an optional new password, saved through the
// outbox road.
class ProfileStandIn : public QWidget {
public:
    ProfileStandIn()
    {
        setObjectName(u"profilePage"_s);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(new PageHeader(u"ملفي الشخصي"_s, {}, {}, this));
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (m_view)
            return;
        PanelData &data = AppServices::of(this).data();
        m_view = new ApiView(data,
                             {.path = u"/admin/profile"_s,
                              .build = [gateway = &data](const Json &content, ApiView &view) -> QWidget * {
                                  const Json admin = JsonRead::obj(content, "admin");
                                  Json initial = Json::object();
                                  for (const char *key : {"name", "email", "phone"})
                                      initial[key] = JsonRead::str(admin, key).toStdString();
                                  auto *form = new FormPanel(
                                      {.fields = {{.key = u"name"_s, .label = u"الاسم"_s, .required = true},
                                                  {.key = u"email"_s, .label = u"البريد الإلكتروني"_s,
                                                   .type = FieldType::email, .required = true},
                                                  {.key = u"phone"_s, .label = u"الهاتف"_s},
                                                  {.key = u"password"_s, .label = u"كلمة مرور جديدة (اتركها فارغة للإبقاء)"_s,
                                                   .type = FieldType::password}},
                                       .initial = initial,
                                       .onSubmit = [gateway](Json values) {
                                           return gateway->submit(u"POST"_s, u"/admin/profile"_s, u"تحديث الملف الشخصي"_s,
                                                              std::move(values));
                                       }},
                                      nullptr);
                                  form->setObjectName(u"profileForm"_s);
                                  auto *card = new ZvCard(form, QMargins(16, 16, 16, 16), {}, &view);
                                  card->setMaximumWidth(860);
                                  card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
                                  auto *holder = new QWidget(&view);
                                  auto *column = new QVBoxLayout(holder);
                                  column->setContentsMargins(24, 0, 24, 24);
                                  // Up to 860 pixels wide from the start side; the rest stays free.
                                  auto *row = new QHBoxLayout;
                                  row->addWidget(card, 1);
                                  row->addStretch(0);
                                  column->addLayout(row);
                                  column->addStretch();
                                  return holder;
                              },
                              // What was typed stays across reloads.
                              .update = [](QWidget *, const Json &) {}},
                             this);
        static_cast<QVBoxLayout *>(layout())->addWidget(m_view, 1);
    }

private:
    QPointer<ApiView> m_view;
};

} // namespace

QWidget *companiesPage() { return standIn(u"الشركات"_s, u"/admin/companies"_s, false); }
QWidget *adminsPage() { return standIn(u"المديرون"_s, u"/admin/admins"_s, false); }
QWidget *rolesPage() { return standIn(u"الأدوار"_s, u"/admin/roles"_s, false); }
QWidget *subscriptionsPage() { return standIn(u"المشتركون"_s, u"/admin/subscriptions"_s, false); }
QWidget *companyRepresentativesPage() { return standIn(u"مناديب الشركة"_s, u"/admin/subscriptions"_s, false); }
QWidget *packagesPage() { return standIn(u"الباقات"_s, u"/admin/packages"_s, false); }
QWidget *notificationsPage() { return standIn(u"الإشعارات"_s, u"/admin/notifications"_s, true); }
QWidget *settingsPage()
{
    return new StandInPage(u"الإعدادات"_s,
                           {fixed(u"/admin/setting"_s, u"إعدادات عامة"_s),
                            fixed(u"/admin/setting/app-settings"_s, u"نصوص التطبيق"_s)},
                           false);
}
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
QWidget *profilePage() { return new ProfileStandIn; }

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

// The own company form of the signed-in administrator; until that screen
// exists the stand-in shows what its path answers.
QWidget *companyPage()
{
    return new StandInPage(u"بيانات الشركة"_s,
                           {{QString(), [](AppServices &services) {
                                 const auto &admin = services.auth().admin();
                                 if (!admin || !admin->companyId)
                                     return QString();
                                 return u"/admin/companies/"_s + QString::number(*admin->companyId) + u"/edit"_s;
                             }}},
                           false);
}

} // namespace section_pages
