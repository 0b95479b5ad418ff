#pragma once
// Precompiled for every file of the core library: the heavy headers most files
// use, and no widgets (the core links none).
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QtCore>
#include <QtGui>
#include <QtNetwork>

#include <QCoroTask>
#include <nlohmann/json.hpp>
