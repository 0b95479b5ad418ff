/*
 * Draws a switch whose thumb slides between its two states. QAbstractButton owns the checked
 * state; m_position follows it from 0 to 1, and the painting takes track colour, thumb size and
 * thumb place from that one number. A click reaches animateTo through toggled, while setChecked
 * first goes through checkStateSet, which jumps to the end.
 */
#include "widgets/forms/zv_switch.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "theme/ds/zv.h"

namespace {

constexpr int trackWidth = 52;
constexpr int trackHeight = 32;

} // namespace

ZvSwitch::ZvSwitch(QWidget *parent) : QAbstractButton(parent), m_animation(new QVariantAnimation(this))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setDuration(120);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) { animateTo(on); });
}

QSize ZvSwitch::sizeHint() const
{
    // 56 by 36, which leaves 2 pixels around the track on each side.
    return {trackWidth + 4, trackHeight + 4};
}

QColor ZvSwitch::trackColor() const
{
    return isChecked() ? ZV::primary : ZV::field;
}

QColor ZvSwitch::thumbColor() const
{
    return Qt::white;
}

void ZvSwitch::checkStateSet()
{
    // setChecked from code: jump, do not animate.
    m_animation->stop();
    // Qt calls this before toggled is emitted, so the animation that signal starts runs from the
    // end position to itself and shows no movement.
    m_position = isChecked() ? 1 : 0;
    update();
}

void ZvSwitch::nextCheckState()
{
    QAbstractButton::nextCheckState();
}

void ZvSwitch::animateTo(bool on)
{
    m_animation->stop();
    // Starting from the present position lets a click in mid-slide turn the thumb around without a
    // jump. Both ends must be of the same floating type, or QVariantAnimation does not
    // interpolate.
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(on ? 1.0 : 0.0);
    m_animation->start();
}

bool ZvSwitch::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void ZvSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.38);
    // Centred, in case a layout gives the widget more room than its hint.
    const QRectF track((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    // Blend the track between the two colours as the thumb travels.
    const QColor off = ZV::field;
    const QColor on = ZV::primary;
    const qreal t = m_position;
    const QColor fill = QColor::fromRgbF(float(off.redF() + (on.redF() - off.redF()) * t),
                                         float(off.greenF() + (on.greenF() - off.greenF()) * t),
                                         float(off.blueF() + (on.blueF() - off.blueF()) * t));
    QPainterPath path;
    path.addRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    painter.fillPath(path, fill);
    if (hasFocus()) {
        painter.setPen(QPen(ZV::primary, 2));
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), trackHeight / 2.0 + 2, trackHeight / 2.0 + 2);
    }
    // On is towards the end side: the left in a right-to-left layout.
    const qreal diameter = 16 + 8 * t;
    // The travel is 52 - 32 = 20, so the thumb's centre goes from 16 to 36 pixels from the track's
    // left edge while its diameter grows from 16 to 24; halfway they are 26 and 20.
    const qreal travel = track.width() - trackHeight;
    qreal centreX = track.left() + trackHeight / 2.0 + travel * t;
    if (layoutDirection() == Qt::RightToLeft)
        centreX = track.right() - trackHeight / 2.0 - travel * t;
    // Without this the thumb would be outlined with the focus ring's pen.
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumbColor());
    painter.drawEllipse(QPointF(centreX, track.center().y()), diameter / 2, diameter / 2);
}
