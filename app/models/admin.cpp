/*
 * Builds an Admin from the server's administrator record and answers questions about it. Each
 * member is looked up and its kind checked before it is read, so a bad one costs only its own
 * field. The queries afterwards work from the stored fields alone and never go back to the record.
 */
#include "models/admin.h"

#include <limits>

#include "models/json_read.h"

namespace {

QStringList texts(const Json &record, const char *key)
{
    QStringList list;
    const auto found = record.find(key);
    if (found == record.end() || !found->is_array()) return list;
    // Items of another kind are skipped, not converted: ["a", 5, "b"] gives a and b.
    for (const Json &item : *found)
        if (item.is_string()) list.append(JsonRead::text(item));
    return list;
}

std::optional<qint64> integerOf(const Json &record, const char *key)
{
    const auto found = record.find(key);
    if (found == record.end()) return std::nullopt;
    // An unsigned number also counts as an integer here, so it is sent on to the range test below.
    // Above 9223372036854775807 it gives none instead of wrapping to a negative id; a fraction
    // such as 5.0 gives none too.
    if (found->is_number_integer() && !found->is_number_unsigned()) return found->get<qint64>();
    if (found->is_number_unsigned()) {
        const auto value = found->get<Json::number_unsigned_t>();
        if (value <= Json::number_unsigned_t(std::numeric_limits<qint64>::max())) return qint64(value);
    }
    return std::nullopt;
}

std::optional<QString> companyText(const Json &company, const char *key)
{
    const auto found = company.find(key);
    if (found == company.end() || found->is_null()) return std::nullopt;
    return JsonRead::shownText(*found);
}

}

Admin Admin::fromJson(const Json &record)
{
    Admin admin;
    if (!record.is_object()) return admin;
    admin.name = JsonRead::shown(record, "name");
    admin.id = integerOf(record, "id");
    admin.companyId = integerOf(record, "company_id");
    const auto isSuper = record.find("is_super");
    admin.isSuper = isSuper != record.end() && isSuper->is_boolean() && isSuper->get<bool>();
    admin.permissions = texts(record, "permissions");
    admin.roles = texts(record, "roles");
    const auto company = record.find("company");
    if (company != record.end() && company->is_object()) {
        admin.companyTitle = companyText(*company, "title");
        admin.companyCode = companyText(*company, "code");
    }
    return admin;
}

bool Admin::can(const QString &permission) const
{
    return isSuper || permissions.contains(permission, Qt::CaseSensitive);
}

bool Admin::hasRole(const QString &name) const
{
    // Unlike can, this ignores isSuper: a super administrator has just the roles listed.
    return roles.contains(name, Qt::CaseSensitive);
}

std::optional<QString> Admin::outboxOwner() const
{
    // Tests for presence, not value: an id of 0 still gives the owner "0".
    if (!id) return std::nullopt;
    return QString::number(*id);
}
