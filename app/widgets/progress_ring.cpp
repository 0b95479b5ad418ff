/*
 * Draws a three-quarter arc whose start angle a timer advances; showing and hiding the widget
 * start and stop that timer.
 */
#include "widgets/progress_ring.h"

#include <QPainter>
#include <QTimer>

#include "theme/ds/zv.h"

ProgressRing::ProgressRing(QWidget *parent, int diameter, qreal stroke)
    : QWidget(parent), m_timer(new QTimer(this)), m_color(ZV::primary), m_diameter(diameter), m_stroke(stroke)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // At 6 degrees every 16 ms a full turn takes 60 ticks, about one second.
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void ProgressRing::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // The pen is centred on the arc, so half of it falls outside the box. A stroke of 4 gives an
    // inset of 3, and a ring of 36 draws in a box of 30.
    const qreal inset = m_stroke / 2 + 1;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts angles in sixteenths of a degree, counter-clockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}
