#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace analytics {

// One series of a bar or line chart: its legend name, its colour and one value
// per label index.
struct ChartSeries {
    QString name;
    QColor color;
    QList<double> values;
};

} // namespace analytics
