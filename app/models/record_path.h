#pragma once

#include <optional>

#include <QString>

#include "models/json.h"

// Where a form saves its record: the collection itself for a new record
// (anything but an object), the record's own path under the collection for
// one whose id is valid, and none for one whose id is not: nothing may be sent
// then.
std::optional<QString> recordSavePath(const QString &collection, const Json &record);
