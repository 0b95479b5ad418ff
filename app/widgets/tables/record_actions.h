#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "models/json.h"
#include "widgets/tables/resource_list.h"

class AppServices;
class QWidget;

namespace records {

// The edit, switch-on/off and delete buttons of a row of a list of records.
// Each is on every row and does nothing for an administrator without
// `permission` (the one signed in to `services`); a row whose id is no record
// id does nothing more than say so. The switch and the delete go through the
// services' gateway; `services` must outlive the buttons.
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
QList<RowAction> recordActions(AppServices &services, RecordActions actions);

} // namespace records
