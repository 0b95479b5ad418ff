/*
 * Sends requests through a real ApiClient to a FixtureServer and checks both ends: what the server
 * received, and the answer or ApiException the caller gets. Before each test or data row init()
 * builds a fresh server, token store and client, with a token the server has issued, so ordinary
 * routes accept the client until a test changes that. Tests script a route, run the client's task
 * with awaitTask() or failureOf(), then look at lastRequest() or the error. The callback for a
 * lost session counts in m_unauthorized, which tells a session's end from other failures.
 */
#include <QtTest>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include "api_failure.h"
#include "await_task.h"
#include "fixture_server.h"
#include "memory_token_store.h"
#include "services/api_client.h"
#include "test_files.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::failureOf;

// Makes the type known to QMetaType, which carries the values of data columns from the _data slots
// to QFETCH.
Q_DECLARE_METATYPE(Json)

namespace {

QByteArray header(const FixtureRequest &request, QByteArrayView name)
{
    return request.header(name);
}

// Longer than the answers the client parses where they arrive.
const std::string longText(std::size_t(ApiClient::backgroundParseBytes) + 1000, 'x');

// Puts longText between the two pieces, so the result is above backgroundParseBytes whatever the
// pieces are. With valid JSON pieces around it the text is one long string value.
QByteArray longBytes(const char *before, const char *after)
{
    return QByteArray(before) + QByteArray::fromStdString(longText) + after;
}

// Which of the client's roads a request takes.
enum class Road { send, multipart, download };

// Awaits one request of that road and keeps its failure.
QCoro::Task<> awaitRoad(ApiClient *api, Road road, std::optional<ApiException> *failure, bool *done)
{
    try {
        if (road == Road::send) {
            auto sending = api->get(QStringLiteral("/slow"));
            co_await sending;
        } else if (road == Road::multipart) {
            auto sending = api->sendMultipart(QStringLiteral("POST"), QStringLiteral("/slow"), Json{{"a", 1}}, {});
            co_await sending;
        } else {
            auto fetching = api->download(QStringLiteral("/slow"));
            co_await fetching;
        }
    } catch (const ApiException &error) {
        *failure = error;
    }
    *done = true;
}

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template and has to be
// used at global scope.
Q_DECLARE_METATYPE(Road)

class TestApiClient : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sendsFixedHeadersOnGet();
    void sendsJsonBodyWithCharset();
    void extraHeadersReplaceInTheirPlace();
    void leavesAuthorizationOutWithoutToken();
    void dropsHeadersThatWouldSplitTheRequest();
    void writesQuery_data();
    void writesQuery();
    void keepsQueryWrittenInPath();
    void decodesAnswers_data();
    void decodesAnswers();
    void keepsAnswerText_data();
    void keepsAnswerText();
    void mapsErrorStatuses_data();
    void mapsErrorStatuses();
    void unauthorizedEndsSessionBeforeCallerSeesIt_data();
    void unauthorizedEndsSessionBeforeCallerSeesIt();
    void lateUnauthorizedKeepsNewerSession();
    void timesOutWhenHeadersNeverCome();
    void waitsForSlowAnswerWithinLimit();
    void destroyedClientFailsItsWaiters_data();
    void destroyedClientFailsItsWaiters();
    void lostConnectionIsOffline_data();
    void lostConnectionIsOffline();
    void refusesOversizedAnswer();
    void followsRedirectsOnlyWithinOrigin();
    void sendsMultipartWithMethodField_data();
    void sendsMultipartWithMethodField();
    void escapesNamesInPartHeaders();
    void missingUploadFileSendsNothing();
    void flattensFields_data();
    void flattensFields();
    void downloadsFile_data();
    void downloadsFile();
    void downloadErrorUsesGenericMessage();
    void writesTextForm();
    void neverSendsCookiesBack_data();
    void neverSendsCookiesBack();
    void readsRetryAfter_data();
    void readsRetryAfter();
    void refusalCarriesRetryAfter_data();
    void refusalCarriesRetryAfter();

private:
    // Writes a file into m_dir and returns its full path. It aborts the run when that fails, so
    // callers need not check for an empty path.
    QString makeFile(const QString &name, const QByteArray &content);

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<MemoryTokenStore> m_tokens;
    // Holds references to the network manager and the token store. It is declared after both, so
    // it is also destroyed before them if cleanup() has not done it.
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The token the server issued in init(), kept apart from the store so that a test can tell
    // whether the client changed what is stored.
    QString m_token;
    // Counts the calls of the client's unauthorized callback since init().
    int m_unauthorized = 0;
};

void TestApiClient::init()
{
    m_server = std::make_unique<FixtureServer>();
    QVERIFY(m_server->start());
    m_token = m_server->issueToken();
    m_network = std::make_unique<QNetworkAccessManager>();
    m_tokens = std::make_unique<MemoryTokenStore>(m_token);
    m_api = std::make_unique<ApiClient>(*m_network, *m_tokens, m_server->url());
    m_unauthorized = 0;
    m_api->setOnUnauthorized([this] { ++m_unauthorized; });
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The client goes first, since it uses the network manager and the token store. A test that has
// already destroyed the client is fine, as resetting an empty pointer does nothing.
void TestApiClient::cleanup()
{
    m_api.reset();
    m_network.reset();
    m_server.reset();
    m_tokens.reset();
    m_dir.reset();
}

QString TestApiClient::makeFile(const QString &name, const QByteArray &content)
{
    const QString path = test_support::writeFile(*m_dir, name, content);
    if (path.isEmpty())
        qFatal("cannot write a test file");
    return path;
}

// A GET without a body still names application/json, but without the charset that a request with a
// body carries. Idempotency-Key and X-Requested-With must be absent unless the caller asks for
// them.
void TestApiClient::sendsFixedHeadersOnGet()
{
    m_server->route("GET", u"/admin/dashboard"_s).reply(FixtureReply::json({{"data", {{"a", 1}}}}));
    const Json answer = awaitTask(m_api->get(u"/admin/dashboard"_s));
    QCOMPARE(answer, Json({{"data", {{"a", 1}}}}));

    const FixtureRequest request = m_server->lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, u"/admin/dashboard"_s);
    QVERIFY(!request.hasQuery);
    QCOMPARE(header(request, "Accept"), QByteArray("application/json"));
    QCOMPARE(header(request, "Content-Type"), QByteArray("application/json"));
    QCOMPARE(header(request, "X-Panel-Client"), QByteArray("windows"));
    QCOMPARE(header(request, "Authorization"), "Bearer " + m_token.toUtf8());
    QVERIFY(!request.hasHeader("Idempotency-Key"));
    QVERIFY(!request.hasHeader("X-Requested-With"));
    QVERIFY(request.body.isEmpty());
}

