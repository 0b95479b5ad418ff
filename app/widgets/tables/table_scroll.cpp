/*
 * Tells a widget which part of it is in view, moves that view, and reports when it may have
 * changed. ZvTable::Body calls ScrollWatch::follow() when shown, reads visibleRect() from the
 * callbacks to choose the rows to build, and calls scrollBy() when rows built above have moved
 * those on screen. Only ScrollWatch keeps state: the areas it followed last, against which
 * follow() compares the present ones.
 */
#include "widgets/tables/table_scroll.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace table_scroll {

QRect visibleRect(const QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return {};
    QRect visible = widget->rect();
    QPoint origin;   // of the widget reached, in the first widget's coordinates
    for (const QWidget *around = widget; !around->isWindow() && around->parentWidget();
         around = around->parentWidget()) {
        // Subtracting the position turns the parent's corner into the first widget's coordinates:
        // at y -300 in a parent 600 high, origin becomes 300 and rows of pixels 300 to 899 remain.
        origin -= around->pos();
        visible &= QRect(origin, around->parentWidget()->size());
        if (visible.isEmpty())
            return {};
    }
    return visible;
}

void scrollBy(QWidget *widget, int shift)
{
    QAbstractScrollArea *area = nullptr;
    for (QWidget *around = widget ? widget->parentWidget() : nullptr; around && !area; around = around->parentWidget())
        area = qobject_cast<QAbstractScrollArea *>(around);
    if (!area)
        return;
    // The area takes the widget's new height only when the layouts have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollBar *bar = area->verticalScrollBar();
    // setValue() clamps to the bar's range, hence the layout pass above: from 500, with an
    // outdated maximum of 520, a shift of 40 would stop at 520.
    bar->setValue(bar->value() + shift);
}

ScrollWatch::ScrollWatch(QWidget *widget, std::function<void()> scrolled, std::function<void()> resized,
                         Qt::Orientations bars)
    : QObject(widget)
    , m_widget(widget)
    , m_scrolled(std::move(scrolled))
    , m_resized(std::move(resized))
    , m_bars(bars)
{
}

void ScrollWatch::follow()
{
    QList<QPointer<QAbstractScrollArea>> current;
    for (QWidget *widget = m_widget->parentWidget(); widget; widget = widget->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
            current << area;
    // An area that was destroyed took its connections with it; one no longer around the widget
    // must be let go by hand.
    for (const QPointer<QAbstractScrollArea> &area : std::as_const(m_areas)) {
        if (!area || current.contains(area))
            continue;
        area->verticalScrollBar()->disconnect(this);
        area->horizontalScrollBar()->disconnect(this);
        area->viewport()->removeEventFilter(this);
    }
    for (const QPointer<QAbstractScrollArea> &area : std::as_const(current)) {
        // Connecting a followed area again would run m_scrolled twice for each move.
        if (m_areas.contains(area))
            continue;
        QList<QScrollBar *> followed;
        if (m_bars & Qt::Vertical)
            followed << area->verticalScrollBar();
        if (m_bars & Qt::Horizontal)
            followed << area->horizontalScrollBar();
        for (QScrollBar *bar : followed)
            connect(bar, &QScrollBar::valueChanged, this, [this] {
                if (m_scrolled)
                    m_scrolled();
            });
        area->viewport()->installEventFilter(this);
    }
    m_areas = current;
}

bool ScrollWatch::eventFilter(QObject *watched, QEvent *event)
{
    // A filter runs before the viewport handles the event, so the content may not have been laid
    // out for the new size yet.
    if (event->type() == QEvent::Resize && watched->isWidgetType() && m_resized)
        m_resized();
    return QObject::eventFilter(watched, event);
}

} // namespace table_scroll
