#pragma once

#include <functional>

#include <QString>

#include "models/json.h"

class QWidget;

// One column of a ZvTable. cell builds the control of a row's cell; the table
// takes ownership of what it returns (null leaves the cell empty). A numeric
// column puts its header and cells at the end side.
struct ZvColumn {
    QString label{};
    std::function<QWidget *(const Json &row)> cell{};
    int flex = 1;
    bool numeric = false;
};
