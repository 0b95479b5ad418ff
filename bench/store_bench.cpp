// The outbox's write while another connection holds the file's write lock for
// 700 ms (a second panel, a backup tool): the event loop's longest stall from
// the write's start to its end, the median of the rounds (5 unless given as the
// first argument), beside a bare SQLite insert on the calling thread that waits
// for the same lock with the same busy timeout, measured in turn with it in
// each round. The store waits on its worker, so its stall is held to 50 ms,
// and printed as a ratio to the bare insert's (held to 0.1). Also the time of an
// unhindered write against a bare insert.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include "await_task.h"
#include "bench_stats.h"
#include "services/sqlite_local_store.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int holdMs = 700;
constexpr double stallBoundMs = 50;
constexpr double ratioBound = 0.1;

// The longest time the event loop went without turning while it is watched: a
// timer that fires every millisecond notes the longest gap between its turns.
class StallMeter {
public:
    StallMeter()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { turn(); });
        m_clock.start();
        m_ticker.start();
    }
    double longestMs()
    {
        turn();
        return double(m_longest) / 1e6;
    }

private:
    void turn()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

OutboxItem itemOf(int i)
{
    OutboxItem item;
    item.key = u"bench-%1"_s.arg(i);
    item.method = u"POST"_s;
    item.path = u"/admin/products"_s;
    item.body = u"{\"name\":\"صنف\",\"qty\":1}"_s;
    item.label = u"إضافة منتج"_s;
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.adminId = u"7"_s;
    return item;
}

// A connection of its own onto the file.
QSqlDatabase connectionTo(const QString &path, const QString &name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
    db.setDatabaseName(path);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(SqliteLocalStore::busyTimeoutMs));
    if (!db.open())
        qFatal("cannot open %s", qPrintable(path));
    return db;
}

// Takes the file's write lock now and lets it go after holdMs, on the event loop.
void holdLock(QSqlDatabase &holder, QTimer &letGo)
{
    QSqlQuery(holder).exec(u"BEGIN EXCLUSIVE"_s);
    QSqlQuery(holder).exec(u"INSERT INTO kv(key, value) VALUES ('holder', 'x')"_s);
    letGo.setSingleShot(true);
    QObject::connect(&letGo, &QTimer::timeout, [&holder] { QSqlQuery(holder).exec(u"COMMIT"_s); });
    letGo.start(holdMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"panel.db"_s);
    const auto store = SqliteLocalStore::open(path);
    test_support::awaitTask(store->enqueue(itemOf(0)));
    QSqlDatabase holder = connectionTo(path, u"holder"_s);
    QSqlDatabase bare = connectionTo(path, u"bare"_s);
    QSqlQuery(bare).exec(u"CREATE TABLE IF NOT EXISTS bare(id INTEGER PRIMARY KEY, body TEXT)"_s);

    std::vector<double> ours, plain, oursFree, plainFree;
    int next = 1;
    for (int round = 0; round < rounds; ++round) {
        {
            QTimer letGo;
            holdLock(holder, letGo);
            StallMeter meter;
            test_support::awaitTask(store->enqueue(itemOf(next++)));
            ours.push_back(meter.longestMs());
        }
        {
            QTimer letGo;
            holdLock(holder, letGo);
            StallMeter meter;
            // The insert waits on this thread: the loop turns again only after it,
            // and the lock is let go only then, at the end of the busy timeout.
            QSqlQuery(bare).exec(u"INSERT INTO bare(body) VALUES ('{\"name\":\"صنف\"}')"_s);
            const double stall = meter.longestMs();
            QCoreApplication::processEvents();
            if (letGo.isActive()) {
                letGo.stop();
                QSqlQuery(holder).exec(u"COMMIT"_s);
            }
            plain.push_back(stall);
        }
        QElapsedTimer clock;
        clock.start();
        test_support::awaitTask(store->enqueue(itemOf(next++)));
        oursFree.push_back(clock.nsecsElapsed() / 1e6);
        clock.start();
        QSqlQuery(bare).exec(u"INSERT INTO bare(body) VALUES ('{\"name\":\"صنف\"}')"_s);
        plainFree.push_back(clock.nsecsElapsed() / 1e6);
    }
    const double oursMs = median(ours), plainMs = median(plain);
    const double ratio = oursMs / std::max(plainMs, 0.001);
    const bool ok = oursMs <= stallBoundMs && ratio <= ratioBound;
    std::printf("a write while another connection holds the lock for %d ms; median of %d rounds\n", holdMs, rounds);
    std::printf("the event loop's longest stall: the store %.2f ms, a bare insert on the calling thread %.2f ms, "
                "ratio %.3f (at most %.0f ms, ratio at most %.1f)%s\n",
                oursMs, plainMs, ratio, stallBoundMs, ratioBound, ok ? "" : "  OUT OF BOUNDS");
    std::printf("an unhindered write: the store %.2f ms, a bare insert %.2f ms, ratio %.2f\n", median(oursFree),
                median(plainFree), median(oursFree) / std::max(median(plainFree), 0.001));
    return ok ? 0 : 2;
}
