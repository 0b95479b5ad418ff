#include "services/ocr_asset_server.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoroIODevice>
#include <QCoroNetwork>

#include "platform/app_assets.h"
#include "services/invoice_read_exception.h"

using namespace Qt::StringLiterals;

namespace {

// A request head longer than this is not one the reading page sends.
constexpr qsizetype maxHeadBytes = 16 * 1024;
// A request body is read and dropped (the method is not looked at), so that
// closing the socket does not reset the connection under the answer.
constexpr qsizetype maxBodyBytes = 1024 * 1024;
// A client that stops sending mid-request is dropped after this long.
constexpr int idleLimitMs = 30000;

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
            return ok && length > 0 ? qsizetype(length) : 0;
        }
    }
    return 0;
}

QByteArray reasonPhrase(int status)
{
    return status == 200 ? "OK" : "Not Found";
}

QByteArray serialise(const AssetResponse &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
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

void finish(QTcpSocket *socket)
{
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

} // namespace

OcrAssetServer::OcrAssetServer(AssetLoader loadAsset, QObject *parent)
    : QObject(parent), m_loadAsset(std::move(loadAsset))
{
}

OcrAssetServer::~OcrAssetServer() = default;

QCoro::Task<QString> OcrAssetServer::start()
{
    if (!m_server) {
        auto *server = new QTcpServer(this);
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            delete server;
            throw InvoiceReadException(u"تعذّر تشغيل خادم صفحة القراءة على هذا الجهاز."_s);
        }
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            while (QTcpSocket *socket = server->nextPendingConnection())
                serve(socket);
        });
        m_server = server;
    }
    co_return u"http://127.0.0.1:%1/"_s.arg(m_server->serverPort());
}

quint16 OcrAssetServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QCoro::Task<> OcrAssetServer::serve(QTcpSocket *socket)
{
    // The coroutine runs detached: nothing may escape it.
    QPointer<QTcpSocket> alive(socket);
    try {
        QByteArray buffer;
        qsizetype end = -1;
        while ((end = headEnd(buffer)) < 0 && buffer.size() <= maxHeadBytes) {
            if (socket->bytesAvailable() == 0) {
                const bool more = co_await qCoro(socket).waitForReadyRead(idleLimitMs);
                if (!alive)
                    co_return;
                if (!more)
                    break;
            }
            buffer += socket->read(maxHeadBytes + 1 - buffer.size());
        }
        const QByteArray head = end < 0 ? buffer : buffer.left(end);
        const AssetRequest request = end < 0 ? AssetRequest{} : parseHead(head);

        qsizetype bodyLeft = end < 0 ? 0 : std::min(contentLength(head), maxBodyBytes) - (buffer.size() - end);
        while (bodyLeft > 0) {
            if (socket->bytesAvailable() == 0) {
                const bool more = co_await qCoro(socket).waitForReadyRead(idleLimitMs);
                if (!alive)
                    co_return;
                if (!more)
                    break;
            }
            bodyLeft -= socket->read(bodyLeft).size();
        }

        const AssetResponse response = co_await _handle(request);
        if (!alive)
            co_return;
        socket->write(serialise(response));
        finish(socket);
    } catch (...) {
        if (alive) {
            socket->abort();
            socket->deleteLater();
        }
    }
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
        QByteArray body = co_await m_loadAsset(path);
        response.status = 200;
        response.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", _mime(path)));
        response.body = std::move(body);
    } catch (...) {
        response.status = 404;
        response.headers.resize(2);
        response.body.clear();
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
