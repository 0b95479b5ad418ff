/*
 * Exercises PanelData, the gateway through which pages load data and send changes, together with a
 * real local HTTP server and a real SQLite store. Loads leave a copy in the store that is served
 * when no server answers; changes made without a server wait in the outbox, and flush() replays
 * them in order under the key they were given. Each test gets a new PanelFixture holding server,
 * client, store and gateway, goes offline by stopping the server, and then compares three views:
 * what the caller got, what the server received and what the store holds. Several tests put a
 * second gateway, or a second process, on the same store to check that a change is still sent
 * once.
 */
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <QCoroTimer>

#include "api_failure.h"
#include "await_task.h"
#include "panel_fixture.h"
#include "models/json_parse.h"
#include "platform/user_data_protector.h"
#include "services/api_client.h"
#include "services/auth_repository.h"
#include "services/outbox_secrets.h"
#include "services/connectivity_monitor.h"
#include "services/panel_data.h"
#include "services/sqlite_local_store.h"
#include "small_disk.h"
#include "test_paths.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::failureOf;

Q_DECLARE_METATYPE(Json)

namespace {

QStringList keysOf(const QList<OutboxItem> &items)
{
    QStringList keys;
    for (const auto &item : items)
        keys.append(item.key);
    return keys;
}

// A missing body and a body that cannot be parsed both come back as a null Json. A comparison with
// the expected object then fails as a normal check and does not throw.
Json bodyOf(const OutboxItem &item)
{
    return item.body ? json_parse::parse(item.body->toUtf8()).value_or(Json()) : Json();
}

// Where a gateway is left waiting when it goes.
enum class Road { load, sharedLoad, sessionRead, submit, offlineSubmit, flush };

// A token store that answers every read a while later, as one behind a keyring does.
class SlowTokenStore : public MemoryTokenStore {
public:
    using MemoryTokenStore::MemoryTokenStore;
    // The 100 ms pause opens a gap between asking for the session and sending the request, in
    // which a test can destroy the gateway. The coroutine reads this object after the pause, so
    // the store has to outlive every task that reads from it.
    QCoro::Task<std::optional<QString>> read() override
    {
        co_await QCoro::sleepFor(100ms);
        co_return std::optional<QString>(current());
    }
};

QString outcomeText(const Loaded &loaded)
{
    return QString::fromStdString(loaded.data.dump());
}

QString outcomeText(const SubmitResult &result)
{
    return result.queued ? u"queued"_s : QString::fromStdString(result.data.dump());
}

QString outcomeText(const SyncReport &report)
{
    // A flush that gave up at its first item reads "sent 0, failed 0, stopped"; one that ran
    // through reads "sent 2, failed 0".
    return u"sent %1, failed %2%3"_s.arg(report.sent).arg(report.failed).arg(report.stopped ? u", stopped"_s : QString());
}

// What the caller of a road is left with: its result as text, or the message it failed with.
template<typename T>
QCoro::Task<QString> outcomeOf(QCoro::Task<T> task)
{
    // The overload of outcomeText is picked by the result type of the task, so loads, submits and
    // flushes can be compared in one list of strings. Only ApiException becomes text; another
    // exception passes on to whoever awaits the outcome and fails the test there.
    try {
        co_return outcomeText(co_await std::move(task));
    } catch (const ApiException &error) {
        co_return error.message();
    }
}

// When the disk that was full has room again, as seen by a flush on it.
enum class Room { beforeNextFlush, whileIdle, afterAFlushOnAFullDisk };

// Where the other panel on the same folder runs.
enum class OtherPanel { sameProcess, otherProcess };

const QString fullDiskMessage =
    u"لا توجد مساحة كافية على الجهاز لحفظ بيانات اللوحة. أفرغ بعض المساحة ثم أعد المحاولة."_s;

// How many requests carried each Idempotency-Key.
QMap<QString, int> requestsPerKey(const FixtureServer &server)
{
    // Counts requests as received, including those the server answered from its record, so a value
    // of 2 means the change was sent twice even if it was applied once. Requests without a key,
    // such as page loads, are left out.
    QMap<QString, int> perKey;
    for (const FixtureRequest &request : server.requests()) {
        if (request.hasHeader("Idempotency-Key"))
            ++perKey[QString::fromLatin1(request.header("Idempotency-Key"))];
    }
    return perKey;
}

// What the routes applied, in the order they applied it: the fixture server
// answers a key it has already seen from its record, without the route.
struct Applied {
    QStringList paths;
    QStringList keys;
};

// A route that answers call by call (the last answer repeats) and notes each
// change it took.
FixtureHandler applying(std::shared_ptr<Applied> applied, QList<FixtureReply> replies)
{
    // The counter lives behind a shared pointer because the handler may be copied: copies go on
    // from the same position, and the call operator, which is const, can still advance it.
    auto calls = std::make_shared<qsizetype>(0);
    return [applied, replies, calls](const FixtureRequest &request) {
        // With replies {503, 200} the first call gets index 0, the second index 1, and later calls
        // stay at 1. The list must not be empty, as the index would then be -1.
        const FixtureReply reply = replies[std::min(*calls, replies.size() - 1)];
        ++*calls;
        // Refusals are not noted, so a change answered 503 and later 200 appears once, at the
        // place where it was accepted.
        if (reply.status >= 200 && reply.status < 300) {
            applied->paths << request.path;
            applied->keys << QString::fromLatin1(request.header("Idempotency-Key"));
        }
        return reply;
    };
}

// Maps a bare status number from a data row to a full reply. 429 also carries a Retry-After of 30
// seconds, other statuses from 300 up carry just a message, and the rest answer as a success.
FixtureReply answerWith(int status)
{
    if (status == 429)
        return FixtureReply::json({{"message", "مهلاً"}}, 429).withRetryAfter("30");
    if (status >= 300)
        return FixtureReply::json({{"message", "لا الآن"}}, status);
    return FixtureReply::json({{"ok", true}});
}

} // namespace

// These enums are used as test data columns. The macro specialises a Qt template and therefore has
// to stand outside the unnamed namespace that holds them.
Q_DECLARE_METATYPE(Road)
Q_DECLARE_METATYPE(Room)
Q_DECLARE_METATYPE(OtherPanel)

class TestPanelData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void buildsCacheKeys_data();
    void buildsCacheKeys();
    void cachesBodyTextAsReceived();
    void partialLoadIsCachedApart();
    void offlineLoadGivesStoredCopyWithItsTime();
    void offlineLoadWithoutCopyFails();
    void errorStatusNeverTouchesCache_data();
    void errorStatusNeverTouchesCache();
    void answerThatIsNotJsonKeepsStoredCopy();
    void copyThatCannotBeStoredIsReported();
    void unreadableCopyOfflineIsTheStoresError();
    void sameLoadUnderWaySendsOnce_data();
    void sameLoadUnderWaySendsOnce();
    void loadAfterSharedOneEndedSendsAgain();
    void loadAfterAChangeDoesNotJoinAnOlderOne();
    void loadOfAnEndedSessionReachesNoOtherSession_data();
    void loadOfAnEndedSessionReachesNoOtherSession();
    void aRoadOutlivesItsGateway_data();
    void aRoadOutlivesItsGateway();

    void onlineSubmitSendsFreshKeyAndRaisesRevision();
    void flashedErrorRefusesSubmit();
    void flashedErrorObjectIsNotShownAsJson();
    void refusedSubmitQueuesNothing();
    void readsSubmitMessage_data();
    void readsSubmitMessage();
    void packsBody_data();
    void packsBody();

    void offlineChangesReplayInOrderWithSameKeys();
    void offlineMultipartReplaysSameFieldsFilesAndKey();
    void fileDeletedBeforeFlushRejectsItem();
    void flushFollowsAnswers_data();
    void flushFollowsAnswers();
    void flushDuringFlushReturnsAtOnce();
    void changeMadeDuringFlushGoesOutBehindIt();
    void anOnlineChangeWhileOlderOnesWait_data();
    void anOnlineChangeWhileOlderOnesWait();
    void replayWithFlashedErrorIsRejected();
    void unreadableItemIsRejectedAndFlushGoesOn();
    void damagedRowNeverBlocksOutbox();
    void cacheThatCannotBeClearedStillUpdatesTheCounters();
    void flushSendsOnlySignedInAdministratorsItems();
    void ownPendingLeavesOthersItemsOut();
    void deliveredFollowsAnswers();
    void fullDiskRefusesOfflineChangeAndSaysSo();
    void flushOnFullDiskSendsEachChangeOnce_data();
    void flushOnFullDiskSendsEachChangeOnce();
    void twoPanelsOnOneFolderSendEachChangeOnce_data();
    void twoPanelsOnOneFolderSendEachChangeOnce();
    void aLockFileThatCannotBeHadLetsNoFlushThrough_data();
    void aLockFileThatCannotBeHadLetsNoFlushThrough();

    void queuedPasswordIsStoredProtected();
    void passwordChangeWithoutKeyringIsNotQueued();
    void unreadablePasswordRejectsItem();

private:
    void goOffline() { m_fx->server.stop(); }
    // QVERIFY leaves this helper and not the test that called it: a failed start is recorded, and
    // the caller runs on until it ends by itself.
    void goOnline() { QVERIFY(m_fx->server.start()); }
    SubmitResult queueOffline(const QString &path, std::optional<Json> body = std::nullopt, UploadFiles files = {});
    QString makeFile(const QString &name, const QByteArray &content);
    void insertRaw(const QString &sql);

    std::unique_ptr<PanelFixture> m_fx;
};

void TestPanelData::init()
{
    m_fx = std::make_unique<PanelFixture>();
    QVERIFY(m_fx->start());
    // Queued changes are stamped with this id and flush() sends those of the current
    // administrator, so tests that enqueue items by hand have to match it or leave the id out.
    m_fx->data->setAdminId(u"1"_s);
}

void TestPanelData::cleanup()
{
    m_fx.reset();
}

// Makes a change land in the outbox by taking the server away for the time of one submit(). The
// submit is awaited before the server returns, so the change cannot slip through as an online one.
SubmitResult TestPanelData::queueOffline(const QString &path, std::optional<Json> body, UploadFiles files)
{
    // The server is started again only if it was running on entry, so a test that is already
    // offline stays offline.
    const bool wasListening = m_fx->server.isListening();
    goOffline();
    SubmitResult result = awaitTask(m_fx->data->submit(u"POST"_s, path, u"تغيير"_s, std::move(body), std::move(files)));
    if (wasListening)
        goOnline();
    return result;
}

QString TestPanelData::makeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_fx->folder.filePath(name);
    // The helper returns a value, so QVERIFY, which returns nothing, cannot be used and a failed
    // write ends the program. The file object closes on return, which puts the content on disk
    // before the path is used.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write a test file");
    return path;
}

// Writes to the database of the store through a connection of its own, to create rows and triggers
// that the store itself would not produce. The statement is committed when it returns, so the next
// call of the store sees it.
void TestPanelData::insertRaw(const QString &sql)
{
    {
        // Both the connection and the query have to be gone before removeDatabase(), which
        // otherwise warns that the connection is still in use. The inner block ends their life
        // first.
        auto db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"raw"_s);
        db.setDatabaseName(m_fx->folder.filePath(u"panel.db"_s));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(sql));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"raw"_s);
}

