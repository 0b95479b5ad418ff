#pragma once
// Precompiled for every file of the app layer (widgets, screens, start-up): the
// heavy headers most files use.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <QtNetwork>

#include <QCoroTask>
#include <nlohmann/json.hpp>
