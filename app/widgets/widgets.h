#pragma once

#include <optional>

#include <QColor>
#include <QString>

#include <QCoroTask>

#include "models/json.h"
#include "widgets/overlays/alert_kind.h"
#include "widgets/controls/elided_label.h"

class QWidget;

// The small feedback helpers and the formatters every screen uses. Formatters
// name their locale: digits are Western whatever the system locale, and no input
// (null, objects, Arabic-Indic digits, grouped text, huge or non-finite numbers)
// makes them throw or print "inf" or "nan".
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
                                ConfirmOptions options = {});

// "#,##0.##" in the English locale. Numbers are taken as they are; any other
// value's text is read as a plain decimal number, 0 when it is not one. A result
// that rounds to zero is "0", never "-0".
QString money(const Json &value);
// As money with "#,##0.######".
QString qty(const Json &value);
// The shortest ordinary text of a number (3, 2.5, -0.75), no grouping and no
// exponent; whole values without a fraction. Empty for text that is not a
// number, for null and for non-finite values.
QString plainNumber(const Json &value);
// The first ten characters of the value's text (the date of a server date-time)
// between left-to-right isolates; empty for null and empty text.
QString dateOnly(const Json &value);
// The text between U+2066 and U+2069, so codes, dates and numbers keep their
// order inside Arabic lines; an empty text unchanged. A text that opens with a
// neutral character (a sign, a bracket) has a left-to-right mark before it,
// inside the isolate, so that the sign stays where it is written.
QString ltr(const QString &text);

// A table cell's text: at most two lines, cut with an ellipsis, plain text.
// The caller owns the label.
ElidedLabel *cellText(const QString &text, CellTextOptions options = {});

// Tool tips take markup when the text looks like it: this wraps such text so that
// it shows literally, and returns any other text unchanged.
QString plainToolTip(const QString &text);

} // namespace widgets
