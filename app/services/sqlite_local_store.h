#pragma once

#include <functional>
#include <memory>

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
    // Loads the SQLite driver's library on a worker thread, so that the first
    // open() finds it loaded instead of loading it then; open() waits for the
    // worker. Needs the QCoreApplication (for its plugin folders); later calls
    // do nothing. Without a thread to spare, open() loads the driver as before.
    static void preloadDriver();
    ~SqliteLocalStore() override;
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
    // which every process on the file takes before it flushes.
    std::unique_ptr<OutboxTurn> tryTakeOutbox() override;

    // The value of a PRAGMA of the store's own connection ("synchronous",
    // "busy_timeout"), for diagnostics: these settings live in the connection,
    // not in the file, so no other connection can read them.
    QCoro::Task<QVariant> pragma(QString name);

private:
    class Worker;
    struct Connection;
    class OutboxLock;
    explicit SqliteLocalStore(std::unique_ptr<Worker> worker);
    // Runs job on the worker; the task completes on the calling thread with the
    // job's result or its exception.
    template<typename T>
    QCoro::Task<T> onWorker(std::function<T(Connection &)> job);
    QCoro::Task<void> onWorkerVoid(std::function<void(Connection &)> job);

    std::unique_ptr<Worker> m_worker;
    std::shared_ptr<OutboxLock> m_outboxLock;
};
