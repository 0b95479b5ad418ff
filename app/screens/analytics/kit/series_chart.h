#pragma once

#include <functional>

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include "screens/analytics/kit/chart_series.h"

class AxisLabels;
class ChartView;
class QAbstractAxis;
class QCategoryAxis;

namespace analytics {

// What the bar and line charts share: the legend, 12 pixels below it the chart
// in an area `height` high, a value axis on the left whose ticks carry money
// texts in a 56-pixel strip, a 22-pixel strip of labels below. The chart is
// drawn also when no series holds a value (no line, or 0-high bars): an absent
// list is not a message. The chart is drawn left to right (see ChartView);
// every text reaches it as plain text.
class SeriesChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int valueStrip = 56;
    static constexpr int labelStrip = 22;
    static constexpr int defaultHeight = 260;

    ~SeriesChart() override;

    const QStringList &labels() const { return m_labels; }
    const QList<ChartSeries> &series() const { return m_series; }
    QWidget *legend() const { return m_legend; }
    ChartView *view() const;
    // The left axis's ticks and their texts as drawn, bottom up.
    const QList<double> &valueTicks() const { return m_ticks; }
    QStringList valueLabels() const;
    // The labels under the plot as drawn (null until a chart draws them).
    AxisLabels *bottomLabels() const { return m_bottom; }

protected:
    SeriesChart(QStringList labels, QList<ChartSeries> series, int height, QWidget *parent);

    // Ticks of the left axis over the drawn values (0 always included); adds
    // the axis, so call it once, after the series are in the chart.
    void setValueSpan(double min, double max);
    // Styles and attaches an axis to every series added so far.
    void addAxis(QAbstractAxis *axis, Qt::Alignment alignment);
    // Draws labels() under the plot whole (see AxisLabels), each centred at
    // `centre`, in place of the bottom axis's own labels, which it hides.
    void drawBottomLabels(QAbstractAxis *axis, std::function<qreal(int, const QRectF &)> centre);
    ChartView *chartView() const { return m_view; }

private:
    QStringList m_labels;
    QList<ChartSeries> m_series;
    QWidget *m_legend;
    ChartView *m_view;
    QCategoryAxis *m_values;
    AxisLabels *m_bottom = nullptr;
    QList<double> m_ticks;
    int m_height;
    bool m_valuesInChart = false;
};

} // namespace analytics
