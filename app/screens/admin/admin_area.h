#pragma once

#include "widgets/frames/page_table.h"

class PanelData;
class QWidget;

// The administration area as the other areas see it: the pages the sidebar's
// sections open (administrators, roles, companies and subscriptions, packages,
// notifications and settings, the app icons and the logs), and the profile.
// Another area includes this header only; the pages' classes stay inside the area.
namespace admin {

// The sections' pages this area builds, by page key.
const PageTable &sectionPages();

// The shell's own entry "ملفي الشخصي", not a section of the registry: the
// signed-in administrator's profile over the gateway, which must outlive it.
// The caller owns the page.
QWidget *profilePage(PanelData &data);

} // namespace admin
