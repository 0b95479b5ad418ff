#include "widgets/forms/form_combo_box.h"

#include <QWheelEvent>

FormComboBox::FormComboBox(QWidget *parent) : QComboBox(parent)
{
    // QComboBox takes the focus from the wheel, which would defeat the rule below.
    setFocusPolicy(Qt::StrongFocus);
    setMaxVisibleItems(visibleEntries);
}

void FormComboBox::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus()) {
        // Left to the parent: the page scrolls.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
