#pragma once

#include <QComboBox>

// The drop-down of forms, filter bars and pickers. A wheel over it while it
// does not have the focus scrolls the page around it instead of changing the
// choice under the pointer; the wheel alone never gives it the focus.
class FormComboBox : public QComboBox {
public:
    explicit FormComboBox(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
