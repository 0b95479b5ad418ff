#pragma once

#include <optional>

#include <QColor>
#include <QString>

#include <QCoroTask>

#include "widgets/overlays/alert_kind.h"
#include "widgets/controls/elided_label.h"

class QWidget;

// The small feedback helpers every screen uses: the outcome alert, the
// confirmation and a table cell's text. The texts of values (money, quantities,
// dates, isolates) are models/text_format.h.
namespace widgets {

struct ConfirmOptions {
    bool danger = false;   // the confirm button in the error colour
};

struct CellTextOptions {
    std::optional<QColor> color{};   // replaces the style's colour
    bool strong = false;           // titleMd instead of bodyMd
};

// A short outcome message as an alert; without a kind it is inferred from the
// wording (pass the kind for server text).
void toast(QWidget *context, const QString &message, std::optional<AlertKind> kind = std::nullopt);

// A confirmation on the window's overlay layer: true only when the confirm button
// is pressed; "إلغاء", a tap outside, Escape, or the dialog going away give false.
// Never blocks: the caller's coroutine resumes when it is answered. With no
// window to show it in, false at once.
QCoro::Task<bool> confirmDialog(QWidget *context, QString confirmLabel, QString message, QString title,
                                ConfirmOptions options = ConfirmOptions());

// A table cell's text: at most two lines, cut with an ellipsis, plain text.
// The caller owns the label.
ElidedLabel *cellText(const QString &text, CellTextOptions options = {});

} // namespace widgets
