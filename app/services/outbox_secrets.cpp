/*
 * Walks a JSON body for members with password names and tests for them, seals them or restores
 * them. All three public functions share one traversal and differ only in the visitor they pass.
 * The two conversions edit a private copy, so an exception from the protector leaves the caller's
 * body untouched.
 */
#include "services/outbox_secrets.h"

#include <array>
#include <string_view>

#include "platform/user_data_protector.h"

namespace outbox_secrets {

namespace {

bool isSecretName(std::string_view name)
{
    static constexpr std::array<std::string_view, 3> names = {"password", "password_confirmation",
                                                              "admin_password"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Visits every secret member's value. Iterative, so a deeply nested body
// cannot exhaust the stack. A secret value is not searched further: it is
// replaced as a whole.
template<typename Node, typename Visit>
void forEachSecret(Node &body, Visit visit)
{
    // Holds pointers into the body, which stay valid because visitors replace only secret values,
    // and those are never pushed here.
    std::vector<Node *> open{&body};
    while (!open.empty()) {
        Node *node = open.back();
        open.pop_back();
        if (node->is_object()) {
            for (auto member = node->begin(); member != node->end(); ++member) {
                // A null secret fails both tests and is skipped, so it is never sealed.
                if (isSecretName(member.key()) && !member.value().is_null())
                    visit(member.value());
                else if (member.value().is_structured())
                    open.push_back(&member.value());
            }
        } else if (node->is_array()) {
            for (auto &item : *node)
                if (item.is_structured())
                    open.push_back(&item);
        }
    }
}

} // namespace

bool carriesSecret(const Json &body)
{
    bool found = false;
    forEachSecret(body, [&found](const Json &) { found = true; });
    return found;
}

Json protect(const Json &body, const platform::UserDataProtector &protector)
{
    Json copy = body;
    forEachSecret(copy, [&protector](Json &value) {
        // Dumping keeps the type: the number 5 is sealed as 5, the string as "5" with its quotes.
        // An already sealed value would be sealed again, and unprotect() removes one layer.
        value = protector.protect(QString::fromStdString(value.dump())).toStdString();
    });
    return copy;
}

Json unprotect(const Json &body, const platform::UserDataProtector &protector)
{
    Json copy = body;
    forEachSecret(copy, [&protector](Json &value) {
        if (!value.is_string())
            return;
        const QString stored = QString::fromStdString(value.get<std::string>());
        if (!platform::UserDataProtector::isProtectedForm(stored))
            return;
        // With exceptions off, bad text yields a discarded value, reported below as
        // ProtectionError.
        Json restored = Json::parse(protector.unprotect(stored).toStdString(), nullptr, false);
        if (restored.is_discarded())
            throw platform::ProtectionError(platform::ProtectionError::Reason::unreadable,
                                            "protected member does not hold a JSON value");
        value = std::move(restored);
    });
    return copy;
}

} // namespace outbox_secrets
