#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "widgets/overlays/alert_kind.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/overlay_route.h"

namespace alert_popup {

// The alerts of one window: its overlay layer holds one (OverlayLayer::alerts),
// so two windows, or two test rigs, never replace or hold back each other's
// alerts. Only alert_popup.cpp reads and writes it.
struct AlertQueue {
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

    // The last alert shown in the window.
    QPointer<OverlayRoute> current;
    std::optional<Waiting> waitingInfo;
    // The alert on screen when it must come back if replaced, and the one replaced.
    std::optional<Returning> shownReturning;
    std::optional<Returning> replacedReturning;
};

} // namespace alert_popup
