#include "platform/user_data_protector.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>

#include <qt6keychain/keychain.h>
#include <sodium.h>

#include <QCoroSignal>

namespace platform {

namespace {

// Bump the digit when the sealing changes; values of the old form then read as
// unreadable instead of being decrypted wrongly.
const QString protectedPrefix = QStringLiteral("kvsec1:");

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

struct KeychainAnswer {
    bool finished = false;          // false: the call did not end within the time-out
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Runs one keyring job with a deadline. A job that overruns is left to end on
// its own and delete itself; only its answer is dropped.
QCoro::Task<KeychainAnswer> runJob(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    // Connect before start(): a job may report at once.
    auto finished = qCoro(job, &QKeychain::Job::finished, timeout);
    job->start();
    const auto result = co_await std::move(finished);
    KeychainAnswer answer;
    if (!result) {
        job->setAutoDelete(true);
        co_return answer;
    }
    answer.finished = true;
    answer.error = job->error();
    if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
        answer.text = read->textData();
    job->deleteLater();
    co_return answer;
}

void writeMarker(const QString &folder, const QString &path)
{
    QDir().mkpath(folder);
    QSaveFile marker(path);
    if (marker.open(QIODevice::WriteOnly))
        marker.commit();
}

} // namespace

UserDataProtector::~UserDataProtector()
{
    if (!m_key.isEmpty())
        sodium_memzero(m_key.data(), size_t(m_key.size()));
}

void UserDataProtector::setKey(const QByteArray &key)
{
    if (key.size() != keySize || !sodiumReady())
        return;
    m_key = key;
}

bool UserDataProtector::isProtectedForm(const QString &value)
{
    return value.startsWith(protectedPrefix);
}

QString UserDataProtector::protect(const QString &plain) const
{
    if (!available())
        throw ProtectionError(ProtectionError::Reason::unavailable, "no key to protect with");
    const QByteArray message = plain.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()), nonce,
                          reinterpret_cast<const unsigned char *>(m_key.constData()));
    return protectedPrefix + QString::fromLatin1(sealed.toBase64());
}

QString UserDataProtector::unprotect(const QString &stored) const
{
    if (!available())
        throw ProtectionError(ProtectionError::Reason::unavailable, "no key to unprotect with");
    if (!isProtectedForm(stored))
        throw ProtectionError(ProtectionError::Reason::unreadable, "value is not in protected form");
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(protectedPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!decoded || decoded.decoded.size() < overhead)
        throw ProtectionError(ProtectionError::Reason::unreadable, "protected value is damaged");
    const auto *nonce = reinterpret_cast<const unsigned char *>(decoded.decoded.constData());
    QByteArray message(decoded.decoded.size() - overhead, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(decoded.decoded.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char *>(m_key.constData()))
        != 0)
        throw ProtectionError(ProtectionError::Reason::unreadable, "protected value does not open with this key");
    return QString::fromUtf8(message);
}

KeychainUserDataProtector::KeychainUserDataProtector(QString folder, QString service,
                                                     std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_service(std::move(service)), m_timeout(timeout)
{
}

QString KeychainUserDataProtector::markerPath() const
{
    return QDir(m_folder).filePath(markerFileName());
}

QCoro::Task<bool> KeychainUserDataProtector::open()
{
    if (m_state == State::settled)
        co_return available();
    if (m_state == State::opening) {
        co_await qCoro(this, &KeychainUserDataProtector::settled);
        co_return available();
    }
    m_state = State::opening;
    const auto done = qScopeGuard([this] {
        m_state = State::settled;
        emit settled();
    });
    try {
        const std::optional<QByteArray> key = co_await findOrCreateKey();
        if (key)
            setKey(*key);
    } catch (const std::exception &) {
        // Unavailable: nothing is stored in the clear.
    }
    co_return available();
}

QCoro::Task<bool> KeychainUserDataProtector::renewKey()
{
    const bool opened = co_await open();
    if (!opened)
        co_return false;
    auto writing = writeFreshKey();
    const std::optional<QByteArray> key = co_await std::move(writing);
    if (!key)
        co_return false;
    // The marker stays: a key was made here, and one is there now.
    setKey(*key);
    co_return true;
}

QCoro::Task<std::optional<QByteArray>> KeychainUserDataProtector::writeFreshKey()
{
    QByteArray key(keySize, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(keySize));
    auto *write = new QKeychain::WritePasswordJob(m_service);
    write->setKey(entryName());
    write->setTextData(QString::fromLatin1(key.toBase64()));
    const auto written = co_await runJob(write, m_timeout);
    if (!written.finished || written.error != QKeychain::NoError)
        co_return std::nullopt;
    co_return key;
}

QCoro::Task<std::optional<QByteArray>> KeychainUserDataProtector::findOrCreateKey()
{
    if (!sodiumReady())
        co_return std::nullopt;

    auto *read = new QKeychain::ReadPasswordJob(m_service);
    read->setKey(entryName());
    const auto found = co_await runJob(read, m_timeout);
    if (!found.finished)
        co_return std::nullopt;

    if (found.error == QKeychain::NoError) {
        const auto decoded = QByteArray::fromBase64Encoding(found.text.toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        // A damaged entry is not replaced: it may still be the key of every stored value.
        if (!decoded || decoded.decoded.size() != keySize)
            co_return std::nullopt;
        if (!QFile::exists(markerPath()))
            writeMarker(m_folder, markerPath());
        co_return decoded.decoded;
    }

    // A locked keyring answers EntryNotFound too. Once a key was made here, that
    // answer cannot be trusted as "no key yet", so this process goes without one.
    if (found.error != QKeychain::EntryNotFound || QFile::exists(markerPath()))
        co_return std::nullopt;

    auto writing = writeFreshKey();
    const std::optional<QByteArray> key = co_await std::move(writing);
    if (!key)
        co_return std::nullopt;

    // The marker only after the key is safely stored: a marker without a key
    // would lock this user out of protection for good.
    writeMarker(m_folder, markerPath());
    co_return key;
}

} // namespace platform
