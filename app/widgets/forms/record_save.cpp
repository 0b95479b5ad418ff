/*
 * Builds the paths a record's form loads from and saves to, and the submit callback for forms laid
 * out by hand. An id means editing an existing record and no id means creating one, and editPath
 * and saveTarget both follow that reading.
 */
#include "widgets/forms/record_save.h"

#include "models/record_id.h"
#include "services/api_exception.h"
#include "services/panel_data.h"
#include "services/query_string.h"

using namespace Qt::StringLiterals;

namespace records {

QString recordPath(const QString &collection, qint64 id, const QString &suffix)
{
    // With collection "items", id 7 and suffix "/edit" this gives "items/7/edit".
    return collection + u'/' + query_string::pathSegment(QString::number(id)) + suffix;
}

QString editPath(const QString &collection, std::optional<qint64> id)
{
    return id ? recordPath(collection, *id, u"/edit"_s) : QString();
}

ServerForm::Target saveTarget(const QString &collection, std::optional<qint64> id, const QString &editLabel,
                              const QString &addLabel)
{
    if (id)
        return {.method = u"PUT"_s, .path = recordPath(collection, *id), .label = editLabel};
    return {.method = u"POST"_s, .path = collection, .label = addLabel};
}

FormPanel::Submit submitTo(PanelData &data, QString method, std::optional<QString> path, QString label,
                           std::function<Json(Json values)> shape)
{
    return [data = &data, method = std::move(method), path = std::move(path), label = std::move(label),
            shape = std::move(shape)](Json values) -> QCoro::Task<SubmitResult> {
        // Checked when the user saves, not when the form is built; thrown inside the coroutine, it
        // reaches the caller through the awaited task.
        if (!path)
            throw ApiException(0, RecordId::invalidMessage());
        const std::optional<Json> body = shape ? shape(std::move(values)) : std::move(values);
        auto sending = data->submit(method, *path, label, body);
        co_return co_await std::move(sending);
    };
}

} // namespace records
