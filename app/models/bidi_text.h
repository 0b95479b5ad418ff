#pragma once

#include <QString>

// Texts with their reading direction kept by the widget that shows them, not by
// invisible characters inside them.
namespace bidi_text {

// The text without the invisible direction characters (the marks U+200E and
// U+200F, the embeddings and overrides U+202A-U+202E and the isolates
// U+2066-U+2069): what a user who selects and copies a value must get, so that a
// copied password or code works where it is pasted.
QString withoutMarks(const QString &text);

// True when the text holds no right-to-left letter but a left-to-right letter or
// a digit: a code, an e-mail address, a password, a phone number or a date, which
// reads left to right as a whole wherever it stands.
bool readsLeftToRight(QStringView text);

} // namespace bidi_text
