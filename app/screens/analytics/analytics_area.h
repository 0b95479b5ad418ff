#pragma once

// The analytics area as the other areas see it: the hub of one subscriber's
// reports, which a subscription opens. Another area includes this header only,
// never one of the area's own.
#include "screens/analytics/analytics_pages.h"