void TestApiClient::sendsJsonBodyWithCharset()
{
    m_server->route("PUT", u"/admin/products/{id}"_s).reply(FixtureReply::json({{"message", "تم"}}));
    SendOptions options;
    options.body = Json{{"name", "قلم"}, {"price", 3.0}, {"active", true}};
    const Json answer = awaitTask(m_api->send(u"PUT"_s, u"/admin/products/7"_s, options));
    QCOMPARE(answer, Json({{"message", "تم"}}));

    const FixtureRequest request = m_server->lastRequest();
    QCOMPARE(request.method, QByteArray("PUT"));
    QCOMPARE(header(request, "Content-Type"), QByteArray("application/json; charset=utf-8"));
    // Member order and the written form of 3.0 survive the trip.
    QCOMPARE(request.body, QByteArray(R"({"name":"قلم","price":3.0,"active":true})"));
}

void TestApiClient::extraHeadersReplaceInTheirPlace()
{
    m_server->route("POST", u"/admin/orders"_s).reply(FixtureReply::json({}));
    SendOptions options;
    // The lower-case x-panel-client has to replace the client's own X-Panel-Client, since header
    // names do not depend on case.
    options.headers = {{"Idempotency-Key", "123-456"}, {"x-panel-client", "tests"}, {"X-Requested-With", "XMLHttpRequest"}};
    awaitTask(m_api->send(u"POST"_s, u"/admin/orders"_s, options));

    const FixtureRequest request = m_server->lastRequest();
    QCOMPARE(header(request, "Idempotency-Key"), QByteArray("123-456"));
    QCOMPARE(header(request, "X-Requested-With"), QByteArray("XMLHttpRequest"));
    QCOMPARE(header(request, "X-Panel-Client"), QByteArray("tests"));
    int clientHeaders = 0;
    // Counts the header by name in any case. Appending instead of replacing would give 2, which a
    // lookup of one value would not show.
    for (const auto &name : request.headerNames())
        clientHeaders += name.compare("X-Panel-Client", Qt::CaseInsensitive) == 0;
    QCOMPARE(clientHeaders, 1);
}

// A value with a line break must take its whole header with it. Cutting it at the break would send
// a wrong value, and passing it on would add a header line of the value's choosing.
void TestApiClient::dropsHeadersThatWouldSplitTheRequest()
{
    m_tokens->set(u"abc\r\nX-Injected: 1"_s);
    // The route is open because the request arrives without Authorization once the broken token
    // has been dropped.
    m_server->route("GET", u"/open"_s).open().reply(FixtureReply::json({}));
    SendOptions options;
    options.headers = {{"X-Note", "a\nb"}};
    awaitTask(m_api->send(u"GET"_s, u"/open"_s, options));
    const FixtureRequest request = m_server->lastRequest();
    QVERIFY(!request.hasHeader("X-Injected"));
    QVERIFY(!request.hasHeader("Authorization"));
    QVERIFY(!request.hasHeader("X-Note"));
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
}

void TestApiClient::leavesAuthorizationOutWithoutToken()
{
    m_tokens->set(std::nullopt);
    m_server->route("GET", u"/open"_s).open().reply(FixtureReply::json({}));
    awaitTask(m_api->get(u"/open"_s));
    QVERIFY(!m_server->lastRequest().hasHeader("Authorization"));
}

// Each row gives the exact bytes expected after the question mark, as different encodings of the
// same query would look alike once decoded.
void TestApiClient::writesQuery_data()
{
    QTest::addColumn<Query>("query");
    QTest::addColumn<QByteArray>("rawQuery");
    QTest::newRow("space as plus") << Query{{u"q"_s, u"a b"_s}} << QByteArray("q=a+b");
    // A plus sign stands for a space in this form, so a real plus has to be escaped or 1+1 would
    // arrive as "1 1".
    QTest::newRow("plus escaped") << Query{{u"q"_s, u"1+1"_s}} << QByteArray("q=1%2B1");
    // An empty value leaves the name alone, without an equals sign.
    QTest::newRow("empty value bare") << Query{{u"page"_s, u"2"_s}, {u"q"_s, u""_s}} << QByteArray("page=2&q");
    // Three letters of two UTF-8 bytes each give six escapes.
    QTest::newRow("arabic") << Query{{u"q"_s, u"قلم"_s}} << QByteArray("q=%D9%82%D9%84%D9%85");
    // A list repeats the name for each entry and adds no brackets.
    QTest::newRow("list") << Query{{u"s"_s, QStringList{u"a"_s, u"b"_s}}} << QByteArray("s=a&s=b");
    QTest::newRow("delimiters") << Query{{u"q"_s, u"a&b=c#d"_s}} << QByteArray("q=a%26b%3Dc%23d");
}

void TestApiClient::writesQuery()
{
    QFETCH(Query, query);
    QFETCH(QByteArray, rawQuery);
    m_server->route("GET", u"/admin/products"_s).reply(FixtureReply::json({}));
    // The path brings a query of its own, and a query passed as an argument replaces it: no row
    // expects replaced=1.
    awaitTask(m_api->get(u"/admin/products?replaced=1"_s, query));
    QCOMPARE(m_server->lastRequest().rawQuery, rawQuery);
    QCOMPARE(m_server->lastRequest().path, u"/admin/products"_s);
}

