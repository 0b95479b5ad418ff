#pragma once

#include <functional>
#include <utility>

#include <QList>
#include <QString>

class AppServices;
class QWidget;
struct AppSection;

// A page that a section of the sidebar opens: built from the section's registry
// record (core/app_sections) and the panel's services, which must outlive it;
// the caller owns the page, which starts its load then.
using PageFactory = std::function<QWidget *(const AppSection &, AppServices &)>;

// An area's pages by the page key of their sections' records. Each area's entry
// header hands out its own, and the shell joins them (section_pages), so the
// page classes stay inside their areas.
using PageTable = QList<std::pair<QString, PageFactory>>;

namespace page_table {

// The factory of a page built over the services alone.
template<typename Page>
PageFactory over()
{
    return [](const AppSection &, AppServices &services) -> QWidget * { return new Page(services); };
}

// The factory of a page built over the gateway alone. The services are taken
// generically so that this header needs no more than the container's name: the
// call is compiled in the area's table, which includes the container.
template<typename Page>
PageFactory overData()
{
    return [](const AppSection &, auto &services) -> QWidget * { return new Page(services.data()); };
}

} // namespace page_table
