// Figures of the data gateway, each a ratio against a floor measured in the
// same run: an offline load of a cached 1 MB page against reading the row with
// a bare query and parsing it; a flush of 1,000 queued changes against a bare
// QNetworkAccessManager loop sending the same POSTs; offline submits per second
// against a bare SQLite insert and commit with the store's pragmas.
// The database lives in a folder beside the build (a real disk, not tmpfs) so
// that durable writes cost what they cost; pass a folder to measure elsewhere.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroNetworkReply>

#include "await_task.h"
#include "fixture_server.h"
#include "memory_token_store.h"
#include "memory_user_data_protector.h"
#include "models/json_parse.h"
#include "services/api_client.h"
#include "services/panel_data.h"
#include "services/sqlite_local_store.h"
#include "bench_stats.h"

using namespace Qt::StringLiterals;
using test_support::awaitTask;

namespace {

constexpr int loadRounds = 21;
constexpr int changeCount = 1000;
constexpr int submitCount = 500;

QString pageText()
{
    QString rows;
    for (int i = 0; rows.size() < 880000; ++i) {
        if (i)
            rows += u',';
        rows += uR"({"id":%1,"name":"صنف تجريبي رقم %1","price":%2,"qty":%3,"active":true,"unit":"علبة"})"_s.arg(i).arg(
            12.5 + i % 100).arg(i % 300);
    }
    return uR"({"data":[)"_s + rows + uR"(],"current_page":1,"last_page":1,"total":9})"_s;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The floor of an offline submit: one insert and its commit per change, on the
// same disk with the store's pragmas, and nothing else.
double bareInsertsPerSecond(const QString &path)
{
    double perSecond = 0;
    {
        auto db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench-inserts"_s);
        db.setDatabaseName(path);
        if (!db.open())
            return 0;
        QSqlQuery query(db);
        query.exec(u"PRAGMA journal_mode = WAL"_s);
        query.exec(u"PRAGMA synchronous = NORMAL"_s);
        query.exec(u"CREATE TABLE items(id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT, body TEXT, created_at INTEGER)"_s);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < submitCount; ++i) {
            query.prepare(u"INSERT INTO items(key, body, created_at) VALUES (?, ?, ?)"_s);
            query.addBindValue(QString::number(i));
            query.addBindValue(uR"({"n":%1})"_s.arg(i));
            query.addBindValue(QDateTime::currentMSecsSinceEpoch());
            if (!query.exec())
                return 0;
        }
        perSecond = submitCount / (msSince(timer) / 1000.0);
        db.close();
    }
    QSqlDatabase::removeDatabase(u"bench-inserts"_s);
    return perSecond;
}

QCoro::Task<void> bareLoop(QNetworkAccessManager &network, QString url, QByteArray token, QByteArray keyPrefix)
{
    for (int i = 0; i < changeCount; ++i) {
        QNetworkRequest request(QUrl(url + u"/admin/items"_s));
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Authorization", "Bearer " + token);
        request.setRawHeader("Idempotency-Key", keyPrefix + QByteArray::number(i));
        QNetworkReply *reply = network.post(request, R"({"n":)" + QByteArray::number(i) + "}");
        co_await reply;
        reply->readAll();
        reply->deleteLater();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir dir(base + u"/gateway_bench-XXXXXX"_s);
    if (!dir.isValid())
        return 1;

    FixtureServer server;
    if (!server.start())
        return 1;
    server.route("POST", u"/admin/items"_s).reply(FixtureReply::json({{"ok", true}}));
    const QString token = server.issueToken();
    QNetworkAccessManager network;
    MemoryTokenStore tokens(token);
    ApiClient api(network, tokens, server.url());
    auto store = SqliteLocalStore::open(dir.filePath(u"panel.db"_s));
    MemoryUserDataProtector protector;
    PanelData data(api, *store, protector);
    data.setAdminId(u"1"_s);

    // Offline load of a cached 1 MB page.
    const QString page = pageText();
    awaitTask(store->writeCache(u"GET /admin/big"_s, page, QDateTime::currentDateTime()));
    server.stop();
    std::vector<double> loads, floors;
    {
        auto db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench-floor"_s);
        db.setDatabaseName(dir.filePath(u"panel.db"_s));
        if (!db.open())
            return 1;
        for (int round = 0; round < loadRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            const Loaded loaded = awaitTask(data.load(u"/admin/big"_s));
            loads.push_back(msSince(timer));
            if (!loaded.fromCache)
                return 1;

            timer.start();
            QSqlQuery query(db);
            query.prepare(u"SELECT body, fetched_at FROM cache WHERE key = ?"_s);
            query.addBindValue(u"GET /admin/big"_s);
            if (!query.exec() || !query.next())
                return 1;
            const auto parsed = json_parse::parse(query.value(0).toString().toUtf8());
            floors.push_back(msSince(timer));
            if (!parsed)
                return 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(u"bench-floor"_s);

    QElapsedTimer timer;
    // The event loop is watched through all 1,000 offline submits: the store
    // works on its own thread, so the loop must keep turning while it writes.
    QElapsedTimer loopClock;
    qint64 lastTurn = 0, longestStall = 0;
    QTimer turns;
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = loopClock.nsecsElapsed();
        longestStall = std::max(longestStall, now - lastTurn);
        lastTurn = now;
    });
    loopClock.start();
    turns.start();
    // Offline submits, each one on disk when it returns (it survives the process
    // being killed).
    timer.start();
    for (int i = 0; i < submitCount; ++i)
        awaitTask(data.submit(u"POST"_s, u"/admin/items"_s, u"قياس"_s, Json{{"n", i}}));
    const double submitMs = msSince(timer);
    // The floor blocks the loop by design: it is not watched.
    turns.stop();
    longestStall = std::max(longestStall, loopClock.nsecsElapsed() - lastTurn);
    const double floorPerSecond = bareInsertsPerSecond(dir.filePath(u"floor.db"_s));
    lastTurn = loopClock.nsecsElapsed();
    turns.start();

    // Flush of 1,000 queued changes (the 500 above and 500 more).
    for (int i = submitCount; i < changeCount; ++i)
        awaitTask(data.submit(u"POST"_s, u"/admin/items"_s, u"قياس"_s, Json{{"n", i}}));
    turns.stop();
    longestStall = std::max(longestStall, loopClock.nsecsElapsed() - lastTurn);
    if (!server.start())
        return 1;
    // The floor runs before and after the flush, so that a busy machine weighs
    // on both sides alike.
    timer.start();
    awaitTask(bareLoop(network, server.url(), token.toUtf8(), "before-"));
    double bareMs = msSince(timer);
    timer.start();
    const SyncReport report = awaitTask(data.flush());
    const double flushMs = msSince(timer);
    if (report.sent != changeCount)
        return 1;
    timer.start();
    awaitTask(bareLoop(network, server.url(), token.toUtf8(), "after-"));
    bareMs = (bareMs + msSince(timer)) / 2;

    const double loadMs = median(loads), floorMs = median(floors);
    std::printf("database folder: %s\n", qPrintable(base));
    std::printf("offline load of a %.2f MB cached page: median %.2f ms, bare read + parse %.2f ms, ratio %.2f (at most 2)%s\n",
                page.toUtf8().size() / 1e6, loadMs, floorMs, loadMs / floorMs, boundMark(loadMs / floorMs, 2));
    std::printf("flush of %d changes: %.0f ms, bare POST loop %.0f ms (mean of one run before and one after), ratio %.2f (at most 1.5)%s\n", changeCount,
                flushMs, bareMs, flushMs / bareMs, boundMark(flushMs / bareMs, 1.5));
    const double submitsPerSecond = submitCount / (submitMs / 1000.0);
    std::printf("offline submits: %.0f per second (at least 1000), bare insert and commit %.0f per second, ratio %.2f%s\n",
                submitsPerSecond, floorPerSecond, floorPerSecond > 0 ? submitsPerSecond / floorPerSecond : 0.0,
                submitsPerSecond < 1000 ? " OUT OF BOUNDS" : "");
    std::printf("longest stall of the event loop during %d offline submits: %.2f ms\n",
                changeCount, longestStall / 1e6);
    return 0;
}
