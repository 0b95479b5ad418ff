#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A map tile server for tests on 127.0.0.1 at a port the system picks. It answers
// every GET /{z}/{x}/{y}.png with a generated PNG (a coloured square naming its
// tile) and anything else with 404, and records each request's path and headers.
class TileServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;   // names in lower case
    };

    explicit TileServer(QObject *parent = nullptr);

    // Listens on 127.0.0.1; false when no port could be had.
    bool start();
    QUrl baseUrl() const;

    const QList<Request> &requests() const { return m_requests; }
    // The most requests that were waiting for their answers at one moment.
    int maxConcurrent() const { return m_maxConcurrent; }

    // Answers wait this long, so that requests pile up as on a slow server.
    void setAnswerDelay(int ms) { m_delayMs = ms; }
    // Tiles are answered with bytes that are no image (still labelled image/png).
    void setBrokenTiles(bool broken) { m_broken = broken; }
    // Cache-Control of tile answers; empty sends none.
    void setCacheControl(const QByteArray &value) { m_cacheControl = value; }

    static QByteArray tilePng(int z, int x, int y);

signals:
    void requested();

private:
    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &path);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    int m_waiting = 0;
    int m_maxConcurrent = 0;
    int m_delayMs = 0;
    bool m_broken = false;
    QByteArray m_cacheControl = "public, max-age=3600";
};
