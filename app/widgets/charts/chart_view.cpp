/*
 * Hosts a chart whose plot area is the view's size less the label strips, and floats a tooltip
 * over it. A resize or new strips lead to layOutPlot; when the chart reports the changed area, bar
 * widths are refitted before the view's own plotAreaChanged goes out. Pixel widths given to
 * keepBarWidth stay in m_widths, because the chart takes a share of a category, which has to be
 * worked out again for each new plot width.
 */
#include "widgets/charts/chart_view.h"

#include <algorithm>

#include <QAbstractAxis>
#include <QAbstractBarSeries>
#include <QChart>
#include <QEasingCurve>
#include <QGraphicsLayout>
#include <QPainter>
#include <QPainterPath>

#include "theme/ds/zv.h"
#include "widgets/charts/chart_axes.h"

namespace {

constexpr int tooltipPadX = 12;
constexpr int tooltipPadY = 8;

// Shared by sizeHint and paintEvent, so measured and painted lines agree. The first and last lines
// are strong and those between are faded: of four lines, the second and third. A single line is
// strong.
TextStyle lineStyle(qsizetype index, qsizetype count)
{
    QColor faded(Qt::white);
    faded.setAlphaF(0.7f);
    const bool strong = index == 0 || index == count - 1;
    return strong ? ZV::bodySmStrong().withColor(Qt::white) : ZV::bodyXs().withColor(faded);
}

} // namespace

// ---- ChartTooltip ---------------------------------------------------------

ChartTooltip::ChartTooltip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chartTooltip"));
    // Mouse events pass through to the chart, so a tooltip appearing under the pointer does not
    // take the hover away from what it describes.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void ChartTooltip::setLines(const QStringList &lines)
{
    m_lines = lines;
    // Resized at once rather than by a layout, since showTooltip reads size() straight after this
    // call to find the position.
    resize(sizeHint());
    update();
}

QSize ChartTooltip::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const TextStyle style = lineStyle(i, m_lines.size());
        width = std::max(width, QFontMetrics(style.font()).horizontalAdvance(m_lines[i]));
        height += int(style.lineHeight);
    }
    return {width + 2 * tooltipPadX + 2, height + 2 * tooltipPadY};
}

void ChartTooltip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(frame, ZV::ink);
    // The tooltip is a child of a view set left to right and would take that direction for its
    // text, so the painter is switched by hand.
    painter.setLayoutDirection(Qt::RightToLeft);
    int y = tooltipPadY;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const TextStyle style = lineStyle(i, m_lines.size());
        painter.setFont(style.font());
        painter.setPen(style.color);
        const QRect line(tooltipPadX, y, width() - 2 * tooltipPadX, int(style.lineHeight));
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, m_lines[i]);
        y += int(style.lineHeight);
    }
}

// ---- ChartView ------------------------------------------------------------

ChartView::ChartView(QWidget *parent) : QChartView(parent), m_tooltip(new ChartTooltip(this))
{
    setObjectName(QStringLiteral("chartView"));
    // Fixed left to right so that the chart's geometry does not mirror with the application's
    // direction.
    setLayoutDirection(Qt::LeftToRight);
    setFrameShape(QFrame::NoFrame);
    setRenderHint(QPainter::Antialiasing);
    setBackgroundBrush(Qt::NoBrush);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    transparent.setColor(QPalette::Window, Qt::transparent);
    setPalette(transparent);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    QChart *plot = chart();
    plot->setLayoutDirection(Qt::LeftToRight);
    plot->setBackgroundVisible(false);
    plot->setPlotAreaBackgroundVisible(false);
    plot->setBackgroundRoundness(0);
    plot->setMargins(QMargins());
    plot->layout()->setContentsMargins(0, 0, 0, 0);
    plot->legend()->hide();
    plot->setAnimationOptions(QChart::SeriesAnimations);
    plot->setAnimationDuration(150);
    plot->setAnimationEasingCurve(QEasingCurve::Linear);
    // Bar widths are updated before the signal is passed on, so a receiver sees bars that already
    // match the new area.
    connect(plot, &QChart::plotAreaChanged, this, [this](const QRectF &area) {
        updateBarWidths();
        emit plotAreaChanged(area);
    });
}

