/*
 * Runs SqliteLocalStore against real files and checks its schema, queue of changes, page cache,
 * named values, locking, and its answers to full, read-only and damaged storage. The store's
 * operations return tasks, which awaitTask runs to their end, while RawDb opens a second
 * connection to see what the file really holds. The damage tests fill a store, overwrite parts of
 * its file, and then either open it again or go on using it; the outcome reaches them as a
 * StoreSetAside report. Where a second process matters, they start the store_writer program.
 */
#include <memory>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>
#include <QRegularExpression>

#include <QCoroTask>

#include "await_task.h"
#include "services/sqlite_local_store.h"
#include "store_damage.h"
#include "small_disk.h"
#include "test_paths.h"

using namespace Qt::StringLiterals;
using test_support::awaitTask;
using Reason = LocalStoreError::Reason;

namespace {

// SQLite keeps the text of a CREATE statement as it was written, and compareSchema compares that
// text exactly. A changed space or letter case in the store's own SQL is therefore enough to fail
// the schema tests.
const QString cacheSql = u"CREATE TABLE cache(key TEXT PRIMARY KEY, body TEXT NOT NULL, fetched_at INTEGER NOT NULL)"_s;
const QString kvSql = u"CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)"_s;
// The outbox without admin_id, as a version 1 file has it. AUTOINCREMENT makes SQLite keep the
// highest id given so far in sqlite_sequence, which is why that table shows up in the expected
// schema and why ids are not reused.
const QString outboxV1Sql =
    u"CREATE TABLE outbox(id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL, method TEXT NOT NULL, "
    "path TEXT NOT NULL, body TEXT, label TEXT NOT NULL, created_at INTEGER NOT NULL, "
    "attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, failed INTEGER NOT NULL DEFAULT 0)"_s;
// SQLite appends an added column to the stored CREATE text.
const QString outboxV2Sql = outboxV1Sql.chopped(1) + u", admin_id TEXT)"_s;

// A plain connection of its own onto the file, to look behind the store.
class RawDb {
public:
    explicit RawDb(const QString &path) : m_name(u"raw-%1"_s.arg(++s_count))
    {
        // The counter gives each instance a connection name of its own, since addDatabase replaces
        // a connection whose name is already in use. The handle stays local and is not kept as a
        // member: removeDatabase in the destructor must find no copy of it still alive.
        auto db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
    }
    ~RawDb()
    {
        // The false argument keeps database() from opening the connection if it is closed. The
        // temporary handle is gone at the end of this statement, before removeDatabase runs.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Runs sql and returns every row, each column as a variant.
    QList<QVariantList> rows(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        // A statement that fails gives an empty list, the same as one without rows; the warning in
        // the test log is what tells them apart.
        if (!query.exec(sql)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
            return {};
        }
        QList<QVariantList> result;
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i));
            result.append(row);
        }
        // A scan cut short is no list of the rows.
        if (query.lastError().type() != QSqlError::NoError) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
            return {};
        }
        return result;
    }
    // Gives only success or failure, so callers wrap it in QVERIFY. The query object ends with the
    // call and leaves no statement open that could hold a lock on the file.
    bool exec(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(sql);
    }
    // Takes the first column of the first row. An invalid variant means that there was no row or
    // that the statement failed, in which case rows() has already warned.
    QVariant one(const QString &sql) const
    {
        const auto all = rows(sql);
        return all.isEmpty() ? QVariant() : all.first().value(0);
    }

private:
    static inline int s_count = 0;
    QString m_name;
};

// Sets the fields a caller supplies, leaving id and lastError to the store. The time ends in 123
// ms so that rounding to seconds would show in a comparison, the label is Arabic so that text
// encoding is covered, and a body of nullopt stands for a change without one, which the table
// stores as NULL.
OutboxItem makeItem(const QString &key, std::optional<QString> body = u"{\"a\":1}"_s)
{
    OutboxItem item;
    item.key = key;
    item.method = u"POST"_s;
    item.path = u"/admin/products?x=1"_s;
    item.body = std::move(body);
    item.label = u"إضافة منتج"_s;
    item.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000123);
    item.adminId = u"7"_s;
    return item;
}

// Keeps the order of the items, so comparing the result with a list of keys also checks the order
// in which the store returned them.
QStringList keysOf(const QList<OutboxItem> &items)
{
    QStringList keys;
    for (const auto &item : items)
        keys.append(item.key);
    return keys;
}

const QString fullDiskMessage =
    u"لا توجد مساحة كافية على الجهاز لحفظ بيانات اللوحة. أفرغ بعض المساحة ثم أعد المحاولة."_s;
// A refused change gets a longer text than other refused writes: it adds that the change was not
// saved and will not be sent. The tests compare the whole text, so a new wording in the store has
// to be repeated here.
const QString fullDiskChangeMessage = u"لا توجد مساحة كافية على الجهاز لحفظ بيانات اللوحة، فلم يُحفظ هذا التغيير "
                                      u"ولن يُرسل. أفرغ بعض المساحة ثم أعد المحاولة."_s;
const QString readOnlyMessage =
    u"مجلد بيانات اللوحة على الجهاز للقراءة فقط، فلا يمكن الحفظ فيه. اسمح بالكتابة فيه ثم أعد المحاولة."_s;
const QString lockedChangeMessage = u"قاعدة البيانات المحلية مشغولة ببرنامج آخر على الجهاز، فلم يُحفظ هذا التغيير "
                                    u"ولن يُرسل. أعد المحاولة بعد قليل."_s;

// A write the store is asked for while the disk is full.
enum class Write { change, pageCopy, value, removal, retryMark };

} // namespace

// The macro specialises a Qt template and so has to stand at global scope, outside the unnamed
// namespace. Write is the type of a data column in fullDiskIsNamed_data.
Q_DECLARE_METATYPE(Write)
Q_DECLARE_METATYPE(Reason)

class TestSqliteLocalStore : public QObject {
    Q_OBJECT

private:
    // Owns the folder and removes it with its contents on reset. The stores and raw connections
    // are locals of the tests, so they are closed by the time cleanup runs.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

    // While a store for the path is still held, open hands back that same store. A test that wants
    // a real second open must first let go of the first one, which is why many of them keep it in
    // an inner block.
    std::shared_ptr<SqliteLocalStore> openStore() { return SqliteLocalStore::open(m_path); }

    // Ordered by rowid, the rows come in the order the tables and indexes were created, which is
    // the order expectedSchema lists them in. The temporary RawDb lives until the end of the
    // statement, long enough for the query.
    QList<QVariantList> schema() const
    {
        return RawDb(m_path).rows(u"SELECT type, name, sql FROM sqlite_master ORDER BY rowid"_s);
    }

    // The autoindex entries belong to the TEXT primary keys of cache and kv and have no SQL text,
    // hence the null variants. The outbox has none, because an INTEGER PRIMARY KEY is the table's
    // rowid itself.
    static QList<QVariantList> expectedSchema()
    {
        return {
            {u"table"_s, u"cache"_s, cacheSql},
            {u"index"_s, u"sqlite_autoindex_cache_1"_s, QVariant()},
            {u"table"_s, u"outbox"_s, outboxV2Sql},
            {u"table"_s, u"sqlite_sequence"_s, u"CREATE TABLE sqlite_sequence(name,seq)"_s},
            {u"table"_s, u"kv"_s, kvSql},
            {u"index"_s, u"sqlite_autoindex_kv_1"_s, QVariant()},
        };
    }

