/*
 * Turns the area's one entry call into a newly allocated hub page without a parent.
 */
#include "screens/analytics/analytics_area.h"

#include "screens/analytics/analytics_pages.h"

namespace analytics {

QWidget *hubPage(PanelData &data, qint64 subscriptionId, QString name, bool isCompanyRep)
{
    return new AnalyticsHubPage(data, subscriptionId, std::move(name), isCompanyRep);
}

} // namespace analytics
