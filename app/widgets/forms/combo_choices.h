#pragma once

#include <utility>

#include <QList>
#include <QString>

#include "models/json.h"

class QComboBox;

namespace combo_choices {

// One item of a drop-down: its text and its value.
using Item = std::pair<QString, QString>;

// The items of server rows: each row's "name" as its text, its "id" as its value.
QList<Item> itemsOf(const QList<Json> &rows);

// Fills `box` (which may be null) with the items and shows `chosen` in it. A
// choice the items no longer offer is cleared, so that what a request sends
// is what the drop-down shows; then, with `chooseOnly`, a single item is
// chosen when nothing is. Emits no signal of the box.
void fill(QComboBox *box, const QList<Item> &items, QString &chosen, bool chooseOnly = false);

} // namespace combo_choices
