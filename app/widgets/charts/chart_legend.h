#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class FlowLayout;

struct LegendEntry {
    QColor color;
    QString label;
};

// A chart's legend as the panel draws it: 10 by 10 rounded swatches, each with
// its label in small muted plain text, wrapping onto more lines when narrow.
class ChartLegend : public QWidget {
    Q_OBJECT
public:
    explicit ChartLegend(QList<LegendEntry> entries = {}, QWidget *parent = nullptr);

    void setEntries(QList<LegendEntry> entries);
    const QList<LegendEntry> &entries() const { return m_entries; }

private:
    FlowLayout *m_flow;
    QList<LegendEntry> m_entries;
};
