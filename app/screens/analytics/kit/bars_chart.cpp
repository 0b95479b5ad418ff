#include "screens/analytics/kit/bars_chart.h"

#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>

#include "theme/ds/zv.h"
#include "widgets/charts/chart_axes.h"
#include "widgets/charts/chart_view.h"

namespace analytics {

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
    m_drawn = padded(this->labels(), this->series());
    const bool shown = holdsValues(this->series()) && !this->labels().isEmpty();
    showChart(shown);
    if (!shown) {
        // Never handed to the chart, so not owned by it.
        delete m_bars;
        delete m_groups;
        m_bars = nullptr;
        m_groups = nullptr;
        return;
    }
    double min = 0;
    double max = 0;
    for (qsizetype i = 0; i < m_drawn.size(); ++i) {
        const ChartSeries &one = this->series()[i];
        auto *set = new QBarSet(QString());
        set->setColor(one.color);
        // The card's white around each bar parts neighbouring bars.
        set->setPen(QPen(Qt::white, 1));
        for (const double value : std::as_const(m_drawn[i])) {
            set->append(value);
            min = std::min(min, value);
            max = std::max(max, value);
        }
        m_bars->append(set);
    }
    chartView()->chart()->addSeries(m_bars);
    setValueSpan(min, max);
    addAxis(m_groups, Qt::AlignBottom);
    const int groups = int(this->labels().size());
    chartView()->keepBarWidth(m_bars, barPixels() * std::max<qsizetype>(1, m_drawn.size()), groups);
    connect(chartView(), &ChartView::plotAreaChanged, this, [this] { relabel(); });
    relabel();
}

qreal BarsChart::barPixels() const
{
    return series().size() <= 1 ? singleBar : groupedBar;
}

qreal BarsChart::drawnBarWidth() const
{
    const qsizetype groups = labels().size();
    const qsizetype sets = std::max<qsizetype>(1, m_drawn.size());
    if (groups == 0)
        return 0;
    if (!m_bars)
        return 0;
    return m_bars->barWidth() * chartView()->plotArea().width() / double(groups) / double(sets);
}

QStringList BarsChart::groupLabels() const
{
    return m_groups ? m_groups->categories() : QStringList();
}

void BarsChart::relabel()
{
    const QFontMetricsF metrics(ZV::labelMd().font());
    double widest = 0;
    for (const QString &label : labels())
        widest = std::max(widest, metrics.horizontalAdvance(label));
    const double slot = chartView()->plotArea().width() / double(std::max<qsizetype>(1, labels().size()));
    const int step = chart_axes::thinningStep(widest, slot);
    const QStringList texts = chart_axes::axisLabels(chart_axes::thinned(labels(), step));
    if (step == m_thinning && texts == m_groups->categories())
        return;
    m_thinning = step;
    m_groups->setCategories(texts);
}

} // namespace analytics
