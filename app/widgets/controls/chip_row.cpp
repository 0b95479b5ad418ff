/*
 * Builds one chip for each choice and hands its clicks, with the choice's key, to the subclass.
 * Both lists are filled in the same order, so one index serves both; changing one alone would
 * break the lookups.
 */
#include "widgets/controls/chip_row.h"

#include <QPushButton>

#include "widgets/controls/buttons.h"
#include "widgets/controls/flow_layout.h"

ChipRow::ChipRow(QList<Choice> choices, QWidget *parent)
    : QWidget(parent)
    , m_choices(std::move(choices))
{
    auto *flow = new FlowLayout(this, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const Choice &choice : std::as_const(m_choices)) {
        QPushButton *chip = buttons::chip(choice.label);
        const QString key = choice.key;
        // clicked, not toggled: the rows check chips themselves without reporting them.
        connect(chip, &QPushButton::clicked, this, [this, key](bool on) { pressed(key, on); });
        flow->addWidget(chip);
        m_buttons << chip;
    }
}

QPushButton *ChipRow::button(const QString &key) const
{
    for (qsizetype index = 0; index < m_choices.size(); ++index)
        if (m_choices[index].key == key)
            return m_buttons[index];
    // Reached for an unknown key; of duplicate keys, the first one's chip was returned.
    return nullptr;
}
