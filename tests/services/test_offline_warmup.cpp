/*
 * Runs the warm-up over short lists of panel paths against a local fixture server and checks three
 * results together: the report it returns, the progress it calls back and the copies left in the
 * cache. Every test and data row starts with a new fixture, and the shared warm-up has its clock
 * pinned to the constant now, so the age of a copy is exact. Routes and seeded copies have to be
 * in place before the run starts, because the run asks for its paths at once. Two tests build
 * their own warm-up instead, one to use its default clock and one to destroy it in mid-run.
 */
#include <QtTest>

#include <cstddef>
#include <cstring>
#include <new>

#include <QSqlDatabase>
#include <QSqlQuery>

#include "await_task.h"
#include "models/json_parse.h"
#include "panel_fixture.h"
#include "services/offline_warmup.h"
#include "services/panel_data.h"

using namespace Qt::Literals::StringLiterals;
using test_support::awaitTask;

namespace {

using Progress = QList<std::pair<int, int>>;

// The moment the tests call "now"; copies are dated relative to it.
const QDateTime now = QDateTime(QDate(2024, 5, 14), QTime(10, 0));

} // namespace

// Lets a WarmReport be a column of a _data table. The macro has to stand at global scope, outside
// the anonymous namespace.
Q_DECLARE_METATYPE(WarmReport)

// The warm-up decides what can be opened offline: a wrong skip leaves a page
// missing, a wrong count tells the user the panel is ready when it is not.
class TestOfflineWarmup : public QObject {
    Q_OBJECT
private:
    // Has to outlive m_warmup, which is built on this fixture's data.
    std::unique_ptr<PanelFixture> m_fx;
    std::unique_ptr<OfflineWarmup> m_warmup;

