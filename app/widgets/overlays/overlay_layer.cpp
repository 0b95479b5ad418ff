#include "widgets/overlays/overlay_layer.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "widgets/overlays/overlay_route.h"

namespace {

double g_timeScale = 1.0;

QWidget *topLevelFor(QWidget *context)
{
    if (context && context->window())
        return context->window();
    if (QWidget *active = QApplication::activeWindow())
        return active;
    const auto topLevels = QApplication::topLevelWidgets();
    for (QWidget *widget : topLevels)
        if (widget->isVisible() && widget->windowType() != Qt::ToolTip && widget->windowType() != Qt::Popup)
            return widget;
    return nullptr;
}

} // namespace

OverlayLayer *OverlayLayer::of(QWidget *context)
{
    QWidget *window = topLevelFor(context);
    if (!window)
        return nullptr;
    if (auto *existing = window->findChild<OverlayLayer *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new OverlayLayer(window);
}

OverlayLayer::OverlayLayer(QWidget *window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("overlay-layer"));
    m_window->installEventFilter(this);
}

QWidget *OverlayLayer::window() const
{
    return m_window;
}

void OverlayLayer::push(OverlayRoute *route)
{
    if (!route)
        return;
    route->setParent(m_window);
    route->setGeometry(m_window->rect());
    m_routes.append(route);
    connect(route, &OverlayRoute::closed, this, [this, route] {
        m_routes.removeAll(QPointer<OverlayRoute>(route));
        m_routes.removeAll(QPointer<OverlayRoute>());
        emit routeClosed(route);
    });
    connect(route, &QObject::destroyed, this, [this] { m_routes.removeAll(QPointer<OverlayRoute>()); });
    route->open();
    raiseRoutes();
    emit routePushed(route);
}

QList<OverlayRoute *> OverlayLayer::routes() const
{
    QList<OverlayRoute *> open;
    for (const auto &route : m_routes)
        if (route && route->isActive())
            open << route.data();
    return open;
}

OverlayRoute *OverlayLayer::top() const
{
    const auto open = routes();
    return open.isEmpty() ? nullptr : open.last();
}

void OverlayLayer::setTimeScale(double scale)
{
    g_timeScale = qMax(0.0, scale);
}

double OverlayLayer::timeScale()
{
    return g_timeScale;
}

int OverlayLayer::scaled(int milliseconds)
{
    return qMax(0, qRound(milliseconds * g_timeScale));
}

void OverlayLayer::raiseRoutes()
{
    if (m_raising)
        return;
    m_raising = true;
    // Closing routes stay above the rest while they fade out.
    for (QObject *child : m_window->children())
        if (auto *route = qobject_cast<OverlayRoute *>(child); route && !route->isActive())
            route->raise();
    for (const auto &route : std::as_const(m_routes))
        if (route)
            route->raise();
    m_raising = false;
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
            for (QObject *child : m_window->children())
                if (auto *route = qobject_cast<OverlayRoute *>(child))
                    route->setGeometry(m_window->rect());
            break;
        case QEvent::ChildAdded:
            // A page added to the window after a route opened must stay below it.
            if (!m_routes.isEmpty())
                QTimer::singleShot(0, this, [this] { raiseRoutes(); });
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
