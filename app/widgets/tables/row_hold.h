#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include "models/json.h"

class QAbstractButton;
class QWidget;

// The rows of a list that a change is being sent for. While one of a row's
// actions runs (its question included), every button of that row is disabled,
// so that a second press cannot ask again or send the change twice. Rows are
// known by their record id, so the hold outlives the buttons: a reload that
// draws the row again draws its buttons disabled until the action ends.
class RowHold : public QObject {
    Q_OBJECT
public:
    explicit RowHold(QObject *parent = nullptr);

    // The key of a row: its "id" as text; empty for a row without one, which
    // is held only through the buttons drawn for it.
    static QString keyOf(const Json &row);

    // Counts `button` as one of the row's buttons for as long as it lives;
    // disables it at once while the row is held.
    void add(const QString &key, QAbstractButton *button);
    bool isHeld(const QString &key) const { return m_held.contains(key); }

    // Runs `action` for the row in a coroutine that nothing escapes (see
    // guarded::start), holding the row until it ends; a press on a row that is
    // held does nothing.
    void run(QWidget *context, const QString &key, std::function<QCoro::Task<>()> action);

signals:
    void heldChanged(const QString &key, bool held);

private:
    void set(const QString &key, bool held);

    QSet<QString> m_held;
    QHash<QString, QList<QPointer<QAbstractButton>>> m_buttons;
};
