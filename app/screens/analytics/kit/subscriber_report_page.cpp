#include "screens/analytics/kit/subscriber_report_page.h"

#include "screens/analytics/analytics_pages.h"

namespace analytics {

SubscriberReportPage::SubscriberReportPage(qint64 subscriptionId, const QString &title, const QString &suffix,
                                           ReportPage::Builder builder, QWidget *parent)
    : SubPage({.title = title}, parent)
    , m_subscriptionId(subscriptionId)
    , m_report(new ReportPage(title, analytics_pages::base(subscriptionId) + suffix, std::move(builder)))
{
    setBody(m_report);
}

} // namespace analytics