void TestPanelData::buildsCacheKeys_data()
{
    // A key is the verb, a space, the path and the encoded query with its names sorted. Two loads
    // that mean the same must get one key, and two that differ must never share one, as one page
    // would then be shown the copy of another.
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Query>("query");
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << u"GET"_s << u"/admin/dashboard"_s << Query{} << u"GET /admin/dashboard"_s;
    QTest::newRow("sorted by name")
        << u"GET"_s << u"/p"_s << Query{{u"b"_s, u"2"_s}, {u"a"_s, u"1"_s}} << u"GET /p?a=1&b=2"_s;
    QTest::newRow("values encoded as sent")
        << u"GET"_s << u"/admin/inventory/products"_s << Query{{u"q"_s, u"a b&c"_s}, {u"page"_s, u"2"_s}}
        << u"GET /admin/inventory/products?page=2&q=a+b%26c"_s;
    // Here the ampersand and the equals sign are part of one value. Left unencoded, this key would
    // be equal to the key of the next row, which has two parameters.
    QTest::newRow("an ampersand is not a second parameter")
        << u"GET"_s << u"/p"_s << Query{{u"invoice_number"_s, u"1&status=paid"_s}}
        << u"GET /p?invoice_number=1%26status%3Dpaid"_s;
    QTest::newRow("two parameters")
        << u"GET"_s << u"/p"_s << Query{{u"invoice_number"_s, u"1"_s}, {u"status"_s, u"paid"_s}}
        << u"GET /p?invoice_number=1&status=paid"_s;
    QTest::newRow("names encoded, arabic as utf-8")
        << u"GET"_s << u"/p"_s << Query{{u"a=b"_s, u"ب+"_s}} << u"GET /p?a%3Db=%D8%A8%2B"_s;
    QTest::newRow("partial apart") << u"AJAX"_s << u"/p"_s << Query{} << u"AJAX /p"_s;
    QTest::newRow("null value") << u"GET"_s << u"/p"_s << Query{{u"all"_s, QueryValue::null()}} << u"GET /p?all="_s;
    // Names are sorted, so s comes before z, but the elements of a list keep their order: b stays
    // before a, as their order may matter to the server.
    QTest::newRow("list keeps element order")
        << u"GET"_s << u"/p"_s << Query{{u"z"_s, u"1"_s}, {u"s"_s, QStringList{u"b"_s, u"a"_s}}}
        << u"GET /p?s=b&s=a&z=1"_s;
    // Sorting goes by character code, where B (66) comes before b (98). A sort that follows the
    // language of the machine could put them the other way round.
    QTest::newRow("character code order")
        << u"GET"_s << u"/p"_s << Query{{u"b"_s, u"1"_s}, {u"B"_s, u"2"_s}} << u"GET /p?B=2&b=1"_s;
}

void TestPanelData::buildsCacheKeys()
{
    QFETCH(QString, verb);
    QFETCH(QString, path);
    QFETCH(Query, query);
    QFETCH(QString, key);
    QCOMPARE(PanelData::cacheKey(verb, path, query), key);
}

void TestPanelData::cachesBodyTextAsReceived()
{
    // The member order and the 3.0 are there to show a rewrite: a copy made by sorting the members
    // or by turning 3.0 into 3 would no longer equal the received text.
    const QByteArray text = R"({"data":{"z":1,"a":3.0,"name":"قلم"}})";
    m_fx->server.route("GET", u"/admin/products"_s).reply(FixtureReply::text(text, "application/json"));
    const Loaded loaded = awaitTask(m_fx->data->load(u"/admin/products"_s, Query{{u"page"_s, u"2"_s}}));
    QVERIFY(!loaded.fromCache);
    QVERIFY(!loaded.fetchedAt);
    // The dumps are compared as text because 3.0 and 3 count as equal when compared as Json
    // values.
    QCOMPARE(loaded.data.dump(), json_parse::parse(text)->dump());
    QCOMPARE(m_fx->server.lastRequest().rawQuery, QByteArray("page=2"));

    const auto copy = awaitTask(m_fx->store->readCache(u"GET /admin/products?page=2"_s));
    QVERIFY(copy);
    QCOMPARE(copy->body, QString::fromUtf8(text));
    // Loading changes nothing on the server, so the revision, which tells pages that data has
    // changed, stays where it was.
    QCOMPARE(m_fx->data->revision(), 0);
}

void TestPanelData::partialLoadIsCachedApart()
{
    m_fx->server.route("GET", u"/admin/items"_s)
        .handle([](const FixtureRequest &request) {
            return FixtureReply::json({{"partial", request.hasHeader("X-Requested-With")}});
        });
    // The third argument asks for a partial page. It adds the X-Requested-With header and files
    // the copy under the verb AJAX instead of GET.
    awaitTask(m_fx->data->load(u"/admin/items"_s, {}, true));
    QCOMPARE(m_fx->server.lastRequest().header("X-Requested-With"), QByteArray("XMLHttpRequest"));
    awaitTask(m_fx->data->load(u"/admin/items"_s));
    QVERIFY(!m_fx->server.lastRequest().hasHeader("X-Requested-With"));

    // Offline, each kind must find its own copy. With one shared key the full load, made last,
    // would have replaced the partial copy and both reads would say false.
    goOffline();
    QCOMPARE(awaitTask(m_fx->data->load(u"/admin/items"_s, {}, true)).data, Json({{"partial", true}}));
    QCOMPARE(awaitTask(m_fx->data->load(u"/admin/items"_s)).data, Json({{"partial", false}}));
}

void TestPanelData::offlineLoadGivesStoredCopyWithItsTime()
{
    m_fx->server.route("GET", u"/admin/dashboard"_s).reply(FixtureReply::text("[1,2]", "application/json"));
    // The window is widened by a millisecond at each end, so rounding of the stored time to whole
    // milliseconds cannot push it outside.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    awaitTask(m_fx->data->load(u"/admin/dashboard"_s));
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

    goOffline();
    const Loaded loaded = awaitTask(m_fx->data->load(u"/admin/dashboard"_s));
    QVERIFY(loaded.fromCache);
    // The server sent a bare list. Pages are given an object, with the list under "data", and the
    // offline copy is wrapped in the same way as a fresh answer.
    QCOMPARE(loaded.data, Json({{"data", {1, 2}}}));
    QVERIFY(loaded.fetchedAt);
    QVERIFY(*loaded.fetchedAt >= before && *loaded.fetchedAt <= after);
    QCOMPARE(loaded.fetchedAt->timeSpec(), Qt::LocalTime);
}

void TestPanelData::offlineLoadWithoutCopyFails()
{
    goOffline();
    const ApiException error = failureOf(m_fx->data->load(u"/admin/never"_s));
    // Status 0 stands for no HTTP answer at all. Together with offline() it tells this case from a
    // refusal by the server.
    QCOMPARE(error.status(), 0);
    QVERIFY(error.offline());
    QCOMPARE(error.message(), QString::fromUtf16(PanelData::notCachedMessage));
}

void TestPanelData::errorStatusNeverTouchesCache_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("server error") << 500;
    QTest::newRow("forbidden") << 403;
    QTest::newRow("session ended") << 401;
}

void TestPanelData::errorStatusNeverTouchesCache()
{
    QFETCH(int, status);
    // The first answer fills the cache and the second is the error. The store must then hold the
    // same body with the same time, which also rules out that the old body was merely written
    // again.
    m_fx->server.route("GET", u"/p"_s)
        .replies({FixtureReply::json({{"v", 1}}), FixtureReply::json({{"message", "لا"}}, status)});
    awaitTask(m_fx->data->load(u"/p"_s));
    const auto before = awaitTask(m_fx->store->readCache(u"GET /p"_s));

    const ApiException error = failureOf(m_fx->data->load(u"/p"_s));
    QCOMPARE(error.status(), status);
    // The server did answer, so this is not an offline case and the stored copy is not offered in
    // place of the error.
    QVERIFY(!error.offline());
    const auto after = awaitTask(m_fx->store->readCache(u"GET /p"_s));
    QVERIFY(before && after);
    QCOMPARE(after->body, before->body);
    QCOMPARE(after->fetchedAt, before->fetchedAt);
}

void TestPanelData::answerThatIsNotJsonKeepsStoredCopy()
{
    // The second answer has status 200 but is a web page, as a network with a sign-in page would
    // give. The caller gets an empty object, and the good copy from before must not be replaced by
    // it.
    m_fx->server.route("GET", u"/p"_s)
        .replies({FixtureReply::json({{"v", 1}}), FixtureReply::text("<html>sign in to the wifi</html>", "text/html")});
    awaitTask(m_fx->data->load(u"/p"_s));
    QCOMPARE(awaitTask(m_fx->data->load(u"/p"_s)).data, Json::object());
    QCOMPARE(awaitTask(m_fx->store->readCache(u"GET /p"_s))->body, u"{\"v\":1}"_s);
}

void TestPanelData::copyThatCannotBeStoredIsReported()
{
    m_fx->server.route("GET", u"/admin/dashboard"_s).reply(FixtureReply::json({{"total", 4}}));
    // The trigger makes every insert into the cache fail while reading and the other tables go on
    // working, so the load itself succeeds and just its storing fails.
    insertRaw(u"CREATE TRIGGER refuse_copies BEFORE INSERT ON cache BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s);
    const Loaded loaded = awaitTask(m_fx->data->load(u"/admin/dashboard"_s));
    // The page still shows its fresh answer; only its offline copy is missing.
    QCOMPARE(loaded.data, (Json{{"total", 4}}));
    QVERIFY(!loaded.fromCache);
    QVERIFY(loaded.notStored.has_value());
    QVERIFY(!loaded.notStored->trimmed().isEmpty());
    QVERIFY(!awaitTask(m_fx->store->readCache(u"GET /admin/dashboard"_s)));

    // With the trigger gone the next load stores its copy again, and the note disappears: it
    // belongs to one load and is not kept as a state.
    insertRaw(u"DROP TRIGGER refuse_copies"_s);
    QVERIFY(!awaitTask(m_fx->data->load(u"/admin/dashboard"_s)).notStored);
}

void TestPanelData::unreadableCopyOfflineIsTheStoresError()
{
    // SQLite accepts text in this column, but "yesterday" cannot be read as a time. The row is
    // therefore present and unreadable, which is a different case from having no copy.
    insertRaw(u"INSERT INTO cache(key, body, fetched_at) VALUES ('GET /admin/dashboard', '{}', 'yesterday')"_s);
    goOffline();
    const ApiException error = failureOf(m_fx->data->load(u"/admin/dashboard"_s));
    QVERIFY(error.offline());
    QCOMPARE(error.status(), 0);
    QVERIFY(!error.message().trimmed().isEmpty());
    // The two offline failures must be told apart: "nothing stored for this page" would be untrue
    // here, because a copy exists that cannot be read.
    QVERIFY2(error.message() != QString::fromUtf16(PanelData::notCachedMessage), qPrintable(error.message()));
}

void TestPanelData::sameLoadUnderWaySendsOnce_data()
{
    QTest::addColumn<FixtureReply>("reply");
    QTest::addColumn<Query>("firstQuery");
    QTest::addColumn<Query>("secondQuery");
    QTest::addColumn<bool>("secondAjax");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("status");   // 0: both succeed
    // The delay of 150 ms keeps the first load under way while the second one starts. With an
    // instant answer the rows would depend on timing.
    const auto slow = FixtureReply::json({{"total", 4}}).after(150);
    QTest::newRow("same path, one request") << slow << Query{} << Query{} << false << 1 << 0;
    QTest::newRow("same query in another order, one request")
        << slow << Query{{u"b"_s, u"2"_s}, {u"a"_s, u"1"_s}} << Query{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}} << false << 1
        << 0;
    QTest::newRow("refused once, both fail")
        << FixtureReply::json({{"message", "عطل"}}, 500).after(150) << Query{} << Query{} << false << 1 << 500;
    QTest::newRow("partial load goes on its own") << slow << Query{} << Query{} << true << 2 << 0;
    QTest::newRow("another query goes on its own") << slow << Query{} << Query{{u"a"_s, u"9"_s}} << false << 2 << 0;
}

