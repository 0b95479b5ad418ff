#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <QtNetwork>
#include <QtTest>

#include <QCoroTask>
#include <nlohmann/json.hpp>
