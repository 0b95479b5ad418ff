#pragma once

#include <sodium.h>

#include "platform/user_data_protector.h"

// A protector whose key lives in memory, for tests. Two instances built from
// the same key read each other's values; a fresh instance has a key of its own,
// which plays "the key that sealed this value is gone". An unavailable one plays
// a machine without a reachable keyring.
class MemoryUserDataProtector : public platform::UserDataProtector {
public:
    enum class Availability { available, unavailable };

    explicit MemoryUserDataProtector(Availability availability = Availability::available)
        : MemoryUserDataProtector(availability == Availability::available ? randomKey() : QByteArray())
    {
    }
    explicit MemoryUserDataProtector(QByteArray key) : m_pendingKey(std::move(key)) {}

    QCoro::Task<bool> open() override
    {
        ++m_opens;
        setKey(m_pendingKey);
        co_return available();
    }

    // A new key, kept for the instance's later opens; refused when set so.
    QCoro::Task<bool> renewKey() override
    {
        if (!available() || m_refusesRenewal)
            co_return false;
        m_pendingKey = randomKey();
        setKey(m_pendingKey);
        co_return true;
    }
    void setRefusesRenewal(bool refuses) { m_refusesRenewal = refuses; }

    int opens() const { return m_opens; }
    const QByteArray &key() const { return m_pendingKey; }

    static QByteArray randomKey()
    {
        if (sodium_init() < 0)
            return {};
        QByteArray key(keySize, Qt::Uninitialized);
        randombytes_buf(key.data(), size_t(keySize));
        return key;
    }

private:
    QByteArray m_pendingKey;
    int m_opens = 0;
    bool m_refusesRenewal = false;
};
