/*
 * Runs AuthRepository's login, restore and logout against a local fixture server, then checks what
 * is left in the token holder, the key-value store and the page cache. init() builds a new
 * SessionRig and plants one cached page, so a test can tell by that page whether the call cleared
 * the cache. Calls return tasks, which awaitTask runs to their end; failures arrive as
 * ApiException. Tests set the token, stored copy and server replies first, then call the
 * repository, since it acts on what it finds at that moment.
 */
#include <QtTest>

#include "await_task.h"
#include "models/json_parse.h"
#include "session_rig.h"

using namespace Qt::Literals::StringLiterals;
using test_support::awaitTask;
using test_support::SessionRig;

namespace {

// Taken from the repository itself, so the tests read and plant the very entry it uses.
const QString adminKey = QString::fromLatin1(AuthRepository::adminKey);
const QString cachedKey = u"GET /admin/dashboard"_s;

// Gives nullopt when nothing is stored. Comparing parsed values ignores spacing in the text;
// storedCopyKeepsTheRecordAsSent reads the raw string instead, because there the exact text
// matters.
std::optional<Json> storedCopy(SessionRig &rig)
{
    const auto copy = awaitTask(rig.store->readValue(adminKey));
    if (!copy)
        return std::nullopt;
    return json_parse::parse(copy->toStdString());
}

// Looks only at whether the page is there, not at its content.
bool hasCachedPage(SessionRig &rig)
{
    return awaitTask(rig.store->readCache(cachedKey)).has_value();
}

} // namespace

// The repository is what survives a restart: the token, the administrator copy
// that signs in offline, and the page cache that must not leak between
// administrators. Every test goes through the real REST client to the fixture server.
class TestAuthRepository : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<SessionRig> m_rig;

