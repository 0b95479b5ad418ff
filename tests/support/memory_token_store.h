#pragma once

#include "services/token_store.h"

// A token store that lives in memory only, for tests.
class MemoryTokenStore : public TokenStore {
public:
    explicit MemoryTokenStore(std::optional<QString> token = std::nullopt) : m_token(std::move(token)) {}
    // A copy: QCoro 0.8's co_return moves from a non-const lvalue and would
    // empty the member after the first read.
    QCoro::Task<std::optional<QString>> read() override { co_return std::optional<QString>(m_token); }
    QCoro::Task<void> write(QString token) override { m_token = std::move(token); co_return; }
    QCoro::Task<void> clear() override { m_token.reset(); co_return; }
    // Synchronous access for assertions.
    const std::optional<QString> &current() const { return m_token; }
    void set(std::optional<QString> token) { m_token = std::move(token); }

private:
    std::optional<QString> m_token;
};
