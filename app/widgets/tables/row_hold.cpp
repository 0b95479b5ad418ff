/*
 * Keeps a row's buttons disabled while its action runs: run() hands the action to guarded::start,
 * whose busy callback drives set(), which records the key, switches the buttons that add() filed
 * under it and then signals the change.
 */
#include "widgets/tables/row_hold.h"

#include <QAbstractButton>

#include "models/json_read.h"
#include "widgets/overlays/guarded.h"

RowHold::RowHold(QObject *parent) : QObject(parent) {}

QString RowHold::keyOf(const Json &row)
{
    return JsonRead::str(row, "id");
}

void RowHold::add(const QString &key, QAbstractButton *button)
{
    if (!button)
        return;
    QList<QPointer<QAbstractButton>> &buttons = m_buttons[key];
    // Each redraw files new buttons under the same key, so deleted ones are dropped here or the
    // list would keep growing.
    buttons.removeIf([](const QPointer<QAbstractButton> &shown) { return shown.isNull(); });
    buttons.append(button);
    if (isHeld(key))
        button->setEnabled(false);
}

void RowHold::run(QWidget *context, const QString &key, std::function<QCoro::Task<>()> action)
{
    if (!action || isHeld(key))
        return;
    // The action may outlast this object; the busy callback then finds a null pointer and does
    // nothing.
    QPointer<RowHold> self(this);
    guarded::start(context, std::move(action), {.busy = [self, key](bool busy) {
                                                    if (self)
                                                        self->set(key, busy);
                                                }});
}

void RowHold::set(const QString &key, bool held)
{
    if (held == isHeld(key))
        return;
    if (held)
        m_held.insert(key);
    else
        m_held.remove(key);
    QList<QPointer<QAbstractButton>> &buttons = m_buttons[key];
    // Must come before the loop, which uses each pointer unchecked.
    buttons.removeIf([](const QPointer<QAbstractButton> &shown) { return shown.isNull(); });
    for (const QPointer<QAbstractButton> &button : std::as_const(buttons))
        button->setEnabled(!held);
    emit heldChanged(key, held);
}
