/*
 * Runs the panel's start-up, probe, outbox, session counters and single-instance lock end to end
 * against a local fixture server. Each test gets a new temporary folder, server and protector from
 * init(); startPanel() hands them to app_main::startUp() and returns the running panel, which must
 * go before cleanup() drops what it points to. Waiting work is driven either by awaitTask() or by
 * a QTRY macro that turns the event loop. The last two tests also start the built program as a
 * second process, so that two panels really compete for one folder.
 */
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QtTest>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "await_task.h"
#include "counting_system_sound.h"
#include "fixture_server.h"
#include "root/main.h"
#include "memory_user_data_protector.h"
#include "root/panel_instance.h"
#include "root/panel_process.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "recording_window_controller.h"
#include "services/api_client.h"
#include "services/connectivity_monitor.h"
#include "services/panel_counts.h"
#include "services/pdf_report.h"
#include "services/panel_data.h"
#include "services/reachability_probe.h"
#include "services/sqlite_local_store.h"
#include "services/token_store.h"
#include "store_damage.h"
#include "test_paths.h"

using namespace Qt::StringLiterals;

// Qt Test runs the private slots in the order declared, on one object, with init() before and
// cleanup() after each test or data row. A slot named with _data fills the table for the test of
// the same name.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void appliesWindowOptionsAndQueuesTheWindowTask();
    void createsTheFolderAndTheDatabase();
    void failsWhenTheFolderCannotBeMade();
    void failsWhenTheDatabaseCannotBeOpened();
    void damagedDatabaseIsSetAside_data();
    void damagedDatabaseIsSetAside();
    void reportsFailureOnOneLineWithExitCodeOne();
    void probeTakesAnyAnswerAsReachable_data();
    void probeTakesAnyAnswerAsReachable();
    void probeSendsNoPanelHeaders();
    void probeIsFalseWithoutServer();
    void probeGivesUpAfterItsLimit();
    void probeEndsAtTheHeaders_data();
    void probeEndsAtTheHeaders();
    void warmNowWhileSignedOutSendsNothing();
    void countersShowTheOutboxBeforeTheFirstScreen();
    void printWhileOfflineIsQueued();
    void printRefusedByTheServerLeavesNothing();
    void refusedStoredTokenEndsTheSession();
    void cookiesNeverCrossSessions();
    void signingOutResetsSeededCounters();
    void printThroughTheInstalledHookWhileOfflineIsQueued();
    void reachableCheckWhileSignedOutAsksNoCounts();
    void aSecondStartOnTheFolderBringsTheFirstToTheFront();
    void aFolderLeftByACrashedPanelIsTakenOver();

private:
    std::unique_ptr<PanelProcess> startPanel(const QString &folder);
    void signIn(PanelProcess &panel);
    // The panel's program, as the user starts it, with its support folder below
    // this test's folder (supportFolderOfProgram()).
    void startProgram(QProcess &program);
    // Must agree with startProgram(), which sets XDG_DATA_HOME to the "data" folder here: the rest
    // is the organisation and application name that Qt appends. If they differed, the two panels
    // would use separate folders and never meet.
    QString supportFolderOfProgram() const { return m_dir->filePath(u"data/com.pelmor/korvane_panel"_s); }

    // Remade for each test, so no database, lock file or token carries over to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FixtureServer> m_server;
    // Owned here and lent to the panel as a raw pointer, so it has to outlive every panel a test
    // starts.
    std::unique_ptr<MemoryUserDataProtector> m_protector;
    // Like m_window below, one object for the whole run, lent to each panel in turn; init() clears
    // only the window's recorded calls.
    CountingSystemSound m_sound;
    RecordingWindowController m_window;
};

void TestStartup::init()
{
    // The order matters little here, but all of it has to exist before startPanel(), which reads
    // the server's address and the protector.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<FixtureServer>();
    QString error;
    QVERIFY2(m_server->loadFixtures(QString::fromUtf8(test_paths::fixturesDir) + u"/demo"_s, &error), qPrintable(error));
    QVERIFY(m_server->start());
    m_protector = std::make_unique<MemoryUserDataProtector>();
    m_window.calls.clear();
}

void TestStartup::cleanup()
{
    // The panels are local to the tests and already gone by now, so nothing still uses the server,
    // the protector or the folder when they are dropped.
    m_server.reset();
    m_protector.reset();
    m_dir.reset();
}

