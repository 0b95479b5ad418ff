// The reading page's server over real sockets: raw request lines in, raw
// answers out, so that nothing decodes or normalises the path on the way.
#include <memory>

#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's runtime (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <QDir>
#include <QElapsedTimer>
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

// A client of the kind a browser never is: a bare socket that sends what it is
// told and reads nothing unless asked, so that the server's own event loop is
// all that runs (and a closed one stays closed).
class RawClient {
public:
    // receiveBuffer > 0 shrinks the client's window, so that an answer it does
    // not read stays on the server's side; blocking false leaves the connection
    // to complete in the system's listening queue.
    explicit RawClient(quint16 port, int receiveBuffer = 0, bool blocking = true)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (!blocking)
            ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawClient() { close(); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connected() const { return m_connected; }
    bool send(const QByteArray &bytes) { return bytes.isEmpty() || ::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size(); }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // The server has closed its side: reading would give the end (or a reset).
    bool closedByServer() const
    {
        pollfd entry{m_fd, POLLIN | POLLRDHUP, 0};
        return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }
    // Whether the first bytes of an answer have come (they are left unread).
    QByteArray peek(int size) const
    {
        QByteArray bytes(size, '\0');
        const ssize_t got = ::recv(m_fd, bytes.data(), size, MSG_PEEK | MSG_DONTWAIT);
        return got > 0 ? bytes.left(got) : QByteArray();
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Watches the event loop the way the window would feel it: a timer that must
// keep firing, and what the server held while it ran.
class LoopWatch {
public:
    explicit LoopWatch(const OcrAssetServer &server) : m_server(server)
    {
        m_clock.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longestGap = std::max(m_longestGap, m_clock.restart());
            m_mostOpen = std::max(m_mostOpen, m_server.openConnections());
        });
        m_timer.start();
    }
    qint64 longestGapMs() const { return m_longestGap; }
    int mostOpen() const { return m_mostOpen; }

private:
    const OcrAssetServer &m_server;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longestGap = 0;
    int m_mostOpen = 0;
};

// What the process has allocated and not freed; resident memory would count
// what the sanitizers hold back from reuse.
qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

// The window counts as frozen when a 10 ms timer waits this long; generous,
// since the machine running the suite is shared.
constexpr qint64 frozenMs = 1500;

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
        m_loads = std::make_shared<int>(0);
        m_server = std::make_unique<OcrAssetServer>([root, loads = m_loads](QString path) -> QCoro::Task<QByteArray> {
            ++*loads;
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

    // Whatever a client does, the server ends the connection, never waits on a
    // socket the peer has closed, and the event loop keeps turning meanwhile.
    void endsConnectionsThatLeaveOrStall_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("clientCloses");
        const QByteArray halfBody = "POST /pdf.min.js HTTP/1.1\r\nContent-Length: 100\r\n\r\n" + QByteArray(50, 'x');
        QTest::newRow("closes after nothing") << QByteArray() << true;
        QTest::newRow("closes after half a line") << QByteArray("GET /pdf.mi") << true;
        QTest::newRow("closes after a head without its end") << QByteArray("GET /pdf.min.js HTTP/1.1\r\nHost: 127.0.0.1\r\n") << true;
        QTest::newRow("closes after half a body") << halfBody << true;
        QTest::newRow("stays after nothing") << QByteArray() << false;
        QTest::newRow("stays after half a line") << QByteArray("GET /pdf.mi") << false;
        QTest::newRow("stays after a head without its end") << QByteArray("GET /pdf.min.js HTTP/1.1\r\n") << false;
        QTest::newRow("stays after half a body") << halfBody << false;
    }

    void endsConnectionsThatLeaveOrStall()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, clientCloses);
        OcrAssetServer::Limits limits;
        limits.request = std::chrono::milliseconds(clientCloses ? 60000 : 300);
        m_server->setLimits(limits);
        LoopWatch watch(*m_server);

        RawClient client(m_server->port());
        QVERIFY(client.connected());
        QVERIFY(client.send(sent));
        QTRY_COMPARE(m_server->openConnections(), 1);
        QElapsedTimer clock;
        clock.start();
        if (clientCloses)
            client.close();
        // A peer that has gone is let go at once, not at the request limit.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 10000);
        if (clientCloses)
            QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        else
            QTRY_VERIFY(client.closedByServer());
        QVERIFY2(watch.longestGapMs() < frozenMs, qPrintable(QString::number(watch.longestGapMs())));

