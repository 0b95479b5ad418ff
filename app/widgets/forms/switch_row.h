#pragma once

#include <QWidget>

#include "theme/ds/text_style.h"

class ElidedLabel;
class ZvSwitch;

// A switch and its label as one line of a form: the switch at the start side
// and its label right beside it, 12 pixels away, the rest of the line left
// empty, so that however wide the card is the two read as one. The label wraps
// onto two lines before it is cut; a click on it flips the switch. Plain text.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 12;

    explicit SwitchRow(const QString &label, QWidget *parent = nullptr);
    SwitchRow(const QString &label, const TextStyle &style, QWidget *parent = nullptr);

    ZvSwitch *toggle() const { return m_switch; }
    ElidedLabel *label() const { return m_label; }
    void setLabel(const QString &label);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ElidedLabel *m_label;
    ZvSwitch *m_switch;
};
