#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/json.h"
#include "widgets/controls/tone.h"
#include "widgets/tables/zv_column.h"

// Columns of the common cells, by the row's key and the heading. The key may
// name a nested member with dots ("supplier.name", read as JsonRead::at does).
// Values are read leniently: a missing member is an empty cell, a number may
// come as text, a status that the table does not know shows as sent in the
// neutral tone.
//
// The plain-text columns set both `text` (the table draws it) and `cell` (a
// cellText label of the same text), numeric ones are aligned to the end side.
// A column of another kind stays a ZvColumn with a `cell` of its own.
namespace column {

// One status value and how its chip reads.
struct StatusLabel {
    QString value;   // as the server sends it
    QString label;
    Tone tone = Tone::neutral;
};
using StatusLabels = QList<StatusLabel>;

ZvColumn text(const QString &key, const QString &label, int flex = 1);
// A code, reference or phone number: kept left to right inside the Arabic line.
ZvColumn code(const QString &key, const QString &label, int flex = 1);
// The shortest ordinary number (text_format::plainNumber).
ZvColumn number(const QString &key, const QString &label, int flex = 1);
ZvColumn money(const QString &key, const QString &label, int flex = 1);
ZvColumn qty(const QString &key, const QString &label, int flex = 1);
// The date of a server date-time (text_format::dateOnly).
ZvColumn date(const QString &key, const QString &label, int flex = 1);
// A StatusChip by the table of labels; an empty value leaves the cell empty.
// The column is at least as wide as its widest label, and as the chip of any
// row's unknown value.
ZvColumn chip(const QString &key, const QString &label, StatusLabels labels, int flex = 1);

// A column of text worked out from the whole row (a label looked up, two
// members joined): drawn by the table like `text`, aligned to the end when
// numeric.
ZvColumn computed(const QString &label, int flex, std::function<QString(const Json &row)> text, bool numeric = false);
// The same in the strong cell style, in `color` when one is given; each cell is
// a label of its own.
ZvColumn strong(const QString &label, int flex, std::function<QString(const Json &row)> text, bool numeric = false,
                std::optional<QColor> color = std::nullopt);
// A StatusChip worked out from the whole row; the column is at least as wide
// as the widest chip of its rows and of `known`, the labels it can show.
ZvColumn computedChip(const QString &label, std::function<StatusLabel(const Json &row)> chip, int flex = 1,
                      const StatusLabels &known = {});
// The least width of a column of chips showing these labels (ZvColumn::minWidth).
int chipsWidth(const StatusLabels &labels);

// The text of the first of the dotted paths whose member is there and not
// null (an empty text counts as there); `absent` when none is.
QString firstText(const Json &row, const QStringList &paths, const QString &absent = {});
// A text column of firstText: {"product_name", "product.name"} with "—".
ZvColumn firstOf(const QStringList &paths, const QString &label, int flex = 1, const QString &absent = {});
// The same in the strong cell style.
ZvColumn strongFirstOf(const QStringList &paths, const QString &label, int flex = 1, const QString &absent = {});
// A chip by a flag member read as JsonRead::isOn does (true, 1 and "1"): `on`
// when it is set, else `off`, or an empty cell without one; as wide as either.
ZvColumn flagChip(const QString &key, const QString &label, StatusLabel on, std::optional<StatusLabel> off = std::nullopt,
                  int flex = 1);

// The chip a status value shows: its entry of the table, else the value itself
// in the neutral tone.
StatusLabel statusOf(const StatusLabels &labels, const QString &value);

} // namespace column
