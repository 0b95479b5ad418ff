/*
 * Serves generated map tiles over plain HTTP, driven by the event loop of the thread it lives in.
 * Bytes from each socket gather in that socket's own buffer until a whole request is there; the
 * request is then recorded, announced by a signal and answered from a timer. Settings such as
 * broken tiles and Cache-Control are read when the answer is built, so a change also reaches
 * requests still waiting.
 */
#include "tile_server.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

TileServer::TileServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            // The buffers are keyed by pointer, so the entry must go with its socket: a later one
            // at the same address would inherit its leftover bytes.
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

bool TileServer::start()
{
    // Port 0 lets the system choose, so baseUrl() gives a usable address only after this has
    // succeeded.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl TileServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

QByteArray TileServer::tilePng(int z, int x, int y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    // Neighbouring tiles differ in colour, so a rendered map shows where each one went.
    image.fill(QColor::fromHsv((x * 47 + y * 89 + z * 13) % 360, 60, 235));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(90, 90, 90), 2));
    painter.drawRect(1, 1, 254, 254);
    painter.drawLine(128, 0, 128, 256);
    painter.drawLine(0, 128, 256, 128);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void TileServer::read(QTcpSocket *socket)
{
    // A read may bring part of a request or several at once; an unfinished tail stays here for the
    // next readyRead.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // GET requests only: a request ends with its blank line.
    for (qsizetype end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        m_requests.append(request);
        // Counted until the timer fires: three requests parsed in one read make the maximum at
        // least 3, even with no delay.
        ++m_waiting;
        m_maxConcurrent = std::max(m_maxConcurrent, m_waiting);
        emit requested();
        // The client may disconnect during the delay; the count still drops, but nothing is
        // written.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(m_delayMs, this, [this, guarded, path = request.path] {
            --m_waiting;
            if (guarded)
                answer(guarded, path);
        });
    }
}

void TileServer::answer(QTcpSocket *socket, const QByteArray &path)
{
    // Anchored at both ends, so "/3/4/5.png?v=1" gets a 404.
    static const QRegularExpression tile(QStringLiteral("^/(\\d+)/(\\d+)/(\\d+)\\.png$"));
    const auto match = tile.match(QString::fromLatin1(path));
    QByteArray status = "200 OK";
    QByteArray type = "image/png";
    QByteArray body;
    if (!match.hasMatch()) {
        status = "404 Not Found";
        type = "text/plain";
        body = "not found";
    } else if (m_broken) {
        body = "\x89PNG\r\n\x1a\n this is no image";
    } else {
        body = tilePng(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    }
    QByteArray head = "HTTP/1.1 " + status + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (match.hasMatch() && !m_cacheControl.isEmpty())
        head += "Cache-Control: " + m_cacheControl + "\r\n";
    socket->write(head + "\r\n" + body);
}
