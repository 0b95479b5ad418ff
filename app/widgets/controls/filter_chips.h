#pragma once

#include <QList>
#include <QString>

#include "models/ordered_set.h"
#include "widgets/controls/chip_row.h"

// A row of filter chips that wraps onto more lines, any number of them ticked
// at once. The ticked keys come as a set in the order of the chips, whatever
// order they were ticked in.
class FilterChips : public ChipRow {
    Q_OBJECT
public:
    explicit FilterChips(QList<Choice> choices, OrderedSet<QString> ticked = {}, QWidget *parent = nullptr);

    OrderedSet<QString> ticked() const;
    bool isTicked(const QString &key) const;
    // Ticks exactly these keys without reporting; keys not offered are ignored.
    void setTicked(const OrderedSet<QString> &keys);

signals:
    // The user ticked or cleared one chip; ticked() already tells the new set.
    void toggled(const QString &key, bool ticked);

private:
    void pressed(const QString &key, bool checked) override;
};