    // A failing QCOMPARE returns from this function and not from the test that called it, though
    // the test is still recorded as failed. The sizes are compared first so that the loop cannot
    // index past the end of actual. Null is checked apart from the text, because a null variant
    // and an empty string both give an empty toString().
    static void compareSchema(const QList<QVariantList> &actual)
    {
        const auto expected = expectedSchema();
        QCOMPARE(actual.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(actual[i][0].toString(), expected[i][0].toString());
            QCOMPARE(actual[i][1].toString(), expected[i][1].toString());
            QCOMPARE(actual[i][2].isNull(), expected[i][2].isNull());
            QCOMPARE(actual[i][2].toString(), expected[i][2].toString());
        }
    }

    // The changes a damaged file holds, in the order made: one plain, one
    // tried before, one whose body holds a sealed secret, one the server
    // rejected, and one sent (deleted) last, which moved the id counter on.
    void fillForDamage(SqliteLocalStore &store)
    {
        awaitTask(store.enqueue(makeItem(u"k1"_s)));
        const qint64 second = awaitTask(store.enqueue(makeItem(u"k2"_s, std::nullopt)));
        // With its attempt counter at 1, an error text and no body, k2 differs from k1 in the
        // columns a rescue could most easily drop.
        awaitTask(store.markRetry(second, u"الخادم مشغول"_s));
        OutboxItem sealed = makeItem(u"k3"_s, u"{\"password\":\"sealed:AAECAw==\"}"_s);
        sealed.adminId = u"9"_s;
        awaitTask(store.enqueue(sealed));
        const qint64 rejected = awaitTask(store.enqueue(makeItem(u"kf"_s)));
        awaitTask(store.markFailed(rejected, u"مرفوض"_s));
        // In a new file k1 to k3 get the ids 1 to 3, kf gets 4 and this one 5. Once it is deleted,
        // the 5 remains only in the counter table, so a next id of 6 shows that the counter
        // survived the damage.
        const qint64 sent = awaitTask(store.enqueue(makeItem(u"sent"_s)));
        awaitTask(store.discard(sent));
        awaitTask(store.writeCache(u"GET /p"_s, u"{}"_s, QDateTime::currentDateTime()));
        awaitTask(store.writeValue(u"admin"_s, u"{\"id\":7}"_s));
    }

    // Damages the (closed, or at rest) file as the row says.
    bool damage(const QString &kind)
    {
        // The page numbers of the tables are looked up in the file itself, so this has to come
        // before any of the kinds below overwrites a part of it.
        const store_damage::Layout layout = store_damage::layoutOf(m_path);
        // The last argument counts rows from 0: row 1 is k2, and the test expects k1 and k3 to
        // remain.
        if (kind == u"a row of the outbox")
            return store_damage::breakRow(m_path, layout, layout.outboxRoot, 1);
        if (kind == u"the outbox's page")
            return store_damage::fillPage(m_path, layout, layout.outboxRoot);
        if (kind == u"a cache page")
            return store_damage::fillPage(m_path, layout, layout.cacheRoot);
        if (kind == u"the cache's key index")
            return store_damage::fillPage(m_path, layout, layout.cacheKeyIndex);
        if (kind == u"the kv table")
            return store_damage::fillPage(m_path, layout, layout.kvRoot);
        if (kind == u"page 1")
            return store_damage::fillPage(m_path, layout, 1);
        // The database header takes the first 100 bytes of the file. Starting right after it
        // leaves the header readable while the schema on the rest of page 1 is gone; with pages of
        // 4096 bytes, 3996 bytes are overwritten.
        if (kind == u"the schema below the header")
            return store_damage::overwrite(m_path, 100, QByteArray(layout.pageSize - 100, char(0x5a)));
        // Pages are numbered from 1, so the pages before the kv root take up kvRoot - 1 page
        // sizes. Were the root page 6 and a page 4096 bytes, the file would be cut to 20480 bytes.
        if (kind == u"a truncated file")   // everything after the outbox's counter is gone
            return store_damage::truncateTo(m_path, qint64(layout.kvRoot - 1) * layout.pageSize);
        // Starting at byte 0, this also wipes the signature by which SQLite knows its files,
        // unlike the kind that leaves the header alone.
        if (kind == u"not a database")
            return store_damage::overwrite(m_path, 0, QByteArray(4 * 4096, 'x'));
        // A name that matches no kind gives false, so the QVERIFY around each call stops a test
        // whose data row is misspelled instead of letting it run on an undamaged file.
        return false;
    }

    // A file that cannot be opened reads as empty, so comparing a missing file with a non-empty
    // one fails instead of stopping the test program.
    QByteArray fileBytes(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The tests pass enqueue, turn or hold as the first argument and the path of the database as
    // the second.
    QString writerProgram() const { return QString::fromUtf8(test_paths::buildDir) + u"/store_writer"_s; }

private slots:
    // Qt Test calls init before and cleanup after each test function, and for a test with data
    // around each row. No row sees the file of another, and m_path names a file that does not
    // exist until a test creates it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(u"panel.db"_s);
    }

    void cleanup() { m_dir.reset(); }

    void newFileHasExactSchema()
    {
        {
            const auto store = openStore();
            // The connection's own settings, which the file does not record.
            const QStringList names = QSqlDatabase::connectionNames();
            // The store's connection is recognised by a name that ends in the file's path.
            // fileThatIsNotADatabaseFailsToOpen relies on the same ending to show that no
            // connection is left, so this check also proves that the ending finds a live one.
            const auto own = std::find_if(names.begin(), names.end(),
                                          [&](const QString &name) { return name.endsWith(m_path); });
            QVERIFY(own != names.end());
            const QVariant sync = awaitTask(store->pragma(u"synchronous"_s));
            QVERIFY(sync.isValid());
            QCOMPARE(sync.toInt(), 1); // NORMAL, enough with the write-ahead log
            QCOMPARE(awaitTask(store->pragma(u"busy_timeout"_s)).toInt(), SqliteLocalStore::busyTimeoutMs);
        }
        compareSchema(schema());
        RawDb raw(m_path);
        QCOMPARE(raw.one(u"PRAGMA user_version"_s).toInt(), SqliteLocalStore::schemaVersion);
        // Write-ahead mode is recorded in the file, so a plain connection sees it too, unlike the
        // two settings above, which had to be asked of the store itself.
        QCOMPARE(raw.one(u"PRAGMA journal_mode"_s).toString(), u"wal"_s);
    }

    void reopeningCreatesNothing()
    {
        {
            const auto store = openStore();
            QCOMPARE(SqliteLocalStore::open(m_path), store); // one connection per file
            awaitTask(store->enqueue(makeItem(u"k1"_s)));
            awaitTask(store->writeCache(u"GET /p"_s, u"{}"_s, QDateTime::currentDateTime()));
            awaitTask(store->writeValue(u"admin"_s, u"{\"id\":7}"_s));
        }
        // The block above has let go of the store, so the openStore below reads the file anew
        // instead of returning the open store.
        const auto before = schema();
        const auto store = openStore();
        QCOMPARE(schema(), before);
        compareSchema(schema());
        QCOMPARE(keysOf(awaitTask(store->pending())), QStringList{u"k1"_s});
        QVERIFY(awaitTask(store->readCache(u"GET /p"_s)).has_value());
        QCOMPARE(awaitTask(store->readValue(u"admin"_s)), std::optional<QString>(u"{\"id\":7}"_s));
    }

