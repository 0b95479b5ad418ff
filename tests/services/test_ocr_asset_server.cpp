// The reading page's server over real sockets: raw request lines in, raw
// answers out, so that nothing decodes or normalises the path on the way.
#include <memory>

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "await_task.h"
#include "platform/app_assets.h"
#include "services/ocr_asset_server.h"

using namespace Qt::StringLiterals;

namespace {

struct Answer {
    int status = 0;
    QHash<QByteArray, QByteArray> headers;   // names in lower case
    QByteArray body;
};

Answer parseAnswer(const QByteArray &raw)
{
    Answer answer;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return answer;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    answer.status = status.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            answer.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    answer.body = raw.mid(end + 4);
    return answer;
}

} // namespace

class TestOcrAssetServer : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_assets = std::make_unique<QTemporaryDir>();
        QVERIFY(m_assets->isValid());
        place(u"pdf.min.js"_s, "window.pdfjsLib = {};");
        place(u"x.js"_s, "x");
        place(u"X.JS"_s, "upper");
        place(u"a/b.js"_s, "nested");
        place(u"lang/ara.traineddata.gz"_s, QByteArray("\x1f\x8b\x08\x00", 4));
        const QString root = m_assets->path();
        m_server = std::make_unique<OcrAssetServer>([root](QString path) -> QCoro::Task<QByteArray> {
            QFile file(root + u'/' + path);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("no such asset");
            co_return file.readAll();
        });
        m_base = test_support::awaitTask(m_server->start());
    }

    void cleanup()
    {
        m_server.reset();
        m_assets.reset();
    }

    void startBindsOnceOnLoopback()
    {
        QVERIFY(m_base.startsWith(u"http://127.0.0.1:"_s));
        QVERIFY(m_base.endsWith(u'/'));
        QVERIFY(m_server->port() > 0);
        QCOMPARE(m_base, u"http://127.0.0.1:%1/"_s.arg(m_server->port()));
        QCOMPARE(test_support::awaitTask(m_server->start()), m_base);
    }

    void refusesWhatItCannotServe_data()
    {
        QTest::addColumn<QByteArray>("request");
        const auto get = [](const QByteArray &target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; };
        QTest::newRow("root") << get("/");
        QTest::newRow("empty target") << QByteArray("GET  HTTP/1.1\r\n\r\n");
        QTest::newRow("doubled slash") << get("/a//b.js");
        QTest::newRow("trailing slash") << get("/a/");
        QTest::newRow("space in the path") << get("/a b.js");
        QTest::newRow("escaped space") << get("/a%20b.js");
        QTest::newRow("escaped dots") << get("/%2e%2e/x.js");
        QTest::newRow("escaped letter") << get("/%70df.min.js");
        QTest::newRow("leading slashes") << get("///pdf.min.js");
        QTest::newRow("dot segments") << get("/lang/../x.js");
        QTest::newRow("dot-dot in a name") << get("/a..js");
        QTest::newRow("absolute path") << get("//etc/hostname");
        QTest::newRow("absolute-form target") << get("http://127.0.0.1/pdf.min.js");
        QTest::newRow("backslash") << get("/lang\\ara.traineddata.gz");
        QTest::newRow("non-ascii") << get("/\xd8\xa8.js");
        QTest::newRow("missing asset") << get("/nothing.js");
        QTest::newRow("folder") << get("/lang");
        QTest::newRow("not http") << QByteArray("hello\r\n\r\n");
        QTest::newRow("head too long") << QByteArray("GET /pdf.min.js HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n");
    }

    void refusesWhatItCannotServe()
    {
        QFETCH(QByteArray, request);
        const Answer answer = exchange(request);
        QCOMPARE(answer.status, 404);
        QVERIFY(answer.body.isEmpty());
        QCOMPARE(answer.headers.value("access-control-allow-origin"), QByteArray("*"));
        QCOMPARE(answer.headers.value("cache-control"), QByteArray("public, max-age=3600"));
    }

    void servesAssets_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("script") << QByteArray("GET /pdf.min.js HTTP/1.1\r\n\r\n") << QByteArray("application/javascript")
                                << QByteArray("window.pdfjsLib = {};");
        QTest::newRow("query is ignored") << QByteArray("GET /pdf.min.js?v=1 HTTP/1.1\r\n\r\n")
                                          << QByteArray("application/javascript") << QByteArray("window.pdfjsLib = {};");
        QTest::newRow("nested path") << QByteArray("GET /a/b.js HTTP/1.1\r\n\r\n") << QByteArray("application/javascript")
                                     << QByteArray("nested");
        QTest::newRow("capital extension is no script") << QByteArray("GET /X.JS HTTP/1.1\r\n\r\n")
                                                        << QByteArray("application/octet-stream") << QByteArray("upper");
        QTest::newRow("language data") << QByteArray("GET /lang/ara.traineddata.gz HTTP/1.1\r\n\r\n")
                                       << QByteArray("application/octet-stream") << QByteArray("\x1f\x8b\x08\x00", 4);
        QTest::newRow("post answered like get")
            << QByteArray("POST /pdf.min.js HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello") << QByteArray("application/javascript")
            << QByteArray("window.pdfjsLib = {};");
        QTest::newRow("bare line feeds") << QByteArray("GET /x.js HTTP/1.0\n\n") << QByteArray("application/javascript")
                                         << QByteArray("x");
    }

    void servesAssets()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        const Answer answer = exchange(request);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.headers.value("content-type"), type);
        QCOMPARE(answer.body, body);
        QCOMPARE(answer.headers.value("access-control-allow-origin"), QByteArray("*"));
        QCOMPARE(answer.headers.value("cache-control"), QByteArray("public, max-age=3600"));
    }

    void harnessNamesTheCurrentPort()
    {
        const Answer answer = exchange("GET /harness.html HTTP/1.1\r\n\r\n");
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.headers.value("content-type"), QByteArray("text/html; charset=utf-8"));
        QCOMPARE(answer.headers.value("cache-control"), QByteArray("public, max-age=3600"));
        const QString html = QString::fromUtf8(answer.body);
        const QString base = m_base.chopped(1);
        QCOMPARE(html, OcrAssetServer::harnessHtml(base));
        for (const QString &url : {u"/pdf.min.js"_s, u"/pdf.worker.min.js"_s, u"/tesseract.min.js"_s,
                                   u"/tesseract/worker.min.js"_s, u"/purchasing-invoice-reader.js"_s})
            QVERIFY2(html.contains(base + url), qPrintable(url));
        QVERIFY(html.contains(u"corePath: \"%1/tesseract\""_s.arg(base)));
        QVERIFY(html.contains(u"langPath: \"%1/lang\""_s.arg(base)));
        // Every URL in it points at this server.
        QCOMPARE(html.count(u"http://"_s), html.count(base));

        // Built anew for each request, on the port of the server that answers.
        OcrAssetServer other([](QString) -> QCoro::Task<QByteArray> { co_return QByteArray(); });
        const QString otherBase = test_support::awaitTask(other.start());
        QVERIFY(otherBase != m_base);
        const Answer second = exchange("GET /harness.html HTTP/1.1\r\n\r\n", other.port());
        QVERIFY(QString::fromUtf8(second.body).contains(otherBase + u"pdf.min.js"_s));
    }

    void harnessHasTheReadingPageParts()
    {
        const QString html = OcrAssetServer::harnessHtml(u"http://127.0.0.1:1"_s);
        QVERIFY(html.startsWith(u"<!DOCTYPE html>"_s));
        QVERIFY(html.contains(u"<meta charset=\"utf-8\">"_s));
        QCOMPARE(html.count(u"<script"_s), 2);
        QVERIFY(html.indexOf(u"InvoiceReaderConfig"_s) < html.indexOf(u"purchasing-invoice-reader.js"_s));
        QVERIFY(html.contains(u"async function readInvoice(files)"_s));
        QVERIFY(html.contains(u"window.chrome.webview.postMessage"_s));
        QVERIFY(html.contains(u"تعذّر تحميل ملف القراءة المضمّن."_s));
    }

    void answersRequestsSideBySide()
    {
        struct Client {
            QTcpSocket socket;
            QByteArray raw;
            bool closed = false;
        };
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < 8; ++i) {
            auto client = std::make_unique<Client>();
            Client *c = client.get();
            connect(&c->socket, &QTcpSocket::readyRead, &c->socket, [c] { c->raw += c->socket.readAll(); });
            connect(&c->socket, &QTcpSocket::disconnected, &c->socket, [c] { c->closed = true; });
            c->socket.connectToHost(u"127.0.0.1"_s, m_server->port());
            clients.push_back(std::move(client));
        }
        // Every request goes out before any answer is read.
        for (const auto &client : clients)
            client->socket.write("GET /a/b.js HTTP/1.1\r\n\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(clients.begin(), clients.end(), [](const auto &c) { return c->closed; }), 10000);
        for (const auto &client : clients) {
            const Answer answer = parseAnswer(client->raw + client->socket.readAll());
            QCOMPARE(answer.status, 200);
            QCOMPARE(answer.body, QByteArray("nested"));
        }
    }

    void bundleLoaderReadsTheBuiltAssets()
    {
        const QByteArray script = test_support::awaitTask(OcrAssetServer::_bundleLoader(u"purchasing-invoice-reader.js"_s));
        QVERIFY(script.contains("InvoiceReaderCore"));
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 test_support::awaitTask(OcrAssetServer::_bundleLoader(u"no-such-file.js"_s)));
    }

    void mimeByEnding_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("js") << u"tesseract/worker.min.js"_s << QByteArray("application/javascript");
        QTest::newRow("html") << u"harness.html"_s << QByteArray("text/html");
        QTest::newRow("JS in capitals") << u"X.JS"_s << QByteArray("application/octet-stream");
        QTest::newRow("wasm script name") << u"tesseract/tesseract-core-lstm.wasm.js"_s << QByteArray("application/javascript");
        QTest::newRow("gz") << u"lang/eng.traineddata.gz"_s << QByteArray("application/octet-stream");
        QTest::newRow("no extension") << u"LICENSE"_s << QByteArray("application/octet-stream");
    }

    void mimeByEnding()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, type);
        QCOMPARE(OcrAssetServer::_mime(path), type);
    }

private:
    void place(const QString &relative, const QByteArray &content)
    {
        const QString path = m_assets->filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write an asset");
        file.write(content);
    }

    // Sends the bytes as they are and reads until the server closes; the
    // server runs in this thread, so the waits run the event loop.
    Answer exchange(const QByteArray &request, quint16 port = 0)
    {
        QTcpSocket socket;
        QByteArray raw;
        connect(&socket, &QTcpSocket::readyRead, &socket, [&] { raw += socket.readAll(); });
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        socket.connectToHost(u"127.0.0.1"_s, port ? port : m_server->port());
        socket.write(request);
        if (closed.isEmpty() && !closed.wait(10000))
            return {};
        raw += socket.readAll();
        return parseAnswer(raw);
    }

    std::unique_ptr<QTemporaryDir> m_assets;
    std::unique_ptr<OcrAssetServer> m_server;
    QString m_base;
};

QTEST_MAIN(TestOcrAssetServer)
#include "test_ocr_asset_server.moc"
