#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>

#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"

// A modal dialog over a window: the one place that opens a route with the
// panel's barrier, the content's shadow, the entry transition and the first
// focus, and that waits for its answer. Every dialog of the panel opens here.
namespace modal {

struct Options {
    QString name;                  // the route's object name, for tests and the accessibility tree
    int maxWidth = 560;            // the content's widest size
    QWidget *initialFocus = nullptr; // default: the content's first focusable widget
    bool dismissible = true;       // a tap on the barrier or Escape closes it
    QString barrierLabel;          // the barrier's accessible name; default "إغلاق"
};

// Pushes content as a modal route on the overlay layer of context's window and
// returns the route. Takes ownership of content: without a layer it is deleted
// and the answer is nullptr.
OverlayRoute *open(QWidget *context, QWidget *content, const Options &options);

// Opens content and resumes once its route has closed (by an answer, the
// barrier, Escape or the window going away), one turn of the event loop later
// so that an answer given while closing is in. False when it could not open.
QCoro::Task<bool> show(QWidget *context, QWidget *content, Options options);

// Resumes one turn of the event loop after route closes.
QCoro::Task<> waitClosed(OverlayRoute *route);

// Closes the route that holds content, with its exit transition.
void close(QWidget *content);

// The close of a dialog that is done once: sets done and closes the route that
// holds content; false, and nothing closed, when done was set already.
bool finish(QWidget *content, bool &done);

// Paints content as the panel's dialog card: white, with rounded corners.
void paintCard(QWidget *content);

// The contents of the routes open in context's window, bottom to top.
QList<QWidget *> contents(QWidget *context);

template<typename Dialog>
QList<Dialog *> openIn(QWidget *context)
{
    QList<Dialog *> open;
    for (QWidget *content : contents(context))
        if (auto *dialog = qobject_cast<Dialog *>(content))
            open << dialog;
    return open;
}

// The same, leaving out the dialogs that are done (answered or closed) but
// still leaving the window with their exit transition.
template<typename Dialog>
QList<Dialog *> openIn(QWidget *context, bool (Dialog::*done)() const)
{
    QList<Dialog *> open = openIn<Dialog>(context);
    open.removeIf([done](Dialog *dialog) { return (dialog->*done)(); });
    return open;
}

// Opens dialog and waits for the value its `answered` signal carries (read
// turns the signal's arguments into it). A route closed without an answer
// gives fallback, and a dialog with answer(fallback) is told so, so that it is
// answered exactly once.
template<typename Value, typename Dialog, typename... Args, typename Read>
QCoro::Task<Value> ask(QWidget *context, Dialog *dialog, Options options, void (Dialog::*answered)(Args...),
                       Value fallback, Read read)
{
    auto value = std::make_shared<Value>(fallback);
    QObject::connect(dialog, answered, dialog, [value, read](Args... args) { *value = read(args...); });
    OverlayRoute *route = open(context, dialog, options);
    if (!route)
        co_return fallback;
    if constexpr (requires { dialog->answer(fallback); })
        QObject::connect(route, &OverlayRoute::closed, dialog, [dialog, fallback] { dialog->answer(fallback); });
    auto closed = waitClosed(route);
    co_await closed;
    co_return std::move(*value);
}

template<typename Value, typename Dialog, typename Arg>
QCoro::Task<Value> ask(QWidget *context, Dialog *dialog, Options options, void (Dialog::*answered)(Arg),
                       Value fallback)
{
    return ask<Value>(context, dialog, std::move(options), answered, std::move(fallback),
                      [](Arg answer) { return Value(std::move(answer)); });
}

} // namespace modal
