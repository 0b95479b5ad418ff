#include "providers/auth_controller.h"

#include <exception>

#include <QPointer>

#include "services/api_exception.h"
#include "services/auth_repository.h"
#include "services/local_store.h"
#include "services/token_store.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The first present of the e-mail's message, the password's, the wording for a
// server that lacks the panel's endpoints, and the general message.
QString loginMessage(const ApiException &error)
{
    for (const QStringView field : {u"email", u"password"}) {
        if (auto message = error.fieldError(field))
            return *std::move(message);
    }
    if (error.status() == 404)
        return AuthController::missingEndpointsMessage();
    return error.message();
}

}

AuthController::AuthController(AuthRepository &repo, QObject *parent) : QObject(parent), m_repo(repo) {}

QString AuthController::sessionEndedMessage()
{
    return u"انتهت الجلسة. سجّل الدخول مرة أخرى."_s;
}

QString AuthController::missingEndpointsMessage()
{
    return u"هذا الخادم لا يدعم التطبيق بعد. تأكد من نشر آخر تحديث للباك إند عليه."_s;
}

QCoro::Task<void> AuthController::restore()
{
    // The repository's requests end when the REST client goes, which may be
    // after this controller went: each wait is followed by a look at it.
    const QPointer<AuthController> self(this);
    std::optional<Admin> admin;
    std::optional<QString> failed;
    try {
        admin = co_await m_repo.restore();
    } catch (const ApiException &error) {
        failed = error.message();
    } catch (const LocalStoreError &error) {
        failed = error.message();
    } catch (const std::exception &) {
        failed = u"تعذّرت استعادة الجلسة. سجّل الدخول مرة أخرى."_s;
    }
    if (!self)
        co_return;
    if (failed)
        setError(*failed);
    // A 401 during the restore has already signed out through sessionExpired;
    // its message stays.
    const bool answered = admin && !m_repo.restoredFromCopy();
    setAdmin(admin);
    setStatus(admin ? AuthStatus::signedIn : AuthStatus::signedOut);
    emit changed();
    if (self && answered)
        emit serverAnswered();
}

QCoro::Task<void> AuthController::login(QString email, QString password)
{
    const QPointer<AuthController> self(this);
    setBusy(true);
    setError(std::nullopt);
    emit changed();
    bool answered = false;
    try {
        auto signingIn = m_repo.login(email.trimmed(), std::move(password));
        Admin admin = co_await std::move(signingIn);
        if (!self)
            co_return;
        setAdmin(std::move(admin));
        setStatus(AuthStatus::signedIn);
        answered = true;
    } catch (const ApiException &error) {
        if (!self)
            co_return;
        setError(loginMessage(error));
        setAdmin(std::nullopt);
        setStatus(AuthStatus::signedOut);
    } catch (const TokenStoreError &error) {
        if (!self)
            co_return;
        // The device could not keep the session: saying so beats signing in
        // for a run whose next start would bring back an older session.
        setError(error.message());
        setAdmin(std::nullopt);
        setStatus(AuthStatus::signedOut);
    } catch (...) {
        if (self) {
            setBusy(false);
            emit changed();
        }
        throw;
    }
    setBusy(false);
    emit changed();
    if (self && answered)
        emit serverAnswered();
}

QCoro::Task<void> AuthController::logout()
{
    const QPointer<AuthController> self(this);
    ++m_leaving;
    std::exception_ptr failure;
    std::optional<QString> notForgotten;
    try {
        co_await m_repo.logout();
    } catch (const TokenStoreError &error) {
        // Signed out in memory all the same; the sign-in screen says that the
        // device still holds the token (it goes at the next start).
        notForgotten = error.message();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (notForgotten)
        setError(*notForgotten);
    --m_leaving;
    setAdmin(std::nullopt);
    setStatus(AuthStatus::signedOut);
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
}

void AuthController::sessionExpired()
{
    if (m_status == AuthStatus::signedOut || m_leaving > 0)
        return;
    setAdmin(std::nullopt);
    setStatus(AuthStatus::signedOut);
    setError(sessionEndedMessage());
    emit changed();
}

void AuthController::setStatus(AuthStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void AuthController::setAdmin(std::optional<Admin> admin)
{
    if (m_admin == admin)
        return;
    m_admin = std::move(admin);
    emit adminChanged();
}

void AuthController::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void AuthController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}