// Starts a panel in this process on the given folder, with the fixtures in place of the real
// server, protector, sound and window. What startUp() throws passes through to the caller; the
// tests of failing starts catch StartupError or PanelAlreadyOpen from here.
std::unique_ptr<PanelProcess> TestStartup::startPanel(const QString &folder)
{
    StartupSettings settings;
    settings.folder = folder;
    settings.serverUrl = m_server->url();
    settings.protector = m_protector.get();
    settings.sound = &m_sound;
    // The limit given to start-up for its own probes; tests that call reachability::probe() with a
    // limit pass their own.
    settings.probeLimit = std::chrono::milliseconds(2000);
    return test_support::awaitTask(app_main::startUp(m_window, settings));
}

// Signs in as the fixture administrator through the real login request, so the server logs
// requests for it. Tests that count requests clear the log afterwards.
void TestStartup::signIn(PanelProcess &panel)
{
    test_support::awaitTask(panel.auth().login(m_server->adminEmail(), m_server->adminPassword()));
    QCOMPARE(panel.auth().status(), AuthStatus::signedIn);
}

void TestStartup::appliesWindowOptionsAndQueuesTheWindowTask()
{
    // prepareWindow() returns after the first four calls; maximize, show and focus come later from
    // the event loop. That is why the list is compared at once with four entries, and then waited
    // for until it has 4 + 3 = 7.
    test_support::awaitTask(app_main::prepareWindow(m_window));
    const QStringList options{u"initialize"_s, u"center"_s, u"minimumSize 1000x640"_s, u"title كورفان — لوحة الإدارة"_s};
    // Start-up does not wait for the window to come up.
    QCOMPARE(m_window.calls, options);
    // Needs the event loop to turn, which the QTRY macro does while it waits.
    QTRY_COMPARE(m_window.calls.size(), 7);
    QCOMPARE(m_window.calls.mid(4), (QStringList{u"maximize"_s, u"show"_s, u"focus"_s}));
}

void TestStartup::createsTheFolderAndTheDatabase()
{
    // Two levels that do not exist yet, so the parent folder has to be made too.
    const QString folder = m_dir->filePath(u"roaming/com.pelmor/korvane_panel"_s);
    auto panel = startPanel(folder);
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QFileInfo::exists(folder + u"/panel.db"_s));
    QCOMPARE(panel->supportFolder(), folder);
    QCOMPARE(panel->auth().status(), AuthStatus::unknown);   // restoring is the root's work
    // Start-up alone asks the server nothing, not even whether a stored session still holds.
    QCOMPARE(m_server->requestCount(), 0);
}

