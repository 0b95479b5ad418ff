#include "services/prefs_token_store.h"

#include <QLoggingCategory>

#include "platform/user_data_protector.h"
#include "services/preference_file.h"

namespace {
Q_LOGGING_CATEGORY(lcTokens, "korvane.tokens")
}

PrefsTokenStore::PrefsTokenStore(PreferenceFile &prefs, platform::UserDataProtector &protector)
    : m_prefs(prefs), m_protector(protector)
{
}

QCoro::Task<std::optional<QString>> PrefsTokenStore::read()
{
    // A copy, never the member itself: QCoro 0.8's co_return moves from a
    // non-const lvalue and would empty the member.
    if (m_known)
        co_return std::optional<QString>(m_token);
    co_await m_protector.open();
    if (!m_known) {   // a write or clear may have settled it meanwhile
        m_token = readStored();
        m_known = true;
    }
    co_return std::optional<QString>(m_token);
}

QCoro::Task<void> PrefsTokenStore::write(QString token)
{
    // The new token holds for requests at once, also while the first visit to
    // the keyring is still under way.
    const quint64 generation = ++m_generation;
    m_token = token;
    m_known = true;
    co_await m_protector.open();
    // A later write or clear has settled the file meanwhile; the last call wins.
    if (generation == m_generation && !store(token)) {
        qCWarning(lcTokens) << "the preference file could not be written; the session holds for this run only";
        throw TokenStoreError(QString::fromUtf16(keepFailedMessage));
    }
}

QCoro::Task<void> PrefsTokenStore::clear()
{
    ++m_generation;
    m_token.reset();
    m_known = true;
    if (!m_prefs.remove(key)) {
        qCWarning(lcTokens) << "the preference file could not be written; the token is still in it";
        throw TokenStoreError(QString::fromUtf16(forgetFailedMessage));
    }
    co_return;
}

QCoro::Task<bool> PrefsTokenStore::makeStoredUnreadable()
{
    // Without a key nothing protected was written by this run, but the file may
    // hold a token of an earlier one that a later run could still open.
    const bool opened = co_await m_protector.open();
    if (!opened)
        co_return false;
    const bool renewed = co_await m_protector.renewKey();
    if (renewed)
        qCWarning(lcTokens) << "the token could not be removed from the preference file; the key that sealed it was renewed";
    co_return renewed;
}

std::optional<QString> PrefsTokenStore::readStored()
{
    const auto value = m_prefs.value(key);
    if (!value || !value->is_string())
        return std::nullopt;
    const QString stored = QString::fromStdString(value->get<std::string>());
    if (stored.isEmpty())
        return std::nullopt;
    if (platform::UserDataProtector::isProtectedForm(stored)) {
        try {
            return m_protector.unprotect(stored);
        } catch (const platform::ProtectionError &) {
            return std::nullopt;
        }
    }
    // A plain token from an older build: keep using it, but never leave it in the clear.
    if (!store(stored))
        qCWarning(lcTokens) << "the preference file could not be written; the plain token stays in it";
    return stored;
}

bool PrefsTokenStore::store(const QString &token)
{
    bool written = true;
    if (m_protector.available()) {
        written = m_prefs.set(key, m_protector.protect(token).toStdString());
    } else {
        // The token can only be held in memory. An older stored one goes, so a
        // later run cannot bring back the session this one replaced.
        written = m_prefs.remove(key);
    }
    return written;
}
