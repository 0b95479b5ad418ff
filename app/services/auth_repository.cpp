#include "services/auth_repository.h"

#include <exception>

#include "models/json_parse.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/local_store.h"
#include "services/token_store.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString loginPath = u"/api/panel/login"_s;
const QString mePath = u"/api/panel/me"_s;
const QString logoutPath = u"/api/panel/logout"_s;

// A record the panel can work with: an object with an integer "id" (the outbox
// marks changes with it) and a text "email".
bool isAdminRecord(const Json &record)
{
    if (!record.is_object())
        return false;
    const auto email = record.find("email");
    return Admin::fromJson(record).id && email != record.end() && email->is_string();
}

// The token goes into a request header: anything beyond visible ASCII could
// split or forge headers, so such a token is refused rather than sent.
std::optional<QString> tokenOf(const Json &answer)
{
    const auto found = answer.find("token");
    if (found == answer.end() || !found->is_string())
        return std::nullopt;
    const std::string &text = found->get_ref<const std::string &>();
    if (text.empty())
        return std::nullopt;
    for (const unsigned char c : text) {
        if (c < 0x21 || c > 0x7e)
            return std::nullopt;
    }
    return QString::fromStdString(text);
}

const Json *adminOf(const Json &answer)
{
    const auto found = answer.find("admin");
    if (found == answer.end() || !isAdminRecord(*found))
        return nullptr;
    return &*found;
}

Json loginBody(const QString &email, const QString &password)
{
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    body["device"] = "windows";
    return body;
}

ApiException incompleteAnswer(const QString &message)
{
    return ApiException(0, message);
}

}

AuthRepository::AuthRepository(ApiClient &api, TokenStore &tokens, LocalStore &store)
    : m_api(api), m_tokens(tokens), m_store(store)
{
}

QCoro::Task<Admin> AuthRepository::login(QString email, QString password)
{
    const QString adminEntry = QString::fromLatin1(adminKey);
    const QString forgetEntry = QString::fromLatin1(forgetTokenKey);
    std::optional<Json> body = loginBody(email, password);
    const Json answer = co_await m_api.post(loginPath, std::move(body));
    const auto token = tokenOf(answer);
    const Json *record = adminOf(answer);
    if (!token || !record)
        throw incompleteAnswer(u"ردّ الخادم على تسجيل الدخول ناقص، فلم يكتمل الدخول. حاول مرة أخرى."_s);

    co_await m_store.clearCache();
    const QString recordText = QString::fromStdString(record->dump());
    co_await m_store.writeValue(adminEntry, recordText);
    // The token last: a failure before it leaves no stored session behind.
    std::exception_ptr notKept;
    try {
        co_await m_tokens.write(*token);
    } catch (const TokenStoreError &) {
        notKept = std::current_exception();
    }
    if (notKept) {
        // The file may still hold a token the user ended: the mark stays, so
        // the next start removes it, and this sign-in does not hold either.
        try {
            co_await m_tokens.clear();
        } catch (const TokenStoreError &) {
        }
        try {
            co_await m_store.deleteValue(adminEntry);
        } catch (const LocalStoreError &) {
        }
        std::rethrow_exception(notKept);
    }
    // Only now is the older token overtaken on the device: a sign-out that
    // could not remove it no longer needs the next start to.
    co_await m_store.deleteValue(forgetEntry);
    co_return Admin::fromJson(*record);
}

QCoro::Task<std::optional<Admin>> AuthRepository::restore()
{
    const QString adminEntry = QString::fromLatin1(adminKey);
    const QString forgetEntry = QString::fromLatin1(forgetTokenKey);
    // A session the user ended is never restored, even when its token could not
    // be removed then: try again now, and restore nothing either way.
    const std::optional<QString> forgotten = co_await m_store.readValue(forgetEntry);
    if (forgotten) {
        bool removed = true;
        try {
            co_await m_tokens.clear();
        } catch (const TokenStoreError &) {
            removed = false;
        }
        if (removed)
            co_await m_store.deleteValue(forgetEntry);
        co_return std::nullopt;
    }
    m_restoredFromCopy = false;
    const std::optional<QString> token = co_await m_tokens.read();
    if (!token)
        co_return std::nullopt;

    const std::weak_ptr<const bool> alive = m_alive;
    Json answer;
    enum class Outcome { answered, refused, offline } outcome = Outcome::answered;
    try {
        answer = co_await m_api.get(mePath);
    } catch (const ApiException &error) {
        if (error.status() == 401)
            outcome = Outcome::refused;
        else if (error.offline())
            outcome = Outcome::offline;
        else
            throw;
    }
    // Gone while the server was asked: nothing is left to keep the answer with.
    if (alive.expired())
        throw ApiException::network();

    if (outcome == Outcome::refused) {
        // The REST client has already cleared the token and ended the session.
        co_await m_store.deleteValue(adminEntry);
        co_return std::nullopt;
    }
    if (outcome == Outcome::offline) {
        // No server: the copy of the last known record signs in, with its permissions.
        const auto copy = co_await m_store.readValue(adminEntry);
        if (!copy)
            co_return std::nullopt;
        const auto record = json_parse::parse(copy->toStdString());
        if (!record || !isAdminRecord(*record))
            co_return std::nullopt;
        m_restoredFromCopy = true;
        co_return Admin::fromJson(*record);
    }

    const Json *record = adminOf(answer);
    if (!record)
        throw incompleteAnswer(u"ردّ الخادم على بيانات الجلسة ناقص. سجّل الدخول مرة أخرى."_s);
    const QString recordText = QString::fromStdString(record->dump());
    co_await m_store.writeValue(adminEntry, recordText);
    co_return Admin::fromJson(*record);
}

QCoro::Task<void> AuthRepository::logout()
{
    const std::weak_ptr<const bool> alive = m_alive;
    std::exception_ptr failure;
    try {
        co_await m_api.post(logoutPath);
    } catch (const ApiException &) {
        // No server, a refusal or an expired token: the local sign-out happens anyway.
    } catch (...) {
        failure = std::current_exception();
    }
    // Gone meanwhile (the panel closing): the session stays stored, as it
    // does when the panel closes before a sign-out.
    if (alive.expired())
        throw ApiException::network();
    co_await forgetSession();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> AuthRepository::forgetSession()
{
    const QString adminEntry = QString::fromLatin1(adminKey);
    const QString forgetEntry = QString::fromLatin1(forgetTokenKey);
    const QString forgotten = u"1"_s;
    // The token first: without it nothing signs in again, whatever fails after.
    std::exception_ptr failure;
    try {
        co_await m_tokens.clear();
    } catch (const TokenStoreError &) {
        failure = std::current_exception();
    }
    if (failure) {
        // Gone for this run; the mark makes the next start remove it before
        // anything could restore the session.
        bool marked = true;
        try {
            co_await m_store.writeValue(forgetEntry, forgotten);
        } catch (const std::exception &) {
            marked = false;
        }
        if (!marked) {
            // Neither the preference file nor the database takes a write (a
            // full or read-only disk): the token stays where it is, so it is
            // made unreadable there instead. On a shared computer the next
            // person must not open this session.
            bool unreadable = false;
            try {
                auto sealing = m_tokens.makeStoredUnreadable();
                unreadable = co_await std::move(sealing);
            } catch (const std::exception &) {
            }
            failure = std::make_exception_ptr(TokenStoreError(
                QString::fromUtf16(unreadable ? tokenSealedAwayMessage : sessionMayReturnMessage)));
        }
    }
    try {
        co_await m_store.deleteValue(adminEntry);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        co_await m_store.clearCache();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}