void TestPanelData::sameLoadUnderWaySendsOnce()
{
    QFETCH(FixtureReply, reply);
    QFETCH(Query, firstQuery);
    QFETCH(Query, secondQuery);
    QFETCH(bool, secondAjax);
    QFETCH(int, requests);
    QFETCH(int, status);
    m_fx->server.route("GET", u"/admin/dashboard"_s).reply(reply);

    // Both loads are started before either is awaited. A task begins to run when it is called, so
    // the second call finds the first one already registered as under way.
    auto first = m_fx->data->load(u"/admin/dashboard"_s, firstQuery);
    auto second = m_fx->data->load(u"/admin/dashboard"_s, secondQuery, secondAjax);
    if (status == 0) {
        QCOMPARE(awaitTask(std::move(first)).data, (Json{{"total", 4}}));
        QCOMPARE(awaitTask(std::move(second)).data, (Json{{"total", 4}}));
    } else {
        // One refusal has to reach both waiting callers, each with the same status and message,
        // although a single request was sent.
        const ApiException a = failureOf(std::move(first));
        const ApiException b = failureOf(std::move(second));
        QCOMPARE(a.status(), status);
        QCOMPARE(b.status(), status);
        QCOMPARE(b.message(), a.message());
    }
    QCOMPARE(m_fx->server.requestsTo("GET", u"/admin/dashboard"_s).size(), requests);
}

void TestPanelData::loadAfterAChangeDoesNotJoinAnOlderOne()
{
    // The older load is answered 150 ms late with the state from before the change, and the next
    // request gets the new state. If the later load joined the older one, it would show 1 after
    // the user had already saved.
    m_fx->server.route("GET", u"/admin/products"_s)
        .replies({FixtureReply::json({{"v", 1}}).after(150), FixtureReply::json({{"v", 2}})});
    m_fx->server.route("POST", u"/admin/products"_s).reply(FixtureReply::json({{"ok", true}}));
    auto before = m_fx->data->load(u"/admin/products"_s);
    awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/products"_s, u"إضافة منتج"_s, Json{{"name", "قلم"}}));
    // Between the two loads a change was accepted. From then on the load under way counts as out
    // of date for new callers, though its own caller still gets its answer.
    auto after = m_fx->data->load(u"/admin/products"_s);
    QCOMPARE(awaitTask(std::move(after)).data, (Json{{"v", 2}}));
    QCOMPARE(awaitTask(std::move(before)).data, (Json{{"v", 1}}));
    QCOMPARE(m_fx->server.requestsTo("GET", u"/admin/products"_s).size(), 2);
}

void TestPanelData::loadOfAnEndedSessionReachesNoOtherSession_data()
{
    QTest::addColumn<bool>("sameAdministrator");
    QTest::newRow("another administrator signs in") << false;
    QTest::newRow("the same administrator signs in again") << true;
}

// A sign-out and a sign-in while the dashboard of the first session is still
// loading: the new session's dashboard never joins that load, and its answer
// neither reaches anyone nor lands in the cache the sign-in has just emptied.
void TestPanelData::loadOfAnEndedSessionReachesNoOtherSession()
{
    QFETCH(bool, sameAdministrator);
    const Json first = Json::parse(R"({"id": 7, "email": "sara@korvane.test", "name": "سارة"})");
    const Json second = Json::parse(R"({"id": 8, "email": "omar@korvane.test", "name": "عمر"})");
    m_fx->server.setAdmin(u"sara@korvane.test"_s, u"pw-sara"_s, first);
    m_fx->server.addAdmin(u"omar@korvane.test"_s, u"pw-omar"_s, second);
    AuthRepository &repo = m_fx->graph->repo();
    awaitTask(repo.login(u"sara@korvane.test"_s, u"pw-sara"_s));
    // Read now, because signing out ends this session and the store then no longer gives its
    // token.
    const QByteArray firstBearer = "Bearer " + m_fx->tokens.current()->toUtf8();
    // Each session's figures name its token; the first session's come slowly.
    m_fx->server.route("GET", u"/admin/dashboard"_s).handle([firstBearer](const FixtureRequest &request) {
        const QByteArray bearer = request.header("Authorization");
        FixtureReply reply = FixtureReply::json({{"bearer", bearer.toStdString()}});
        // The delay follows the token and not the order of calls, so the second session is
        // answered first and the answer for the first arrives when that session is long over.
        return bearer == firstBearer ? reply.after(400) : reply;
    });

    auto firstDashboard = m_fx->data->load(u"/admin/dashboard"_s);
    // Waits until the first request has really reached the server. Signing out earlier could stop
    // it before it is sent, which is a different case.
    QTRY_COMPARE(m_fx->server.requestsTo("GET", u"/admin/dashboard"_s).size(), 1);
    awaitTask(repo.logout());
    if (sameAdministrator)
        awaitTask(repo.login(u"sara@korvane.test"_s, u"pw-sara"_s));
    else
        awaitTask(repo.login(u"omar@korvane.test"_s, u"pw-omar"_s));
    const QByteArray secondBearer = "Bearer " + m_fx->tokens.current()->toUtf8();
    // The rest of the test tells the sessions apart by their tokens, so even the same
    // administrator must have been given a new one.
    QVERIFY(secondBearer != firstBearer);

    const Loaded shown = awaitTask(m_fx->data->load(u"/admin/dashboard"_s));
    QCOMPARE(shown.data, (Json{{"bearer", secondBearer.toStdString()}}));
    const auto sent = m_fx->server.requestsTo("GET", u"/admin/dashboard"_s);
    // Two requests prove that the new session did not join the old load. Had it joined, there
    // would be one request and the figures would carry the first token.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[1].header("Authorization"), secondBearer);

    // The old load is awaited last, when its late answer has had its chance to do harm. It ends
    // with the message for an ended session and not as an offline failure, and the cache must
    // still hold the figures of the second session.
    const ApiException ended = failureOf(std::move(firstDashboard));
    QCOMPARE(ended.message(), QString::fromUtf16(PanelData::sessionEndedMessage));
    QVERIFY(!ended.offline());
    const auto copy = awaitTask(m_fx->store->readCache(u"GET /admin/dashboard"_s));
    QVERIFY(copy);
    QVERIFY2(copy->body.contains(QString::fromUtf8(secondBearer)), qPrintable(copy->body));
}

void TestPanelData::aRoadOutlivesItsGateway_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("sent");      // requests that reached the server
    QTest::addColumn<int>("pending");   // changes left in the outbox
    const QString ended = QString::fromUtf16(PanelData::sessionEndedMessage);
    // "sent" is how many requests reach the server before the gateway is destroyed, and none may
    // follow. Shared loads have two callers but one request, and a load still reading its token
    // has sent nothing.
    QTest::newRow("a load waiting for its answer") << Road::load << ended << 1 << 0;
    QTest::newRow("a load waiting for one under way") << Road::sharedLoad << ended << 1 << 0;
    QTest::newRow("a load reading its session") << Road::sessionRead << ended << 0 << 0;
    // The server has the change: its answer is the caller's.
    QTest::newRow("a submit waiting for its answer") << Road::submit << uR"({"data":{"id":5}})"_s << 1 << 0;
    // Nothing is left to queue it in: it is neither sent nor kept.
    QTest::newRow("a submit meeting no server")
        << Road::offlineSubmit << QString::fromUtf16(ApiException::networkMessage) << 0 << 0;
    // The item keeps its place and its key for the next flush.
    QTest::newRow("a flush waiting for a replay") << Road::flush << u"sent 0, failed 0, stopped"_s << 1 << 1;
}

// The panel closes, or signs out, while the gateway waits for an answer or for
// the token store: every caller still gets an outcome, and the gateway's
// memory, scrambled once it is destroyed, is never touched again, so a road
// that reads it crashes this test rather than a later one.
void TestPanelData::aRoadOutlivesItsGateway()
{
    QFETCH(Road, road);
    QFETCH(QString, outcome);
    QFETCH(int, sent);
    QFETCH(int, pending);
    m_fx->server.route("GET", u"/admin/dashboard"_s).reply(FixtureReply::json({{"total", 4}}).after(200));
    m_fx->server.route("POST", u"/admin/suppliers"_s).reply(FixtureReply::json({{"data", {{"id", 5}}}}).after(200));
    if (road == Road::flush)
        queueOffline(u"/admin/suppliers"_s, Json{{"name", "نور"}});
    // Clears the record after the flush case has queued its change, so the counts below cover the
    // road under test alone. The change itself stays in the store.
    m_fx->server.clearRequests();
    SlowTokenStore slowTokens(m_fx->tokens.current());
    ApiClient slowApi(m_fx->network, slowTokens, m_fx->server.url());

    // The gateway is built in a buffer on the stack, so the test decides when its destructor runs
    // and still owns the bytes afterwards. Memory given back to the heap could keep its old
    // content, and a late read might go unnoticed.
    alignas(PanelData) std::byte place[sizeof(PanelData)];
    PanelData *data = new (place) PanelData(road == Road::sessionRead ? slowApi : *m_fx->api, *m_fx->store,
                                            m_fx->protector);
    // Sets the pointer to null after the first run, so the scope guard below can call it again at
    // the end without destroying the object twice.
    const auto destroy = [&] {
        if (!data)
            return;
        data->~PanelData();
        data = nullptr;
        // The pattern turns every pointer and flag left in the old object into nonsense, so a
        // coroutine that resumes and reads a member fails here at once.
        std::memset(place, 0xa5, sizeof place);
    };
    // Failed checks return from the test early. The guard makes sure the gateway is still
    // destroyed then, before the client and the token store it refers to.
    const auto destroyOnFailure = qScopeGuard(destroy);
    data->setAdminId(u"1"_s);
    std::vector<QCoro::Task<QString>> outcomes;
    // Each call runs up to its first wait and then returns its task. Nothing is awaited yet, so
    // the gateway can be taken away while every road is in the middle.
    switch (road) {
    case Road::load:
    case Road::sessionRead:
        outcomes.push_back(outcomeOf(data->load(u"/admin/dashboard"_s)));
        break;
    case Road::sharedLoad:
        outcomes.push_back(outcomeOf(data->load(u"/admin/dashboard"_s)));
        outcomes.push_back(outcomeOf(data->load(u"/admin/dashboard"_s)));
        break;
    case Road::submit:
        outcomes.push_back(outcomeOf(data->submit(u"POST"_s, u"/admin/suppliers"_s, u"مورد"_s, Json{{"name", "نور"}})));
        break;
    case Road::offlineSubmit:
        goOffline();
        outcomes.push_back(outcomeOf(data->submit(u"POST"_s, u"/admin/suppliers"_s, u"مورد"_s, Json{{"name", "نور"}})));
        break;
    case Road::flush:
        outcomes.push_back(outcomeOf(data->flush()));
        break;
    }
    // Gone while its request is on the wire (or before it could start).
    if (sent > 0)
        QTRY_COMPARE(m_fx->server.requestCount(), sent);
    // Where no request is expected, no event loop has run since the call. The token store is still
    // in its pause, or the refused connection has not been reported yet, when the gateway goes.
    destroy();

    for (auto &task : outcomes)
        QCOMPARE(awaitTask(std::move(task)), outcome);
    // Compared again once every outcome is in: a road that resumes without its gateway must not
    // send anything more, such as a retry or the next item of the outbox.
    QCOMPARE(m_fx->server.requestCount(), sent);
    // What a gone gateway was answered is neither kept nor queued.
    QVERIFY(!awaitTask(m_fx->store->readCache(u"GET /admin/dashboard"_s)));
    QCOMPARE(awaitTask(m_fx->store->pending()).size(), pending);
    // The process goes on, with a gateway of its own.
    if (!m_fx->server.isListening())
        goOnline();
    // The gateway of the fixture shares the store and the client with the destroyed one. That it
    // can still load shows that nothing was left locked or broken behind.
    QCOMPARE(awaitTask(m_fx->data->load(u"/admin/dashboard"_s)).data, (Json{{"total", 4}}));
}

