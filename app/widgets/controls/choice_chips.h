#pragma once

#include <QList>
#include <QString>

#include "widgets/controls/chip_row.h"

// An exclusive row of filter chips that wraps onto more lines. A press is
// reported even on the chip already selected (a list may reload on it), and
// the labels can change in place (counts beside the names) without a rebuild.
class ChoiceChips : public ChipRow {
    Q_OBJECT
public:
    explicit ChoiceChips(QList<Choice> choices, QString selected = {}, QWidget *parent = nullptr);

    QString selected() const { return m_selected; }
    // Selects without reporting; a key not offered selects nothing.
    void setSelected(const QString &key);
    // The label of one choice; an unknown key changes nothing.
    void setLabel(const QString &key, const QString &label);

signals:
    // A chip was pressed; `key` is now the selected one.
    void chosen(const QString &key);

private:
    void pressed(const QString &key, bool checked) override;

    QString m_selected;
};
