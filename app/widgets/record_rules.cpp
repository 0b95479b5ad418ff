/*
 * Two checks for use before an action: whether the signed-in administrator holds a permission, and
 * whether a JSON value gives a usable record id.
 */
#include "widgets/record_rules.h"

#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "widgets/overlays/alert_popup.h"

bool permits(const AppServices &services, const QString &permission)
{
    if (permission.isEmpty())
        return true;
    const std::optional<Admin> &admin = services.auth().admin();
    // With nobody signed in the optional is empty, and can() is not called.
    return admin && admin->can(permission);
}

std::optional<RecordId> recordIdOrAlert(QWidget *context, const Json &value)
{
    const std::optional<RecordId> id = RecordId::fromJson(value);
    if (!id)
        alert_popup::showAlert(context, RecordId::invalidMessage(), AlertKind::error);
    return id;
}
