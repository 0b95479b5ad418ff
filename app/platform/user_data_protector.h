#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoroTask>

namespace platform {

// Raised when a value cannot be protected or unprotected. `unavailable`: no key
// could be reached in this process; `unreadable`: the value is not one this key
// sealed (damaged, or sealed with a key that no longer exists).
class ProtectionError : public std::runtime_error {
public:
    enum class Reason { unavailable, unreadable };
    ProtectionError(Reason reason, const char *what) : std::runtime_error(what), m_reason(reason) {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// Protects small secrets (the session token, passwords of queued changes) for
// the current user before they are written to disk. A subclass finds the key
// in open(); sealing itself is the same for every subclass.
//
// The protected form is text: a version prefix, then base64 of nonce and
// sealed bytes, so a plain value left by an older build can be told apart.
class UserDataProtector {
public:
    UserDataProtector() = default;
    UserDataProtector(const UserDataProtector &) = delete;
    UserDataProtector &operator=(const UserDataProtector &) = delete;
    virtual ~UserDataProtector();

    // Reaches the key once per process; later calls answer at once. Never
    // throws: false means nothing can be protected in this process.
    virtual QCoro::Task<bool> open() = 0;

    // True once open() found a key.
    bool available() const { return !m_key.isEmpty(); }

    // Puts a new key in the old one's place, where it is kept and in this
    // process, so that no value sealed before can be unprotected again, now or
    // in a later run. The last resort of a sign-out that could remove the
    // token nowhere else; values sealed before (passwords of queued changes)
    // become unreadable too. Needs a successful open(); false when no new key
    // could be kept (the old one then stays).
    virtual QCoro::Task<bool> renewKey() = 0;

    // Both need a successful open(); without one they throw ProtectionError
    // (unavailable). unprotect() throws ProtectionError (unreadable) for any
    // value this key did not seal, a plain value included.
    QString protect(const QString &plain) const;
    QString unprotect(const QString &stored) const;

    static bool isProtectedForm(const QString &value);
    static constexpr int keySize = 32;

protected:
    // Takes a key of keySize bytes; anything else leaves the protector unavailable.
    void setKey(const QByteArray &key);

private:
    QByteArray m_key;
};

// The key lives in the user's keyring (Secret Service through QtKeychain); a
// small marker file in `folder` records that it was created, so that a keyring
// that answers "no such entry" because it is locked is not mistaken for a
// first run: overwriting the key then would make every protected value unreadable.
// Never falls back to storing the key in the clear.
class KeychainUserDataProtector : public QObject, public UserDataProtector {
    Q_OBJECT
public:
    static constexpr auto defaultTimeout = std::chrono::milliseconds(10000);

    // `service` names the keyring entry (tests use their own); `timeout` bounds
    // each keyring call, which a stuck service would otherwise hold for tens of seconds.
    explicit KeychainUserDataProtector(QString folder, QString service = QStringLiteral("korvane-panel"),
                                       std::chrono::milliseconds timeout = defaultTimeout,
                                       QObject *parent = nullptr);

    QCoro::Task<bool> open() override;
    QCoro::Task<bool> renewKey() override;

    static QString markerFileName() { return QStringLiteral("user_data_key.created"); }
    static QString entryName() { return QStringLiteral("user-data-key"); }

signals:
    void settled();

private:
    enum class State { idle, opening, settled };
    QCoro::Task<std::optional<QByteArray>> findOrCreateKey();
    // A fresh random key, written to the keyring; nothing when it refused it.
    QCoro::Task<std::optional<QByteArray>> writeFreshKey();
    QString markerPath() const;

    QString m_folder;
    QString m_service;
    std::chrono::milliseconds m_timeout;
    State m_state = State::idle;
};

} // namespace platform
