#pragma once

#include <QChartView>
#include <QMargins>
#include <QPointer>

class QAbstractAxis;
class QAbstractBarSeries;
class ElidedLabel;

// A tooltip drawn over a chart: dark, rounded, centred plain text, right to left.
// Its owner places it; it never takes the pointer.
class ChartTooltip : public QWidget {
    Q_OBJECT
public:
    explicit ChartTooltip(QWidget *parent = nullptr);

    // Lines in order; the first and the last are semibold white, the others
    // small and faded. Plain text.
    void setLines(const QStringList &lines);
    QStringList lines() const { return m_lines; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_lines;
};

// The chart view every chart of the panel uses, set up once: transparent, no
// margins, Qt's legend hidden (cards draw their own), a plot area inset by
// label strips that stay reserved on resize, and figures that animate for
// 150 ms. It is always laid out left to right: Qt Charts does not mirror its plot
// in a right-to-left window, so a value axis on the left and categories from
// the left are what it draws whatever its parents say.
class ChartView : public QChartView {
    Q_OBJECT
public:
    explicit ChartView(QWidget *parent = nullptr);

    // Room kept for axis labels around the plot, in pixels.
    void setLabelStrips(QMargins strips);
    QMargins labelStrips() const { return m_strips; }
    QRectF plotArea() const;

    // Adds an axis styled as the panel draws them: labels in the label style,
    // axis line hidden, horizontal grid only (on a vertical axis), in the light
    // divider colour. Call after any theme: a theme resets fonts.
    void addStyledAxis(QAbstractAxis *axis, Qt::Alignment alignment);
    // Keeps the series' bars `pixels` wide whatever the plot's width.
    void keepBarWidth(QAbstractBarSeries *series, qreal pixels, int categories);

    // The view's tooltip, shown at a point of the view (kept inside it) or hidden.
    ChartTooltip *tooltip() const { return m_tooltip; }
    void showTooltip(const QStringList &lines, QPoint anchor);
    void hideTooltip();

signals:
    void plotAreaChanged(const QRectF &area);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOutPlot();
    void updateBarWidths();

    QMargins m_strips;
    QRectF m_laidOut;
    ChartTooltip *m_tooltip;
    struct KeptWidth {
        QPointer<QAbstractBarSeries> series;
        qreal pixels = 0;
        int categories = 0;
    };
    QList<KeptWidth> m_widths;
};
