#pragma once

#include <optional>
#include <string_view>

#include <QList>
#include <QString>
#include <QStringView>

#include "models/json.h"

// Lenient readers of the server's loosely typed JSON. Each one reads the member
// `key` of `object`; an absent member, and any member of a value that is not an
// object, reads as null. None of them throws on any JSON value.
namespace JsonRead {

// The fallback when the value is null; otherwise its text: texts unchanged,
// booleans "true"/"false", integers in decimal, reals in their shortest
// round-trip form with a whole real keeping ".0" (3.0 gives "3.0"), arrays and
// objects as compact JSON.
QString str(const Json &object, std::string_view key, const QString &fallback = {});

// True for the boolean true, the number 1 (also 1.0) and the text "1" only.
bool flag(const Json &object, std::string_view key);

// The object items of the member read as a list answer (see Paged::from).
QList<Json> rows(const Json &object, std::string_view key);

// A copy of the member when it is an object, else an empty object.
Json obj(const Json &object, std::string_view key);

// Always a JSON number: the member itself when it is one (an integer stays an
// integer), else its text read by parseDecimal, else 0.
Json number(const Json &object, std::string_view key);

// The member at a dotted `path` ("supplier.name"), each step read as member
// reads a key: null when any step is missing or is not an object. The reference
// lives as long as `object` does.
const Json &at(const Json &object, const QString &path);

// The text form that str gives for a value, with null as the empty text.
QString text(const Json &value);

// What a value shows where a text goes (a label, a cell, a title, a field, an
// option, a message): a text, a number or a boolean as its text form; an object
// of translations its "ar" member, else its "en" member (the first of the two
// that reads as a text that is not empty); null, a list and any other object
// the fallback, so that no screen ever shows JSON. Request bodies and ids keep
// str and text.
QString shownText(const Json &value, const QString &fallback = {});
// The member `key` as shownText gives it.
QString shown(const Json &object, std::string_view key, const QString &fallback = {});

// A value read as flag does: true for the boolean true, the number 1 (also
// 1.0) and the text "1" only.
bool isOn(const Json &value);

// A value read as number does: numbers as they are, anything else through its
// text form and parseDecimal, 0 when that fails.
Json numberOf(const Json &value);

// Plain decimal text only: optional surrounding white space, an optional sign,
// Western digits with an optional fraction and exponent. "nan", "inf", hex,
// grouped digits and values out of range give none, so nothing non-finite comes
// out. Whole text without fraction or exponent that fits 64 bits is an integer.
std::optional<Json> parseDecimal(QStringView text);

}

namespace JsonTranslated {

// The member "title" as JsonRead::shownText shows it: of an object its "ar"
// member, else its "en" member, else the fallback; null gives the fallback; any
// other value its text form.
QString tr(const Json &object, const QString &fallback = {});

}
