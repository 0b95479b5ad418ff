#pragma once

#include <QString>

class AppServices;
class PanelData;
class QWidget;
struct AppSection;

// The pages the sidebar's sections open, by the page key of their registry
// record (core/app_sections): the one place that ties a section to a screen.
// Each call builds a new page over the panel's services, which must outlive it,
// and the page starts its load then; the caller owns it. Sections whose screens are
// not built yet open a stand-in that shows the section's server answer.
namespace section_pages {

// The page of a section of the registry. A key without a page (a programming
// fault) gives a page that shows only the section's title.
QWidget *pageFor(const AppSection &section, AppServices &services);

// Whether the key has a page of its own.
bool hasPage(const QString &key);

// The stock documents of one type ("receipt", "handover", "custody_return").
QWidget *documentsPage(const QString &type, AppServices &services);

// The shell's own entry "ملفي الشخصي", not a section of the registry.
QWidget *profilePage(PanelData &data);

} // namespace section_pages
