#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class OverlayRoute;
class QWidget;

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
    // visible top-level widget; null when there is none.
    static OverlayLayer *of(QWidget *context);

    QWidget *window() const;
    // Takes ownership; the route opens above every other route of the layer.
    void push(OverlayRoute *route);
    // The open routes, bottom to top; a route leaves the list as soon as it
    // starts to close.
    QList<OverlayRoute *> routes() const;
    OverlayRoute *top() const;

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
    void raiseRoutes();

    QWidget *m_window;
    QList<QPointer<OverlayRoute>> m_routes;
    bool m_raising = false;
};
