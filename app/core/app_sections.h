#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

struct Admin;

// Who may see a section apart from its permissions.
enum class Audience { everyone, appAdmin, company };

// One sidebar entry, declared once: everything the shell, the warm-up and the
// screens need to know of it. The title is the section's identity everywhere:
// sidebar label, the key the shell opens it and hangs badges by, and the label
// the dashboard hands back to open it. The page is named by a key that the
// screens layer maps to the page it builds (section_pages::pageFor), so the
// registry stays data and knows no screens.
struct AppSection {
    QString title;
    QString icon;                          // Material "round" icon name
    QString page;                          // key of the page it opens
    QString pageArgument;                  // what that page is of (a document type, a kind of place), or empty
    QStringList permissions;               // any one suffices; empty: none needed
    Audience audience = Audience::everyone;
    std::optional<QString> requiredRole;   // replaces audience and permissions when set
    QStringList warmPaths;                 // fetched by the offline warm-up; "ajax:" marks a partial load

    bool visibleTo(const Admin &admin) const;
};

struct SectionGroup {
    QString title;
    std::vector<AppSection> sections;

    // The sections visible to the administrator, in display order.
    std::vector<AppSection> visibleTo(const Admin &admin) const;
};

namespace app_sections {

// A fresh copy of the registry, in sidebar order.
std::vector<SectionGroup> buildSectionGroups();

// The paths the offline warm-up fetches for the administrator, each once, in
// order; "ajax:" marks a partial load.
QStringList warmPathsFor(const Admin &admin);

} // namespace app_sections
