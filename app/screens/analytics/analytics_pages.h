#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QtGlobal>

#include "widgets/frames/sub_page.h"

class PanelData;
class ZvCard;

namespace analytics {

// Who a report is offered to: every subscriber, only a company's representative
// (stock comes from the company's warehouses), or only an ordinary one (buys
// from suppliers).
enum class ReportAudience { everyone, companyRep, ordinaryRep };

// One card of the hub and the page it opens, over the gateway the hub holds.
struct Report {
    QString title;
    QString icon;   // an icons:: name, with its style folder ("outlined/insights")
    std::function<QWidget *(PanelData &data, qint64 subscriptionId, const QString &name, bool isCompanyRep)> builder;
    ReportAudience audience = ReportAudience::everyone;

    bool visibleFor(bool isCompanyRep) const;
};

struct ReportSection {
    QString title;
    QList<Report> reports;
};

namespace analytics_pages {

// The analytics base of a subscriber: "/admin/subscriptions/{id}/analytics".
QString base(qint64 subscriptionId);

// Every report a subscriber may have, by section, in display order. Built once.
const QList<ReportSection> &_reports();

} // namespace analytics_pages

// The entry to one subscriber's reports: cards by section, those of the
// subscriber's kind only; a card opens its report, over `data`, on top. Makes
// no request.
class AnalyticsHubPage : public SubPage {
    Q_OBJECT
public:
    static constexpr int cardWidth = 260;

    AnalyticsHubPage(PanelData &data, qint64 subscriptionId, QString name, bool isCompanyRep, QWidget *parent = nullptr);

    qint64 subscriptionId() const { return m_subscriptionId; }
    QString name() const { return m_name; }
    bool isCompanyRep() const { return m_isCompanyRep; }
    // The cards shown, in display order; each one's object name is its title.
    QList<ZvCard *> cards() const { return m_cards; }

private:
    PanelData &m_data;
    qint64 m_subscriptionId;
    QString m_name;
    bool m_isCompanyRep;
    QList<ZvCard *> m_cards;
};

} // namespace analytics