void TestPanelData::loadAfterSharedOneEndedSendsAgain()
{
    // Sharing lasts as long as the load is under way. Once it has ended a new call must ask the
    // server again, or a page could never be refreshed.
    m_fx->server.route("GET", u"/admin/dashboard"_s).replies({FixtureReply::json({{"v", 1}}), FixtureReply::json({{"v", 2}})});
    QCOMPARE(awaitTask(m_fx->data->load(u"/admin/dashboard"_s)).data, (Json{{"v", 1}}));
    QCOMPARE(awaitTask(m_fx->data->load(u"/admin/dashboard"_s)).data, (Json{{"v", 2}}));
    QCOMPARE(m_fx->server.requestsTo("GET", u"/admin/dashboard"_s).size(), 2);
}

void TestPanelData::onlineSubmitSendsFreshKeyAndRaisesRevision()
{
    m_fx->server.route("POST", u"/admin/suppliers"_s)
        .reply(FixtureReply::json({{"data", {{"id", 9}}}, {"flash", {{"success", "تم حفظ المورد"}}}}));
    QSignalSpy revision(m_fx->data, &PanelData::revisionChanged);
    const SubmitResult first =
        awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/suppliers"_s, u"مورد"_s, Json{{"name", "أ"}}));
    awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/suppliers"_s, u"مورد"_s, Json{{"name", "ب"}}));

    QVERIFY(!first.queued);
    QCOMPARE(first.message(), std::optional<QString>(u"تم حفظ المورد"_s));
    // Each accepted online change raises the revision by one, with one signal each. A flush
    // differs: it raises it once for everything it sent.
    QCOMPARE(m_fx->data->revision(), 2);
    QCOMPARE(revision.count(), 2);
    const auto requests = m_fx->server.requestsTo("POST", u"/admin/suppliers");
    QCOMPARE(requests.size(), 2);
    // The key is a run of at least 16 digits, a dash and a number of 1 to 10 digits. Ten digits
    // alone would allow values up to 9999999999, so the second part is also checked to be below
    // 2^31.
    static const QRegularExpression shape(u"^[0-9]{16,}-[0-9]{1,10}$"_s);
    const QByteArray key1 = requests[0].header("Idempotency-Key");
    const QByteArray key2 = requests[1].header("Idempotency-Key");
    QVERIFY2(shape.match(QString::fromLatin1(key1)).hasMatch(), key1.constData());
    QVERIFY(key1 != key2);
    QVERIFY(QString::fromLatin1(key1).section(u'-', 1).toLongLong() < 2147483648ll);
    QCOMPARE(requests[0].json(), Json({{"name", "أ"}}));
    QCOMPARE(m_fx->data->pending(), 0);
}

void TestPanelData::flashedErrorObjectIsNotShownAsJson()
{
    // The reply has status 200, yet a flashed error counts as a refusal and is reported as 422.
    // Its content is an object here, so a readable sentence must take its place instead of raw
    // Json.
    m_fx->server.route("POST", u"/admin/payments"_s)
        .reply(FixtureReply::json({{"flash", {{"error", {{"code", 17}, {"detail", "x"}}}}}}));
    const ApiException error =
        failureOf(m_fx->data->submit(u"POST"_s, u"/admin/payments"_s, u"دفعة"_s, Json{{"amount", 5}}));
    QCOMPARE(error.status(), 422);
    QVERIFY2(!error.message().contains(u'{'), qPrintable(error.message()));
    QVERIFY(!error.message().trimmed().isEmpty());
}

void TestPanelData::flashedErrorRefusesSubmit()
{
    m_fx->server.route("POST", u"/admin/payments"_s)
        .reply(FixtureReply::json({{"flash", {{"error", "المبلغ أكبر من الرصيد"}}}}));
    const ApiException error =
        failureOf(m_fx->data->submit(u"POST"_s, u"/admin/payments"_s, u"دفعة"_s, Json{{"amount", 5}}));
    QCOMPARE(error.status(), 422);
    QCOMPARE(error.message(), u"المبلغ أكبر من الرصيد"_s);
    // A refused change altered nothing on the server, so the revision stays. It is not put in the
    // outbox either, because the server has already given its answer.
    QCOMPARE(m_fx->data->revision(), 0);
    QVERIFY(awaitTask(m_fx->store->pending()).isEmpty());
}

void TestPanelData::refusedSubmitQueuesNothing()
{
    // The errors of a field come as a list, and fieldError() gives the text for the name. Since
    // the server answered, this is a refusal to show to the user and not a change to keep for
    // later.
    m_fx->server.route("POST", u"/admin/products"_s)
        .reply(FixtureReply::json({{"message", "تحقق"}, {"errors", {{"name", {"مطلوب"}}}}}, 422));
    const ApiException error = failureOf(m_fx->data->submit(u"POST"_s, u"/admin/products"_s, {}, Json::object()));
    QCOMPARE(error.status(), 422);
    QCOMPARE(error.fieldError(u"name"), std::optional<QString>(u"مطلوب"_s));
    QCOMPARE(m_fx->data->revision(), 0);
    QVERIFY(awaitTask(m_fx->store->pending()).isEmpty());
    QCOMPARE(m_fx->data->pending(), 0);
}

void TestPanelData::readsSubmitMessage_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("success flash") << Json{{"flash", {{"success", "تم"}}}} << u"تم"_s;
    // The message is the first usable member in the order the server sent them, whatever its name
    // is.
    QTest::newRow("first member wins") << Json{{"flash", {{"info", "أولاً"}, {"success", "ثانياً"}}}} << u"أولاً"_s;
    QTest::newRow("no flash") << Json{{"data", 1}} << QString();
    QTest::newRow("empty flash") << Json{{"flash", Json::object()}} << QString();
    QTest::newRow("flash not an object") << Json{{"flash", "x"}} << QString();
    QTest::newRow("blank text") << Json{{"flash", {{"success", ""}}}} << QString();
    QTest::newRow("number as text") << Json{{"flash", {{"success", 3}}}} << u"3"_s;
    // An object or a list under "flash" is data and not a sentence. The search passes over it and
    // goes on to the next member instead of giving up or showing it as Json.
    QTest::newRow("an object is skipped for the first text")
        << Json{{"flash", {{"login", {{"device", "x"}, {"at", "2025-01-01"}}}, {"success", "تم الدخول"}}}} << u"تم الدخول"_s;
    QTest::newRow("only an object: no message") << Json{{"flash", {{"login", {{"device", "x"}}}}}} << QString();
    QTest::newRow("a list is skipped") << Json{{"flash", {{"items", {1, 2}}}}} << QString();
}

void TestPanelData::readsSubmitMessage()
{
    QFETCH(Json, answer);
    QFETCH(QString, message);
    const SubmitResult result{answer, false};
    // A null QString in the data stands for "no message", as the column has a plain string type.
    // The result must then be an empty optional and not an empty text.
    QCOMPARE(result.message(), message.isNull() ? std::nullopt : std::optional<QString>(message));
}

void TestPanelData::packsBody_data()
{
    QTest::addColumn<Json>("body");   // null: no body
    QTest::addColumn<UploadFiles>("files");
    QTest::addColumn<QString>("packed"); // null: none
    QTest::newRow("nothing") << Json() << UploadFiles{} << QString();
    // Member order and the form of the number survive the packing, so the replay sends the body
    // just as the page built it.
    QTest::newRow("body only") << Json{{"b", 1}, {"a", 2.0}} << UploadFiles{} << uR"({"b":1,"a":2.0})"_s;
    QTest::newRow("files only")
        << Json() << UploadFiles{{u"image"_s, u"/tmp/a.png"_s}} << uR"({"__files":{"image":"/tmp/a.png"}})"_s;
    // Files are added to the body under "__files" as names and paths, after the members of the
    // body. Without a body that member stands alone, as in the row above.
    QTest::newRow("body then files")
        << Json{{"name", "x"}} << UploadFiles{{u"b"_s, u"/2"_s}, {u"a"_s, u"/1"_s}}
        << uR"({"name":"x","__files":{"b":"/2","a":"/1"}})"_s;
    QTest::newRow("array body") << Json{1, 2} << UploadFiles{} << u"[1,2]"_s;
}

void TestPanelData::packsBody()
{
    QFETCH(Json, body);
    QFETCH(UploadFiles, files);
    QFETCH(QString, packed);
    // The data column cannot leave a body out, so a null Json is turned into an empty optional
    // here before the call.
    const auto result = PanelData::_packBody(body.is_null() ? std::nullopt : std::optional<Json>(body), files);
    QCOMPARE(result, packed.isNull() ? std::nullopt : std::optional<QString>(packed));
}

void TestPanelData::offlineChangesReplayInOrderWithSameKeys()
{
    m_fx->server.route("POST", u"/admin/orders/{id}/accept"_s).reply(FixtureReply::json({{"ok", true}}));
    m_fx->server.route("GET", u"/admin/orders"_s).reply(FixtureReply::json({{"data", Json::array()}}));
    // This load is the first request in the record of the server, and it leaves a stored page that
    // the last line of the test expects to be cleared by the flush.
    awaitTask(m_fx->data->load(u"/admin/orders"_s));

    QSignalSpy pending(m_fx->data, &PanelData::pendingChanged);
    goOffline();
    const SubmitResult first = awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/orders/1/accept"_s, u"قبول 1"_s));
    const SubmitResult second =
        awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/orders/2/accept"_s, {}, Json{{"note", "ب"}}));
    QVERIFY(first.queued && second.queued);
    QCOMPARE(first.data, Json::object());
    QCOMPARE(m_fx->data->pending(), 2);
    QCOMPARE(pending.count(), 2);
    // Queued changes have not reached the server, so the revision does not move until the flush.
    QCOMPARE(m_fx->data->revision(), 0);

    const QList<OutboxItem> queued = awaitTask(m_fx->store->pending());
    QCOMPARE(queued.size(), 2);
    QVERIFY(queued[0].key != queued[1].key);
    QVERIFY(!queued[0].body);
    // The second change was given no label. Verb and path take its place, so the entry can still
    // be recognised in a list.
    QCOMPARE(queued[1].label, u"POST /admin/orders/2/accept"_s);
    QCOMPARE(queued[0].adminId, std::optional<QString>(u"1"_s));

    goOnline();
    const SyncReport report = awaitTask(m_fx->data->flush());
    QCOMPARE(report, (SyncReport{2, 0, false}));
    const auto requests = m_fx->server.requestsTo("POST", u"/admin/orders/1/accept") +
                          m_fx->server.requestsTo("POST", u"/admin/orders/2/accept");
    QCOMPARE(requests.size(), 2);
    // One page load and two replays make three requests, which is why the replays are found at
    // positions 1 and 2, in the order in which the changes were made.
    QCOMPARE(m_fx->server.requests().size(), 3);
    QCOMPARE(m_fx->server.requests()[1].path, u"/admin/orders/1/accept"_s);
    QCOMPARE(m_fx->server.requests()[2].path, u"/admin/orders/2/accept"_s);
    // The replay has to carry the key stored with the item. With a new key the server could not
    // recognise a change it had already applied when its answer got lost.
    QCOMPARE(QString::fromLatin1(m_fx->server.requests()[1].header("Idempotency-Key")), queued[0].key);
    QCOMPARE(QString::fromLatin1(m_fx->server.requests()[2].header("Idempotency-Key")), queued[1].key);
    QCOMPARE(m_fx->server.requests()[2].json(), Json({{"note", "ب"}}));
    QCOMPARE(m_fx->data->pending(), 0);
    // Two changes were sent, but the flush raises the revision once, so pages reload one time and
    // not once per item.
    QCOMPARE(m_fx->data->revision(), 1);
    QVERIFY(!awaitTask(m_fx->store->readCache(u"GET /admin/orders"_s)));
}