void TestStartup::failsWhenTheFolderCannotBeMade()
{
    // A plain file in the place of a parent folder makes creation fail whatever rights the user
    // has, even for root, where a read-only folder would not.
    QFile blocker(m_dir->filePath(u"file"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        startPanel(blocker.fileName() + u"/below"_s);
        QFAIL("start-up went on without its folder");
    } catch (const StartupError &error) {
        // Only the start of the text is fixed, so a reason may follow it.
        QVERIFY2(error.message().startsWith(u"تعذّر إنشاء مجلد بيانات التطبيق"_s), qPrintable(error.message()));
        // The folder apart from the Arabic text, to be shown left to right.
        QCOMPARE(error.path(), QDir::toNativeSeparators(blocker.fileName() + u"/below"_s));
        QVERIFY(!error.message().contains(error.path()));
    }
}

void TestStartup::failsWhenTheDatabaseCannotBeOpened()
{
    // SQLite cannot open a directory as its database file, so the open itself fails; this is a
    // different case from a file that opens but does not read, which is set aside instead.
    QVERIFY(QDir(m_dir->path()).mkpath(u"panel.db/x"_s));   // a folder where the file should be
    try {
        startPanel(m_dir->path());
        QFAIL("start-up went on without its database");
    } catch (const StartupError &error) {
        QVERIFY2(error.message().startsWith(u"تعذّر فتح قاعدة البيانات المحلية"_s), qPrintable(error.message()));
        QCOMPARE(error.path(), QDir::toNativeSeparators(m_dir->filePath(u"panel.db"_s)));
        QVERIFY(!error.message().contains(error.path()));
    }
}

void TestStartup::damagedDatabaseIsSetAside_data()
{
    // Each name in the first column must match a branch in damagedDatabaseIsSetAside(); one that
    // matches none leaves "damaged" false and fails there.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("kept");   // the waiting changes that read, to be sent
    QTest::addColumn<int>("unread");
    const QStringList all{u"c1"_s, u"c2"_s, u"c3"_s};
    // Breaking the middle row shows the difference between kept and unread: c1 and c3 survive, c2
    // is counted as 1. When the whole outbox page is lost, the next row expects 0 kept and also 0
    // unread, since rows that cannot be found are not counted.
    QTest::newRow("a row in the outbox's page") << u"outbox row"_s << QStringList{u"c1"_s, u"c3"_s} << 1;
    QTest::newRow("the outbox's page") << u"outbox page"_s << QStringList{} << 0;
    QTest::newRow("a cache page") << u"cache page"_s << all << 0;
    QTest::newRow("the cache's key index") << u"cache index"_s << all << 0;
    QTest::newRow("the kv table") << u"kv page"_s << all << 0;
    QTest::newRow("page 1") << u"page 1"_s << all << 0;
    QTest::newRow("a database whose schema page is damaged") << u"schema page"_s << all << 0;
    QTest::newRow("a truncated file") << u"truncated"_s << all << 0;
    QTest::newRow("not a database at all") << u"garbage"_s << QStringList{} << 0;
}

// A panel.db that SQLite cannot read is moved aside, never deleted, and the
// panel starts with a fresh one holding every waiting change that still
// reads; once signed in they are sent like any other, each once with its own
// key, and the notice says how many were kept, how many did not read and
// where the old file is.
void TestStartup::damagedDatabaseIsSetAside()
{
    QFETCH(QString, damage);
    QFETCH(QStringList, kept);
    QFETCH(int, unread);
    const QString path = m_dir->filePath(u"panel.db"_s);
    // The queued changes carry the id of the administrator who signs in later, so they belong to
    // that session when they are flushed.
    const QString owner = QString::number(m_server->adminRecord()["id"].get<int>());
    {
        // The block ends the store's life before the file is read and damaged below.
        auto store = SqliteLocalStore::open(path);
        for (const QString &key : {u"c1"_s, u"c2"_s, u"c3"_s}) {
            OutboxItem item;
            item.key = key;
            item.method = u"POST"_s;
            item.path = u"/admin/damage-probe"_s;
            item.body = u"{\"n\":\"%1\"}"_s.arg(key);
            item.label = u"تغيير "_s + key;
            item.createdAt = QDateTime::currentDateTime();
            item.adminId = owner;
            test_support::awaitTask(store->enqueue(item));
        }
        // Gives the cache and kv tables content as well, so that damage to their pages hits pages
        // in use.
        test_support::awaitTask(store->writeCache(u"GET /admin/dashboard"_s, u"{}"_s, QDateTime::currentDateTime()));
        test_support::awaitTask(store->writeValue(u"admin"_s, QString::fromStdString(m_server->adminRecord().dump())));
    }
    // Read while the file is still whole: once page 1 or the schema is damaged, the root pages
    // could no longer be looked up.
    const store_damage::Layout layout = store_damage::layoutOf(path);
    bool damaged = false;
    // SQLite numbers pages from 1, so page n starts at (n - 1) * pageSize. Cutting at kvRoot
    // therefore removes that page and everything after it: with kvRoot 5 and pages of 4096 bytes,
    // 16384 bytes remain, pages 1 to 4. The schema case starts at byte 100, right after SQLite's
    // file header, and fills the remaining pageSize - 100 bytes of page 1.
    if (damage == u"outbox row")
        damaged = store_damage::breakRow(path, layout, layout.outboxRoot, 1);
    else if (damage == u"outbox page")
        damaged = store_damage::fillPage(path, layout, layout.outboxRoot);
    else if (damage == u"cache page")
        damaged = store_damage::fillPage(path, layout, layout.cacheRoot);
    else if (damage == u"cache index")
        damaged = store_damage::fillPage(path, layout, layout.cacheKeyIndex);
    else if (damage == u"kv page")
        damaged = store_damage::fillPage(path, layout, layout.kvRoot);
    else if (damage == u"page 1")
        damaged = store_damage::fillPage(path, layout, 1);
    else if (damage == u"schema page")   // the header stays; the page that holds the schema does not
        damaged = store_damage::overwrite(path, 100, QByteArray(layout.pageSize - 100, char(0x5a)));
    else if (damage == u"truncated")
        damaged = store_damage::truncateTo(path, qint64(layout.kvRoot - 1) * layout.pageSize);
    else if (damage == u"garbage")
        damaged = store_damage::overwrite(path, 0, QByteArray(8 * 4096, 'x'));
    // Without this, a damage step that did not work would let the test go on with a healthy file
    // and fail later, far from the cause.
    QVERIFY(damaged);
    // Taken after the damage and before the start, to show below that the old file was moved byte
    // for byte, not repaired or rewritten.
    QByteArray bytes;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
    }
    // In place before the panel starts, so that a kept change finds an answer whenever it is sent.
    m_server->route("POST", u"/admin/damage-probe"_s).reply(FixtureReply::json({{"ok", true}}));

    auto panel = startPanel(m_dir->path());
    QVERIFY(panel);
    // Damage deep in the file is found beside start-up, and told the same way.
    QTRY_VERIFY(panel->startupNotice());
    // One file set aside; its journal files, when it had them, move with it.
    QStringList aside = QDir(m_dir->path()).entryList({u"panel.db.damaged-*"_s}, QDir::Files);
    // The pattern above also matches the journal files, which carry the same name with an ending,
    // so they are dropped before counting.
    aside.removeIf([](const QString &name) { return name.endsWith(u"-wal"_s) || name.endsWith(u"-shm"_s); });
    QVERIFY2(aside.size() == 1, qPrintable(QDir(m_dir->path()).entryList(QDir::Files).join(u", "_s)));
    QVERIFY2(QRegularExpression(u"^panel\\.db\\.damaged-\\d{8}-\\d{6}$"_s).match(aside[0]).hasMatch(), qPrintable(aside[0]));
    {
        QFile old(m_dir->filePath(aside[0]));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), bytes);
    }
    const std::optional<StoreNotice> notice = panel->startupNotice();
    QVERIFY(notice);
    QCOMPARE(notice->path, QDir::toNativeSeparators(m_dir->filePath(aside[0])));
    QVERIFY(!notice->message.contains(notice->path));   // shown apart, left to right
    QVERIFY(notice->title.contains(u"تالفة"_s));
    // The comma here and the full stop in the next check close the number, so that 1 does not
    // match a text that says 12.
    QVERIFY2(notice->message.contains(u"التغييرات المنتظرة المحفوظة: %1،"_s.arg(kept.size())), qPrintable(notice->message));
    QVERIFY2(notice->message.contains(u"تعذّرت قراءتها: %1."_s.arg(unread)), qPrintable(notice->message));
    // The counter may follow the notice a little later, so it is waited for. For the broken row it
    // has to reach 2.
    QTRY_COMPARE(panel->data().pending(), kept.size());

    signIn(*panel);
    const SyncReport report = test_support::awaitTask(panel->data().flush());
    QCOMPARE(report.sent, kept.size());
    QStringList sentKeys;
    for (const FixtureRequest &request : m_server->requestsTo("POST", u"/admin/damage-probe"_s))
        sentKeys.append(QString::fromLatin1(request.header("Idempotency-Key")));
    // Comparing the whole lists checks three things at once: nothing is missing, nothing is sent
    // twice, and the order of the queue is kept, such as c1 and then c3.
    QCOMPARE(sentKeys, kept);
    QCOMPARE(panel->data().pending(), 0);
    // The fresh store works, and the counters read it.
    test_support::awaitTask(panel->store().writeValue(u"probe"_s, u"1"_s));
    QCOMPARE(test_support::awaitTask(panel->store().readValue(u"probe"_s)), std::optional<QString>(u"1"_s));

    // The next start is as usual: nothing more is moved, nothing is said, nothing sent again.
    panel.reset();
    // The first panel has to be gone by now, because a live panel holds the lock on its folder.
    auto again = startPanel(m_dir->path());
    // The check of every page, beside start-up, finds nothing.
    QTRY_VERIFY(static_cast<SqliteLocalStore &>(again->store()).pageCheckDone());
    test_support::awaitTask(again->store().counts());
    QVERIFY(!again->startupNotice());
    // The right side lists the first set-aside file with its journals; a file set aside by this
    // second start under another name would make the left side longer.
    QCOMPARE(QDir(m_dir->path()).entryList({u"panel.db.damaged-*"_s}, QDir::Files),
             QDir(m_dir->path()).entryList({aside[0] + u"*"_s}, QDir::Files));
    // Written by the panel before it ended, so the fresh database was kept and not replaced again.
    QCOMPARE(test_support::awaitTask(again->store().readValue(u"probe"_s)), std::optional<QString>(u"1"_s));
    QCOMPARE(again->data().pending(), 0);
}

