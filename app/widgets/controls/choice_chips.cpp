#include "widgets/controls/choice_chips.h"

#include <QPushButton>

#include "widgets/controls/buttons.h"
#include "widgets/controls/flow_layout.h"

ChoiceChips::ChoiceChips(QList<Choice> choices, QString selected, QWidget *parent)
    : QWidget(parent)
    , m_choices(std::move(choices))
{
    auto *flow = new FlowLayout(this, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const Choice &choice : std::as_const(m_choices)) {
        QPushButton *chip = buttons::chip(choice.label);
        // Checked only through setSelected, so a press on the selected chip keeps it selected.
        chip->setCheckable(true);
        const QString key = choice.key;
        connect(chip, &QPushButton::clicked, this, [this, key] {
            setSelected(key);
            emit chosen(key);
        });
        flow->addWidget(chip);
        m_buttons << chip;
    }
    setSelected(selected);
}

void ChoiceChips::setSelected(const QString &key)
{
    const bool offered = std::any_of(m_choices.cbegin(), m_choices.cend(),
                                     [&key](const Choice &choice) { return choice.key == key; });
    m_selected = offered ? key : QString();
    for (qsizetype index = 0; index < m_choices.size(); ++index)
        m_buttons[index]->setChecked(offered && m_choices[index].key == key);
}

void ChoiceChips::setLabel(const QString &key, const QString &label)
{
    if (QPushButton *chip = button(key))
        chip->setText(label);
}

QPushButton *ChoiceChips::button(const QString &key) const
{
    for (qsizetype index = 0; index < m_choices.size(); ++index)
        if (m_choices[index].key == key)
            return m_buttons[index];
    return nullptr;
}
