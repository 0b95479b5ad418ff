#pragma once

#include <optional>

#include <QString>

#include "models/json.h"
#include "models/record_id.h"

class AppServices;
class QWidget;

// Whether the administrator signed in to `services` may do it (Admin::can).
// With nobody signed in, false; never throws. An empty permission asks for
// nothing and is always granted.
bool permits(const AppServices &services, const QString &permission);

// The record id `value` holds (RecordId::fromJson). When it holds none, the
// user is told so (RecordId::invalidMessage as an error alert in the context's
// window) and none comes back: the caller sends nothing.
std::optional<RecordId> recordIdOrAlert(QWidget *context, const Json &value);
