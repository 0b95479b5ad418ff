#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

class QAbstractScrollArea;
class QWidget;

// The table's scrolling helpers, for widgets that, as ZvTable does, build their
// parts only as they come into view of the scroll areas around them.
namespace table_scroll {

// The part of `widget`, in its own coordinates, left inside every widget around
// it up to the window; empty while it is hidden or scrolled out of view.
QRect visibleRect(const QWidget *widget);

// Moves the nearest scroll area around `widget` by `shift` pixels, once the
// layouts have run (so that the area has taken the widget's new height).
void scrollBy(QWidget *widget, int shift);

// Follows the scroll areas around a widget: `scrolled` runs when a followed bar
// of one of them moves, `resized` when its viewport changes size. The areas are
// read again by follow(): call it when the widget is shown (it may have moved).
// Made as a child of the widget.
class ScrollWatch : public QObject {
public:
    ScrollWatch(QWidget *widget, std::function<void()> scrolled, std::function<void()> resized,
                Qt::Orientations bars = Qt::Vertical | Qt::Horizontal);

    void follow();
    const QList<QPointer<QAbstractScrollArea>> &areas() const { return m_areas; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    std::function<void()> m_scrolled;
    std::function<void()> m_resized;
    Qt::Orientations m_bars;
    QList<QPointer<QAbstractScrollArea>> m_areas;
};

} // namespace table_scroll
