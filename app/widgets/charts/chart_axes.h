#pragma once

#include <functional>

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QCategoryAxis;
class QFont;

// The arithmetic of chart axes, kept apart from painting so it can be checked
// on its own. Every text that reaches Qt Charts goes through axisLabels: its
// axis and pie labels are rich text, and its category axes silently drop a
// repeated label (which shifts every later one).
namespace chart_axes {

// The most of a label an axis or a slice is given: more than any of them shows,
// so that a label of a page of text is never laid out whole.
inline constexpr qsizetype labelCap = 100;

// Each label cut to labelCap, escaped for rich text and made unique with as many
// zero-width spaces as it takes (a second "مايو" gets one, a third two); a blank
// label is at least one zero-width space.
QStringList axisLabels(const QStringList &labels);
// The advance of the widest label in `font`, each measured as axisLabels cuts it.
double widestLabel(const QStringList &labels, const QFont &font);

// Keeps one label in `step` (the first, then every step-th) and blanks the
// others; a step of 1 or less keeps all.
QStringList thinned(const QStringList &labels, int step);
// The smallest step at which labels as wide as the widest one, `gap` apart, fit
// in slots of `slotWidth`; at least 1.
int thinningStep(double widestLabel, double slotWidth, double gap = 8);

// The grid step over a span: span / intervals rounded up to 1, 2, 2.5, 5 or 10
// times a power of ten; 1 for an empty or unreadable span.
double niceStep(double span, int intervals = 4);
// Ticks every niceStep from a multiple of the step at or below min(0, min) to
// one at or above max; 0 and 1 when both are 0 (or nothing is finite).
QList<double> niceTicks(double min, double max, int intervals = 4);
// 0, step, 2 step, ... up to `top` (within rounding), computed as multiples so
// no error builds up. Only 0 for a step that is not positive.
QList<double> ticksUpTo(double step, double top);

// Writes one label per tick on a category axis placed on values: the axis runs
// from the first tick to the last, a grid line at each tick. `skipTop` leaves
// the last tick without a label (its line stays). The labeller's texts pass
// through axisLabels.
void setValueLabels(QCategoryAxis *axis, const QList<double> &ticks, const std::function<QString(double)> &labeller,
                    bool skipTop = false);

// The bar width as the share of a category that Qt Charts takes, for bars of
// `pixels` over a plot of `plotWidth` split into `categories`; within 0..1.
double barWidthRatio(double pixels, double plotWidth, int categories);

// Where a tooltip of `size` goes: centred above `anchor`, moved sideways so it
// stays inside `bounds`, and below the anchor when there is no room above.
QPoint tooltipPosition(QPoint anchor, QSize size, QRect bounds, int gap = 8);

} // namespace chart_axes