    void enqueueRoundTripsEveryField_data()
    {
        QTest::addColumn<std::optional<QString>>("body");
        // The order b before a and the number 3.0 would both be at risk if the body were parsed
        // and written again, so this row shows that it is kept as plain text.
        QTest::newRow("with body") << std::optional<QString>(u"{\"b\":2,\"a\":3.0}"_s);
        QTest::newRow("without body") << std::optional<QString>();
    }

    void enqueueRoundTripsEveryField()
    {
        QFETCH(std::optional<QString>, body);
        const auto store = openStore();
        const auto sent = makeItem(u"1700000000123456-42"_s, body);
        const qint64 id = awaitTask(store->enqueue(sent));

        const auto items = awaitTask(store->pending());
        QCOMPARE(items.size(), 1);
        const OutboxItem &item = items.first();
        QCOMPARE(item.id, std::optional<qint64>(id));
        QCOMPARE(item.key, sent.key);
        QCOMPARE(item.method, sent.method);
        QCOMPARE(item.path, sent.path);
        // Compared as optionals, so a missing body that came back as an empty string would fail.
        QCOMPARE(item.body, body);
        QCOMPARE(item.label, sent.label);
        QCOMPARE(item.createdAt, sent.createdAt);
        // QDateTime's equality compares moments in time and takes the same moment in UTC as equal,
        // so local time needs a check of its own.
        QCOMPARE(item.createdAt.timeSpec(), Qt::LocalTime);
        QCOMPARE(item.lastError, std::optional<QString>());
        QCOMPARE(item.adminId, sent.adminId);

        RawDb raw(m_path);
        const auto row = raw.rows(u"SELECT typeof(body), created_at, attempts, failed FROM outbox"_s).first();
        // typeof tells what is really in the column: text for a body, and null instead of an empty
        // text where there was none.
        QCOMPARE(row[0].toString(), body ? u"text"_s : u"null"_s);
        QCOMPARE(row[1].toLongLong(), 1700000000123);
        QCOMPARE(row[2].toInt(), 0);
        QCOMPARE(row[3].toInt(), 0);
    }

    void writeCacheReplacesOnConflict()
    {
        const auto store = openStore();
        const auto first = QDateTime::fromMSecsSinceEpoch(1700000000001);
        const auto second = QDateTime::fromMSecsSinceEpoch(1700000009999);
        // A key that was never written gives an empty optional, not an exception.
        QCOMPARE(awaitTask(store->readCache(u"GET /p"_s)).has_value(), false);
        awaitTask(store->writeCache(u"GET /p"_s, u"{\"v\":1}"_s, first));
        awaitTask(store->writeCache(u"GET /p"_s, u"{\"v\":2}"_s, second));

        const auto entry = awaitTask(store->readCache(u"GET /p"_s));
        QVERIFY(entry.has_value());
        QCOMPARE(entry->body, u"{\"v\":2}"_s);
        QCOMPARE(entry->fetchedAt, second);
        // The reads above would also pass if an older row stayed in the table, so the count shows
        // that the second write replaced the first.
        QCOMPARE(RawDb(m_path).one(u"SELECT count(*) FROM cache"_s).toInt(), 1);
    }

    void valuesReplaceAndDelete()
    {
        const auto store = openStore();
        awaitTask(store->writeValue(u"admin"_s, u"one"_s));
        awaitTask(store->writeValue(u"admin"_s, u"two"_s));
        QCOMPARE(awaitTask(store->readValue(u"admin"_s)), std::optional<QString>(u"two"_s));
        // Deleting removes the row itself: the read then gives no value rather than an empty one,
        // and the count below is 0.
        awaitTask(store->deleteValue(u"admin"_s));
        QCOMPARE(awaitTask(store->readValue(u"admin"_s)), std::optional<QString>());
        QCOMPARE(RawDb(m_path).one(u"SELECT count(*) FROM kv"_s).toInt(), 0);
    }

    void idsAreNeverReused()
    {
        const auto store = openStore();
        awaitTask(store->enqueue(makeItem(u"a"_s)));
        const qint64 second = awaitTask(store->enqueue(makeItem(u"b"_s)));
        awaitTask(store->discard(second));
        awaitTask(store->discard(second)); // gone already: no effect
        // Without AUTOINCREMENT SQLite would take the highest id present plus one: with b (2)
        // deleted and a (1) left, c would get 2 again. The stored counter makes it 3.
        const qint64 third = awaitTask(store->enqueue(makeItem(u"c"_s)));
        QVERIFY(third > second);
        QCOMPARE(keysOf(awaitTask(store->pending())), (QStringList{u"a"_s, u"c"_s}));
    }

    void markRetryKeepsPendingAndMarkFailedMovesToFailed()
    {
        const auto store = openStore();
        const qint64 a = awaitTask(store->enqueue(makeItem(u"a"_s)));
        const qint64 b = awaitTask(store->enqueue(makeItem(u"b"_s)));
        const qint64 c = awaitTask(store->enqueue(makeItem(u"c"_s)));
        awaitTask(store->markRetry(a, u"خطأ في الخادم"_s));
        awaitTask(store->markFailed(b, u"غير موجود"_s));
        awaitTask(store->markFailed(c, u"مرفوض"_s));

        const auto pending = awaitTask(store->pending());
        QCOMPARE(keysOf(pending), QStringList{u"a"_s});
        QCOMPARE(pending.first().lastError, std::optional<QString>(u"خطأ في الخادم"_s));

        const auto failed = awaitTask(store->failed());
        QCOMPARE(keysOf(failed), (QStringList{u"b"_s, u"c"_s}));
        QCOMPARE(failed.first().lastError, std::optional<QString>(u"غير موجود"_s));

        const auto counts = RawDb(m_path).rows(u"SELECT attempts, failed FROM outbox ORDER BY id"_s);
        // The columns are attempts and failed. Both marks count one attempt, so a stands at 1 and
        // 0 after markRetry, while b and c stand at 1 and 1 after markFailed.
        QCOMPARE(counts, (QList<QVariantList>{{1, 0}, {1, 1}, {1, 1}}));
        const OutboxCounts sizes = awaitTask(store->counts());
        QCOMPARE(sizes.pending, 1);
        QCOMPARE(sizes.failed, 2);
    }

    void clearCacheLeavesOutboxAndValues()
    {
        const auto store = openStore();
        awaitTask(store->enqueue(makeItem(u"a"_s)));
        awaitTask(store->writeValue(u"admin"_s, u"x"_s));
        awaitTask(store->writeCache(u"GET /a"_s, u"{}"_s, QDateTime::currentDateTime()));
        // A second key for the same path with another prefix shows that clearing is not limited to
        // the GET entries.
        awaitTask(store->writeCache(u"AJAX /a"_s, u"{}"_s, QDateTime::currentDateTime()));
        awaitTask(store->clearCache());

        QCOMPARE(awaitTask(store->readCache(u"GET /a"_s)).has_value(), false);
        QCOMPARE(RawDb(m_path).one(u"SELECT count(*) FROM cache"_s).toInt(), 0);
        QCOMPARE(keysOf(awaitTask(store->pending())), QStringList{u"a"_s});
        QCOMPARE(awaitTask(store->readValue(u"admin"_s)), std::optional<QString>(u"x"_s));
    }

