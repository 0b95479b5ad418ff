#pragma once

// The administration area as the other areas see it: the pages the sidebar's
// sections open (administrators, roles, companies and subscriptions, packages,
// notifications and settings, the app icons, the profile and the logs).
// Another area includes this header only, never one of the area's own.
#include "screens/admin/admin_pages.h"
#include "screens/admin/app_icons_page.h"
#include "screens/admin/company_pages.h"
#include "screens/admin/package_pages.h"
#include "screens/admin/platform_pages.h"
#include "screens/admin/roles_pages.h"
#include "screens/admin/subscriptions_pages.h"
