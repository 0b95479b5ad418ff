#pragma once

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace test_support {

// A small file system of the test's own, to play a full disk or a read-only
// one for real: a tmpfs mounted in a mount namespace of this process, so that
// nothing outside it sees the mount and it goes with the process. Needs the
// right to mount (root with CAP_SYS_ADMIN); without it mounted() is false and
// skipReason() says why, for QSKIP.
//
// The namespace is the calling thread's and that of the threads it starts
// afterwards: a store opened on the disk must be opened after the disk is made.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 1 << 20)
    {
        if (!m_point.isValid()) {
            m_skipReason = QStringLiteral("no temporary folder for the mount point");
            return;
        }
        if (!ownNamespace(&m_skipReason))
            return;
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(m_point.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
            m_skipReason = QStringLiteral("cannot mount a small tmpfs here (%1): the full-disk cases need the "
                                          "right to mount, as root with CAP_SYS_ADMIN")
                               .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_point.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    const QString &skipReason() const { return m_skipReason; }
    QString filePath(const QString &name) const { return m_point.filePath(name); }

    // Takes every free byte with a file of the test's own; true once the disk
    // said it was full.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray chunk(4096, '\0');
        bool full = false;
        for (;;) {
            if (::write(fd, chunk.constData(), size_t(chunk.size())) < 0) {
                full = errno == ENOSPC;
                break;
            }
        }
        ::close(fd);
        return full;
    }
    // Gives back what fill() took.
    bool makeRoom() { return QFile::remove(filePath(QStringLiteral("filler"))); }
    // No file on the disk can be opened for writing while this is done.
    bool makeReadOnly()
    {
        return ::mount(nullptr, QFile::encodeName(m_point.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                       nullptr) == 0;
    }

private:
    // Once per process: a mount namespace whose mounts do not reach the system's.
    static bool ownNamespace(QString *why)
    {
        static int result = -1;
        static QString reason;
        if (result < 0) {
            result = 1;
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                result = 0;
                reason = QStringLiteral("cannot make a mount namespace of the test's own (%1): the full-disk "
                                        "cases need the right to mount, as root with CAP_SYS_ADMIN")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)));
            }
        }
        *why = reason;
        return result == 1;
    }

    QTemporaryDir m_point;
    bool m_mounted = false;
    QString m_skipReason;
};

} // namespace test_support
