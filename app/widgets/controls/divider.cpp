/*
 * Paints a line by filling its whole rectangle: the orientation fixes one side at a single pixel
 * and lets the other expand with the layout.
 */
#include "widgets/controls/divider.h"

#include <QPainter>

#include "theme/ds/zv.h"

Divider::Divider(Qt::Orientation orientation, QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), ZV::divider);
}
