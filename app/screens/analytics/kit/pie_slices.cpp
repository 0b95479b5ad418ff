/*
 * Draws amounts as a ring of shares beside a legend. The constructor sums the amounts first;
 * without a usable total it builds just the empty notice and leaves the series and view null,
 * which showsPie and shareLabels rely on. Otherwise the positive amounts become Qt slices whose
 * labels hold the percent texts, and ShareTitles reads those labels back to paint them over the
 * ring. The legend lists every amount, also those without a section.
 */
#include "screens/analytics/kit/pie_slices.h"

#include <algorithm>
#include <cmath>

#include <QChart>
#include <QGraphicsItem>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPieSeries>
#include <QPieSlice>
#include <QtMath>
#include <QVBoxLayout>

#include "models/json.h"
#include "models/text_format.h"
#include "theme/ds/zv.h"
#include "widgets/charts/chart_view.h"
#include "widgets/charts/empty_chart.h"
#include "widgets/charts/legend_swatch.h"
#include "widgets/controls/elided_label.h"

using namespace Qt::StringLiterals;

namespace analytics {

namespace {

// The shares, written along the ring at the middle of its thickness and
// turned so that none reads upside down: Qt's own tangential labels do on the
// lower half, and labels written across a 16-pixel ring run off it.
class ShareTitles : public QGraphicsItem {
public:
    ShareTitles(QChart *chart, QPieSeries *series) : QGraphicsItem(chart), m_chart(chart), m_series(series)
    {
        setZValue(100);
        setAcceptedMouseButtons(Qt::NoButton);
        // Only slices already in the series are watched, so this item has to be made after the
        // last one is appended.
        for (QPieSlice *slice : series->slices()) {
            QObject::connect(slice, &QPieSlice::startAngleChanged, series, [this] { update(); });
            QObject::connect(slice, &QPieSlice::angleSpanChanged, series, [this] { update(); });
        }
        QObject::connect(chart, &QChart::plotAreaChanged, series, [this] {
            prepareGeometryChange();
            update();
        });
    }

    QRectF boundingRect() const override { return m_chart->plotArea(); }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF plot = m_chart->plotArea();
        const qreal side = std::min(plot.width(), plot.height());
        // Pie and hole sizes are diameters as fractions of the side, so a quarter of their sum is
        // the mean radius: with 112/240 and 80/240 on a side of 240 it is 48, halfway between 40
        // and 56.
        const qreal middle = (m_series->pieSize() + m_series->holeSize()) * side / 4;
        const TextStyle style = ZV::labelMd();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setLayoutDirection(Qt::LeftToRight);
        painter->setFont(style.font());
        painter->setPen(Qt::white);
        for (const QPieSlice *slice : m_series->slices()) {
            if (slice->label().isEmpty() || !(slice->angleSpan() > 0))
                continue;
            // Degrees clockwise from twelve o'clock.
            const qreal angle = slice->startAngle() + slice->angleSpan() / 2;
            const qreal radians = qDegreesToRadians(angle);
            // y grows downwards, hence the minus: 0 degrees lands at the top and 90 degrees at the
            // right.
            const QPointF at = plot.center() + QPointF(std::sin(radians), -std::cos(radians)) * middle;
            const qreal turn = std::fmod(angle + 360, 360);
            painter->save();
            painter->translate(at);
            // On the lower half the text is turned by a further half circle: 135 becomes -45 and
            // 225 becomes 45, while 300 stays, being the same as -60.
            painter->rotate(turn > 90 && turn < 270 ? turn - 180 : turn);
            // The origin now lies on the ring, so a box centred on it centres the text there.
            painter->drawText(QRectF(-40, -style.lineHeight / 2, 80, style.lineHeight), Qt::AlignCenter, slice->label());
            painter->restore();
        }
    }

private:
    QChart *m_chart;
    QPieSeries *m_series;
};

// NaN and infinities count as 0, so that one such amount does not spoil the sums or the legend.
double finite(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

QWidget *legendLine(const PieSlice &slice)
{
    auto *line = new QWidget;
    line->setObjectName(u"pieLegendLine"_s);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(8);
    row->addWidget(new LegendSwatch(slice.color), 0, Qt::AlignVCenter);
    // The label takes the spare width, which pushes the amount to the end of the line.
    row->addWidget(new ElidedLabel(slice.label, ZV::bodyMd(), 1), 1, Qt::AlignVCenter);
    auto *value = new ElidedLabel(text_format::ltr(text_format::money(Json(finite(slice.value)))), ZV::labelMd(), 1);
    row->addWidget(value, 0, Qt::AlignVCenter);
    return line;
}

} // namespace

QString PieSlices::share(double value, double total)
{
    if (!(value > 0) || !(total > 0) || !std::isfinite(value) || !std::isfinite(total))
        return {};
    // 1 of 8 is 12.5 and gives "13%". The cap keeps a huge ratio within what llround can return.
    return QString::number(std::llround(std::min(value / total * 100, 1e15))) + u'%';
}

PieSlices::PieSlices(QList<PieSlice> slices, int size, QWidget *parent) : QWidget(parent), m_slices(std::move(slices))
{
    setObjectName(u"pieSlices"_s);
    // The size is a divisor below, so it must be positive.
    size = size > 0 ? size : defaultSize;
    // The total decides whether a pie is shown, but the shares are taken of the positive amounts,
    // since only those are drawn: 60, 40 and -20 total 80, yet the sections read 60% and 40%, not
    // 75% and 50%.
    double total = 0;
    double positive = 0;
    for (const PieSlice &slice : std::as_const(m_slices)) {
        const double value = finite(slice.value);
        total += value;
        if (value > 0)
            positive += value;
    }
    // Finite amounts can still overflow to infinity when added, so the sums are checked again.
    if (!(total > 0) || !std::isfinite(total) || !std::isfinite(positive)) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_empty = new EmptyChart(QString::fromUtf16(emptyText));
        m_empty->setFixedHeight(80);
        column->addWidget(m_empty);
        return;
    }

    m_view = new ChartView;
    m_view->setFixedSize(size, size);
    m_series = new QPieSeries;
    // Sizes are shares of the square the pie is drawn in.
    m_series->setPieSize(2 * radius / size);
    // Radii are doubled because the series takes diameters: a hole of 40 in a view of 240 is
    // 80/240, a third.
    m_series->setHoleSize(2 * hole / size);
    for (const PieSlice &one : std::as_const(m_slices)) {
        const double value = finite(one.value);
        if (value <= 0)
            continue;
        auto *slice = new QPieSlice(share(value, positive), value);
        slice->setColor(one.color);
        // The card's white between neighbouring sections.
        slice->setPen(QPen(Qt::white, gap));
        // The share is the slice's label, painted by ShareTitles.
        slice->setLabelVisible(false);
        m_series->append(slice);
    }
    m_view->chart()->addSeries(m_series);
    // No pointer is kept: the chart is the item's parent and deletes it.
    new ShareTitles(m_view->chart(), m_series);

    auto *legend = new QWidget;
    legend->setObjectName(u"pieLegend"_s);
    auto *lines = new QVBoxLayout(legend);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    lines->addStretch(1);
    for (const PieSlice &one : std::as_const(m_slices))
        lines->addWidget(legendLine(one));
    lines->addStretch(1);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    row->addWidget(m_view, 0, Qt::AlignVCenter);
    row->addWidget(legend, 1);
}

QStringList PieSlices::shareLabels() const
{
    QStringList labels;
    if (m_series)
        for (const QPieSlice *slice : m_series->slices())
            labels << slice->label();
    return labels;
}

} // namespace analytics
