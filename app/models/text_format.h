#pragma once

#include <QDateTime>
#include <QString>

#include "models/json.h"

// The texts every screen, printout and report shows for a value. Pure
// functions, below the widgets: they name their locale, so digits are Western
// whatever the system locale, and no input (null, objects, Arabic-Indic digits,
// grouped text, huge or non-finite numbers) makes them throw or print "inf" or
// "nan".
namespace text_format {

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

// A moment as the panel shows it: "yyyy/MM/dd HH:mm" in Western digits, in
// the time's own zone; empty for an invalid time.
QString timeText(const QDateTime &time);

// Tool tips take markup when the text looks like it: this wraps such text so that
// it shows literally, and returns any other text unchanged.
QString plainToolTip(const QString &text);

} // namespace text_format
