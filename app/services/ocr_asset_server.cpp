#include "services/ocr_asset_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>


#include "platform/app_assets.h"
#include "services/invoice_read_exception.h"

using namespace Qt::StringLiterals;

namespace {

// A request head longer than this is not one the reading page sends.
constexpr qsizetype maxHeadBytes = 16 * 1024;
// A request body is read and dropped (the method is not looked at), so that
// closing the socket does not reset the connection under the answer.
constexpr qsizetype maxBodyBytes = 1024 * 1024;
// What the socket holds of an answer at a time: the rest stays in the asset's
// one copy until the client has taken this.
constexpr qint64 writeAheadBytes = 256 * 1024;
// What the socket reads ahead of the handler.
constexpr qint64 readAheadBytes = 64 * 1024;

qsizetype headEnd(const QByteArray &buffer)
{
    const qsizetype crlf = buffer.indexOf("\r\n\r\n");
    if (crlf >= 0)
        return crlf + 4;
    const qsizetype lf = buffer.indexOf("\n\n");
    return lf >= 0 ? lf + 2 : -1;
}

AssetRequest parseHead(const QByteArray &head)
{
    qsizetype lineEnd = head.indexOf('\n');
    QByteArray line = head.left(lineEnd < 0 ? head.size() : lineEnd);
    if (line.endsWith('\r'))
        line.chop(1);
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/"))
        return {};
    return {parts[0], parts[1]};
}

qsizetype contentLength(const QByteArray &head)
{
    for (const QByteArray &raw : head.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") {
            bool ok = false;
            const qlonglong length = line.mid(colon + 1).trimmed().toLongLong(&ok);
            return ok && length > 0 ? qsizetype(std::min<qlonglong>(length, maxBodyBytes)) : 0;
        }
    }
    return 0;
}

QByteArray reasonPhrase(int status)
{
    return status == 200 ? "OK" : "Not Found";
}

QByteArray serialiseHead(const AssetResponse &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    return out;
}

// Embeds a text in a script as a JavaScript string literal.
QString jsString(const QString &text)
{
    QString out = u"\""_s;
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        if (c == u'<')
            out += u"\\u003c"_s;
        else
            out += c;
    }
    return out + u'"';
}

} // namespace

// One client, from its place in the server to its close. Driven by its
// socket's signals and two clocks only: it reads what has come, answers once
// the request is whole, and ends as soon as the peer has gone, so it never
// waits on a closed socket.
class OcrAssetServer::Connection : public QObject {
public:
    Connection(OcrAssetServer *server, QTcpSocket *socket) : QObject(server), m_server(server), m_socket(socket)
    {
        m_age.start();
        socket->setParent(this);
        socket->setReadBufferSize(readAheadBytes);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::readable);
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::written);
        connect(socket, &QTcpSocket::disconnected, this, &Connection::end);
        connect(socket, &QTcpSocket::errorOccurred, this, &Connection::end);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &Connection::end);
        m_deadline.start(server->m_limits.request);
        m_lifetime.setSingleShot(true);
        connect(&m_lifetime, &QTimer::timeout, this, &Connection::end);
        m_lifetime.start(server->m_limits.connection);
        if (socket->state() != QAbstractSocket::ConnectedState)
            QTimer::singleShot(0, this, &Connection::end);
        else if (socket->bytesAvailable() > 0)
            QTimer::singleShot(0, this, &Connection::readable);
    }

    // Still waiting for its request to come whole.
    bool requesting() const { return m_phase == Phase::request; }
    // Milliseconds since it got its place.
    qint64 age() const { return m_age.elapsed(); }

    void respond(AssetResponse response)
    {
        if (m_phase != Phase::handling)
            return;
        m_phase = Phase::answer;
        m_response = std::move(response);
        m_socket->write(serialiseHead(m_response));
        m_deadline.start(m_server->m_limits.stall);
        pump();
    }

    // Drops the connection now; safe to call more than once.
    void end()
    {
        if (m_phase == Phase::done)
            return;
        m_phase = Phase::done;
        m_deadline.stop();
        m_lifetime.stop();
        m_socket->disconnect(this);
        m_socket->abort();
        m_response = {};
        m_server->release(this);
        deleteLater();
    }

