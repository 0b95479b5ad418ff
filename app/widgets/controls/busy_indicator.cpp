/*
 * Draws a faint full ring with a stronger arc over it, and turns the arc by animating an angle.
 * Showing the widget starts the endless animation and hiding it stops it. Each animated value is
 * stored as the angle and asks for a repaint, which reads it back.
 */
#include "widgets/controls/busy_indicator.h"

#include <QPainter>
#include <QVariantAnimation>

#include "theme/ds/zv.h"

BusyIndicator::BusyIndicator(int diameter, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_animation(new QVariantAnimation(this))
{
    setAccessibleName(QStringLiteral("جارٍ التحميل"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(360.0);
    m_animation->setDuration(1100);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

QSize BusyIndicator::sizeHint() const
{
    return {m_diameter, m_diameter};
}

bool BusyIndicator::isSpinning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax(2.0, m_diameter / 9.0);
    // A pen is centred on the outline it draws, so the box gives up one stroke to keep the ring
    // inside the widget: at 36 pixels the stroke is 4, the side 32 and the inset 2.
    const qreal side = qMin(width(), height()) - stroke;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    QColor track = ZV::primary;
    track.setAlphaF(0.12f);
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(box);
    painter.setPen(QPen(ZV::primary, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree, counter-clockwise.
    painter.drawArc(box, int(-m_angle * 16), 100 * 16);
}