void TestPanelData::offlineMultipartReplaysSameFieldsFilesAndKey()
{
    m_fx->server.route("POST", u"/admin/products/{id}"_s).reply(FixtureReply::json({}));
    // The name is not plain ASCII on purpose, as it also has to pass through the Json in the
    // outbox and the header of the file part.
    const QString image = makeFile(u"صورة.png"_s, "png-bytes");
    goOffline();
    awaitTask(m_fx->data->submit(u"PUT"_s, u"/admin/products/4"_s, u"تعديل"_s,
                             Json{{"name", "قلم"}, {"units", {{{"id", 1}}}}}, {{u"image"_s, image}}));
    awaitTask(m_fx->data->submit(u"PUT"_s, u"/admin/products/5"_s, u"صورة فقط"_s, std::nullopt, {{u"image"_s, image}}));
    const QList<OutboxItem> queued = awaitTask(m_fx->store->pending());
    // The outbox keeps the path of the file and not its content, so the file has to exist when the
    // change is replayed.
    QCOMPARE(bodyOf(queued[0]), Json::parse(R"({"name":"قلم","units":[{"id":1}],"__files":{"image":")"
                                            + image.toStdString() + "\"}}"));
    QCOMPARE(bodyOf(queued[1]), Json({{"__files", {{"image", image.toStdString()}}}}));

    goOnline();
    QCOMPARE(awaitTask(m_fx->data->flush()), (SyncReport{2, 0, false}));
    const FixtureRequest first = m_fx->server.requests()[0];
    QCOMPARE(first.method, QByteArray("POST"));
    // A change with files travels as a multipart POST, with the real verb in a field named
    // _method. Nested values are flattened into names such as units[0][id], and the file comes
    // last.
    QCOMPARE(first.partNames(), (QStringList{u"name"_s, u"units[0][id]"_s, u"_method"_s, u"image"_s}));
    QCOMPARE(first.part(u"_method")->data, QByteArray("PUT"));
    QCOMPARE(first.part(u"image")->fileName, u"صورة.png"_s);
    QCOMPARE(first.part(u"image")->data, QByteArray("png-bytes"));
    QCOMPARE(QString::fromLatin1(first.header("Idempotency-Key")), queued[0].key);
    const FixtureRequest second = m_fx->server.requests()[1];
    // Without a body there are no fields of its own, but the verb and the file must still be sent.
    QCOMPARE(second.partNames(), (QStringList{u"_method"_s, u"image"_s}));
}

void TestPanelData::fileDeletedBeforeFlushRejectsItem()
{
    m_fx->server.route("POST", u"/admin/imports"_s).reply(FixtureReply::json({}));
    const QString sheet = makeFile(u"stock.xlsx"_s, "PK");
    queueOffline(u"/admin/imports"_s, Json{{"kind", "stock"}}, {{u"file"_s, sheet}});
    queueOffline(u"/admin/imports"_s, Json{{"kind", "other"}});
    // The file disappears while its change waits. The item can never be sent as it was made, so
    // the flush rejects it and does not keep it waiting.
    QVERIFY(QFile::remove(sheet));

    // One sent and one rejected: the second change does not suffer from the missing file of the
    // first. The stored reason names the file without its folder.
    QCOMPARE(awaitTask(m_fx->data->flush()), (SyncReport{1, 1, false}));
    const QList<OutboxItem> failed = awaitTask(m_fx->store->failed());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0].lastError, std::optional<QString>(u"الملف المحدد لم يعد موجوداً: stock.xlsx"_s));
    QCOMPARE(m_fx->data->failed(), 1);
    QCOMPARE(m_fx->data->pending(), 0);
}

void TestPanelData::flushFollowsAnswers_data()
{
    QTest::addColumn<QList<FixtureReply>>("answers");
    QTest::addColumn<SyncReport>("report");
    QTest::addColumn<int>("pendingAfter");
    QTest::addColumn<int>("failedAfter");
    QTest::addColumn<std::optional<QString>>("firstLastError");
    QTest::addColumn<int>("revisionAfter");
    const auto ok = FixtureReply::json({{"ok", true}});
    // The last value of this report is the wait the server asked for. It is 0s when the server is
    // busy but named no time, and it is left out when the flush stopped for another reason, such
    // as an ended session or a lost connection.
    QTest::newRow("503 stops at once")
        << QList<FixtureReply>{FixtureReply::json({{"message", "صيانة"}}, 503)} << SyncReport{0, 0, true, 0s} << 3 << 0
        << std::optional<QString>(u"صيانة"_s) << 0;
    QTest::newRow("503 with Retry-After says how long")
        << QList<FixtureReply>{FixtureReply::json({{"message", "صيانة"}}, 503).withRetryAfter("120")}
        << SyncReport{0, 0, true, 120s} << 3 << 0 << std::optional<QString>(u"صيانة"_s) << 0;
    QTest::newRow("408 waits like a server error")
        << QList<FixtureReply>{FixtureReply::json({{"message", "انتهت المهلة"}}, 408)} << SyncReport{0, 0, true, 0s}
        << 3 << 0 << std::optional<QString>(u"انتهت المهلة"_s) << 0;
    // The first item was sent and is gone from the store, so its last error is not looked at. The
    // rejected second item does not hold back the third, and two are sent.
    QTest::newRow("404 is rejected, flush goes on")
        << QList<FixtureReply>{ok, FixtureReply::json({{"message", "غير موجود"}}, 404), ok} << SyncReport{2, 1, false}
        << 0 << 1 << std::optional<QString>() << 1;
    // Signing in again can cure this, so the item keeps its place. No error is written to it, as
    // the session was refused and not the change.
    QTest::newRow("401 stops and keeps the item")
        << QList<FixtureReply>{FixtureReply::json({{"message", "Unauthenticated."}}, 401)} << SyncReport{0, 0, true}
        << 3 << 0 << std::optional<QString>() << 0;
    QTest::newRow("429 waits like a server error")
        << QList<FixtureReply>{ok, FixtureReply::json({{"message", "مهلاً"}}, 429)} << SyncReport{1, 0, true, 0s} << 2
        << 0 << std::optional<QString>() << 1;
    QTest::newRow("dropped connection stops")
        << QList<FixtureReply>{ok, FixtureReply::dropped()} << SyncReport{1, 0, true} << 2 << 0
        << std::optional<QString>() << 1;
    QTest::newRow("422 rejected")
        << QList<FixtureReply>{FixtureReply::json({{"message", "لا"}}, 422), ok, ok} << SyncReport{2, 1, false} << 0
        << 1 << std::optional<QString>(u"لا"_s) << 1;
}

void TestPanelData::flushFollowsAnswers()
{
    QFETCH(QList<FixtureReply>, answers);
    QFETCH(SyncReport, report);
    QFETCH(int, pendingAfter);
    QFETCH(int, failedAfter);
    QFETCH(std::optional<QString>, firstLastError);
    QFETCH(int, revisionAfter);

    // Stores a page, so the end of the test can see whether the flush cleared the cache.
    m_fx->server.route("GET", u"/page"_s).reply(FixtureReply::json({{"v", 1}}));
    awaitTask(m_fx->data->load(u"/page"_s));
    for (int i = 1; i <= 3; ++i)
        queueOffline(u"/admin/items/%1"_s.arg(i), Json{{"n", i}});
    // Rows list answers up to the item that matters. The others get a 500 they should never be
    // asked for: an item tried after the stop shows up in the count of tried paths.
    QList<FixtureReply> perItem = answers;
    while (perItem.size() < 3)
        perItem.append(FixtureReply::json({{"unexpected", true}}, 500));
    for (int i = 1; i <= 3; ++i)
        m_fx->server.route("POST", u"/admin/items/%1"_s.arg(i)).reply(perItem[i - 1]);

    const qint64 firstId = *awaitTask(m_fx->store->pending()).first().id;
    QCOMPARE(awaitTask(m_fx->data->flush()), report);
    QCOMPARE(m_fx->data->pending(), pendingAfter);
    QCOMPARE(m_fx->data->failed(), failedAfter);
    QCOMPARE(m_fx->data->revision(), revisionAfter);
    // Items after the one that stopped the flush are never tried (a dropped
    // connection may be retried once by the HTTP client itself).
    QSet<QString> tried;
    for (const FixtureRequest &request : m_fx->server.requests())
        if (request.path.startsWith(u"/admin/items/"))
            tried.insert(request.path);
    // In the 429 row one item was sent and one stopped the flush, so 1 + 0 + 1 = 2 different paths
    // were tried and the third was left alone.
    QCOMPARE(int(tried.size()), report.sent + report.failed + (report.stopped ? 1 : 0));
    // Anything sent clears every stored page; nothing sent leaves them.
    QCOMPARE(awaitTask(m_fx->store->readCache(u"GET /page"_s)).has_value(), report.sent == 0);

    QList<OutboxItem> all = awaitTask(m_fx->store->pending()) + awaitTask(m_fx->store->failed());
    const auto first = std::find_if(all.begin(), all.end(), [&](const OutboxItem &item) { return item.id == firstId; });
    // An item that was sent is in neither list, and then there is no stored error to compare.
    if (first != all.end())
        QCOMPARE(first->lastError, firstLastError);
    QVERIFY(!m_fx->data->flushing());
}

void TestPanelData::flushDuringFlushReturnsAtOnce()
{
    // The answer takes 300 ms, which leaves time for a second flush to be started while the first
    // one is still waiting.
    m_fx->server.route("POST", u"/admin/slow"_s).reply(FixtureReply::json({}).after(300));
    queueOffline(u"/admin/slow"_s);
    QSignalSpy flushing(m_fx->data, &PanelData::flushingChanged);

    auto running = m_fx->data->flush();
    QVERIFY(m_fx->data->flushing());
    // The second call returns an empty report without waiting. Its end must not clear the flag of
    // the flush that is still running, which the next line checks.
    QCOMPARE(awaitTask(m_fx->data->flush()), SyncReport{});
    QVERIFY(m_fx->data->flushing());
    QCOMPARE(awaitTask(std::move(running)), (SyncReport{1, 0, false}));
    QVERIFY(!m_fx->data->flushing());
    // The flag changes twice, on and off, for the first flush. The second call must not add
    // signals of its own.
    QCOMPARE(flushing.count(), 2);
    QCOMPARE(m_fx->server.requestsTo("POST", u"/admin/slow").size(), 1);
}

// A change made while a flush sends older ones waits behind them and goes out
// in that flush, after them; its caller gets the server's answer.
void TestPanelData::changeMadeDuringFlushGoesOutBehindIt()
{
    m_fx->server.route("POST", u"/admin/slow"_s).reply(FixtureReply::json({}).after(300));
    m_fx->server.route("POST", u"/admin/late"_s).reply(FixtureReply::json({{"flash", {{"success", "تم."}}}}));
    queueOffline(u"/admin/slow"_s);

    auto running = m_fx->data->flush();
    QVERIFY(m_fx->data->flushing());
    // This submit is awaited while the slow item is still unanswered. It returns with the message
    // of the server, so its caller cannot tell that the change went through the outbox.
    const SubmitResult late = awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/late"_s, u"متأخر"_s));
    QVERIFY(!late.queued);
    QCOMPARE(late.message(), std::optional<QString>(u"تم."_s));
    // The late change is counted in the report of the running flush, although it was made after
    // that flush had begun, and the revision rises once for both.
    QCOMPARE(awaitTask(std::move(running)), (SyncReport{2, 0, false}));
    QCOMPARE(m_fx->data->pending(), 0);
    QCOMPARE(m_fx->data->revision(), 1);
    QCOMPARE(m_fx->server.requests().size(), 2);
    QCOMPARE(m_fx->server.requests()[0].path, u"/admin/slow"_s);
    QCOMPARE(m_fx->server.requests()[1].path, u"/admin/late"_s);
}

