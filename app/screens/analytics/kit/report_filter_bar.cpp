/*
 * Lets a filter bar already on a report page take over the fields and query of a newly built one,
 * refusing widgets of another type.
 */
#include "screens/analytics/kit/report_filter_bar.h"

namespace analytics {

FilterBar::FilterBar(QList<FilterField> fields, ReportQuery query, QWidget *parent)
    : ::FilterBar(std::move(fields), std::move(query), DateEntry::picked, parent)
{
}

bool FilterBar::adopt(QWidget *fresh)
{
    auto *other = qobject_cast<FilterBar *>(fresh);
    if (!other)
        return false;
    setFields(other->fields());
    setQuery(other->query());
    return true;
}

} // namespace analytics
