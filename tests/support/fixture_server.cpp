/*
 * Runs a small HTTP/1.1 server on the local address that answers from scripted routes. Bytes go
 * from accept() through readFrom() into a buffer per connection; process() cuts one request out of
 * it, dispatch() finds the route, checks the token and gets a reply, and respond() writes it and
 * frees the connection for its next request. Routes come from code or from a data folder, where
 * loadFixtures() registers the record lists first and then the answers worked out from them.
 * Tokens and changed records go to a session file once keepSessionsIn() has named one.
 */
#include "fixture_server.h"

#include "demo_records.h"

#include <algorithm>
#include <map>

#include <QUrlQuery>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Answers a server honouring Idempotency-Key keeps for a repeat: success and the
// refusals the panel takes as final. "Try later" (408, 429), "sign in again" (401)
// and server errors leave the change undone.
bool endsTheChange(int status)
{
    if (status >= 200 && status < 300)
        return true;
    // Examples: 422 and 404 end the change, so a repeat with the same key gets the stored answer;
    // 429, 302 and 503 do not, so the repeat runs the route again.
    return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429;
}

// Splits before decoding, so an encoded slash (%2F) stays inside its segment. Empty segments are
// dropped, which makes "/api//x/" equal to "api/x". Route patterns and request paths both pass
// through here, so they compare alike.
QList<QString> splitPath(const QByteArray &rawPath)
{
    QList<QString> segments;
    for (const QByteArray &segment : rawPath.split('/')) {
        if (!segment.isEmpty())
            segments.append(QUrl::fromPercentEncoding(segment));
    }
    return segments;
}

// A status that is not listed still gets a phrase, so the status line keeps its three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 419: return "Page Expired";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Parameters of a header value such as `form-data; name="a"; filename="b"`. Quoted strings may
// hold ";" and backslash escapes.
QHash<QByteArray, QByteArray> headerParams(const QByteArray &value)
{
    QHash<QByteArray, QByteArray> params;
    // What stands before the first ";" is the main value and is skipped. Without a ";" the index
    // is -1 and the result is empty.
    int i = value.indexOf(';');
    while (i >= 0 && i < value.size()) {
        ++i;
        while (i < value.size() && value[i] == ' ')
            ++i;
        const int eq = value.indexOf('=', i);
        // A piece without "=" ends the reading; the parameters found so far are kept.
        if (eq < 0)
            break;
        const QByteArray name = value.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        QByteArray param;
        if (i < value.size() && value[i] == '"') {
            ++i;
            while (i < value.size() && value[i] != '"') {
                // The backslash is dropped and the character after it is taken as it is, so an
                // escaped quote does not end the string.
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                param.append(value[i]);
                ++i;
            }
            // The search for the next ";" starts at the closing quote, so a ";" inside the quotes
            // never splits the value. When there is none, -1 ends the loop.
            i = value.indexOf(';', i);
        } else {
            const int end = value.indexOf(';', i);
            param = value.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end;
        }
        // Names are stored in lower case, and a repeated name keeps its last value.
        params.insert(name, param);
    }
    return params;
}

QList<FixturePart> multipartParts(const QByteArray &contentType, const QByteArray &body)
{
    QList<FixturePart> parts;
    // Without a boundary the body cannot be divided, and the request simply has no parts.
    const QByteArray boundary = headerParams(contentType).value("boundary");
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    int at = body.indexOf(delimiter);
    while (at >= 0) {
        int start = at + int(delimiter.size());
        // A delimiter followed by "--" is the closing one.
        if (body.mid(start, 2) == "--")
            break;
        start += 2;   // CRLF after the delimiter
        // The line break before a delimiter belongs to the delimiter, so it is searched for
        // together with it and does not end up in the part's data. A part whose closing delimiter
        // is absent is not reported.
        const int next = body.indexOf("\r\n" + delimiter, start);
        if (next < 0)
            break;
        const QByteArray raw = body.mid(start, next - start);
        // The first blank line parts the headers from the data; later blank lines belong to the
        // data. A part without one is read as headers only.
        const int split = raw.indexOf("\r\n\r\n");
        FixturePart part;
        const QByteArray head = split < 0 ? raw : raw.left(split);
        part.data = split < 0 ? QByteArray() : raw.mid(split + 4);
        for (const QByteArray &line : head.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                const auto params = headerParams(value);
                part.name = QString::fromUtf8(params.value("name"));
                // The flag tells a file part sent with an empty name from a plain field, which has
                // no "filename" at all.
                if (params.contains("filename")) {
                    part.hasFileName = true;
                    part.fileName = QString::fromUtf8(params.value("filename"));
                }
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        parts.append(part);
        // Steps over the line break only, so that the position is again that of a delimiter, as
        // the loop expects.
        at = next + 2;
    }
    return parts;
}

QString randomHex()
{
    // Not padded with zeros, so the text has at most 16 digits and may have fewer.
    return QString::number(QRandomGenerator::global()->generate64(), 16);
}

// Moves every date text of an answer by `days`: "2026-12-15", with a time after
// it ("2026-12-15 10:30:00", "2026-12-15T10:30:00.000Z"), or a month ("2026-12"),
// which moves with the day it holds. Other texts, dates inside words among them,
// stay as written.
void moveDates(Json &value, qint64 days)
{
    // Walks the values of objects and arrays to their full depth. The member names of an object
    // are left alone, even when they look like dates.
    if (value.is_object() || value.is_array()) {
        for (Json &item : value)
            moveDates(item, days);
        return;
    }
    if (!value.is_string())
        return;
    const std::string &text = value.get_ref<const std::string &>();
    // Checks the length as it goes, so a text that is too short answers false instead of being
    // read past its end.
    const auto digits = [&text](size_t from, size_t count) {
        for (size_t i = from; i < from + count; ++i)
            if (i >= text.size() || text[i] < '0' || text[i] > '9')
                return false;
        return true;
    };
    if (text.size() < 7 || !digits(0, 4) || text[4] != '-' || !digits(5, 2))
        return;
    if (text.size() == 7) {
        // A bare month stands for its 15th day. Moved by 10 days, "2026-12" becomes 2026-12-25 and
        // stays "2026-12"; moved by 20 it becomes 2027-01-04 and is written "2027-01".
        const QDate month(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), 15);
        if (month.isValid())
            value = month.addDays(days).toString(u"yyyy-MM"_s).toStdString();
        return;
    }
    if (text.size() < 10 || text[7] != '-' || !digits(8, 2))
        return;
    const std::string rest = text.substr(10);
    if (!rest.empty() && (rest[0] != ' ' && rest[0] != 'T'))
        return;
    // After the day only characters of a time or a zone may follow; "2026-12-15 report" therefore
    // stays as written. The time itself is carried over unchanged, since only whole days are
    // added.
    if (rest.find_first_not_of("0123456789:.TZ+- ") != std::string::npos)
        return;
    const QDate day = QDate::fromString(QString::fromStdString(text.substr(0, 10)), Qt::ISODate);
    // A day that the calendar does not have, such as "2026-02-30", is left as written.
    if (day.isValid())
        value = day.addDays(days).toString(Qt::ISODate).toStdString() + rest;
}

