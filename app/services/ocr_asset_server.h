#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>

#include <QCoroTask>

class QTcpServer;
class QTcpSocket;
class QTimer;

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
    // The loaded asset the body shares: answers of one asset that are out at
    // the same time are written from this one copy.
    std::shared_ptr<const QByteArray> asset;
};

// The home of the reading page: a small HTTP server on 127.0.0.1 that
// generates "harness.html" and serves the page's scripts and data below the
// assets' "ocr/" folder. It reads the request line itself, so the path it
// judges is the raw one: an escaped or doubled-slash path is refused, never
// decoded into one that would be served. Once bound it stays bound until the
// object is destroyed.
//
// It is reachable by every program of the machine, so no client can hold it:
// at most Limits::connections are served at once (the page opens a handful), the
// others wait for a place in the listening queue, and while they wait a
// connection still short of its request gives its place up after a second; a
// request must have come whole within a few seconds, an answer the client stops taking ends the
// connection, and an answer is written from the one loaded copy of its asset,
// a piece at a time as the client takes it. A peer that has gone is never
// waited on.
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

    // What one client may hold of the server.
    struct Limits {
        // Served at once; the page opens a handful.
        int connections = 16;
        // The request (head and body) must have come whole within this of the connection.
        std::chrono::milliseconds request{std::chrono::seconds(5)};
        // While others wait for a place, a connection whose request has not come
        // whole within this gives its place up.
        std::chrono::milliseconds crowdedRequest{std::chrono::seconds(1)};
        // An answer the client takes nothing of for this long ends the connection.
        std::chrono::milliseconds stall{std::chrono::seconds(10)};
        // No connection lasts longer than this, however slowly it is read.
        std::chrono::milliseconds connection{std::chrono::seconds(60)};
    };
    Limits limits() const { return m_limits; }
    // Applies to the connections taken from then on.
    void setLimits(Limits limits);

    // Connections being served now.
    int openConnections() const { return int(m_open.size()); }

private:
    class Connection;
    friend class Connection;

    // Serves waiting connections while there is a place for them.
    void admit();
    void release(Connection *connection);
    QCoro::Task<> answer(Connection *connection, AssetRequest request);

    AssetLoader m_loadAsset;
    Limits m_limits;
    QTcpServer *m_server = nullptr;
    QTimer *m_crowded = nullptr;
    QList<Connection *> m_open;
    bool m_admitting = false;
    // Assets whose answers are being written, by path.
    QHash<QString, std::weak_ptr<const QByteArray>> m_loaded;
};
