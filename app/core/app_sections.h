#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

class QWidget;
struct Admin;

// Who may see a section apart from its permissions.
enum class Audience { everyone, appAdmin, company };

// One sidebar entry. The title is the section's identity everywhere: sidebar
// label, the key the shell opens it and hangs badges by, the warm-path key and
// the label the dashboard hands back to open it.
struct AppSection {
    QString title;
    QString icon;                          // Material "round" icon name
    std::function<QWidget *()> builder;    // a new page each call; the caller owns it
    QStringList permissions;               // any one suffices; empty: none needed
    Audience audience = Audience::everyone;
    std::optional<QString> requiredRole;   // replaces audience and permissions when set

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
