/*
 * Builds the paths, save targets and row buttons that pages over a record collection have in
 * common. A record is addressed as its collection, a slash and its id; the edit form loads from
 * that address with a suffix and saves to it. The row buttons share one RecordActions, pass
 * through permittedId() before they act, and end in a pushed form or in form_kit::runAction. A
 * page can be deleted while a coroutine waits, so code that needs it afterwards holds it in a
 * QPointer.
 */
#include "screens/admin/admin_kit.h"

#include <memory>
#include <optional>

#include <QPointer>

#include "models/json_read.h"
#include "models/record_id.h"
#include "providers/app_services.h"
#include "services/api_exception.h"
#include "services/panel_data.h"
#include "services/query_string.h"
#include "widgets/forms/form_kit.h"
#include "widgets/widgets.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"

using namespace Qt::StringLiterals;

namespace admin::kit {

namespace {

// The row's record id when the administrator holds `permission`; an id that is
// none says so in an alert.
std::optional<RecordId> permittedId(QWidget *page, const QString &permission, const Json &row)
{
    // Checked before the id, so a malformed id is reported only to someone who may act on the row.
    if (!permits(page, permission))
        return std::nullopt;
    return recordIdOrAlert(page, JsonRead::at(row, u"id"_s));
}

} // namespace

QString recordPath(const QString &collection, qint64 id, const QString &suffix)
{
    return collection + u'/' + query_string::pathSegment(QString::number(id)) + suffix;
}

QString editPath(const QString &collection, std::optional<qint64> id)
{
    // For "/admin/companies" and 7 this gives "/admin/companies/7/edit"; a new record has nothing
    // to load, so its path is empty.
    return id ? recordPath(collection, *id, u"/edit"_s) : QString();
}

ServerForm::Target saveTarget(const QString &collection, std::optional<qint64> id, const QString &editLabel,
                              const QString &addLabel)
{
    if (id)
        return {.method = u"PUT"_s, .path = recordPath(collection, *id), .label = editLabel};
    return {.method = u"POST"_s, .path = collection, .label = addLabel};
}

FormPanel::Submit submitTo(QWidget *context, QString method, QString path, QString label)
{
    // The context is held weakly because the form may be saved after it is gone. This is a plain
    // function that hands on the gateway's task, so the exception below leaves at the call, before
    // there is a task to await.
    return [page = QPointer<QWidget>(context), method, path, label](Json values) -> QCoro::Task<SubmitResult> {
        if (!page)
            throw ApiException(0, QString::fromUtf16(form_kit::unexpectedMessage));
        PanelData &gateway = AppServices::of(page).data();
        return gateway.submit(method, path, label, std::move(values));
    };
}

QList<RowAction> recordActions(RecordActions actions)
{
    // The handlers outlive this call, so they share one constant copy of the actions.
    const auto shared = std::make_shared<const RecordActions>(std::move(actions));
    return {
        {.label = u"تعديل"_s, .icon = u"edit"_s,
         .onTap = [shared](QWidget *page, Json row) -> QCoro::Task<> {
             const std::optional<RecordId> id = permittedId(page, shared->editPermission, row);
             if (!id)
                 co_return;
             QWidget *form = shared->form(page, id->value());
             co_await resource_list::pushPage(page, form);
         }},
        {.label = u"تفعيل/تعطيل"_s, .icon = u"power_settings_new"_s,
         .onTap = [shared](QWidget *page, Json row) -> QCoro::Task<> {
             const std::optional<RecordId> id = permittedId(page, shared->editPermission, row);
             if (!id)
                 co_return;
             const QString label = shared->switchLabel(row);
             const QString method = u"GET"_s;
             // The request carries the record's id and no wanted state, so the same call serves
             // switching on and off.
             const QString path = shared->collection + u"/activate/"_s + id->pathSegment();
             const std::optional<Json> none;
             co_await form_kit::runAction(page, label, method, path, none);
         }},
        {.label = u"حذف"_s, .icon = u"delete"_s,
         .onTap = [shared](QWidget *context, Json row) -> QCoro::Task<> {
             QPointer<QWidget> page(context);
             const std::optional<RecordId> id = permittedId(page, shared->deletePermission, row);
             if (!id)
                 co_return;
             const QString confirmLabel = u"حذف"_s;
             const QString message = shared->deleteQuestion(row);
             const QString heading = shared->deleteHeading;
             const widgets::ConfirmOptions danger{.danger = true};
             const bool confirmed = co_await widgets::confirmDialog(page, confirmLabel, message, heading, danger);
             // The list may be closed while the question is open; the pointer is then null and the
             // delete is dropped even if it was confirmed.
             if (!confirmed || !page)
                 co_return;
             const QString label = shared->deleteLabel(row);
             const QString method = u"DELETE"_s;
             const QString path = shared->collection + u'/' + id->pathSegment();
             const std::optional<Json> none;
             co_await form_kit::runAction(page, label, method, path, none);
         },
         .danger = true},
    };
}

} // namespace admin::kit
