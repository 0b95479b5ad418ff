/*
 * Measures a chart's bottom labels, works out how many to skip, places the rest under the plot and
 * paints them. setLabels stores the cut texts with their widths and hands over to relayout, which
 * asks m_centre for each x, takes the step from stepFor and each rectangle from span. The outcome
 * in m_placed feeds shownTexts, boundingRect and paint, so a moved plot changes nothing drawn here
 * until relayout runs again.
 */
#include "widgets/charts/axis_labels.h"

#include <algorithm>

#include <QChart>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantMap>

#include "theme/ds/zv.h"
#include "widgets/charts/chart_axes.h"
#include "widgets/controls/elided_label.h"

AxisLabels::AxisLabels(QChart *chart, std::function<qreal(int, const QRectF &)> centre)
    : QGraphicsItem(chart), m_chart(chart), m_centre(std::move(centre))
{
    setZValue(90);
    setAcceptedMouseButtons(Qt::NoButton);
}

void AxisLabels::setLabels(const QStringList &labels)
{
    m_labels.clear();
    m_widths.clear();
    const QFontMetricsF metrics(ZV::labelMd().font());
    for (const QString &label : labels) {
        // A label of a page of text is never laid out whole (see chart_axes).
        const QString text = ElidedLabel::cut(label, chart_axes::labelCap);
        m_labels << text;
        // A blank label gets width 0, which stepFor and relayout both take as "skip it", so it
        // costs its neighbours no room. Others are rounded up with a pixel to spare.
        m_widths << (text.trimmed().isEmpty() ? 0.0 : std::ceil(metrics.horizontalAdvance(text)) + 1);
    }
    relayout();
}

std::pair<qreal, qreal> AxisLabels::span(qreal width, qreal centre, qreal left, qreal right)
{
    qreal from = centre - width / 2;
    // The right edge is applied first and the left one last, so a label wider than the chart
    // starts at the left and overruns the right. With width 50, centre 90 and bounds 0 to 100, 65
    // to 115 becomes 50 to 100.
    if (from + width > right)
        from = right - width;
    if (from < left)
        from = left;
    return {from, from + width};
}

int AxisLabels::stepFor(const QList<qreal> &widths, const QList<qreal> &centres, qreal left, qreal right, qreal gap)
{
    const qsizetype count = std::min(widths.size(), centres.size());
    // With widths of 40 centred at 20, 60 and 100 and a gap of 8, step 1 fails because the second
    // starts at 40, before 48; step 2 leaves 0 to 40 and 80 to 120, which fit.
    for (qsizetype step = 1; step < count; ++step) {
        bool fits = true;
        qreal end = -1e300;
        for (qsizetype i = 0; i < count && fits; i += step) {
            if (widths[i] <= 0)
                continue;
            const auto [from, to] = span(widths[i], centres[i], left, right);
            // Ordered left to right: one that starts before the last one's end
            // (and its gap) would touch it.
            fits = from >= end + gap || end == -1e300;
            end = to;
        }
        if (fits)
            return int(step);
    }
    // A step of count reaches index 0 alone. It is at least 1 even for no labels, since relayout
    // advances its loop by this value.
    return int(std::max<qsizetype>(1, count));
}

void AxisLabels::relayout()
{
    // Has to come before m_placed changes, because boundingRect is computed from it and the scene
    // must learn of the change while the old bounds still hold.
    prepareGeometryChange();
    m_placed.clear();
    const QRectF plot = m_chart->plotArea();
    m_bounds = QRectF(QPointF(0, 0), m_chart->size());
    QList<qreal> centres;
    for (qsizetype i = 0; i < m_labels.size(); ++i)
        centres << m_centre(int(i), plot);
    m_step = plot.width() > 0 ? stepFor(m_widths, centres, m_bounds.left(), m_bounds.right()) : 1;
    const TextStyle style = ZV::labelMd();
    const qreal height = style.lineHeight;
    const qreal top = plot.bottom() + below;
    QVariantList shown;
    if (plot.width() > 0) {
        for (qsizetype i = 0; i < m_labels.size(); i += m_step) {
            if (m_widths[i] <= 0)
                continue;
            const auto [from, to] = span(m_widths[i], centres[i], m_bounds.left(), m_bounds.right());
            const Placed placed{int(i), m_labels[i], QRectF(from, top, to - from, height)};
            m_placed << placed;
            shown << QVariantMap{{QStringLiteral("text"), placed.text},
                                 {QStringLiteral("shown"), placed.text},
                                 {QStringLiteral("rect"), placed.rect}};
        }
    }
    setData(shownKey, shown);
    setData(boundsKey, m_bounds);
    update();
}

QStringList AxisLabels::shownTexts() const
{
    QStringList texts;
    for (const Placed &placed : m_placed)
        texts << placed.text;
    return texts;
}

QRectF AxisLabels::boundingRect() const
{
    QRectF all;
    for (const Placed &placed : m_placed)
        all |= placed.rect;
    return all.adjusted(-1, -1, 1, 1);
}

void AxisLabels::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const TextStyle style = ZV::labelMd();
    painter->setFont(style.font());
    painter->setPen(style.color);
    painter->setLayoutDirection(Qt::RightToLeft);
    for (const Placed &placed : std::as_const(m_placed))
        painter->drawText(placed.rect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, placed.text);
}
