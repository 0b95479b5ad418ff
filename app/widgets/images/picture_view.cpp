/*
 * Shows one pixmap in a graphics scene at a scale made of two factors: the fitted scale, worked
 * out from the viewport, and the user's zoom between 1 and maxZoom. The wheel changes the zoom,
 * while a new image or a double click resets it. Each change ends in applyScale, which builds the
 * transform afresh instead of multiplying onto the old one. The hidden scroll bars still hold the
 * pan position.
 */
#include "widgets/images/picture_view.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QWheelEvent>

PictureView::PictureView(QWidget *parent) : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("pictureView"));
    setLayoutDirection(Qt::LeftToRight);
    setScene(new QGraphicsScene(this));
    setFrameShape(QFrame::NoFrame);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setRenderHint(QPainter::Antialiasing);
    setDragMode(QGraphicsView::ScrollHandDrag);
    // zoomBy moves the scroll bars itself; an anchor set here would shift the view a second time.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundBrush(QColor::fromRgba(0xFFF1F4FAu));
    setAlignment(Qt::AlignCenter);
}

void PictureView::setImage(const QImage &image)
{
    // This deletes the item m_item points to, so the pointer has to be reset along with it.
    scene()->clear();
    m_item = nullptr;
    m_size = image.size();
    if (!image.isNull()) {
        m_item = scene()->addPixmap(QPixmap::fromImage(image));
        m_item->setTransformationMode(Qt::SmoothTransformation);
        // Set explicitly because a scene's automatic rectangle grows but never shrinks, so a small
        // picture after a large one would keep the large one's scroll range.
        scene()->setSceneRect(m_item->boundingRect());
    }
    fit();
}

bool PictureView::hasImage() const
{
    return m_item != nullptr;
}

double PictureView::scale() const
{
    return transform().m11();
}

double PictureView::fittedScale() const
{
    if (m_size.isEmpty())
        return 1;
    const QSize area = viewport()->size();
    // The smaller ratio fits both sides: 2000 × 1000 in a 500 × 500 viewport gives 0.25. A 100 ×
    // 100 picture would give 5 and is held at 1.
    const double fitted = std::min(double(area.width()) / m_size.width(), double(area.height()) / m_size.height());
    return std::isfinite(fitted) && fitted > 0 ? std::min(1.0, fitted) : 1.0;
}

void PictureView::fit()
{
    m_zoom = 1;
    applyScale();
    if (m_item)
        centerOn(m_item);
}

void PictureView::applyScale()
{
    const double s = fittedScale() * m_zoom;
    setTransform(QTransform::fromScale(s, s));
}

void PictureView::zoomBy(double factor, QPoint viewPoint)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!m_item || !(factor > 0))
        return;
    const double next = std::clamp(m_zoom * factor, 1.0, maxZoom);
    if (next == m_zoom)
        return;
    const QPointF anchor = mapToScene(viewPoint);
    m_zoom = next;
    applyScale();
    // Move the view so that the scene point under the pointer is under it again.
    const QPointF moved = mapFromScene(anchor) - QPointF(viewPoint);
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(std::lround(moved.x())));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::lround(moved.y())));
}

void PictureView::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y();
    if (steps == 0 || !m_item) {
        event->ignore();
        return;
    }
    // One notch of 120 multiplies the zoom by 1.25 and one back by 0.8, so the two cancel out;
    // smaller deltas give a matching fraction of the step.
    zoomBy(std::pow(1.25, steps / 120.0), event->position().toPoint());
    event->accept();
}

void PictureView::mouseDoubleClickEvent(QMouseEvent *event)
{
    fit();
    event->accept();
}

void PictureView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // The user's zoom is kept; what changes is the fitted scale it multiplies.
    applyScale();
    if (m_zoom == 1 && m_item)
        centerOn(m_item);
}
