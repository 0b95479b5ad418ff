#pragma once

#include <functional>
#include <list>
#include <memory>
#include <utility>

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "models/json.h"

class DemoRecords;
class QTcpServer;
class QTcpSocket;

using FixtureHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One part of a multipart/form-data body, names as they stood in its header.
struct FixturePart {
    QString name;
    QString fileName;
    bool hasFileName = false;
    QByteArray contentType;
    QByteArray data;
};

// A request as it reached the server.
struct FixtureRequest {
    QByteArray method;
    QByteArray rawHead;                // request line and header lines exactly as received, up to the blank line
    QByteArray rawPath;                // as on the request line
    QString path;                      // percent-decoded
    QByteArray rawQuery;               // as on the request line, without "?"; empty when none
    bool hasQuery = false;             // a "?" stood on the request line
    FixtureHeaders headers;            // arrival order, names as sent
    QByteArray body;                   // chunked bodies already joined
    QList<FixturePart> parts;          // filled for multipart/form-data bodies
    QHash<QString, QString> params;    // "{name}" segments of the matched route
    bool replayed = false;             // answered from the Idempotency-Key record

    // First header of that name, case-insensitive; a null array when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    QList<QByteArray> headerNames() const;
    // The body as JSON; null when it is not JSON.
    Json json() const;
    // The first part of that name, or nullptr.
    const FixturePart *part(QStringView name) const;
    // Names of all parts in order.
    QStringList partNames() const;
};

struct FixtureReply {
    enum class Drop { none, beforeAnswer, midBody };

    int status = 200;
    QByteArray body;
    FixtureHeaders headers;            // Content-Length is added unless given
    int delayMs = 0;
    bool holdHeaders = false;          // never answers; the connection stays open
    Drop drop = Drop::none;
    enum class Body { whole, held, endless };
    Body bodyMode = Body::whole;       // held: the head announces a body that never comes

    static FixtureReply json(const Json &body, int status = 200);
    static FixtureReply text(QByteArray body, QByteArray contentType, int status = 200);
    static FixtureReply empty(int status = 204);
    static FixtureReply held();
    static FixtureReply dropped();
    // Headers and half the body go out, then the connection closes.
    static FixtureReply droppedMidBody(const Json &body);
    // The status line and headers, announcing a body of 1 MiB that never comes; the connection stays.
    static FixtureReply headersOnly(int status = 200);
    // The status line and headers, then a chunked body without end, as fast as the client takes it.
    static FixtureReply endless(int status = 200);

    FixtureReply &withHeader(QByteArray name, QByteArray value);
    // One more "Set-Cookie" line (several may go out): name=value; Path=/; HttpOnly.
    FixtureReply &withCookie(QByteArray name, QByteArray value);
    // "Retry-After" as given: delta-seconds ("120") or an HTTP date.
    FixtureReply &withRetryAfter(QByteArray value);
    FixtureReply &after(int ms);
};

using FixtureHandler = std::function<FixtureReply(const FixtureRequest &)>;
// Changes a route's answer before it goes out (a test that damages what the server says).
using FixtureAnswerFilter = std::function<void(const FixtureRequest &, FixtureReply &)>;

// A route: method and pattern ("/admin/products/{id}"), what it answers, how often it ran.
// Runs on the server's thread; a handler must not block.
class FixtureRoute {
public:
    FixtureRoute(QByteArray method, QString pattern);
    // One answer for every call.
    FixtureRoute &reply(FixtureReply reply);
    // Successive calls take successive answers; the last one repeats.
    FixtureRoute &replies(QList<FixtureReply> replies);
    // Computes the answer; wins over reply()/replies().
    FixtureRoute &handle(FixtureHandler handler);
    // Reachable without a bearer token.
    FixtureRoute &open(bool open = true);
    // Read from a data folder: an answer of success changes the folder's records.
    FixtureRoute &fromData(bool loaded = true);
    bool isFromData() const { return m_fromData; }
    // What an answer of success does to a list when the path alone does not say
    // it: {"list": "subscribers", "does": "create", "fill": {...}} (tests/fixtures/README.md).
    FixtureRoute &changes(Json change);
    const Json &change() const { return m_change; }

    int hits() const { return m_hits; }
    bool matches(const QByteArray &method, const QList<QString> &segments, QHash<QString, QString> *params) const;
    bool isOpen() const { return m_open; }
    FixtureReply answer(const FixtureRequest &request);

private:
    QByteArray m_method;
    QList<QString> m_segments;
    QList<FixtureReply> m_replies{FixtureReply::json(Json::object())};
    FixtureHandler m_handler;
    bool m_open = false;
    bool m_fromData = false;
    Json m_change;
    int m_hits = 0;
};

// A REST server on 127.0.0.1 for tests and the demo run. Answers from routes added in code or
// loaded from a data folder (see tests/fixtures/README.md), signs in the demo administrator and
// checks the bearer token, records every request, replays the first answer that ended a change
// (2xx, or a 4xx other than 401, 408 and 429) for a repeated Idempotency-Key. Everything runs
// on the thread that owns it, driven by its event loop.
class FixtureServer : public QObject {
    Q_OBJECT
public:
    explicit FixtureServer(QObject *parent = nullptr);
    ~FixtureServer() override;