    void higherUserVersionKeepsTablesAndIsSetBack()
    {
        {
            const auto store = openStore();
            awaitTask(store->enqueue(makeItem(u"a"_s)));
        }
        {
            RawDb raw(m_path);
            // Makes the file look like one from a later schema, with a table the store does not
            // know and a version above its own. Opening must set the number back and leave both
            // the unknown table and the queued change as they are.
            QVERIFY(raw.exec(u"CREATE TABLE later(x)"_s));
            QVERIFY(raw.exec(u"PRAGMA user_version = 9"_s));
        }
        const auto store = openStore();
        RawDb raw(m_path);
        QCOMPARE(raw.one(u"PRAGMA user_version"_s).toInt(), SqliteLocalStore::schemaVersion);
        QCOMPARE(raw.one(u"SELECT count(*) FROM sqlite_master WHERE name = 'later'"_s).toInt(), 1);
        QCOMPARE(keysOf(awaitTask(store->pending())), QStringList{u"a"_s});
    }

    void versionOneFileIsUpgradedInPlace()
    {
        {
            RawDb raw(m_path);
            QVERIFY(raw.exec(cacheSql));
            QVERIFY(raw.exec(outboxV1Sql));
            QVERIFY(raw.exec(kvSql));
            QVERIFY(raw.exec(u"PRAGMA user_version = 1"_s));
            // The old row carries no body, two attempts and an error text, so the upgrade is
            // checked on a row with more than default values in it.
            QVERIFY(raw.exec(u"INSERT INTO outbox(key, method, path, body, label, created_at, attempts, last_error) "
                             "VALUES ('old', 'DELETE', '/admin/x/1', NULL, 'حذف', 1600000000000, 2, 'boom')"_s));
            QVERIFY(raw.exec(u"INSERT INTO kv(key, value) VALUES ('admin', 'kept')"_s));
        }
        const auto store = openStore();
        // The upgraded file is held to the same list as a new one, down to the text of the CREATE
        // statements, so the two ways to a version 2 file must not drift apart.
        compareSchema(schema());
        QCOMPARE(RawDb(m_path).one(u"PRAGMA user_version"_s).toInt(), 2);

        awaitTask(store->enqueue(makeItem(u"new"_s)));
        const auto items = awaitTask(store->pending());
        QCOMPARE(keysOf(items), (QStringList{u"old"_s, u"new"_s}));
        // A column added to an existing table is NULL in the rows already there, so the old change
        // reads as having no admin.
        QCOMPARE(items[0].adminId, std::optional<QString>());
        QCOMPARE(items[0].lastError, std::optional<QString>(u"boom"_s));
        QCOMPARE(items[0].createdAt, QDateTime::fromMSecsSinceEpoch(1600000000000));
        QCOMPARE(items[1].adminId, std::optional<QString>(u"7"_s));
        QCOMPARE(awaitTask(store->readValue(u"admin"_s)), std::optional<QString>(u"kept"_s));
    }

    void rowOfWrongTypesBecomesFailedItem()
    {
        const auto store = openStore();
        awaitTask(store->enqueue(makeItem(u"before"_s)));
        {
            RawDb raw(m_path);
            // SQLite's column types only guide conversion: yesterday cannot become a number and is
            // stored as text in an INTEGER column. In the same way the x'00ff' values below stay
            // blobs in TEXT columns, so NOT NULL does not stop them.
            QVERIFY(raw.exec(u"INSERT INTO outbox(key, method, path, label, created_at) "
                             "VALUES ('bad', 'POST', '/p', 'x', 'yesterday')"_s));
            QVERIFY(raw.exec(u"INSERT INTO outbox(key, method, path, body, label, created_at) "
                             "VALUES ('blob', 'POST', '/p', x'00ff', 'y', 5)"_s));
            QVERIFY(raw.exec(u"INSERT INTO cache(key, body, fetched_at) VALUES ('GET /p', x'00ff', 1)"_s));
        }
        awaitTask(store->enqueue(makeItem(u"after"_s)));

        // The bad rows lie between the two good ones in id order, so both keys appearing here
        // shows that reading goes on past a row it cannot use.
        QCOMPARE(keysOf(awaitTask(store->pending())), (QStringList{u"before"_s, u"after"_s}));
        const QList<OutboxItem> failed = awaitTask(store->failed());
        QCOMPARE(keysOf(failed), (QStringList{u"bad"_s, u"blob"_s}));
        // A row with unusable columns still needs its id, since discard works by id, and an error
        // text that says why it is among the failed ones.
        for (const OutboxItem &item : failed) {
            QVERIFY(item.id.has_value());
            QVERIFY(item.lastError.has_value() && !item.lastError->isEmpty());
        }
        QCOMPARE(failed[0].method, u"POST"_s);
        QVERIFY(!failed[0].createdAt.isValid());
        // A damaged row can still be discarded like any rejected change.
        awaitTask(store->discard(*failed[0].id));
        QCOMPARE(keysOf(awaitTask(store->failed())), QStringList{u"blob"_s});
        // The cache answers differently from the outbox: a row with a blob for a body is reported
        // as an exception, not as a missing copy.
        QVERIFY_THROWS_EXCEPTION(LocalStoreError, awaitTask(store->readCache(u"GET /p"_s)));
    }