    // The body always says "old", so a test can tell a seeded copy from a fetched one. The key is
    // the kind of load, a space and the path: "GET /admin/a" for a plain load, "AJAX /admin/a" for
    // a partial one.
    void storeCopy(const QString &key, QDateTime at)
    {
        awaitTask(m_fx->store->writeCache(key, u"{\"data\":\"old\"}"_s, std::move(at)));
    }
    // Gives an empty optional when there is no row, and throws LocalStoreError when the row is
    // there but cannot be read.
    std::optional<CachedEntry> copy(const QString &key) { return awaitTask(m_fx->store->readCache(key)); }
    // A statement on the panel's database behind the store's back, as damage would come.
    void execRaw(const QString &sql)
    {
        {
            // The inner block ends the life of db and query before removeDatabase(), which Qt
            // requires to be called only when nothing uses the connection any more. The name "raw"
            // keeps this connection apart from the others of the process.
            auto db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"raw"_s);
            db.setDatabaseName(m_fx->folder.filePath(u"panel.db"_s));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY2(query.exec(sql), qPrintable(sql));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"raw"_s);
    }
    // Waits for the run to end, so the callback can write straight into the caller's list. Each
    // pair is the number of paths done and the total.
    WarmReport run(const QStringList &paths, Progress *progress = nullptr)
    {
        return awaitTask(m_warmup->run(paths, [progress](int done, int total) {
            if (progress)
                progress->append({done, total});
        }));
    }
    // Leaves storeError at its default. Tests that expect a store error check the fields one by
    // one instead.
    static WarmReport report(int fetched, int denied, int fresh, int failed, bool offline)
    {
        return WarmReport{fetched, denied, fresh, failed, offline};
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<PanelFixture>();
        QVERIFY(m_fx->start());
        // The age limit is passed only because the clock comes after it in the argument list.
        m_warmup = std::make_unique<OfflineWarmup>(*m_fx->data, OfflineWarmup::defaultMaxAge, [] { return now; });
    }
    void cleanup()
    {
        // The warm-up goes first, while the data it was built on still exists.
        m_warmup.reset();
        m_fx.reset();
    }

    // An empty list makes no progress call at all, not even one of 0 out of 0.
    void emptyListReportsNothing()
    {
        Progress progress;
        QCOMPARE(run({}, &progress), report(0, 0, 0, 0, false));
        QVERIFY(progress.isEmpty());
        QCOMPARE(m_fx->server.requestCount(), 0);
    }

    // 599 seconds is one second under the limit of ten minutes. A skipped page still counts as a
    // step, so progress runs from (1, 30) to (30, 30) without a request.
    void youngCopiesSendNothing()
    {
        QStringList paths;
        for (int i = 0; i < 30; ++i) {
            paths.append(u"/admin/page-%1"_s.arg(i));
            storeCopy(u"GET /admin/page-%1"_s.arg(i), now.addSecs(-599));
        }
        Progress progress;
        QCOMPARE(run(paths, &progress), report(0, 0, 30, 0, false));
        QCOMPARE(m_fx->server.requestCount(), 0);
        QCOMPARE(progress.size(), 30);
        for (int i = 0; i < 30; ++i)
            QCOMPARE(progress[i], std::make_pair(i + 1, 30));
    }

    // The limit itself is already too old: 599,999 ms is skipped and 600,000 ms is loaded. A
    // negative age loads as well, since a copy dated after now would otherwise seem fresh until
    // the clock caught up with it.
    void ageDecidesWhetherToLoad_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("loads");
        QTest::newRow("just stored") << qint64(0) << false;
        QTest::newRow("a millisecond short of ten minutes") << qint64(599'999) << false;
        QTest::newRow("exactly ten minutes") << qint64(600'000) << true;
        QTest::newRow("an hour") << qint64(3'600'000) << true;
        QTest::newRow("dated in the future: the clock went back") << qint64(-1'000) << true;
    }
    void ageDecidesWhetherToLoad()
    {
        QFETCH(qint64, ageMs);
        QFETCH(bool, loads);
        m_fx->server.route("GET", u"/admin/dashboard"_s).reply(FixtureReply::json({{"data", "new"}}));
        // For the age of -1,000 ms this adds a second, which dates the copy after now.
        storeCopy(u"GET /admin/dashboard"_s, now.addMSecs(-ageMs));

        const WarmReport result = run({u"/admin/dashboard"_s});
        QCOMPARE(result, loads ? report(1, 0, 0, 0, false) : report(0, 0, 1, 0, false));
        QCOMPARE(m_fx->server.requestCount(), loads ? 1 : 0);
        // The seeded body says "old" and the route answers "new", so the text shows whether the
        // copy was replaced.
        QCOMPARE(copy(u"GET /admin/dashboard"_s)->body.contains(u"new"_s), loads);
    }

    // The prefix is an instruction and not part of the address: the server sees the bare path with
    // the X-Requested-With header, and the answer is kept under the AJAX key, leaving the GET copy
    // as it was.
    void ajaxPrefixMeansAPartialLoad()
    {
        m_fx->server.route("GET", u"/admin/notifications"_s).reply(FixtureReply::json({{"data", "partial"}}));
        // A young copy of the plain load does not stand for the partial one.
        storeCopy(u"GET /admin/notifications"_s, now);

        QCOMPARE(run({u"ajax:/admin/notifications"_s}), report(1, 0, 0, 0, false));
        const FixtureRequest request = m_fx->server.lastRequest();
        QCOMPARE(request.path, u"/admin/notifications"_s);
        QCOMPARE(request.header("X-Requested-With"), QByteArray("XMLHttpRequest"));
        QVERIFY(copy(u"AJAX /admin/notifications"_s)->body.contains(u"partial"_s));
        QVERIFY(copy(u"GET /admin/notifications"_s)->body.contains(u"old"_s));
    }

    // Partial copies age by the same rule, looked up under their own key.
    void youngPartialCopyIsFresh()
    {
        storeCopy(u"AJAX /admin/notifications"_s, now.addSecs(-10));
        QCOMPARE(run({u"ajax:/admin/notifications"_s}), report(0, 0, 1, 0, false));
        QCOMPARE(m_fx->server.requestCount(), 0);
    }

    // 403 and 404 count as denied, while 422, 500 and 503 count as failed. Either way the server
    // did answer, so the run goes on to the third path and fetched is 2.
    void refusalsAreCountedAndTheRunGoesOn_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<WarmReport>("expected");
        QTest::newRow("forbidden") << 403 << report(2, 1, 0, 0, false);
        QTest::newRow("not found") << 404 << report(2, 1, 0, 0, false);
        QTest::newRow("server error") << 500 << report(2, 0, 0, 1, false);
        QTest::newRow("unprocessable") << 422 << report(2, 0, 0, 1, false);
        QTest::newRow("service unavailable") << 503 << report(2, 0, 0, 1, false);
    }
    void refusalsAreCountedAndTheRunGoesOn()
    {
        QFETCH(int, status);
        QFETCH(WarmReport, expected);
        m_fx->server.route("GET", u"/admin/a"_s).reply(FixtureReply::json({{"data", 1}}));
        m_fx->server.route("GET", u"/admin/b"_s).reply(FixtureReply::json({{"message", "لا"}}, status));
        m_fx->server.route("GET", u"/admin/c"_s).reply(FixtureReply::json({{"data", 3}}));
        Progress progress;
        QCOMPARE(run({u"/admin/a"_s, u"/admin/b"_s, u"/admin/c"_s}, &progress), expected);
        QCOMPARE(progress, Progress({{1, 3}, {2, 3}, {3, 3}}));
        // The body of a refusal is JSON too, but it must not be kept as the page.
        QVERIFY(!copy(u"GET /admin/b"_s));
    }

    // A dropped connection differs from an error status: the run ends there with offline set. The
    // lost path is counted nowhere, so after one page of three the last progress is (1, 3), and
    // the third path is never asked for.
    void losingTheServerStopsTheRun_data()
    {
        QTest::addColumn<bool>("olderCopy");
        QTest::newRow("no copy of the lost path") << false;
        QTest::newRow("an older copy of the lost path") << true;
    }
    void losingTheServerStopsTheRun()
    {
        QFETCH(bool, olderCopy);
        m_fx->server.route("GET", u"/admin/a"_s).reply(FixtureReply::json({{"data", 1}}));
        m_fx->server.route("GET", u"/admin/b"_s).reply(FixtureReply::dropped());
        m_fx->server.route("GET", u"/admin/c"_s).reply(FixtureReply::json({{"data", 3}}));
        // An hour is past the limit, so the path is still requested. The older copy must survive
        // the lost request, yet must not make the run count the page as fetched or carry on.
        if (olderCopy)
            storeCopy(u"GET /admin/b"_s, now.addSecs(-3600));
        Progress progress;

        QCOMPARE(run({u"/admin/a"_s, u"/admin/b"_s, u"/admin/c"_s}, &progress), report(1, 0, 0, 0, true));
        QCOMPARE(progress, Progress({{1, 3}}));
        QCOMPARE(m_fx->server.requestsTo("GET", u"/admin/c").size(), 0);
        QCOMPARE(copy(u"GET /admin/b"_s).has_value(), olderCopy);
    }

    void stoppedServerEndsTheRunAtTheFirstPath()
    {
        m_fx->server.stop();
        Progress progress;
        QCOMPARE(run({u"/admin/a"_s, u"/admin/b"_s}, &progress), report(0, 0, 0, 0, true));
        QVERIFY(progress.isEmpty());
    }

    // A page the server gave but the device could not keep is not ready offline.
    void pageWhoseCopyCannotBeStoredCountsAsFailed()
    {
        for (const char *path : {"/admin/a", "/admin/b", "/admin/c"})
            m_fx->server.route("GET", QString::fromLatin1(path)).reply(FixtureReply::json({{"data", "new"}}));
        // Only the insert for this one key is aborted, so the other two pages are stored as usual.
        // The cache table has to exist before the trigger can be made on it.
        execRaw(u"CREATE TRIGGER refuse_b BEFORE INSERT ON cache WHEN NEW.key = 'GET /admin/b' "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s);

        Progress progress;
        const WarmReport result = run({u"/admin/a"_s, u"/admin/b"_s, u"/admin/c"_s}, &progress);
        QCOMPARE(result.fetched, 2);
        QCOMPARE(result.failed, 1);
        QCOMPARE(result.fresh, 0);
        QVERIFY(!result.offline);
        // The wording is left open here; the test only asks that there is something to show.
        QVERIFY(result.storeError && !result.storeError->trimmed().isEmpty());
        QCOMPARE(progress.size(), 3);
        QVERIFY(!copy(u"GET /admin/b"_s));
        // The copy of the last page proves that the run went on after the failed store.
        QVERIFY(copy(u"GET /admin/c"_s));
    }

    // What the run reports as ready must be in the cache: an answer it could
    // not read is not, and a damaged copy of one page leaves the others to do.
    void pageNotKeptCountsAsFailedAndTheRunGoesOn_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("an answer that is not JSON") << u"not json"_s;
    }
    void pageNotKeptCountsAsFailedAndTheRunGoesOn()
    {
        QFETCH(QString, damage);
        m_fx->server.route("GET", u"/admin/a"_s).reply(FixtureReply::json({{"data", 1}}));
        m_fx->server.route("GET", u"/admin/c"_s).reply(FixtureReply::json({{"data", 3}}));
        if (damage == u"not json") {
            m_fx->server.route("GET", u"/admin/b"_s)
                .reply(FixtureReply::text("<html>sign in to the wifi</html>", "text/html"));
        }
        Progress progress;
        const WarmReport result = run({u"/admin/a"_s, u"/admin/b"_s, u"/admin/c"_s}, &progress);
        QCOMPARE(result.fetched, 2);
        QCOMPARE(result.failed, 1);
        QCOMPARE(result.fresh, 0);
        // The server was reached, though its answer was of no use, so this must not be taken for a
        // lost connection.
        QVERIFY(!result.offline);
        QVERIFY(result.storeError);
        if (damage == u"not json")
            QCOMPARE(*result.storeError, QString::fromUtf16(PanelData::unreadableAnswerMessage));
        else
            QVERIFY(!result.storeError->trimmed().isEmpty());
        QCOMPARE(progress, Progress({{1, 3}, {2, 3}, {3, 3}}));
        QVERIFY(copy(u"GET /admin/c"_s));
        if (damage == u"not json")
            QVERIFY(!copy(u"GET /admin/b"_s));
    }

    // A copy row the device cannot read (damaged in place) is no reason to
    // leave the page unavailable offline: the run fetches it again, and the
    // answer takes the row's place.
    void unreadableCopyIsFetchedAgain_data()
    {
        // Each row is a whole INSERT statement, run on the database file before the warm-up
        // starts.
        QTest::addColumn<QString>("row");
        QTest::newRow("a time that is not a number")
            << u"INSERT INTO cache(key, body, fetched_at) VALUES ('GET /admin/b', '{}', 'yesterday')"_s;
        QTest::newRow("a body that is not text")
            << u"INSERT INTO cache(key, body, fetched_at) VALUES ('GET /admin/b', x'00ff', 1715680000000)"_s;
        // Ten seconds old, this copy would be skipped as fresh if its time alone were looked at.
        QTest::newRow("a young copy whose body is not text")
            << u"INSERT INTO cache(key, body, fetched_at) VALUES ('GET /admin/b', x'00ff', %1)"_s.arg(
                   now.addSecs(-10).toMSecsSinceEpoch());
    }
    void unreadableCopyIsFetchedAgain()
    {
        QFETCH(QString, row);
        for (const auto &[path, n] : {std::pair{"/admin/a", 1}, std::pair{"/admin/b", 2}, std::pair{"/admin/c", 3}})
            m_fx->server.route("GET", QString::fromLatin1(path)).reply(FixtureReply::json({{"data", n}}));
        execRaw(row);
        // Shows that the damage is real: a plain read throws, so the run has to get past that
        // error by itself.
        QVERIFY_THROWS_EXCEPTION(LocalStoreError, copy(u"GET /admin/b"_s));

        Progress progress;
        const WarmReport result = run({u"/admin/a"_s, u"/admin/b"_s, u"/admin/c"_s}, &progress);
        QCOMPARE(result, report(3, 0, 0, 0, false));
        QCOMPARE(progress, Progress({{1, 3}, {2, 3}, {3, 3}}));
        QCOMPARE(m_fx->server.requestsTo("GET", u"/admin/b"_s).size(), 1);
        const auto stored = copy(u"GET /admin/b"_s);
        QVERIFY(stored);
        // Compares parsed values, so the spacing of the stored text does not matter.
        QCOMPARE(json_parse::parse(stored->body.toUtf8()), std::optional<Json>(Json{{"data", 2}}));
        // Offline now, the page opens from the copy the run fetched.
        m_fx->server.stop();
        const Loaded offline = awaitTask(m_fx->data->load(u"/admin/b"_s));
        QVERIFY(offline.fromCache);
        QCOMPARE(offline.data, (Json{{"data", 2}}));
    }

    // A page answer on its way while a flush sends the outbox and empties the
    // cache may show the server as it was before the flush: it is not kept as
    // a fresh copy, and the warm-up fetches the page again.
    void answerOverlappingAFlushIsNotKept_data()
    {
        QTest::addColumn<bool>("byTheWarmup");
        QTest::newRow("a page's load, then the warm-up") << false;
        QTest::newRow("the warm-up's own load") << true;
    }
    void answerOverlappingAFlushIsNotKept()
    {
        QFETCH(bool, byTheWarmup);
        const QString page = u"/admin/suppliers"_s;
        // With the server stopped the change is queued, which gives the later flush something to
        // send.
        m_fx->server.stop();
        QVERIFY(awaitTask(m_fx->data->submit(u"POST"_s, page, u"مورد"_s, Json{{"name", "جديد"}})).queued);
        QVERIFY(m_fx->server.start());
        m_fx->server.route("POST", page).reply(FixtureReply::json({{"ok", true}}));
        // The first answer is held for 400 ms, and the flush has to finish within that time. The
        // second request gets the newer data.
        m_fx->server.route("GET", page).replies({FixtureReply::json({{"data", "before"}}).after(400),
                                                 FixtureReply::json({{"data", "after"}})});
        // The clock of the panel: the copies are dated by it.
        OfflineWarmup warmup(*m_fx->data);

        // A QCoro task starts running when it is called, so the request goes out before anything
        // awaits it. The optionals keep the task alive beyond the branch that starts it.
        std::optional<QCoro::Task<Loaded>> pageLoad;
        std::optional<QCoro::Task<WarmReport>> warmRun;
        if (byTheWarmup)
            warmRun = warmup.run({page});
        else
            pageLoad = m_fx->data->load(page);
        // The flush may start only once the request has reached the server, or the two would not
        // overlap.
        QTRY_COMPARE(m_fx->server.requestsTo("GET", page).size(), 1);
        const SyncReport flushed = awaitTask(m_fx->data->flush());
        QCOMPARE(flushed.sent, 1);
        QCOMPARE(m_fx->server.requestsTo("GET", page).size(), 1);   // still on its way

        WarmReport warmed;
        if (byTheWarmup) {
            warmed = awaitTask(std::move(*warmRun));
        } else {
            const Loaded loaded = awaitTask(std::move(*pageLoad));
            QCOMPARE(loaded.data, (Json{{"data", "before"}}));   // the page still shows what came
            QVERIFY(loaded.clearedMeanwhile);
            QVERIFY(!copy(u"GET "_s + page));
            warmed = awaitTask(warmup.run({page}));
        }
        // The report counts pages, not requests: in the second row the warm-up's own load was sent
        // twice and still gives one fetched.
        QCOMPARE(warmed, report(1, 0, 0, 0, false));
        QCOMPARE(m_fx->server.requestsTo("GET", page).size(), 2);
        const auto stored = copy(u"GET "_s + page);
        QVERIFY(stored);
        QCOMPARE(json_parse::parse(stored->body.toUtf8()), std::optional<Json>(Json{{"data", "after"}}));
    }

    // The run after sign-in is awaited by nobody: the panel may close, and its
    // warm-up go, while a page loads. The run then reads nothing of the warm-up;
    // its memory is wiped here so that a run that still did fails for certain.
    void aRunOutlivesItsWarmup()
    {
        // The delay holds the run at its first page while the warm-up is destroyed.
        m_fx->server.route("GET", u"/admin/a"_s).reply(FixtureReply::json({{"data", 1}}).after(200));
        m_fx->server.route("GET", u"/admin/b"_s).reply(FixtureReply::json({{"data", 2}}));
        // Plain aligned storage stays valid after the destructor call, so its bytes can be
        // overwritten; memory freed by delete could not be.
        alignas(OfflineWarmup) std::byte place[sizeof(OfflineWarmup)];
        auto *warmup = new (place) OfflineWarmup(*m_fx->data, OfflineWarmup::defaultMaxAge, [] { return now; });
        auto task = warmup->run({u"/admin/a"_s, u"/admin/b"_s});
        QTRY_VERIFY(!m_fx->server.requestsTo("GET", u"/admin/a"_s).isEmpty());
        warmup->~OfflineWarmup();
        std::memset(place, 0, sizeof place);
        // The second page is requested only after the warm-up is gone, so the run must itself hold
        // all it still needs. The fixture's data lives on.
        QCOMPARE(awaitTask(std::move(task)), report(2, 0, 0, 0, false));
        QVERIFY(copy(u"GET /admin/b"_s));
    }

    // Right after sign-in the landing page and the warm-up load the same path.
    void pageLoadUnderWayIsNotSentTwice()
    {
        // The delay keeps the page's load open while the warm-up asks for the same path. One
        // request then serves both callers, and the warm-up counts the page as fetched.
        m_fx->server.route("GET", u"/admin/dashboard"_s).reply(FixtureReply::json({{"data", "new"}}).after(150));
        auto page = m_fx->data->load(u"/admin/dashboard"_s);
        QCOMPARE(run({u"/admin/dashboard"_s}), report(1, 0, 0, 0, false));
        QCOMPARE(awaitTask(std::move(page)).data, (Json{{"data", "new"}}));
        QCOMPARE(m_fx->server.requestsTo("GET", u"/admin/dashboard"_s).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestOfflineWarmup)
#include "test_offline_warmup.moc"