void TestStartup::reportsFailureOnOneLineWithExitCodeOne()
{
    const QString path = m_dir->filePath(u"stderr.txt"_s);
    // Sends out what is already buffered, so that it does not land in the captured file.
    std::fflush(stderr);
    // Keeps the real stderr under another descriptor. The switch is made on the descriptor itself,
    // so it catches output however it is written, and dup2() can put it back.
    const int saved = dup(fileno(stderr));
    FILE *capture = std::fopen(path.toLocal8Bit().constData(), "w");
    QVERIFY(capture);
    dup2(fileno(capture), fileno(stderr));
    QStringList shown;
    const int code = app_main::reportStartupFailure(u"تعذّر فتح قاعدة البيانات المحلية:\nالملف مقفل"_s,
                                                    [&shown](const QString &message, const QString &) { shown << message; });
    // The report has to leave the buffer while the descriptor still points to the file; after the
    // next line it would go to the real stderr.
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    std::fclose(capture);

    QCOMPARE(code, 1);
    // The window gets the message with its line break, while stderr gets it joined: the text goes
    // in with one break in the middle and comes out with a single one, at the end.
    QCOMPARE(shown, QStringList{u"تعذّر فتح قاعدة البيانات المحلية:\nالملف مقفل"_s});
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    QCOMPARE(text.count(u'\n'), 1);
    QVERIFY(text.endsWith(u'\n'));
    QVERIFY(text.contains(u"الملف مقفل"_s));
}