// An empty Query is not a wish for no query: the one written in the path stays, byte for byte,
// with its plus sign untouched.
void TestApiClient::keepsQueryWrittenInPath()
{
    m_server->route("GET", u"/admin/products"_s).reply(FixtureReply::json({}));
    awaitTask(m_api->get(u"/admin/products?page=3&q=a+b"_s, Query{}));
    QCOMPARE(m_server->lastRequest().rawQuery, QByteArray("page=3&q=a+b"));
}

// The caller is given a JSON object in every row: other JSON values are wrapped under "data", and
// a body that is empty or cannot be read as JSON becomes an empty object without an error.
void TestApiClient::decodesAnswers_data()
{
    QTest::addColumn<FixtureReply>("reply");
    QTest::addColumn<Json>("expected");
    QTest::newRow("204 empty") << FixtureReply::empty(204) << Json::object();
    QTest::newRow("200 empty") << FixtureReply::text({}, "application/json") << Json::object();
    QTest::newRow("array wrapped")
        << FixtureReply::text("[1,2]", "application/json") << Json({{"data", {1, 2}}});
    QTest::newRow("bare text wrapped")
        << FixtureReply::text(R"("done")", "application/json") << Json({{"data", "done"}});
    QTest::newRow("html page") << FixtureReply::text("<html><body>hi</body></html>", "text/html") << Json::object();
    QTest::newRow("plain text") << FixtureReply::text("ok", "text/plain") << Json::object();
    QTest::newRow("truncated json") << FixtureReply::text(R"({"data": [1,)", "application/json") << Json::object();
    QTest::newRow("json without type")
        << FixtureReply::text(R"({"name":"قلم"})", {}) << Json({{"name", "قلم"}});
    // The four name bytes are not valid UTF-8, so the expected name comes out only if the charset
    // of the Content-Type is used.
    QTest::newRow("windows-1256")
        << FixtureReply::text(QByteArray("{\"name\":\"\xe3\xcd\xe3\xcf\"}"), "application/json; charset=windows-1256")
        << Json({{"name", "محمد"}});
    // The charset is in quotes here, which have to be removed before it is looked up.
    QTest::newRow("latin-1 charset")
        << FixtureReply::text(QByteArray("{\"name\":\"caf\xe9\"}"), "application/json; charset=\"ISO-8859-1\"")
        << Json({{"name", "café"}});
    // The literal is split after \xff because a hex escape takes all hex digits that follow, and
    // the b would be read as part of it. The bad byte becomes U+FFFD, written as ef bf bd in the
    // expected value, and the rest of the text is kept.
    QTest::newRow("invalid utf-8 replaced")
        << FixtureReply::text(QByteArray("{\"name\":\"a\xff" "b\"}"), "application/json; charset=utf-8")
        << Json({{"name", "a\xef\xbf\xbd" "b"}});
    QTest::newRow("unknown charset read as utf-8")
        << FixtureReply::text(R"({"a":1})", "application/json; charset=x-nonsense") << Json({{"a", 1}});
    // The brackets match, so this is correct JSON of 20000 levels. It is given up for its depth
    // and treated like an unreadable body.
    QTest::newRow("too deep")
        << FixtureReply::text(QByteArray(20000, '[') + QByteArray(20000, ']'), "application/json") << Json::object();
    QTest::newRow("order and 3.0 kept")
        << FixtureReply::text(R"({"z":1,"a":3.0})", "application/json") << Json::parse(R"({"z":1,"a":3.0})");
    // The rows from here on pass the background parsing limit and repeat short cases, because both
    // ways of parsing must give the same results.
    QTest::newRow("long object")
        << FixtureReply::text(longBytes(R"({"z":1,"pad":")", R"(","a":3.0})"), "application/json")
        << Json({{"z", 1}, {"pad", longText}, {"a", 3.0}});
    QTest::newRow("long array wrapped")
        << FixtureReply::text(longBytes(R"([")", R"("])"), "application/json") << Json({{"data", {longText}}});
    QTest::newRow("long html page")
        << FixtureReply::text(longBytes("<html><body>", "</body></html>"), "text/html") << Json::object();
    QTest::newRow("long truncated json")
        << FixtureReply::text(longBytes(R"({"pad":")", ""), "application/json") << Json::object();
    QTest::newRow("long windows-1256")
        << FixtureReply::text(longBytes("{\"name\":\"\xe3\xcd\xe3\xcf\",\"pad\":\"", "\"}"),
                              "application/json; charset=windows-1256")
        << Json({{"name", "محمد"}, {"pad", longText}});
}

void TestApiClient::decodesAnswers()
{
    QFETCH(FixtureReply, reply);
    QFETCH(Json, expected);
    m_server->route("GET", u"/answer"_s).reply(reply);
    const Json answer = awaitTask(m_api->get(u"/answer"_s));
    // Compares the written form, since 3 and 3.0 are equal as JSON numbers but not as text.
    QCOMPARE(answer.dump(), expected.dump());
}

// The long rows check that the text also survives when the answer is parsed in the background.
void TestApiClient::keepsAnswerText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("wellFormed");
    QTest::newRow("json") << QByteArray(R"({"name":"قلم"})") << true;
    QTest::newRow("not json") << QByteArray("<html>قلم</html>") << false;
    QTest::newRow("long json") << longBytes(R"({"name":"قلم","pad":")", R"("})") << true;
    QTest::newRow("long not json") << longBytes("<html>قلم", "</html>") << false;
}

// sendWithText() hands over the body next to the parsed data. The text is there even when parsing
// fails, and wellFormed tells an empty object that was sent from one that stands for an unreadable
// body.
void TestApiClient::keepsAnswerText()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, wellFormed);
    m_server->route("GET", u"/answer"_s).reply(FixtureReply::text(body, "application/json"));
    const ApiAnswer answer = awaitTask(m_api->sendWithText(u"GET"_s, u"/answer"_s));
    QCOMPARE(answer.text, QString::fromUtf8(body));
    QCOMPARE(answer.wellFormed, wellFormed);
    if (wellFormed)
        QCOMPARE(answer.data.dump(), Json::parse(body.toStdString()).dump());
    else
        QCOMPARE(answer.data, Json::object());
}

