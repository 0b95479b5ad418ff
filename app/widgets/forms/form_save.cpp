/*
 * Sends one change for a form and turns the outcome into what the user sees. The overload taking a
 * PanelData fills in a missing send function and hands over to the other, which clears old errors,
 * awaits guarded::run, and then returns refused or failed, or shows the toast and finishes the
 * form. A refusal arrives through a callback during that wait, which places its messages.
 */
#include "widgets/forms/form_save.h"

#include <QStringList>

#include "services/api_exception.h"
#include "services/refusal_text.h"
#include "widgets/forms/field_box.h"
#include "widgets/frames/sub_page.h"
#include "widgets/overlays/guarded.h"
#include "widgets/widgets.h"

namespace form_kit {
namespace {

// Puts a refusal's messages where the form shows them: true when it showed
// them all itself.
bool showRefusal(const Save &save, const ApiException &error)
{
    // Collects the messages whose key has no living box; value() gives a null pointer for an
    // unknown key too. With two field errors and one matching box, that box is marked and the
    // message line gets the other message; with no match it gets the text of the whole refusal.
    QStringList left;
    bool placed = false;
    for (const FieldError &field : error.fieldErrors()) {
        const QPointer<FieldBox> box = save.fields.value(field.field);
        if (box) {
            box->setError(field.message);
            placed = true;
        } else {
            left << field.message;
        }
    }
    if (left.isEmpty() && placed)
        return true;
    if (!save.error)
        return false;
    save.error(placed ? left.join(u'\n') : refusal_text::of(error));
    return true;
}

void closeForm(QWidget *context)
{
    for (QWidget *widget = context; widget; widget = widget->parentWidget()) {
        if (auto *page = qobject_cast<SubPage *>(widget)) {
            page->closePage(QVariant(true));
            return;
        }
    }
}

} // namespace

QCoro::Task<SaveOutcome> save(QWidget *context, PanelData &data, Save save)
{
    if (!save.send) {
        // The parts are copied because save is moved into the other overload; data is held by
        // reference and must outlive the sending.
        save.send = [&data, method = save.method, path = save.path, label = save.label, body = save.body,
                     files = save.files]() -> QCoro::Task<SubmitResult> {
            auto sending = data.submit(method, path, label, body, files);
            co_return co_await std::move(sending);
        };
    }
    return form_kit::save(context, std::move(save));
}

QCoro::Task<SaveOutcome> save(QWidget *context, Save save)
{
    QPointer<QWidget> screen(context);
    if (save.error)
        save.error(QString());
    for (const QPointer<FieldBox> &box : std::as_const(save.fields))
        if (box)
            box->setError(QString());
    bool refused = false;
    // The flag is set before anything is shown, as an empty result alone does not tell a refusal
    // from another failure.
    guarded::Options options{.busy = save.busy, .refused = [&save, &refused](const ApiException &error) {
        refused = true;
        if (save.refused && save.refused(error))
            return true;
        return showRefusal(save, error);
    }};
    auto sending = guarded::run(context, save.send, std::move(options));
    const std::optional<SubmitResult> result = co_await std::move(sending);
    if (!result)
        co_return refused ? SaveOutcome::refused : SaveOutcome::failed;
    // The context may be deleted during the wait; the outcome is still returned, without toast or
    // done.
    if (screen) {
        if (save.wording) {
            if (const std::optional<QString> wording = save.wording(*result))
                widgets::toast(screen, *wording);
        } else if (result->queued) {
            widgets::toast(screen, save.queuedText, save.queuedKind);
        } else if (!save.sentTextOnly || !save.sentText.isEmpty()) {
            widgets::toast(screen, save.sentTextOnly ? save.sentText : result->message().value_or(save.sentText),
                           save.sentKind);
        }
        if (save.done)
            save.done(*result);
        else
            closeForm(screen);
    }
    co_return result->queued ? SaveOutcome::queued : SaveOutcome::sent;
}

} // namespace form_kit