void TestStartup::probeTakesAnyAnswerAsReachable_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("ok") << 200;
    QTest::newRow("unauthorised") << 401;
    QTest::newRow("not found") << 404;
    QTest::newRow("server error") << 500;
    // The reply's Location ends in .invalid, a name reserved never to resolve, so a probe that
    // followed it would fail. Success means the redirect itself counted as an answer.
    QTest::newRow("redirect") << 302;
}

void TestStartup::probeTakesAnyAnswerAsReachable()
{
    QFETCH(int, status);
    auto panel = startPanel(m_dir->path());
    auto reply = FixtureReply::empty(status);
    if (status == 302)
        reply.withHeader("Location", "https://elsewhere.invalid/");
    m_server->route("GET", u"/api/versions"_s).open().reply(reply);
    QVERIFY(test_support::awaitTask(reachability::probe(panel->api())));
    // Here the probe differs from an ordinary signed-in request, where a refusal can end the
    // session.
    QCOMPARE(panel->auth().status(), AuthStatus::unknown);   // a 401 here ends nothing
}

void TestStartup::probeSendsNoPanelHeaders()
{
    auto panel = startPanel(m_dir->path());
    const QString token = m_server->issueToken();
    // With no token stored there would be nothing to leave out, and the check for Authorization
    // below would prove nothing.
    test_support::awaitTask(panel->api().tokens().write(token));
    QVERIFY(test_support::awaitTask(reachability::probe(panel->api())));
    const FixtureRequest probe = m_server->lastRequest();
    QCOMPARE(probe.method, QByteArray("GET"));
    QCOMPARE(probe.path, u"/api/versions"_s);
    QVERIFY(!probe.hasHeader("Authorization"));
    QVERIFY(!probe.hasHeader("X-Panel-Client"));
}

void TestStartup::probeIsFalseWithoutServer()
{
    auto panel = startPanel(m_dir->path());
    // Stopped only after the start, so the address is a real one where nobody listens any more.
    m_server->stop();
    QVERIFY(!test_support::awaitTask(reachability::probe(panel->api())));
}

void TestStartup::probeGivesUpAfterItsLimit()
{
    auto panel = startPanel(m_dir->path());
    // A held reply keeps the request waiting without an answer, so only the limit can end it. The
    // probe gets 300 ms and the check allows 5000, leaving room for a slow machine.
    m_server->route("GET", u"/api/versions"_s).open().reply(FixtureReply::held());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!test_support::awaitTask(reachability::probe(panel->api(), std::chrono::milliseconds(300))));
    QVERIFY(clock.elapsed() < 5000);
}

void TestStartup::probeEndsAtTheHeaders_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("endless body") << u"endless"_s;
    QTest::newRow("endless body of an error") << u"endless 500"_s;
    QTest::newRow("headers, then a body that never comes") << u"headers only"_s;
    QTest::newRow("headers late, within the limit") << u"slow"_s;
}