// Each row pairs a refused answer with the status, message and field errors the exception must
// carry. Without a usable text from the server the message is the general one with the status in
// it.
void TestApiClient::mapsErrorStatuses_data()
{
    QTest::addColumn<FixtureReply>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<FieldErrors>("fieldErrors");
    QTest::newRow("server message")
        << FixtureReply::json({{"message", "الكمية غير كافية"}}, 409) << 409 << u"الكمية غير كافية"_s << FieldErrors{};
    // A bare JSON string serves as the message, in the same way as the text under "data" in the
    // blank message row.
    QTest::newRow("bare text as message")
        << FixtureReply::text(R"("ممنوع")", "application/json", 403) << 403 << u"ممنوع"_s << FieldErrors{};
    QTest::newRow("html error page")
        << FixtureReply::text("<html><h1>Server Error</h1></html>", "text/html", 500) << 500
        << u"حدث خطأ غير متوقع (500)."_s << FieldErrors{};
    QTest::newRow("empty body") << FixtureReply::empty(503) << 503 << u"حدث خطأ غير متوقع (503)."_s << FieldErrors{};
    // A message of spaces counts as none, so the text under "data" is taken instead.
    QTest::newRow("blank message falls through")
        << FixtureReply::json({{"message", "  "}, {"data", "بديل"}}, 400) << 400 << u"بديل"_s << FieldErrors{};
    QTest::newRow("message not text")
        << FixtureReply::json({{"message", {{"a", 1}}}}, 404) << 404 << u"حدث خطأ غير متوقع (404)."_s << FieldErrors{};
    // Of several messages for one field the first is kept: "email" has two and keeps one.
    QTest::newRow("field errors first message")
        << FixtureReply::json({{"message", "تحقق"}, {"errors", {{"email", {"مطلوب", "غير صالح"}}, {"qty", {"كبير"}}}}}, 422)
        << 422 << u"تحقق"_s << FieldErrors{{u"email"_s, u"مطلوب"_s}, {u"qty"_s, u"كبير"_s}};
    // A field with an empty list stays in the result with an empty text, so the form can still
    // mark it, and the number 5 becomes the text "5".
    QTest::newRow("field errors odd shapes")
        << FixtureReply::json({{"errors", {{"email", Json::array()}, {"qty", 5}}}}, 422) << 422
        << u"حدث خطأ غير متوقع (422)."_s << FieldErrors{{u"email"_s, QString()}, {u"qty"_s, u"5"_s}};
    // Where a text comes as an object of languages, the "ar" entry is taken, for the message as
    // well as inside a list. An object without such a text, like the one with "min", gives an
    // empty error.
    QTest::newRow("field errors translated or of data")
        << FixtureReply::json({{"message", {{"en", "Invalid"}, {"ar", "بيانات غير صالحة"}}},
                               {"errors", {{"name", Json::array({{{"en", "Required"}, {"ar", "الاسم مطلوب"}}})},
                                           {"qty", {{"min", 1}}}}}}, 422)
        << 422 << u"بيانات غير صالحة"_s << FieldErrors{{u"name"_s, u"الاسم مطلوب"_s}, {u"qty"_s, QString()}};
    // A list has no field names, so it adds no field errors, and the message is still used.
    QTest::newRow("errors not an object")
        << FixtureReply::json({{"message", "x"}, {"errors", {"a", "b"}}}, 422) << 422 << u"x"_s << FieldErrors{};
    QTest::newRow("long answer's message")
        << FixtureReply::text(longBytes(R"({"message":"الكمية غير كافية","pad":")", R"("})"), "application/json", 409)
        << 409 << u"الكمية غير كافية"_s << FieldErrors{};
    // A redirect to another origin is not followed, so its own status reaches the caller as an
    // error.
    QTest::newRow("redirect elsewhere refused")
        << FixtureReply::empty(302).withHeader("Location", "http://127.0.0.1:1/else") << 302
        << u"حدث خطأ غير متوقع (302)."_s << FieldErrors{};
}

void TestApiClient::mapsErrorStatuses()
{
    QFETCH(FixtureReply, reply);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(FieldErrors, fieldErrors);
    m_server->route("GET", u"/failing"_s).reply(reply);
    const ApiException error = failureOf(m_api->get(u"/failing"_s));
    QCOMPARE(error.status(), status);
    QCOMPARE(error.message(), message);
    QCOMPARE(error.fieldErrors(), fieldErrors);
    QVERIFY(!error.offline());
    // None of these statuses may end the session: the callback stays silent and the stored token
    // is the one from init().
    QCOMPARE(m_unauthorized, 0);
    QCOMPARE(m_tokens->current(), std::optional<QString>(m_token));
}

void TestApiClient::unauthorizedEndsSessionBeforeCallerSeesIt_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("send") << u"send"_s;
    QTest::newRow("download") << u"download"_s;
    QTest::newRow("multipart") << u"multipart"_s;
}

// The three ways of sending must treat a 401 alike: the token is removed, then the callback runs
// once, then the caller gets the exception.
void TestApiClient::unauthorizedEndsSessionBeforeCallerSeesIt()
{
    QFETCH(QString, road);
    m_server->route("GET", u"/guarded"_s).reply(FixtureReply::json({}));
    m_server->route("POST", u"/guarded"_s).reply(FixtureReply::json({}));
    // The client still holds its token and sends it, but the server no longer accepts it, so both
    // routes answer 401.
    m_server->revokeTokens();
    bool tokenGoneWhenTold = false;
    // Replaces the callback set in init(), so it has to do the counting itself. It also notes
    // whether the token was already gone when it was called.
    m_api->setOnUnauthorized([this, &tokenGoneWhenTold] {
        ++m_unauthorized;
        tokenGoneWhenTold = !m_tokens->current().has_value();
    });

    // Starts with a status that no answer has, so a value left unset could not pass for the 401.
    ApiException error(-1, {});
    if (road == u"send")
        error = failureOf(m_api->get(u"/guarded"_s));
    else if (road == u"download")
        error = failureOf(m_api->download(u"/guarded"_s));
    else
        error = failureOf(m_api->sendMultipart(u"POST"_s, u"/guarded"_s, Json{{"a", 1}},
                                               {{u"file"_s, makeFile(u"a.txt"_s, "x")}}));
    QCOMPARE(error.status(), 401);
    QCOMPARE(error.message(), u"Unauthenticated."_s);
    QVERIFY(!error.offline());
    QCOMPARE(m_unauthorized, 1);
    QVERIFY(tokenGoneWhenTold);
    QVERIFY(!m_tokens->current());
}

