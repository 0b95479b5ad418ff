#include "services/sqlite_local_store.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QLoggingCategory>
#include <QSqlError>
#include <QScopeGuard>

#include "services/sqlite_salvage.h"

namespace {

using namespace Qt::StringLiterals;

// Schema of user version 1. These texts are what sqlite_master keeps, so they
// stay exactly as first shipped; later versions only add steps after them.
const QString createCache = u"CREATE TABLE cache(key TEXT PRIMARY KEY, body TEXT NOT NULL, fetched_at INTEGER NOT NULL)"_s;
const QString createOutbox =
    u"CREATE TABLE outbox(id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL, method TEXT NOT NULL, "
    "path TEXT NOT NULL, body TEXT, label TEXT NOT NULL, created_at INTEGER NOT NULL, "
    "attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, failed INTEGER NOT NULL DEFAULT 0)"_s;
const QString createKv = u"CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)"_s;
// User version 2: who queued each change, so a flush sends only the signed-in
// administrator's items.
const QString addOutboxAdmin = u"ALTER TABLE outbox ADD COLUMN admin_id TEXT"_s;

const QString selectItems =
    u"SELECT id, key, method, path, body, label, created_at, last_error, admin_id FROM outbox "_s;

Q_LOGGING_CATEGORY(lcStore, "korvane.store")

QString accessFailed() { return u"تعذّر الوصول إلى قاعدة البيانات المحلية."_s; }
QString openFailed() { return u"تعذّر فتح قاعدة البيانات المحلية أو إنشاؤها."_s; }
QString badRow() { return u"قاعدة البيانات المحلية تحوي بيانات غير صالحة."_s; }
QString damagedItem() { return u"هذا التغيير المحفوظ على الجهاز تالف ولا يمكن إرساله؛ احذفه وأعد إدخاله."_s; }

// Live stores by connection name: the same file is never opened twice in one process.
std::map<QString, std::weak_ptr<SqliteLocalStore>> &openStores()
{
    static std::map<QString, std::weak_ptr<SqliteLocalStore>> stores;
    return stores;
}

// The driver's library costs milliseconds to load and relocate, on the road
// to the first screen; a worker thread does it while the rest of start-up runs.
class DriverPreload {
public:
    ~DriverPreload() { wait(); }
    void start(const QByteArray &file)
    {
        if (m_started)
            return;
        m_started = true;
        try {
            // The handle is kept: Qt's own load of the same file then finds it
            // in the process, and keeps it there until the process ends anyway.
            m_thread = std::thread([file] { dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL); });
        } catch (const std::system_error &) {
            // No thread: the driver loads when the first store opens.
        }
    }
    bool started() const { return m_started; }
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    bool m_started = false;
    std::thread m_thread;
};

DriverPreload &driverPreload()
{
    static DriverPreload preload;
    return preload;
}

[[noreturn]] void throwBadRow(const char *what)
{
    throw LocalStoreError(badRow(), QString::fromLatin1(what));
}

qint64 integerAt(const QSqlQuery &row, int column)
{
    const QVariant value = row.value(column);
    if (value.isNull() || value.typeId() != QMetaType::LongLong)
        throwBadRow("integer expected");
    return value.toLongLong();
}

QString textAt(const QSqlQuery &row, int column)
{
    const QVariant value = row.value(column);
    if (value.isNull() || value.typeId() != QMetaType::QString)
        throwBadRow("text expected");
    return value.toString();
}

std::optional<QString> optionalTextAt(const QSqlQuery &row, int column)
{
    if (row.value(column).isNull())
        return std::nullopt;
    return textAt(row, column);
}

// Whatever can be read of a damaged row, for the list of rejected changes.
OutboxItem salvagedItem(const QSqlQuery &row)
{
    const auto text = [&row](int column) {
        const QVariant value = row.value(column);
        return value.typeId() == QMetaType::QByteArray ? QString() : value.toString();
    };
    OutboxItem item;
    item.id = row.value(0).toLongLong();
    item.key = text(1);
    item.method = text(2);
    item.path = text(3);
    item.label = text(5);
    bool whole = false;
    const qint64 created = row.value(6).toLongLong(&whole);
    item.createdAt = whole && row.value(6).typeId() == QMetaType::LongLong ? QDateTime::fromMSecsSinceEpoch(created)
                                                                          : QDateTime();
    item.lastError = damagedItem();
    if (!row.value(8).isNull())
        item.adminId = text(8);
    return item;
}

// SQLite's own verdict that the file is not a database it can read: a
// corrupt image (SQLITE_CORRUPT, with its extended forms) or something that
// is not a database at all (SQLITE_NOTADB).
bool isDamage(const QSqlError &error)
{
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    return number && ((code & 0xff) == 11 || (code & 0xff) == 26);
}

