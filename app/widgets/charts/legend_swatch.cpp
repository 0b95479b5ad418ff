/*
 * Fills its whole fixed-size rectangle with one colour on each repaint, with antialiased corners
 * of radius 3.
 */
#include "widgets/charts/legend_swatch.h"

#include <QPainter>
#include <QPainterPath>

LegendSwatch::LegendSwatch(const QColor &color, QWidget *parent)
    : QWidget(parent), m_color(color)
{
    setFixedSize(10, 10);
}

void LegendSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 3, 3);
    painter.fillPath(path, m_color);
}