std::optional<Json> readJsonFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"cannot read "_s + path;
        return std::nullopt;
    }
    // The last argument turns exceptions off: a text that is not JSON comes back as a discarded
    // value, which is checked next. The caller may pass a null error when it does not need the
    // reason.
    Json value = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (value.is_discarded()) {
        if (error)
            *error = u"not JSON: "_s + path;
        return std::nullopt;
    }
    return value;
}

} // namespace

// ---------------------------------------------------------------- FixtureRequest

QByteArray FixtureRequest::header(QByteArrayView name) const
{
    // The names are compared without regard to case and the first match wins. A missing header and
    // an empty one both give an empty value; hasHeader() tells them apart.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool FixtureRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QByteArray> FixtureRequest::headerNames() const
{
    // The names keep the spelling and order they were sent in, repeats included.
    QList<QByteArray> names;
    for (const auto &entry : headers)
        names.append(entry.first);
    return names;
}

Json FixtureRequest::json() const
{
    Json value = Json::parse(body.toStdString(), nullptr, false);
    // A body that is not JSON, an empty one included, reads as null, so callers can test the type
    // instead of catching an exception.
    return value.is_discarded() ? Json() : value;
}

// The pointer leads into this request's own list, so it is good only while the request lives and
// its parts stay unchanged. When several parts share a name, the first is given.
const FixturePart *FixtureRequest::part(QStringView name) const
{
    for (const FixturePart &p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

QStringList FixtureRequest::partNames() const
{
    QStringList names;
    for (const FixturePart &p : parts)
        names.append(p.name);
    return names;
}

// ---------------------------------------------------------------- FixtureReply

FixtureReply FixtureReply::json(const Json &body, int status)
{
    FixtureReply reply;
    reply.status = status;
    reply.body = QByteArray::fromStdString(body.dump());
    reply.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    return reply;
}

FixtureReply FixtureReply::text(QByteArray body, QByteArray contentType, int status)
{
    FixtureReply reply;
    reply.status = status;
    reply.body = std::move(body);
    // An empty content type leaves the header out altogether rather than sending it blank.
    if (!contentType.isEmpty())
        reply.headers.append({QByteArray("Content-Type"), contentType});
    return reply;
}

FixtureReply FixtureReply::empty(int status)
{
    FixtureReply reply;
    reply.status = status;
    return reply;
}

FixtureReply FixtureReply::held()
{
    FixtureReply reply;
    // dispatch() returns before writing anything for such a reply, and the connection stays busy,
    // so the client is left waiting for a status line.
    reply.holdHeaders = true;
    return reply;
}

FixtureReply FixtureReply::dropped()
{
    FixtureReply reply;
    reply.drop = Drop::beforeAnswer;
    return reply;
}

FixtureReply FixtureReply::droppedMidBody(const Json &body)
{
    // respond() announces the full length and then sends half the body, so the client can tell
    // that the answer was cut off.
    FixtureReply reply = json(body);
    reply.drop = Drop::midBody;
    return reply;
}

FixtureReply FixtureReply::headersOnly(int status)
{
    FixtureReply reply = empty(status);
    // The status and headers arrive, with a length announced, but no byte of the body follows.
    reply.bodyMode = Body::held;
    return reply;
}

FixtureReply FixtureReply::endless(int status)
{
    FixtureReply reply = text({}, "application/json", status);
    // respond() hands the connection to stream(), which goes on writing chunks for as long as the
    // client stays connected.
    reply.bodyMode = Body::endless;
    return reply;
}

FixtureReply &FixtureReply::withHeader(QByteArray name, QByteArray value)
{
    // Replaces a header of the same name, whatever its case, instead of adding a second one. The
    // data folder's answers rely on this to put their own Content-Type over the one a reply was
    // made with.
    for (auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = std::move(value);
            return *this;
        }
    }
    headers.append({std::move(name), std::move(value)});
    return *this;
}

FixtureReply &FixtureReply::withCookie(QByteArray name, QByteArray value)
{
    // Appended directly, not through withHeader(), because each cookie needs a Set-Cookie header
    // of its own and a second cookie would otherwise replace the first.
    headers.append({QByteArray("Set-Cookie"), name + '=' + value + "; Path=/; HttpOnly"});
    return *this;
}

FixtureReply &FixtureReply::withRetryAfter(QByteArray value)
{
    return withHeader("Retry-After", std::move(value));
}

FixtureReply &FixtureReply::after(int ms)
{
    // The wait is counted from the moment dispatch() has the reply, not from the arrival of the
    // first byte.
    delayMs = ms;
    return *this;
}

// ---------------------------------------------------------------- FixtureRoute

FixtureRoute::FixtureRoute(QByteArray method, QString pattern)
    : m_method(method.toUpper()), m_segments(splitPath(pattern.toUtf8()))
{
}

FixtureRoute &FixtureRoute::reply(FixtureReply reply)
{
    // Replaces the whole list, so this one reply answers every call unless a handler is set.
    m_replies = {std::move(reply)};
    return *this;
}

FixtureRoute &FixtureRoute::replies(QList<FixtureReply> replies)
{
    // An empty list is ignored, because answer() picks the entry at size - 1 at the latest and
    // needs at least one.
    if (!replies.isEmpty())
        m_replies = std::move(replies);
    return *this;
}

FixtureRoute &FixtureRoute::handle(FixtureHandler handler)
{
    // Once set, the handler takes precedence over the listed replies in answer().
    m_handler = std::move(handler);
    return *this;
}

FixtureRoute &FixtureRoute::open(bool open)
{
    // An open route is answered without a bearer token; dispatch() refuses the others with 401
    // when the token is not known.
    m_open = open;
    return *this;
}

FixtureRoute &FixtureRoute::changes(Json change)
{
    // Kept as data here; dispatch() passes it to DemoRecords::apply() once the route has accepted
    // a request.
    m_change = std::move(change);
    return *this;
}

FixtureRoute &FixtureRoute::fromData(bool loaded)
{
    // Only routes marked this way change the records; a route that a test adds for itself leaves
    // them alone.
    m_fromData = loaded;
    return *this;
}

bool FixtureRoute::matches(const QByteArray &method, const QList<QString> &segments,
                           QHash<QString, QString> *params) const
{
    // The number of segments must agree, so a placeholder stands for exactly one segment:
    // "/items/{id}" matches "/items/7" but not "/items/7/edit".
    if (method != m_method || segments.size() != m_segments.size())
        return false;
    // Collected apart and handed over only on a full match, so a route that fails halfway leaves
    // the caller's parameters as they were. dispatch() passes the same ones to route after route.
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &pattern = m_segments[i];
        // The length check makes a bare "{}" a literal segment, since it has no name to store a
        // value under.
        if (pattern.size() > 2 && pattern.startsWith(u'{') && pattern.endsWith(u'}'))
            found.insert(pattern.mid(1, pattern.size() - 2), segments[i]);
        else if (pattern != segments[i])
            return false;
    }
    if (params)
        *params = std::move(found);
    return true;
}

FixtureReply FixtureRoute::answer(const FixtureRequest &request)
{
    // Counted for handlers as well, before the answer is chosen.
    const int call = m_hits++;
    if (m_handler)
        return m_handler(request);
    // The last reply repeats once the list is used up: with three replies, calls 0, 1, 2 and 3 get
    // entries 0, 1, 2 and 2.
    return m_replies[std::min<qsizetype>(call, m_replies.size() - 1)];
}

// ---------------------------------------------------------------- FixtureServer

struct FixtureServer::Connection {
    // Received bytes that process() has not used yet: part of a request, or requests that arrived
    // while an earlier one was being answered.
    QByteArray buffer;
    bool busy = false;   // one request at a time per connection, as HTTP/1.1 without pipelining
};

FixtureServer::FixtureServer(QObject *parent) : QObject(parent), m_records(std::make_shared<DemoRecords>())
{
    // Registered first so that later routes for the same path override them, as dispatch()
    // searches from the newest to the oldest.
    addBuiltInRoutes();
}

FixtureServer::~FixtureServer()
{
    stop();
}

bool FixtureServer::start(quint16 port)
{
    // Starting again while listening changes nothing, not even when another port is asked for.
    if (isListening())
        return true;
    delete m_server;
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &FixtureServer::accept);
    // Without a port the one of the previous start is used again, so a stopped server comes back
    // at the same URL. If that is 0 too, the system picks a free port, which is read back below.
    if (!m_server->listen(QHostAddress::LocalHost, port ? port : m_port))
        return false;
    m_port = m_server->serverPort();
    return true;
}