// A 401 speaks about the token its request was sent with. If a newer token is stored by the time
// it arrives, the caller still gets the error, but the new session must not be ended.
void TestApiClient::lateUnauthorizedKeepsNewerSession()
{
    m_server->route("GET", u"/slow"_s).reply(FixtureReply::json({{"message", "Unauthenticated."}}, 401).after(300));
    auto request = m_api->get(u"/slow"_s);
    // A new sign-in lands while the old session's request is still out.
    QTimer::singleShot(0, this, [this] { m_tokens->set(u"newer-token"_s); });
    const ApiException error = failureOf(std::move(request));
    QCOMPARE(error.status(), 401);
    QCOMPARE(m_tokens->current(), std::optional<QString>(u"newer-token"_s));
    QCOMPARE(m_unauthorized, 0);
}

void TestApiClient::timesOutWhenHeadersNeverCome()
{
    m_server->route("GET", u"/held"_s).reply(FixtureReply::held());
    m_api->setTimeout(300ms);
    QElapsedTimer clock;
    clock.start();
    const ApiException error = failureOf(m_api->get(u"/held"_s));
    // Coarse timers may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= 250, qPrintable(QString::number(clock.elapsed()) + error.toString()));
    QVERIFY2(clock.elapsed() < 5000, "the limit was not applied");
    QCOMPARE(error.status(), 0);
    // A timeout looks like a lost connection to callers: status 0, offline, and the general
    // network message.
    QVERIFY(error.offline());
    QCOMPARE(error.message(), QString::fromUtf16(ApiException::networkMessage));
}

void TestApiClient::waitsForSlowAnswerWithinLimit()
{
    m_server->route("GET", u"/slowish"_s).reply(FixtureReply::json({{"ok", true}}).after(200));
    m_api->setTimeout(2s);
    QCOMPARE(awaitTask(m_api->get(u"/slowish"_s)), Json({{"ok", true}}));
}

void TestApiClient::destroyedClientFailsItsWaiters_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("send") << Road::send << QByteArray("GET");
    QTest::newRow("multipart") << Road::multipart << QByteArray("POST");
    QTest::newRow("download") << Road::download << QByteArray("GET");
}

// Code that waits for a request must not be left hanging when the client is destroyed. It gets the
// ordinary network error, and the session is not reported as ended.
void TestApiClient::destroyedClientFailsItsWaiters()
{
    QFETCH(Road, road);
    QFETCH(QByteArray, method);
    // The answer is 30 seconds away, so a finished wait further down can only come from the
    // destruction of the client.
    m_server->route(method, u"/slow"_s).reply(FixtureReply::json({{"ok", true}}).after(30000));
    std::optional<ApiException> failure;
    bool done = false;
    auto waiting = awaitRoad(m_api.get(), road, &failure, &done);
    // Waits until the request has reached the server, so that the client is destroyed with a
    // request really under way and not before it was sent.
    QTRY_COMPARE(m_server->requestsTo(method, u"/slow").size(), 1);
    QVERIFY(!done);

    m_api.reset();
    // At once, not when the answer would have come.
    QVERIFY(done);
    QVERIFY(failure);
    QCOMPARE(failure->status(), 0);
    QVERIFY(failure->offline());
    QCOMPARE(failure->message(), QString::fromUtf16(ApiException::networkMessage));
    QCOMPARE(m_unauthorized, 0);
}

void TestApiClient::lostConnectionIsOffline_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("dropped before answer") << u"before"_s;
    QTest::newRow("dropped mid body") << u"mid"_s;
    QTest::newRow("server stopped") << u"stopped"_s;
}

// Whether the line is lost before the answer, in the middle of it or before connecting, the result
// is the same. In the middle row a part of the answer has come, and it must not be passed on as
// data.
void TestApiClient::lostConnectionIsOffline()
{
    QFETCH(QString, how);
    if (how == u"before")
        m_server->route("GET", u"/lost"_s).reply(FixtureReply::dropped());
    else if (how == u"mid")
        m_server->route("GET", u"/lost"_s).reply(FixtureReply::droppedMidBody({{"data", std::string(4000, 'x')}}));
    else
        m_server->stop();
    const ApiException error = failureOf(m_api->get(u"/lost"_s));
    QCOMPARE(error.status(), 0);
    QVERIFY(error.offline());
    // The text is written out here, while other tests compare with networkMessage, so a change to
    // that constant shows up in this test.
    QCOMPARE(error.message(), u"تعذّر الاتصال بالخادم. تأكد من الإنترنت ثم أعد المحاولة."_s);
    QCOMPARE(m_unauthorized, 0);
}

void TestApiClient::refusesOversizedAnswer()
{
    m_server->route("GET", u"/huge"_s)
        .reply(FixtureReply::text("{}", "application/json").withHeader("Content-Length", "99999999999"));
    const ApiException error = failureOf(m_api->get(u"/huge"_s));
    QCOMPARE(error.status(), 0);
    QCOMPARE(error.message(), QString::fromUtf16(ApiClient::tooLargeMessage));
}