void TestStartup::probeEndsAtTheHeaders()
{
    QFETCH(QString, answer);
    auto panel = startPanel(m_dir->path());
    // The first three send headers but never finish a body; the last sends its headers 800 ms
    // late, which is still far inside the limit.
    FixtureReply reply = answer == u"endless"_s        ? FixtureReply::endless()
                         : answer == u"endless 500"_s  ? FixtureReply::endless(500)
                         : answer == u"headers only"_s ? FixtureReply::headersOnly()
                                                       : FixtureReply::empty(200).after(800);
    m_server->route("GET", u"/api/versions"_s).open().reply(reply);
    // Far longer than any answer here takes, so that half of it is a freeze:
    // a probe that waited for the body would run out of it instead.
    const std::chrono::milliseconds limit(20000);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(test_support::awaitTask(reachability::probe(panel->api(), limit)));
    // Reachable as soon as the headers are in, long before the limit: nothing
    // waits for the body.
    QVERIFY2(clock.elapsed() < limit.count() / 2, qPrintable(QString::number(clock.elapsed())));
    // And the probe let the answer go: the server stops writing at once, having
    // written no more than the sockets' buffers hold.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openStreams(), 0, 5000);
    // 32 MiB, or 33554432 bytes: generous room for socket buffers, yet a bound that a stream still
    // being read would soon pass.
    QVERIFY2(m_server->streamedBytes() < 32 * 1024 * 1024, qPrintable(QString::number(m_server->streamedBytes())));
}

void TestStartup::warmNowWhileSignedOutSendsNothing()
{
    auto panel = startPanel(m_dir->path());
    m_server->clearRequests();
    const WarmReport report = test_support::awaitTask(panel->services().warmNow());
    // An untouched report: nothing warmed and nothing failed, since without a session there is
    // nothing to ask for.
    QCOMPARE(report, WarmReport{});
    QCOMPARE(m_server->requestCount(), 0);
}

void TestStartup::countersShowTheOutboxBeforeTheFirstScreen()
{
    {
        // Queued by an earlier store, which the block closes before the panel opens the same file.
        auto store = SqliteLocalStore::open(m_dir->filePath(u"panel.db"_s));
        OutboxItem item;
        item.key = u"1-1"_s;
        item.method = u"POST"_s;
        item.path = u"/admin/products"_s;
        item.label = u"إضافة منتج"_s;
        item.createdAt = QDateTime::currentDateTime();
        test_support::awaitTask(store->enqueue(item));
    }
    m_server->stop();
    auto panel = startPanel(m_dir->path());
    // Compared at once, without waiting: the counters must already be right when startUp()
    // returns, and with the server stopped they can only come from the database.
    QCOMPARE(panel->data().pending(), 1);
    QCOMPARE(panel->data().failed(), 0);
}

void TestStartup::printWhileOfflineIsQueued()
{
    auto panel = startPanel(m_dir->path());
    // With no server the post gets no answer at all, and that is what sends it to the outbox.
    // Compare printRefusedByTheServerLeavesNothing(), where an answer, even a 500, means it is not
    // queued.
    m_server->stop();
    test_support::awaitTask(app_main::logPrint(panel->data(), u"فاتورة شراء PI-1001"_s));
    QCOMPARE(panel->data().pending(), 1);
    const auto items = test_support::awaitTask(panel->store().pending());
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].label, u"توثيق طباعة"_s);
    QCOMPARE(items[0].method, u"POST"_s);
    QCOMPARE(items[0].path, u"/admin/print-log"_s);
    // The body is optional, so it is checked before it is read. Comparing it as parsed JSON leaves
    // the order of the keys free.
    QVERIFY(items[0].body);
    QCOMPARE(Json::parse(items[0].body->toStdString()), (Json{{"type", "pdf"}, {"number", "فاتورة شراء PI-1001"}}));
}

void TestStartup::printRefusedByTheServerLeavesNothing()
{
    auto panel = startPanel(m_dir->path());
    // A token written straight to the store stands in for a sign-in, so the request reaches the
    // route with a session.
    test_support::awaitTask(panel->api().tokens().write(m_server->issueToken()));
    m_server->route("POST", u"/admin/print-log"_s).reply(FixtureReply::json({{"message", "مرفوض"}}, 500));
    test_support::awaitTask(app_main::logPrint(panel->data(), u"كشف حساب"_s));
    // Exactly one request: the refusal is neither tried again now nor kept for later.
    QCOMPARE(m_server->requestsTo("POST", u"/admin/print-log"_s).size(), 1);
    QCOMPARE(test_support::awaitTask(panel->store().pending()).size(), 0);
    QCOMPARE(panel->data().pending(), 0);
}

void TestStartup::refusedStoredTokenEndsTheSession()
{
    auto panel = startPanel(m_dir->path());
    // The server never issued this token, so restoring asks with it and is refused. The stored
    // token must then be gone, or the next start would repeat the same refusal.
    test_support::awaitTask(panel->api().tokens().write(u"no-longer-valid"_s));
    test_support::awaitTask(panel->auth().restore());
    QCOMPARE(panel->auth().status(), AuthStatus::signedOut);
    QCOMPARE(panel->auth().error(), std::optional<QString>(u"انتهت الجلسة. سجّل الدخول مرة أخرى."_s));
    QVERIFY(!test_support::awaitTask(panel->api().tokens().read()));
    QCOMPARE(panel->counts().newOrders(), 0);
}

