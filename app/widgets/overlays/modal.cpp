#include "widgets/overlays/modal.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace modal {

namespace {

// The panel's modal look: a darker barrier than an alert's, and a soft shadow
// under the card.
constexpr QRgb barrier = 0x8A000000u;
constexpr QRgb shadow = 0x330B1C30u;
constexpr int shadowOffset = 12;
constexpr int shadowBlur = 32;

} // namespace

OverlayRoute *open(QWidget *context, QWidget *content, const Options &options)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer) {
        delete content;
        return nullptr;
    }
    auto *route = new OverlayRoute(content, options.maxWidth);
    if (!options.name.isEmpty())
        route->setObjectName(options.name);
    route->setBarrierColor(QColor::fromRgba(barrier));
    route->setBarrierDismissible(options.dismissible);
    if (options.dismissible)
        route->setBarrierLabel(options.barrierLabel.isEmpty() ? QStringLiteral("إغلاق") : options.barrierLabel);
    route->setContentShadow(QColor::fromRgba(shadow), shadowOffset, shadowBlur);
    if (options.initialFocus)
        route->setInitialFocus(options.initialFocus);
    layer->push(route, context);
    // A dialog is its page's: it goes when the page goes, its caller answered
    // as by a dismissal.
    route->followPage();
    return route;
}

QCoro::Task<> waitClosed(OverlayRoute *route)
{
    // A latch of our own: a signal wait never resumes once its sender is gone,
    // and the route goes with its window.
    QTimer latch;
    latch.setSingleShot(true);
    if (!route || !route->isActive())
        latch.start(0);
    else
        QObject::connect(route, &OverlayRoute::closed, &latch, [&latch] { latch.start(0); });
    co_await qCoro(&latch, &QTimer::timeout);
}

QCoro::Task<bool> show(QWidget *context, QWidget *content, Options options)
{
    OverlayRoute *route = open(context, content, options);
    if (!route)
        co_return false;
    auto closed = waitClosed(route);
    co_await closed;
    co_return true;
}

void close(QWidget *content)
{
    if (auto *route = content ? qobject_cast<OverlayRoute *>(content->parentWidget()) : nullptr)
        route->close();
}

void paintCard(QWidget *content)
{
    QPainter painter(content);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(content->rect()), 16, 16);
    painter.fillPath(shape, Qt::white);
}

bool finish(QWidget *content, bool &done)
{
    if (done)
        return false;
    done = true;
    close(content);
    return true;
}

QList<QWidget *> contents(QWidget *context)
{
    QList<QWidget *> open;
    if (OverlayLayer *layer = OverlayLayer::of(context))
        for (OverlayRoute *route : layer->routes())
            if (route->content())
                open << route->content();
    return open;
}

} // namespace modal
