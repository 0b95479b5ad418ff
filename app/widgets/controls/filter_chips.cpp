#include "widgets/controls/filter_chips.h"

#include <QPushButton>

#include "widgets/controls/buttons.h"
#include "widgets/controls/flow_layout.h"

FilterChips::FilterChips(QList<Choice> choices, OrderedSet<QString> ticked, QWidget *parent)
    : QWidget(parent)
    , m_choices(std::move(choices))
{
    auto *flow = new FlowLayout(this, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const Choice &choice : std::as_const(m_choices)) {
        QPushButton *chip = buttons::chip(choice.label);
        chip->setCheckable(true);
        const QString key = choice.key;
        // clicked, not toggled: setTicked changes chips without reporting them.
        connect(chip, &QPushButton::clicked, this, [this, key](bool on) { emit toggled(key, on); });
        flow->addWidget(chip);
        m_buttons << chip;
    }
    setTicked(ticked);
}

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
    return chip && chip->isChecked();
}

void FilterChips::setTicked(const OrderedSet<QString> &keys)
{
    for (qsizetype index = 0; index < m_choices.size(); ++index)
        m_buttons[index]->setChecked(keys.contains(m_choices[index].key));
}

QPushButton *FilterChips::button(const QString &key) const
{
    for (qsizetype index = 0; index < m_choices.size(); ++index)
        if (m_choices[index].key == key)
            return m_buttons[index];
    return nullptr;
}
