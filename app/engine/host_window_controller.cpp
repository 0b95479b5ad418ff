/*
 * Applies window requests to whatever top-level window holds the panel's view, looked up afresh on
 * each call. Size, title and centring act at once; the rest pass through whenShown, which runs
 * them directly or queues them until the event filter sees the window shown.
 */
#include "engine/host_window_controller.h"

#include <QEvent>
#include <QTimer>

namespace engine {

HostWindowController::HostWindowController(QWidget &view, ScreenQuery screens)
    : m_view(&view), m_screens(std::move(screens))
{
}

HostWindowController::~HostWindowController()
{
    if (m_watched)
        m_watched->removeEventFilter(this);
}

QWidget *HostWindowController::window() const { return m_view ? m_view->window() : nullptr; }

QCoro::Task<> HostWindowController::ensureInitialized()
{
    // The host made its window before the panel started; asking for the
    // native handle is all there is to wait for.
    if (QWidget *target = window())
        target->winId();
    co_return;
}

void HostWindowController::setMinimumSize(QSize size)
{
    if (QWidget *target = window())
        target->setMinimumSize(size);
}

void HostWindowController::setTitle(const QString &title)
{
    if (QWidget *target = window())
        target->setWindowTitle(title);
}

void HostWindowController::center()
{
    QWidget *target = window();
    // Calling an empty std::function would throw, so without a screen query the window stays where
    // it is.
    if (!target || !m_screens)
        return;
    const QRect available = m_screens(*target);
    if (available.isEmpty())
        return;
    QRect frame = target->frameGeometry();
    frame.moveCenter(available.center());
    target->move(frame.topLeft());
}

void HostWindowController::maximize()
{
    whenShown([](QWidget &target) {
        target.setWindowState((target.windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    });
}

void HostWindowController::show()
{
    whenShown([](QWidget &target) { target.show(); });
}

void HostWindowController::focus()
{
    whenShown([](QWidget &target) {
        target.raise();
        target.activateWindow();
    });
}

void HostWindowController::bringToFront()
{
    whenShown([](QWidget &target) {
        target.setWindowState(target.windowState() & ~Qt::WindowMinimized);
        target.show();
        target.raise();
        target.activateWindow();
    });
}

void HostWindowController::whenShown(std::function<void(QWidget &)> step)
{
    QWidget *target = window();
    if (!target)
        return;
    // A visible window is not enough: while earlier steps still wait for the timer, a new one must
    // queue behind them or it would overtake them.
    if (target->isVisible() && m_waiting.empty()) {
        step(*target);
        return;
    }
    m_waiting.push_back(std::move(step));
    // One filter serves all waiting steps; it moves along if the view now sits in another window.
    if (m_watched != target) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = target;
        target->installEventFilter(this);
    }
}

bool HostWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Two shows before the timer fires start two timers; the second finds the queue empty and does
    // nothing.
    if (event->type() == QEvent::Show && watched == m_watched && !m_waiting.empty()) {
        // After the show has finished, in the order they were asked for.
        QTimer::singleShot(0, this, [this] {
            QWidget *target = window();
            // The queue is emptied before the steps run, so a step that leads back into whenShown
            // cannot alter the list being walked. If the window is gone, the steps are dropped.
            auto steps = std::move(m_waiting);
            m_waiting.clear();
            if (!target)
                return;
            for (auto &step : steps)
                step(*target);
        });
    }
    // The event is only observed: the window must still receive its own show.
    return false;
}

} // namespace engine
