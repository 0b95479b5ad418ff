/*
 * Keeps one table of reports, grouped by section, and turns it into a page of cards for one
 * subscriber. Each table entry pairs a title and icon with a builder function, so report pages are
 * created only when their card is pressed. The hub filters the table by the subscriber's kind
 * while it is constructed, and a pressed card passes the hub's gateway, id, name and kind to its
 * builder through openPage. The table is shared by all hubs and is not changed after it is built.
 */
#include "screens/analytics/analytics_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "models/paged.h"
#include "screens/analytics/catalog_reports.h"
#include "screens/analytics/dashboard_report.h"
#include "screens/analytics/operations_reports.h"
#include "screens/analytics/kit/report_page.h"
#include "screens/analytics/purchases_reports.h"
#include "screens/analytics/sales_reports.h"
#include "screens/analytics/subscriber_reports.h"
#include "services/query_string.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/controls/plain_label.h"
#include "widgets/frames/open_page.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"
#include "widgets/tables/auto_table.h"
#include "widgets/tables/resource_list.h"
#include "widgets/forms/record_save.h"

using namespace Qt::StringLiterals;

namespace analytics {
namespace {

// A report whose page is made from the subscription id alone.
template<typename Page>
Report report(QString title, QString icon, ReportAudience audience = ReportAudience::everyone)
{
    // The name and the kind are ignored here, so Page needs a constructor taking just the gateway
    // and the id.
    return {std::move(title), std::move(icon),
            [](PanelData &data, qint64 id, const QString &, bool) -> QWidget * { return new Page(data, id); }, audience};
}

// A row of the report table: its card is titled as its page.
Report row(QStringView key, QString icon, ReportAudience audience = ReportAudience::everyone)
{
    // A key that find does not know gives a card with an empty title, not a missing card.
    const SubscriberReportPage::Config *config = subscriber_reports::find(key);
    // The key is copied into a QString because the builder is stored in the table and a view would
    // not own its characters.
    return {config ? config->title : QString(), std::move(icon),
            [key = key.toString()](PanelData &data, qint64 id, const QString &, bool) -> QWidget * {
                return subscriber_reports::page(data, id, key);
            },
            audience};
}

// The overview report also shows the subscriber's name.
Report overview(QString title, QString icon)
{
    return {std::move(title), std::move(icon),
            [](PanelData &data, qint64 id, const QString &name, bool) -> QWidget * {
                return new AnalyticsDashboardPage(data, id, name);
            },
            ReportAudience::everyone};
}

QList<ReportSection> makeReports()
{
    using A = ReportAudience;
    // Order here is display order. Of the 15 reports a company representative gets 12 and an
    // ordinary one 14: the purchases section gives the former one card and the latter three.
    return {
        {u"نظرة عامة"_s, {overview(u"لوحة التحليلات"_s, u"outlined/insights"_s)}},
        {u"المبيعات"_s,
         {row(u"invoicesReport", u"outlined/receipt_long"_s),
          report<CustomersReportPage>(u"التجار"_s, u"outlined/groups"_s),
          report<RoutesReportPage>(u"جدول الزيارات"_s, u"outlined/route"_s),
          report<PromotionsReportPage>(u"العروض"_s, u"outlined/local_offer"_s),
          report<InvoicesStatsReportPage>(u"تقارير الفواتير"_s, u"outlined/summarize"_s)}},
        {u"المنتجات والمخزون"_s,
         {row(u"productsReportPage", u"outlined/sell"_s),
          row(u"stockReportPage", u"outlined/inventory_2"_s),
          row(u"unitsReport", u"filled/straighten"_s),
          row(u"productsStatsReportPage", u"outlined/summarize"_s)}},
        {u"المشتريات والمخازن"_s,
         {report<WarehouseReceiptsReportPage>(u"استلامات المخازن"_s, u"outlined/move_to_inbox"_s, A::companyRep),
          report<SuppliersReportPage>(u"الموردين"_s, u"outlined/local_shipping"_s, A::ordinaryRep),
          row(u"purchaseInvoicesReportPage", u"outlined/receipt"_s, A::ordinaryRep),
          row(u"purchasesStatsReportPage", u"outlined/summarize"_s, A::ordinaryRep)}},
        {u"الحركات المالية"_s, {row(u"transactionsReport", u"filled/swap_vert"_s)}},
    };
}

} // namespace

bool Report::visibleFor(bool isCompanyRep) const
{
    switch (audience) {
    case ReportAudience::everyone:
        return true;
    case ReportAudience::companyRep:
        return isCompanyRep;
    case ReportAudience::ordinaryRep:
        return !isCompanyRep;
    }
    // Reached only by a value outside the enumerators, which hides the report.
    return false;
}

namespace analytics_pages {

QString base(qint64 subscriptionId)
{
    return records::recordPath(u"/admin/subscriptions"_s, subscriptionId, u"/analytics"_s);
}

const QList<ReportSection> &_reports()
{
    // Built on the first call, and later calls return the same list, so pointers to its reports
    // stay valid while the hub uses them.
    static const QList<ReportSection> reports = makeReports();
    return reports;
}

} // namespace analytics_pages

// The base class is initialised before the members, so the title has already copied the name when
// it is moved into m_name.
AnalyticsHubPage::AnalyticsHubPage(PanelData &data, qint64 subscriptionId, QString name, bool isCompanyRep,
                                   QWidget *parent)
    : SubPage({.title = u"تحليل بيانات "_s + name, .subtitle = u"بيانات من آخر نسخة احتياطية رفعها المندوب"_s}, parent),
      m_data(data),
      m_subscriptionId(subscriptionId),
      m_name(std::move(name)),
      m_isCompanyRep(isCompanyRep)
{
    setObjectName(u"analyticsHubPage"_s);
    auto *body = new ScrollBody(0);
    QPointer<AnalyticsHubPage> self(this);
    for (const ReportSection &section : analytics_pages::_reports()) {
        // Collected before any widget is made, so a section with nothing for this kind leaves no
        // heading behind.
        QList<const Report *> shown;
        for (const Report &report : section.reports)
            if (report.visibleFor(m_isCompanyRep))
                shown << &report;
        if (shown.isEmpty())
            continue;

        QLabel *heading = widgets::plainLabel(section.title, ZV::titleLg());
        heading->setObjectName(u"hubSection"_s);
        body->add(heading);

        auto *cards = new QWidget;
        auto *flow = new FlowLayout(cards, 12, 12);
        flow->setContentsMargins(0, 8, 0, 24);
        for (const Report *report : shown) {
            auto *content = new QWidget;
            auto *row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(12);
            auto *icon = new QLabel;
            // Drawn at the page's pixel ratio at construction, to stay sharp at 24 logical pixels.
            icon->setPixmap(icons::pixmap(report->icon, ZV::primary, 24, devicePixelRatioF()));
            icon->setFixedSize(24, 24);
            row->addWidget(icon);
            QLabel *title = widgets::plainLabel(report->title, ZV::titleMd(), widgets::Wrap::words);
            row->addWidget(title, 1);

            const auto builder = report->builder;
            // The guard covers a press arriving after the hub is gone. The inner function copies
            // the id, name and kind and takes the gateway's own address, so building the report
            // does not touch the hub.
            auto *card = new ZvCard(content, QMargins(16, 16, 16, 16), [self, builder] {
                if (!self)
                    return;
                openPage(self, [builder, data = &self->m_data, id = self->m_subscriptionId, name = self->m_name,
                                companyRep = self->m_isCompanyRep] { return builder(*data, id, name, companyRep); });
            });
            card->setObjectName(report->title);
            // Margins, icon and gap take 16 + 24 + 12 + 16 = 68 of the 260 pixels, leaving the
            // title at most 192, hence its word wrapping.
            card->setFixedWidth(cardWidth);
            flow->addWidget(card);
            m_cards << card;
        }
        body->add(cards);
    }
    setBody(body);
}

} // namespace analytics