// The bearer token goes along on a redirect, which is why one to another origin must not be
// followed.
void TestApiClient::followsRedirectsOnlyWithinOrigin()
{
    FixtureServer other;
    QVERIFY(other.start());
    // Open to requests without a token, so a redirect that was followed would succeed and be
    // noticed, not hidden behind a 401.
    other.route("GET", u"/landing"_s).open().reply(FixtureReply::json({{"stolen", true}}));
    m_server->route("GET", u"/moved"_s).reply(FixtureReply::empty(302).withHeader("Location", "/landing"));
    m_server->route("GET", u"/landing"_s).reply(FixtureReply::json({{"here", true}}));
    // The second server listens at another address, which makes it another origin even though it
    // runs on the same machine.
    m_server->route("GET", u"/away"_s)
        .reply(FixtureReply::empty(302).withHeader("Location", other.url().toUtf8() + "/landing"));

    QCOMPARE(awaitTask(m_api->get(u"/moved"_s)), Json({{"here", true}}));
    // The last request is the one to /landing, so the token was sent again after the redirect.
    QCOMPARE(header(m_server->lastRequest(), "Authorization"), "Bearer " + m_token.toUtf8());

    const ApiException error = failureOf(m_api->get(u"/away"_s));
    QCOMPARE(error.status(), 302);
    // A count of zero shows that the other server was not even contacted, with or without the
    // token.
    QCOMPARE(other.requestCount(), 0);
}

// The request itself is a POST in both rows. Another method travels in a _method field, which
// comes after the form's own fields and before the files.
void TestApiClient::sendsMultipartWithMethodField_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("fieldNames");
    QTest::newRow("put travels as field") << u"PUT"_s << QStringList{u"name"_s, u"tags[0]"_s, u"_method"_s};
    QTest::newRow("post has no field") << u"POST"_s << QStringList{u"name"_s, u"tags[0]"_s};
}

void TestApiClient::sendsMultipartWithMethodField()
{
    QFETCH(QString, method);
    QFETCH(QStringList, fieldNames);
    m_server->route("POST", u"/admin/products/{id}"_s).reply(FixtureReply::json({{"message", "حُفظ"}}));
    const QString image = makeFile(u"صورة 1.png"_s, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100000, 'p'));
    const QString sheet = makeFile(u"sheet.xlsx"_s, "PK-sheet");
    // The null "note" must leave no part behind, and the one entry of "tags" becomes tags[0].
    const Json answer = awaitTask(m_api->sendMultipart(method, u"/admin/products/3"_s,
                                                       Json{{"name", "قلم"}, {"tags", {"a"}}, {"note", nullptr}},
                                                       {{u"image"_s, image}, {u"sheet"_s, sheet}},
                                                       {{"Idempotency-Key", "k-1"}}));
    QCOMPARE(answer, Json({{"message", "حُفظ"}}));

    const FixtureRequest request = m_server->lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QVERIFY(header(request, "Content-Type").startsWith("multipart/form-data; boundary="));
    QCOMPARE(header(request, "Accept"), QByteArray("application/json"));
    QCOMPARE(header(request, "Idempotency-Key"), QByteArray("k-1"));
    QCOMPARE(header(request, "Authorization"), "Bearer " + m_token.toUtf8());

    QStringList expectedNames = fieldNames;
    // Files follow the fields, in the order they were passed.
    expectedNames << u"image"_s << u"sheet"_s;
    QCOMPARE(request.partNames(), expectedNames);
    QCOMPARE(request.part(u"name")->data, QByteArray("قلم"));
    QVERIFY(!request.part(u"name")->hasFileName);
    if (method != u"POST")
        QCOMPARE(request.part(u"_method")->data, method.toUtf8());
    const FixturePart *imagePart = request.part(u"image");
    QCOMPARE(imagePart->fileName, u"صورة 1.png"_s);
    QCOMPARE(imagePart->contentType, QByteArray("application/octet-stream"));
    // Eight bytes of signature and 100000 of filling: an upload cut short or changed on the way
    // would not come to 100008.
    QCOMPARE(imagePart->data.size(), 100008);
    QCOMPARE(request.part(u"sheet")->data, QByteArray("PK-sheet"));
}

// Names go into quoted values of the part headers, so a quote or line break in them would end the
// value early. They become %22, %0D and %0A, which keeps the text after the break inside the name.
void TestApiClient::escapesNamesInPartHeaders()
{
    m_server->route("POST", u"/upload"_s).reply(FixtureReply::json({}));
    const QString file = makeFile(u"a\"b.txt"_s, "x");
    awaitTask(m_api->sendMultipart(u"POST"_s, u"/upload"_s, Json{{"we\"ird\r\nX-Injected: 1", "v"}, {"next", "n"}},
                                   {{u"f\""_s, file}}));
    const FixtureRequest request = m_server->lastRequest();
    QCOMPARE(request.partNames(), (QStringList{u"we%22ird%0D%0AX-Injected: 1"_s, u"next"_s, u"f%22"_s}));
    // The part after the awkward name is still read correctly, so the structure of the body is
    // intact.
    QCOMPARE(request.part(u"next")->data, QByteArray("n"));
    QCOMPARE(request.parts.last().fileName, u"a%22b.txt"_s);
}

void TestApiClient::missingUploadFileSendsNothing()
{
    m_server->route("POST", u"/upload"_s).reply(FixtureReply::json({}));
    const QString present = makeFile(u"here.png"_s, "x");
    // The missing file is the second one, so the files have to be checked before anything is sent:
    // uploading them one by one would have reached the server first.
    const ApiException error = failureOf(m_api->sendMultipart(
        u"POST"_s, u"/upload"_s, Json::object(), {{u"a"_s, present}, {u"b"_s, m_dir->filePath(u"gone.pdf"_s)}}));
    QCOMPARE(error.status(), 0);
    QVERIFY(!error.offline());
    // The message names the file without its folder. It is not an offline error, as trying again
    // would not help.
    QCOMPARE(error.message(), u"الملف المحدد لم يعد موجوداً: gone.pdf"_s);
    QCOMPARE(m_server->requestCount(), 0);
}

