#pragma once

#include <QString>

class QLabel;
class QWidget;
struct TextStyle;

// A QLabel that shows its text as plain text (names, notes and server words
// never read as markup) in a text style of the design system. A text longer
// than it can show is cut with an ellipsis (at 1,000 characters on one line,
// 10,000, a page, when it wraps: a journal's description of joined invoice
// numbers runs to thousands).
namespace widgets {

enum class Wrap { none, words };

// The most a QLabel is given to show, on one line and wrapping: it lays out its
// whole text for every size it is asked about.
constexpr qsizetype oneLineTextCap = 1000;
constexpr qsizetype wrappedTextCap = 10000;

QLabel *plainLabel(const QString &text, const TextStyle &style, QWidget *parent = nullptr);
// The same, wrapping its words when `wrap` says so: then a WrappingLabel, whose
// runs longer than a line break anywhere (set its text as a WrappingLabel).
QLabel *plainLabel(const QString &text, const TextStyle &style, Wrap wrap, QWidget *parent = nullptr);
// A plain, word-wrapping label styled by the style sheet's rules for its role
// (the "zvRole" property: "fieldLabel", "fieldError").
QLabel *roleLabel(const QString &text, const char *role);

} // namespace widgets
