#pragma once

#include "screens/analytics/kit/series_chart.h"

class QBarCategoryAxis;
class QBarSeries;

namespace analytics {

// Grouped bars: one group per label at x = its index, one bar per series in
// series order, the series' value at that index or 0 when it has fewer; values
// past the labels are not drawn. Bars are 18 pixels wide for one series and 10
// for more, drawn with a 1-pixel border in the card's colour so that the bars
// of a group stand apart.
class BarsChart : public SeriesChart {
    Q_OBJECT
public:
    static constexpr qreal singleBar = 18;
    static constexpr qreal groupedBar = 10;

    BarsChart(QStringList labels, QList<ChartSeries> series, int height = defaultHeight, QWidget *parent = nullptr);

    // The values drawn per series: padded with 0 or cut to the labels.
    const QList<QList<double>> &drawnValues() const { return m_drawn; }
    qreal barPixels() const;
    // The width one bar has in the plot now.
    qreal drawnBarWidth() const;
    // The bottom labels as the axis holds them (thinned when they would overlap).
    QStringList groupLabels() const;
    // Null while the empty text shows.
    QBarSeries *barSeries() const { return m_bars; }

    static QList<QList<double>> padded(const QStringList &labels, const QList<ChartSeries> &series);

private:
    void relabel();

    QList<QList<double>> m_drawn;
    QBarSeries *m_bars;
    QBarCategoryAxis *m_groups;
    int m_thinning = 0;
};

} // namespace analytics