    void fileThatIsNotADatabaseFailsToOpen()
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        try {
            // Called without a place for a report, open throws on such a file.
            // damageIsSetAsideWithWhatStillReads passes one, and there a file overwritten with x
            // is set aside and replaced.
            SqliteLocalStore::open(m_path);
            QFAIL("opened a file that is not a database");
        } catch (const LocalStoreError &error) {
            QVERIFY(!error.message().isEmpty());
        }
        // The failed attempt leaves no connection behind.
        for (const QString &name : QSqlDatabase::connectionNames())
            QVERIFY2(!name.endsWith(m_path), qPrintable(name));
    }

    void enqueuedRowsSurviveKill()
    {
        QProcess writer;
        writer.start(writerProgram(), {u"enqueue"_s, m_path});
        QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
        QByteArray output;
        // Waits for thirty finished lines, so the kill comes while the writer is in the middle of
        // its work and not before it has stored anything. Each wait for more output has its own
        // limit of 30 seconds.
        while (output.count('\n') < 30) {
            QVERIFY2(writer.waitForReadyRead(30000), writer.readAllStandardError().constData());
            output += writer.readAllStandardOutput();
        }
        writer.kill(); // SIGKILL: no exit handlers, no flushing
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        output += writer.readAllStandardOutput();

        // A line of three parts that starts with queued gives an id and a key that must be in the
        // file after the kill. Other lines, such as the empty piece after the last line break, are
        // passed over.
        QMap<qint64, QString> promised;
        for (const QByteArray &line : output.split('\n')) {
            const auto parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "queued")
                promised.insert(parts[1].toLongLong(), QString::fromUtf8(parts[2]));
        }
        QVERIFY(promised.size() >= 30);

        const auto store = openStore();
        QMap<qint64, QString> stored;
        for (const auto &item : awaitTask(store->pending()))
            stored.insert(*item.id, item.key);
        // Checked in one direction only: the writer may have stored a change and been killed
        // before its line came out, so the file may hold more than was promised.
        for (auto it = promised.cbegin(); it != promised.cend(); ++it)
            QCOMPARE(stored.value(it.key()), it.value());
    }

    // Another connection (a second panel, a backup tool) holds the write lock:
    // the store waits for it on its worker while the window goes on, and a
    // wait that runs out reaches the caller as the store's failure.
    void lockedFileNeverStallsTheEventLoop_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("the lock is let go within the wait") << 700 << true;
        // Adding 1500 ms to the store's own limit makes sure the lock is still held when the wait
        // runs out, whatever the limit is set to.
        QTest::newRow("the lock outlasts the wait") << SqliteLocalStore::busyTimeoutMs + 1500 << false;
    }
    void lockedFileNeverStallsTheEventLoop()
    {
        QFETCH(int, holdMs);
        QFETCH(bool, succeeds);
        const auto store = openStore();
        awaitTask(store->enqueue(makeItem(u"before"_s)));
        RawDb holder(m_path);
        // With the write-ahead log this lock keeps out other writers but not readers. That is why
        // pending() can still be answered in the failing row, where the lock is held beyond the
        // end of the write.
        QVERIFY(holder.exec(u"BEGIN EXCLUSIVE"_s));
        QVERIFY(holder.exec(u"INSERT INTO kv(key, value) VALUES ('holder', 'x')"_s));
        // Declared after holder and therefore destroyed before it, so the lambda cannot fire on a
        // connection that is gone.
        QTimer letGo;
        letGo.setSingleShot(true);
        QObject::connect(&letGo, &QTimer::timeout, [&holder] { QVERIFY(holder.exec(u"COMMIT"_s)); });
        letGo.start(holdMs);

        // The event loop goes on while the write waits. The lock that ends
        // within the wait is let go by letGo, on the loop: the write succeeds
        // only if the loop turned meanwhile. Where the lock outlasts the wait, a
        // timer due halfway through fires before the wait is over; waiting on
        // the calling thread would hold it back to the end (half the wait,
        // seconds: a freeze).
        QElapsedTimer took;
        // Stays at -1 if the timer never fired, which the check further down tells apart from a
        // real time.
        qint64 halfwayAt = -1;
        QTimer halfway;
        halfway.setSingleShot(true);
        QObject::connect(&halfway, &QTimer::timeout, [&] { halfwayAt = took.elapsed(); });
        halfway.start(SqliteLocalStore::busyTimeoutMs / 2);
        took.start();
        auto write = store->enqueue(makeItem(u"during"_s));
        // Asked for after the write, answered after it: the store keeps the order.
        auto read = store->pending();
        std::optional<LocalStoreError> failure;
        try {
            awaitTask(std::move(write));
        } catch (const LocalStoreError &error) {
            failure = error;
        }
        const qint64 writeTook = took.elapsed();
        const QList<OutboxItem> after = awaitTask(std::move(read));
        // Checked only where the lock outlasts the wait. In the other row the write may be done
        // before the halfway timer is due, so -1 would be a proper result there.
        if (!succeeds)
            QVERIFY2(halfwayAt >= 0 && halfwayAt < SqliteLocalStore::busyTimeoutMs,
                     qPrintable(u"the event loop stood still while the write waited: halfway at %1 ms of %2"_s
                                    .arg(halfwayAt).arg(writeTook)));
        QCOMPARE(!failure, succeeds);
        if (succeeds) {
            // Qt's default coarse timers may fire up to 5 percent early, which is 35 ms of 700.
            // The 50 ms of slack cover that.
            QVERIFY(writeTook >= holdMs - 50);
            QCOMPARE(keysOf(after), (QStringList{u"before"_s, u"during"_s}));
        } else {
            QVERIFY(writeTook >= SqliteLocalStore::busyTimeoutMs - 50);
            QCOMPARE(failure->reason(), Reason::locked);
            QCOMPARE(failure->message(), lockedChangeMessage);
            QCOMPARE(keysOf(after), QStringList{u"before"_s});
        }
        // In the failing row the write gives up about 1500 ms before the timer is due, so the open
        // transaction is ended by hand.
        if (letGo.isActive()) {
            letGo.stop();
            QVERIFY(holder.exec(u"COMMIT"_s));
        }
    }

    void damageIsSetAsideWithWhatStillReads_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("pendingKept");
        QTest::addColumn<bool>("rejectedKept");
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("partsLost");
        QTest::addColumn<bool>("valuesKept");
        QTest::addColumn<bool>("counterKept");
        const QStringList all{u"k1"_s, u"k2"_s, u"k3"_s};
        // One broken cell costs one row, which can be counted: unread is 1 and partsLost stays
        // false.
        QTest::newRow("a row of the outbox") << u"a row of the outbox"_s << QStringList{u"k1"_s, u"k3"_s} << true << 1
                                             << false << true << true;
        // With the whole page overwritten there are no rows left to count, so unread is 0 and
        // partsLost is what reports the loss.
        QTest::newRow("the outbox's page") << u"the outbox's page"_s << QStringList{} << false << 0 << true << true
                                           << true;
        QTest::newRow("a cache page") << u"a cache page"_s << all << true << 0 << false << true << true;
        QTest::newRow("the cache's key index") << u"the cache's key index"_s << all << true << 0 << false << true
                                               << true;
        QTest::newRow("the kv table") << u"the kv table"_s << all << true << 0 << false << false << true;
        // Page 1 holds the schema, not the rows, so all changes are found again although nothing
        // says where their tables begin. The report still has partsLost set.
        QTest::newRow("page 1") << u"page 1"_s << all << true << 0 << true << true << true;
        QTest::newRow("the schema below the header")
            << u"the schema below the header"_s << all << true << 0 << true << true << true;
        // The cut falls at the root of kv, so the value is lost, while the outbox and its counter
        // lie on earlier pages and stay whole.
        QTest::newRow("a truncated file") << u"a truncated file"_s << all << true << 0 << false << false << true;
        QTest::newRow("a file that is not a database") << u"not a database"_s << QStringList{} << false << 0 << true
                                                       << false << false;
    }

    // Damage anywhere in the file is found at open; the file is kept aside as
    // it was, and the fresh one holds every outbox row and value that still
    // reads, as it was, with the page cache empty.
    void damageIsSetAsideWithWhatStillReads()
    {
        QFETCH(QString, damage);
        QFETCH(QStringList, pendingKept);
        QFETCH(bool, rejectedKept);
        QFETCH(int, unread);
        QFETCH(bool, partsLost);
        QFETCH(bool, valuesKept);
        QFETCH(bool, counterKept);
        QList<OutboxItem> before;
        QList<QVariantList> attemptsBefore;
        {
            const auto store = openStore();
            fillForDamage(*store);
            // Read before the damage, as the reference for the field by field comparison below.
            before = awaitTask(store->pending()) + awaitTask(store->failed());
        }
        // The attempt counters are read from the table directly, since they are not among the
        // fields compared on the items.
        attemptsBefore = RawDb(m_path).rows(u"SELECT key, attempts, failed FROM outbox ORDER BY id"_s);
        // The local variable damage hides the method of the same name, so the call needs this->.
        QVERIFY(this->damage(damage));
        // Taken after the damage and before open: the file set aside must equal the damaged file
        // byte for byte, not the one that was there before.
        const QByteArray damaged = fileBytes(m_path);

        // What SQLite cannot open at all is set aside before open returns;
        // the rest is found by the check of every page, which runs beside.
        std::optional<StoreSetAside> setAside;
        const auto store = SqliteLocalStore::open(m_path, &setAside);
        // The report can come by either way, through the pointer given to open or later through
        // this listener, and both fill the same variable. The wait on the next line therefore
        // covers both.
        store->setOnSetAside([&setAside](const StoreSetAside &report) { setAside = report; });
        QTRY_VERIFY(setAside);
        QVERIFY2(QRegularExpression(u"/panel\\.db\\.damaged-\\d{8}-\\d{6}$"_s).match(setAside->asidePath).hasMatch(),
                 qPrintable(setAside->asidePath));
        QCOMPARE(fileBytes(setAside->asidePath), damaged);
        QCOMPARE(setAside->keptPending, pendingKept.size());
        QCOMPARE(setAside->keptFailed, rejectedKept ? 1 : 0);
        QCOMPARE(setAside->unread, unread);
        QCOMPARE(setAside->partsLost, partsLost);

        QStringList keptKeys = pendingKept;
        if (rejectedKept)
            keptKeys.append(u"kf"_s);
        const QList<OutboxItem> pending = awaitTask(store->pending());
        const QList<OutboxItem> failed = awaitTask(store->failed());
        QCOMPARE(keysOf(pending), pendingKept);
        QCOMPARE(keysOf(failed), rejectedKept ? QStringList{u"kf"_s} : QStringList{});
        // Items are matched by key and then compared on id as well, so a rescue that gave the
        // changes new ids would fail here.
        for (const OutboxItem &item : pending + failed) {
            const auto old = std::find_if(before.cbegin(), before.cend(), [&](const OutboxItem &o) { return o.key == item.key; });
            QVERIFY(old != before.cend());
            QCOMPARE(item.id, old->id);
            QCOMPARE(item.method, old->method);
            QCOMPARE(item.path, old->path);
            QCOMPARE(item.body, old->body);
            QCOMPARE(item.label, old->label);
            QCOMPARE(item.createdAt, old->createdAt);
            QCOMPARE(item.lastError, old->lastError);
            QCOMPARE(item.adminId, old->adminId);
        }
        // Filters the rows noted before the damage down to the kept keys. The order by id is
        // preserved, so the two lists can be compared as they are.
        QList<QVariantList> attemptsKept;
        for (const QVariantList &row : attemptsBefore) {
            if (keptKeys.contains(row[0].toString()))
                attemptsKept.append(row);
        }
        QCOMPARE(RawDb(m_path).rows(u"SELECT key, attempts, failed FROM outbox ORDER BY id"_s), attemptsKept);
        QCOMPARE(awaitTask(store->readValue(u"admin"_s)).has_value(), valuesKept);
        QVERIFY(!awaitTask(store->readCache(u"GET /p"_s)));   // the cache starts anew

        // Ids go on from the old counter: the sent change's id is not given again.
        const qint64 next = awaitTask(store->enqueue(makeItem(u"new"_s)));
        // Even with the outbox's page lost the next id is 6, because the counter sits in a table
        // of its own. Only the file that is no database at all starts again at 1.
        QCOMPARE(next, counterKept ? 6 : 1);
        compareSchema(schema());
        // The listener refers to a local variable of this test, so it is removed before that
        // variable goes out of scope.
        store->setOnSetAside({});
    }

    void damageMetInARunIsMendedInPlace_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("pendingKept");
        QTest::addColumn<int>("unread");
        QTest::newRow("a cache page, met clearing the cache")
            << u"a cache page"_s << u"clearCache"_s << QStringList{u"k1"_s, u"k2"_s, u"k3"_s} << 0;
        QTest::newRow("a cache page, met reading a copy")
            << u"a cache page"_s << u"readCache"_s << QStringList{u"k1"_s, u"k2"_s, u"k3"_s} << 0;
        QTest::newRow("the outbox's page, met counting it")
            << u"the outbox's page"_s << u"counts"_s << QStringList{} << 0;
        QTest::newRow("the outbox's page, met reading the waiting changes")
            << u"the outbox's page"_s << u"pending"_s << QStringList{} << 0;
        // The change asked for is part of the expected list: the old rows are lost, but the
        // enqueue itself runs again on the fresh file and must leave its row there.
        QTest::newRow("the outbox's page, met queueing a change")
            << u"the outbox's page"_s << u"enqueue"_s << QStringList{u"new"_s} << 0;
    }

    // Damage that a statement meets while the store is in use takes the road
    // of damage found at open, without a new start: the operation that met it
    // succeeds on the fresh file, and the listener hears what was kept.
    void damageMetInARunIsMendedInPlace()
    {
        QFETCH(QString, damage);
        QFETCH(QString, operation);
        QFETCH(QStringList, pendingKept);
        QFETCH(int, unread);
        const auto store = openStore();
        // A list and not a single value, so that a second report for the same damage would show in
        // its size.
        QList<StoreSetAside> heard;
        store->setOnSetAside([&](const StoreSetAside &report) { heard.append(report); });
        fillForDamage(*store);
        // The file is changed underneath a store that stays open, so the damage comes to light
        // only when a page is read.
        QVERIFY(this->damage(damage));

        if (operation == u"clearCache")
            awaitTask(store->clearCache());
        else if (operation == u"readCache")
            QVERIFY(!awaitTask(store->readCache(u"GET /p"_s)));
        else if (operation == u"counts")
            QCOMPARE(awaitTask(store->counts()).pending, pendingKept.size());
        else if (operation == u"pending")
            QCOMPARE(keysOf(awaitTask(store->pending())), pendingKept);
        else if (operation == u"enqueue")
            awaitTask(store->enqueue(makeItem(u"new"_s)));
        // The report may arrive after the operation has been answered, so this keeps the event
        // loop turning until it is there.
        QTRY_COMPARE(heard.size(), 1);
        // The report counts what was rescued from the old file, before the operation ran again.
        // For enqueue the list holds the one key new, so the report must say 0.
        QCOMPARE(heard[0].keptPending, operation == u"enqueue" ? pendingKept.size() - 1 : pendingKept.size());
        const bool outboxLost = damage == u"the outbox's page";
        QCOMPARE(heard[0].keptFailed, outboxLost ? 0 : 1);
        QCOMPARE(heard[0].unread, unread);
        QCOMPARE(heard[0].partsLost, outboxLost);
        QVERIFY(QFileInfo::exists(heard[0].asidePath));
        QCOMPARE(keysOf(awaitTask(store->pending())), pendingKept);
        QCOMPARE(awaitTask(store->readValue(u"admin"_s)), std::optional<QString>(u"{\"id\":7}"_s));
        // The fresh file is whole: the next open finds nothing to set aside.
        std::optional<StoreSetAside> again;
        QCOMPARE(SqliteLocalStore::open(m_path, &again), store);
        QVERIFY(!again);
        QCOMPARE(heard.size(), 1);
        store->setOnSetAside({});
    }

    // Leaves that damage cut off the outbox's tree are found by their rows'
    // shapes, but never a page on the free list: a table emptied at once
    // gives its pages to the free list as they were, rows of sent changes on
    // them.
    void strayLeavesNeverBringBackSentChanges()
    {
        const QStringList left{u"n1"_s, u"n2"_s, u"n3"_s};
        {
            const auto store = openStore();
            // Sixty bodies of more than 300 characters do not fit on one page, so the outbox grows
            // into several leaves, which the delete below frees together.
            for (int n = 0; n < 60; ++n)
                awaitTask(store->enqueue(makeItem(u"k%1"_s.arg(n), u"{\"note\":\"%1\"}"_s.arg(QString(300, u'x')))));
            {
                // All sent at once, by a connection that leaves freed pages as
                // they were, as SQLite does unless built to overwrite them
                // (this system's is; the one Qt bundles on Windows is not).
                RawDb raw(m_path);
                QVERIFY(raw.exec(u"PRAGMA secure_delete = OFF"_s));
                QVERIFY(raw.exec(u"DELETE FROM outbox"_s));
            }
            // Three long changes after them: one page each, below an interior page.
            for (const QString &key : left)
                awaitTask(store->enqueue(makeItem(key, u"{\"note\":\"%1\"}"_s.arg(QString(2600, u'x')))));
        }
        // Both connections are closed here. Closing the last one writes the log back, so the file
        // alone now holds the pages that are examined and damaged.
        const store_damage::Layout layout = store_damage::layoutOf(m_path);
        bool freedWithSent = false;
        for (const int page : store_damage::freePages(m_path, layout))
            freedWithSent = freedWithSent || !store_damage::rowids(m_path, layout, page).isEmpty();
        // A condition of the test itself: at least one free page must still carry rows of sent
        // changes, or there would be nothing that a careless rescue could bring back.
        QVERIFY(freedWithSent);
        // The root is now an interior page with one leaf for each long change. Overwriting the
        // root cuts off all three leaves and leaves the leaves themselves whole.
        QCOMPARE(store_damage::children(m_path, layout, layout.outboxRoot).size(), 3);
        QVERIFY(store_damage::fillPage(m_path, layout, layout.outboxRoot));

        std::optional<StoreSetAside> setAside;
        const auto store = SqliteLocalStore::open(m_path, &setAside);
        store->setOnSetAside([&setAside](const StoreSetAside &report) { setAside = report; });
        QTRY_VERIFY(setAside);
        // Exactly the three waiting changes, in order: none of the sixty sent ones may come back
        // from the free pages.
        QCOMPARE(keysOf(awaitTask(store->pending())), left);
        QCOMPARE(setAside->keptPending, left.size());
        QCOMPARE(setAside->unread, 0);
        QVERIFY(!setAside->partsLost);   // every page of the old file is accounted for
        store->setOnSetAside({});
    }

    void damageMetMidScanTakesTheSetAsideRoad_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("reading the waiting changes") << u"pending"_s;
        QTest::newRow("counting them") << u"counts"_s;
        QTest::newRow("reading the rejected ones") << u"failed"_s;
    }

    // Damage met after the first rows of a scan ends the scan as a failure,
    // never as the end of the rows: the file is set aside like any other
    // damage, and the operation runs again on the fresh file.
    void damageMetMidScanTakesTheSetAsideRoad()
    {
        QFETCH(QString, operation);
        const auto store = openStore();
        QList<StoreSetAside> heard;
        store->setOnSetAside([&](const StoreSetAside &report) { heard.append(report); });
        QList<qint64> ids;
        // Forty rows of this size spread over several leaves, which is needed to damage one in the
        // middle and have good rows before and after it.
        for (int n = 0; n < 40; ++n)
            ids.append(awaitTask(store->enqueue(makeItem(u"k%1"_s.arg(n), u"{\"note\":\"%1\"}"_s.arg(QString(300, u'x'))))));
        // Done before the layout is read, because the added error text makes the rows longer and
        // can move them to other pages.
        if (operation == u"failed") {
            for (const qint64 id : ids)
                awaitTask(store->markFailed(id, u"مرفوض"_s));
        }
        QTRY_VERIFY(store->pageCheckDone());   // the check of every page found the file whole
        const store_damage::Layout layout = store_damage::layoutOf(m_path);
        const QList<store_damage::Leaf> leaves = store_damage::children(m_path, layout, layout.outboxRoot);
        // With at least three leaves, damage to the second is met after good rows have been read
        // and with more still to come.
        QVERIFY(leaves.size() >= 3);
        QVERIFY(store_damage::fillPage(m_path, layout, leaves[1].page));
        // Works out which keys must survive from the last rowid of each leaf. If the first leaf
        // ended at 9 and the second at 18, the ids 10 to 18 would be lost, which are the keys k9
        // to k17.
        QStringList expected;
        for (int n = 0; n < ids.size(); ++n) {
            if (ids[n] <= leaves[0].lastRowid || ids[n] > leaves[1].lastRowid)
                expected.append(u"k%1"_s.arg(n));
        }
        // Guards the test's own setup: of the 40 rows, more than 5 and fewer than 20 must be on
        // the damaged leaf, so a scan that ended early or a loss that went unnoticed gives a
        // clearly different count.
        QVERIFY(expected.size() < 40 - 5 && expected.size() > 20);

        if (operation == u"pending") {
            // The rows after the damaged leaf must be here too. A scan that took the damage for
            // the end of the table would return only those of the first leaf.
            QCOMPARE(keysOf(awaitTask(store->pending())), expected);
        } else if (operation == u"failed") {
            QCOMPARE(keysOf(awaitTask(store->failed())), expected);
        } else {
            const OutboxCounts counts = awaitTask(store->counts());
            QCOMPARE(counts.pending, expected.size());
            QCOMPARE(counts.failed, 0);
        }
        QTRY_COMPARE(heard.size(), 1);
        const bool rejected = operation == u"failed";
        QCOMPARE(heard[0].keptPending, rejected ? 0 : expected.size());
        QCOMPARE(heard[0].keptFailed, rejected ? expected.size() : 0);
        QCOMPARE(heard[0].unread, 1);   // one leaf, one row at least
        QVERIFY(heard[0].partsLost);
        store->setOnSetAside({});
    }

    // A full disk is named as such, a change refused by it says it was not
    // kept, and nothing already stored is lost: with room again, the same
    // write goes through.
    void fullDiskIsNamed_data()
    {
        QTest::addColumn<Write>("write");
        QTest::addColumn<QString>("message");
        QTest::newRow("an offline change") << Write::change << fullDiskChangeMessage;
        QTest::newRow("a page copy") << Write::pageCopy << fullDiskMessage;
        QTest::newRow("a named value") << Write::value << fullDiskMessage;
        QTest::newRow("removing a sent change") << Write::removal << fullDiskMessage;
        QTest::newRow("counting a refused attempt") << Write::retryMark << fullDiskMessage;
    }
    void fullDiskIsNamed()
    {
        QFETCH(Write, write);
        QFETCH(QString, message);
        test_support::SmallDisk disk;
        // Where the small disk cannot be set up, the test is skipped with the reason given, not
        // failed.
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        const auto store = SqliteLocalStore::open(disk.filePath(u"panel.db"_s));
        const qint64 kept = awaitTask(store->enqueue(makeItem(u"kept"_s)));
        // Kept in a lambda because the very same write is tried twice, first on the full disk and
        // then with room again. The long texts of 3000 characters make sure that the write needs
        // space.
        const auto attempt = [&] {
            switch (write) {
            case Write::change:
                awaitTask(store->enqueue(makeItem(u"new"_s, QString(3000, u'x'))));
                break;
            case Write::pageCopy:
                awaitTask(store->writeCache(u"GET /p"_s, QString(3000, u'x'), QDateTime::currentDateTime()));
                break;
            case Write::value:
                awaitTask(store->writeValue(u"admin"_s, QString(3000, u'x')));
                break;
            case Write::removal:
                // Removing a row needs room as well, since in write-ahead mode the changed pages
                // are first appended to the log.
                awaitTask(store->discard(kept));
                break;
            case Write::retryMark:
                awaitTask(store->markRetry(kept, QString(3000, u'x')));
                break;
            }
        };
        QVERIFY(disk.fill());
        try {
            attempt();
            QFAIL("a write went through on a full disk");
        } catch (const LocalStoreError &error) {
            QCOMPARE(error.reason(), Reason::diskFull);
            QCOMPARE(error.message(), message);
            // A full disk must not count as damage, which would have a sound file set aside.
            QVERIFY(!error.damaged());
        }
        // Reading still works on the full disk, and the earlier change is there and still waiting:
        // the refused removal or retry mark has not taken it away.
        QCOMPARE(keysOf(awaitTask(store->pending())), QStringList{u"kept"_s});

        QVERIFY(disk.makeRoom());
        attempt();
        const QStringList after = keysOf(awaitTask(store->pending()));
        // Only two of the writes alter the list of waiting changes: the change adds new and the
        // removal takes kept away. A retry mark leaves its change waiting.
        QCOMPARE(after, write == Write::change     ? (QStringList{u"kept"_s, u"new"_s})
                        : write == Write::removal ? QStringList{}
                                                  : QStringList{u"kept"_s});
    }

    // A folder that cannot be written is named as such when the file is opened.
    void readOnlyFolderIsNamed()
    {
        test_support::SmallDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString path = disk.filePath(u"panel.db"_s);
        // The store is a temporary that ends with this statement, after the task is done. The open
        // below therefore starts from the file again and does not return a store that is already
        // open.
        awaitTask(SqliteLocalStore::open(path)->enqueue(makeItem(u"kept"_s)));
        QVERIFY(disk.makeReadOnly());
        try {
            SqliteLocalStore::open(path);
            QFAIL("a read-only folder opened for writing");
        } catch (const LocalStoreError &error) {
            QCOMPARE(error.reason(), Reason::readOnly);
            QCOMPARE(error.message(), readOnlyMessage);
        }
        QVERIFY(QFileInfo::exists(path));
    }

    // The outbox's turn is one at a time across holders of the same file, in
    // this process and in another one, and free again once let go.
    void outboxTurnIsOneAtATime()
    {
        const auto store = openStore();
        // The turn lasts as long as this object is held; resetting it further down is what gives
        // it back.
        auto turn = store->tryTakeOutbox();
        QVERIFY(turn);
        // Refused even to the store that holds the turn, so two senders within one process exclude
        // each other as well.
        QVERIFY(!store->tryTakeOutbox());
        QVERIFY(QFileInfo::exists(m_path + u"-outbox.lock"_s));

        QProcess other;
        other.start(writerProgram(), {u"turn"_s, m_path});
        QVERIFY2(other.waitForFinished(30000), other.readAllStandardError().constData());
        QCOMPARE(other.readAllStandardOutput().trimmed(), QByteArray("held elsewhere"));

        turn.reset();
        other.start(writerProgram(), {u"turn"_s, m_path});
        QVERIFY2(other.waitForFinished(30000), other.readAllStandardError().constData());
        QCOMPARE(other.readAllStandardOutput().trimmed(), QByteArray("taken"));
        // The other process took the turn and has ended by now, which frees it again without any
        // further step.
        QVERIFY(store->tryTakeOutbox());
        // The lock file stays for the next holder.
        QVERIFY(QFileInfo::exists(m_path + u"-outbox.lock"_s));
    }

    // Another process has the file open (a second panel, here the tests'
    // writer) and goes on queueing changes into it by its name. Damage this
    // store meets then leaves the file in place, the statement failing with
    // it, so that nothing the other writes goes into a file set aside; once
    // the other is gone (killed, as a crash would), the next meeting sets it
    // aside, and the fresh file holds every change the other was told was kept.
    void aFileAnotherProcessHasOpenIsNeverSetAside()
    {
        const auto store = openStore();
        QList<StoreSetAside> heard;
        store->setOnSetAside([&](const StoreSetAside &report) { heard.append(report); });
        awaitTask(store->enqueue(makeItem(u"mine"_s)));
        awaitTask(store->writeCache(u"GET /p"_s, u"{}"_s, QDateTime::currentDateTime()));
        // Every page in the file itself, so that the damage below is what is read.
        QVERIFY(RawDb(m_path).exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s));
        QVERIFY(damage(u"a cache page"_s));

        // The output outlives the process, whose end may still deliver some.
        QByteArray output;
        QProcess writer;
        // Collects the output whenever the event loop runs, so the tests below can wait on the
        // number of lines while the writer keeps working.
        QObject::connect(&writer, &QProcess::readyReadStandardOutput, &writer,
                         [&] { output += writer.readAllStandardOutput(); });
        writer.start(writerProgram(), {u"enqueue"_s, m_path});
        QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
        // Twenty lines show that the other process has the file open and is storing changes before
        // the damaged page is read.
        QTRY_VERIFY_WITH_TIMEOUT(output.count('\n') >= 20, 30000);

        try {
            const bool found = awaitTask(store->readCache(u"GET /p"_s)).has_value();
            QFAIL(qPrintable(u"read a damaged page: %1, set aside %2 times, files %3"_s.arg(found ? u"found"_s : u"none"_s)
                                 .arg(heard.size())
                                 .arg(QDir(m_dir->path()).entryList(QDir::Files).join(u", "_s))));
        } catch (const LocalStoreError &error) {
            // The failure must be marked as damage, so that a caller can tell it from a lock or a
            // full disk.
            QVERIFY(error.damaged());
        }
        QVERIFY(QDir(m_dir->path()).entryList({u"panel.db.damaged-*"_s}).isEmpty());
        // The other keeps writing into the file all the while.
        const qsizetype before = output.count('\n');
        // Twenty more lines after the failed read show that the other process was not disturbed by
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(output.count('\n') >= before + 20, 30000);
        writer.kill();
        QVERIFY(writer.waitForFinished(30000));
        output += writer.readAllStandardOutput();
        QStringList promised{u"mine"_s};
        for (const QByteArray &line : output.split('\n')) {
            const auto parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "queued")
                promised.append(QString::fromUtf8(parts[2]));
        }

        QVERIFY(!awaitTask(store->readCache(u"GET /p"_s)));   // set aside now, and the read is answered
        QTRY_COMPARE(heard.size(), 1);
        QStringList aside = QDir(m_dir->path()).entryList({u"panel.db.damaged-*"_s}, QDir::Files);
        // The log and shared memory files may be set aside under the same name with an ending of
        // their own. They are left out so that the count is that of databases.
        aside.removeIf([](const QString &name) { return name.endsWith(u"-wal"_s) || name.endsWith(u"-shm"_s); });
        QCOMPARE(aside.size(), 1);
        const QStringList kept = keysOf(awaitTask(store->pending()));
        for (const QString &key : promised)
            QVERIFY2(kept.contains(key), qPrintable(key));
        // The report is compared with all rows found and not with the promised keys, as the writer
        // may have stored a change whose line never came out.
        QCOMPARE(heard[0].keptPending, kept.size());
        store->setOnSetAside({});
    }

    void waitsWhileAnotherProcessHoldsTheFile()
    {
        openStore().reset(); // the file exists with its tables
        QProcess holder;
        holder.start(writerProgram(), {u"hold"_s, m_path, u"800"_s});
        QVERIFY2(holder.waitForStarted(), qPrintable(holder.errorString()));
        QVERIFY2(holder.waitForReadyRead(30000), holder.readAllStandardError().constData());
        // The store is opened only after this line has come, so the lock is known to be held by
        // then and the open and the write really have to wait.
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

        const auto store = openStore();
        awaitTask(store->enqueue(makeItem(u"after-wait"_s)));
        // The wait ran the event loop, which may have seen the holder end already.
        QVERIFY(holder.state() == QProcess::NotRunning || holder.waitForFinished(30000));
        QCOMPARE(holder.exitCode(), 0);
        QCOMPARE(keysOf(awaitTask(store->pending())), QStringList{u"after-wait"_s});
        // The holder's own value is in the file too, so its transaction ended in a commit and the
        // store's write came after it without undoing it.
        QCOMPARE(awaitTask(store->readValue(u"holder"_s)), std::optional<QString>(u"x"_s));
    }
};

QTEST_GUILESS_MAIN(TestSqliteLocalStore)
#include "test_sqlite_local_store.moc"