void TestPanelData::anOnlineChangeWhileOlderOnesWait_data()
{
    QTest::addColumn<QStringList>("older");        // changes made offline, in order
    QTest::addColumn<QList<int>>("firstAnswers");  // the first one's answers, call by call; the last repeats
    QTest::addColumn<bool>("checkFirst");          // a check of the monitor meets its first answer before the change
    QTest::addColumn<int>("delayMs");              // how late each older change is answered
    QTest::addColumn<QString>("online");           // the change made once the server is back
    QTest::addColumn<bool>("queued");              // what its caller is told
    QTest::addColumn<QStringList>("order");        // what the server applied, in order, once all is sent

    const QString count = u"/admin/inventory/stocktakes/15/count"_s;
    const QString approve = u"/admin/inventory/stocktakes/15/approve"_s;
    const QString accept = u"/admin/inventory/transfers/4/accept"_s;
    const QString invoice = u"/admin/purchasing/invoices"_s;
    QTest::newRow("counts, then the approval")
        << QStringList{count} << QList<int>{200} << false << 0 << approve << false << QStringList{count, approve};
    QTest::newRow("preparing, then ready")
        << QStringList{u"/admin/inventory/rep-orders/9/prepare"_s} << QList<int>{200} << false << 0
        << u"/admin/inventory/rep-orders/9/ready"_s << false
        << QStringList{u"/admin/inventory/rep-orders/9/prepare"_s, u"/admin/inventory/rep-orders/9/ready"_s};
    QTest::newRow("an invoice, then its payment")
        << QStringList{invoice} << QList<int>{200} << false << 0 << u"/admin/purchasing/payments"_s << false
        << QStringList{invoice, u"/admin/purchasing/payments"_s};
    // The check by the monitor starts a flush, which meets the 429 and is told to wait 30 seconds.
    // The new change has to push the queue on all the same, as the server now answers 200, and
    // still go out second.
    QTest::newRow("a flush held by try later, the server taking changes again")
        << QStringList{count} << QList<int>{429, 200} << true << 0 << approve << false << QStringList{count, approve};
    QTest::newRow("a flush held by a 5xx, the server taking changes again")
        << QStringList{count} << QList<int>{503, 200} << true << 0 << approve << false << QStringList{count, approve};
    // The check meets the first 503 and the attempt made for the new change meets the second. The
    // change then stays queued behind the older one, and the last flush, which gets the 200,
    // delivers both.
    QTest::newRow("a flush held by a 5xx that still refuses")
        << QStringList{count} << QList<int>{503, 503, 200} << true << 0 << approve << true
        << QStringList{count, approve};
    // Three answers of a second each, against a wait of two seconds.
    QTest::newRow("a slow queue ahead")
        << QStringList{count, accept, invoice} << QList<int>{200} << false << 1000 << approve << true
        << QStringList{count, accept, invoice, approve};
    // The older change is refused for good during the check and leaves the queue as failed. Just
    // the approval is applied then, and the failed count below is 1.
    QTest::newRow("a rejected change holds nothing back")
        << QStringList{count} << QList<int>{422} << true << 0 << approve << false << QStringList{approve};
}

// Changes reach the server in the order they were made, also when the server
// comes back while some still wait: a change made online then goes behind them.
void TestPanelData::anOnlineChangeWhileOlderOnesWait()
{
    QFETCH(QStringList, older);
    QFETCH(QList<int>, firstAnswers);
    QFETCH(bool, checkFirst);
    QFETCH(int, delayMs);
    QFETCH(QString, online);
    QFETCH(bool, queued);
    QFETCH(QStringList, order);

    // One record is shared by all the routes, so it shows the order across different paths and not
    // just within one.
    auto applied = std::make_shared<Applied>();
    for (qsizetype i = 0; i < older.size(); ++i) {
        QList<FixtureReply> replies;
        // The first of the older changes goes through the listed answers, and the ones behind it
        // are accepted at their first try.
        for (const int status : i == 0 ? firstAnswers : QList<int>{200})
            replies << answerWith(status).after(delayMs);
        m_fx->server.route("POST", older[i]).handle(applying(applied, replies));
    }
    m_fx->server.route("POST", online)
        .handle(applying(applied, {FixtureReply::json({{"flash", {{"success", "تم."}}}})}));
    for (const QString &path : older)
        queueOffline(path, Json{{"path", path.toStdString()}});

    if (checkFirst) {
        // The monitor's check finds the server and meets the first answer.
        ConnectivityMonitor &monitor = m_fx->graph->monitor();
        awaitTask(monitor.check(ConnectivityMonitor::CheckKind::automatic));
        QCOMPARE(m_fx->server.requestsTo("POST", older[0]).size(), 1);
    }
    // With a delay of 1000 ms the limit is 2000 ms. A single answer arrives well in time, while
    // three of them in a row take 3000 ms and exceed what the new change will wait.
    if (delayMs > 0)
        m_fx->api->setTimeout(std::chrono::milliseconds(2 * delayMs));

    const SubmitResult result =
        awaitTask(m_fx->data->submit(u"POST"_s, online, u"تغيير"_s, Json{{"path", online.toStdString()}}));
    QCOMPARE(result.queued, queued);
    // A queued change has no answer yet and so no message. The text can come from the server
    // alone, which proves that the change was really delivered.
    QCOMPARE(result.message(), queued ? std::nullopt : std::optional<QString>(u"تم."_s));

    // Whatever still waits goes with the next flush, once the one under way has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->data->flushing(), 10000);
    awaitTask(m_fx->data->flush());
    // The central check of the test: whatever the caller was told, the server took the changes in
    // the order they were made.
    QCOMPARE(applied->paths, order);
    QCOMPARE(m_fx->data->pending(), 0);
    QCOMPARE(m_fx->data->failed(), firstAnswers.contains(422) ? 1 : 0);
    // Each change is applied once, under the one key it was given when made.
    QCOMPARE(QSet<QString>(applied->keys.begin(), applied->keys.end()).size(), applied->keys.size());
    // The online change may have been sent more than once on its way, for instance after a
    // timeout. Every attempt has to show the same key, so the set holds one value.
    QSet<QByteArray> onlineKeys;
    for (const FixtureRequest &request : m_fx->server.requestsTo("POST", online))
        onlineKeys.insert(request.header("Idempotency-Key"));
    QCOMPARE(onlineKeys.size(), 1);
}

void TestPanelData::replayWithFlashedErrorIsRejected()
{
    m_fx->server.route("GET", u"/page"_s).reply(FixtureReply::json({{"v", 1}}));
    awaitTask(m_fx->data->load(u"/page"_s));
    m_fx->server.route("POST", u"/admin/transfers/{id}/accept"_s)
        .reply(FixtureReply::json({{"flash", {{"error", "التحويل مقبول مسبقاً"}}}}));
    queueOffline(u"/admin/transfers/3/accept"_s);

    // The status was 200, but the flashed error means that the server did not accept the change.
    // It is rejected with that text, and since nothing was sent with success, revision and stored
    // pages stay as they were.
    QCOMPARE(awaitTask(m_fx->data->flush()), (SyncReport{0, 1, false}));
    const QList<OutboxItem> failed = awaitTask(m_fx->store->failed());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0].lastError, std::optional<QString>(u"التحويل مقبول مسبقاً"_s));
    QCOMPARE(m_fx->data->revision(), 0);
    QVERIFY(awaitTask(m_fx->store->readCache(u"GET /page"_s)));
}

void TestPanelData::unreadableItemIsRejectedAndFlushGoesOn()
{
    m_fx->server.route("POST", u"/admin/x"_s).reply(FixtureReply::json({}));
    OutboxItem poison;
    poison.key = u"1-1"_s;
    poison.method = u"POST"_s;
    poison.path = u"/admin/x"_s;
    // The first item cannot be parsed at all. The second, set up below, is valid Json, but its
    // file entry is a number where a path is needed. Neither can be turned into a request.
    poison.body = u"{not json"_s;
    poison.label = u"تالف"_s;
    poison.createdAt = QDateTime::currentDateTime();
    awaitTask(m_fx->store->enqueue(poison));
    poison.body = u"{\"__files\": {\"f\": 3}}"_s;
    awaitTask(m_fx->store->enqueue(poison));
    OutboxItem good = poison;
    // The good item gets a key of its own, because the fixture server answers a key it has seen
    // from its record and would then not ask the route.
    good.key = u"1-2"_s;
    good.body = u"{\"good\": true}"_s;
    awaitTask(m_fx->store->enqueue(good));

    QCOMPARE(awaitTask(m_fx->data->flush()), (SyncReport{1, 2, false}));
    const QList<OutboxItem> failed = awaitTask(m_fx->store->failed());
    QCOMPARE(failed.size(), 2);
    QCOMPARE(failed[0].lastError, std::optional<QString>(QString::fromUtf16(PanelData::unreadableItemMessage)));
    // The damaged items are rejected before anything is sent for them, so the server sees the good
    // one alone.
    QCOMPARE(m_fx->server.requestsTo("POST", u"/admin/x").size(), 1);
}

void TestPanelData::damagedRowNeverBlocksOutbox()
{
    m_fx->server.route("POST", u"/admin/x"_s).reply(FixtureReply::json({}));
    queueOffline(u"/admin/x"_s, Json{{"n", 1}});
    // The row lies between two good ones and its time cannot be read. It lacks a usable form long
    // before its body matters, so it has to be set aside while the store lists the outbox.
    insertRaw(u"INSERT INTO outbox(key, method, path, label, created_at) VALUES ('k', 'POST', '/admin/x', 'x', 'yesterday')"_s);
    queueOffline(u"/admin/x"_s, Json{{"n", 2}});

    // The damaged row is not part of what the flush tried, so the report shows no failure, while
    // the gateway counts it as failed afterwards.
    QCOMPARE(awaitTask(m_fx->data->flush()), (SyncReport{2, 0, false}));
    QCOMPARE(m_fx->data->failed(), 1);
    QCOMPARE(m_fx->data->pending(), 0);
}

// The changes went out; a cache that then cannot be cleared (the store refuses
// the statement) must not leave the counters and the revision behind.
void TestPanelData::cacheThatCannotBeClearedStillUpdatesTheCounters()
{
    m_fx->server.route("POST", u"/admin/orders/{id}/accept"_s).reply(FixtureReply::json({{"ok", true}}));
    goOffline();
    awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/orders/1/accept"_s, u"قبول 1"_s));
    awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/orders/2/accept"_s, u"قبول 2"_s));
    QCOMPARE(m_fx->data->pending(), 2);
    // The trigger fires for each row that is deleted, so it refuses nothing while the cache is
    // empty. The row inserted next gives it something to refuse.
    insertRaw(u"CREATE TRIGGER keep_cache BEFORE DELETE ON cache BEGIN SELECT RAISE(ABORT, 'kept'); END"_s);
    insertRaw(u"INSERT INTO cache(key, body, fetched_at) VALUES ('GET /admin/orders', '{}', 1)"_s);

    goOnline();
    const int revision = m_fx->data->revision();
    // The clearing is owed and tried again later; the flush itself reports what it sent.
    const SyncReport report = awaitTask(m_fx->data->flush());
    // Both changes did reach the server and are reported as sent. The trouble with the cache has a
    // field of its own, so it cannot be taken for a failed flush.
    QCOMPARE(report.sent, 2);
    QVERIFY(report.cacheKeptBecause && !report.cacheKeptBecause->isEmpty());
    QCOMPARE(m_fx->server.requestsTo("POST", u"/admin/orders/1/accept").size(), 1);
    QCOMPARE(m_fx->server.requestsTo("POST", u"/admin/orders/2/accept").size(), 1);
    QCOMPARE(m_fx->data->pending(), 0);
    QCOMPARE(m_fx->data->revision(), revision + 1);
    QVERIFY(!m_fx->data->flushing());
}