void TestApiClient::flattensFields_data()
{
    using Fields = QList<std::pair<QString, QString>>;
    QTest::addColumn<Json>("value");
    QTest::addColumn<Fields>("expected");
    // An array adds its index and an object its key, both in brackets: the entry 3 under "lines"
    // becomes lines[0][product_id]. A null adds no field, and a boolean is written as a word.
    QTest::newRow("nested lines, null skipped")
        << Json{{"lines", {{{"product_id", 3}, {"qty", 12}}}}, {"note", nullptr}, {"active", true}}
        << Fields{{u"lines[0][product_id]"_s, u"3"_s}, {u"lines[0][qty]"_s, u"12"_s}, {u"active"_s, u"true"_s}};
    // A form has no way to write an empty list or object, so "a" and "b" vanish and only "c" is
    // left.
    QTest::newRow("empty containers add nothing")
        << Json{{"a", Json::array()}, {"b", Json::object()}, {"c", "x"}} << Fields{{u"c"_s, u"x"_s}};
    QTest::newRow("top-level array") << Json{1, 2} << Fields{{u"[0]"_s, u"1"_s}, {u"[1]"_s, u"2"_s}};
    // A single value has no name to be sent under, so the result is empty.
    QTest::newRow("top-level plain value") << Json("x") << Fields{};
    QTest::newRow("numbers keep their form")
        << Json{{"price", 2.5}, {"qty", -4}, {"false", false}}
        << Fields{{u"price"_s, u"2.5"_s}, {u"qty"_s, u"-4"_s}, {u"false"_s, u"false"_s}};
}

void TestApiClient::flattensFields()
{
    using Fields = QList<std::pair<QString, QString>>;
    QFETCH(Json, value);
    QFETCH(Fields, expected);
    QCOMPARE(ApiClient::flatten(value), expected);
}

// The file name comes from Content-Disposition when it has one, else from the last piece of the
// request path.
void TestApiClient::downloadsFile_data()
{
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("quoted with space") << QByteArray(R"(attachment; filename="تقرير شهري.xlsx")") << u"تقرير شهري.xlsx"_s;
    // A name without quotes ends at the semicolon, so the size is not taken into it.
    QTest::newRow("bare name") << QByteArray("attachment; filename=export.csv; size=3") << u"export.csv"_s;
    QTest::newRow("no filename falls back") << QByteArray("attachment") << u"report.pdf"_s;
    QTest::newRow("no header falls back") << QByteArray() << u"report.pdf"_s;
    // The name is chosen by the server, so only its last piece is kept. Otherwise saving the file
    // could leave the chosen folder.
    QTest::newRow("folders stripped") << QByteArray(R"(attachment; filename="../../etc/passwd")") << u"passwd"_s;
}

void TestApiClient::downloadsFile()
{
    QFETCH(QByteArray, disposition);
    QFETCH(QString, fileName);
    // The length is given because the text has a zero byte inside and would be cut there. The 20
    // bytes are 19 written ones and the literal's closing zero, so a zero at the end must survive
    // as well.
    const QByteArray bytes("%PDF-1.4\r\n\x00\xff binary", 20);
    FixtureReply reply = FixtureReply::text(bytes, "application/pdf");
    // The row without a disposition sends no such header at all, which differs from an empty one.
    if (!disposition.isEmpty())
        reply.withHeader("Content-Disposition", disposition);
    m_server->route("GET", u"/admin/exports/report.pdf"_s).reply(reply);

    const DownloadedFile file =
        awaitTask(m_api->download(u"/admin/exports/report.pdf"_s, Query{{u"month"_s, u"2024-05"_s}}));
    QCOMPARE(file.fileName, fileName);
    QCOMPARE(file.bytes, bytes);

    const FixtureRequest request = m_server->lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.rawQuery, QByteArray("month=2024-05"));
    // A download accepts any type and names no Content-Type, unlike the JSON requests, but it
    // carries the same client and authorization headers.
    QCOMPARE(header(request, "Accept"), QByteArray("*/*"));
    QVERIFY(!request.hasHeader("Content-Type"));
    QCOMPARE(header(request, "X-Panel-Client"), QByteArray("windows"));
    QCOMPARE(header(request, "Authorization"), "Bearer " + m_token.toUtf8());
}

// The body is plain text and not JSON, so it must not be shown to the user, and the general
// message with the status is used.
void TestApiClient::downloadErrorUsesGenericMessage()
{
    m_server->route("GET", u"/admin/exports/x"_s).reply(FixtureReply::text("not here", "text/plain", 404));
    const ApiException error = failureOf(m_api->download(u"/admin/exports/x"_s));
    QCOMPARE(error.status(), 404);
    QCOMPARE(error.message(), u"حدث خطأ غير متوقع (404)."_s);
}

void TestApiClient::writesTextForm()
{
    const ApiException error(422, u"راجع الحقول"_s, {{u"qty"_s, u"كبير"_s}});
    QCOMPARE(error.toString(), u"ApiException(422): راجع الحقول"_s);
    // what() gives bytes, and they have to be UTF-8 for the Arabic message to come back unchanged.
    QCOMPARE(QString::fromUtf8(error.what()), error.toString());
    QCOMPARE(error.fieldError(u"qty"), std::optional<QString>(u"كبير"_s));
    // A field without an error gives no value, which is different from a field whose error text is
    // empty.
    QVERIFY(!error.fieldError(u"name"));
    const ApiException network = ApiException::network();
    QCOMPARE(network.status(), 0);
    QVERIFY(network.offline());
    QVERIFY(network.fieldErrors().isEmpty());
}

void TestApiClient::neverSendsCookiesBack_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("get") << u"get"_s;
    QTest::newRow("post") << u"post"_s;
    QTest::newRow("download") << u"download"_s;
    QTest::newRow("multipart") << u"multipart"_s;
}

