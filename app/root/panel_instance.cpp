/*
 * Lets one process at a time hold a support folder and turns a second start into a request to the
 * first. claim() takes the lock without waiting: the winner builds an instance and listens on a
 * local socket, while a start that finds the lock held connects to the socket of that name, sends
 * one line and throws whatever the outcome. The lock alone decides who has the folder, so a failed
 * listen() leaves the claim standing. Both sides must derive the name through socketName() and
 * agree on the request and answer lines.
 */
#include "root/panel_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>

#include "root/panel_process.h"

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcInstance, "korvane.instance")

constexpr char request[] = "front\n";
constexpr char answer[] = "ok\n";
// Bytes a peer may send without a newline before it is cut off; the expected request has six.
constexpr int longestLine = 64;

QString canonicalFolder(const QString &folder)
{
    const QFileInfo info(folder);
    // Resolving links and relative parts gives two spellings of one folder the same socket name.
    // The result is empty for a path that does not exist, hence the cleaned absolute path instead.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Opened read-only when it cannot be written: flock needs no write access.
int openLockFile(const QString &folder)
{
    const QByteArray file = QFile::encodeName(QDir(folder).filePath(u"panel.lock"_s));
    // Close-on-exec matters here: a child process that inherited the descriptor would keep the
    // lock after this process has ended.
    int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EISDIR || errno == EROFS))
        fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    return fd;
}

void useFolderNamespace(QLocalSocket &socket)
{
#if defined(Q_OS_LINUX)
    // A name only, no file: nothing is left behind when a panel crashes.
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
#else
    Q_UNUSED(socket);
#endif
}

// Asks the panel listening on name to come to the front; true once it said so.
// It may hold the folder and not listen yet, in the first moments of its start.
bool askToComeToFront(const QString &name)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < PanelInstance::answerWaitMs) {
        QLocalSocket socket;
        useFolderNamespace(socket);
        socket.connectToServer(name);
        if (socket.waitForConnected(500)) {
            socket.write(request);
            socket.flush();
            QByteArray reply;
            // The answer may come in pieces, so it is gathered up to its newline within the one
            // time budget: a connection made after 1200 ms leaves about 3800 ms. Once connected
            // there is no second try; silence or another answer gives false.
            while (!reply.contains('\n') && clock.elapsed() < PanelInstance::answerWaitMs
                   && socket.waitForReadyRead(int(PanelInstance::answerWaitMs - clock.elapsed())))
                reply += socket.readAll();
            return reply.startsWith(answer);
        }
        QThread::msleep(100);
    }
    return false;
}

} // namespace

PanelAlreadyOpen::PanelAlreadyOpen() : PanelError(u"لوحة الإدارة مفتوحة على هذا الجهاز."_s) {}

QString PanelInstance::socketName(const QString &folder)
{
    // Hashing gives the name one length however long the path is; 32 hex digits are 128 bits of
    // the digest. The user id keeps the names of two users apart.
    const QByteArray digest =
        QCryptographicHash::hash(canonicalFolder(folder).toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return u"korvane-panel-%1-%2"_s.arg(::getuid()).arg(QString::fromLatin1(digest));
}

std::unique_ptr<PanelInstance> PanelInstance::claim(const QString &folder)
{
    const int fd = openLockFile(folder);
    if (fd < 0) {
        qCWarning(lcInstance) << "the support folder's lock file cannot be opened, so a second panel is not kept out:"
                              << qt_error_string(errno);
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        // The one error that means another open descriptor holds the lock. After any other, the
        // start goes on without a lock.
        if (error == EWOULDBLOCK) {
            ::close(fd);
            if (askToComeToFront(socketName(folder)))
                throw PanelAlreadyOpen();
            throw StartupError(u"لوحة الإدارة مفتوحة بالفعل على هذا الجهاز لكنها لا تستجيب. أغلقها ثم افتحها من جديد."_s,
                               QDir::toNativeSeparators(folder));
        }
        qCWarning(lcInstance) << "the support folder cannot be locked, so a second panel is not kept out:"
                              << qt_error_string(error);
    }
    // With fd at -1 the instance exists and listens all the same, only without a lock.
    std::unique_ptr<PanelInstance> instance(new PanelInstance(fd, folder));
    instance->listen(socketName(folder));
    return instance;
}

PanelInstance::PanelInstance(int lockFd, const QString &folder) : m_lockFd(lockFd)
{
    Q_UNUSED(folder);
}

PanelInstance::~PanelInstance()
{
    // The name is given up before the lock, so that a start which gets the lock does not find the
    // name still in use. Closing the descriptor then releases the lock.
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

void PanelInstance::setOnBringToFront(std::function<void()> bringToFront)
{
    m_bringToFront = std::move(bringToFront);
}

void PanelInstance::listen(const QString &name)
{
    m_server = new QLocalServer(this);
#if defined(Q_OS_LINUX)
    m_server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
#endif
    if (!m_server->listen(name)) {
        // Another program has the name: this panel runs all the same, and a
        // second start on its folder ends without bringing it to the front.
        qCWarning(lcInstance) << "no socket for later starts:" << m_server->errorString();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket *peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                // Part of a line stays buffered until more arrives; beyond 64 bytes without a
                // newline the peer is dropped.
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() > longestLine)
                        peer->abort();
                    return;
                }
                // The comparison includes the newline, and a longer line comes back cut and does
                // not match. The callback runs before the answer is written, so it must return
                // well within answerWaitMs or the later start gives up.
                if (peer->readLine(longestLine + 1) == request) {
                    if (m_bringToFront)
                        m_bringToFront();
                    peer->write(answer);
                    peer->flush();
                }
                // One line per connection. Bytes still waiting to be written are sent before the
                // socket closes.
                peer->disconnectFromServer();
            });
        }
    });
}