// What the device refused, from SQLite's result code. The driver turns on
// SQLite's extended codes, so the primary code is the low byte.
LocalStoreError::Reason reasonOf(const QSqlError &error, const QString &path)
{
    using Reason = LocalStoreError::Reason;
    if (isDamage(error))
        return Reason::damaged;
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    if (!number)
        return Reason::other;
    constexpr int readOnlyDbMoved = 8 | (4 << 8);  // SQLITE_READONLY_DBMOVED: the file went, not the rights
    constexpr int ioErrShmSize = 10 | (19 << 8);   // SQLITE_IOERR_SHMSIZE: the shared-memory file could not grow
    switch (code & 0xff) {
    case 13: // SQLITE_FULL
        return Reason::diskFull;
    case 3:  // SQLITE_PERM
    case 8:  // SQLITE_READONLY
        return code == readOnlyDbMoved ? Reason::other : Reason::readOnly;
    case 5:  // SQLITE_BUSY
    case 6:  // SQLITE_LOCKED
        return Reason::locked;
    case 10: // SQLITE_IOERR
        return code == ioErrShmSize ? Reason::diskFull : Reason::other;
    case 14: { // SQLITE_CANTOPEN: a file that could not be made or opened for writing
        const QFileInfo file(path);
        const bool writable = QFileInfo(file.absolutePath()).isWritable() && (!file.exists() || file.isWritable());
        return writable ? Reason::other : Reason::readOnly;
    }
    default:
        return Reason::other;
    }
}

// The user's words for each reason: what happened, and what to do about it.
struct Wording {
    QString cause;
    QString advice;
};

Wording wordingOf(LocalStoreError::Reason reason)
{
    using Reason = LocalStoreError::Reason;
    switch (reason) {
    case Reason::diskFull:
        return {u"لا توجد مساحة كافية على الجهاز لحفظ بيانات اللوحة"_s, u"أفرغ بعض المساحة ثم أعد المحاولة."_s};
    case Reason::readOnly:
        return {u"مجلد بيانات اللوحة على الجهاز للقراءة فقط، فلا يمكن الحفظ فيه"_s,
                u"اسمح بالكتابة فيه ثم أعد المحاولة."_s};
    case Reason::locked:
        return {u"قاعدة البيانات المحلية مشغولة ببرنامج آخر على الجهاز"_s, u"أعد المحاولة بعد قليل."_s};
    case Reason::damaged:
        return {u"ملف قاعدة البيانات المحلية تالف"_s, QString()};
    case Reason::other:
        break;
    }
    return {u"تعذّر الوصول إلى قاعدة البيانات المحلية"_s, QString()};
}

QString joined(const QString &sentence, const QString &advice)
{
    return advice.isEmpty() ? sentence : sentence + u' ' + advice;
}

// A failure of SQLite as the caller sees it: named by what the device refused.
LocalStoreError storeFailure(const QSqlError &error, const QString &path)
{
    const LocalStoreError::Reason reason = reasonOf(error, path);
    const Wording wording = wordingOf(reason);
    return LocalStoreError(reason, joined(wording.cause + u'.', wording.advice), error.text());
}

// The same failure met while opening the file: a named reason speaks for
// itself, any other says the file could not be opened.
LocalStoreError openFailure(const LocalStoreError &failure)
{
    if (failure.reason() != LocalStoreError::Reason::other)
        return failure;
    return LocalStoreError(LocalStoreError::Reason::other, openFailed(), failure.detail());
}

// The same failure met while queuing a change: it says the change was not kept.
LocalStoreError changeNotKept(const LocalStoreError &failure)
{
    const Wording wording = wordingOf(failure.reason());
    return LocalStoreError(failure.reason(),
                           joined(wording.cause + u"، فلم يُحفظ هذا التغيير ولن يُرسل."_s, wording.advice),
                           failure.detail());
}

OutboxItem readItem(const QSqlQuery &row)
{
    OutboxItem item;
    item.id = integerAt(row, 0);
    item.key = textAt(row, 1);
    item.method = textAt(row, 2);
    item.path = textAt(row, 3);
    item.body = optionalTextAt(row, 4);
    item.label = textAt(row, 5);
    item.createdAt = QDateTime::fromMSecsSinceEpoch(integerAt(row, 6));
    item.lastError = optionalTextAt(row, 7);
    item.adminId = optionalTextAt(row, 8);
    return item;
}

QVariant bindable(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

// Moves a damaged database file (and its journal files) to a free name beside
// it, made of its own name, "damaged" and the time. Never deletes: the file
// may hold changes that were never sent. Returns the new path, empty when the
// file could not be moved.
QString moveAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString aside = path + u".damaged-"_s + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo::exists(aside + u"-wal"_s); ++n)
        aside = path + u".damaged-"_s + stamp + u'-' + QString::number(n);
    if (!QFile::rename(path, aside))
        return {};
    // The write-ahead log belongs to the file it was written for.
    for (const QString &suffix : {u"-wal"_s, u"-shm"_s, u"-journal"_s}) {
        if (QFileInfo::exists(path + suffix))
            QFile::rename(path + suffix, aside + suffix);
    }
    return aside;
}

