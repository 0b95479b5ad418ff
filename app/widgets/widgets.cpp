/*
 * Thin wrappers that settle the panel's choices, such as route name, width, text style and line
 * limit, and leave the showing and waiting to the alert, modal and label code they call.
 */
#include "widgets/widgets.h"

#include <QPointer>
#include <QTimer>

#include "theme/ds/zv.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/controls/elided_label.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/overlays/modal.h"

namespace widgets {

void toast(QWidget *context, const QString &message, std::optional<AlertKind> kind)
{
    alert_popup::showAlert(context, message, kind);
}

// The strings are taken by value so that the coroutine's frame holds its own copies; a reference
// could dangle once the caller's temporaries are gone.
QCoro::Task<bool> confirmDialog(QWidget *context, QString confirmLabel, QString message, QString title,
                                ConfirmOptions options)
{
    // Built before the call below because the options ask it for its initial focus.
    auto *dialog = new ConfirmDialog(confirmLabel, message, title, options.danger);
    // Dismissed or removed without an answer: that is a "no".
    auto answer = modal::ask(context, dialog,
                             {.name = QStringLiteral("confirm-route"),
                              .maxWidth = ConfirmDialog::maxWidth,
                              .initialFocus = dialog->initialFocus()},
                             &ConfirmDialog::answered, false);
    // Nothing after this point may use context or dialog: either can be gone by the time the
    // answer arrives.
    co_return co_await answer;
}

ElidedLabel *cellText(const QString &text, CellTextOptions options)
{
    // A local copy, so a colour override affects this label alone.
    TextStyle style = options.strong ? ZV::titleMd() : ZV::bodyMd();
    if (options.color)
        style.color = *options.color;
    return new ElidedLabel(text, style, 2);
}

} // namespace widgets