void TestPanelData::flushSendsOnlySignedInAdministratorsItems()
{
    m_fx->server.route("POST", u"/admin/x"_s).reply(FixtureReply::json({}));
    queueOffline(u"/admin/x"_s, Json{{"by", 1}});
    // The first change belongs to administrator 1. After this line the gateway acts for
    // administrator 2, and a flush must not send the work of one under the session of another.
    m_fx->data->setAdminId(u"2"_s);
    queueOffline(u"/admin/x"_s, Json{{"by", 2}});

    QCOMPARE(awaitTask(m_fx->data->flush()), (SyncReport{1, 0, false}));
    QCOMPARE(m_fx->server.lastRequest().json(), Json({{"by", 2}}));
    // The change of administrator 1 still waits and is counted here, since pending() covers the
    // outbox as a whole.
    QCOMPARE(m_fx->data->pending(), 1);

    m_fx->data->setAdminId(u"1"_s);
    QCOMPARE(awaitTask(m_fx->data->flush()), (SyncReport{1, 0, false}));
    QCOMPARE(m_fx->server.lastRequest().json(), Json({{"by", 1}}));
    QCOMPARE(m_fx->data->pending(), 0);
}

void TestPanelData::ownPendingLeavesOthersItemsOut()
{
    m_fx->data->setAdminId(u"2"_s);
    queueOffline(u"/admin/others"_s, Json{{"n", 1}});
    m_fx->data->setAdminId(u"1"_s);
    // The change was queued under another id, so the counters are read anew from the store before
    // they are compared for administrator 1.
    awaitTask(m_fx->data->refreshCounts());
    QCOMPARE(m_fx->data->pending(), 1);
    // One change waits on this machine but none belongs to the current administrator. After the
    // next one is queued the numbers are 2 and 1.
    QCOMPARE(m_fx->data->ownPending(), 0);
    queueOffline(u"/admin/mine"_s, Json{{"n", 2}});
    QCOMPARE(m_fx->data->pending(), 2);
    QCOMPARE(m_fx->data->ownPending(), 1);
}

void TestPanelData::deliveredFollowsAnswers()
{
    QSignalSpy delivered(m_fx->data, &PanelData::delivered);
    m_fx->server.route("POST", u"/admin/ok"_s).reply(FixtureReply::json({{"ok", true}}));
    m_fx->server.route("POST", u"/admin/busy"_s).reply(FixtureReply::json({{"message", "صيانة"}}, 503));
    awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/ok"_s, u"تغيير"_s, Json{{"a", 1}}));
    // The signal means that the server took a change. Neither the refusal with 503 nor the queued
    // change below may raise it, and the flush that sends the queued one brings it to 2.
    QCOMPARE(delivered.count(), 1);
    failureOf(m_fx->data->submit(u"POST"_s, u"/admin/busy"_s, u"تغيير"_s, Json{{"a", 1}}));
    queueOffline(u"/admin/ok"_s, Json{{"a", 2}});
    QCOMPARE(delivered.count(), 1);
    awaitTask(m_fx->data->flush());
    QCOMPARE(delivered.count(), 2);
}

void TestPanelData::queuedPasswordIsStoredProtected()
{
    m_fx->server.route("POST", u"/admin/admins"_s).reply(FixtureReply::json({}));
    // One password stands at the top and one inside a nested object under a longer name. Both have
    // to be protected in the stored text, while the e-mail stays readable.
    const Json body{{"email", "a@b.c"}, {"password", "s3cret-pw"}, {"nested", {{"admin_password", "other-pw"}}}};
    queueOffline(u"/admin/admins"_s, body);

    const QList<OutboxItem> queued = awaitTask(m_fx->store->pending());
    QCOMPARE(queued.size(), 1);
    QVERIFY(!queued[0].body->contains(u"s3cret-pw"_s));
    QVERIFY(!queued[0].body->contains(u"other-pw"_s));
    QCOMPARE(QString::fromStdString(bodyOf(queued[0])["email"].get<std::string>()), u"a@b.c"_s);

    QCOMPARE(awaitTask(m_fx->data->flush()), (SyncReport{1, 0, false}));
    // Protection ends at the outbox: the replay sends the same values the page submitted, in their
    // places.
    QCOMPARE(m_fx->server.lastRequest().json(), body);
}

void TestPanelData::passwordChangeWithoutKeyringIsNotQueued()
{
    // This gateway shares the client and the store of the fixture, but has nothing to protect a
    // password with. Storing it as plain text is not an option, so the change has to fail and say
    // that it needs the server.
    MemoryUserDataProtector noKeyring(MemoryUserDataProtector::Availability::unavailable);
    PanelData data(*m_fx->api, *m_fx->store, noKeyring);
    goOffline();
    const ApiException error = failureOf(
        data.submit(u"PUT"_s, u"/admin/profile"_s, u"كلمة المرور"_s, Json{{"password", "x"}, {"password_confirmation", "x"}}));
    QCOMPARE(error.message(), QString::fromUtf16(outbox_secrets::needsServerMessage));
    QCOMPARE(error.status(), 0);
    QVERIFY(awaitTask(m_fx->store->pending()).isEmpty());
    // A change without a password still queues on the same machine.
    QVERIFY(awaitTask(data.submit(u"PUT"_s, u"/admin/profile"_s, {}, Json{{"name", "x"}})).queued);
}

void TestPanelData::unreadablePasswordRejectsItem()
{
    m_fx->server.route("POST", u"/admin/admins"_s).reply(FixtureReply::json({}));
    queueOffline(u"/admin/admins"_s, Json{{"password", "s3cret-pw"}});
    queueOffline(u"/admin/admins"_s, Json{{"name", "b"}});

    // A later run whose keyring holds another key.
    MemoryUserDataProtector otherKey;
    PanelData data(*m_fx->api, *m_fx->store, otherKey);
    // The items were queued for administrator 1. Without the same id this gateway would pass over
    // them and the report would stay empty.
    data.setAdminId(u"1"_s);
    // The password cannot be read with the other key, so its item is rejected and never sent with
    // a wrong or empty value. The item without a password goes out.
    QCOMPARE(awaitTask(data.flush()), (SyncReport{1, 1, false}));
    const QList<OutboxItem> failed = awaitTask(m_fx->store->failed());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0].lastError, std::optional<QString>(QString::fromUtf16(outbox_secrets::unreadableMessage)));
    QCOMPARE(m_fx->server.lastRequest().json(), Json({{"name", "b"}}));
}

QTEST_GUILESS_MAIN(TestPanelData)

void TestPanelData::fullDiskRefusesOfflineChangeAndSaysSo()
{
    test_support::SmallDisk disk;
    // The small disk needs rights or tools that a machine may lack. The test is then skipped with
    // the reason and does not fail.
    if (!disk.mounted())
        QSKIP(qPrintable(disk.skipReason()));
    // The store lies on the small disk, away from the one of the fixture, so filling the disk hits
    // this store and leaves the other files of the test alone.
    const auto store = SqliteLocalStore::open(disk.filePath(u"panel.db"_s));
    PanelData data(*m_fx->api, *store, m_fx->protector);
    data.setAdminId(u"1"_s);
    goOffline();
    QVERIFY(disk.fill());

    const Json body{{"name", std::string(2000, 'x')}};
    // failureOf() is made for ApiException, whereas a full disk is reported as LocalStoreError.
    // The exception is therefore caught by hand, and reaching the line after the submit counts as
    // a failure.
    try {
        awaitTask(data.submit(u"POST"_s, u"/admin/products"_s, u"إضافة منتج"_s, body));
        QFAIL("a change was reported queued on a full disk");
    } catch (const LocalStoreError &error) {
        // This text goes further than the general one for a full disk: it tells the user that the
        // change was not kept and will not be sent.
        QCOMPARE(error.message(), u"لا توجد مساحة كافية على الجهاز لحفظ بيانات اللوحة، فلم يُحفظ هذا التغيير ولن "
                                  u"يُرسل. أفرغ بعض المساحة ثم أعد المحاولة."_s);
    }
    QCOMPARE(data.pending(), 0);
    QVERIFY(awaitTask(store->pending()).isEmpty());

    // With room again the same change is kept.
    QVERIFY(disk.makeRoom());
    QVERIFY(awaitTask(data.submit(u"POST"_s, u"/admin/products"_s, u"إضافة منتج"_s, body)).queued);
    QCOMPARE(data.pending(), 1);
    QCOMPARE(awaitTask(store->pending()).size(), 1);
}

void TestPanelData::flushOnFullDiskSendsEachChangeOnce_data()
{
    QTest::addColumn<Room>("room");
    QTest::newRow("room before the next flush") << Room::beforeNextFlush;
    QTest::newRow("room while nothing runs") << Room::whileIdle;
    QTest::newRow("a flush on the full disk, then room") << Room::afterAFlushOnAFullDisk;
}

// The flush that sent changes the full disk would not let it remove keeps
// sending the rest, never sends those again (here, nor from another panel),
// and removes them as soon as there is room.
void TestPanelData::flushOnFullDiskSendsEachChangeOnce()
{
    QFETCH(Room, room);
    test_support::SmallDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(disk.skipReason()));
    const auto store = SqliteLocalStore::open(disk.filePath(u"panel.db"_s));
    PanelData data(*m_fx->api, *store, m_fx->protector);
    data.setAdminId(u"1"_s);
    m_fx->server.route("POST", u"/admin/items/{id}"_s).reply(FixtureReply::json({{"ok", true}}));
    m_fx->server.route("GET", u"/page"_s).reply(FixtureReply::json({{"v", 1}}));
    // Puts a page into the cache while there is still room. The flush should clear it, cannot do
    // so on the full disk, and owes it until later.
    awaitTask(data.load(u"/page"_s));
    goOffline();
    for (int i = 1; i <= 4; ++i)
        QVERIFY(awaitTask(data.submit(u"POST"_s, u"/admin/items/%1"_s.arg(i), u"تغيير"_s, Json{{"n", i}})).queued);
    goOnline();
    // The keys are noted now, because the items will be gone from the store when the requests are
    // compared with them.
    const QStringList keys = keysOf(awaitTask(store->pending()));
    QCOMPARE(keys.size(), 4);

    // The disk is filled after the four changes are stored. Reading them still works, but removing
    // them needs room that is no longer there.
    QVERIFY(disk.fill());
    // Every change goes out; the flush reports them with the store's words for
    // why it could not tidy up after them (the page cache could not be emptied
    // either).
    const SyncReport report = awaitTask(data.flush());
    QCOMPARE(report.sent, 4);
    QCOMPARE(report.unremoved, 4);
    QCOMPARE(report.unremovedBecause, std::optional<QString>(fullDiskMessage));
    QCOMPARE(report.cacheKeptBecause, std::optional<QString>(fullDiskMessage));
    // The page load made earlier is in the record too, so one is taken off to leave the four
    // changes.
    QCOMPARE(m_fx->server.requests().size() - 1, 4);
    QVERIFY(!data.flushing());
    // The gateway counts what still has to be sent, which is nothing, while the store goes on
    // listing the four rows. Counting those would tell the user that delivered changes still wait.
    QCOMPARE(data.pending(), 0);
    QCOMPARE(data.ownPending(), 0);
    QCOMPARE(data.revision(), 1);
    QCOMPARE(awaitTask(store->pending()).size(), 4);
    for (const OutboxItem &item : awaitTask(store->pending()))
        QVERIFY(data.sentAwaitingRemoval(*item.id));
    // Held on while they wait, so no other panel sends them again.
    QVERIFY(!store->tryTakeOutbox());

    switch (room) {
    case Room::beforeNextFlush:
        QVERIFY(disk.makeRoom());
        // Once there is room the next flush removes the rows left over. It has nothing to send, so
        // its report is empty although it did work.
        QCOMPARE(awaitTask(data.flush()), SyncReport{});
        QVERIFY(awaitTask(store->pending()).isEmpty());
        break;
    case Room::whileIdle:
        QVERIFY(disk.makeRoom());
        // No flush is called here. The gateway has to try the removal again by itself, and the
        // wait of up to 20 seconds leaves time for that.
        QTRY_VERIFY_WITH_TIMEOUT(awaitTask(store->pending()).isEmpty(), 20000);
        break;
    case Room::afterAFlushOnAFullDisk:
        // A flush while the disk is still full must neither send the four again nor fail. It
        // leaves them in place, and the removal succeeds by itself after room is made.
        QCOMPARE(awaitTask(data.flush()), SyncReport{});
        QCOMPARE(awaitTask(store->pending()).size(), 4);
        QVERIFY(disk.makeRoom());
        QTRY_VERIFY_WITH_TIMEOUT(awaitTask(store->pending()).isEmpty(), 20000);
        break;
    }
    // The page cache the flush could not empty is emptied with them.
    QTRY_VERIFY_WITH_TIMEOUT(!awaitTask(store->readCache(u"GET /page"_s)), 20000);
    QCOMPARE(awaitTask(data.flush()), SyncReport{});
    QCOMPARE(data.pending(), 0);

    // Four keys with one request each, and the same keys as were queued: no change was lost,
    // doubled or sent under a new key.
    const QMap<QString, int> perKey = requestsPerKey(m_fx->server);
    QCOMPARE(perKey.size(), 4);
    for (const QString &key : keys)
        QCOMPARE(perKey.value(key), 1);
    // The outbox is free for whoever flushes next.
    QTRY_VERIFY_WITH_TIMEOUT(store->tryTakeOutbox() != nullptr, 20000);
}

