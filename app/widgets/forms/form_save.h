#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "models/json.h"
#include "services/api_exception.h"
#include "services/panel_data.h"
#include "widgets/forms/form_kit.h"
#include "widgets/overlays/alert_kind.h"

class FieldBox;
class QWidget;

namespace form_kit {

// One change a form or an action makes: what it sends, and where the save
// shows itself on the form.
struct Save {
    QString method = QStringLiteral("POST");
    QString path;
    QString label;                   // the change's name in the outbox
    std::optional<Json> body{};
    UploadFiles files{};
    // Sends the change instead of the gateway's submit of the five above: a
    // generated form hands its values to its screen's own submit function.
    std::function<QCoro::Task<SubmitResult>()> send{};
    // A delivered change toasts the answer's own message, else this text; the
    // alert's kind follows the wording unless one is given (a saved invoice
    // that still must be approved is a warning, not a success).
    QString sentText = QString::fromUtf16(savedMessage);
    // The form says sentText whatever the answer's message is; an empty
    // sentText then says nothing.
    bool sentTextOnly = false;
    std::optional<AlertKind> sentKind{};
    // A change kept on the device for later toasts this text.
    QString queuedText = QString::fromUtf16(queuedMessage);
    std::optional<AlertKind> queuedKind{};
    // The toast of a change sent or queued instead of the texts above, its
    // kind following the wording; none toasts nothing.
    std::function<std::optional<QString>(const SubmitResult &result)> wording{};
    // Called with true before the change is sent and with false once it is
    // answered, before the outcome shows, on every way out (sent, queued,
    // refused, failed) while the form is alive.
    std::function<void(bool busy)> busy{};
    // The form's message line: cleared before sending; after a refusal it gets
    // the messages that no field below took, one per line, or the refusal's own
    // message when the server named no field. None: a refusal that no field
    // took shows as an error alert.
    std::function<void(const QString &text)> error{};
    // Takes a refusal over, for a form that keeps its errors in its own state:
    // true when it showed the refusal, so that neither the boxes below nor the
    // message line get it. Runs only while the form is alive.
    std::function<bool(const ApiException &error)> refused{};
    // The boxes that show the server's messages under them, by field key;
    // cleared before sending.
    QHash<QString, QPointer<FieldBox>> fields{};
    // After a change sent or queued, instead of closing the page the form is on
    // (the nearest SubPage, with the result true).
    std::function<void(const SubmitResult &result)> done{};
};

enum class SaveOutcome { sent, queued, refused, failed };

// Sends one change on the failure road of guarded::run: busy around the
// sending, ended on every way out before the outcome shows; a refusal (an
// ApiException) under the fields and on the message line; a change sent or
// queued toasts and closes the form. Any other failure shows the
// unexpected-error alert. The form may close meanwhile: then nothing of it is
// touched. It never asks for confirmation, and throws only what the form's own
// callbacks throw.
// This one sends through `data`, unless `save.send` is given.
QCoro::Task<SaveOutcome> save(QWidget *context, PanelData &data, Save save);
// This one sends with `save.send`, which must be given.
QCoro::Task<SaveOutcome> save(QWidget *context, Save save);

} // namespace form_kit