void FixtureServer::stop()
{
    if (m_server)
        m_server->close();
    m_streaming.clear();
    // A copy of the keys, because the loop takes entries out of the map.
    const auto sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets) {
        delete m_connections.take(socket);
        // The handlers set in accept() are cut off before abort(), which can emit disconnected();
        // the connection's entry is already gone by then, and the clean-up is done here.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool FixtureServer::isListening() const
{
    return m_server && m_server->isListening();
}

QString FixtureServer::url() const
{
    return u"http://127.0.0.1:"_s + QString::number(m_port);
}

FixtureRoute &FixtureServer::route(QByteArray method, QString pattern)
{
    // The newest route that matches wins, so adding one for an existing method and path replaces
    // that answer without removing anything.
    m_routes.emplace_back(std::move(method), std::move(pattern));
    return m_routes.back();
}

void FixtureServer::addAdmin(QString email, QString password, Json record)
{
    // The place in this list is what m_tokenOwners stores for a token, so entries may be appended
    // but must not be moved while tokens are in use.
    m_otherAdmins.append({std::move(email), std::move(password), std::move(record)});
}

void FixtureServer::setAdmin(QString email, QString password, Json record)
{
    // The main administrator has no entry in m_tokenOwners: a token without an owner belongs to
    // this record.
    m_adminEmail = std::move(email);
    m_adminPassword = std::move(password);
    m_adminRecord = std::move(record);
}

QString FixtureServer::issueToken()
{
    const QString token = u"fixture-"_s + randomHex() + randomHex();
    // Two random numbers are joined to one text. The token has no owner yet; signIn() adds one for
    // the other administrators.
    m_tokens.insert(token);
    saveSessions();
    return token;
}

void FixtureServer::revokeTokens()
{
    // Both containers are cleared together, as the owners are keyed by token. The next request to
    // a route that is not open gets a 401.
    m_tokens.clear();
    m_tokenOwners.clear();
    saveSessions();
}

bool FixtureServer::keepSessionsIn(QString path, QString *error)
{
    m_sessionFile = std::move(path);
    // No file yet means no earlier sessions, which is not an error. The path is already stored, so
    // the first save creates the file.
    if (!QFile::exists(m_sessionFile))
        return true;
    const auto saved = readJsonFile(m_sessionFile, error);
    if (!saved || !saved->is_object()) {
        if (error && error->isEmpty())
            *error = u"the session file is not a JSON object: "_s + m_sessionFile;
        return false;
    }
    // The records' changes: restored now when the lists are known, else as they are loaded.
    m_savedRecords = saved->value("records", Json());
    // Restoring needs the lists to be registered. If they are not, the changes wait in
    // m_savedRecords until loadFixtures() has added them; clearing the value keeps them from being
    // applied a second time.
    if (!m_records->lists().empty() && !m_savedRecords.is_null()) {
        m_records->restore(m_savedRecords);
        m_savedRecords = Json();
    }
    for (const Json &session : saved->value("sessions", Json::array())) {
        // An entry without a text token is passed over, and the rest are still read.
        if (!session.is_object() || !session.value("token", Json()).is_string())
            continue;
        const QString token = QString::fromStdString(session["token"].get<std::string>());
        m_tokens.insert(token);
        // The owner is kept by e-mail, not by place, so that a reordered admin.json
        // never hands a session to another administrator.
        const std::string email = session.value("email", std::string());
        // Turns the e-mail back into a place in the list, so the other administrators have to be
        // registered before this runs. No match leaves the token without an owner entry, as for
        // the main administrator.
        for (qsizetype i = 0; i < m_otherAdmins.size(); ++i) {
            if (m_otherAdmins[i].email.toStdString() == email)
                m_tokenOwners.insert(token, i);
        }
    }
    return true;
}

void FixtureServer::saveSessions() const
{
    if (m_sessionFile.isEmpty())
        return;
    Json sessions = Json::array();
    for (const QString &token : m_tokens) {
        const auto owner = m_tokenOwners.constFind(token);
        // A token without an owner entry is saved under the main administrator's e-mail. The place
        // is checked against the list's size before it is used.
        const QString email = owner != m_tokenOwners.cend() && *owner < m_otherAdmins.size()
            ? m_otherAdmins[*owner].email : m_adminEmail;
        sessions.push_back({{"token", token.toStdString()}, {"email", email.toStdString()}});
    }
    // The text goes to a temporary file that takes the old one's place only at commit(), so a
    // write that is interrupted leaves the previous sessions readable.
    QSaveFile file(m_sessionFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // The tokens inside let their holder sign in, so only the owner of the file may read or write
    // it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Json kept = {{"sessions", sessions}};
    // Left out when no row differs from the files, so the member appears only when there is
    // something to restore.
    if (const Json changes = m_records->changes(); !changes.empty())
        kept["records"] = changes;
    const std::string text = kept.dump(2);
    file.write(text.data(), qint64(text.size()));
    file.commit();
}

QList<FixtureRequest> FixtureServer::requestsTo(QByteArrayView method, QStringView path) const
{
    QList<FixtureRequest> found;
    for (const FixtureRequest &request : m_requests) {
        // Compares the decoded path without its query and needs an exact match; the result is in
        // the order of arrival.
        if (request.method == method && request.path == path)
            found.append(request);
    }
    return found;
}

FixtureRequest FixtureServer::lastRequest() const
{
    return m_requests.isEmpty() ? FixtureRequest() : m_requests.last();
}

const Json &FixtureServer::adminFor(const FixtureRequest &request) const
{
    // Cuts off "Bearer ", which is 7 characters, to get the token. A request without the header
    // yields an empty text, finds no owner and gets the main administrator's record.
    const auto owner = m_tokenOwners.constFind(QString::fromUtf8(request.header("Authorization").mid(7)));
    if (owner != m_tokenOwners.cend() && *owner < m_otherAdmins.size())
        return m_otherAdmins[*owner].record;
    return m_adminRecord;
}

void FixtureServer::addBuiltInRoutes()
{
    // Open, because a client that signs in has no token to show yet.
    route("POST", u"/api/panel/login"_s).open().handle([this](const FixtureRequest &request) {
        return signIn(request);
    });
    route("GET", u"/api/panel/me"_s).handle([this](const FixtureRequest &request) {
        return FixtureReply::json({{"admin", adminFor(request)}});
    });
    route("POST", u"/api/panel/logout"_s).handle([this](const FixtureRequest &request) {
        const QByteArray auth = request.header("Authorization");
        // Ends only the session that asked; the administrator's other tokens go on working.
        m_tokens.remove(QString::fromUtf8(auth.mid(7)));
        m_tokenOwners.remove(QString::fromUtf8(auth.mid(7)));
        saveSessions();
        return FixtureReply::json({{"message", "ok"}});
    });
    route("GET", u"/api/versions"_s).open().reply(FixtureReply::json({{"data", Json::array()}}));
}

FixtureReply FixtureServer::signIn(const FixtureRequest &request)
{
    const Json body = request.json();
    // A field that is missing or not a text reads as empty, and so does each field of a body that
    // is not an object. The comparisons below then simply fail instead of throwing.
    const auto text = [&body](const char *key) {
        return body.is_object() && body.contains(key) && body[key].is_string()
            ? QString::fromStdString(body[key].get<std::string>()) : QString();
    };
    for (qsizetype i = 0; i < m_otherAdmins.size(); ++i) {
        if (text("email") == m_otherAdmins[i].email && text("password") == m_otherAdmins[i].password) {
            const QString token = issueToken();
            m_tokenOwners.insert(token, i);
            // issueToken() has saved already, but before the owner was known, and so under the
            // main administrator's e-mail. This second save writes the right one.
            saveSessions();
            return FixtureReply::json({{"token", token.toStdString()}, {"admin", m_otherAdmins[i].record}});
        }
    }
    // Without a main e-mail nobody signs in here; a body lacking "email" reads as empty and would
    // otherwise equal it.
    if (m_adminEmail.isEmpty() || text("email") != m_adminEmail || text("password") != m_adminPassword) {
        const std::string message = "بيانات الدخول غير صحيحة.";
        return FixtureReply::json({{"message", message}, {"errors", {{"email", {message}}}}}, 422);
    }
    return FixtureReply::json({{"token", issueToken().toStdString()}, {"admin", m_adminRecord}});
}

bool FixtureServer::loadFixtures(const QString &dir, QString *error)
{
    const QDir root(dir);
    if (!root.exists()) {
        if (error)
            *error = u"no data folder "_s + dir;
        return false;
    }
    if (root.exists(u"admin.json"_s)) {
        const auto admin = readJsonFile(root.filePath(u"admin.json"_s), error);
        if (!admin || !admin->is_object())
            return false;
        const QDate asOf = QDate::fromString(QString::fromStdString(admin->value("asOf", "")), Qt::ISODate);
        // Days to add to the folder's dates. With "asOf" 2026-12-15 and today 2026-12-20 the shift
        // is 5, so a row dated 2026-12-18 goes out as 2026-12-23. It is 0 when either day is not
        // valid. m_today has to be set before this call to have an effect.
        m_dayShift = m_today.isValid() && asOf.isValid() ? asOf.daysTo(m_today) : 0;
        m_asOf = asOf;
        setAdmin(QString::fromStdString(admin->value("email", "")),
                 QString::fromStdString(admin->value("password", "")),
                 admin->value("admin", Json::object()));
        for (const Json &other : admin->value("others", Json::array())) {
            if (other.is_object())
                addAdmin(QString::fromStdString(other.value("email", "")), QString::fromStdString(other.value("password", "")),
                         other.value("admin", Json::object()));
        }
        // The sign-in and "me" routes send these records as they stand, so their dates are moved
        // once, here. List rows are different: they stay as written and are moved in each answer.
        if (m_dayShift != 0) {
            moveDates(m_adminRecord, m_dayShift);
            for (OtherAdmin &other : m_otherAdmins)
                moveDates(other.record, m_dayShift);
        }
    }
    const QDir routesDir(root.filePath(u"routes"_s));
    // One resolver for the folder, kept by its routes: their answers are worked
    // out when they are asked for, from the files and the live records.
    const auto figures = std::make_shared<FigureResolver>(root, m_records.get());
    // In the order of the names without ".json", so that "inventory.json" comes
    // before "inventory-documents.json" and the later, narrower file wins.
    auto files = routesDir.entryList({u"*.json"_s}, QDir::Files, QDir::Name);
    // With the suffix left on, "-" sorts before "." and "inventory-documents.json" would come
    // first. The files' order decides which route wins, because dispatch() prefers the later one.
    std::stable_sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        return a.chopped(5) < b.chopped(5);
    });
    // The answers capture this copy, so they keep the shift the folder was loaded with.
    const qint64 shift = m_dayShift;

    // The lists first, so that every answer of the folder reads their rows
    // whichever file names them.
    for (const QString &name : files) {
        const auto file = readJsonFile(routesDir.filePath(name), error);
        if (!file)
            return false;
        // Checked for every file in this first pass, which is why the second pass goes straight to
        // "routes" without testing it again.
        if (!file->is_object() || !file->contains("routes") || !(*file)["routes"].is_array()) {
            if (error)
                *error = name + u": expected {\"routes\": [...]}"_s;
            return false;
        }
        for (const Json &entry : (*file)["routes"]) {
            // Entries without "records" register no list; the second pass turns them into routes
            // like the rest.
            if (!entry.is_object() || !entry.contains("records"))
                continue;
            if (!entry["records"].is_string() || !entry.value("bodyFile", Json()).is_string()
                || !entry.value("rows", Json()).is_string()) {
                if (error)
                    *error = name + u": a list needs \"records\", \"bodyFile\" and \"rows\""_s;
                return false;
            }
            const auto raw = readJsonFile(root.filePath(QString::fromStdString(entry["bodyFile"].get<std::string>())), error);
            if (!raw)
                return false;
            std::string pointer = entry["rows"].get<std::string>();
            Json::json_pointer at;
            try {
                at = Json::json_pointer(pointer);
            } catch (const std::exception &) {
                at = Json::json_pointer();
            }
            if (pointer.empty() || !raw->contains(at)) {
                if (error)
                    *error = name + u": nothing at "_s + QString::fromStdString(pointer);
                return false;
            }
            const Json &target = raw->at(at);
            // A paginator is stepped into, so the list stands at the array itself: "/orders"
            // holding {"data": [...]} is registered as "/orders/data".
            if (target.is_object() && target.contains("data") && target["data"].is_array())
                pointer += "/data";
            if (!raw->at(Json::json_pointer(pointer)).is_array()) {
                if (error)
                    *error = name + u": not a list at "_s + QString::fromStdString(pointer);
                return false;
            }
            // The file is named through the resolver's fullPath(), so lists and figures refer to
            // it in the same form. The rows go in with their dates unmoved.
            m_records->addList(entry["records"].get<std::string>(),
                               figures->fullPath(QString::fromStdString(entry["bodyFile"].get<std::string>())), pointer,
                               QString::fromStdString(entry.value("path", std::string())),
                               raw->at(Json::json_pointer(pointer)), entry.value("key", std::string("id")));
        }
    }

    // The second pass builds the routes. Each answer is tried out as it is built, which needs the
    // lists of the whole folder to be registered already.
    for (const QString &name : files) {
        const auto file = readJsonFile(routesDir.filePath(name), error);
        if (!file)
            return false;
        for (const Json &entry : (*file)["routes"]) {
            if (!entry.is_object() || !entry.contains("method") || !entry.contains("path")) {
                if (error)
                    *error = name + u": a route needs \"method\" and \"path\""_s;
                return false;
            }
            // An answer as the folder writes it; made when it is asked for.
            using Make = std::function<FixtureReply(const FixtureRequest &)>;
            // Turns one answer's description into a function that makes the reply, for a plain
            // route, a step of a sequence or an alternative alike. No value means the folder is
            // refused. It refers to the loop's variables and must not outlive them; the functions
            // it returns hold copies, since they run long after loading.
            const auto toReply = [&](const Json &spec) -> std::optional<Make> {
                const int status = spec.value("status", 200);
                // Holds only what may be laid over a reply of whatever kind: headers, delay,
                // holding and dropping. finish() copies these onto the reply made from the body.
                FixtureReply shape;
                if (spec.contains("headers") && spec["headers"].is_object()) {
                    for (const auto &[key, value] : spec["headers"].items())
                        shape.withHeader(QByteArray::fromStdString(key), QByteArray::fromStdString(value.get<std::string>()));
                }
                shape.delayMs = spec.value("delayMs", 0);
                shape.holdHeaders = spec.value("held", false);
                const std::string drop = spec.value("drop", "");
                if (drop == "beforeAnswer")
                    shape.drop = FixtureReply::Drop::beforeAnswer;
                else if (drop == "midBody")
                    shape.drop = FixtureReply::Drop::midBody;
                const auto finish = [shape](FixtureReply reply) {
                    for (const auto &[key, value] : shape.headers)
                        reply.withHeader(key, value);
                    reply.delayMs = shape.delayMs;
                    reply.holdHeaders = shape.holdHeaders;
                    reply.drop = shape.drop;
                    return reply;
                };
                // A JSON answer: worked out now to refuse a folder whose figures
                // name nothing, and again at every request from the live records.
                const auto jsonAnswer = [&](std::optional<QString> bodyFile, Json inline_) -> std::optional<Make> {
                    // Used only for the trial at load time, with an empty request, so it neither
                    // pages the rows nor fills in texts.
                    const auto make = [figures, bodyFile, inline_, status, shift, finish](const FixtureRequest &request,
                                                                                      QString *why) -> std::optional<FixtureReply> {
                        Json body;
                        if (bodyFile) {
                            const Json *loaded = figures->load(*bodyFile, why);
                            if (!loaded)
                                return std::nullopt;
                            // A copy, because the dates are moved in it while the loaded file goes
                            // on serving other answers.
                            body = *loaded;
                        } else {
                            body = inline_;
                            if (!figures->resolve(body, why))
                                return std::nullopt;
                        }
                        Q_UNUSED(request);
                        if (shift != 0)
                            moveDates(body, shift);
                        return finish(FixtureReply::json(body, status));
                    };
                    QString why;
                    // Fails the whole load when a figure cannot be worked out, with the route
                    // file's name put before the reason.
                    if (!make(FixtureRequest(), &why)) {
                        if (error)
                            *error = name + u": "_s + why;
                        return std::nullopt;
                    }
                    // A list's answer ("rows" names where its rows stand) is paged and
                    // filtered as the request asks.
                    const std::string pointer = spec.value("rows", Json()).is_string()
                        ? spec["rows"].get<std::string>() : std::string();
                    // Runs at each request and reads the live records, so a change made since the
                    // last request shows in it.
                    return Make([pointer, figures, bodyFile, inline_, status, shift, finish](const FixtureRequest &request) {
                        QString why;
                        Json body;
                        if (bodyFile) {
                            const Json *loaded = figures->load(*bodyFile, &why);
                            // The records may have changed since the trial, so a figure can still
                            // fail here; the reason is then sent to the client as a 500.
                            if (!loaded)
                                return FixtureReply::json({{"message", why.toStdString()}}, 500);
                            body = *loaded;
                        } else {
                            body = inline_;
                            if (!figures->resolve(body, &why))
                                return FixtureReply::json({{"message", why.toStdString()}}, 500);
                        }
                        // The figures have been worked out by now, so a $count or $sum in the same
                        // answer covers the whole list and not just the page that is left.
                        if (!pointer.empty())
                            DemoRecords::pageAndFilter(body, pointer, request.rawQuery);
                        DemoRecords::fillFromRequest(body, request);
                        if (shift != 0)
                            moveDates(body, shift);
                        return finish(FixtureReply::json(body, status));
                    });
                };
                // The first of "bodyFile", "body", "sheet", "file" and "text" that is present
                // decides the kind of answer; the others are ignored.
                if (spec.contains("bodyFile"))
                    return jsonAnswer(QString::fromStdString(spec["bodyFile"].get<std::string>()), Json());
                if (spec.contains("body"))
                    return jsonAnswer(std::nullopt, spec["body"]);
                if (spec.contains("sheet")) {
                    // A workbook of a list's rows: {"rows": "file#/pointer", "where": {...},
                    // "columns": [["title", "member"], ...]}.
                    const Json sheet = spec["sheet"];
                    if (!sheet.is_object() || !sheet.value("columns", Json()).is_array()) {
                        if (error)
                            *error = name + u": a sheet needs \"rows\" and \"columns\""_s;
                        return std::nullopt;
                    }
                    const auto make = [figures, sheet, status, finish](QString *why) -> std::optional<FixtureReply> {
                        // Without "rows", the header alone: a template to fill in.
                        Json rows = Json::array();
                        if (sheet.contains("rows")) {
                            // Builds a $rows figure from the sheet's description and lets the
                            // resolver put the selected rows in its place.
                            rows = {{"$rows", sheet["rows"]}, {"where", sheet.value("where", Json::object())}};
                            if (!figures->resolve(rows, why))
                                return std::nullopt;
                        }
                        QStringList header;
                        QList<QList<Json>> cells;
                        // A column without a text title still adds an empty cell, so the titles
                        // stay above their own columns.
                        for (const Json &column : sheet["columns"])
                            header.append(column.is_array() && !column.empty() && column[0].is_string()
                                              ? QString::fromStdString(column[0].get<std::string>()) : QString());
                        for (const Json &row : rows) {
                            QList<Json> line;
                            for (const Json &column : sheet["columns"]) {
                                Json value = row;
                                const std::string of = column.is_array() && column.size() > 1 && column[1].is_string()
                                    ? column[1].get<std::string>() : std::string();
                                // Follows the member's path one step at a time: "customer/name"
                                // takes "customer" from the row and "name" from that. A step that
                                // leads nowhere gives null, and the cell stays in its place.
                                for (const QString &part : QString::fromStdString(of).split(u'/'))
                                    value = value.is_object() ? value.value(part.toStdString(), Json()) : Json();
                                // A third member names the answer's map of names ({"11": "فهد"}): the
                                // sheet shows the name the page shows, not the id.
                                if (column.is_array() && column.size() > 2 && column[2].is_string()) {
                                    Json names = {{"$value", column[2]}};
                                    QString missing;
                                    if (figures->resolve(names, &missing) && names.is_object()) {
                                        // The map's keys are texts, so a numeric id is written out
                                        // first: 11 becomes "11". An id the map does not hold is
                                        // shown as it is.
                                        const std::string id = value.is_string() ? value.get<std::string>() : value.dump();
                                        value = names.value(id, value);
                                    }
                                }
                                if (value.is_string()) {
                                    bool number = false;
                                    // A text that reads as a number from end to end goes in as
                                    // one: "120.50" becomes 120.5, while "12 kg" stays a text.
                                    const double parsed = QString::fromStdString(value.get<std::string>()).toDouble(&number);
                                    if (number)
                                        value = parsed;
                                }
                                line.append(value);
                            }
                            cells.append(line);
                        }
                        return finish(FixtureReply::text(demoWorkbook(header, cells),
                                                         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                                                         status));
                    };
                    QString why;
                    // Makes the workbook once now, so that rows which cannot be found refuse the
                    // folder at load time.
                    if (!make(&why)) {
                        if (error)
                            *error = name + u": "_s + why;
                        return std::nullopt;
                    }
                    return Make([make](const FixtureRequest &) {
                        QString why;
                        // Made anew for each request, so a download holds the rows as they are at
                        // that moment.
                        auto reply = make(&why);
                        return reply ? *reply : FixtureReply::json({{"message", why.toStdString()}}, 500);
                    });
                }
                FixtureReply reply;
                // Read once while loading and kept in memory; a later change of the file on disk
                // does not reach the answer.
                if (spec.contains("file")) {
                    // A file's bytes as they are on disk (a photo, a spreadsheet).
                    const QString path = root.filePath(QString::fromStdString(spec["file"].get<std::string>()));
                    QFile file(path);
                    if (!file.open(QIODevice::ReadOnly)) {
                        if (error)
                            *error = name + u": cannot read "_s + path;
                        return std::nullopt;
                    }
                    reply = FixtureReply::text(file.readAll(),
                                               QByteArray::fromStdString(spec.value("contentType", "application/octet-stream")),
                                               status);
                } else if (spec.contains("text")) {
                    reply = FixtureReply::text(QByteArray::fromStdString(spec["text"].get<std::string>()),
                                               QByteArray::fromStdString(spec.value("contentType", "text/plain; charset=utf-8")),
                                               status);
                } else {
                    // With no body of any kind, the answer is its status and the headers laid over
                    // it.
                    reply = FixtureReply::empty(status);
                }
                reply = finish(reply);
                return Make([reply](const FixtureRequest &) { return reply; });
            };
            QList<Make> replies;
            if (entry.contains("sequence") && entry["sequence"].is_array()) {
                // Each step is a full answer of its own, with its own status, headers and delay.
                for (const Json &step : entry["sequence"]) {
                    auto reply = toReply(step);
                    if (!reply)
                        return false;
                    replies.append(*reply);
                }
            } else {
                // A route without a sequence is treated as a sequence of one step, which then
                // repeats.
                auto reply = toReply(entry);
                if (!reply)
                    return false;
                replies.append(*reply);
            }
            // Answers chosen by the query: the first alternative whose every
            // parameter the request carries with that value, else the route's own.
            QList<std::pair<QList<std::pair<QString, QString>>, Make>> byQuery;
            if (entry.contains("byQuery") && entry["byQuery"].is_array()) {
                for (const Json &alternative : entry["byQuery"]) {
                    if (!alternative.is_object() || !alternative.contains("query") || !alternative["query"].is_object()) {
                        if (error)
                            *error = name + u": a byQuery answer needs a \"query\" object"_s;
                        return false;
                    }
                    QList<std::pair<QString, QString>> wanted;
                    // The query carries only texts, so other values are written out for the
                    // comparison: 2 becomes "2" and true becomes "true".
                    for (const auto &[key, value] : alternative["query"].items())
                        wanted.append({QString::fromStdString(key),
                                       value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                         : QString::fromStdString(value.dump())});
                    auto reply = toReply(alternative);
                    if (!reply)
                        return false;
                    byQuery.append({wanted, *reply});
                }
            }
            // Answers chosen by who asks: the first alternative whose every member
            // the signed-in administrator's record holds with that value (a company's
            // staff see their company's figures, the operator the platform's).
            QList<std::pair<Json, Make>> byAdmin;
            if (entry.contains("byAdmin") && entry["byAdmin"].is_array()) {
                for (const Json &alternative : entry["byAdmin"]) {
                    if (!alternative.is_object() || !alternative.contains("admin") || !alternative["admin"].is_object()) {
                        if (error)
                            *error = name + u": a byAdmin answer needs an \"admin\" object"_s;
                        return false;
                    }
                    auto reply = toReply(alternative);
                    if (!reply)
                        return false;
                    byAdmin.append({alternative["admin"], *reply});
                }
            }
            FixtureRoute &added = route(QByteArray::fromStdString(entry["method"].get<std::string>()),
                                        QString::fromStdString(entry["path"].get<std::string>()));
            // A route needs a token unless it says "auth": false. The mark from fromData() is what
            // lets dispatch() apply its requests to the records.
            added.open(!entry.value("auth", true)).fromData();
            if (entry.contains("change"))
                added.changes(entry["change"]);
            // Counts only the requests that reach the route's own answers, unlike the route's hit
            // count; one answered by "byAdmin" or "byQuery" does not move the sequence on. It is
            // shared so that copies of the handler count together.
            auto calls = std::make_shared<int>(0);
            added.handle([this, byAdmin, byQuery, replies, calls](const FixtureRequest &request) {
                const Json &admin = adminFor(request);
                // Who asks is decided first, then the query, then the sequence; the first
                // alternative that fits ends the search.
                for (const auto &[wanted, reply] : byAdmin) {
                    const auto members = wanted.items();
                    const bool all = std::all_of(members.begin(), members.end(), [&](const auto &member) {
                        // Compares JSON values, type included: a company id of 7 in the record
                        // does not equal "7" in the folder.
                        return admin.is_object() && admin.contains(member.key()) && admin[member.key()] == member.value();
                    });
                    if (all)
                        return reply(request);
                }
                // QUrlQuery leaves "+" as it is, while forms send a space that way, so it is
                // replaced before parsing. A literal plus arrives as %2B and survives. The copy is
                // needed because replace() changes the bytes in place.
                QUrlQuery query(QString::fromUtf8(QByteArray(request.rawQuery).replace('+', ' ')));
                for (const auto &[wanted, reply] : byQuery) {
                    const bool all = std::all_of(wanted.begin(), wanted.end(), [&](const auto &pair) {
                        // The presence test tells a missing parameter from an empty one. When a
                        // parameter is repeated, its first value is compared.
                        return query.hasQueryItem(pair.first)
                               && query.queryItemValue(pair.first, QUrl::FullyDecoded) == pair.second;
                    });
                    if (all)
                        return reply(request);
                }
                const int call = (*calls)++;
                // As in FixtureRoute::answer(), the last step repeats once the sequence is used
                // up.
                return replies[std::min<qsizetype>(call, replies.size() - 1)](request);
            });
        }
    }
    // Session changes that were read before the lists existed are applied now.
    if (!m_savedRecords.is_null()) {
        m_records->restore(m_savedRecords);
        m_savedRecords = Json();
    }
    return true;
}

void FixtureServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // The map owns the Connection. Whoever takes it out must delete it: the handler below,
        // stop(), or respond() when it drops a connection.
        m_connections.insert(socket, new Connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Runs when the client goes away. Taking the entry out is also what tells a delayed reply
        // that there is nobody left to answer.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            delete m_connections.take(socket);
            m_streaming.remove(socket);
            socket->deleteLater();
        });
    }
}

void FixtureServer::readFrom(QTcpSocket *socket)
{
    Connection *connection = m_connections.value(socket);
    if (!connection)
        return;
    // Bytes are stored even while a request is being answered; process() leaves them alone until
    // the connection is free.
    connection->buffer.append(socket->readAll());
    process(socket);
}

void FixtureServer::process(QTcpSocket *socket)
{
    Connection *connection = m_connections.value(socket);
    // A request that arrives early waits in the buffer, and respond() calls here again once the
    // answer is written.
    if (!connection || connection->busy)
        return;
    QByteArray &buffer = connection->buffer;
    const int headEnd = buffer.indexOf("\r\n\r\n");
    // The headers are not complete yet. Nothing has been taken from the buffer, so the next bytes
    // simply start the reading again.
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    FixtureRequest request;
    request.rawHead = buffer.left(headEnd);
    request.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const int question = target.indexOf('?');
    request.rawPath = question < 0 ? target : target.left(question);
    // Tells "/items?" from "/items", as both have an empty query.
    request.hasQuery = question >= 0;
    request.rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
    request.path = QUrl::fromPercentEncoding(request.rawPath);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        // A line without a name before the colon is not a header and is skipped.
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    int consumed = headEnd + 4;
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
        int at = consumed;
        // Each early return below waits for more bytes. The request built so far is thrown away
        // and the chunks are read from the start next time, which works because the buffer is cut
        // only when the whole body is there.
        while (true) {
            const int lineEnd = buffer.indexOf("\r\n", at);
            if (lineEnd < 0)
                return;
            bool ok = false;
            // The size is hexadecimal and may be followed by an extension after ";": "1a;x=1"
            // means 26 bytes.
            const int size = buffer.mid(at, lineEnd - at).split(';').value(0).trimmed().toInt(&ok, 16);
            if (!ok)
                return;
            // The chunk must be there in full with the line break behind it. For the last chunk,
            // of size 0, that is the blank line ending the body.
            if (buffer.size() < lineEnd + 2 + size + 2)
                return;
            if (size == 0) {
                consumed = lineEnd + 4;
                break;
            }
            request.body.append(buffer.mid(lineEnd + 2, size));
            // Steps over the size line, the data and both line breaks. For "5", a line break,
            // "hello" and a line break, starting at 0, the size line ends at 1 and the next chunk
            // starts at 1 + 2 + 5 + 2 = 10.
            at = lineEnd + 2 + size + 2;
        }
    } else {
        // A missing or unreadable length counts as 0, so a GET without a body is complete with its
        // headers.
        const int length = request.header("Content-Length").toInt();
        if (buffer.size() < consumed + length)
            return;
        request.body = buffer.mid(consumed, length);
        consumed += length;
    }
    // Only this request is cut off; what remains is the start of the next one.
    buffer.remove(0, consumed);

    const QByteArray contentType = request.header("Content-Type");
    // The type is compared in lower case, but the original value is passed on, because the
    // boundary in it is case-sensitive.
    if (contentType.toLower().startsWith("multipart/form-data"))
        request.parts = multipartParts(contentType, request.body);

    // Set before the dispatch, as a reply may be written at once and respond() clears the flag
    // again.
    connection->busy = true;
    dispatch(socket, std::move(request));
}

