/*
 * Tests how the sign-in controller moves between unknown, signed in and signed out, and what it
 * leaves behind in the token store, the local database and the preference file. The short tests
 * run against one SessionRig, made anew for each test, with its server answering, refusing or
 * stopped. The long sign-out tests simulate program restarts: they build several starts over one
 * folder and one protector, block the preference file by putting a folder at its path, and later
 * put the old file back. A session the user ended must then stay ended at the next start,
 * whichever store could not be written.
 */
#include <QSignalSpy>
#include <QtTest>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include "api_failure.h"
#include "await_task.h"
#include "memory_user_data_protector.h"
#include "services/preference_file.h"
#include "services/prefs_token_store.h"
#include "session_rig.h"

using namespace Qt::Literals::StringLiterals;
using test_support::awaitTask;
using test_support::failureOf;
using test_support::SessionRig;

namespace {

// The key under which the local store keeps the copy of the administrator; a restore without a
// server depends on that copy.
const QString adminKey = QString::fromLatin1(AuthRepository::adminKey);
const QString networkMessage = QString::fromUtf16(ApiException::networkMessage);

// Writes the administrator's record straight into the local store, as an earlier sign-in would
// have left it, but without a token. restore() can so be tested with the token and the copy set
// independently of each other.
void storeCopy(SessionRig &rig)
{
    awaitTask(rig.store->writeValue(adminKey, QString::fromStdString(test_support::demoAdminRecord().dump())));
}

} // namespace

// Lets the test tables carry an AuthStatus column that QFETCH reads back. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(AuthStatus)

// The application root switches screens on this controller and the sign-in
// screen shows its error: a wrong status or message strands the user.
class TestAuthController : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<SessionRig> m_rig;

    // Signs in with the demo account, for tests that start from an open session. A failed QCOMPARE
    // returns from this helper only: the calling test is recorded as failed but still runs on, so
    // its later failures may just follow from this one.
    void signIn()
    {
        awaitTask(m_rig->auth->login(QString::fromLatin1(test_support::demoEmail()),
                                     QString::fromLatin1(test_support::demoPassword())));
        QCOMPARE(m_rig->auth->status(), AuthStatus::signedIn);
    }

