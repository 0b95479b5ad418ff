#pragma once

#include "screens/analytics/kit/series_chart.h"

class QBarCategoryAxis;
class QBarSeries;
class QGraphicsItem;
class QPainter;
class QVariantAnimation;

namespace analytics {

// Grouped bars: one group per label at x = its index, one bar per series in
// series order, the series' value at that index or 0 when it has fewer; values
// past the labels are not drawn. Bars are 18 pixels wide for one series and 10
// for more, 2 pixels apart within a group, with corners rounded by 3 pixels;
// they grow from 0 over 150 ms. Qt Charts draws only square bars, so the bar
// series stays in the chart, unseen, for the axes and the bars are painted over
// it (narrower when the groups would not fit their slots).
class BarsChart : public SeriesChart {
    Q_OBJECT
public:
    static constexpr qreal singleBar = 18;
    static constexpr qreal groupedBar = 10;
    static constexpr qreal barGap = 2;
    static constexpr qreal cornerRadius = 3;

    BarsChart(QStringList labels, QList<ChartSeries> series, int height = defaultHeight, QWidget *parent = nullptr);

    // The values drawn per series: padded with 0 or cut to the labels.
    const QList<QList<double>> &drawnValues() const { return m_drawn; }
    qreal barPixels() const;
    // The width one bar has in the plot now.
    qreal drawnBarWidth() const;
    // The bars as painted at full height, in the chart's coordinates: for each
    // series, one rectangle per label (empty for a value of 0).
    QList<QList<QRectF>> barRects() const { return barRectsAt(1.0); }
    // The bottom labels as the axis holds them (thinned when they would overlap).
    QStringList groupLabels() const;
    // Null while the empty text shows.
    QBarSeries *barSeries() const { return m_bars; }

    static QList<QList<double>> padded(const QStringList &labels, const QList<ChartSeries> &series);

private:
    void relabel();
    QList<QList<QRectF>> barRectsAt(qreal grown) const;
    void paintBars(QPainter *painter) const;

    QList<QList<double>> m_drawn;
    QBarSeries *m_bars;
    QBarCategoryAxis *m_groups;
    QGraphicsItem *m_painted = nullptr;
    QVariantAnimation *m_grow = nullptr;
    int m_thinning = 0;
};

} // namespace analytics