void FixtureServer::dispatch(QTcpSocket *socket, FixtureRequest request)
{
    const QList<QString> segments = splitPath(request.rawPath);
    FixtureRoute *found = nullptr;
    // From the newest route to the oldest, so later registrations override earlier ones. A known
    // path asked with another method finds no route and ends as a 404.
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        if (it->matches(request.method, segments, &request.params)) {
            found = &*it;
            break;
        }
    }

    FixtureReply reply;
    if (!found) {
        // Each branch records the request, refused ones included, so a test can inspect what was
        // sent whatever the answer was.
        m_requests.append(request);
        emit requestReceived();
        reply = FixtureReply::json({{"message", "Not Found"}}, 404);
    } else if (!found->isOpen()
               && !(request.header("Authorization").startsWith("Bearer ")
                    && m_tokens.contains(QString::fromUtf8(request.header("Authorization").mid(7))))) {
        // The token is checked before the idempotency key, so a stored answer is not given out to
        // a request that is not signed in.
        m_requests.append(request);
        emit requestReceived();
        reply = FixtureReply::json({{"message", "Unauthenticated."}}, 401);
    } else {
        const QByteArray key = request.header("Idempotency-Key");
        // A known key gets the stored answer again: the route does not run and the records stay as
        // they are.
        if (!key.isEmpty() && m_idempotent.contains(key)) {
            request.replayed = true;
            reply = m_idempotent.value(key);
            // The replay goes out at once, even if the first answer was delayed.
            reply.delayMs = 0;
            m_requests.append(request);
            emit requestReceived();
        } else {
            // Recorded before the route runs, so a handler that calls lastRequest() finds the
            // request it is answering.
            m_requests.append(request);
            emit requestReceived();
            reply = found->answer(request);
            // The filter comes before the two decisions below, so a reply it turns into a failure
            // neither changes the records nor is kept for a replay.
            if (m_answerFilter)
                m_answerFilter(request, reply);
            // What the data folder's routes accept changes its records (a test's own
            // routes change nothing); a replay above applied nothing again.
            if (found->isFromData() && reply.status >= 200 && reply.status < 300 && !reply.holdHeaders
                && reply.drop == FixtureReply::Drop::none && (request.method != "GET" || !found->change().is_null())
                && m_records->apply(request, (m_asOf.isValid() ? m_asOf : QDate::currentDate()).toString(Qt::ISODate),
                                    found->change()))
                saveSessions();
            // Only answers that reached the client and ended the change are kept for a replay:
            // a dropped, held or failed request, and one told to try later (408, 429) or to
            // sign in again (401), may be tried again and must run again.
            if (!key.isEmpty() && !reply.holdHeaders && reply.drop == FixtureReply::Drop::none
                && endsTheChange(reply.status))
                m_idempotent.insert(key, reply);
        }
    }

    if (reply.holdHeaders)
        return;   // the connection stays busy until the client gives up or the server stops
    if (reply.delayMs > 0) {
        QPointer<QTcpSocket> guarded = socket;
        // The socket is the timer's context, so the timer does not fire once the socket is
        // deleted. Looking it up in the map covers a socket that has left the map but still awaits
        // its deletion.
        QTimer::singleShot(reply.delayMs, socket, [this, guarded, reply] {
            if (guarded && m_connections.contains(guarded))
                respond(guarded, reply);
        });
        return;
    }
    respond(socket, reply);
}