    // Listens on 127.0.0.1. Port 0 lets the system choose on the first start and reuses the
    // port of the previous start afterwards, so stop() and start() play a server going away.
    bool start(quint16 port = 0);
    // Closes the listener and every open connection; routes, tokens and records stay.
    void stop();
    bool isListening() const;
    quint16 port() const { return m_port; }
    QString url() const;

    // Reads admin.json and every routes/*.json of a data folder. Returns false with a reason.
    bool loadFixtures(const QString &dir, QString *error = nullptr);
    // Before loadFixtures: the dates of a data folder whose admin.json says the day it was
    // written for ("asOf") move by as many days as lie between that day and `today`, so the
    // demo reads as of the day it runs (a subscription ending next month still does). Dates
    // are the texts that are a date ("2026-12-15"), a date and time, or a month ("2026-12").
    void moveDatesTo(QDate today) { m_today = today; }

    // Routes added later win over earlier ones with the same method and pattern.
    // The reference stays valid for the server's lifetime.
    FixtureRoute &route(QByteArray method, QString pattern);

    // Forgets every route added in code or loaded; the built-in sign-in routes stay. A
    // rig calls it as it tears down, before the last turns of the event loop: a route may
    // hold the variables of a test function that has returned.
    void dropRoutes() { m_routes.clear(); }

    // The demo administrator of POST /api/panel/login and GET /api/panel/me.
    void setAdmin(QString email, QString password, Json record);
    // Another administrator who may sign in (a company's staff beside the
    // operator); /api/panel/me answers each token with its own administrator.
    void addAdmin(QString email, QString password, Json record);
    const Json &adminRecord() const { return m_adminRecord; }
    QString adminEmail() const { return m_adminEmail; }
    QString adminPassword() const { return m_adminPassword; }
    // A valid bearer token without a sign-in request.
    QString issueToken();
    void revokeTokens();
    bool isValidToken(const QString &token) const { return m_tokens.contains(token); }
    // Keeps the sessions in a file, so that a demo server stopped and started again (to play
    // going offline) still knows the tokens it gave: read now when the file exists, written
    // whenever a session starts or ends. Returns false with a reason when the file cannot be
    // read. The file holds the demo's bearer tokens: it is made readable by its owner only.
    // The changes made to the data folder's records live as long: they are kept in the same
    // file and laid over the folder's lists whether the folder is loaded before or after.
    bool keepSessionsIn(QString path, QString *error = nullptr);

    // Every answer a route gives from now on passes through the filter before it is sent
    // (a replay for a repeated Idempotency-Key sends what was sent the first time);
    // an empty filter sends the answers as they are.
    void setAnswerFilter(FixtureAnswerFilter filter) { m_answerFilter = std::move(filter); }

    // The records of the loaded data folders (tests/fixtures/README.md).
    const DemoRecords &records() const { return *m_records; }

    const QList<FixtureRequest> &requests() const { return m_requests; }
    QList<FixtureRequest> requestsTo(QByteArrayView method, QStringView path) const;
    // The last request; a default one when none came.
    FixtureRequest lastRequest() const;
    int requestCount() const { return int(m_requests.size()); }
    void clearRequests() { m_requests.clear(); }

    // Endless answers still being written, and the bytes they have written so far.
    int openStreams() const { return int(m_streaming.size()); }
    qint64 streamedBytes() const { return m_streamedBytes; }

signals:
    // A request was recorded (before its answer goes out).
    void requestReceived();

private:
    struct Connection;
    void accept();
    void readFrom(QTcpSocket *socket);
    void process(QTcpSocket *socket);
    void dispatch(QTcpSocket *socket, FixtureRequest request);
    void respond(QTcpSocket *socket, const FixtureReply &reply);
    void stream(QTcpSocket *socket);
    void addBuiltInRoutes();
    FixtureReply signIn(const FixtureRequest &request);
    // The record of the administrator whose token the request carries.
    const Json &adminFor(const FixtureRequest &request) const;
    void saveSessions() const;

    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    QHash<QTcpSocket *, Connection *> m_connections;
    std::list<FixtureRoute> m_routes;
    QList<FixtureRequest> m_requests;
    QHash<QByteArray, FixtureReply> m_idempotent;
    QSet<QString> m_tokens;
    FixtureAnswerFilter m_answerFilter;
    QSet<QTcpSocket *> m_streaming;
    qint64 m_streamedBytes = 0;
    struct OtherAdmin {
        QString email;
        QString password;
        Json record;
    };
    QList<OtherAdmin> m_otherAdmins;
    QHash<QString, qsizetype> m_tokenOwners;   // token -> index in m_otherAdmins
    QString m_adminEmail;
    QString m_adminPassword;
    Json m_adminRecord = Json::object();
    QString m_sessionFile;
    QDate m_today;
    qint64 m_dayShift = 0;
    QDate m_asOf;          // the day the data folder is written for
    std::shared_ptr<DemoRecords> m_records;
    Json m_savedRecords;   // read from the session file before a folder's lists were known
};
