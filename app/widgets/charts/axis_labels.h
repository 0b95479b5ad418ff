#pragma once

#include <functional>

#include <QGraphicsItem>
#include <QList>
#include <QRectF>
#include <QStringList>

class QChart;

// The labels under a chart's groups or points (months, weeks, days, names),
// drawn whole. Qt Charts cuts every label of an axis to the width of one
// category, however many of its neighbours are blank, so "أغسطس" read "أغس..."
// under twelve bars on a narrow card: the chart's own bottom labels stay
// hidden and this item draws them instead. When labels side by side would
// touch, only every step-th is shown (the first, then every step-th), the
// smallest step at which none touches; a label at an edge is moved inside the
// chart. Labels are plain text, drawn right to left, in the label style, 6
// pixels below the plot.
//
// What it shows is also kept as the item's data (see shownKey), so that a check
// of the picture can read it without this class.
class AxisLabels : public QGraphicsItem {
public:
    // The item's data under this key: one QVariantMap per shown label, with
    // "text" (the whole label), "shown" (the text drawn) and "rect" (a QRectF
    // in the chart's coordinates); and under boundsKey the chart's rectangle.
    static constexpr int shownKey = 0x4B4C;
    static constexpr int boundsKey = 0x4B4D;
    static constexpr qreal gap = 8;
    static constexpr qreal below = 6;

    struct Placed {
        int index = 0;
        QString text;
        QRectF rect;
    };

    // `centre` gives the x of a label's index in the chart's coordinates, from
    // the plot area as it is now. The item belongs to the chart.
    AxisLabels(QChart *chart, std::function<qreal(int index, const QRectF &plot)> centre);

    void setLabels(const QStringList &labels);
    const QStringList &labels() const { return m_labels; }
    // Places the labels again: call when the plot area moved.
    void relayout();

    int step() const { return m_step; }
    const QList<Placed> &placed() const { return m_placed; }
    // The texts shown, in index order.
    QStringList shownTexts() const;

    // The smallest step at which labels of `widths`, centred at `centres` and
    // kept inside [left, right], stand at least `gap` apart; one shown label
    // (the first) when even that does not fit.
    static int stepFor(const QList<qreal> &widths, const QList<qreal> &centres, qreal left, qreal right,
                       qreal gap = AxisLabels::gap);
    // A label of `width` centred at `centre`, moved inside [left, right] when it
    // fits there.
    static std::pair<qreal, qreal> span(qreal width, qreal centre, qreal left, qreal right);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QChart *m_chart;
    std::function<qreal(int, const QRectF &)> m_centre;
    QStringList m_labels;
    QList<qreal> m_widths;
    QList<Placed> m_placed;
    QRectF m_bounds;
    int m_step = 1;
};
