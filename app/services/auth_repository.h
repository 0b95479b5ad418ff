#pragma once

#include <memory>
#include <optional>

#include <QString>

#include <QCoroTask>

#include "models/admin.h"

class ApiClient;
class LocalStore;
class TokenStore;

// Talks to the server's session endpoints and keeps, besides the token, a copy
// of the administrator record in the local store, so that the panel can start
// signed in while the server cannot be reached. All three references must
// outlive the repository; `tokens` is the instance the ApiClient reads.
class AuthRepository {
public:
    AuthRepository(ApiClient &api, TokenStore &tokens, LocalStore &store);

    // The local store's key of the administrator copy.
    static constexpr const char *adminKey = "admin";
    // Set in the local store when a sign-out could not remove the token from the
    // device: the next start removes it before anything else and restores nothing.
    static constexpr const char *forgetTokenKey = "forget_token";

    // A sign-out that neither the preference file nor the database would take:
    // the stored token was made unreadable instead (and with it the passwords
    // of changes waiting on this device), or not even that.
    static constexpr char16_t tokenSealedAwayMessage[] =
        u"تعذّر على الجهاز حذف بيانات الجلسة: لم يُكتب شيء في ملف الإعدادات ولا في قاعدة البيانات المحلية. "
        u"أُبطل رمز الدخول المحفوظ فانتهت الجلسة ولن تعود عند التشغيل التالي، وستحتاج التغييرات المعلّقة التي تحمل كلمة مرور إلى إعادة إدخالها.";
    static constexpr char16_t sessionMayReturnMessage[] =
        u"تعذّر على الجهاز إنهاء الجلسة المحفوظة: لم يُكتب شيء في ملف الإعدادات ولا في قاعدة البيانات المحلية. "
        u"انتهت الجلسة الآن، لكنها قد تعود عند التشغيل التالي؛ تأكد من إمكانية الكتابة في مجلد بيانات التطبيق ثم سجّل الدخول واخرج مرة أخرى.";

    // Signs in and returns the administrator. The page cache is emptied, so no
    // administrator is shown another's pages offline. Fails with ApiException;
    // an answer without a token text or without a usable administrator record
    // fails with one too (status 0), and then nothing is stored. A token the
    // device cannot keep fails with TokenStoreError, and the session is not
    // kept for this run either.
    QCoro::Task<Admin> login(QString email, QString password);

    // The administrator of the stored token, refreshed from the server; none
    // when no token is stored or the server refused it (401), and none without
    // a request when a sign-out could not remove the token (it is removed now). While the server
    // cannot be reached the stored copy answers; a copy that cannot be read
    // counts as none. Other failures reach the caller and leave the token stored.
    QCoro::Task<std::optional<Admin>> restore();
    // Whether the administrator of the last restore came from the stored copy
    // because the server could not be reached (false when the server answered).
    bool restoredFromCopy() const { return m_restoredFromCopy; }

    // Asks the server to end the session, ignoring any ApiException (no server,
    // an error status, 401); then the token, the administrator copy and the page
    // cache go, whatever happened. A failure other than an ApiException reaches
    // the caller after that: TokenStoreError when the token could not be removed
    // from the device (the next start removes it before restoring anything; when
    // that could not be recorded either, the stored token is made unreadable,
    // and the message says which).
    QCoro::Task<void> logout();

private:
    QCoro::Task<void> forgetSession();

    ApiClient &m_api;
    TokenStore &m_tokens;
    LocalStore &m_store;
    bool m_restoredFromCopy = false;
    // Expires with the repository: a request the client ends when it goes
    // resumes after the repository may have gone too.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};