bool isText(const QVariant &value) { return value.typeId() == QMetaType::QString; }
bool isTextOrNull(const QVariant &value) { return value.isNull() || isText(value); }
bool isInteger(const QVariant &value) { return value.typeId() == QMetaType::LongLong; }

// An outbox row of the old file that the store can use as it is: the types
// readItem() asks for, and whole integers for attempts and failed.
bool carriable(const QVariantList &values)
{
    return values.size() == 11 && isText(values[1]) && isText(values[2]) && isText(values[3])
        && isTextOrNull(values[4]) && isText(values[5]) && isInteger(values[6]) && isInteger(values[7])
        && isTextOrNull(values[8]) && isInteger(values[9]) && isTextOrNull(values[10]);
}

} // namespace

LocalStoreError::LocalStoreError(QString message, QString detail, bool damaged)
    : PanelError(std::move(message)), m_detail(std::move(detail)), m_damaged(damaged),
      m_reason(damaged ? Reason::damaged : Reason::other)
{
}

LocalStoreError::LocalStoreError(Reason reason, QString message, QString detail)
    : PanelError(std::move(message)), m_detail(std::move(detail)), m_damaged(reason == Reason::damaged),
      m_reason(reason)
{
}

// The outbox's turn across processes: an advisory lock (flock) on an empty
// file beside the database, taken without waiting. Not QLockFile: it writes
// its file when taking the lock, which a full disk refuses, and must judge a
// file left by a panel that crashed; the kernel lets go of this lock when its
// process ends, and the file is made once and never removed. Used on the
// thread of the gateway only.
//
// The turn is never taken without the lock: a lock file that cannot be had
// (a folder without rights, a link to nowhere, a file system without locks)
// counts as held elsewhere, for every process alike, until it can be had.
// flock needs no write access, so a read-only file, or a folder in the
// file's place, still holds it.
class SqliteLocalStore::OutboxLock : public std::enable_shared_from_this<OutboxLock> {
public:
    explicit OutboxLock(QString databasePath) : m_file(QFile::encodeName(databasePath + u"-outbox.lock"_s)) {}
    ~OutboxLock() { closeFile(); }
    OutboxLock(const OutboxLock &) = delete;
    OutboxLock &operator=(const OutboxLock &) = delete;

    std::unique_ptr<OutboxTurn> tryTake()
    {
        if (m_taken)
            return nullptr;
        // Opened for each try: a lock file put right since the last one is
        // found, and the lock is always on the file that is there now.
        closeFile();
        if (!openFile())
            return nullptr;
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK)
                say(u"outbox lock not taken: "_s + qt_error_string(errno));
            closeFile();
            return nullptr;
        }
        // Replaced between the open and the lock: another process may hold the new one.
        struct stat held {};
        struct stat there {};
        if (::fstat(m_fd, &held) != 0 || ::stat(m_file.constData(), &there) != 0 || held.st_dev != there.st_dev
            || held.st_ino != there.st_ino) {
            closeFile();
            return nullptr;
        }
        m_said.clear();
        m_taken = true;
        return std::make_unique<Turn>(shared_from_this());
    }

private:
    class Turn final : public OutboxTurn {
    public:
        explicit Turn(std::shared_ptr<OutboxLock> lock) : m_lock(std::move(lock)) {}
        ~Turn() override { m_lock->release(); }

    private:
        std::shared_ptr<OutboxLock> m_lock;
    };

    bool openFile()
    {
        // Close on exec: a program the panel starts must not hold the turn.
        m_fd = ::open(m_file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0 && (errno == EACCES || errno == EPERM || errno == EISDIR || errno == EROFS))
            m_fd = ::open(m_file.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            say(u"outbox lock file not opened, so the outbox waits: "_s + qt_error_string(errno));
        return m_fd >= 0;
    }
    void closeFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Once for each new reason: a waiting flush tries again twice a second.
    void say(const QString &why)
    {
        if (why == m_said)
            return;
        m_said = why;
        qCWarning(lcStore).noquote() << why;
    }
    void release()
    {
        closeFile();
        m_taken = false;
    }

    QByteArray m_file;
    int m_fd = -1;
    bool m_taken = false;
    QString m_said;
};

// Every store with the database open holds a shared lock on a file beside it,
// "panel.db-open.lock", from before its connection opens until after it
// closes; the worker's thread holds and changes it. The lock is an open file
// description's record lock (F_OFD_SETLK), not a flock: a flock that is
// refused a change from shared to alone has already let go of the shared
// one, and in that gap another store could find itself alone and move the
// file from under this one. A record lock's change is atomic, and a refused
// one keeps the shared lock. Moving the file
// aside needs the lock alone: while another process holds it (a second panel,
// a tool of the tests), that process goes on writing into the file by its
// name, and a file moved from under it would take its changes along. The
// kernel lets go of the lock when a process ends.
class SqliteLocalStore::FileUsers {
public:
    FileUsers() = default;
    ~FileUsers() { leave(); }
    FileUsers(const FileUsers &) = delete;
    FileUsers &operator=(const FileUsers &) = delete;

