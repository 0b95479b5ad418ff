/*
 * Disables a group of buttons while an action started through the hold runs. Two things decide
 * whether a button is enabled: the flag m_held, shared by the group, and a readiness kept on each
 * button. guarded reports the start and end of an action through its busy callback, which changes
 * the flag in set(); changes of either kind end in show(), which combines them.
 */
#include "widgets/frames/action_hold.h"

#include <QAbstractButton>
#include <QVariant>

#include "widgets/overlays/guarded.h"

namespace {

// Whether the page offers the button now, kept on the button itself: a
// rebuilt button comes with its own.
constexpr char readyProperty[] = "actionHoldReady";

bool readyOf(const QAbstractButton *button)
{
    const QVariant ready = button->property(readyProperty);
    // A button that was never given a readiness counts as ready.
    return !ready.isValid() || ready.toBool();
}

} // namespace

ActionHold::ActionHold(QObject *parent) : QObject(parent) {}

void ActionHold::add(QAbstractButton *button, bool ready)
{
    if (!button)
        return;
    m_buttons.removeIf([](const QPointer<QAbstractButton> &shown) { return shown.isNull(); });
    // Adding a button again only updates its readiness.
    if (!m_buttons.contains(button))
        m_buttons.append(button);
    button->setProperty(readyProperty, ready);
    show(button);
}

void ActionHold::bind(QAbstractButton *button, QWidget *context, std::function<QCoro::Task<>()> action, bool ready)
{
    if (!button)
        return;
    add(button, ready);
    QPointer<QWidget> page(context);
    connect(button, &QAbstractButton::clicked, this, [this, page, action] {
        if (page)
            run(page, action);
    });
}

void ActionHold::setReady(QAbstractButton *button, bool ready)
{
    if (!button)
        return;
    // This does not list the button: one that was never added is set here but does not follow
    // later holds.
    button->setProperty(readyProperty, ready);
    show(button);
}

void ActionHold::run(QWidget *context, std::function<QCoro::Task<>()> action)
{
    if (!action || m_held)
        return;
    // The action may outlast the hold, so the busy callback checks that it still exists.
    QPointer<ActionHold> self(this);
    guarded::start(context, std::move(action), {.busy = [self](bool busy) {
                                                    if (self)
                                                        self->set(busy);
                                                }});
}

QCoro::Task<bool> ActionHold::runAwaited(QWidget *context, std::function<QCoro::Task<>()> action)
{
    // An empty action also gives false, since nothing ran.
    if (!action || m_held)
        co_return false;
    QPointer<ActionHold> self(this);
    auto running = guarded::run(context, std::move(action), {.busy = [self](bool busy) {
                                                                 if (self)
                                                                     self->set(busy);
                                                             }});
    co_await std::move(running);
    co_return true;
}

void ActionHold::set(bool held)
{
    if (held == m_held)
        return;
    // The flag changes first because show() reads it, and the signal goes out last so that its
    // listeners find the buttons already updated.
    m_held = held;
    // Dropping deleted buttons here is what allows the loop to call show() without a null check.
    m_buttons.removeIf([](const QPointer<QAbstractButton> &shown) { return shown.isNull(); });
    for (const QPointer<QAbstractButton> &button : std::as_const(m_buttons))
        show(button);
    emit heldChanged(held);
}

void ActionHold::show(QAbstractButton *button) const
{
    button->setEnabled(!m_held && readyOf(button));
}
