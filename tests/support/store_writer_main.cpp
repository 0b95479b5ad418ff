// A second process for the local store's tests, one that the test can kill or
// that holds the database file while the test waits on it.
//   store_writer enqueue DB   enqueue outbox items without end, printing
//                             "queued <id> <key>" after each enqueue has returned
//   store_writer hold DB MS   take the write lock, print "locked", keep it for MS
//                             milliseconds, then commit and exit
//   store_writer turn DB      try to take the outbox's turn once: print "taken" or
//                             "held elsewhere"
//   store_writer flush DB URL [ADMIN]
//                             flush the outbox as administrator ADMIN ("1" unless given) would, against
//                             the server at URL with the token in KORVANE_TEST_TOKEN:
//                             print "asked" once the flush has begun, "waiting" when
//                             another holds the outbox, then "sent N" after the flush
//                             that had the turn (a later one, after waiting)
#include <cstdio>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <QCoroSignal>

#include "await_task.h"
#include "memory_token_store.h"
#include "memory_user_data_protector.h"
#include "services/api_client.h"
#include "services/panel_data.h"
#include "services/sqlite_local_store.h"

namespace {

int enqueueForever(const QString &path)
{
    const auto store = SqliteLocalStore::open(path);
    // Bounded so that an orphan stops by itself if its parent died first.
    for (int i = 0; i < 100000; ++i) {
        OutboxItem item;
        item.key = QStringLiteral("k-%1").arg(i);
        item.method = QStringLiteral("POST");
        item.path = QStringLiteral("/admin/items");
        item.body = QStringLiteral("{\"n\":%1}").arg(i);
        item.label = QStringLiteral("بند %1").arg(i);
        item.createdAt = QDateTime::currentDateTime();
        item.adminId = QStringLiteral("1");
        const qint64 id = test_support::awaitTask(store->enqueue(item));
        std::printf("queued %lld %s\n", static_cast<long long>(id), qPrintable(item.key));
        std::fflush(stdout);
    }
    return 0;
}

int holdLock(const QString &path, int milliseconds)
{
    auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    db.setDatabaseName(path);
    if (!db.open())
        return 2;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN EXCLUSIVE"))
        || !query.exec(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('holder', 'x')")))
        return 3;
    std::printf("locked\n");
    std::fflush(stdout);
    QThread::msleep(milliseconds);
    return query.exec(QStringLiteral("COMMIT")) ? 0 : 4;
}

int tryTurn(const QString &path)
{
    const auto store = SqliteLocalStore::open(path);
    std::printf(store->tryTakeOutbox() ? "taken\n" : "held elsewhere\n");
    return 0;
}

QCoro::Task<int> sentByFlush(PanelData &data)
{
    auto flushing = data.flush();
    std::printf("asked\n");
    std::fflush(stdout);
    const SyncReport report = co_await std::move(flushing);
    if (!report.waiting)
        co_return report.sent;
    std::printf("waiting\n");
    std::fflush(stdout);
    auto flushed = qCoro(&data, &PanelData::flushed);
    co_return co_await std::move(flushed);
}

int flushOutbox(const QString &path, const QString &url, const QString &admin)
{
    const auto store = SqliteLocalStore::open(path);
    QNetworkAccessManager network;
    MemoryTokenStore tokens(qEnvironmentVariable("KORVANE_TEST_TOKEN"));
    ApiClient api(network, tokens, url);
    MemoryUserDataProtector protector;
    PanelData data(api, *store, protector);
    data.setAdminId(admin);
    const int sent = test_support::awaitTask(sentByFlush(data));
    std::printf("sent %d\n", sent);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[1] == QLatin1String("enqueue"))
            return enqueueForever(args[2]);
        if (args.size() == 4 && args[1] == QLatin1String("hold"))
            return holdLock(args[2], args[3].toInt());
        if (args.size() == 3 && args[1] == QLatin1String("turn"))
            return tryTurn(args[2]);
        if ((args.size() == 4 || args.size() == 5) && args[1] == QLatin1String("flush"))
            return flushOutbox(args[2], args[3], args.size() == 5 ? args[4] : QStringLiteral("1"));
    } catch (const LocalStoreError &error) {
        std::fprintf(stderr, "store error: %s\n", qPrintable(error.detail()));
        return 5;
    }
    std::fprintf(stderr, "usage: store_writer enqueue DB | hold DB MS | turn DB | flush DB URL [ADMIN]\n");
    return 1;
}
