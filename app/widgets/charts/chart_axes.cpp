/*
 * Turns label texts and value ranges into what Qt Charts can show: unique escaped labels, thinning
 * steps, round ticks, bar ratios and a tooltip's place. The functions keep no state;
 * setValueLabels alone changes an object, the axis it is given. Ticks from niceTicks or ticksUpTo
 * can be handed to it, and it sends their texts through axisLabels before appending them.
 */
#include "widgets/charts/chart_axes.h"

#include <algorithm>
#include <cmath>

#include <QCategoryAxis>
#include <QFontMetricsF>
#include <QSet>

#include "widgets/controls/elided_label.h"

namespace chart_axes {

QStringList axisLabels(const QStringList &labels)
{
    QStringList unique;
    QSet<QString> seen;
    // The cut comes before the escaping, so it cannot split an entity such as &amp; in half.
    for (const QString &label : labels) {
        // An empty label is no label to the axes (they look it up as "none"), so
        // a blank one is a zero-width space.
        QString text = label.isEmpty() ? QString(QChar(0x200B)) : ElidedLabel::cut(label, labelCap).toHtmlEscaped();
        while (seen.contains(text))
            text += QChar(0x200B);
        seen.insert(text);
        unique << text;
    }
    return unique;
}

double widestLabel(const QStringList &labels, const QFont &font)
{
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString &label : labels)
        widest = std::max(widest, metrics.horizontalAdvance(ElidedLabel::cut(label, labelCap)));
    return widest;
}

QStringList thinned(const QStringList &labels, int step)
{
    if (step <= 1)
        return labels;
    QStringList kept;
    // Blanks hold the dropped places, so the label at index i still belongs to category i.
    for (qsizetype i = 0; i < labels.size(); ++i)
        kept << (i % step == 0 ? labels[i] : QString());
    return kept;
}

int thinningStep(double widestLabel, double slotWidth, double gap)
{
    // Written as a negated comparison so that a NaN slot width also ends here.
    if (!(slotWidth > 0) || !std::isfinite(widestLabel) || widestLabel <= 0)
        return 1;
    // A widest label of 50 with a gap of 8 in slots of 20 gives 58 / 20 = 2.9, so every third
    // label is kept. The clamp below keeps a huge quotient within int.
    const double step = std::ceil((widestLabel + gap) / slotWidth);
    return int(std::clamp(step, 1.0, 1000000.0));
}

double niceStep(double span, int intervals)
{
    if (!std::isfinite(span) || span <= 0 || intervals <= 0)
        return 1;
    const double t = span / intervals;
    // The two loops bring b to the power of ten at or just below t, one for large values and one
    // for fractions. A span of 90 over 4 gives t = 22.5 and b = 10; 10 and 20 are too small, so
    // the step is 25.
    double b = 1;
    while (b * 10 <= t)
        b *= 10;
    while (t < b)
        b /= 10;
    for (const double factor : {1.0, 2.0, 2.5, 5.0})
        if (b * factor >= t)
            return b * factor;
    return b * 10;
}

QList<double> niceTicks(double min, double max, int intervals)
{
    // Zero is kept inside the range. For -30 to 90 the step is 50, first is -1 and last is 2,
    // giving -50, 0, 50 and 100.
    double low = std::isfinite(min) ? std::min(0.0, min) : 0.0;
    double high = std::isfinite(max) ? std::max(low, max) : low;
    if (low == 0 && high == 0)
        return {0, 1};
    const double step = niceStep(high - low, intervals);
    const double first = std::floor(low / step);
    const double last = std::ceil(high / step);
    QList<double> ticks;
    for (double i = first; i <= last && ticks.size() < 1000; ++i)
        ticks << (i == 0 ? 0.0 : i * step);
    if (ticks.size() < 2)
        ticks << ticks.value(0) + step;
    return ticks;
}

QList<double> ticksUpTo(double step, double top)
{
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(top))
        return {0};
    QList<double> ticks;
    // The small addition makes up for rounding: 0.3 / 0.1 comes out just under 3 and would
    // otherwise lose the last tick.
    const double count = std::floor(top / step + 1e-9);
    for (double i = 0; i <= count && ticks.size() < 1000; ++i)
        ticks << i * step;
    return ticks;
}

void setValueLabels(QCategoryAxis *axis, const QList<double> &ticks, const std::function<QString(double)> &labeller,
                    bool skipTop)
{
    // Old categories go first, because append ignores a label already present or an end value not
    // above the previous one.
    for (const QString &label : axis->categoriesLabels())
        axis->remove(label);
    if (ticks.isEmpty())
        return;
    QStringList texts;
    for (qsizetype i = 0; i < ticks.size(); ++i)
        texts << (skipTop && i == ticks.size() - 1 ? QString() : labeller(ticks[i]));
    texts = axisLabels(texts);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(ticks.first(), ticks.last());
    axis->setStartValue(ticks.first());
    // The first tick's label has no category of its own: the axis writes the
    // label of a category at its end value, so the first one ends where it starts.
    for (qsizetype i = 0; i < ticks.size(); ++i)
        axis->append(texts[i], ticks[i]);
}

double barWidthRatio(double pixels, double plotWidth, int categories)
{
    if (categories <= 0 || !(plotWidth > 0) || !(pixels > 0))
        return 0;
    return std::clamp(pixels * categories / plotWidth, 0.0, 1.0);
}

QPoint tooltipPosition(QPoint anchor, QSize size, QRect bounds, int gap)
{
    int x = anchor.x() - size.width() / 2;
    // QRect::right() is one less than left plus width, hence the + 1. The left bound is applied
    // last, so it wins when the tooltip is wider than the bounds.
    x = std::max(bounds.left(), std::min(x, bounds.right() + 1 - size.width()));
    int y = anchor.y() - gap - size.height();
    if (y < bounds.top())
        y = std::min(anchor.y() + gap, bounds.bottom() + 1 - size.height());
    return {x, std::max(y, bounds.top())};
}

} // namespace chart_axes
