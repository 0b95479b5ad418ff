#include "widgets/frames/scroll_body.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include "theme/ds/app_theme.h"

ScrollBody::ScrollBody(int spacing, int maxWidth, QWidget *parent)
    : QScrollArea(parent), m_canvas(new QWidget), m_column(new QWidget), m_parts(new QVBoxLayout(m_column))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_canvas->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(m_canvas, "zvRole", QStringLiteral("page"));
    auto *rows = new QVBoxLayout(m_canvas);
    rows->setContentsMargins(padding, padding, padding, padding);
    rows->setSpacing(0);
    m_parts->setContentsMargins(0, 0, 0, 0);
    m_parts->setSpacing(spacing);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    if (maxWidth > 0) {
        m_column->setMaximumWidth(maxWidth);
        m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Held to the start side: the stretch after it takes what is left.
        row->addWidget(m_column, 1, Qt::AlignTop);
        row->addStretch(0);
    } else {
        row->addWidget(m_column, 1);
    }
    rows->addLayout(row);
    rows->addStretch(1);
    setWidget(m_canvas);
}

void ScrollBody::add(QWidget *part)
{
    if (part)
        m_parts->addWidget(part);
}

void ScrollBody::clear()
{
    while (QLayoutItem *item = m_parts->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

bool ScrollBody::focusNextPrevChild(bool next)
{
    // A focused widget that is being disabled (a button while its action
    // runs) or hidden (a line a reload rebuilds) hands its focus on through
    // here too; the scroll area would then bring the next one into view, which
    // jumps the page away from what the user was looking at.
    if (const QWidget *focused = focusWidget(); focused && (!focused->isEnabled() || !focused->isVisible())) {
        const QPoint place(horizontalScrollBar()->value(), verticalScrollBar()->value());
        const bool moved = QScrollArea::focusNextPrevChild(next);
        horizontalScrollBar()->setValue(place.x());
        verticalScrollBar()->setValue(place.y());
        return moved;
    }
    return QScrollArea::focusNextPrevChild(next);
}

QList<QWidget *> ScrollBody::parts() const
{
    QList<QWidget *> found;
    for (int i = 0; i < m_parts->count(); ++i) {
        if (QWidget *widget = m_parts->itemAt(i)->widget())
            found << widget;
    }
    return found;
}
