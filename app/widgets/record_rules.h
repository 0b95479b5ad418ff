#pragma once

#include <optional>

#include <QString>

#include "models/json.h"
#include "models/record_id.h"

class AppServices;
class QWidget;

// Whether the administrator signed in to the panel that `context` is in may do
// it (Admin::can). Outside a panel, or with nobody signed in, false; never
// throws. An empty permission asks for nothing and is always granted.
bool permits(const QWidget *context, const QString &permission);
// The same for the administrator signed in to `services`.
bool permits(const AppServices &services, const QString &permission);

// The record id `value` holds (RecordId::fromJson). When it holds none, the
// user is told so (RecordId::invalidMessage as an error alert in the context's
// window) and none comes back: the caller sends nothing.
std::optional<RecordId> recordIdOrAlert(QWidget *context, const Json &value);
