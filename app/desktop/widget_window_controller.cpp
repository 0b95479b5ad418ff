#include "desktop/widget_window_controller.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace platform {

WidgetWindowController::WidgetWindowController(QWidget &window) : m_window(&window) {}

QCoro::Task<> WidgetWindowController::ensureInitialized()
{
    // Creating the native handle is synchronous in Qt; asking for it is the wait.
    if (m_window)
        m_window->winId();
    co_return;
}

void WidgetWindowController::setMinimumSize(QSize size)
{
    if (m_window)
        m_window->setMinimumSize(size);
}

void WidgetWindowController::setTitle(const QString &title)
{
    if (m_window)
        m_window->setWindowTitle(title);
}

void WidgetWindowController::center()
{
    if (!m_window)
        return;
    QScreen *screen = m_window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame is not known before the first show; centring the client area
    // is as close as the window system lets us get then.
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    m_window->move(frame.topLeft());
}

void WidgetWindowController::maximize()
{
    if (m_window)
        m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

void WidgetWindowController::show()
{
    if (m_window)
        m_window->show();
}

void WidgetWindowController::focus()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
}

void WidgetWindowController::bringToFront()
{
    if (!m_window)
        return;
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace platform
