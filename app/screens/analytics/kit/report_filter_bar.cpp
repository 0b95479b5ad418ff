#include "screens/analytics/kit/report_filter_bar.h"

namespace analytics {

FilterBar::FilterBar(QList<FilterField> fields, ReportQuery query, QWidget *parent)
    : ::FilterBar(std::move(fields), std::move(query), DateEntry::picked, parent)
{
}

void FilterBar::adopt(QWidget *fresh)
{
    auto *other = qobject_cast<FilterBar *>(fresh);
    if (!other)
        return;
    setFields(other->fields());
    setQuery(other->query());
}

void FilterBar::setQuery(const ReportQuery &query)
{
    ::FilterBar::setQuery(query);
}

} // namespace analytics
