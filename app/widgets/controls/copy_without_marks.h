#pragma once

class QWidget;

namespace widgets {

// Makes a selectable label or text view copy its selection without the invisible
// direction characters that keep a sign or a number in place inside Arabic text
// (the copy key, its own context menu "نسخ" / "تحديد الكل", and the selection the
// mouse leaves where the system keeps one): a copied password, phone number or
// code works where it is pasted. Takes a QLabel or a QTextEdit; anything else is
// left as it is. The behaviour lives as long as the widget.
void copyWithoutMarks(QWidget *selectable);

} // namespace widgets
