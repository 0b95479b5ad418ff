#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "widgets/overlays/alert_kind.h"

class AlertCard;
class OverlayRoute;
class QWidget;

// The panel's feedback alerts: one modal card at a time on the window's overlay
// layer, over any confirmation that is open. Each window keeps its own alerts
// (its layer's AlertQueue): an alert replaces or holds back only its window's.
namespace alert_popup {

struct AlertOptions {
    QString title{};                   // empty: the kind's default title
    QString detail{};                  // shown apart under the message, left to right (a path)
    // The alert must be read: when another alert replaces it, it comes back
    // once that one has closed, until it is closed itself.
    bool returnsWhenReplaced = false;
    QString actionLabel{};             // empty: only "حسناً"
    std::function<void()> onAction{};  // runs once, after the alert has closed
};

// Shows the alert and returns at once. Without a kind, the kind is inferred from
// the wording; text from the server should come with an explicit kind, so an
// unexpected refusal is never shown as a success. The new alert replaces the one
// on screen, except that an info alert waits while an error or a warning is
// open and shows once that one is closed (the latest waiting info wins).
// context locates the window (see OverlayLayer::of); with no window nothing shows.
void showAlert(QWidget *context, const QString &message, std::optional<AlertKind> kind = std::nullopt,
               AlertOptions options = {});

// The route of the alert on screen in the context's window, or null. With no
// context: the active window's, else the first window's that has one on screen.
OverlayRoute *currentRoute(const QWidget *context = nullptr);
// Its card, or null.
AlertCard *currentCard(const QWidget *context = nullptr);

} // namespace alert_popup
