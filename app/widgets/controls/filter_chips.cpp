/*
 * Keeps the ticked set only as the checked state of the chip buttons. Reading and ticking pair
 * m_choices with m_buttons by index, so both must hold the same keys in the same order.
 */
#include "widgets/controls/filter_chips.h"

#include <QPushButton>

FilterChips::FilterChips(QList<Choice> choices, OrderedSet<QString> ticked, QWidget *parent)
    : ChipRow(std::move(choices), parent)
{
    setTicked(ticked);
}

void FilterChips::pressed(const QString &key, bool checked) { emit toggled(key, checked); }

OrderedSet<QString> FilterChips::ticked() const
{
    OrderedSet<QString> keys;
    for (qsizetype index = 0; index < m_choices.size(); ++index)
        if (m_buttons[index]->isChecked())
            keys.insert(m_choices[index].key);
    return keys;
}

bool FilterChips::isTicked(const QString &key) const
{
    const QPushButton *chip = button(key);
    // A key without a chip counts as not ticked.
    return chip && chip->isChecked();
}

void FilterChips::setTicked(const OrderedSet<QString> &keys)
{
    for (qsizetype index = 0; index < m_choices.size(); ++index)
        m_buttons[index]->setChecked(keys.contains(m_choices[index].key));
}
