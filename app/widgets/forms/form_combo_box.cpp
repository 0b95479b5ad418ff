#include "widgets/forms/form_combo_box.h"

#include <QWheelEvent>

FormComboBox::FormComboBox(QWidget *parent) : QComboBox(parent)
{
    // QComboBox takes the focus from the wheel, which would defeat the rule below.
    setFocusPolicy(Qt::StrongFocus);
}

void FormComboBox::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
