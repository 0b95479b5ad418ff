#pragma once

#include <QComboBox>

// The drop-down of the panel: forms, filter bars, pickers and the selects that
// pages build themselves. Every drop-down follows the same two rules:
// - its open list shows every entry up to `visibleEntries`, and scrolls only
//   past that;
// - a wheel over it while it does not have the focus scrolls the page around it
//   instead of changing the choice under the pointer; the wheel alone never
//   gives it the focus (a click or the keyboard does);
// - an entry's text is shown, and measured by the box and its list, cut to
//   `entryCap` characters with an ellipsis (one line of the list can show no
//   more), so that a name of megabytes costs what a long one does; the value
//   and the other roles stay as given.
class FormComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int visibleEntries = 12;
    static constexpr qsizetype entryCap = 500;

    explicit FormComboBox(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
