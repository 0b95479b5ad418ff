#pragma once

#include <memory>

#include <QList>
#include <QObject>
#include <QPointer>

class OverlayRoute;
class QWidget;

namespace alert_popup {
struct AlertQueue;
}

// The one overlay layer of a top-level window, shared by alerts and confirmation
// dialogs: routes pushed later lie above earlier ones, so an alert shown over a
// confirmation is on top and can be clicked. Nothing runs a nested event loop.
//
// Tests answer dialogs through it: routes() lists what is open, and routePushed
// fires as each route opens, so a test may answer it at once.
class OverlayLayer : public QObject {
    Q_OBJECT
public:
    static constexpr int transitionMs = 180;

    // The layer of the context's top-level window, created on first use. A null
    // context, or one without a window, takes the active window, else the first
    // visible top-level widget; null when there is none, and null for a context
    // inside a screen that has ended (see endScreen).
    static OverlayLayer *of(QWidget *context);

    // Takes away with screen, at once, everything it opened over its window: the
    // routes opened from inside it or from inside a route it opened (at any
    // depth), and the pop-ups and dialogs of their widgets, whose waiting callers get the answer of a
    // dismissal, so that no action waiting behind one of them runs; the pop-up
    // lists of its widgets (drop-downs, completers); and the system's file and
    // print dialogs, which have no parent to say who opened them and which only
    // a screen's pages open. From then on nothing opened from inside screen
    // shows, for the time it takes to go. For a screen about to be replaced.
    static void endScreen(QWidget *screen);
    // True for a widget inside a screen that endScreen ended, also one inside a
    // route opened from there.
    static bool hasEnded(const QWidget *context);
    // Marks page as one of the panel's pages (what a page stack holds): a
    // dialog opened from inside it goes when it goes (OverlayRoute::followPage).
    static void markPage(QWidget *page);
    static bool isPage(const QWidget *widget);

    QWidget *window() const;
    // Takes ownership; the route opens above every other route of the layer.
    // opener is the widget it is opened from (see endScreen); may be null.
    void push(OverlayRoute *route, QWidget *opener = nullptr);
    // The open routes, bottom to top; a route leaves the list as soon as it
    // starts to close.
    QList<OverlayRoute *> routes() const;
    OverlayRoute *top() const;
    // The window's alerts (see alert_popup), one state per layer.
    alert_popup::AlertQueue &alerts();

    // Every transition and auto-close time is multiplied by this (tests shorten
    // them; 0 makes transitions immediate). Starts at 1.
    static void setTimeScale(double scale);
    static double timeScale();
    static int scaled(int milliseconds);

signals:
    void routePushed(OverlayRoute *route);
    void routeClosed(OverlayRoute *route);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OverlayLayer(QWidget *window);
    ~OverlayLayer() override;
    void raiseRoutes();

    QWidget *m_window;
    QList<QPointer<OverlayRoute>> m_routes;
    bool m_raising = false;
    std::unique_ptr<alert_popup::AlertQueue> m_alerts;
};
