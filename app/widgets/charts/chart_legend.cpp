/*
 * Rebuilds a wrapping row of swatch and label pairs whenever the entries differ from those shown,
 * and hides the whole legend when there are none. The constructor goes through setEntries too, so
 * both paths build alike.
 */
#include "widgets/charts/chart_legend.h"

#include <QHBoxLayout>

#include "theme/ds/zv.h"
#include "widgets/charts/legend_swatch.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/flow_layout.h"

ChartLegend::ChartLegend(QList<LegendEntry> entries, QWidget *parent)
    : QWidget(parent), m_flow(new FlowLayout(this, 16, 8))
{
    setObjectName(QStringLiteral("chartLegend"));
    m_flow->setContentsMargins(0, 0, 0, 0);
    setEntries(std::move(entries));
}

void ChartLegend::setEntries(QList<LegendEntry> entries)
{
    const auto same = [](const LegendEntry &a, const LegendEntry &b) { return a.color == b.color && a.label == b.label; };
    // The count check lets an empty list through even when m_entries is already empty; otherwise a
    // legend built without entries would return here and miss the setVisible call that hides it.
    if (m_flow->count() > 0 && std::equal(entries.cbegin(), entries.cend(), m_entries.cbegin(), m_entries.cend(), same))
        return;
    m_entries = std::move(entries);
    while (QLayoutItem *item = m_flow->takeAt(0)) {
        // Taking an item out of the layout leaves its widget a child of the legend, so the widget
        // is deleted separately, once control is back in the event loop.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const LegendEntry &entry : std::as_const(m_entries)) {
        auto *item = new QWidget(this);
        auto *row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new LegendSwatch(entry.color, item), 0, Qt::AlignVCenter);
        row->addWidget(new ElidedLabel(entry.label, ZV::bodySm(), 1, item), 0, Qt::AlignVCenter);
        m_flow->addWidget(item);
    }
    setVisible(!m_entries.isEmpty());
}