        // And the next client is served as before.
        const Answer answer = exchange("GET /x.js HTTP/1.1\r\n\r\n");
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, QByteArray("x"));
    }

    // Clients that ask for a large asset and never read it: each is dropped
    // once it has taken nothing for the stall limit, no more than the limit of
    // them are held at once, and all their answers come from one copy.
    void dropsClientsThatDoNotRead()
    {
        const QByteArray big(4 * 1024 * 1024, 'b');
        place(u"big.js"_s, big);
        OcrAssetServer::Limits limits;
        limits.stall = std::chrono::milliseconds(300);
        m_server->setLimits(limits);
        LoopWatch watch(*m_server);
        const qint64 before = heapInUse();

        constexpr int clients = 40;
        std::vector<std::unique_ptr<RawClient>> readers;
        for (int i = 0; i < clients; ++i) {
            readers.push_back(std::make_unique<RawClient>(m_server->port(), 4096));
            QVERIFY(readers.back()->connected());
            QVERIFY(readers.back()->send("GET /big.js HTTP/1.1\r\n\r\n"));
        }
        QTRY_COMPARE(m_server->openConnections(), limits.connections);
        qint64 most = heapInUse();
        // Every one of them was answered (its head has come) and let go.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(readers.begin(), readers.end(), [&](const auto &reader) {
                                     most = std::max(most, heapInUse());
                                     return reader->peek(12) == "HTTP/1.1 200";
                                 }),
                                 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 10000);
        QVERIFY(watch.mostOpen() <= limits.connections);
        QVERIFY2(watch.longestGapMs() < frozenMs, qPrintable(QString::number(watch.longestGapMs())));
        // A copy an answer would be 160 MiB here.
        QVERIFY2(most - before < 48 * 1024 * 1024, qPrintable(QString::number((most - before) >> 20)));

        const Answer answer = exchange("GET /big.js HTTP/1.1\r\n\r\n");
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body.size(), big.size());
    }

    // A crowd of connections that send nothing holds no more than the limit of
    // places, and the page's own requests still get through while it stays.
    void servesThePageThroughACrowdOfIdleConnections()
    {
        OcrAssetServer::Limits limits;
        limits.request = std::chrono::milliseconds(20000);
        limits.crowdedRequest = std::chrono::milliseconds(200);
        m_server->setLimits(limits);
        LoopWatch watch(*m_server);

        std::vector<std::unique_ptr<RawClient>> idle;
        for (int i = 0; i < 60; ++i)
            idle.push_back(std::make_unique<RawClient>(m_server->port(), 0, false));
        QTRY_COMPARE(m_server->openConnections(), limits.connections);

        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 3; ++i) {
            const Answer answer = exchange("GET /a/b.js HTTP/1.1\r\n\r\n");
            QCOMPARE(answer.status, 200);
            QCOMPARE(answer.body, QByteArray("nested"));
        }
        // Long before the idle ones reach their own limit.
        QVERIFY2(clock.elapsed() < limits.request.count() / 2, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(watch.mostOpen() <= limits.connections);
        QVERIFY2(watch.longestGapMs() < frozenMs, qPrintable(QString::number(watch.longestGapMs())));

        idle.clear();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 10000);
    }

    // Answers of one asset that are out at the same time share its one loaded copy.
    void answersShareTheLoadedAsset()
    {
        const int loadsBefore = *m_loads;
        {
            const AssetResponse first = test_support::awaitTask(m_server->_handle({"GET", "/pdf.min.js"}));
            const AssetResponse second = test_support::awaitTask(m_server->_handle({"GET", "/pdf.min.js?v=2"}));
            QCOMPARE(first.status, 200);
            QCOMPARE(second.body, QByteArray("window.pdfjsLib = {};"));
            QCOMPARE(second.body.constData(), first.body.constData());
            QCOMPARE(*m_loads, loadsBefore + 1);
        }
        // Nothing is kept once no answer holds it.
        const AssetResponse third = test_support::awaitTask(m_server->_handle({"GET", "/pdf.min.js"}));
        QCOMPARE(third.status, 200);
        QCOMPARE(*m_loads, loadsBefore + 2);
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
    std::shared_ptr<int> m_loads;
    QString m_base;
};

QTEST_GUILESS_MAIN(TestOcrAssetServer)
#include "test_ocr_asset_server.moc"
