#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class ChartView;
class EmptyChart;
class QPieSeries;

namespace analytics {

struct PieSlice {
    QString label;
    double value = 0;
    QColor color;
};

// A ring of sections (radius 56, hole 40) in a square `size` wide, one per
// slice with a positive value, each titled with its whole-percent share, and
// beside it the legend of every slice with its money text. When the values sum
// to 0 or less only "لا توجد بيانات" shows, in an area 80 high.
class PieSlices : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultSize = 240;
    static constexpr qreal radius = 56;
    static constexpr qreal hole = 40;
    static constexpr qreal gap = 2;
    static constexpr char16_t emptyText[] = u"لا توجد بيانات";

    explicit PieSlices(QList<PieSlice> slices, int size = defaultSize, QWidget *parent = nullptr);

    const QList<PieSlice> &slices() const { return m_slices; }
    bool showsPie() const { return m_series != nullptr; }
    // The sections as drawn: their labels (the shares) in slice order, slices
    // without a section left out.
    QStringList shareLabels() const;
    QPieSeries *pieSeries() const { return m_series; }
    ChartView *view() const { return m_view; }
    EmptyChart *empty() const { return m_empty; }

    // "n%" with n the whole number nearest to value / total × 100, halves away
    // from zero; empty when the value draws no section (0 or less) or the total
    // is not positive.
    static QString share(double value, double total);

private:
    QList<PieSlice> m_slices;
    QPieSeries *m_series = nullptr;
    ChartView *m_view = nullptr;
    EmptyChart *m_empty = nullptr;
};

} // namespace analytics
