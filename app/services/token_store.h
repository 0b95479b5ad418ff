#pragma once

#include <optional>

#include <QString>

#include <QCoroTask>

// Keeps the bearer token between runs. ApiClient reads it for every request and
// clears it on a 401; AuthRepository writes it after a sign-in.
class TokenStore {
public:
    virtual ~TokenStore() = default;
    // The stored token, or none when nothing is stored.
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    // Stores the token, replacing any earlier one.
    virtual QCoro::Task<void> write(QString token) = 0;
    // Removes the token.
    virtual QCoro::Task<void> clear() = 0;
};
