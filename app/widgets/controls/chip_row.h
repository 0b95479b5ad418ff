#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;

// A row of checkable chips, one a choice in the order given, that wraps onto
// more lines. The rows that select one chip or tick several build on it.
class ChipRow : public QWidget {
    Q_OBJECT
public:
    struct Choice {
        QString key;
        QString label;
    };

    QPushButton *button(const QString &key) const;
    const QList<QPushButton *> &buttons() const { return m_buttons; }

protected:
    explicit ChipRow(QList<Choice> choices, QWidget *parent = nullptr);

    // A press on the chip of key; checked is its state after the press.
    virtual void pressed(const QString &key, bool checked) = 0;

    QList<Choice> m_choices;
    QList<QPushButton *> m_buttons;
};
