#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <QByteArray>

#include "models/json.h"

// Parsing of outside JSON text. Nesting deeper than maxDepth is refused as "not
// JSON": a value that deep parses, but copying or printing it recurses once per
// level and overflows the stack.
namespace json_parse {

inline constexpr std::size_t maxDepth = 512;

// The value, or none when the text is not JSON (syntax, invalid UTF-8, a number
// out of range, too deep). Never throws on any input, except std::bad_alloc.
std::optional<Json> parse(std::string_view text);
std::optional<Json> parse(const QByteArray &bytes);

}
