#include "screens/shell/section_pages.h"

#include <QHash>
#include <QVBoxLayout>
#include <QWidget>

#include "core/app_sections.h"
#include "providers/app_services.h"
#include "screens/admin/admin_area.h"
#include "screens/inventory/inventory_area.h"
#include "screens/purchasing/purchasing_area.h"
#include "widgets/frames/page_header.h"

using namespace Qt::StringLiterals;

namespace section_pages {
namespace {

// The page of a section whose page key has no page here, a programming fault
// that the section table's test catches: its title alone, so that the section
// still opens and says where the user is.
class StandInPage : public QWidget {
public:
    explicit StandInPage(const QString &title)
    {
        setObjectName(u"standIn"_s);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(new PageHeader(title, {}, {}, this));
        layout->addStretch(1);
    }
};

// Page key → page: the areas' tables, joined once.
const QHash<QString, PageFactory> &pageTable()
{
    static const QHash<QString, PageFactory> table = [] {
        QHash<QString, PageFactory> joined;
        for (const PageTable *area : areaTables())
            for (const auto &[key, factory] : *area)
                joined.insert(key, factory);
        return joined;
    }();
    return table;
}

} // namespace

QList<const PageTable *> areaTables()
{
    return {&admin::sectionPages(), &inventory::sectionPages(), &purchasing::sectionPages()};
}

QWidget *pageFor(const AppSection &section, AppServices &services)
{
    const auto &table = pageTable();
    const auto factory = table.constFind(section.page);
    if (factory == table.cend())
        return new StandInPage(section.title);
    return (*factory)(section, services);
}

bool hasPage(const QString &key)
{
    return pageTable().contains(key);
}

QWidget *profilePage(PanelData &data) { return admin::profilePage(data); }

} // namespace section_pages
