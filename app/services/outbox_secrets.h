#pragma once

#include "models/json.h"

namespace platform {
class UserDataProtector;
}

// Password members of a change that waits in the outbox are kept only in
// protected form. They are found by name at any depth, inside objects and
// arrays; every other member, and the order of all members, is left as it was.
//
// Both conversions need a protector whose open() has completed. Queueing: when
// carriesSecret() and open() gives false, the change is refused with
// needsServerMessage instead of being stored. Replaying: a ProtectionError with
// reason unreadable means the item can never be sent as made (mark it failed
// with unreadableMessage); reason unavailable means this run has no key, and
// the item may still be sent in a later run.
namespace outbox_secrets {

// Shown when a change carrying a password cannot be queued because nothing
// can be protected on this machine.
inline constexpr char16_t needsServerMessage[] =
    u"هذا التغيير يحتوي على كلمة مرور ولا يمكن حفظه على الجهاز؛ أعد المحاولة عند عودة الاتصال.";
// Recorded on a queued change whose protected password can no longer be read
// (the keyring lost its key, or the stored body was damaged).
inline constexpr char16_t unreadableMessage[] =
    u"تعذّرت قراءة كلمة المرور المحفوظة لهذا التغيير على الجهاز؛ أعد إدخال التغيير.";

// True when a member named "password", "password_confirmation" or
// "admin_password" holds a value other than null, at any depth.
bool carriesSecret(const Json &body);

// A copy of the body with each such value replaced by its protected form (the
// value's JSON text, sealed, so any type comes back exactly). Throws
// platform::ProtectionError (unavailable) when the body carries a secret and
// the protector has no key; a body without secrets comes back unchanged.
Json protect(const Json &body, const platform::UserDataProtector &protector);

// The inverse, for sending. A member that is not in protected form is left as
// it is. Throws platform::ProtectionError when a protected member cannot be
// read back: the change cannot be sent as it was made.
Json unprotect(const Json &body, const platform::UserDataProtector &protector);

} // namespace outbox_secrets
