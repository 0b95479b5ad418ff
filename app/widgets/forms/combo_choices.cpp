#include "widgets/forms/combo_choices.h"

#include <algorithm>

#include <QComboBox>
#include <QSignalBlocker>

#include "models/json_read.h"

namespace combo_choices {

QList<Item> itemsOf(const QList<Json> &rows)
{
    QList<Item> items;
    for (const Json &row : rows)
        items.append({JsonRead::shown(row, "name"), JsonRead::str(row, "id")});
    return items;
}

void fill(QComboBox *box, const QList<Item> &items, QString &chosen, bool chooseOnly)
{
    const bool offered = std::any_of(items.cbegin(), items.cend(), [&chosen](const Item &item) {
        return item.second == chosen;
    });
    if (!offered)
        chosen.clear();
    if (chosen.isEmpty() && chooseOnly && items.size() == 1)
        chosen = items.first().second;
    if (!box)
        return;
    const QSignalBlocker quiet(box);
    box->clear();
    for (const auto &[text, value] : items)
        box->addItem(text, value);
    box->setCurrentIndex(chosen.isEmpty() ? -1 : box->findData(chosen));
}

} // namespace combo_choices
