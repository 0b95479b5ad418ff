#include "widgets/overlays/overlay_layer.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include "widgets/overlays/alert_queue.h"
#include "widgets/overlays/overlay_route.h"

namespace {

double g_timeScale = 1.0;

// The screens taken away that may not be gone yet.
QList<QPointer<QWidget>> g_ended;

// Like isAncestorOf, across windows too (a pop-up list is a window of its own)
// and across routes: a widget of a route's content belongs to whoever opened
// the route, not to the window the route lies on.
bool inside(const QWidget *screen, const QWidget *widget)
{
    for (const QWidget *up = widget; up; up = up->parentWidget()) {
        if (up == screen)
            return true;
        if (auto *route = qobject_cast<const OverlayRoute *>(up))
            return route->openedWithin(screen);
    }
    return false;
}

const char *const pageMark = "korvanePage";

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
    if (context && hasEnded(context))
        return nullptr;
    QWidget *window = topLevelFor(context);
    if (!window)
        return nullptr;
    if (auto *existing = window->findChild<OverlayLayer *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new OverlayLayer(window);
}

bool OverlayLayer::hasEnded(const QWidget *context)
{
    g_ended.removeAll(QPointer<QWidget>());
    for (const QPointer<QWidget> &screen : std::as_const(g_ended))
        if (inside(screen, context))
            return true;
    return false;
}

void OverlayLayer::markPage(QWidget *page)
{
    if (page)
        page->setProperty(pageMark, true);
}

bool OverlayLayer::isPage(const QWidget *widget)
{
    return widget && widget->property(pageMark).toBool();
}

void OverlayLayer::endScreen(QWidget *screen)
{
    if (!screen)
        return;
    // First, so that nothing a closing answer sets off opens again from it.
    if (!hasEnded(screen))
        g_ended.append(screen);
    QToolTip::hideText();
    // A pop-up closing may open or close another: take them one at a time.
    for (int guard = 0; guard < 100; ++guard) {
        QWidget *popup = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowType() == Qt::Popup && inside(screen, widget)) {
                popup = widget;
                break;
            }
        if (!popup)
            break;
        popup->close();
        // One that refuses to close is hidden, so the loop ends.
        popup->hide();
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && (!dialog->parentWidget() || inside(screen, dialog)))
            dialog->reject();
    }
    if (auto *layer = screen->window()->findChild<OverlayLayer *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Top first, as the user would close them.
        const QList<OverlayRoute *> open = layer->routes();
        for (auto it = open.crbegin(); it != open.crend(); ++it) {
            QPointer<OverlayRoute> route = *it;
            if (route && route->openedWithin(screen))
                route->removeNow();
        }
    }
}

OverlayLayer::OverlayLayer(QWidget *window)
    : QObject(window), m_window(window), m_alerts(std::make_unique<alert_popup::AlertQueue>())
{
    setObjectName(QStringLiteral("overlay-layer"));
    m_window->installEventFilter(this);
}

OverlayLayer::~OverlayLayer() = default;

QWidget *OverlayLayer::window() const
{
    return m_window;
}

void OverlayLayer::push(OverlayRoute *route, QWidget *opener)
{
    if (!route)
        return;
    route->setOpener(opener);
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

alert_popup::AlertQueue &OverlayLayer::alerts()
{
    return *m_alerts;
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
