#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "models/json.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/server_form.h"
#include "widgets/tables/resource_list.h"

class QWidget;

// Small rules the administration pages share.
namespace admin::kit {

// The path of a record below a collection, the id as one segment.
QString recordPath(const QString &collection, qint64 id, const QString &suffix = {});

// The form of a record of `collection` (with an id) or of a new one: it loads
// "<collection>/<id>/edit" or nothing, and saves with PUT "<collection>/<id>"
// as `editLabel` or with POST "<collection>" as `addLabel`.
QString editPath(const QString &collection, std::optional<qint64> id);
ServerForm::Target saveTarget(const QString &collection, std::optional<qint64> id, const QString &editLabel,
                              const QString &addLabel);

// A hand-laid form's save: its values as the body of `method path` through the
// gateway of the panel `context` is in, looked up when the button is pressed.
// With the context gone the save fails with the unexpected-error message.
FormPanel::Submit submitTo(QWidget *context, QString method, QString path, QString label);

// The edit, switch-on/off and delete buttons of a row of the companies' and the
// packages' lists. Each is on every row and does nothing for an administrator
// without `permission`; a row whose id is no record id does nothing more than
// say so.
struct RecordActions {
    QString collection;   // "/admin/companies": the switch is "GET <collection>/activate/<id>"
    QString editPermission;
    QString deletePermission;
    // The form that edits the record (a page pushed over the list).
    std::function<QWidget *(QWidget *page, qint64 id)> form;
    // What the switch and the delete are called in the outbox and their alerts.
    std::function<QString(const Json &row)> switchLabel;
    std::function<QString(const Json &row)> deleteLabel;
    // The danger confirmation asked before "DELETE <collection>/<id>".
    QString deleteHeading;
    std::function<QString(const Json &row)> deleteQuestion;
};
QList<RowAction> recordActions(RecordActions actions);

} // namespace admin::kit
