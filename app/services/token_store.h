#pragma once

#include <optional>
#include <stdexcept>

#include <QString>

#include <QCoroTask>

// The token store could not do what it was asked on the device (the preference
// file could not be written). message() is for the user.
class TokenStoreError : public std::runtime_error {
public:
    explicit TokenStoreError(QString message) : std::runtime_error(message.toStdString()), m_message(std::move(message)) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Keeps the bearer token between runs. ApiClient reads it for every request and
// clears it on a 401; AuthRepository writes it after a sign-in.
class TokenStore {
public:
    virtual ~TokenStore() = default;
    // The stored token, or none when nothing is stored.
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    // Stores the token, replacing any earlier one. When it cannot be kept on
    // the device, it holds for this process all the same and the call fails
    // with TokenStoreError.
    virtual QCoro::Task<void> write(QString token) = 0;
    // Removes the token. When it cannot be removed from the device, it is gone
    // for this process all the same and the call fails with TokenStoreError.
    virtual QCoro::Task<void> clear() = 0;
    // For a token that clear() could not remove from the device: makes it
    // unreadable where it is stored, without writing there, so that no later
    // run signs in with it. True when no stored token can be read any more.
    virtual QCoro::Task<bool> makeStoredUnreadable() { co_return false; }
};
