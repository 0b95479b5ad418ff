/*
 * Draws grouped bars with rounded corners over a Qt chart. A fully transparent QBarSeries gives
 * the chart its domain and maps values to pixels, while an item above the plot paints the visible
 * bars from rectangles computed here. The constructor evens out the data, sets up axes and labels
 * and starts a short growth animation. Later changes of the plot area repaint the bars and renew
 * the labels. Bars, sets and colours are matched by index, so their order must stay the same.
 */
#include "screens/analytics/kit/bars_chart.h"

#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsItem>
#include <QPainter>
#include <QVariantAnimation>

#include "theme/ds/zv.h"
#include "widgets/charts/axis_labels.h"
#include "widgets/charts/chart_axes.h"
#include "widgets/charts/chart_view.h"

namespace analytics {

namespace {

// The painted bars: an item of the chart over its plot, drawn by the chart.
class PaintedBars : public QGraphicsItem {
public:
    PaintedBars(QChart *chart, std::function<void(QPainter *)> paint)
        : QGraphicsItem(chart), m_chart(chart), m_paint(std::move(paint))
    {
        // Above the grid and the (unseen) bar series.
        setZValue(100);
        setAcceptedMouseButtons(Qt::NoButton);
    }

    // The one pixel margin leaves room for antialiased edges and equals the clip used in
    // paintBars; change the two together.
    QRectF boundingRect() const override { return m_chart->plotArea().adjusted(-1, -1, 1, 1); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override { m_paint(painter); }
    void moved()
    {
        prepareGeometryChange();
        update();
    }

private:
    QChart *m_chart;
    std::function<void(QPainter *)> m_paint;
};

} // namespace

// Gives each series exactly one value per label. With three labels, 5, 7 becomes 5, 7, 0 and 1, 2,
// 3, 4 becomes 1, 2, 3.
QList<QList<double>> BarsChart::padded(const QStringList &labels, const QList<ChartSeries> &series)
{
    QList<QList<double>> drawn;
    for (const ChartSeries &one : series) {
        QList<double> values = one.values.mid(0, labels.size());
        while (values.size() < labels.size())
            values << 0.0;
        drawn << values;
    }
    return drawn;
}

BarsChart::BarsChart(QStringList labels, QList<ChartSeries> series, int height, QWidget *parent)
    : SeriesChart(std::move(labels), std::move(series), height, parent)
    , m_bars(new QBarSeries)
    , m_groups(new QBarCategoryAxis)
{
    setObjectName(QStringLiteral("barsChart"));
    // A series without values stands as 0-high bars under every label.
    m_drawn = padded(this->labels(), this->series());
    // Both ends start at 0, so the zero line, where bars begin, is always inside the span: values
    // 20 and 50 give 0 to 50, and adding -30 gives -30 to 50.
    double min = 0;
    double max = 0;
    for (qsizetype i = 0; i < m_drawn.size(); ++i) {
        const ChartSeries &one = this->series()[i];
        auto *set = new QBarSet(QString());
        set->setColor(one.color);
        for (const double value : std::as_const(m_drawn[i])) {
            set->append(value);
            min = std::min(min, value);
            max = std::max(max, value);
        }
        m_bars->append(set);
    }
    QChart *chart = chartView()->chart();
    chart->addSeries(m_bars);
    // Kept for the axes' domain; the bars are painted by `m_painted`.
    m_bars->setOpacity(0);
    setValueSpan(min, max);
    addAxis(m_groups, Qt::AlignBottom);
    // Group i stands in the middle of the i-th of equal slots across the plot.
    const qsizetype groups = std::max<qsizetype>(1, this->labels().size());
    // With four groups on a plot 400 wide starting at 0, index 1 stands at 1.5 * 400 / 4 = 150.
    drawBottomLabels(m_groups, [groups](int index, const QRectF &plot) {
        return plot.left() + (qreal(index) + 0.5) * plot.width() / qreal(groups);
    });
    auto *painted = new PaintedBars(chart, [this](QPainter *painter) { paintBars(painter); });
    m_painted = painted;
    m_grow = new QVariantAnimation(this);
    m_grow->setStartValue(0.0);
    m_grow->setEndValue(1.0);
    m_grow->setDuration(150);
    m_grow->setEasingCurve(QEasingCurve::Linear);
    connect(m_grow, &QVariantAnimation::valueChanged, this, [painted] { painted->update(); });
    m_grow->start();
    connect(chartView(), &ChartView::plotAreaChanged, this, [this, painted] {
        painted->moved();
        relabel();
    });
    relabel();
}

qreal BarsChart::barPixels() const
{
    return series().size() <= 1 ? singleBar : groupedBar;
}

// Bars share one width within a layout, so the first positive one is enough; 0 means nothing is
// laid out yet.
qreal BarsChart::drawnBarWidth() const
{
    const QList<QList<QRectF>> rects = barRects();
    for (const QList<QRectF> &set : rects)
        for (const QRectF &rect : set)
            if (rect.width() > 0)
                return rect.width();
    return 0;
}

QList<QList<QRectF>> BarsChart::barRectsAt(qreal grown) const
{
    QList<QList<QRectF>> rects;
    if (!m_bars)
        return rects;
    QChart *chart = chartView()->chart();
    const qsizetype groups = labels().size();
    const qsizetype sets = m_drawn.size();
    const QRectF plot = chart->plotArea();
    // Written as a negation so that a NaN width is refused as well as zero or a negative one.
    if (groups == 0 || sets == 0 || !(plot.width() > 0))
        return rects;
    // A group is its bars and the gaps between them; it never takes more than
    // its slot, and shrinks as a whole when the slot is narrower.
    qreal bar = barPixels();
    qreal gap = sets > 1 ? barGap : 0;
    const qreal group = bar * qreal(sets) + gap * qreal(sets - 1);
    const qreal slot = plot.width() / qreal(groups);
    // Bars and gaps shrink by the same factor. Three bars of 10 with gaps of 2 make 34; in a slot
    // of 17 they become 5 and 1, and the group fills the slot exactly.
    if (group > slot) {
        bar *= slot / group;
        gap *= slot / group;
    }
    const qreal width = bar * qreal(sets) + gap * qreal(sets - 1);
    const qreal base = chart->mapToPosition(QPointF(0, 0), m_bars).y();
    for (qsizetype k = 0; k < sets; ++k) {
        QList<QRectF> set;
        for (qsizetype i = 0; i < groups; ++i) {
            const double value = m_drawn[k].value(i);
            const QPointF top = chart->mapToPosition(QPointF(double(i), value * grown), m_bars);
            // Group i is centred on its mapped position. With centre 100, width 17, bars of 5 and
            // gaps of 1, the left edges are 91.5, 97.5 and 103.5.
            const qreal left = top.x() - width / 2 + qreal(k) * (bar + gap);
            // A negative value ends below the base line, and normalized() turns that into a
            // positive height. A zero value keeps a flat rectangle, so indexes still match groups.
            set << (value == 0 ? QRectF(left, base, bar, 0) : QRectF(QPointF(left, top.y()), QPointF(left + bar, base)).normalized());
        }
        rects << set;
    }
    return rects;
}

void BarsChart::paintBars(QPainter *painter) const
{
    // The animation value scales the heights from 0 to 1, so each repaint during growth lays the
    // bars out again.
    const qreal grown = m_grow ? m_grow->currentValue().toReal() : 1.0;
    const QList<QList<QRectF>> rects = barRectsAt(grown);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setClipRect(chartView()->chart()->plotArea().adjusted(-1, -1, 1, 1));
    for (qsizetype k = 0; k < rects.size(); ++k) {
        painter->setBrush(series()[k].color);
        for (const QRectF &rect : rects[k]) {
            if (rect.height() <= 0 || rect.width() <= 0)
                continue;
            // The radius is limited by half of each side: a bar 10 wide and 3 high gets 1.5 at
            // most.
            const qreal radius = std::min({cornerRadius, rect.width() / 2, rect.height() / 2});
            painter->drawRoundedRect(rect, radius, radius);
        }
    }
}

QStringList BarsChart::groupLabels() const
{
    return m_groups ? m_groups->categories() : QStringList();
}

void BarsChart::relabel()
{
    // The drawn labels decide the thinning; the hidden axis keeps the same
    // labels so that its categories read as the chart does.
    bottomLabels()->relayout();
    // Read after relayout(), since that call settles the step for the present width.
    const int step = bottomLabels()->step();
    const QStringList texts = chart_axes::axisLabels(chart_axes::thinned(labels(), step));
    // Plot changes call this often; with the same step and texts the axis is left alone, which
    // avoids needless chart updates.
    if (step == m_thinning && texts == m_groups->categories())
        return;
    m_thinning = step;
    m_groups->setCategories(texts);
}

} // namespace analytics