private:
    enum class Phase { request, handling, answer, closing, done };

    void readable()
    {
        while (m_phase == Phase::request && m_socket->bytesAvailable() > 0) {
            if (m_headEnd < 0) {
                m_buffer += m_socket->read(maxHeadBytes + 1 - m_buffer.size());
                m_headEnd = headEnd(m_buffer);
                if (m_headEnd < 0) {
                    // A head that never ends is answered as what it is: nothing to serve.
                    if (m_buffer.size() > maxHeadBytes)
                        handle({});
                    continue;
                }
                m_bodyLeft = contentLength(m_buffer.left(m_headEnd)) - (m_buffer.size() - m_headEnd);
            } else {
                const qint64 skipped = m_socket->skip(m_bodyLeft);
                if (skipped <= 0)
                    break;
                m_bodyLeft -= skipped;
            }
            if (m_bodyLeft <= 0)
                handle(parseHead(m_buffer.left(m_headEnd)));
        }
        // Whatever comes once the request is whole is dropped, so that the close
        // after the answer does not reset the connection under it.
        if (m_phase != Phase::request && m_phase != Phase::done)
            m_socket->skip(m_socket->bytesAvailable());
    }

    void handle(AssetRequest request)
    {
        m_phase = Phase::handling;
        m_buffer.clear();
        m_deadline.stop();
        m_server->answer(this, std::move(request));
    }

    void written()
    {
        if (m_phase != Phase::answer && m_phase != Phase::closing)
            return;
        m_deadline.start(m_server->m_limits.stall);
        if (m_phase == Phase::answer)
            pump();
    }

    // Tops the socket up from the asset's one copy.
    void pump()
    {
        const QByteArray &body = m_response.body;
        while (m_sent < body.size() && m_socket->bytesToWrite() < writeAheadBytes) {
            const qint64 piece = std::min<qint64>(writeAheadBytes, body.size() - m_sent);
            const qint64 taken = m_socket->write(body.constData() + m_sent, piece);
            if (taken <= 0) {
                end();
                return;
            }
            m_sent += taken;
        }
        if (m_sent < body.size())
            return;
        m_phase = Phase::closing;
        m_response = {};
        // Closes once the socket has written all it holds; an unread answer is
        // ended by the stall limit.
        m_socket->disconnectFromHost();
        if (m_phase == Phase::closing && m_socket->state() == QAbstractSocket::UnconnectedState)
            end();
    }

    OcrAssetServer *m_server;
    QTcpSocket *m_socket;
    Phase m_phase = Phase::request;
    QByteArray m_buffer;
    qsizetype m_headEnd = -1;
    qsizetype m_bodyLeft = 0;
    AssetResponse m_response;
    qint64 m_sent = 0;
    QElapsedTimer m_age;
    QTimer m_deadline;   // the request limit, then the stall limit
    QTimer m_lifetime;
};

OcrAssetServer::OcrAssetServer(AssetLoader loadAsset, QObject *parent)
    : QObject(parent), m_loadAsset(std::move(loadAsset))
{
}

OcrAssetServer::~OcrAssetServer()
{
    // The connections go with this object; none may call back into it meanwhile.
    const QList<Connection *> open = std::exchange(m_open, {});
    for (Connection *connection : open)
        delete connection;
}

QCoro::Task<QString> OcrAssetServer::start()
{
    if (!m_server) {
        auto *server = new QTcpServer(this);
        // Accepted connections beyond the open ones wait here, the rest in the
        // system's listening queue, costing the process nothing.
        server->setMaxPendingConnections(m_limits.connections);
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            delete server;
            throw InvoiceReadException(u"تعذّر تشغيل خادم صفحة القراءة على هذا الجهاز."_s);
        }
        m_crowded = new QTimer(this);
        m_crowded->setSingleShot(true);
        connect(m_crowded, &QTimer::timeout, this, &OcrAssetServer::admit);
        connect(server, &QTcpServer::newConnection, this, &OcrAssetServer::admit);
        m_server = server;
    }
    co_return u"http://127.0.0.1:%1/"_s.arg(m_server->serverPort());
}

void OcrAssetServer::setLimits(Limits limits)
{
    m_limits = limits;
    if (m_server)
        m_server->setMaxPendingConnections(limits.connections);
}

quint16 OcrAssetServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void OcrAssetServer::admit()
{
    if (m_admitting || !m_server)
        return;
    m_admitting = true;
    const auto done = qScopeGuard([this] { m_admitting = false; });
    while (m_server->hasPendingConnections()) {
        if (m_open.size() >= m_limits.connections) {
            // Full: the connection that has waited longest for its request gives
            // its place up once it has had its time; until then the others wait.
            Connection *slowest = nullptr;
            for (Connection *connection : std::as_const(m_open)) {
                if (connection->requesting() && (!slowest || connection->age() > slowest->age()))
                    slowest = connection;
            }
            if (!slowest)
                return;   // every place is answering; the next to end admits
            const qint64 grace = m_limits.crowdedRequest.count();
            if (slowest->age() < grace) {
                m_crowded->start(int(grace - slowest->age()) + 1);
                return;
            }
            slowest->end();
        }
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        m_open.append(new Connection(this, socket));
    }
}

void OcrAssetServer::release(Connection *connection)
{
    m_open.removeOne(connection);
    QTimer::singleShot(0, this, &OcrAssetServer::admit);
}

QCoro::Task<> OcrAssetServer::answer(Connection *connection, AssetRequest request)
{
    // Runs detached; the connection may end while the asset loads.
    QPointer<Connection> alive(connection);
    auto handling = _handle(std::move(request));
    AssetResponse response = co_await std::move(handling);
    if (alive)
        alive->respond(std::move(response));
}