void ChartView::setLabelStrips(QMargins strips)
{
    m_strips = strips;
    layOutPlot();
}

QRectF ChartView::plotArea() const
{
    return chart()->plotArea();
}

void ChartView::addStyledAxis(QAbstractAxis *axis, Qt::Alignment alignment)
{
    // The chart must own the axis before a series can attach to it. The loop at the end reaches
    // the series present at this moment, so add series first; one added later has to be attached
    // by its caller.
    chart()->addAxis(axis, alignment);
    const TextStyle labels = ZV::labelMd();
    axis->setLabelsFont(labels.font());
    axis->setLabelsColor(labels.color);
    axis->setLineVisible(false);
    axis->setShadesVisible(false);
    axis->setMinorGridLineVisible(false);
    // An axis at the left or right draws the horizontal grid lines; one at the top or bottom gets
    // none.
    const bool vertical = alignment & (Qt::AlignLeft | Qt::AlignRight);
    axis->setGridLineVisible(vertical);
    axis->setGridLinePen(QPen(ZV::divider, 1));
    for (QAbstractSeries *series : chart()->series())
        series->attachAxis(axis);
}

void ChartView::keepBarWidth(QAbstractBarSeries *series, qreal pixels, int categories)
{
    // One entry per series: a second call for the same series replaces its pixels and categories
    // instead of leaving two widths to compete.
    auto existing = std::find_if(m_widths.begin(), m_widths.end(), [series](const KeptWidth &kept) { return kept.series == series; });
    if (existing != m_widths.end()) {
        existing->pixels = pixels;
        existing->categories = categories;
    } else {
        m_widths.append({series, pixels, categories});
    }
    updateBarWidths();
}

void ChartView::updateBarWidths()
{
    const qreal width = chart()->plotArea().width();
    // Entries whose series has become null are dropped first, because the loop below dereferences
    // every one left.
    m_widths.removeIf([](const KeptWidth &kept) { return kept.series.isNull(); });
    for (const KeptWidth &kept : std::as_const(m_widths)) {
        const double ratio = chart_axes::barWidthRatio(kept.pixels, width, kept.categories);
        // A ratio of 0 means there is no usable plot width, pixel width or category count; the
        // series then keeps the width it had. The next change of the plot area tries again.
        if (ratio > 0)
            kept.series->setBarWidth(ratio);
    }
}

void ChartView::showTooltip(const QStringList &lines, QPoint anchor)
{
    // The order matters: setLines gives the tooltip its new size, and the position is worked out
    // from that size within the view's rectangle.
    m_tooltip->setLines(lines);
    m_tooltip->move(chart_axes::tooltipPosition(anchor, m_tooltip->size(), rect()));
    m_tooltip->show();
    m_tooltip->raise();
}

void ChartView::hideTooltip()
{
    m_tooltip->hide();
}

void ChartView::resizeEvent(QResizeEvent *event)
{
    // The base class fits the chart to the new view size first; the plot area is then set inside a
    // chart that already has its final size.
    QChartView::resizeEvent(event);
    layOutPlot();
}

void ChartView::layOutPlot()
{
    // A 400 by 300 view with strips of 40 at the left and 30 at the bottom gets a plot at (40, 0)
    // of 360 by 270. If the strips leave no room, the previous plot area stays; an unchanged area
    // returns early and spares another layout pass.
    const QRectF area = QRectF(QPointF(0, 0), QSizeF(size())).marginsRemoved(QMarginsF(m_strips));
    if (!(area.width() > 0 && area.height() > 0) || area == m_laidOut)
        return;
    m_laidOut = area;
    chart()->setPlotArea(area);
    // A fixed plot area moves the series at once, but the axes and their grid
    // are placed only when the chart's layout runs, and it has already run for
    // this resize with the old area: ask for another pass.
    chart()->layout()->invalidate();
}
