#pragma once

#include <nlohmann/json.hpp>

// Server data keeps its member order and tells 3 from 3.0: never QJsonObject.
using Json = nlohmann::ordered_json;
