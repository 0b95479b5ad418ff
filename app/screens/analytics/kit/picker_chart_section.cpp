/*
 * Ties a row of drop-downs to one JSON chart. The constructor fills m_picks while it builds the
 * row, makes the first query from those picks and only then creates the fetch, so that order
 * matters. Later a pick, made in a box or through setPick, lands in m_picks, and refetch hands the
 * fetch a query worked out anew from it. adopt takes the same path with a new declaration and the
 * old picks.
 */
#include "screens/analytics/kit/picker_chart_section.h"

#include <algorithm>

#include <QHBoxLayout>

#include "screens/analytics/kit/pickers.h"

using namespace Qt::StringLiterals;

namespace analytics {

namespace {

int startOf(PickerKind kind, const QDate &today)
{
    switch (kind) {
    case PickerKind::year:
        return today.year();
    case PickerKind::month:
        return today.month();
    case PickerKind::monthOrAll:
        // 0 is the value MonthPicker gives its entry for all months.
        return 0;
    }
    return 0;
}

bool samePickers(const QList<ChartPicker> &a, const QList<ChartPicker> &b)
{
    // The form with both ends also compares lengths, so lists of different size are unequal; the
    // order of the pickers counts too.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const ChartPicker &x, const ChartPicker &y) { return x.kind == y.kind && x.key == y.key; });
}

} // namespace

QWidget *PickerChartSection::pickerRow(const Config &config, Picks &picks, const QDate &today,
                                       PickerChartSection *section, QList<PickerBox *> &boxes)
{
    if (config.pickers.isEmpty())
        return nullptr;
    auto *row = new QWidget;
    row->setObjectName(u"chartPickers"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (const ChartPicker &one : config.pickers) {
        const int start = startOf(one.kind, today);
        picks.insert(one.key, start);
        const QString key = one.key;
        // The section is built after its title row: picks reach it through a
        // pointer that is set before any pick can be made.
        auto changed = [section, key](int value) { section->setPick(key, value); };
        PickerBox *box = nullptr;
        if (one.kind == PickerKind::year)
            box = new YearPicker(start, changed, key, today);
        else
            box = new MonthPicker(start, changed, key, one.kind == PickerKind::monthOrAll);
        boxes << box;
        layout->addWidget(box);
    }
    return row;
}

// The base is initialised before m_config, so the title is read before config is moved from.
PickerChartSection::PickerChartSection(PanelData &data, Config config, const QDate &today, QWidget *parent)
    : SectionCard(config.title, nullptr, nullptr, parent), m_config(std::move(config))
{
    setObjectName(u"pickerChartSection"_s);
    const QDate day = today.isValid() ? today : QDate::currentDate();
    if (QWidget *row = pickerRow(m_config, m_picks, day, this, m_boxes))
        setTrailing(row);
    m_fetch = new JsonFetch(data, m_config.path, currentQuery(), m_config.builder);
    setContent(m_fetch);
}

Query PickerChartSection::currentQuery() const
{
    return m_config.query ? m_config.query(m_picks) : Query{};
}

void PickerChartSection::setPick(const QString &key, int value)
{
    // Unknown keys are dropped, so the picks hold just the declared pickers' keys.
    if (!m_picks.contains(key))
        return;
    m_picks.insert(key, value);
    // A pick made in the box finds the box already on the value. A pick made from code moves the
    // box, which does not call back, so there is no loop.
    if (PickerBox *box = picker(key); box && box->value() != value)
        box->setValue(value);
    refetch();
}

PickerBox *PickerChartSection::picker(const QString &key) const
{
    for (PickerBox *box : m_boxes)
        if (box->objectName() == key)
            return box;
    return nullptr;
}

void PickerChartSection::refetch()
{
    m_fetch->setRequest(m_config.path, currentQuery(), m_config.builder);
}

bool PickerChartSection::adopt(QWidget *fresh)
{
    auto *twin = qobject_cast<PickerChartSection *>(fresh);
    if (!twin || twin->m_config.title != m_config.title || !samePickers(twin->m_config.pickers, m_config.pickers))
        return false;
    // The query rule gets the picks as an argument, so the copied one works on this section's
    // picks, not the twin's.
    m_config.path = twin->m_config.path;
    m_config.query = twin->m_config.query;
    m_config.builder = twin->m_config.builder;
    refetch();
    return true;
}

} // namespace analytics