void TestPanelData::twoPanelsOnOneFolderSendEachChangeOnce_data()
{
    QTest::addColumn<OtherPanel>("other");
    QTest::newRow("another panel in this process") << OtherPanel::sameProcess;
    QTest::newRow("another panel in its own process") << OtherPanel::otherProcess;
}

// The other panel begins flushing first and holds the outbox; this one says
// it waits (nothing sent, nothing stopped), and flushes by itself once the
// outbox is free, finding nothing left to send.
void TestPanelData::twoPanelsOnOneFolderSendEachChangeOnce()
{
    QFETCH(OtherPanel, other);
    // Each answer takes 150 ms, so four changes sent one after another hold the outbox for at
    // least 600 ms, during which this panel makes its own attempt.
    m_fx->server.route("POST", u"/admin/items/{id}"_s).reply(FixtureReply::json({{"ok", true}}).after(150));
    for (int i = 1; i <= 4; ++i)
        queueOffline(u"/admin/items/%1"_s.arg(i), Json{{"n", i}});
    const QStringList keys = keysOf(awaitTask(m_fx->store->pending()));
    QSignalSpy ownFlushes(m_fx->data, &PanelData::flushed);

    // Built in one of the two cases only. It is declared before the task of its flush, so on an
    // early return the task is dropped before the gateway it works on.
    std::optional<PanelData> sameProcess;
    std::optional<QCoro::Task<SyncReport>> otherFlush;
    QProcess process;
    QByteArray output;
    if (other == OtherPanel::sameProcess) {
        sameProcess.emplace(*m_fx->api, *m_fx->store, m_fx->protector);
        sameProcess->setAdminId(u"1"_s);
        // The flush takes the outbox as soon as it is called and is left running on purpose; its
        // report is read after this panel has been turned away.
        otherFlush.emplace(sameProcess->flush());
    } else {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The other process signs in with the same token, which reaches it through its environment
        // and does not show up among its arguments.
        environment.insert(u"KORVANE_TEST_TOKEN"_s, *m_fx->tokens.current());
        process.setProcessEnvironment(environment);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] { output += process.readAllStandardOutput(); });
        process.start(QString::fromUtf8(test_paths::buildDir) + u"/store_writer"_s,
                      {u"flush"_s, m_fx->folder.filePath(u"panel.db"_s), m_fx->server.url()});
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
        // The event loop runs meanwhile: the server answers the other panel.
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("asked\n"), 30000);
    }

    const SyncReport mine = awaitTask(m_fx->data->flush());
    // Waiting is neither success nor failure: nothing was sent, rejected or stopped, and the
    // gateway is not marked as flushing meanwhile.
    QCOMPARE(mine, SyncReport{.waiting = true});
    QVERIFY(!m_fx->data->flushing());

    if (otherFlush) {
        QCOMPARE(awaitTask(std::move(*otherFlush)).sent, 4);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 30000);
        QCOMPARE(process.exitCode(), 0);
        output += process.readAllStandardOutput();
        // The whole output is compared. An extra line, such as one about waiting, would mean that
        // the other panel did not hold the outbox from the start.
        QCOMPARE(output, QByteArray("asked\nsent 4\n"));
    }
    // This panel's own turn comes when the other lets go.
    QTRY_COMPARE_WITH_TIMEOUT(ownFlushes.count(), 1, 20000);
    // The first argument of the signal is compared with 0: the flush this panel makes in its turn
    // finds nothing left. The attempt that was turned away gives no signal, so the count is 1.
    QCOMPARE(ownFlushes.first().first().toInt(), 0);
    QCOMPARE(m_fx->data->pending(), 0);

    const QMap<QString, int> perKey = requestsPerKey(m_fx->server);
    QCOMPARE(perKey.size(), 4);
    for (const QString &key : keys)
        QCOMPARE(perKey.value(key), 1);
}

void TestPanelData::aLockFileThatCannotBeHadLetsNoFlushThrough_data()
{
    QTest::addColumn<QString>("state");
    for (const char *state : {"missing", "a directory", "mode 0000", "mode 0444", "a dangling link"})
        QTest::newRow(state) << QString::fromLatin1(state);
}

// Two panels on one folder flush at once, whatever state the outbox's lock
// file is in. Where the lock can be had (flock needs no write access, so a
// read-only file or a folder in its place holds it) one sends and the other
// waits its turn. Where it cannot be had by this user (no rights; a link to a
// folder that is not there), the turn counts as held elsewhere: both say they
// wait and send nothing, until the file is put right. Each change is sent once.
// Whether a mode keeps this user out depends on who runs the tests (root
// opens any file), so what is checked follows what this user can open.
void TestPanelData::aLockFileThatCannotBeHadLetsNoFlushThrough()
{
    QFETCH(QString, state);
    m_fx->server.route("POST", u"/admin/items/{id}"_s).reply(FixtureReply::json({{"ok", true}}).after(20));
    // Forty answers of 20 ms each take at least 800 ms, which gives two processes started one
    // after the other time to meet on the outbox.
    constexpr int changes = 40;
    for (int i = 1; i <= changes; ++i) {
        OutboxItem item;
        item.key = u"1700000000000000-%1"_s.arg(i);
        item.method = u"POST"_s;
        item.path = u"/admin/items/%1"_s.arg(i);
        item.body = u"{\"n\":%1}"_s.arg(i);
        item.label = u"تغيير"_s;
        item.createdAt = QDateTime::currentDateTime();
        // These items go straight into the store and no gateway stamps them, so the administrator
        // is set by hand along with the key and the time.
        item.adminId = u"1"_s;
        awaitTask(m_fx->store->enqueue(item));
    }
    const QStringList keys = keysOf(awaitTask(m_fx->store->pending()));
    QCOMPARE(keys.size(), changes);

    const QString lock = m_fx->folder.filePath(u"panel.db-outbox.lock"_s);
    const QByteArray lockName = QFile::encodeName(lock);
    // A lock file may already be there from the time the store was opened. It is removed, so that
    // each row begins from the state it names.
    QFile::remove(lock);
    const QString missingFolder = m_fx->folder.filePath(u"gone"_s);
    if (state == u"a directory"_s) {
        QVERIFY(QDir().mkdir(lock));
    } else if (state.startsWith(u"mode"_s)) {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Mode 0000 allows nothing and 0444 allows reading, which is enough to open the file for a
        // lock.
        QCOMPARE(::chmod(lockName.constData(), state.endsWith(u"0000"_s) ? 0000 : 0444), 0);
    } else if (state == u"a dangling link"_s) {
        QVERIFY(QFile::link(missingFolder + u"/panel.db-outbox.lock"_s, lock));
    }
    // A missing file can be created by whoever needs it, so it counts as available before the test
    // tries to open it. The attempt below does not create files and would say no.
    bool canBeHad = state == u"missing"_s;
    // Tries what a panel needs at least, opening for reading. That works for a folder and a
    // read-only file, fails for the dangling link, and for mode 0000 depends on the user. The
    // descriptor is closed at once and holds no lock.
    if (const int fd = ::open(lockName.constData(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        canBeHad = true;
        ::close(fd);
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"KORVANE_TEST_TOKEN"_s, *m_fx->tokens.current());
    std::array<QProcess, 2> panels;
    std::array<QByteArray, 2> outputs;
    // Both panels start on the same folder without waiting for each other. Each output is gathered
    // separately, with the index copied into the handler, since the loop variable is gone when the
    // output arrives.
    for (std::size_t i = 0; i < panels.size(); ++i) {
        panels[i].setProcessEnvironment(environment);
        QObject::connect(&panels[i], &QProcess::readyReadStandardOutput, this,
                         [&panels, &outputs, i] { outputs[i] += panels[i].readAllStandardOutput(); });
        panels[i].start(QString::fromUtf8(test_paths::buildDir) + u"/store_writer"_s,
                        {u"flush"_s, m_fx->folder.filePath(u"panel.db"_s), m_fx->server.url()});
        QVERIFY2(panels[i].waitForStarted(), qPrintable(panels[i].errorString()));
    }
    if (!canBeHad) {
        // Both have to say that they wait. If just one did, the other would have gone on without
        // holding the lock.
        QTRY_VERIFY_WITH_TIMEOUT(outputs[0].contains("waiting\n") && outputs[1].contains("waiting\n"), 30000);
        // An absence: a flush let through sends its first change within 20 ms.
        QTest::qWait(1000);
        QVERIFY(requestsPerKey(m_fx->server).isEmpty());
        // Puts the file right according to its state: the link gets the folder it points into, and
        // the others get rights for their owner. The waiting panels must notice this by themselves
        // and finish.
        if (state == u"a dangling link"_s)
            QVERIFY(QDir().mkdir(missingFolder));
        else
            QCOMPARE(::chmod(lockName.constData(), 0600), 0);
    }
    for (std::size_t i = 0; i < panels.size(); ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(panels[i].state() == QProcess::NotRunning, 30000);
        QCOMPARE(panels[i].exitCode(), 0);
        outputs[i] += panels[i].readAllStandardOutput();
    }
    int sent = 0;
    for (const QByteArray &output : outputs) {
        // A panel may print other lines before its result, so the last "sent " is looked up and
        // the five characters are skipped. From "waiting\nsent 0\n" the text left is "0".
        const qsizetype at = output.lastIndexOf("sent ");
        QVERIFY2(at >= 0, output.constData());
        sent += output.mid(at + 5).trimmed().toInt();
    }
    // Which panel sends how many is left open, as it depends on who gets the outbox first.
    // Together they must have sent all 40.
    QCOMPARE(sent, changes);
    const QMap<QString, int> perKey = requestsPerKey(m_fx->server);
    QCOMPARE(perKey.size(), changes);
    for (const QString &key : keys)
        QCOMPARE(perKey.value(key), 1);
    // A request marked as replayed was answered from the record of the server, which means that
    // its key had come before. The server would hide such a double, so it is checked separately.
    for (const FixtureRequest &request : m_fx->server.requests())
        QVERIFY(!request.replayed);
}

#include "test_panel_data.moc"
