/*
 * Builds the edit, switch and delete actions of a row as coroutines over one shared, read-only set
 * of settings. Each handler first gets the id from permittedId and ends there when it gets none.
 * Edit then pushes a form over the list, while the other two send a request through
 * form_kit::runAction. The actions carry no permission of their own, so the handlers do the
 * checking.
 */
#include "widgets/tables/record_actions.h"

#include <memory>
#include <optional>

#include <QPointer>

#include "models/json_read.h"
#include "models/record_id.h"
#include "providers/app_services.h"
#include "widgets/forms/form_kit.h"
#include "widgets/record_rules.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace records {

namespace {

// The row's record id when the administrator holds `permission`; an id that is
// none says so in an alert.
std::optional<RecordId> permittedId(const AppServices &services, QWidget *page, const QString &permission,
                                    const Json &row)
{
    // The permission comes first, so an administrator without it gets no alert about the row's id.
    if (!permits(services, permission))
        return std::nullopt;
    return recordIdOrAlert(page, JsonRead::at(row, u"id"_s));
}

} // namespace

QList<RowAction> recordActions(AppServices &services, RecordActions actions)
{
    // Copying a handler copies this pointer, not the strings and functions behind it.
    const auto shared = std::make_shared<const RecordActions>(std::move(actions));
    return {
        {.label = u"تعديل"_s, .icon = u"edit"_s,
         .onTap = [&services, shared](QWidget *page, Json row) -> QCoro::Task<> {
             const std::optional<RecordId> id = permittedId(services, page, shared->editPermission, row);
             if (!id)
                 co_return;
             QWidget *form = shared->form(page, id->value());
             co_await resource_list::pushPage(page, form);
         }},
        {.label = u"تفعيل/تعطيل"_s, .icon = u"power_settings_new"_s,
         .onTap = [&services, shared](QWidget *page, Json row) -> QCoro::Task<> {
             const std::optional<RecordId> id = permittedId(services, page, shared->editPermission, row);
             if (!id)
                 co_return;
             // With the collection "/admin/companies" and the path segment "7" this sends GET
             // /admin/companies/activate/7.
             auto sending = form_kit::runAction(page, services.data(),
                                                {.label = shared->switchLabel(row),
                                                 .method = u"GET"_s,
                                                 .path = shared->collection + u"/activate/"_s + id->pathSegment()});
             co_await std::move(sending);
         }},
        {.label = u"حذف"_s, .icon = u"delete"_s,
         .onTap = [&services, shared](QWidget *context, Json row) -> QCoro::Task<> {
             // The page can be closed while the question is open; the pointer turns null then and
             // is tested after the wait.
             QPointer<QWidget> page(context);
             // Resolved before the question, so nobody is asked to confirm a delete that has no id
             // to send.
             const std::optional<RecordId> id = permittedId(services, page, shared->deletePermission, row);
             if (!id)
                 co_return;
             // The texts are locals of the coroutine, so they last for as long as the dialog is
             // awaited.
             const QString confirmLabel = u"حذف"_s;
             const QString message = shared->deleteQuestion(row);
             const QString heading = shared->deleteHeading;
             const widgets::ConfirmOptions danger{.danger = true};
             const bool confirmed = co_await widgets::confirmDialog(page, confirmLabel, message, heading, danger);
             if (!confirmed || !page)
                 co_return;
             auto sending = form_kit::runAction(page, services.data(),
                                                {.label = shared->deleteLabel(row),
                                                 .method = u"DELETE"_s,
                                                 .path = shared->collection + u'/' + id->pathSegment()});
             // Awaited, so the handler ends only when the sending has, and a caller that holds the
             // row meanwhile holds it for the whole request.
             co_await std::move(sending);
         },
         .danger = true},
    };
}

} // namespace records