void FixtureServer::stream(QTcpSocket *socket)
{
    // One chunk as it goes over the wire, built once: the size line "10000", which is 65536 in
    // hexadecimal, the bytes and a line break, 65545 bytes in all.
    static const QByteArray chunk = [] {
        const QByteArray piece(64 * 1024, 'x');
        return QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }();
    m_streaming.insert(socket);
    const auto topUp = [this, socket] {
        // Keeps about four chunks waiting and no more, so a client that reads slowly does not make
        // the queue grow without end. The state check stops the loop when the connection closes.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size()) {
            socket->write(chunk);
            // Counts what was handed to the socket, chunk framing included, not what the client
            // has read.
            m_streamedBytes += chunk.size();
        }
    };
    // Each time the socket has sent something the queue is filled up again; the direct call below
    // only starts the cycle.
    connect(socket, &QTcpSocket::bytesWritten, this, topUp);
    topUp();
}

void FixtureServer::respond(QTcpSocket *socket, const FixtureReply &reply)
{
    // Nothing is written, so the client sees the connection break before any status line.
    if (reply.drop == FixtureReply::Drop::beforeAnswer) {
        delete m_connections.take(socket);
        socket->abort();
        socket->deleteLater();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool hasLength = false;
    for (const auto &[name, value] : reply.headers) {
        // A length the reply sets itself is kept and no second one is added below, so a test can
        // announce a length other than the real one.
        hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        head += name + ": " + value + "\r\n";
    }
    if (reply.bodyMode == FixtureReply::Body::endless) {
        socket->write(head + "Transfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n");
        stream(socket);
        return;   // the connection stays busy until the client goes or the server stops
    }
    if (reply.bodyMode == FixtureReply::Body::held) {
        // Promises 1048576 bytes and sends none. The connection stays busy, so later requests on
        // it are not answered either.
        socket->write(head + "Content-Length: 1048576\r\nConnection: keep-alive\r\n\r\n");
        return;
    }
    if (!hasLength)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";

    if (reply.drop == FixtureReply::Drop::midBody) {
        // The headers carry the length of the whole body: of 101 bytes, 50 are sent.
        socket->write(head + reply.body.left(reply.body.size() / 2));
        delete m_connections.take(socket);
        // The entry is already gone, so the handlers from accept() are cut off and the socket is
        // left to delete itself once it has closed.
        socket->disconnect(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();   // flushes what was written, then closes
        return;
    }
    socket->write(head + reply.body);
    // Connections that were held, streamed or dropped never get here; only a complete answer frees
    // the connection.
    if (Connection *connection = m_connections.value(socket)) {
        connection->busy = false;
        // Bytes that came in meanwhile have had their readyRead already, so without this call a
        // waiting request could stay unanswered until more data arrived.
        if (!connection->buffer.isEmpty())
            process(socket);
    }
}
