#pragma once

#include <functional>

#include <QString>

#include "models/json.h"

class QWidget;

// One column of a ZvTable. cell builds the control of a row's cell; the table
// takes ownership of what it returns (null leaves the cell empty). A numeric
// column puts its header and cells at the end side.
//
// A column whose cells are plain text sets `text` instead: the table draws that
// text itself (plain text, at most two lines, elided) without a widget per cell,
// which is what keeps tables of thousands of rows quick. When both are set the
// table draws `text` and builds no widget.
//
// `minWidth` is the least width of the column's content (a chip's whole label):
// the column takes at least that much, padding on top, and the other columns
// share by flex what is left.
//
// A column of status chips sets `chip` to the label a row's chip shows: the
// table holds the column at least as wide as the widest chip of all its rows,
// so no chip is ever cut. A chip the table finds in a built cell of any other
// column widens that column the same way.
struct ZvColumn {
    QString label{};
    std::function<QWidget *(const Json &row)> cell{};
    int flex = 1;
    bool numeric = false;
    std::function<QString(const Json &row)> text{};
    int minWidth = 0;
    std::function<QString(const Json &row)> chip{};
};