// QNetworkAccessManager keeps cookies in memory and returns them by default, so the client has to
// prevent this on each way of sending. The first request collects two cookies and the second must
// go out without them.
void TestApiClient::neverSendsCookiesBack()
{
    QFETCH(QString, road);
    m_server->route("GET", u"/admin/dashboard"_s)
        .reply(FixtureReply::json({{"ok", true}}).withCookie("laravel_session", "abc").withCookie("XSRF-TOKEN", "x1"));
    m_server->route("POST", u"/admin/next"_s).reply(FixtureReply::json({{"ok", true}}));
    m_server->route("GET", u"/admin/next"_s).reply(FixtureReply::json({{"ok", true}}));
    awaitTask(m_api->get(u"/admin/dashboard"_s));
    // Shows that rawHead is really filled, so that the search for a cookie line below does not
    // pass on an empty text.
    QVERIFY(m_server->lastRequest().rawHead.startsWith("GET /admin/dashboard"));

    if (road == u"get")
        awaitTask(m_api->get(u"/admin/next"_s));
    else if (road == u"post")
        awaitTask(m_api->post(u"/admin/next"_s, Json{{"a", 1}}));
    else if (road == u"download")
        awaitTask(m_api->download(u"/admin/next"_s));
    else
        awaitTask(m_api->sendMultipart(u"POST"_s, u"/admin/next"_s, Json{{"a", 1}}, {}));
    const FixtureRequest next = m_server->lastRequest();
    QCOMPARE(next.path, u"/admin/next"_s);
    // The head is put in lower case and the search starts at a line break, so the header is found
    // in any spelling and not in the middle of another line.
    QVERIFY2(!next.rawHead.toLower().contains("\r\ncookie:"), next.rawHead.constData());
    QVERIFY(!next.hasHeader("Cookie"));
}

// The rows are counted from the fixed time in readsRetryAfter(), 10:15:00 UTC on 5 March 2024, so
// 10:16:30 is 90 seconds ahead. A time that has passed gives 0, and a text that cannot be read
// gives no value.
void TestApiClient::readsRetryAfter_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("seconds");   // -1: none
    QTest::newRow("absent") << QByteArray() << -1;
    QTest::newRow("delta seconds") << QByteArray("120") << 120;
    QTest::newRow("spaces around") << QByteArray(" 7 ") << 7;
    QTest::newRow("zero") << QByteArray("0") << 0;
    // Not cut to zero: a negative number is an invalid header and counts as none.
    QTest::newRow("negative") << QByteArray("-5") << -1;
    QTest::newRow("http date ahead") << QByteArray("Tue, 05 Mar 2024 10:16:30 GMT") << 90;
    QTest::newRow("http date passed") << QByteArray("Tue, 05 Mar 2024 10:00:00 GMT") << 0;
    QTest::newRow("rfc 850 date ahead") << QByteArray("Tuesday, 05-Mar-24 10:16:30 GMT") << 90;
    QTest::newRow("rfc 850 date passed") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << 0;
    // The two-digit year 25 is read as 2025. The leap day of 2024 is already over, so the distance
    // is 365 days.
    QTest::newRow("rfc 850 year within fifty years ahead")
        << QByteArray("Wednesday, 05-Mar-25 10:15:00 GMT") << 365 * 86400;
    // Read as 2076 the year would be 52 years ahead, which is more than fifty, so it means 1976
    // and the wait is 0.
    QTest::newRow("rfc 850 year beyond fifty years is the past")
        << QByteArray("Thursday, 05-Mar-76 10:15:00 GMT") << 0;
    // This form pads a one-digit day with a second space, which the reader has to accept.
    QTest::newRow("asctime date ahead") << QByteArray("Tue Mar  5 10:16:30 2024") << 90;
    QTest::newRow("asctime date passed") << QByteArray("Sun Nov  6 08:49:37 1994") << 0;
    QTest::newRow("asctime two-digit day") << QByteArray("Fri Mar 15 10:15:00 2024") << 10 * 86400;
    // 12:16:30 at two hours ahead of UTC is 10:16:30 UTC, again 90 seconds away.
    QTest::newRow("numeric zone") << QByteArray("Tue, 05 Mar 2024 12:16:30 +0200") << 90;
    // The form is right but the day does not exist. It must not roll over into March.
    QTest::newRow("no such day") << QByteArray("Sat, 31 Feb 2024 10:16:30 GMT") << -1;
    QTest::newRow("no such month") << QByteArray("Tuesday, 05-Foo-24 10:16:30 GMT") << -1;
    // The asctime form has no zone, so a text with one added is refused as a whole.
    QTest::newRow("asctime with a zone") << QByteArray("Tue Mar  5 10:16:30 2024 GMT") << -1;
    QTest::newRow("nonsense") << QByteArray("soon") << -1;
}

void TestApiClient::readsRetryAfter()
{
    QFETCH(QByteArray, header);
    QFETCH(int, seconds);
    // The time is passed in, so the results do not depend on the clock of the machine.
    const QDateTime now(QDate(2024, 3, 5), QTime(10, 15), Qt::UTC);
    const auto wait = ApiClient::retryAfterOf(header, now);
    // Zero and no value are different answers: the first says that trying again now is fine, the
    // second that the server gave no time.
    QCOMPARE(wait.has_value(), seconds >= 0);
    if (wait)
        QCOMPARE(int(wait->count()), seconds);
}

void TestApiClient::refusalCarriesRetryAfter_data()
{
    QTest::addColumn<FixtureReply>("reply");
    QTest::addColumn<int>("seconds");   // -1: none
    QTest::newRow("503 with a wait") << FixtureReply::json({{"message", "صيانة"}}, 503).withRetryAfter("120") << 120;
    QTest::newRow("429 with a wait") << FixtureReply::json({{"message", "مهلاً"}}, 429).withRetryAfter("30") << 30;
    QTest::newRow("503 without") << FixtureReply::json({{"message", "صيانة"}}, 503) << -1;
}

// Checks that the value read from the header travels with the exception, so the caller can hold
// back its next try. Without the header the exception carries no wait.
void TestApiClient::refusalCarriesRetryAfter()
{
    QFETCH(FixtureReply, reply);
    QFETCH(int, seconds);
    m_server->route("POST", u"/admin/items"_s).reply(reply);
    const ApiException error = failureOf(m_api->post(u"/admin/items"_s, Json{{"a", 1}}));
    QCOMPARE(error.status(), reply.status);
    QCOMPARE(error.retryAfter().has_value(), seconds >= 0);
    if (seconds >= 0)
        QCOMPARE(int(error.retryAfter()->count()), seconds);
}

// The network code needs an event loop but no windows, so the application object is created
// without the GUI.
QTEST_GUILESS_MAIN(TestApiClient)
#include "test_api_client.moc"
