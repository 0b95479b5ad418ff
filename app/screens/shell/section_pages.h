#pragma once

#include <QList>
#include <QString>

#include "widgets/frames/page_table.h"

class PanelData;

// The pages the sidebar's sections open, by the page key of their registry
// record (core/app_sections), from the tables of the areas that build them.
// Each call builds a new page over the panel's services, which must outlive it,
// and the page starts its load then; the caller owns it. Sections whose screens are
// not built yet open a stand-in that shows the section's server answer.
namespace section_pages {

// The page of a section of the registry. A key without a page (a programming
// fault) gives a page that shows only the section's title.
QWidget *pageFor(const AppSection &section, AppServices &services);

// Whether the key has a page of its own.
bool hasPage(const QString &key);

// The areas' tables of pages, in the order they are joined; a key is in one
// table only.
QList<const PageTable *> areaTables();

// The shell's own entry "ملفي الشخصي", not a section of the registry.
QWidget *profilePage(PanelData &data);

} // namespace section_pages