private slots:
    // Qt Test runs this before each test function and again before each data row, so no token,
    // copy or route carries over from one row to the next.
    void init()
    {
        m_rig = std::make_unique<SessionRig>();
        QVERIFY(m_rig->ready());
        // Planted up front: without it, a check that the cache is empty would pass even if nothing
        // had cleared it.
        awaitTask(m_rig->store->writeCache(cachedKey, u"{\"data\":1}"_s, QDateTime::currentDateTime()));
    }
    void cleanup() { m_rig.reset(); }

    void loginSendsCredentialsAndKeepsTheSession()
    {
        SessionRig &rig = *m_rig;
        // The spaces around and inside the password are deliberate: they must reach the server
        // untrimmed, as the body comparison below shows.
        const Admin admin = awaitTask(rig.repo->login(u"sara@korvane.test"_s, u" pass word "_s));

        const auto requests = rig.server.requestsTo("POST", u"/api/panel/login");
        QCOMPARE(requests.size(), 1);
        // Compares bytes, not parsed JSON, so a change in field order or spacing fails here too.
        QCOMPARE(requests[0].body, QByteArray(R"({"email":"sara@korvane.test","password":" pass word ","device":"windows"})"));
        QVERIFY(!requests[0].hasHeader("Authorization"));

        QVERIFY(rig.tokens.current());
        QVERIFY(rig.server.isValidToken(*rig.tokens.current()));
        QCOMPARE(storedCopy(rig), std::optional<Json>(test_support::demoAdminRecord()));
        QCOMPARE(admin.id, std::optional<qint64>(7));
        QCOMPARE(admin.companyTitle, std::optional<QString>(u"شركة النور"_s));
        // A successful login drops pages cached before it, as they may belong to another
        // administrator.
        QVERIFY(!hasCachedPage(rig));
    }

    void storedCopyKeepsTheRecordAsSent()
    {
        SessionRig &rig = *m_rig;
        // The keys are not in alphabetical order, 3.0 has a needless fraction and the name is not
        // ASCII. Text rebuilt from parsed values or from Admin's fields could change any of these,
        // so only keeping the received text passes.
        const QByteArray record = R"({"id":7,"email":"sara@korvane.test","zeta":3.0,"alpha":[1,2],"name":"سارة"})";
        rig.server.route("POST", u"/api/panel/login"_s).open().reply(FixtureReply::text(
            R"({"token":"abc|123","admin":)" + record + "}", "application/json"));
        awaitTask(rig.repo->login(u"sara@korvane.test"_s, u"x"_s));
        QCOMPARE(awaitTask(rig.store->readValue(adminKey)), std::optional<QString>(QString::fromUtf8(record)));
    }

    void refusedLoginStoresNothing()
    {
        SessionRig &rig = *m_rig;
        try {
            awaitTask(rig.repo->login(u"sara@korvane.test"_s, u"wrong"_s));
            // Reached only if login returns normally; without it, a login that did not throw would
            // skip the status check unnoticed.
            QFAIL("a wrong password signed in");
        } catch (const ApiException &error) {
            QCOMPARE(error.status(), 422);
        }
        QVERIFY(!rig.tokens.current());
        QVERIFY(!awaitTask(rig.store->readValue(adminKey)));
        // The cache is cleared for an accepted login only; a mistyped password must not cost the
        // pages already held.
        QVERIFY(hasCachedPage(rig));
    }

    void incompleteLoginAnswerFails_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // A sufficient admin record, so that in the token rows the token is the only thing wrong.
        const QByteArray admin = R"({"id": 7, "email": "sara@korvane.test"})";
        QTest::newRow("no token") << QByteArray(R"({"admin": )" + admin + "}");
        QTest::newRow("token not a text") << QByteArray(R"({"token": 5, "admin": )" + admin + "}");
        QTest::newRow("empty token") << QByteArray(R"({"token": "", "admin": )" + admin + "}");
        // In a raw string, \r\n stays as JSON escapes; the parser turns them into a real line
        // break inside the token, which would end the Authorization header early.
        QTest::newRow("token that would split a header") << QByteArray(R"({"token": "abc\r\nX-Evil: 1", "admin": )" + admin + "}");
        QTest::newRow("token with a space") << QByteArray(R"({"token": "abc def", "admin": )" + admin + "}");
        QTest::newRow("no admin") << QByteArray(R"({"token": "abc"})");
        QTest::newRow("admin not an object") << QByteArray(R"({"token": "abc", "admin": "sara"})");
        QTest::newRow("admin without id") << QByteArray(R"({"token": "abc", "admin": {"email": "s@k"}})");
        QTest::newRow("admin with a text id") << QByteArray(R"({"token": "abc", "admin": {"id": "7", "email": "s@k"}})");
        QTest::newRow("admin without email") << QByteArray(R"({"token": "abc", "admin": {"id": 7}})");
        QTest::newRow("answer not an object") << QByteArray(R"(["abc"])");
        // Still sent as application/json, so the body itself has to be found unreadable.
        QTest::newRow("answer not json") << QByteArray("<html>ok</html>");
    }
    void incompleteLoginAnswerFails()
    {
        QFETCH(QByteArray, answer);
        SessionRig &rig = *m_rig;
        rig.server.route("POST", u"/api/panel/login"_s).open().reply(FixtureReply::text(answer, "application/json"));
        try {
            awaitTask(rig.repo->login(u"sara@korvane.test"_s, u"x"_s));
            QFAIL("an incomplete answer signed in");
        } catch (const ApiException &error) {
            // Status 0 with offline() false marks an answer that arrived but could not be used,
            // apart from both a server refusal and a lost connection.
            QCOMPARE(error.status(), 0);
            QVERIFY(!error.offline());
            QVERIFY(error.message().contains(u"تسجيل الدخول"_s));
        }
        // Token and admin must both be checked before either is stored: in the "admin without id"
        // row the token "abc" is fine, yet it must not remain.
        QVERIFY(!rig.tokens.current());
        QVERIFY(!awaitTask(rig.store->readValue(adminKey)));
        QVERIFY(hasCachedPage(rig));
    }

    void restoreWithoutTokenSendsNothing()
    {
        SessionRig &rig = *m_rig;
        // A good copy is planted to show that it does not sign anyone in without a token.
        awaitTask(rig.store->writeValue(adminKey, QString::fromStdString(test_support::demoAdminRecord().dump())));
        QCOMPARE(awaitTask(rig.repo->restore()), std::nullopt);
        QCOMPARE(rig.server.requestCount(), 0);
    }

    void restoreRefreshesTheCopy()
    {
        SessionRig &rig = *m_rig;
        rig.tokens.set(rig.server.issueToken());
        // Differs from the server's record in email and permissions. With its empty permissions,
        // can("Manage-accounting") below holds only if the result came from the server's answer.
        awaitTask(rig.store->writeValue(adminKey, u"{\"id\":7,\"email\":\"old@k\",\"permissions\":[]}"_s));
        Json record = test_support::demoAdminRecord();
        record["permissions"] = {"View-catalog", "Manage-accounting"};
        rig.server.setAdmin(u"sara@korvane.test"_s, u"x"_s, record);

        const auto admin = awaitTask(rig.repo->restore());
        QVERIFY(admin);
        QVERIFY(admin->can(u"Manage-accounting"_s));
        QCOMPARE(storedCopy(rig), std::optional<Json>(record));
        QCOMPARE(rig.server.lastRequest().path, u"/api/panel/me"_s);
        // Restoring the same session keeps the pages cached for it.
        QVERIFY(hasCachedPage(rig));
    }

    void refusedTokenRemovesTokenAndCopy()
    {
        SessionRig &rig = *m_rig;
        // The fixture never issued this token, so it answers 401.
        rig.tokens.set(u"revoked-token"_s);
        awaitTask(rig.store->writeValue(adminKey, QString::fromStdString(test_support::demoAdminRecord().dump())));
        // Must be connected before restore(), or the signal would be missed.
        QSignalSpy sessionTold(rig.auth, &AuthController::changed);

        QCOMPARE(awaitTask(rig.repo->restore()), std::nullopt);
        // Shows that the token was really sent before being removed, not dropped without asking
        // the server.
        QCOMPARE(rig.server.lastRequest().header("Authorization"), QByteArray("Bearer revoked-token"));
        QVERIFY(!rig.tokens.current());
        QVERIFY(!awaitTask(rig.store->readValue(adminKey)));
        // The client's 401 road ran once: the session was told it ended.
        QCOMPARE(sessionTold.count(), 1);
        QCOMPARE(rig.auth->status(), AuthStatus::signedOut);
        QCOMPARE(rig.auth->error(), std::optional<QString>(AuthController::sessionEndedMessage()));
    }

    void offlineRestoreReadsTheCopy_data()
    {
        // Optional, so that "no copy" stays distinct from a stored empty text.
        QTest::addColumn<std::optional<QString>>("copy");
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("good copy") << std::optional<QString>(QString::fromStdString(test_support::demoAdminRecord().dump()))
                                   << true;
        QTest::newRow("no copy") << std::optional<QString>() << false;
        QTest::newRow("copy not json") << std::optional<QString>(u"{\"id\": 7, \"email\""_s) << false;
        QTest::newRow("copy not an object") << std::optional<QString>(u"[7]"_s) << false;
        QTest::newRow("copy without id") << std::optional<QString>(u"{\"email\": \"s@k\"}"_s) << false;
        // Well-formed JSON, but 100,000 arrays deep: restore must come back with no admin rather
        // than exhaust the stack.
        QTest::newRow("copy nested too deep")
            << std::optional<QString>(QString(100000, u'[') + QString(100000, u']')) << false;
    }
    void offlineRestoreReadsTheCopy()
    {
        QFETCH(std::optional<QString>, copy);
        QFETCH(bool, signsIn);
        SessionRig &rig = *m_rig;
        rig.tokens.set(rig.server.issueToken());
        if (copy)
            awaitTask(rig.store->writeValue(adminKey, *copy));
        // Stopped only after issuing the token, so restore has a token to send but finds no
        // server.
        rig.server.stop();

        const auto admin = awaitTask(rig.repo->restore());
        QCOMPARE(admin.has_value(), signsIn);
        if (signsIn)
            QCOMPARE(*admin, Admin::fromJson(test_support::demoAdminRecord()));
        // Being offline says nothing about the token, so it stays even when the copy is unusable
        // and nobody is signed in.
        QVERIFY(rig.tokens.current());
        // A broken copy is left as found, neither removed nor rewritten; in the "no copy" row both
        // sides are nullopt.
        QCOMPARE(awaitTask(rig.store->readValue(adminKey)), copy);
    }

    // Unlike the offline case, a server that answers badly makes restore throw, even though a good
    // copy is stored.
    void serverErrorOnRestoreKeepsTheSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("server error") << 500 << QByteArray(R"({"message": "الخادم مشغول"})");
        QTest::newRow("answer without admin") << 200 << QByteArray(R"({"data": {}})");
        QTest::newRow("admin without email") << 200 << QByteArray(R"({"admin": {"id": 7}})");
    }
    void serverErrorOnRestoreKeepsTheSession()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        SessionRig &rig = *m_rig;
        const QString token = rig.server.issueToken();
        rig.tokens.set(token);
        const QString copy = QString::fromStdString(test_support::demoAdminRecord().dump());
        awaitTask(rig.store->writeValue(adminKey, copy));
        rig.server.route("GET", u"/api/panel/me"_s).reply(FixtureReply::text(answer, "application/json", status));

        try {
            awaitTask(rig.repo->restore());
            QFAIL("the restore hid a failure");
        } catch (const ApiException &error) {
            // A 500 is passed on as 500; a 200 with an unusable body becomes 0, since the HTTP
            // status would look like success.
            QCOMPARE(error.status(), status == 200 ? 0 : status);
            QVERIFY(!error.message().isEmpty());
        }
        // Only a refused token ends the session; after these failures the next restore can try
        // again with the same token and copy.
        QCOMPARE(rig.tokens.current(), std::optional<QString>(token));
        QCOMPARE(awaitTask(rig.store->readValue(adminKey)), std::optional<QString>(copy));
    }

    void logoutForgetsTheSessionWhateverTheServerSays_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("accepted") << u"accepted"_s;
        QTest::newRow("server error") << u"500"_s;
        QTest::newRow("token already refused") << u"401"_s;
        QTest::newRow("no server") << u"stopped"_s;
        QTest::newRow("connection dropped") << u"dropped"_s;
    }
    void logoutForgetsTheSessionWhateverTheServerSays()
    {
        QFETCH(QString, server);
        SessionRig &rig = *m_rig;
        const QString token = rig.server.issueToken();
        rig.tokens.set(token);
        awaitTask(rig.store->writeValue(adminKey, QString::fromStdString(test_support::demoAdminRecord().dump())));
        // "accepted" matches no branch and leaves the fixture's own logout route in place.
        if (server == u"500")
            rig.server.route("POST", u"/api/panel/logout"_s).reply(FixtureReply::empty(500));
        else if (server == u"401")
            rig.server.revokeTokens();
        else if (server == u"stopped")
            rig.server.stop();
        else if (server == u"dropped")
            rig.server.route("POST", u"/api/panel/logout"_s).reply(FixtureReply::dropped());

        // Not wrapped in a try: logout must not throw in any row, so a server failure cannot keep
        // the user signed in locally.
        awaitTask(rig.repo->logout());

        QVERIFY(!rig.tokens.current());
        QVERIFY(!awaitTask(rig.store->readValue(adminKey)));
        QVERIFY(!hasCachedPage(rig));
        // Only this row looks at the request, since in the "stopped" row, for one, the server
        // receives none.
        if (server == u"accepted") {
            const FixtureRequest request = rig.server.lastRequest();
            QCOMPARE(request.path, u"/api/panel/logout"_s);
            // The token has to be read for this header before it is forgotten locally; clearing it
            // first would leave the server's token valid.
            QCOMPARE(request.header("Authorization"), ("Bearer " + token).toUtf8());
            QVERIFY(request.body.isEmpty());
            QVERIFY(!rig.server.isValidToken(token));
        }
    }
};

// Gives an event loop without a GUI, which the network calls need. The .moc include has to follow
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestAuthRepository)
#include "test_auth_repository.moc"