    // Takes the shared lock, waiting for a set-aside of another process to
    // end. A lock file that cannot be opened leaves this store unable to set
    // the file aside, never unable to use it.
    void join(const QString &databasePath)
    {
        leave();
        const QByteArray file = QFile::encodeName(databasePath + u"-open.lock"_s);
        m_fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0 && (errno == EACCES || errno == EPERM || errno == EISDIR || errno == EROFS))
            m_fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            qCWarning(lcStore) << "open lock file not opened; a damaged file will not be moved aside:"
                               << qt_error_string(errno);
            return;
        }
        m_shared = share();
        if (!m_shared)
            qCWarning(lcStore) << "open lock not shared; a damaged file will not be moved aside";
    }
    void leave()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_shared = false;
    }
    // True, holding the lock alone, when no other process has the file open;
    // false, sharing it again, when one has (or when that cannot be known).
    bool takeAlone()
    {
        if (m_fd < 0 || !m_shared)
            return false;
        // Refused, the shared lock is still held.
        return setLock(F_WRLCK);
    }
    // From alone back to shared, once the file is set aside (or was not).
    void shareAgain()
    {
        if (m_fd >= 0)
            m_shared = setLock(F_RDLCK);
    }

private:
    // The whole file, shared (F_RDLCK) or alone (F_WRLCK), without waiting.
    bool setLock(short type)
    {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        return ::fcntl(m_fd, F_OFD_SETLK, &lock) == 0;
    }

    // Another process may hold the lock alone for the time of its set-aside.
    bool share()
    {
        for (int waited = 0; waited <= busyTimeoutMs; waited += 10) {
            if (setLock(F_RDLCK))
                return true;
            if (errno != EAGAIN && errno != EACCES)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    int m_fd = -1;
    bool m_shared = false;
};

void SqliteLocalStore::preloadDriver()
{
    DriverPreload &preload = driverPreload();
    if (preload.started() || !QCoreApplication::instance())
        return;
    // The first folder that holds the driver is the one Qt's plugin loader takes.
    for (const QString &folder : QCoreApplication::libraryPaths()) {
        const QString file = folder + u"/sqldrivers/libqsqlite.so"_s;
        if (QFileInfo::exists(file)) {
            preload.start(QFile::encodeName(file));
            return;
        }
    }
}


// Hands each set-aside to the listener on its own thread. Shared by the store
// and its connection; a call already queued finds the listener of its time of
// running, so clearing it stops calls not yet made.
struct SqliteLocalStore::Announcer : std::enable_shared_from_this<Announcer> {
    std::mutex mutex;
    std::function<void(const StoreSetAside &)> listener;
    QObject *home = nullptr;
    QList<StoreSetAside> waiting;

    // Under the lock.
    void deliver(const StoreSetAside &report)
    {
        QMetaObject::invokeMethod(
            home,
            [weak = weak_from_this(), report] {
                const auto self = weak.lock();
                if (!self)
                    return;
                std::function<void(const StoreSetAside &)> call;
                {
                    std::lock_guard lock(self->mutex);
                    call = self->listener;
                }
                if (call)
                    call(report);
            },
            Qt::QueuedConnection);
    }
    void announce(const StoreSetAside &report)
    {
        std::lock_guard lock(mutex);
        if (listener && home)
            deliver(report);
        else
            waiting.append(report);
    }
};

// The one connection of a store, used only on the store's worker thread.
struct SqliteLocalStore::Connection {
    QString name;
    QString path;
    QSqlDatabase db;
    std::function<void(const StoreSetAside &)> announce;
    int generation = 0;   // one more for each fresh file: a finding about an older one is stale
    FileUsers users;
    // The file the connection opened, to tell it from one put in its place since.
    dev_t device = 0;
    ino_t inode = 0;

    void open(const QString &path);
    // Whether the file at the path is still the one the connection opened.
    bool openedFileIsThere() const;
    void close();
    void migrate();
    // Moves the damaged file aside, opens a fresh one in its place and carries
    // into it what still reads. The connection is closed when it is called;
    // throws when the file could not be moved or the fresh one made.
    StoreSetAside startFresh();
    void carry(const sqlite_salvage::Contents &old, StoreSetAside &report);
    // After a statement met damage: true when a fresh file took the damaged
    // one's place, and the statement can be tried again on it.
    bool replaceDamaged();
    QSqlQuery run(const QString &sql, const QVariantList &values = {});
    // The query's next row; false after its last. A step that fails throws
    // as a failed statement does: SQLite ends a scan that meets damage (or a
    // lock, or a full disk) the way it ends one that ran out of rows.
    bool next(QSqlQuery &query);
    // Rows that do not read as an OutboxItem go to `damaged` by id when given,
    // else into the list as far as they read.
    QList<OutboxItem> items(const QString &sql, QList<qint64> *damaged = nullptr);
};

// A thread of the store's own that runs its jobs one at a time, in the order
// they were posted. Jobs posted before the worker is destroyed all run.
class SqliteLocalStore::Worker {
public:
    using Job = std::function<void(Connection &)>;

    Worker() : m_thread([this] { loop(); }) {}
    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    void post(Job job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    // Runs job on the worker and waits for it here; its exception is rethrown here.
    void runAndWait(const std::function<void(Connection &)> &job)
    {
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        post([&job, &done](Connection &connection) {
            try {
                job(connection);
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
        finished.get();
    }

private:
    void loop()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job(m_connection);
        }
    }

    Connection m_connection;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;   // last: it starts once everything it uses exists
};

namespace {

// The thread that awaits a job resumes on its own event loop: the result is
// handed over by an event posted to that thread's dispatcher.
QObject *homeOfCaller()
{
    if (QObject *dispatcher = QAbstractEventDispatcher::instance())
        return dispatcher;
    return QCoreApplication::instance();
}

} // namespace

template<typename T>
QCoro::Task<T> SqliteLocalStore::onWorker(std::function<T(Connection &)> job)
{
    // Awaits the job. Its outcome is written here on the worker; the waiting
    // coroutine reads it after it resumed on its own thread.
    struct Call {
        Worker &worker;
        std::function<T(Connection &)> job;
        std::optional<T> result;
        std::exception_ptr error;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            QObject *home = homeOfCaller();
            worker.post([this, waiter, home](Connection &connection) {
                try {
                    try {
                        result.emplace(job(connection));
                    } catch (const LocalStoreError &failure) {
                        // A failed statement changed nothing, so the job runs
                        // again whole on the fresh file, once.
                        if (!failure.damaged() || !connection.replaceDamaged())
                            throw;
                        result.emplace(job(connection));
                    }
                } catch (...) {
                    error = std::current_exception();
                }
                QMetaObject::invokeMethod(home, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
            });
        }
        T await_resume()
        {
            if (error)
                std::rethrow_exception(error);
            return std::move(*result);
        }
    };
    Call call{*m_worker, std::move(job), std::nullopt, nullptr};
    co_return co_await call;
}

QCoro::Task<void> SqliteLocalStore::onWorkerVoid(std::function<void(Connection &)> job)
{
    auto call = onWorker<bool>([job = std::move(job)](Connection &connection) {
        job(connection);
        return true;
    });
    co_await call;
}

std::shared_ptr<SqliteLocalStore> SqliteLocalStore::open(const QString &path)
{
    return open(path, nullptr);
}

std::shared_ptr<SqliteLocalStore> SqliteLocalStore::open(const QString &path, std::optional<StoreSetAside> *setAside)
{
    driverPreload().wait();
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString name = u"local-store:"_s + file;
    auto &stores = openStores();
    if (auto it = stores.find(name); it != stores.end()) {
        if (auto live = it->second.lock())
            return live;
        stores.erase(it);
    }
    std::unique_ptr<Worker> worker;
    try {
        worker = std::make_unique<Worker>();
    } catch (const std::system_error &error) {
        throw LocalStoreError(openFailed(), QString::fromLocal8Bit(error.what()));
    }
    auto announcer = std::make_shared<Announcer>();
    worker->runAndWait([&](Connection &connection) {
        connection.name = name;
        connection.path = file;
        connection.announce = [announcer](const StoreSetAside &report) { announcer->announce(report); };
        // Before the file opens, and held until it closes.
        connection.users.join(file);
        try {
            // Before SQLite opens the file: its recovery would take a frame
            // that fails for the log's end, and drop every commit after it for good.
            if (sqlite_salvage::logDamaged(file)) {
                constexpr auto damaged = LocalStoreError::Reason::damaged;
                if (!setAside)
                    throw LocalStoreError(damaged, wordingOf(damaged).cause + u'.',
                                          u"a frame in the middle of the write-ahead log is damaged"_s);
                try {
                    *setAside = connection.startFresh();
                    return;
                } catch (const LocalStoreError &) {
                    // Still in place (not moved: another process has it open):
                    // SQLite's own reading of the log is then the one there is.
                    if (!QFileInfo::exists(file) || !sqlite_salvage::logDamaged(file))
                        throw;
                    setAside->reset();
                }
            }
            try {
                connection.open(file);
                connection.migrate();
            } catch (const LocalStoreError &error) {
                connection.close();
                if (!setAside || !error.damaged())
                    throw;
                *setAside = connection.startFresh();
            }
        } catch (...) {
            connection.close();
            connection.users.leave();
            throw;
        }
    });
    int generation = 0;
    worker->runAndWait([&generation](Connection &connection) { generation = connection.generation; });
    std::shared_ptr<SqliteLocalStore> store(new SqliteLocalStore(std::move(worker), std::move(announcer)));
    store->m_outboxLock = std::make_shared<OutboxLock>(file);
    // A fresh file made just now needs no check.
    if (!setAside || !*setAside)
        store->checkEveryPage(file, name + u":check"_s, generation);
    else
        store->m_pageCheckDone->store(true);
    stores[name] = store;
    return store;
}

void SqliteLocalStore::checkEveryPage(const QString &file, const QString &name, int generation)
{
    // Every page is read once, so damage anywhere (a table, an index, the list
    // of free pages) is found now rather than in the middle of a sign-in or a
    // flush. It takes tens of milliseconds for a file of tens of megabytes,
    // too long for the road to the first screen, so it runs on a connection
    // of its own beside it: the write-ahead log lets it read while the store
    // writes. Damage found takes the road of damage met by a statement, unless
    // a statement met it first.
    Worker *worker = m_worker.get();
    try {
        m_checker = std::thread([worker, file, name, generation, done = m_pageCheckDone] {
            bool damaged = false;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
                db.setDatabaseName(file);
                db.setConnectOptions(u"QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1"_s.arg(busyTimeoutMs));
                if (db.open()) {
                    QSqlQuery check(db);
                    check.setForwardOnly(true);
                    if (!check.exec(u"PRAGMA quick_check"_s))
                        damaged = isDamage(check.lastError());
                    else if (check.next())
                        damaged = check.value(0).toString() != u"ok"_s;
                    else   // a check cut short says damage only when damage cut it
                        damaged = check.lastError().type() == QSqlError::NoError || isDamage(check.lastError());
                } else {
                    damaged = isDamage(db.lastError());
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
            if (damaged) {
                worker->post([generation](Connection &connection) {
                    if (connection.generation == generation)
                        connection.replaceDamaged();
                });
            }
            done->store(true);
        });
    } catch (const std::system_error &) {
        // No thread to spare: damage is then found by the first statement that meets it.
        m_pageCheckDone->store(true);
    }
}

SqliteLocalStore::SqliteLocalStore(std::unique_ptr<Worker> worker, std::shared_ptr<Announcer> announcer)
    : m_worker(std::move(worker)), m_announcer(std::move(announcer))
{
}

void SqliteLocalStore::setOnSetAside(std::function<void(const StoreSetAside &)> onSetAside)
{
    std::lock_guard lock(m_announcer->mutex);
    m_announcer->listener = std::move(onSetAside);
    m_announcer->home = homeOfCaller();
    if (!m_announcer->listener)
        return;
    for (const StoreSetAside &report : std::exchange(m_announcer->waiting, {}))
        m_announcer->deliver(report);
}

SqliteLocalStore::~SqliteLocalStore()
{
    // Its finding goes to the worker, which must still be there.
    if (m_checker.joinable())
        m_checker.join();
    // After every job already asked for; the worker then ends.
    m_worker->post([](Connection &connection) {
        connection.close();
        connection.users.leave();
    });
    m_worker.reset();
}

void SqliteLocalStore::Connection::open(const QString &path)
{
    db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
    db.setDatabaseName(path);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(busyTimeoutMs));
    if (!db.open()) {
        const QSqlError error = db.lastError();
        close();
        throw openFailure(storeFailure(error, path));
    }
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) == 0) {
        device = file.st_dev;
        inode = file.st_ino;
    }
}

bool SqliteLocalStore::Connection::openedFileIsThere() const
{
    struct stat file {};
    return ::stat(QFile::encodeName(path).constData(), &file) == 0 && file.st_dev == device && file.st_ino == inode;
}

void SqliteLocalStore::Connection::close()
{
    if (!db.isValid())
        return;
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void SqliteLocalStore::Connection::migrate()
{
    try {
        // The write-ahead log keeps each commit whole across a crash, and a
        // commit that has returned survives the process being killed. Normal
        // sync skips the flush to the platter per commit (which costs
        // milliseconds each); a power cut may then lose the latest commits but
        // never damages the file. A file system without shared memory keeps the
        // rollback journal, which needs full sync to stay whole.
        QSqlQuery mode = run(u"PRAGMA journal_mode = WAL"_s);
        const bool wal = next(mode) && mode.value(0).toString().compare(u"wal"_s, Qt::CaseInsensitive) == 0;
        run(wal ? u"PRAGMA synchronous = NORMAL"_s : u"PRAGMA synchronous = FULL"_s);
    } catch (const LocalStoreError &error) {
        throw openFailure(error);
    }

    // Reading the version inside the exclusive transaction keeps two processes
    // from both creating the tables of a new file.
    run(u"BEGIN EXCLUSIVE"_s);
    auto rollback = qScopeGuard([this] {
        QSqlQuery(u"ROLLBACK"_s, db);
    });
    int version = 0;
    {
        QSqlQuery query = run(u"PRAGMA user_version"_s);
        if (!next(query))
            throw LocalStoreError(openFailed(), u"no user version"_s);
        version = query.value(0).toInt();
    }
    if (version == 0) {
        run(createCache);
        run(createOutbox);
        run(createKv);
    }
    if (version < 2)
        run(addOutboxAdmin);
    // A file written by a newer panel keeps its tables and is treated as ours.
    if (version != schemaVersion)
        run(u"PRAGMA user_version = %1"_s.arg(schemaVersion));
    run(u"COMMIT"_s);
    rollback.dismiss();
}

StoreSetAside SqliteLocalStore::Connection::startFresh()
{
    // Only a file no other process has open is moved: one that has it goes on
    // writing into it, and its changes would go along with the file.
    if (!users.takeAlone())
        throw LocalStoreError(openFailed(), u"the damaged file is open in another process"_s, true);
    auto shareAgain = qScopeGuard([this] { users.shareAgain(); });
    StoreSetAside report;
    report.asidePath = moveAside(path);
    if (report.asidePath.isEmpty())
        throw LocalStoreError(openFailed(), u"the damaged file could not be moved aside"_s, true);
    ++generation;
    const sqlite_salvage::Contents old = sqlite_salvage::read(report.asidePath);
    open(path);
    try {
        migrate();
        carry(old, report);
    } catch (...) {
        close();
        throw;
    }
    return report;
}

void SqliteLocalStore::Connection::carry(const sqlite_salvage::Contents &old, StoreSetAside &report)
{
    run(u"BEGIN IMMEDIATE"_s);
    auto rollback = qScopeGuard([this] { QSqlQuery(u"ROLLBACK"_s, db); });
    for (const sqlite_salvage::Row &row : old.outbox.rows) {
        QVariantList values = row.values;
        if (values.size() == 10)   // written before the owner column was added
            values.append(QVariant());
        if (!carriable(values)) {
            ++report.unread;
            continue;
        }
        values[0] = row.rowid;   // the id column is the rowid itself
        run(u"INSERT INTO outbox(id, key, method, path, body, label, created_at, attempts, last_error, failed, "
            "admin_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            values);
        ++(values[9].toLongLong() == 0 ? report.keptPending : report.keptFailed);
    }
    report.unread += old.outbox.unreadable;
    report.partsLost = !old.outbox.whole;
    for (const sqlite_salvage::Row &row : old.kv.rows) {
        if (row.values.size() == 2 && isText(row.values[0]) && isText(row.values[1]))
            run(u"INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?)"_s, row.values);
    }
    // Ids are never reused: the fresh counter starts where the old one was.
    if (old.outboxSequence) {
        const qint64 sequence = *old.outboxSequence;
        run(u"UPDATE sqlite_sequence SET seq = ? WHERE name = 'outbox' AND seq < ?"_s, {sequence, sequence});
        run(u"INSERT INTO sqlite_sequence(name, seq) SELECT 'outbox', ? "
            "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'outbox')"_s,
            {sequence});
    }
    run(u"COMMIT"_s);
    rollback.dismiss();
}

bool SqliteLocalStore::Connection::replaceDamaged()
{
    if (!db.isValid())
        return false;
    // Another process set the damaged file aside already, and a fresh one is in
    // its place: that one is used, never moved in turn.
    const bool replacedMeanwhile = !openedFileIsThere();
    const ino_t damaged = inode;
    close();
    try {
        if (replacedMeanwhile) {
            ++generation;
            open(path);
            migrate();
            return true;
        }
        const StoreSetAside report = startFresh();
        if (announce)
            announce(report);
        return true;
    } catch (const LocalStoreError &) {
        // Not moved, or no fresh file: the store goes on with what is there,
        // and the caller gets the damage it met; unless what is there now is
        // the fresh file of another process's set-aside, made while this one
        // waited for it.
        if (!db.isValid() && QFileInfo::exists(path)) {
            try {
                open(path);
                if (inode != damaged) {
                    ++generation;
                    migrate();
                    return true;
                }
            } catch (const LocalStoreError &) {
            }
        }
        return false;
    }
}

QSqlQuery SqliteLocalStore::Connection::run(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw storeFailure(query.lastError(), db.databaseName());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw storeFailure(query.lastError(), db.databaseName());
    return query;
}

bool SqliteLocalStore::Connection::next(QSqlQuery &query)
{
    if (query.next())
        return true;
    if (query.lastError().type() != QSqlError::NoError)
        throw storeFailure(query.lastError(), db.databaseName());
    return false;
}

QList<OutboxItem> SqliteLocalStore::Connection::items(const QString &sql, QList<qint64> *damaged)
{
    QSqlQuery query = run(sql);
    QList<OutboxItem> result;
    while (next(query)) {
        try {
            result.append(readItem(query));
        } catch (const LocalStoreError &) {
            // One damaged row must not hide the others. The id is the rowid and
            // always readable; the rest is kept as far as it reads.
            if (damaged)
                damaged->append(query.value(0).toLongLong());
            else
                result.append(salvagedItem(query));
        }
    }
    return result;
}

QCoro::Task<QList<OutboxItem>> SqliteLocalStore::pending()
{
    return onWorker<QList<OutboxItem>>([](Connection &connection) {
        QList<qint64> damaged;
        QList<OutboxItem> result = connection.items(selectItems + u"WHERE failed = 0 ORDER BY id"_s, &damaged);
        // A damaged row can never be sent: it joins the rejected changes, where the
        // synchronisation screen shows it and lets it be discarded.
        for (const qint64 id : damaged)
            connection.run(u"UPDATE outbox SET failed = 1, last_error = ? WHERE id = ?"_s, {damagedItem(), id});
        return result;
    });
}

QCoro::Task<QList<OutboxItem>> SqliteLocalStore::failed()
{
    return onWorker<QList<OutboxItem>>([](Connection &connection) {
        return connection.items(selectItems + u"WHERE failed = 1 ORDER BY id"_s);
    });
}

QCoro::Task<OutboxCounts> SqliteLocalStore::counts()
{
    return onWorker<OutboxCounts>([](Connection &connection) {
        QSqlQuery query = connection.run(u"SELECT failed, COUNT(*) FROM outbox GROUP BY failed"_s);
        OutboxCounts counts;
        while (connection.next(query)) {
            const int count = query.value(1).toInt();
            if (query.value(0).toLongLong() == 0)
                counts.pending += count;
            else
                counts.failed += count;
        }
        return counts;
    });
}

QCoro::Task<qint64> SqliteLocalStore::enqueue(OutboxItem item)
{
    const QVariantList values{item.key, item.method, item.path, bindable(item.body), item.label,
                              item.createdAt.toMSecsSinceEpoch(), bindable(item.adminId)};
    return onWorker<qint64>([values](Connection &connection) {
        try {
            const QSqlQuery query = connection.run(
                u"INSERT INTO outbox(key, method, path, body, label, created_at, admin_id) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                values);
            return query.lastInsertId().toLongLong();
        } catch (const LocalStoreError &failure) {
            // The one write whose failure loses the user's work: say so.
            throw changeNotKept(failure);
        }
    });
}

QCoro::Task<void> SqliteLocalStore::discard(qint64 id)
{
    return onWorkerVoid([id](Connection &connection) { connection.run(u"DELETE FROM outbox WHERE id = ?"_s, {id}); });
}

QCoro::Task<void> SqliteLocalStore::markRetry(qint64 id, QString error)
{
    return onWorkerVoid([id, error](Connection &connection) {
        connection.run(u"UPDATE outbox SET attempts = attempts + 1, last_error = ? WHERE id = ?"_s, {error, id});
    });
}

QCoro::Task<void> SqliteLocalStore::markFailed(qint64 id, QString error)
{
    return onWorkerVoid([id, error](Connection &connection) {
        connection.run(u"UPDATE outbox SET failed = 1, attempts = attempts + 1, last_error = ? WHERE id = ?"_s,
                       {error, id});
    });
}

QCoro::Task<std::optional<CachedEntry>> SqliteLocalStore::readCache(QString key)
{
    return onWorker<std::optional<CachedEntry>>([key](Connection &connection) -> std::optional<CachedEntry> {
        QSqlQuery query = connection.run(u"SELECT body, fetched_at FROM cache WHERE key = ?"_s, {key});
        if (!connection.next(query))
            return std::nullopt;
        return CachedEntry{textAt(query, 0), QDateTime::fromMSecsSinceEpoch(integerAt(query, 1))};
    });
}

QCoro::Task<void> SqliteLocalStore::writeCache(QString key, QString body, QDateTime time)
{
    const qint64 at = time.toMSecsSinceEpoch();
    return onWorkerVoid([key, body, at](Connection &connection) {
        connection.run(u"INSERT OR REPLACE INTO cache(key, body, fetched_at) VALUES (?, ?, ?)"_s, {key, body, at});
    });
}

QCoro::Task<void> SqliteLocalStore::clearCache()
{
    return onWorkerVoid([](Connection &connection) { connection.run(u"DELETE FROM cache"_s); });
}

QCoro::Task<std::optional<QString>> SqliteLocalStore::readValue(QString key)
{
    return onWorker<std::optional<QString>>([key](Connection &connection) -> std::optional<QString> {
        QSqlQuery query = connection.run(u"SELECT value FROM kv WHERE key = ?"_s, {key});
        if (!connection.next(query))
            return std::nullopt;
        return textAt(query, 0);
    });
}

QCoro::Task<void> SqliteLocalStore::writeValue(QString key, QString value)
{
    return onWorkerVoid([key, value](Connection &connection) {
        connection.run(u"INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?)"_s, {key, value});
    });
}

QCoro::Task<void> SqliteLocalStore::deleteValue(QString key)
{
    return onWorkerVoid([key](Connection &connection) { connection.run(u"DELETE FROM kv WHERE key = ?"_s, {key}); });
}

QCoro::Task<QVariant> SqliteLocalStore::pragma(QString name)
{
    return onWorker<QVariant>([name](Connection &connection) {
        // A name only, never a statement: anything but letters and "_" is refused.
        for (const QChar c : name) {
            if (!(c.isLetter() || c == u'_'))
                throw LocalStoreError(accessFailed(), u"not a pragma name"_s);
        }
        QSqlQuery query = connection.run(u"PRAGMA "_s + name);
        return connection.next(query) ? query.value(0) : QVariant();
    });
}

std::unique_ptr<OutboxTurn> SqliteLocalStore::tryTakeOutbox()
{
    return m_outboxLock->tryTake();
}
