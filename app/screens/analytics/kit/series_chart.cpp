#include "screens/analytics/kit/series_chart.h"

#include <algorithm>
#include <cmath>

#include <QCategoryAxis>
#include <QChart>
#include <QVBoxLayout>

#include "models/json.h"
#include "models/text_format.h"
#include "screens/analytics/kit/kit.h"
#include "widgets/charts/axis_labels.h"
#include "widgets/charts/chart_axes.h"
#include "widgets/charts/chart_view.h"

namespace analytics {

namespace {

// Right-to-left embedding around a value label: the axes lay out left to right.
QString moneyLabel(double value)
{
    const QString text = text_format::money(Json(value));
    return QChar(0x202B) + text + QChar(0x202C);
}

} // namespace

SeriesChart::SeriesChart(QStringList labels, QList<ChartSeries> series, int height, QWidget *parent)
    : QWidget(parent)
    , m_labels(std::move(labels))
    , m_series(std::move(series))
    , m_legend(kit::_legend(m_series))
    , m_view(new ChartView)
    , m_values(new QCategoryAxis)
    , m_height(height > 0 ? height : defaultHeight)
{
    // Values that are not finite would break the axes' arithmetic: they count 0.
    for (ChartSeries &one : m_series)
        for (double &value : one.values)
            if (!std::isfinite(value))
                value = 0;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_legend);
    column->addWidget(m_view);
    m_legend->setVisible(!m_series.isEmpty());
    m_view->setLabelStrips(QMargins(valueStrip, 8, 8, labelStrip));
    m_view->setFixedHeight(m_height);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

SeriesChart::~SeriesChart()
{
    // The chart owns what it was given; the axis of a chart never drawn is ours.
    if (!m_valuesInChart)
        delete m_values;
}

ChartView *SeriesChart::view() const
{
    return m_view;
}

QStringList SeriesChart::valueLabels() const
{
    return m_values->categoriesLabels();
}

void SeriesChart::setValueSpan(double min, double max)
{
    m_ticks = chart_axes::niceTicks(min, max);
    // Attached first: attaching an axis to a series sets its range to the
    // series' own span, which would undo the ticks' range.
    addAxis(m_values, Qt::AlignLeft);
    m_valuesInChart = true;
    chart_axes::setValueLabels(m_values, m_ticks, moneyLabel);
}

void SeriesChart::addAxis(QAbstractAxis *axis, Qt::Alignment alignment)
{
    m_view->addStyledAxis(axis, alignment);
}

void SeriesChart::drawBottomLabels(QAbstractAxis *axis, std::function<qreal(int, const QRectF &)> centre)
{
    axis->setLabelsVisible(false);
    m_bottom = new AxisLabels(m_view->chart(), std::move(centre));
    m_bottom->setLabels(m_labels);
}

} // namespace analytics
