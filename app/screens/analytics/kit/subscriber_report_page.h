#pragma once

#include <QString>
#include <QtGlobal>

#include "screens/analytics/kit/report_page.h"
#include "widgets/frames/sub_page.h"

namespace analytics {

// One report of a subscriber, opened over the analytics hub: a SubPage with the
// report's title whose body is a ReportPage, over `data`, of a path under the subscriber's
// analytics ("/admin/subscriptions/{id}/analytics" + `suffix`).
class SubscriberReportPage : public SubPage {
    Q_OBJECT
public:
    // What a report declares.
    struct Report {
        QString objectName;
        QString title;
        QString suffix;
        ReportPage::Builder builder;
    };

    SubscriberReportPage(PanelData &data, qint64 subscriptionId, Report report, QWidget *parent = nullptr);

    qint64 subscriptionId() const { return m_subscriptionId; }
    ReportPage *report() const { return m_report; }

private:
    qint64 m_subscriptionId;
    ReportPage *m_report;
};

} // namespace analytics
