#include "screens/analytics/kit/lines_chart.h"

#include <algorithm>
#include <cmath>

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QLineSeries>

#include "theme/ds/zv.h"
#include "widgets/charts/axis_labels.h"
#include "widgets/charts/chart_axes.h"
#include "widgets/charts/chart_view.h"

namespace analytics {

namespace {

// Enough samples for a smooth curve, but never more than a few thousand points
// in all: a long series is nearly straight between its neighbours anyway.
int samplesFor(qsizetype points)
{
    if (points < 2)
        return 1;
    return int(std::clamp<qsizetype>(2400 / points, 1, 12));
}

} // namespace

QList<QPointF> LinesChart::curve(const QList<QPointF> &points, double smoothness, int samples)
{
    if (points.size() < 2)
        return points;
    samples = std::max(1, samples);
    QList<QPointF> path;
    path.reserve((points.size() - 1) * samples + 1);
    path << points.first();
    QPointF lead(0, 0);   // the tangent step leaving the previous point
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF &previous = points[i - 1];
        const QPointF &current = points[i];
        const QPointF &next = points[std::min(i + 1, points.size() - 1)];
        const QPointF control1 = previous + lead;
        lead = (next - previous) / 2 * smoothness;
        const QPointF control2 = current - lead;
        for (int s = 1; s <= samples; ++s) {
            const double t = double(s) / samples;
            const double u = 1 - t;
            path << previous * (u * u * u) + control1 * (3 * u * u * t) + control2 * (3 * u * t * t) + current * (t * t * t);
        }
    }
    return path;
}

LinesChart::LinesChart(QStringList labels, QList<ChartSeries> series, int height, QWidget *parent)
    : SeriesChart(std::move(labels), std::move(series), height, parent)
    , m_points(new QCategoryAxis)
{
    setObjectName(QStringLiteral("linesChart"));
    // A series without values draws no line; the axes and the grid are drawn all the same.
    double min = 0;
    double max = 0;
    qsizetype longest = 0;
    QChart *plot = chartView()->chart();
    for (const ChartSeries &one : this->series()) {
        longest = std::max(longest, one.values.size());
        QList<QPointF> points;
        points.reserve(one.values.size());
        for (qsizetype j = 0; j < one.values.size(); ++j) {
            points << QPointF(double(j), one.values[j]);
            min = std::min(min, one.values[j]);
            max = std::max(max, one.values[j]);
        }
        const QList<QPointF> path = curve(points, smoothness, samplesFor(points.size()));

        auto *upper = new QLineSeries;
        upper->replace(path);
        auto *area = new QAreaSeries(upper);
        upper->setParent(area);
        QColor fill = one.color;
        fill.setAlphaF(float(areaOpacity));
        area->setBrush(fill);
        area->setPen(Qt::NoPen);
        plot->addSeries(area);
        m_areas << area;

        auto *line = new QLineSeries;
        line->replace(path);
        line->setPen(QPen(one.color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (points.size() == 1) {
            line->setPointsVisible(true);
            line->setMarkerSize(lineWidth * 2);
            line->setColor(one.color);
            line->setBrush(one.color);
        }
        plot->addSeries(line);
        m_lines << line;
    }
    m_lastX = double(std::max(this->labels().size(), longest) - 1);
    // The last point sits on the plot's right edge and its label is centred
    // there: keep room for half of the widest label so it is not cut off.
    const double widest = chart_axes::widestLabel(this->labels(), ZV::labelMd().font());
    QMargins strips = chartView()->labelStrips();
    strips.setRight(std::max(strips.right(), int(std::ceil(widest / 2)) + 2));
    chartView()->setLabelStrips(strips);
    setValueSpan(min, max);
    addAxis(m_points, Qt::AlignBottom);
    drawBottomLabels(m_points, [this](int index, const QRectF &plot) {
        const auto [first, last] = xRange();
        return plot.left() + (double(index) - first) / (last - first) * plot.width();
    });
    connect(chartView(), &ChartView::plotAreaChanged, this, [this] { relabel(); });
    relabel();
}

std::pair<double, double> LinesChart::xRange() const
{
    // A single x still needs a span to be drawn: the dot sits in the middle.
    if (m_lastX <= 0)
        return {-0.5, 0.5};
    return {0, m_lastX};
}

QStringList LinesChart::pointLabels() const
{
    return m_points ? m_points->categoriesLabels() : QStringList();
}

void LinesChart::relabel()
{
    const auto [first, last] = xRange();
    bottomLabels()->relayout();
    const int step = bottomLabels()->step();
    if (step == m_thinning)
        return;
    m_thinning = step;
    const QStringList shown = chart_axes::thinned(labels(), step);
    // Past a few dozen labels, a tick only where a label shows: the axis lays
    // out the text of every tick, which for a year of days costs more than the
    // whole page.
    constexpr qsizetype everyTickUpTo = 62;
    const qsizetype stride = labels().size() > everyTickUpTo ? step : 1;
    QList<double> ticks;
    for (qsizetype i = 0; i < labels().size(); i += stride)
        ticks << double(i);
    chart_axes::setValueLabels(m_points, ticks, [&shown](double x) { return shown.value(qsizetype(x)); });
    m_points->setRange(first, last);
}

} // namespace analytics
