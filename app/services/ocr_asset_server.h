#pragma once

#include <functional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>

#include <QCoroTask>

class QTcpServer;
class QTcpSocket;

// One request as it came off the wire: the method and the request target
// exactly as sent (percent escapes and query untouched).
struct AssetRequest {
    QByteArray method;
    QByteArray target;
};

struct AssetResponse {
    int status = 404;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// The home of the reading page: a small HTTP server on 127.0.0.1 that
// generates "harness.html" and serves the page's scripts and data below the
// assets' "ocr/" folder. It reads the request line itself, so the path it
// judges is the raw one: an escaped or doubled-slash path is refused, never
// decoded into one that would be served. Once bound it stays bound until the
// object is destroyed.
class OcrAssetServer : public QObject {
    Q_OBJECT
public:
    // Reads one asset by its relative path; throws when there is none.
    using AssetLoader = std::function<QCoro::Task<QByteArray>(QString path)>;

    explicit OcrAssetServer(AssetLoader loadAsset = &OcrAssetServer::_bundleLoader, QObject *parent = nullptr);
    ~OcrAssetServer() override;

    // Binds on the first call, on a port the system picks, and completes with
    // "http://127.0.0.1:<port>/". Later calls return the same URL. Throws
    // InvoiceReadException when the port cannot be bound.
    QCoro::Task<QString> start();

    // The reading page for a base of the form "http://127.0.0.1:<port>".
    static QString harnessHtml(const QString &base);

    // The answer to one request; never throws: whatever cannot be served is a
    // 404 with an empty body. Every answer carries the CORS and cache headers.
    QCoro::Task<AssetResponse> _handle(AssetRequest request);

    static QByteArray _mime(const QString &path);
    // Segments of ASCII letters, digits, ".", "_" and "-", joined by single "/".
    static const QRegularExpression &_safePath();
    // Reads "ocr/" + path below the application's assets.
    static QCoro::Task<QByteArray> _bundleLoader(QString path);

    // The bound port, 0 before start.
    quint16 port() const;

private:
    QCoro::Task<> serve(QTcpSocket *socket);

    AssetLoader m_loadAsset;
    QTcpServer *m_server = nullptr;
};
