#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "models/json.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/server_form.h"

class PanelData;

// Where the forms of a collection's records load and save.
namespace records {

// The path of a record below a collection, the id as one segment.
QString recordPath(const QString &collection, qint64 id, const QString &suffix = {});

// The form of a record of `collection` (with an id) or of a new one: it loads
// "<collection>/<id>/edit" or nothing, and saves with PUT "<collection>/<id>"
// as `editLabel` or with POST "<collection>" as `addLabel`.
QString editPath(const QString &collection, std::optional<qint64> id);
ServerForm::Target saveTarget(const QString &collection, std::optional<qint64> id, const QString &editLabel,
                              const QString &addLabel);

// A hand-laid form's save: its values, made into the body by `shape` when one
// is given, sent as `method path` through `data`, which must outlive the form.
// Without a path (the record's id is no record id) nothing is sent and the save
// fails with RecordId::invalidMessage.
FormPanel::Submit submitTo(PanelData &data, QString method, std::optional<QString> path, QString label,
                           std::function<Json(Json values)> shape = {});

} // namespace records
