/*
 * Paints a rounded white card around one child and turns pointer and key input into taps. Whether
 * a tap action is set decides the cursor, the focus policy, the hover tint and which events the
 * card consumes. A left press sets the pressed flag, and a release inside the card emits the
 * signal and then runs the action. Return, Enter and Space do the same without the pressed state.
 */
#include "widgets/frames/zv_card.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "theme/ds/zv.h"

ZvCard::ZvCard(QWidget *child, QMargins padding, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_padding(padding)
{
    m_layout->setSpacing(0);
    setPadding(padding);
    setChild(child);
    setOnTap(std::move(onTap));
}

void ZvCard::setChild(QWidget *child)
{
    // Without this check, passing the current child again would schedule the very widget being
    // shown for deletion.
    if (child == m_child)
        return;
    if (m_child) {
        m_layout->removeWidget(m_child);
        m_child->hide();
        m_child->deleteLater();
    }
    m_child = child;
    if (m_child)
        m_layout->addWidget(m_child);
}

void ZvCard::setPadding(QMargins padding)
{
    m_padding = padding;
    // The border is drawn inside the card, so the child sits one pixel further in.
    m_layout->setContentsMargins(padding + QMargins(1, 1, 1, 1));
}

void ZvCard::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onTap ? Qt::TabFocus : Qt::NoFocus);
    setAttribute(Qt::WA_Hover, bool(m_onTap));
    update();
}

void ZvCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side centres the one-pixel pen on whole pixels: a card 100 wide is
    // stroked along 0.5 and 99.5, which keeps the border sharp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, Qt::white);
    if (m_onTap && (m_hovered || m_pressed)) {
        QColor overlay = ZV::ink;
        overlay.setAlphaF(m_pressed ? 0.06f : 0.03f);
        painter.fillPath(path, overlay);
    }
    painter.setPen(QPen(hasFocus() ? ZV::primary : ZV::border, 1));
    painter.drawPath(path);
}

void ZvCard::mousePressEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ZvCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressed && event->button() == Qt::LeftButton) {
        m_pressed = false;
        update();
        // The pointer may have been dragged off before the release; the press then ends without a
        // tap.
        if (rect().contains(event->position().toPoint()) && m_onTap) {
            emit tapped();
            // Copy first: the action may replace this card's tap action or the card.
            const auto onTap = m_onTap;
            onTap();
        }
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ZvCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ZvCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void ZvCard::keyPressEvent(QKeyEvent *event)
{
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit tapped();
        // Copied for the same reason as in mouseReleaseEvent: the action may replace m_onTap while
        // it runs.
        const auto onTap = m_onTap;
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}