private slots:
    void init()
    {
        // Each test, and each row of a table, gets its own server, stores and controller, so a
        // stopped server or a dropped table cannot reach the next one.
        m_rig = std::make_unique<SessionRig>();
        QVERIFY(m_rig->ready());
    }
    void cleanup() { m_rig.reset(); }

    void startsUnknown()
    {
        QCOMPARE(m_rig->auth->status(), AuthStatus::unknown);
        QVERIFY(!m_rig->auth->admin());
        QVERIFY(!m_rig->auth->error());
        QVERIFY(!m_rig->auth->busy());
    }

    void loginTrimsTheAddressAndKeepsThePassword()
    {
        SessionRig &rig = *m_rig;
        QSignalSpy changed(rig.auth, &AuthController::changed);
        QSignalSpy busy(rig.auth, &AuthController::busyChanged);
        // The task is kept and not awaited at once, so the state in the middle of a sign-in can be
        // seen. login() has already set busy and emitted changed once when it returns; the end of
        // the task brings the second signal of each kind, which makes the counts of 2 below.
        auto task = rig.auth->login(u"  \tsara@korvane.test \n"_s, u" pass word "_s);
        QVERIFY(rig.auth->busy());
        QCOMPARE(changed.count(), 1);
        awaitTask(std::move(task));

        const Json body = rig.server.lastRequest().json();
        // Only the address is trimmed, of tabs and line breaks too. Blanks can belong to a
        // password, so " pass word " must reach the server with both its outer spaces.
        QCOMPARE(body["email"], "sara@korvane.test");
        QCOMPARE(body["password"], " pass word ");
        QCOMPARE(rig.auth->status(), AuthStatus::signedIn);
        QCOMPARE(rig.auth->admin()->name, u"سارة"_s);
        QVERIFY(!rig.auth->error());
        QVERIFY(!rig.auth->busy());
        QCOMPARE(busy.count(), 2);
        QCOMPARE(changed.count(), 2);
    }

    // The message shown is picked in a fixed order: the first error of the e-mail field, then the
    // first one of the password field, then the missing-endpoints text for a 404 or else the
    // server's message, and last a general text with the status code. In the first row the
    // password stands before the e-mail in the JSON and the e-mail's error is still chosen, so the
    // order comes from the controller and not from the answer.
    void loginErrorPriority_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("e-mail before password")
            << 422 << QByteArray(R"({"message": "عام", "errors": {"password": ["كلمة المرور"], "email": ["البريد"]}})")
            << u"البريد"_s;
        QTest::newRow("password before the message")
            << 422 << QByteArray(R"({"message": "عام", "errors": {"password": ["كلمة المرور", "ثانية"]}})")
            << u"كلمة المرور"_s;
        QTest::newRow("other fields do not count")
            << 422 << QByteArray(R"({"message": "عام", "errors": {"device": ["الجهاز"]}})") << u"عام"_s;
        QTest::newRow("missing endpoints")
            << 404 << QByteArray(R"({"message": "Not Found"})") << AuthController::missingEndpointsMessage();
        QTest::newRow("a field error wins over 404")
            << 404 << QByteArray(R"({"errors": {"email": ["البريد"]}})") << u"البريد"_s;
        QTest::newRow("server message") << 429 << QByteArray(R"({"message": "محاولات كثيرة"})") << u"محاولات كثيرة"_s;
        QTest::newRow("html error page") << 500 << QByteArray("<html>boom</html>") << u"حدث خطأ غير متوقع (500)."_s;
        QTest::newRow("refused as unauthorised")
            << 401 << QByteArray(R"({"message": "بيانات الدخول غير صحيحة"})") << u"بيانات الدخول غير صحيحة"_s;
    }
    void loginErrorPriority()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        SessionRig &rig = *m_rig;
        awaitTask(rig.auth->restore());   // no stored session: the sign-in screen's state
        // The content type follows the body: answers starting with a brace go out as JSON, and the
        // one HTML page as text/html, which leaves the controller no message to read and gives the
        // general text with 500 in it.
        rig.server.route("POST", u"/api/panel/login"_s).open().reply(
            FixtureReply::text(answer, answer.startsWith('{') ? "application/json" : "text/html", status));
        // Set up after restore(), so the signals of that call are not counted. The two expected
        // below are the start and the end of the failed sign-in.
        QSignalSpy changed(rig.auth, &AuthController::changed);

        awaitTask(rig.auth->login(u"sara@korvane.test"_s, u"x"_s));
        QCOMPARE(rig.auth->error(), std::optional<QString>(expected));
        QCOMPARE(rig.auth->status(), AuthStatus::signedOut);
        QVERIFY(!rig.auth->admin());
        QVERIFY(!rig.auth->busy());
        QCOMPARE(changed.count(), 2);
    }

    // restore() has not run here, so the status is still unknown when the sign-in begins. A
    // failure to reach the server must settle it as signed out and not leave it unknown.
    void loginWithoutServerShowsTheNetworkMessage()
    {
        SessionRig &rig = *m_rig;
        rig.server.stop();
        awaitTask(rig.auth->login(u"sara@korvane.test"_s, u"x"_s));
        QCOMPARE(rig.auth->error(), std::optional<QString>(networkMessage));
        QCOMPARE(rig.auth->status(), AuthStatus::signedOut);
    }

    void newLoginClearsTheLastError()
    {
        SessionRig &rig = *m_rig;
        // This password is refused, which leaves an error for the next sign-in to clear.
        awaitTask(rig.auth->login(u"sara@korvane.test"_s, u"wrong"_s));
        QVERIFY(rig.auth->error());
        signIn();
        QVERIFY(!rig.auth->error());
    }

    // Only a refusal by the server makes restore() throw away what is stored: the token and the
    // copy both go, and the user is told that the session ended. A stopped server or a 500 says
    // nothing about the token, so it is kept in those rows. Without a server the copy decides:
    // with it the administrator is signed in, without it the start ends signed out, with no error
    // and the token still in place.
    void restore_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<AuthStatus>("status");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<bool>("tokenKept");
        QTest::addColumn<bool>("copyKept");
        const auto none = std::optional<QString>();
        QTest::newRow("no token") << u"no token"_s << AuthStatus::signedOut << none << false << true;
        QTest::newRow("accepted") << u"accepted"_s << AuthStatus::signedIn << none << true << true;
        QTest::newRow("refused") << u"refused"_s << AuthStatus::signedOut
                                 << std::optional<QString>(AuthController::sessionEndedMessage()) << false << false;
        QTest::newRow("offline with a copy") << u"offline"_s << AuthStatus::signedIn << none << true << true;
        QTest::newRow("offline without a copy") << u"offline, no copy"_s << AuthStatus::signedOut << none << true << false;
        QTest::newRow("server error") << u"500"_s << AuthStatus::signedOut
                                      << std::optional<QString>(u"الخادم مشغول"_s) << true << true;
    }
    void restore()
    {
        QFETCH(QString, setup);
        QFETCH(AuthStatus, status);
        QFETCH(std::optional<QString>, error);
        QFETCH(bool, tokenKept);
        QFETCH(bool, copyKept);
        SessionRig &rig = *m_rig;
        // The word "revoked" is no token the server has issued, so it is refused; the other rows
        // get one that the server accepts. The token has to be issued before the server is stopped
        // further down.
        if (setup != u"no token")
            rig.tokens.set(setup == u"refused" ? u"revoked"_s : rig.server.issueToken());
        if (setup != u"offline, no copy")
            storeCopy(rig);
        // Matches both offline rows, the one with the copy and the one without.
        if (setup.startsWith(u"offline"))
            rig.server.stop();
        // Replaces the answer to the question who is signed in. The token itself is good, so the
        // row shows that a server error alone does not cost the user the token or the copy.
        if (setup == u"500")
            rig.server.route("GET", u"/api/panel/me"_s).reply(FixtureReply::json({{"message", "الخادم مشغول"}}, 500));
        QSignalSpy changed(rig.auth, &AuthController::changed);

        awaitTask(rig.auth->restore());
        QCOMPARE(rig.auth->status(), status);
        QCOMPARE(rig.auth->error(), error);
        QCOMPARE(rig.auth->admin().has_value(), status == AuthStatus::signedIn);
        if (rig.auth->admin())
            QCOMPARE(rig.auth->admin()->id, std::optional<qint64>(7));
        QCOMPARE(rig.tokens.current().has_value(), tokenKept);
        QCOMPARE(awaitTask(rig.store->readValue(adminKey)).has_value(), copyKept);
        // Only a lower bound: the test asks that leaving the unknown state is announced, not in
        // how many steps.
        QVERIFY(changed.count() >= 1);
        // Without a token there is nothing to ask the server about, so restore() must settle
        // without a request.
        if (setup == u"no token")
            QCOMPARE(rig.server.requestCount(), 0);
    }

    void restoreThatFailsLocallyEndsSignedOut()
    {
        SessionRig &rig = *m_rig;
        rig.tokens.set(rig.server.issueToken());
        storeCopy(rig);
        // With the server gone, restore() has to turn to the stored copy, and so runs into the
        // table dropped below.
        rig.server.stop();
        // A table of another kind: reading the copy fails in the store itself.
        {
            // A connection name of its own keeps this handle apart from the connection the store
            // uses on the same database file.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"breaker"_s);
            db.setDatabaseName(rig.dir.filePath(u"panel.db"_s));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(u"DROP TABLE kv"_s));
            db.close();
        }
        // The handle and the query must be out of scope by now: Qt warns that a connection is
        // still in use if it is removed while either exists.
        QSqlDatabase::removeDatabase(u"breaker"_s);

        awaitTask(rig.auth->restore());
        QCOMPARE(rig.auth->status(), AuthStatus::signedOut);
        // The text comes from a local failure and is not fixed here; it only has to be there, so
        // that the user does not land on the sign-in screen without a reason.
        QVERIFY(rig.auth->error());
        QVERIFY(!rig.auth->error()->isEmpty());
    }

    void expiryWhileSignedOutChangesNothing()
    {
        SessionRig &rig = *m_rig;
        awaitTask(rig.auth->login(u"sara@korvane.test"_s, u"wrong"_s));
        const auto error = rig.auth->error();
        QSignalSpy changed(rig.auth, &AuthController::changed);
        QSignalSpy errorChanged(rig.auth, &AuthController::errorChanged);
        // A late 401 can arrive when nobody is signed in any more. It must not replace the reason
        // the last sign-in failed with a message about an ended session, nor make the screens
        // redraw.
        rig.auth->sessionExpired();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(errorChanged.count(), 0);
        QCOMPARE(rig.auth->error(), error);
    }

    void unauthorisedAnswerEndsTheSession()
    {
        SessionRig &rig = *m_rig;
        signIn();
        rig.server.route("GET", u"/admin/dashboard"_s).reply(FixtureReply::json({{"message", "Unauthenticated."}}, 401));
        QSignalSpy status(rig.auth, &AuthController::statusChanged);
        // The request goes through the API client and not through the controller, so this also
        // covers the link between them: the 401 alone has to end the session. The caller still
        // gets its exception, and the status changes just once.
        QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(rig.api->get(u"/admin/dashboard"_s)));
        QCOMPARE(rig.auth->status(), AuthStatus::signedOut);
        QCOMPARE(rig.auth->error(), std::optional<QString>(AuthController::sessionEndedMessage()));
        QVERIFY(!rig.auth->admin());
        QVERIFY(!rig.tokens.current());
        QCOMPARE(status.count(), 1);
    }

    void logout_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("accepted") << u"accepted"_s;
        QTest::newRow("refused with 401") << u"401"_s;
        QTest::newRow("no server") << u"stopped"_s;
    }
    // The outcome on the device is the same whatever the server says. Revoking the tokens makes it
    // answer 401, which elsewhere ends the session with a message; here there must be no message
    // and exactly one changed signal, so the 401 does not run a second sign-out inside the first.
    void logout()
    {
        QFETCH(QString, server);
        SessionRig &rig = *m_rig;
        signIn();
        if (server == u"401")
            rig.server.revokeTokens();
        else if (server == u"stopped")
            rig.server.stop();
        QSignalSpy changed(rig.auth, &AuthController::changed);

        awaitTask(rig.auth->logout());
        QCOMPARE(rig.auth->status(), AuthStatus::signedOut);
        QVERIFY(!rig.auth->admin());
        // The user asked to leave: no "session ended" message, also for a 401.
        QVERIFY(!rig.auth->error());
        QVERIFY(!rig.tokens.current());
        QCOMPARE(changed.count(), 1);
    }

    // Signing out with no session open leaves the error of the failed sign-in on the screen.
    void logoutKeepsAnEarlierError()
    {
        SessionRig &rig = *m_rig;
        awaitTask(rig.auth->login(u"sara@korvane.test"_s, u"wrong"_s));
        const auto error = rig.auth->error();
        QVERIFY(error);
        awaitTask(rig.auth->logout());
        QCOMPARE(rig.auth->error(), error);
    }

    // The token lives in the preference file; a sign-out that cannot write the
    // file must neither pass in silence nor let the next start restore the session.
    void signOutThatCannotForgetTheToken_data()
    {
        QTest::addColumn<bool>("writableAtNextStart");
        QTest::newRow("file writable again at the next start") << true;
        QTest::newRow("file still unwritable at the next start") << false;
    }
    // Goes through several starts of the panel. The first signs in, loses the ability to write the
    // preference file and signs out; the removal still to be done is then marked in the database.
    // The following starts get the old file back, and must drop the token because of that mark
    // before using it. The last two check that the mark does not harm a later session.
    void signOutThatCannotForgetTheToken()
    {
        QFETCH(bool, writableAtNextStart);
        SessionRig &rig = *m_rig;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString prefsPath = QDir(folder.path()).filePath(PreferenceFile::fileName());
        // One protector serves all the starts, so a token missing later on was really dropped and
        // is not just unreadable under another key.
        MemoryUserDataProtector protector;
        QByteArray fileWithToken;
        {
            // Lives in this block only, so its end stands for the program closing; what the next
            // start knows comes from the folder, the database and the protector.
            const auto start = rig.startIn(folder.path(), protector);
            TokenStore &tokens = start->tokens();
            ApiClient &api = start->api();
            AuthController &auth = start->auth();
            awaitTask(auth.login(QString::fromLatin1(test_support::demoEmail()),
                                 QString::fromLatin1(test_support::demoPassword())));
            QCOMPARE(auth.status(), AuthStatus::signedIn);
            QFile file(prefsPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // These bytes still hold the token. They are written back later to stand for a file
            // that the sign-out could not change.
            fileWithToken = file.readAll();
            file.close();
            // A folder in the file's place: nothing can be written there any more.
            QVERIFY(QFile::remove(prefsPath));
            QVERIFY(QDir().mkdir(prefsPath));

            awaitTask(auth.logout());
            QCOMPARE(auth.status(), AuthStatus::signedOut);
            QCOMPARE(auth.error(), std::optional<QString>(QString::fromUtf16(PrefsTokenStore::forgetFailedMessage)));
            // Over for this run: nothing carries the token any more.
            QVERIFY(!awaitTask(tokens.read()));
            // Cleared so that lastRequest() below can only be the one made here. That call is
            // expected to fail, and its error is dropped: only the missing Authorization header
            // counts.
            rig.server.clearRequests();
            failureOf(api.get(u"/api/panel/me"_s));
            QVERIFY(!rig.server.lastRequest().hasHeader("Authorization"));
        }

        // The next start finds the token still in the file, or the file still blocked.
        QVERIFY(QDir(prefsPath).removeRecursively());
        const auto putBackTheFile = [&] {
            QFile file(prefsPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fileWithToken);
        };
        // The request count tells more than the status: a token that was sent and refused would
        // end signed out as well. No request at all shows that the mark was followed before the
        // token was used.
        const auto startAndRestore = [&] {
            const auto start = rig.startIn(folder.path(), protector);
            TokenStore &tokens = start->tokens();
            AuthController &auth = start->auth();
            rig.server.clearRequests();
            awaitTask(auth.restore());
            QCOMPARE(auth.status(), AuthStatus::signedOut);
            QCOMPARE(rig.server.requestCount(), 0);
            QVERIFY(!awaitTask(tokens.read()));
        };
        const QString forgetKey = QString::fromLatin1(AuthRepository::forgetTokenKey);
        if (!writableAtNextStart) {
            // With the folder in the way again this start cannot clean the file, so it has to
            // leave the mark for the one after it. Clearing the mark here would let the token
            // return with the file.
            QVERIFY(QDir().mkdir(prefsPath));
            startAndRestore();
            // Still to do at the start after this one.
            QVERIFY(awaitTask(rig.store->readValue(forgetKey)));
            QVERIFY(QDir(prefsPath).removeRecursively());
        }
        // From here both rows run alike: the old file is back and can be written. This start
        // removes the token from it, and only then may the mark go.
        putBackTheFile();
        startAndRestore();
        QVERIFY(!awaitTask(rig.store->readValue(forgetKey)));
        {
            QFile file(prefsPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains(PrefsTokenStore::key));
        }

        // Settled: a later sign-in is restored at the start after it, as usual.
        const auto start = rig.startIn(folder.path(), protector);
        AuthController &auth = start->auth();
        awaitTask(auth.login(QString::fromLatin1(test_support::demoEmail()),
                             QString::fromLatin1(test_support::demoPassword())));
        // Made while the start before it still exists, so it can restore only what the sign-in has
        // already written out.
        const auto againStart = rig.startIn(folder.path(), protector);
        AuthController &againAuth = againStart->auth();
        awaitTask(againAuth.restore());
        QCOMPARE(againAuth.status(), AuthStatus::signedIn);
    }

    // Signed out while offline with the file blocked (the removal is marked for
    // the next start), then signed in again in the same run: the session the
    // user ended must not come back at the next start, whatever the sign-in
    // could write.
    void signInAfterAnUnfinishedSignOut_data()
    {
        QTest::addColumn<bool>("writableAtSignIn");
        QTest::newRow("file still unwritable at the sign-in") << false;
        QTest::newRow("file writable again at the sign-in") << true;
    }
    // The mark left by the unfinished sign-out meets a new sign-in in the same run. If the new
    // token can be written, it takes the place of the old one and the mark goes; if not, the
    // sign-in is undone and the mark stays. The next start then shows which of the two sessions,
    // if either, comes back.
    void signInAfterAnUnfinishedSignOut()
    {
        QFETCH(bool, writableAtSignIn);
        SessionRig &rig = *m_rig;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString prefsPath = QDir(folder.path()).filePath(PreferenceFile::fileName());
        const QString forgetKey = QString::fromLatin1(AuthRepository::forgetTokenKey);
        MemoryUserDataProtector protector;
        QByteArray fileWithEndedToken;
        {
            const auto start = rig.startIn(folder.path(), protector);
            TokenStore &tokens = start->tokens();
            AuthController &auth = start->auth();
            const auto signIn = [&] {
                awaitTask(auth.login(QString::fromLatin1(test_support::demoEmail()),
                                     QString::fromLatin1(test_support::demoPassword())));
            };
            signIn();
            QCOMPARE(auth.status(), AuthStatus::signedIn);
            QFile file(prefsPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Kept as the file of the ended session, to be put back for the next start in the row
            // where nothing could be written.
            fileWithEndedToken = file.readAll();
            file.close();
            QVERIFY(QFile::remove(prefsPath));
            QVERIFY(QDir().mkdir(prefsPath));

            // Offline: the server never hears of the sign-out, so the token stays good there.
            rig.server.stop();
            awaitTask(auth.logout());
            QCOMPARE(auth.error(), std::optional<QString>(QString::fromUtf16(PrefsTokenStore::forgetFailedMessage)));
            QVERIFY(awaitTask(rig.store->readValue(forgetKey)));
            // The sign-in below needs an answer, so only the sign-out happened offline.
            QVERIFY(rig.server.start());

            if (writableAtSignIn)
                QVERIFY(QDir(prefsPath).removeRecursively());
            signIn();
            if (writableAtSignIn) {
                QCOMPARE(auth.status(), AuthStatus::signedIn);
                // A mark left behind would make the next restore() drop the token of this new
                // session.
                QVERIFY(!awaitTask(rig.store->readValue(forgetKey)));
            } else {
                // The device cannot keep this session: the user is told, and
                // nothing signs in on a token the next start would not have.
                QCOMPARE(auth.status(), AuthStatus::signedOut);
                QCOMPARE(auth.error(), std::optional<QString>(QString::fromUtf16(PrefsTokenStore::keepFailedMessage)));
                // The old token may still be in the file, so the mark has to outlive the failed
                // sign-in. The copy of the administrator must not stay either, as no session was
                // opened for it.
                QVERIFY(!awaitTask(tokens.read()));
                QVERIFY(awaitTask(rig.store->readValue(forgetKey)));
                QVERIFY(!awaitTask(rig.store->readValue(adminKey)));
            }
        }

        // The next start: an unwritten file still holds the ended token.
        if (!writableAtSignIn) {
            QVERIFY(QDir(prefsPath).removeRecursively());
            QFile file(prefsPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fileWithEndedToken);
        }
        const auto start = rig.startIn(folder.path(), protector);
        TokenStore &tokens = start->tokens();
        AuthController &auth = start->auth();
        rig.server.clearRequests();
        awaitTask(auth.restore());
        // The new session was written to the file and comes back as usual, so there is no ended
        // token left to look for.
        if (writableAtSignIn) {
            QCOMPARE(auth.status(), AuthStatus::signedIn);
            return;
        }
        // The server runs and never heard of the sign-out, so it would have accepted the old
        // token. Only the mark in the database keeps the ended session closed.
        QCOMPARE(auth.status(), AuthStatus::signedOut);
        QCOMPARE(rig.server.requestCount(), 0);
        QVERIFY(!awaitTask(tokens.read()));
        QFile file(prefsPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(PrefsTokenStore::key));
    }

    // Offline, on a full or read-only disk: neither the preference file nor the
    // database takes the sign-out. The next start must still not open the
    // session, online (the server never heard of the sign-out) or offline
    // (the copy of the administrator is still in the database).
    void signOutThatNoStoreTakes_data()
    {
        QTest::addColumn<bool>("onlineAtNextStart");
        QTest::addColumn<bool>("keyCanBeRenewed");
        QTest::newRow("next start online") << true << true;
        QTest::newRow("next start offline") << false << true;
        QTest::newRow("not even the key can be renewed") << false << false;
    }
    // Takes away one way of recording the sign-out after another: the preference file is a folder,
    // the database refuses writes and the server is stopped. What remains is to renew the
    // protector's key, which leaves the token in the old file unreadable. If that is refused too,
    // the message must say that the session may return.
    void signOutThatNoStoreTakes()
    {
        QFETCH(bool, onlineAtNextStart);
        QFETCH(bool, keyCanBeRenewed);
        SessionRig &rig = *m_rig;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString prefsPath = QDir(folder.path()).filePath(PreferenceFile::fileName());
        const QString dbPath = rig.dir.filePath(u"panel.db"_s);
        MemoryUserDataProtector protector;
        // Set before the first start, so the sign-out already finds the key in the state the row
        // asks for.
        protector.setRefusesRenewal(!keyCanBeRenewed);
        QByteArray fileWithToken;
        // Runs statements on the rig's database over a second connection. Triggers belong to the
        // database file and not to a connection, so they also bind the store that the rig holds
        // open. The inner block ends the handle before the connection is removed.
        const auto onDatabase = [&dbPath](const QStringList &statements) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"disk"_s);
                db.setDatabaseName(dbPath);
                QVERIFY(db.open());
                for (const QString &sql : statements)
                    QVERIFY2(QSqlQuery(db).exec(sql), qPrintable(sql));
                db.close();
            }
            QSqlDatabase::removeDatabase(u"disk"_s);
        };
        {
            const auto start = rig.startIn(folder.path(), protector);
            TokenStore &tokens = start->tokens();
            AuthController &auth = start->auth();
            awaitTask(auth.login(QString::fromLatin1(test_support::demoEmail()),
                                 QString::fromLatin1(test_support::demoPassword())));
            QCOMPARE(auth.status(), AuthStatus::signedIn);
            QFile file(prefsPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            fileWithToken = file.readAll();
            file.close();
            QVERIFY(QFile::remove(prefsPath));
            QVERIFY(QDir().mkdir(prefsPath));
            // Each trigger aborts its statement, so the store meets an error as on a full disk,
            // while reads still work for the checks below. They are added after the sign-in, which
            // needed to write the copy of the administrator.
            onDatabase({u"CREATE TRIGGER full_kv_in BEFORE INSERT ON kv BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s,
                        u"CREATE TRIGGER full_kv_out BEFORE DELETE ON kv BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s,
                        u"CREATE TRIGGER full_cache BEFORE DELETE ON cache BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s});

            rig.server.stop();
            awaitTask(auth.logout());
            QCOMPARE(auth.status(), AuthStatus::signedOut);
            QCOMPARE(auth.error(), std::optional<QString>(QString::fromUtf16(
                                       keyCanBeRenewed ? AuthRepository::tokenSealedAwayMessage
                                                       : AuthRepository::sessionMayReturnMessage)));
            // Even where nothing could be recorded, the running program itself has let go of the
            // token.
            QVERIFY(!awaitTask(tokens.read()));
            // Nothing was recorded: the mark is not there, the copy still is.
            QVERIFY(!awaitTask(rig.store->readValue(QString::fromLatin1(AuthRepository::forgetTokenKey))));
            QVERIFY(awaitTask(rig.store->readValue(adminKey)));
        }
        if (!keyCanBeRenewed)
            return;   // the user was told; nothing on the device could end the session

        // The next start: the disk takes writes again, the file with the token is back.
        onDatabase({u"DROP TRIGGER full_kv_in"_s, u"DROP TRIGGER full_kv_out"_s, u"DROP TRIGGER full_cache"_s});
        // The folder has to go before the file can take its place again.
        QVERIFY(QDir(prefsPath).removeRecursively());
        {
            QFile file(prefsPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fileWithToken);
        }
        if (onlineAtNextStart)
            QVERIFY(rig.server.start());
        const auto start = rig.startIn(folder.path(), protector);
        TokenStore &tokens = start->tokens();
        AuthController &auth = start->auth();
        rig.server.clearRequests();
        awaitTask(auth.restore());
        // No mark was recorded, and the token and the copy are both back on the disk. If the token
        // could still be read, the online row would sign in through the server and the offline row
        // through the copy, as in restore(). Staying signed out therefore rests on the renewed key
        // alone.
        QCOMPARE(auth.status(), AuthStatus::signedOut);
        QVERIFY(!auth.admin());
        QVERIFY(!awaitTask(tokens.read()));
        QCOMPARE(rig.server.requestCount(), 0);
        // A new sign-in is kept and restored as usual.
        if (!onlineAtNextStart)
            QVERIFY(rig.server.start());
        // The old token cannot be read any more, and that must not get in the way of a new one:
        // this sign-in is stored under the renewed key and the next start restores it.
        awaitTask(auth.login(QString::fromLatin1(test_support::demoEmail()),
                             QString::fromLatin1(test_support::demoPassword())));
        QCOMPARE(auth.status(), AuthStatus::signedIn);
        const auto againStart = rig.startIn(folder.path(), protector);
        AuthController &againAuth = againStart->auth();
        awaitTask(againAuth.restore());
        QCOMPARE(againAuth.status(), AuthStatus::signedIn);
    }
};

QTEST_MAIN(TestAuthController)
#include "test_auth_controller.moc"