QCoro::Task<AssetResponse> OcrAssetServer::_handle(AssetRequest request)
{
    AssetResponse response;
    response.headers = {{"Access-Control-Allow-Origin", "*"}, {"Cache-Control", "public, max-age=3600"}};

    QByteArray raw = request.target;
    const qsizetype query = raw.indexOf('?');
    if (query >= 0)
        raw.truncate(query);
    if (raw.startsWith('/'))
        raw.remove(0, 1);
    // The path stays as sent; bytes outside ASCII cannot match the pattern below.
    const QString path = QString::fromLatin1(raw);

    try {
        if (path == u"harness.html"_s) {
            response.status = 200;
            response.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/html; charset=utf-8"));
            response.body = harnessHtml(u"http://127.0.0.1:%1"_s.arg(port())).toUtf8();
            co_return response;
        }
        if (!_safePath().match(path).hasMatch() || path.contains(u".."_s))
            co_return response;
        std::shared_ptr<const QByteArray> asset = m_loaded.value(path).lock();
        if (!asset) {
            const QPointer<OcrAssetServer> self(this);
            auto loading = m_loadAsset(path);
            QByteArray bytes = co_await std::move(loading);
            if (!self)
                co_return response;
            // Another answer may have loaded it meanwhile: keep one copy.
            asset = m_loaded.value(path).lock();
            if (!asset) {
                m_loaded.removeIf([](const auto &entry) { return entry.value().expired(); });
                asset = std::make_shared<const QByteArray>(std::move(bytes));
                m_loaded.insert(path, asset);
            }
        }
        response.status = 200;
        response.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", _mime(path)));
        response.body = *asset;
        response.asset = std::move(asset);
    } catch (...) {
        response.status = 404;
        response.headers.resize(2);
        response.body.clear();
        response.asset.reset();
    }
    co_return response;
}

QByteArray OcrAssetServer::_mime(const QString &path)
{
    if (path.endsWith(u".js"_s))
        return "application/javascript";
    if (path.endsWith(u".html"_s))
        return "text/html";
    return "application/octet-stream";
}

const QRegularExpression &OcrAssetServer::_safePath()
{
    static const QRegularExpression pattern(u"^[A-Za-z0-9._\\-]+(/[A-Za-z0-9._\\-]+)*$"_s);
    return pattern;
}

QCoro::Task<QByteArray> OcrAssetServer::_bundleLoader(QString path)
{
    QFile file(app_assets::path(u"ocr/"_s + path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("asset not found");
    co_return file.readAll();
}

QString OcrAssetServer::harnessHtml(const QString &base)
{
    // Built around the base only; the rest is fixed text. The base never holds
    // anything but "http://127.0.0.1:<port>", but it still goes in escaped.
    const QString b = base;
    const auto url = [&b](const QString &tail) { return jsString(b + tail); };
    QString html;
    html += u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>reader</title>\n</head>\n<body>\n"_s;
    html += u"<script>\n"_s;
    html += u"window.InvoiceReaderConfig = {\n"_s;
    html += u"  pdfjsUrl: "_s + url(u"/pdf.min.js"_s) + u",\n"_s;
    html += u"  pdfjsWorker: "_s + url(u"/pdf.worker.min.js"_s) + u",\n"_s;
    html += u"  tesseractUrl: "_s + url(u"/tesseract.min.js"_s) + u",\n"_s;
    html += u"  tesseract: {\n"_s;
    html += u"    workerPath: "_s + url(u"/tesseract/worker.min.js"_s) + u",\n"_s;
    html += u"    corePath: "_s + url(u"/tesseract"_s) + u",\n"_s;
    html += u"    langPath: "_s + url(u"/lang"_s) + u"\n"_s;
    html += u"  }\n};\n"_s;
    html += uR"js(function post(message) {
  window.chrome.webview.postMessage(message);
}
async function readInvoice(files) {
  try {
    const reader = new InvoiceReaderCore.Reader({
      progress(label, p) { post({ type: "progress", label: label, p: p }); }
    });
    const list = files.map((file) => {
      const binary = atob(file.b64);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
      return new File([bytes], file.name, { type: file.type });
    });
    const words = await reader.readFiles(list);
    reader.terminate();
    post({ type: "done", words: words });
  } catch (error) {
    post({ type: "error", message: (error && error.message) ? error.message : String(error) });
  }
}
</script>
)js"_s;
    html += u"<script src=\""_s + (b + u"/purchasing-invoice-reader.js"_s).toHtmlEscaped() + u"\""_s
            + u" onload=\"post({ type: 'ready' })\""_s
            + u" onerror=\"post({ type: 'error', message: 'تعذّر تحميل ملف القراءة المضمّن.' })\"></script>\n"_s;
    html += u"</body>\n</html>\n"_s;
    return html;
}
