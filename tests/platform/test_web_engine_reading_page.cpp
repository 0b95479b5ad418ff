// The web engine reading page with a stand-in reading script: the postMessage
// bridge (queued before the channel is up), the one script call, and the
// blocking of every request outside the page's own server.
#include <memory>

#include <QTcpServer>
#include <QtTest>

#include "await_task.h"
#include "models/json_parse.h"
#include "platform/web_reading_module.h"
#include "services/ocr_asset_server.h"

using namespace Qt::StringLiterals;

namespace {

// Posts at once when it loads, most likely before the channel is up, then
// offers a reader that echoes the files it was handed.
constexpr char standInScript[] = R"js(
window.chrome.webview.postMessage({ type: 'early', order: 1 });
window.chrome.webview.postMessage('posted as text');
window.chrome.webview.postMessage({ type: 'early', order: 2 });
window.InvoiceReaderCore = {
  Reader: class {
    constructor(options) { this.options = options; }
    async readFiles(files) {
      this.options.progress('خطوة', 0.5);
      const out = [];
      for (const file of files) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        out.push({ name: file.name, type: file.type, bytes: Array.from(bytes) });
      }
      return out;
    }
    terminate() {}
  }
};
)js";

} // namespace

// Each case works with three objects made in init: the page's own asset server, a second local
// server that counts the connections reaching it, and the page. Posted messages are collected in
// m_messages, with the number of the posting document at the same index in m_documents. Cases wait
// until an expected message is in the list, then compare.
class TestWebEngineReadingPage : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Only the reading script comes from this loader and any other name throws, so
        // harness.html has to come from the server itself.
        m_server = std::make_unique<OcrAssetServer>([](QString path) -> QCoro::Task<QByteArray> {
            if (path == u"purchasing-invoice-reader.js"_s)
                co_return QByteArray(standInScript);
            throw std::runtime_error("no such asset");
        });
        // Cases append a file name directly, so the address must end with a slash.
        m_base = test_support::awaitTask(m_server->start());
        m_outside = std::make_unique<QTcpServer>();
        QVERIFY(m_outside->listen(QHostAddress::LocalHost, 0));
        m_outsideConnections = 0;
        connect(m_outside.get(), &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all are taken and counted.
            while (QTcpSocket *socket = m_outside->nextPendingConnection()) {
                ++m_outsideConnections;
                // A complete answer that allows any origin: a request that got through would
                // succeed in the page, so a failure there means it was blocked.
                socket->write("HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: 2\r\n\r\nok");
                socket->disconnectFromHost();
            }
        });
        QString error;
        m_page = platform::createWebEngineReadingPage(&error);
        QVERIFY2(m_page, qPrintable(error));
        test_support::awaitTask(m_page->initialize());
        m_messages.clear();
        m_documents.clear();
        // Connected before any case loads a document, so the earliest messages are caught too.
        connect(m_page.get(), &platform::ReadingPage::messagePosted, this, [this](const QString &json, quint64 document) {
            const auto value = json_parse::parse(json.toUtf8());
            // Text that does not parse is kept as a marker string, so it spoils a comparison
            // instead of vanishing, and both lists stay the same length.
            m_messages.append(value.value_or(Json("unparsable")));
            m_documents.append(document);
        });
    }

    void cleanup()
    {
        // The page goes first, while the servers it may still be asking are up.
        m_page.reset();
        m_outside.reset();
        m_server.reset();
    }

    void messagesPostedBeforeTheChannelIsUpArriveInOrder()
    {
        test_support::awaitTask(m_page->load(QUrl(m_base + u"harness.html"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(hasType("ready"), 30000);
        // Comparing the whole list also rules out lost or repeated messages. The posted text
        // arrives as a JSON string, not as an object.
        const QList<Json> expected = {
            Json{{"type", "early"}, {"order", 1}},
            Json("posted as text"),
            Json{{"type", "early"}, {"order", 2}},
            Json{{"type", "ready"}},
        };
        QCOMPARE(m_messages, expected);
    }

    void readInvoiceHandsTheFilesToTheReader()
    {
        loadHarness();
        m_messages.clear();
        // The escapes leave \"1\" in the script, so the file name itself holds quotes. The base64
        // text AAEC/w== gives the bytes 0, 1, 2 (AAEC) and 255 (/w==), which the reader echoes
        // below.
        test_support::awaitTask(m_page->runScript(
            u"readInvoice([{\"name\":\"فاتورة \\\"1\\\".png\",\"type\":\"image/png\",\"b64\":\"AAEC/w==\"}])"_s));
        QTRY_VERIFY_WITH_TIMEOUT(hasType("done"), 30000);
        QCOMPARE(m_messages.size(), 2);
        QCOMPARE(m_messages[0], (Json{{"type", "progress"}, {"label", "خطوة"}, {"p", 0.5}}));
        const Json words = m_messages[1]["words"];
        QCOMPARE(words.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(words[0]["name"].get<std::string>()), u"فاتورة \"1\".png"_s);
        QCOMPARE(words[0]["type"], Json("image/png"));
        QCOMPARE(words[0]["bytes"], Json::array({0, 1, 2, 255}));
    }

    void aThrowingReaderBecomesAnErrorMessage()
    {
        loadHarness();
        m_messages.clear();
        // The reader class is swapped on the loaded page, so readInvoice must look it up when
        // called. Its rejected promise has to come back as a message carrying the error's text.
        test_support::awaitTask(m_page->runScript(u"InvoiceReaderCore.Reader = class { constructor() {} "
                                                  "async readFiles() { throw new Error('تعذّر'); } terminate() {} };"
                                                  "readInvoice([])"_s));
        QTRY_VERIFY_WITH_TIMEOUT(hasType("error"), 30000);
        QCOMPARE(m_messages.last(), (Json{{"type", "error"}, {"message", "تعذّر"}}));
    }

    void requestsOutsideTheServerAreBlocked()
    {
        loadHarness();
        m_messages.clear();
        const QString outside = u"http://127.0.0.1:%1"_s.arg(m_outside->serverPort());
        // The same server and port under another host name, which counts as outside.
        const QString sameHostOtherName = u"http://localhost:%1"_s.arg(m_server->port());
        const QString script = uR"js(
(function () {
  const post = (type) => window.chrome.webview.postMessage({ type });
  fetch('%1/data').then(() => post('fetched'), () => post('fetch blocked'));
  fetch('%2/pdf.min.js').then(() => post('other name fetched'), () => post('other name blocked'));
  const s = document.createElement('script');
  s.src = '%1/code.js';
  s.onload = () => post('script loaded');
  s.onerror = () => post('script blocked');
  document.head.appendChild(s);
  fetch('/harness.html').then((r) => post(r.ok ? 'own fetched' : 'own failed'), () => post('own blocked'));
})();
)js"_s.arg(outside, sameHostOtherName);
        test_support::awaitTask(m_page->runScript(script));
        // Each of the four requests posts one message whichever way it ends. They finish in no
        // fixed order, so the checks go by type and not by position.
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 4, 30000);
        QVERIFY(hasType("fetch blocked"));
        QVERIFY(hasType("other name blocked"));
        QVERIFY(hasType("script blocked"));
        QVERIFY(hasType("own fetched"));
        // No connection at all: the requests were stopped before they left, not merely refused an
        // answer.
        QCOMPARE(m_outsideConnections, 0);
    }

    void messagesSayWhichDocumentPostedThem()
    {
        test_support::awaitTask(m_page->load(QUrl(m_base + u"harness.html"_s)));
        QCOMPARE(m_page->document(), quint64(1));
        QTRY_VERIFY_WITH_TIMEOUT(hasType("ready"), 30000);
        QCOMPARE(m_documents, QList<quint64>(m_messages.size(), 1));
        // Emptied before the second load, or the first document's ready message would end the next
        // wait at once.
        m_messages.clear();
        m_documents.clear();
        test_support::awaitTask(m_page->load(QUrl(m_base + u"harness.html"_s)));
        QCOMPARE(m_page->document(), quint64(2));
        QTRY_VERIFY_WITH_TIMEOUT(hasType("ready"), 30000);
        QVERIFY(!m_documents.isEmpty());
        QCOMPARE(m_documents.last(), quint64(2));
    }

    void pageGoesBeforeItsProfile()
    {
        loadHarness();
        // Set before the page is released: the web engine only logs a warning when a profile goes
        // before its page, and this turns it into a failure.
        QTest::failOnWarning(QRegularExpression(u"Release of profile requested"_s));
        m_page.reset();
    }

private:
    void loadHarness()
    {
        // A finished load is not enough; ready tells that the page can take a script call. The
        // early messages stay in the list, so cases that count messages clear it afterwards.
        test_support::awaitTask(m_page->load(QUrl(m_base + u"harness.html"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(hasType("ready"), 30000);
    }

    bool hasType(const char *type) const
    {
        return std::any_of(m_messages.begin(), m_messages.end(), [type](const Json &message) {
            // Messages can be plain strings, and asking one of those for a key would throw, so the
            // object check comes first. An object without a type compares as empty.
            return message.is_object() && message.value("type", std::string()) == type;
        });
    }

    std::unique_ptr<OcrAssetServer> m_server;
    QString m_base;
    std::unique_ptr<QTcpServer> m_outside;
    int m_outsideConnections = 0;
    std::unique_ptr<platform::ReadingPage> m_page;
    QList<Json> m_messages;
    QList<quint64> m_documents;
};

QTEST_MAIN(TestWebEngineReadingPage)
#include "test_web_engine_reading_page.moc"
