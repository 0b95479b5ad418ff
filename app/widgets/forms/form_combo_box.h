#pragma once

#include <QComboBox>

// The drop-down of the panel: forms, filter bars, pickers and the selects that
// pages build themselves. Every drop-down follows the same two rules:
// - its open list shows every entry up to `visibleEntries`, and scrolls only
//   past that;
// - a wheel over it while it does not have the focus scrolls the page around it
//   instead of changing the choice under the pointer; the wheel alone never
//   gives it the focus (a click or the keyboard does).
class FormComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int visibleEntries = 12;

    explicit FormComboBox(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
