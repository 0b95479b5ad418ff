#pragma once

#include <memory>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

#include "services/local_store.h"

// LocalStore over one SQLite file. Statements run on the calling thread, one at a
// time, each committed before its task completes (write-ahead log), so a
// returned enqueue survives the process being killed. Another process holding
// the file makes a statement wait up to busyTimeoutMs before it fails.
class SqliteLocalStore final : public LocalStore {
public:
    static constexpr int schemaVersion = 2;
    static constexpr int busyTimeoutMs = 5000;

    // Opens or creates the database at path and brings its schema to schemaVersion.
    // Opening a path that is already open returns the same store (one connection per
    // file); the connection closes when the last holder lets go. Throws LocalStoreError.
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

private:
    explicit SqliteLocalStore(const QString &path, const QString &connectionName);
    void migrate();
    QSqlQuery run(const QString &sql, const QVariantList &values = {});
    // Rows that do not read as an OutboxItem go to `damaged` by id when given,
    // else into the list as far as they read.
    QList<OutboxItem> items(const QString &sql, QList<qint64> *damaged = nullptr);
    static OutboxItem _item(const QSqlQuery &row);

    QString m_connectionName;
    QSqlDatabase db;
};
