#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

class QAbstractButton;
class QWidget;

// A page's actions that a change is being sent for, the page-level counterpart
// of RowHold: while one of them runs (its question included) every button of
// the hold is disabled, so that a second press, or a press of a sibling that
// would conflict with it, neither asks again nor sends anything. The hold
// outlives the buttons: a reload that draws the header, the footer or a card
// again draws its buttons disabled until the action ends.
//
// A button may also wait on the page's own state (a choice made, something to
// send): the page says so with setReady, and the button is enabled only while
// it is ready and the hold is free.
class ActionHold : public QObject {
    Q_OBJECT
public:
    explicit ActionHold(QObject *parent = nullptr);

    // Counts `button` as one of the hold's buttons for as long as it lives,
    // ready or not (see above); disables it at once while the hold is held.
    void add(QAbstractButton *button, bool ready = true);
    // As add, and runs `action` through the hold on every click of the button.
    void bind(QAbstractButton *button, QWidget *context, std::function<QCoro::Task<>()> action, bool ready = true);
    void setReady(QAbstractButton *button, bool ready);

    bool isHeld() const { return m_held; }

    // Runs `action` in a coroutine that nothing escapes (see guarded::start),
    // holding every button until it ends; a press while held does nothing.
    void run(QWidget *context, std::function<QCoro::Task<>()> action);
    // As run, for a caller that waits: true when the action ran (it was not
    // held), whatever its outcome.
    QCoro::Task<bool> runAwaited(QWidget *context, std::function<QCoro::Task<>()> action);

signals:
    void heldChanged(bool held);

private:
    void set(bool held);
    void show(QAbstractButton *button) const;

    bool m_held = false;
    QList<QPointer<QAbstractButton>> m_buttons;
};
