#pragma once

#include <string_view>

#include "models/json.h"

namespace JsonRead {

// The member `key` of `object` itself: an absent member, and any member of a
// value that is not an object, is null. Never throws; the reference lives as
// long as `object` does. The lenient readers of json_read.h read through it.
const Json &member(const Json &object, std::string_view key);

} // namespace JsonRead
