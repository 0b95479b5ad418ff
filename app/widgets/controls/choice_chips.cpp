/*
 * Keeps the row exclusive: a click goes through setSelected, which rewrites the state of every
 * chip, and only then is the choice reported, so receivers already read the new selection.
 */
#include "widgets/controls/choice_chips.h"

#include <QPushButton>

ChoiceChips::ChoiceChips(QList<Choice> choices, QString selected, QWidget *parent)
    : ChipRow(std::move(choices), parent)
{
    setSelected(selected);
}

// A chip is checked only through setSelected, so a press on the selected chip keeps it selected.
void ChoiceChips::pressed(const QString &key, bool)
{
    setSelected(key);
    emit chosen(key);
}

void ChoiceChips::setSelected(const QString &key)
{
    const bool offered = std::any_of(m_choices.cbegin(), m_choices.cend(),
                                     [&key](const Choice &choice) { return choice.key == key; });
    m_selected = offered ? key : QString();
    // The click has already toggled the chip, so pressing the selected one unchecks it and this
    // loop checks it again.
    for (qsizetype index = 0; index < m_choices.size(); ++index)
        m_buttons[index]->setChecked(offered && m_choices[index].key == key);
}

void ChoiceChips::setLabel(const QString &key, const QString &label)
{
    if (QPushButton *chip = button(key))
        chip->setText(label);
}
