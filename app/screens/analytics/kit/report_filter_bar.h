#pragma once

#include "screens/analytics/kit/report_page.h"
#include "widgets/forms/filter_bar.h"

namespace analytics {

using ::FilterField;
using ::FilterKind;

// The filter bar of a report: the panel's filter bar with dates that can only
// be picked (the calendar opens on today, from 1 January 2020 to 1 January of
// next year), kept across the page's answers. Its fields, the typed texts and
// held choices are made once from the query it was first built with; a later
// answer hands it its new options and query, never new values.
class FilterBar : public ::FilterBar, public KeptItem {
    Q_OBJECT
public:
    FilterBar(QList<FilterField> fields, ReportQuery query, QWidget *parent = nullptr);

    // Takes a new bar's options and query handle; what the fields hold stays.
    bool adopt(QWidget *fresh) override;
};

} // namespace analytics
