#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

#include "services/local_store.h"

// LocalStore over one SQLite file. The connection lives on a worker thread of
// the store's own: every operation runs there, one after another in the order
// they were asked for, and its task completes on the thread that asked (through
// that thread's event loop), so a slow disk or a file another process holds
// never stops the window. Each statement is committed before its task
// completes (write-ahead log), so a returned enqueue survives the process being
// killed. Another process holding the file makes a statement wait up to
// busyTimeoutMs on the worker before it fails; the failure reaches the caller.
class SqliteLocalStore final : public LocalStore {
public:
    static constexpr int schemaVersion = 2;
    static constexpr int busyTimeoutMs = 5000;

    // Opens or creates the database at path and brings its schema to schemaVersion.
    // Opening a path that is already open returns the same store (one connection per
    // file); the connection closes when the last holder lets go. Throws
    // LocalStoreError; its damaged() tells a file that is not a readable database
    // (corrupt, or something else altogether) from one that could not be reached.
    // Waits for the worker to open the file.
    static std::shared_ptr<SqliteLocalStore> open(const QString &path);
    // The same, but a file that SQLite cannot open as a database is not an
    // error: it is set aside (see below), and setAside tells where and what
    // was kept. Throws LocalStoreError when the file cannot be reached, or is
    // damaged and could not be moved (damaged() then set).
    //
    // Either open then reads every page of the file once, beside the caller,
    // on a connection of its own; damage found there is set aside as damage
    // met later is, and told through onSetAside.
    static std::shared_ptr<SqliteLocalStore> open(const QString &path, std::optional<StoreSetAside> *setAside);
    // Loads the SQLite driver's library on a worker thread, so that the first
    // open() finds it loaded instead of loading it then; open() waits for the
    // worker. Needs the QCoreApplication (for its plugin folders); later calls
    // do nothing. Without a thread to spare, open() loads the driver as before.
    static void preloadDriver();
    ~SqliteLocalStore() override;

    // Damage met by any statement later on takes the road of damage found at
    // open, unless another process has the file open (another store on it holds
    // "panel.db-open.lock" too): that one goes on writing into the file, so it
    // stays in place and the statement fails with the damage it met. Otherwise
    // the file is moved beside itself under a name with the time
    // ("panel.db.damaged-yyyyMMdd-HHmmss"), never deleted; a fresh file takes
    // its place holding the outbox rows and named values that still read, with
    // their ids, keys, owners, attempts and bodies as stored; the page cache
    // starts empty. The operation that met the damage then runs once more on
    // the fresh file, so its caller sees no failure. Each time, onSetAside is
    // called on the thread that set it, through its event loop; a set-aside
    // before it was set is handed over when it is set.
    void setOnSetAside(std::function<void(const StoreSetAside &)> onSetAside);
    // True once the check of every page has ended; what it found is then
    // handed to the store's worker ahead of every operation asked for later.
    bool pageCheckDone() const { return m_pageCheckDone->load(); }
    SqliteLocalStore(const SqliteLocalStore &) = delete;
    SqliteLocalStore &operator=(const SqliteLocalStore &) = delete;

    // A pending row of the wrong types is moved to the failed rows (with a
    // message saying so) instead of failing the read; failed() lists such rows
    // as far as they read.
    QCoro::Task<QList<OutboxItem>> pending() override;
    QCoro::Task<QList<OutboxItem>> failed() override;
    QCoro::Task<OutboxCounts> counts() override;
    QCoro::Task<qint64> enqueue(OutboxItem item) override;
    QCoro::Task<void> discard(qint64 id) override;
    QCoro::Task<void> markRetry(qint64 id, QString error) override;
    QCoro::Task<void> markFailed(qint64 id, QString error) override;

    QCoro::Task<std::optional<CachedEntry>> readCache(QString key) override;
    QCoro::Task<void> writeCache(QString key, QString body, QDateTime time) override;
    QCoro::Task<void> clearCache() override;

    QCoro::Task<std::optional<QString>> readValue(QString key) override;
    QCoro::Task<void> writeValue(QString key, QString value) override;
    QCoro::Task<void> deleteValue(QString key) override;

    // Held through a lock file beside the database ("panel.db-outbox.lock"),
    // which every process on the file takes before it flushes. A lock file
    // that cannot be had counts as held elsewhere: the turn is never taken
    // without it.
    std::unique_ptr<OutboxTurn> tryTakeOutbox() override;

    // The value of a PRAGMA of the store's own connection ("synchronous",
    // "busy_timeout"), for diagnostics: these settings live in the connection,
    // not in the file, so no other connection can read them.
    QCoro::Task<QVariant> pragma(QString name);

private:
    class Worker;
    struct Connection;
    struct Announcer;
    class OutboxLock;
    class FileUsers;
    SqliteLocalStore(std::unique_ptr<Worker> worker, std::shared_ptr<Announcer> announcer);
    // Runs job on the worker; the task completes on the calling thread with the
    // job's result or its exception.
    template<typename T>
    QCoro::Task<T> onWorker(std::function<T(Connection &)> job);
    QCoro::Task<void> onWorkerVoid(std::function<void(Connection &)> job);

    void checkEveryPage(const QString &file, const QString &name, int generation);

    std::unique_ptr<Worker> m_worker;
    std::shared_ptr<Announcer> m_announcer;
    std::shared_ptr<std::atomic<bool>> m_pageCheckDone = std::make_shared<std::atomic<bool>>(false);
    std::thread m_checker;
    std::shared_ptr<OutboxLock> m_outboxLock;
};