void TestStartup::cookiesNeverCrossSessions()
{
    auto panel = startPanel(m_dir->path());
    // The same route answers both sessions, so the cookie is offered again in the second one; the
    // probe after that load shows that it is not sent back even then.
    m_server->route("GET", u"/admin/dashboard"_s)
        .reply(FixtureReply::json({{"data", Json::object()}}).withCookie("korvane_session", "first-administrator"));
    signIn(*panel);
    test_support::awaitTask(panel->data().load(u"/admin/dashboard"_s));
    test_support::awaitTask(panel->auth().logout());
    signIn(*panel);
    // Leaves only the second session's requests to be looked at.
    m_server->clearRequests();
    test_support::awaitTask(panel->data().load(u"/admin/dashboard"_s));
    QVERIFY(test_support::awaitTask(reachability::probe(panel->api(), std::chrono::milliseconds(2000))));

    // These two counts make sure the loop below has requests to check.
    QCOMPARE(m_server->requestsTo("GET", u"/admin/dashboard"_s).size(), 1);
    QCOMPARE(m_server->requestsTo("GET", u"/api/versions"_s).size(), 1);
    // The head is lower-cased because header names ignore case, and the line break before the name
    // keeps it from matching in the middle of another header or value.
    for (const FixtureRequest &request : m_server->requests())
        QVERIFY2(!request.rawHead.toLower().contains("\r\ncookie:"), request.rawHead.constData());
}

void TestStartup::signingOutResetsSeededCounters()
{
    auto panel = startPanel(m_dir->path());
    signIn(*panel);
    // The check that reaches the server refreshes the counters of the signed-in administrator.
    test_support::awaitTask(panel->monitor().check());
    // The demo's four requested orders and two transfers waiting for the warehouse.
    QCOMPARE(panel->counts().newOrders(), 4);
    // Values other than zero are needed first, or the reset after signing out could not be seen.
    QCOMPARE(panel->counts().incomingTransfers(), 2);
    QVERIFY(panel->counts().seeded());

    test_support::awaitTask(panel->auth().logout());
    QCOMPARE(panel->counts().newOrders(), 0);
    QCOMPARE(panel->counts().incomingTransfers(), 0);
    // Clearing the numbers is not enough: were the counters still marked as seeded at 0, the next
    // refresh to 9 would look like nine new orders and sound.
    QVERIFY(!panel->counts().seeded());

    // The next administrator's first refresh seeds again, without a sound.
    m_server->route("GET", u"/api/panel/counts"_s).reply(FixtureReply::json({{"new_orders", 9}, {"incoming_transfers", 4}}));
    signIn(*panel);
    test_support::awaitTask(panel->monitor().check());
    QCOMPARE(panel->counts().newOrders(), 9);
    QCOMPARE(m_sound.beeps(), 0);
}

void TestStartup::printThroughTheInstalledHookWhileOfflineIsQueued()
{
    auto panel = startPanel(m_dir->path());
    // The hook is a global that start-up installs, and the report code calls it without knowing
    // the panel.
    QVERIFY(pdf_report::onReportPrinted);
    m_server->stop();
    pdf_report::onReportPrinted(u"فاتورة شراء PI-2002"_s);
    // The hook gives back no task to wait for, so the counter shows when the change is in the
    // outbox.
    QTRY_COMPARE(panel->data().pending(), 1);
    const auto items = test_support::awaitTask(panel->store().pending());
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].label, u"توثيق طباعة"_s);
    QCOMPARE(items[0].path, u"/admin/print-log"_s);
    QVERIFY(items[0].body);
    QCOMPARE(Json::parse(items[0].body->toStdString()), (Json{{"type", "pdf"}, {"number", "فاتورة شراء PI-2002"}}));
}

