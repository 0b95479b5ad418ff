/*
 * Keeps three things in step: the items on offer, the chosen value and the drop-down that shows
 * them. Filling settles the value first, against the enabled items, and then brings the box into
 * line with its signals blocked. Once items have come, Choice sends new boxes, new items and
 * values set by the page through that same path, compares the value before and after, and reports
 * a difference through onChanged. A user's pick takes the other direction and is written from the
 * box into the value.
 */
#include "widgets/forms/combo_choices.h"

#include <algorithm>

#include <QComboBox>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include "models/json_read.h"

namespace combo_choices {

QList<Item> itemsOf(const QList<Json> &rows, const char *valueKey, const char *textKey)
{
    QList<Item> items;
    for (const Json &row : rows)
        items.append({JsonRead::shown(row, textKey), JsonRead::str(row, valueKey)});
    return items;
}

QList<Item> itemsOf(const QList<Opt> &options)
{
    QList<Item> items;
    for (const Opt &option : options)
        items.append({option.name, option.id});
    return items;
}

namespace {

// Compares position by position, so the same items in another order count as different and cause a
// refill.
bool sameItems(const QComboBox *box, const QList<Item> &items)
{
    if (box->count() != items.size())
        return false;
    const auto *model = qobject_cast<const QStandardItemModel *>(box->model());
    for (int index = 0; index < box->count(); ++index) {
        const Item &item = items[index];
        if (box->itemText(index) != item.text || box->itemData(index).toString() != item.value)
            return false;
        if (model && model->item(index) && model->item(index)->isEnabled() != item.enabled)
            return false;
    }
    return true;
}

} // namespace

void fill(QComboBox *box, const QList<Item> &items, QString &chosen, Preselect preselect)
{
    const auto offered = [&items, &chosen] {
        return std::any_of(items.cbegin(), items.cend(), [&chosen](const Item &item) {
            return item.enabled && item.value == chosen;
        });
    };
    if (!offered())
        chosen.clear();
    // The choice is empty here either because it came in so or because it was just cleared. With a
    // disabled A and an enabled B, Preselect::first takes B, while Preselect::only takes nothing,
    // since disabled items count towards the size.
    if (chosen.isEmpty()) {
        const auto first = std::find_if(items.cbegin(), items.cend(), [](const Item &item) { return item.enabled; });
        if (preselect == Preselect::first && first != items.cend())
            chosen = first->value;
        else if (preselect == Preselect::only && items.size() == 1 && items.first().enabled)
            chosen = items.first().value;
    }
    if (!box)
        return;
    // QComboBox selects the first item added to an empty box. Blocked, that passing selection is
    // not announced, and the last line replaces it.
    const QSignalBlocker quiet(box);
    if (!sameItems(box, items)) {
        box->clear();
        for (const Item &item : items) {
            box->addItem(item.text, item.value);
            if (!item.enabled)
                if (auto *model = qobject_cast<QStandardItemModel *>(box->model()))
                    model->item(box->count() - 1)->setEnabled(false);
        }
    }
    // An item whose value is empty (such as "all" of a filter) shows an empty choice.
    box->setCurrentIndex(offered() ? box->findData(chosen) : -1);
}

void fill(QComboBox *box, const QList<Item> &items, QString &chosen, Preselect preselect, const QString &handedIn)
{
    const bool offered = std::any_of(items.cbegin(), items.cend(),
                                     [&chosen](const Item &item) { return item.enabled && item.value == chosen; });
    // With items 3 and 5, and both chosen and handedIn at 7, an item 7 is appended and the choice
    // stays. Once the user picks 3, chosen differs from handedIn and the next fill leaves the 7
    // out.
    if (handedIn.isEmpty() || chosen != handedIn || offered) {
        fill(box, items, chosen, preselect);
        return;
    }
    QList<Item> shown = items;
    shown.append({handedIn, handedIn});
    fill(box, shown, chosen, preselect);
}

// m_value points into this same object, so a copied Choice would go on writing to the first one's
// m_own; copying is deleted for that reason.
Choice::Choice(Preselect preselect) : m_value(&m_own), m_preselect(preselect) {}

Choice::Choice(QString &state, Preselect preselect) : m_value(&state), m_preselect(preselect) {}

Choice::~Choice()
{
    // The box may outlive this object, and the connected lambda uses this.
    QObject::disconnect(m_picked);
}

void Choice::show(QComboBox *box)
{
    QObject::disconnect(m_picked);
    m_box = box;
    if (!box)
        return;
    if (m_hasItems) {
        const QString before = *m_value;
        fill(box, m_items, *m_value, m_preselect);
        changed(before);
    } else {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(-1);
    }
    // QComboBox emits activated for the user's picks only, so an index set by fill does not come
    // back through here.
    m_picked = QObject::connect(box, &QComboBox::activated, box, [this](int index) {
        if (!m_box)
            return;
        const QString before = *m_value;
        *m_value = index < 0 ? QString() : m_box->itemData(index).toString();
        changed(before);
    });
}

bool Choice::setItems(QList<Item> items)
{
    m_items = std::move(items);
    m_hasItems = true;
    // A copy, not a reference: fill writes through m_value, and the old value is needed for the
    // comparison.
    const QString before = *m_value;
    fill(m_box, m_items, *m_value, m_preselect);
    changed(before);
    return before != *m_value;
}

void Choice::setValue(const QString &value)
{
    const QString before = *m_value;
    *m_value = value;
    // Before any items the value is kept unchecked, even when the box cannot show it. The first
    // setItems then clears it if it is not on offer.
    if (m_hasItems) {
        fill(m_box, m_items, *m_value, m_preselect);
    } else if (m_box) {
        const QSignalBlocker quiet(m_box);
        m_box->setCurrentIndex(m_box->findData(value));
    }
    changed(before);
}

QString Choice::text() const
{
    for (const Item &item : m_items)
        if (item.value == *m_value)
            return item.text;
    return QString();
}

void Choice::changed(const QString &before)
{
    if (before != *m_value && onChanged)
        onChanged(*m_value);
}

} // namespace combo_choices
