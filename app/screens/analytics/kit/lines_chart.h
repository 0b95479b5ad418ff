#pragma once

#include <QList>
#include <QPointF>

#include "screens/analytics/kit/series_chart.h"

class QAreaSeries;
class QCategoryAxis;
class QLineSeries;

namespace analytics {

// One curved line per series through (index, value) for every value, also past
// the labels (those points have no label below), 3 pixels wide in the series'
// colour, over the area below it in that colour at 15 % opacity. A series of
// one value is drawn as a dot. The curve is computed here and handed to Qt
// Charts as a polyline, so the line and its area follow the same path.
class LinesChart : public SeriesChart {
    Q_OBJECT
public:
    static constexpr double smoothness = 0.35;
    static constexpr qreal lineWidth = 3;
    static constexpr double areaOpacity = 0.15;

    LinesChart(QStringList labels, QList<ChartSeries> series, int height = defaultHeight, QWidget *parent = nullptr);

    // The x range of the plot: from 0 to the last index of the labels or of the
    // longest series, whichever is further.
    std::pair<double, double> xRange() const;
    // The bottom labels per whole x as the axis holds them (thinned when they
    // would overlap); empty texts for x past the labels.
    QStringList pointLabels() const;
    QList<QLineSeries *> lines() const { return m_lines; }
    QList<QAreaSeries *> areas() const { return m_areas; }

    // The curve through the points: between neighbours a cubic whose control
    // points lie `smoothness` of the way along the neighbours' chord, sampled
    // `samples` times per segment. It passes through every point; fewer than
    // two points are returned as they are.
    static QList<QPointF> curve(const QList<QPointF> &points, double smoothness, int samples);

private:
    void relabel();

    QList<QLineSeries *> m_lines;
    QList<QAreaSeries *> m_areas;
    QCategoryAxis *m_points;
    double m_lastX = 0;
    int m_thinning = 0;
};

} // namespace analytics