void TestStartup::reachableCheckWhileSignedOutAsksNoCounts()
{
    auto panel = startPanel(m_dir->path());
    // Nothing is stored, so restoring takes the status from unknown to signed out without a
    // session.
    test_support::awaitTask(panel->auth().restore());
    QCOMPARE(panel->auth().status(), AuthStatus::signedOut);
    m_server->clearRequests();
    test_support::awaitTask(panel->monitor().check());
    QVERIFY(panel->monitor().online());
    // Being online is settled by the probe alone; the counts are asked for only on behalf of a
    // signed-in administrator.
    QCOMPARE(m_server->requestsTo("GET", u"/api/versions"_s).size(), 1);
    QCOMPARE(m_server->requestsTo("GET", u"/api/panel/counts"_s).size(), 0);
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"

void TestStartup::startProgram(QProcess &program)
{
    // Starts from this process's environment, so library paths and the like still reach the
    // program, and then moves its data and settings below the test's folder, away from those of
    // the user.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_DATA_HOME"_s, m_dir->filePath(u"data"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, m_dir->filePath(u"config"_s));
    // Needs no display, so the program also starts on a build machine.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
    program.setProcessEnvironment(environment);
    program.start(QString::fromUtf8(test_paths::buildDir) + u"/korvane_panel"_s, QStringList{});
    // Waits only until the process exists, not until the panel is up; the callers wait for the
    // sign they need, such as the lock or the exit.
    QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
}

namespace {

// Whether another process holds the folder (its "panel.lock").
bool folderHeldElsewhere(const QString &folder)
{
    // Opened without O_CREAT, so asking never makes the file; a missing one means nobody holds the
    // folder yet.
    const int fd = ::open(QFile::encodeName(folder + u"/panel.lock"_s).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB makes flock() return at once instead of waiting, and EWOULDBLOCK tells a held lock
    // from other errors. If the lock was free, closing the descriptor gives it back. The lock
    // belongs to the opening of the file and not to the process, so one held by a panel in this
    // same process is seen too.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

// The user starts the panel again while it runs: the running one comes to the
// front, and the second start ends at once, quietly, without a window or a
// store of its own.
void TestStartup::aSecondStartOnTheFolderBringsTheFirstToTheFront()
{
    // The first panel lives in this process, so m_window records what the second start makes it
    // do.
    auto panel = startPanel(supportFolderOfProgram());
    QTRY_COMPARE(m_window.calls.size(), 7);   // the first start's own window steps are done
    m_window.calls.clear();
    // A change to recognise the store by: the count must still be 1 at the end.
    test_support::awaitTask(panel->store().enqueue(OutboxItem{.key = u"k"_s, .method = u"POST"_s, .path = u"/p"_s,
                                                              .label = u"تغيير"_s, .createdAt = QDateTime::currentDateTime()}));

    QProcess second;
    startProgram(second);
    // This panel answers from its event loop, which the wait keeps turning.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 60000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(m_window.calls, QStringList{u"bringToFront"_s});
    const QByteArray errors = second.readAllStandardError();
    // Other lines on stderr, from Qt for example, are allowed; only a message under the program's
    // own name counts as a complaint.
    QVERIFY2(!errors.contains("korvane_panel:"), errors.constData());
    // Its store never opened: nothing of the folder was set aside or changed.
    QVERIFY(QDir(supportFolderOfProgram()).entryList({u"panel.db.damaged-*"_s}).isEmpty());
    QCOMPARE(test_support::awaitTask(panel->store().counts()).pending, 1);
}

// A panel that ended without letting go (killed) leaves its lock file behind;
// the lock itself went with its process, so the next start takes the folder.
// While it ran, a start here brought it to the front instead.
void TestStartup::aFolderLeftByACrashedPanelIsTakenOver()
{
    // The first panel has to be a process of its own here, because the test kills it.
    QProcess first;
    startProgram(first);
    // The process running is not enough: the start below is refused only once the lock is taken.
    QTRY_VERIFY_WITH_TIMEOUT(folderHeldElsewhere(supportFolderOfProgram()), 60000);
    try {
        startPanel(supportFolderOfProgram());
        QFAIL("a second panel started on a folder in use");
    } catch (const PanelAlreadyOpen &) {
    }
    // No window of this start was touched.
    QVERIFY(m_window.calls.isEmpty());
    // The refused start left the other panel alone.
    QCOMPARE(first.state(), QProcess::Running);

    // On Unix this is SIGKILL, so none of the program's own clean-up runs. The system drops the
    // lock when the process ends, and the wait makes sure of that before the next start.
    first.kill();
    QVERIFY(first.waitForFinished(30000));
    // The file is still there, so the start below succeeds because the lock is free, not because
    // the file is gone.
    QVERIFY(QFileInfo::exists(supportFolderOfProgram() + u"/panel.lock"_s));
    auto panel = startPanel(supportFolderOfProgram());
    QVERIFY(panel);
    QVERIFY(folderHeldElsewhere(supportFolderOfProgram()));   // this process holds it now
    // An answer from the store shows that the taken-over folder can be used, not only locked.
    test_support::awaitTask(panel->store().counts());
}
