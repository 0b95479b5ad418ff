/*
 * Shows alerts one at a time per window, with the AlertQueue of the window's overlay layer as the
 * lasting state. showAlert settles the kind, stores an info that must wait, removes the alert on
 * screen, then puts a new card in a new route and pushes it. When that route closes, its handler
 * clears the current alert and showWaiting schedules the next: a replaced alert that must return,
 * else the waiting info. The handler goes on only for the route still recorded as current, so that
 * record is cleared before a replaced route is removed.
 */
#include "widgets/overlays/alert_popup.h"

#include <memory>

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_queue.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"

namespace alert_popup {
namespace {

using Waiting = AlertQueue::Waiting;
using Returning = AlertQueue::Returning;

bool blocksInfo(const OverlayRoute *route)
{
    if (!route || !route->isActive())
        return false;
    const auto *card = qobject_cast<const AlertCard *>(route->content());
    return card && (card->kind() == AlertKind::error || card->kind() == AlertKind::warning);
}

void showWaiting(OverlayLayer *layer)
{
    AlertQueue &queue = layer->alerts();
    QPointer<OverlayLayer> guard = layer;
    // The returning alert goes first. The waiting info stays stored meanwhile and is considered
    // again at a later closing.
    if (queue.replacedReturning && queue.replacedReturning->context) {
        QTimer::singleShot(0, queue.replacedReturning->context, [guard] {
            if (!guard)
                return;
            AlertQueue &later = guard->alerts();
            // Another alert may have been shown before this timer ran. The record then stays
            // stored, and that alert's own closing calls showWaiting again.
            if (!later.replacedReturning || (later.current && later.current->isActive()))
                return;
            // Taken out of the queue before showAlert, which works on the same queue; a record
            // left behind would be shown again at the next closing.
            Returning back = std::move(*later.replacedReturning);
            later.replacedReturning.reset();
            if (back.context)
                showAlert(back.context, back.message, back.kind, std::move(back.options));
        });
        return;
    }
    if (!queue.waitingInfo || !queue.waitingInfo->context)
        return;
    // Later, not inside the closing: the alert may be closing because its window
    // is being destroyed, and a timer bound to the context dies with it.
    QTimer::singleShot(0, queue.waitingInfo->context, [guard] {
        if (!guard)
            return;
        AlertQueue &later = guard->alerts();
        if (!later.waitingInfo || (later.current && later.current->isActive()))
            return;
        Waiting waiting = std::move(*later.waitingInfo);
        later.waitingInfo.reset();
        if (waiting.context)
            showAlert(waiting.context, waiting.message, AlertKind::info, std::move(waiting.options));
    });
}

// The layer a window already has; looking never makes one.
OverlayLayer *existingLayer(const QWidget *window)
{
    return window ? window->findChild<OverlayLayer *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

OverlayRoute *shownIn(const QWidget *window)
{
    OverlayLayer *layer = existingLayer(window);
    if (!layer)
        return nullptr;
    // current can still name a route that is no longer active, so being set is not enough to count
    // as on screen.
    const QPointer<OverlayRoute> &current = layer->alerts().current;
    return current && current->isActive() ? current.data() : nullptr;
}

} // namespace

void showAlert(QWidget *context, const QString &message, std::optional<AlertKind> given, AlertOptions options)
{
    const AlertKind kind = given.value_or(AlertKind::infer(message));
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        return;

    AlertQueue &queue = layer->alerts();
    // With a warning open, info A and then info B arrive: both are stored here, B over A, so only
    // B shows after the warning closes.
    if (kind == AlertKind::info && blocksInfo(queue.current)) {
        queue.waitingInfo = Waiting{context, message, std::move(options)};
        return;
    }
    // An info that shows now supersedes an older one still waiting.
    if (kind == AlertKind::info)
        queue.waitingInfo.reset();

    if (queue.current && queue.current->isActive()) {
        QPointer<OverlayRoute> replaced = queue.current;
        queue.current = nullptr;   // its closing must not show a waiting info
        if (queue.shownReturning && queue.shownReturning->route == replaced)
            queue.replacedReturning = std::move(queue.shownReturning);
        replaced->removeNow();
    }
    // Moving from an optional leaves it engaged, so this reset is what empties the record after
    // the move above.
    queue.shownReturning.reset();
    std::optional<Returning> returning;
    // options is copied here, before onAction is moved into the card below; copied later, the
    // alert could come back without its action. The settled kind is stored too, so the wording is
    // not judged again.
    if (options.returnsWhenReplaced)
        returning = Returning{context, message, kind, options, nullptr};

    // The card is built before its route, so its close action reaches the route
    // through a holder filled in below.
    auto routeOfCard = std::make_shared<QPointer<OverlayRoute>>();
    auto *card = new AlertCard({
        .kind = kind,
        .title = options.title.isEmpty() ? kind.defaultTitle() : options.title,
        .message = message,
        .detail = options.detail,
        .actionLabel = options.actionLabel,
        .onAction = std::move(options.onAction),
        // Only this very route: a timer or button of a replaced alert finds its
        // route inactive and leaves the newer alert alone.
        .onClose =
            [routeOfCard] {
                if (OverlayRoute *own = routeOfCard->data(); own && own->isActive())
                    own->close();
            },
    });
    auto *route = new OverlayRoute(card, AlertCard::maxWidth);
    *routeOfCard = route;
    route->setObjectName(QStringLiteral("alert-route"));
    route->setBarrierColor(QColor(0, 0, 0, 0x59));
    route->setBarrierDismissible(true);
    route->setBarrierLabel(QStringLiteral("إغلاق"));
    route->setContentShadow(QColor::fromRgba(0x4D0B1C30u), 18, 48);
    route->setInitialFocus(card->okButton());
    QObject::connect(route, &OverlayRoute::closed, route, [route, card, guard = QPointer<OverlayLayer>(layer)] {
        // However it closed: a press on a card that is leaving does nothing.
        card->end();
        if (!guard)
            return;
        AlertQueue &closing = guard->alerts();
        // A replaced route fails this test, since showAlert has already cleared current or set it
        // to the newer route. Without the test, a replaced alert's closing would bring up a stored
        // one beside its replacement.
        if (closing.current == route) {
            closing.current = nullptr;
            if (closing.shownReturning && closing.shownReturning->route == route)
                closing.shownReturning.reset();   // closed by the user or its timer: read
            showWaiting(guard);
        }
    });

    if (returning) {
        returning->route = route;
        queue.shownReturning = std::move(returning);
    }
    queue.current = route;
    layer->push(route, context);
    card->start();
}

OverlayRoute *currentRoute(const QWidget *context)
{
    // A given context is answered from its own window alone, even when another window shows an
    // alert.
    if (context)
        return shownIn(context->window());
    if (OverlayRoute *route = shownIn(QApplication::activeWindow()))
        return route;
    const auto topLevels = QApplication::topLevelWidgets();
    for (const QWidget *window : topLevels)
        if (OverlayRoute *route = shownIn(window))
            return route;
    return nullptr;
}

AlertCard *currentCard(const QWidget *context)
{
    OverlayRoute *route = currentRoute(context);
    return route ? qobject_cast<AlertCard *>(route->content()) : nullptr;
}

} // namespace alert_popup
