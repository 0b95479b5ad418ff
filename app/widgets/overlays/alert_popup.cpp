#include "widgets/overlays/alert_popup.h"

#include <memory>

#include <QPointer>
#include <QTimer>

#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"

namespace alert_popup {
namespace {

struct Waiting {
    QPointer<QWidget> context;
    QString message;
    AlertOptions options;
};

struct Returning {
    QPointer<QWidget> context;
    QString message;
    AlertKind kind;
    AlertOptions options;
    QPointer<OverlayRoute> route;   // while it is on screen
};

// The last alert shown; process-wide, as there is one window.
QPointer<OverlayRoute> g_current;
std::optional<Waiting> g_waitingInfo;
// The alert on screen when it must come back if replaced, and the one replaced.
std::optional<Returning> g_shownReturning;
std::optional<Returning> g_replacedReturning;

bool blocksInfo(const OverlayRoute *route)
{
    if (!route || !route->isActive())
        return false;
    const auto *card = qobject_cast<const AlertCard *>(route->content());
    return card && (card->kind() == AlertKind::error || card->kind() == AlertKind::warning);
}

void showWaiting()
{
    if (g_replacedReturning && g_replacedReturning->context) {
        QTimer::singleShot(0, g_replacedReturning->context, [] {
            if (!g_replacedReturning || (g_current && g_current->isActive()))
                return;
            Returning back = std::move(*g_replacedReturning);
            g_replacedReturning.reset();
            if (back.context)
                showAlert(back.context, back.message, back.kind, std::move(back.options));
        });
        return;
    }
    if (!g_waitingInfo || !g_waitingInfo->context)
        return;
    // Later, not inside the closing: the alert may be closing because its window
    // is being destroyed, and a timer bound to the context dies with it.
    QTimer::singleShot(0, g_waitingInfo->context, [] {
        if (!g_waitingInfo || (g_current && g_current->isActive()))
            return;
        Waiting waiting = std::move(*g_waitingInfo);
        g_waitingInfo.reset();
        if (waiting.context)
            showAlert(waiting.context, waiting.message, AlertKind::info, std::move(waiting.options));
    });
}

} // namespace

void showAlert(QWidget *context, const QString &message, std::optional<AlertKind> given, AlertOptions options)
{
    const AlertKind kind = given.value_or(AlertKind::infer(message));
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        return;

    if (kind == AlertKind::info && blocksInfo(g_current)) {
        g_waitingInfo = Waiting{context, message, std::move(options)};
        return;
    }
    if (kind == AlertKind::info)
        g_waitingInfo.reset();

    if (g_current && g_current->isActive()) {
        QPointer<OverlayRoute> replaced = g_current;
        g_current = nullptr;   // its closing must not show a waiting info
        if (g_shownReturning && g_shownReturning->route == replaced)
            g_replacedReturning = std::move(g_shownReturning);
        replaced->removeNow();
    }
    g_shownReturning.reset();
    std::optional<Returning> returning;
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
    QObject::connect(route, &OverlayRoute::closed, route, [route, card] {
        // However it closed: a press on a card that is leaving does nothing.
        card->end();
        if (g_current == route) {
            g_current = nullptr;
            if (g_shownReturning && g_shownReturning->route == route)
                g_shownReturning.reset();   // closed by the user or its timer: read
            showWaiting();
        }
    });

    if (returning) {
        returning->route = route;
        g_shownReturning = std::move(returning);
    }
    g_current = route;
    layer->push(route, context);
    card->start();
}

OverlayRoute *currentRoute()
{
    return g_current && g_current->isActive() ? g_current.data() : nullptr;
}

AlertCard *currentCard()
{
    OverlayRoute *route = currentRoute();
    return route ? qobject_cast<AlertCard *>(route->content()) : nullptr;
}

} // namespace alert_popup
