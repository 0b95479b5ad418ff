#pragma once

#include <QString>

class QLabel;
class QWidget;
struct TextStyle;

// A QLabel that shows its text as plain text (names, notes and server words
// never read as markup) in a text style of the design system.
namespace widgets {

enum class Wrap { none, words };

QLabel *plainLabel(const QString &text, const TextStyle &style, QWidget *parent = nullptr);
// The same, wrapping its words when `wrap` says so: then a WrappingLabel, whose
// runs longer than a line break anywhere (set its text as a WrappingLabel).
QLabel *plainLabel(const QString &text, const TextStyle &style, Wrap wrap, QWidget *parent = nullptr);

} // namespace widgets
