#pragma once

#include "services/token_store.h"

class PreferenceFile;
namespace platform {
class UserDataProtector;
}

// Keeps the session token under "panel_token" in the preference file, only in
// protected form. A plain token left by an older build is taken once and
// stored protected. Without a reachable keyring the token lives in this
// process only and no token reaches the file. Both references must outlive the store.
class PrefsTokenStore : public TokenStore {
public:
    PrefsTokenStore(PreferenceFile &prefs, platform::UserDataProtector &protector);

    static constexpr const char *key = "panel_token";

    // A stored value that does not unprotect reads as none (signed out). It is
    // left in place: while the keyring is unreachable it may still be good next run.
    QCoro::Task<std::optional<QString>> read() override;
    // The last of several overlapping writes and clears decides what stays,
    // in memory and in the file. The token holds for this process at once; when
    // the file cannot be written (it may still hold an older token), this fails
    // with TokenStoreError.
    QCoro::Task<void> write(QString token) override;
    // The token is gone for this process at once; when the file cannot be
    // written it stays there, and this fails with TokenStoreError.
    QCoro::Task<void> clear() override;
    // The file only ever holds the token sealed with the protector's key: a
    // new key leaves it unreadable. Passwords of queued changes, sealed with
    // the same key, become unreadable with it.
    QCoro::Task<bool> makeStoredUnreadable() override;

    static constexpr char16_t forgetFailedMessage[] =
        u"تعذّر على الجهاز نسيان الجلسة: لم يُحذف رمز الدخول من ملف الإعدادات. انتهت الجلسة الآن، وسيُعاد الحذف عند التشغيل التالي.";

    static constexpr char16_t keepFailedMessage[] =
        u"تعذّر على الجهاز حفظ الجلسة: لم يُكتب رمز الدخول في ملف الإعدادات. تأكد من إمكانية الكتابة في مجلد بيانات التطبيق ثم سجّل الدخول مرة أخرى.";

private:
    std::optional<QString> readStored();
    // False when the file could not be written.
    bool store(const QString &token);

    PreferenceFile &m_prefs;
    platform::UserDataProtector &m_protector;
    // Set once the file was consulted; afterwards the token is answered from
    // here, so the keyring and the file are not visited for every request.
    bool m_known = false;
    std::optional<QString> m_token;
    quint64 m_generation = 0;   // counts writes and clears, so a slow write cannot undo a later call
};
