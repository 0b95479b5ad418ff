#pragma once

#include <memory>
#include <optional>
#include <stdexcept>

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoroTask>

#include "models/panel_error.h"

// One change waiting in the outbox (or rejected for good). The columns attempts
// and failed stay in the table; the record carries what the gateway replays and
// what the synchronisation screen shows.
struct OutboxItem {
    std::optional<qint64> id;           // none until the row exists
    QString key;                        // Idempotency-Key of the first try, reused on every replay
    QString method;
    QString path;                       // below the server base URL, with its own query if any
    std::optional<QString> body;        // packed JSON body, none when the change had none
    QString label;
    QDateTime createdAt;                // local time; stored as whole milliseconds
    std::optional<QString> lastError;   // message of the last refusal
    std::optional<QString> adminId;     // "id" of the administrator who queued it; none for rows
                                        // queued before the store recorded it
};

struct OutboxCounts {
    int pending = 0;   // rows with failed = 0
    int failed = 0;    // rows with failed = 1
};

struct CachedEntry {
    QString body;        // the answer's JSON text as stored
    QDateTime fetchedAt; // local time of storing
};

// A failure of the local database (locked beyond the wait, disk full, corrupt
// file, a row of the wrong types). message() is for the user and names what
// went wrong; detail() carries the driver's text for diagnostics and never
// holds bound values. damaged() is set when the file itself is not a readable
// database (corrupt, or not a database at all), as opposed to one that could
// not be reached or written.
class LocalStoreError : public PanelError {
public:
    // What the device refused, as far as SQLite tells it.
    enum class Reason {
        other,      // anything not named below
        diskFull,   // no room left on the device for the write
        readOnly,   // the folder or the file cannot be written
        locked,     // another program held the file beyond the wait
        damaged,    // the file is not a readable database
    };
    LocalStoreError(QString message, QString detail, bool damaged = false);
    LocalStoreError(Reason reason, QString message, QString detail);
    QString detail() const { return m_detail; }
    bool damaged() const { return m_damaged; }
    Reason reason() const { return m_reason; }

private:
    QString m_detail;
    bool m_damaged = false;
    Reason m_reason = Reason::other;
};

// The outbox's turn: whoever holds it may read the outbox and change it as a
// flush does. One holder at a time across every process on the same file; the
// turn is let go when the object goes.
class OutboxTurn {
public:
    virtual ~OutboxTurn() = default;
};

// What the panel keeps on disk for offline work: the outbox of changes, the page
// cache and a few named values. Every operation fails with LocalStoreError; no
// failure is swallowed.
class LocalStore {
public:
    virtual ~LocalStore() = default;

    // Outbox rows still waiting (pending) or rejected for good (failed), by ascending id,
    // of every administrator: the caller picks one administrator's items by adminId.
    virtual QCoro::Task<QList<OutboxItem>> pending() = 0;
    virtual QCoro::Task<QList<OutboxItem>> failed() = 0;
    // The sizes of both lists, without reading the rows.
    virtual QCoro::Task<OutboxCounts> counts() = 0;
    // Inserts the item (its id is ignored) and returns the new row's id. The row is
    // on disk when the task completes.
    virtual QCoro::Task<qint64> enqueue(OutboxItem item) = 0;
    // No effect when no row has that id.
    virtual QCoro::Task<void> discard(qint64 id) = 0;
    // Counts one more refused attempt; the row stays pending.
    virtual QCoro::Task<void> markRetry(qint64 id, QString error) = 0;
    // Counts one more attempt and rejects the row for good.
    virtual QCoro::Task<void> markFailed(qint64 id, QString error) = 0;

    virtual QCoro::Task<std::optional<CachedEntry>> readCache(QString key) = 0;
    // Replaces an earlier copy under the same key.
    virtual QCoro::Task<void> writeCache(QString key, QString body, QDateTime time) = 0;
    virtual QCoro::Task<void> clearCache() = 0;

    virtual QCoro::Task<std::optional<QString>> readValue(QString key) = 0;
    virtual QCoro::Task<void> writeValue(QString key, QString value) = 0;
    virtual QCoro::Task<void> deleteValue(QString key) = 0;

    // The outbox's turn, or none while another holder (in this process or in
    // another one on the same file) has it. Never waits.
    virtual std::unique_ptr<OutboxTurn> tryTakeOutbox() = 0;
};

// A damaged database file that the store moved aside for a fresh one, and
// what of it the fresh one carries.
struct StoreSetAside {
    QString asidePath;       // where the damaged file (and its journal files) now is
    int keptPending = 0;     // waiting changes carried over, to be sent as before
    int keptFailed = 0;      // changes the server had rejected, carried over as they were
    int unread = 0;          // changes found in the old file that did not read (a page of
                             // them that did not read counts as one)
    bool partsLost = false;  // part of the old outbox could not be read at all, so more
                             // changes may be lost than unread counts: unread is then
                             // no count, only a floor
};
