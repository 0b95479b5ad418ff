/*
 * Wraps a ReportPage as the body of a titled sub page for one subscriber. The constructor for a
 * table row turns its Config into a Report and delegates, so the path and the body are set up in
 * one place.
 */
#include "screens/analytics/kit/subscriber_report_page.h"

#include "screens/analytics/analytics_pages.h"

namespace analytics {

// Only the builder is moved out of report: the object name is still read in the body below.
SubscriberReportPage::SubscriberReportPage(PanelData &data, qint64 subscriptionId, Report report, QWidget *parent)
    : SubPage({.title = report.title}, parent)
    , m_subscriptionId(subscriptionId)
    , m_report(new ReportPage(data, report.title, analytics_pages::base(subscriptionId) + report.suffix, std::move(report.builder)))
{
    setObjectName(report.objectName);
    setBody(m_report);
}

// The builder copies the row's items function and the day, so config may go away, but Scope refers
// to data, which must outlive the page.
SubscriberReportPage::SubscriberReportPage(PanelData &data, qint64 subscriptionId, const Config &config,
                                           const QDate &today, QWidget *parent)
    : SubscriberReportPage(data, subscriptionId,
                           {.objectName = config.key,
                            .title = config.title,
                            .suffix = config.suffix,
                            .builder =
                                [items = config.items, scope = Scope{data, subscriptionId, today}](
                                    QWidget *context, const Json &json, const ReportQuery &query) {
                                    return items(scope, context, json, query);
                                }},
                           parent)
{
}

} // namespace analytics
