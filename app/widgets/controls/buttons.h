#pragma once

#include <QString>

class QPushButton;
class QToolButton;
class QWidget;

// The theme's buttons by role; the application style sheet draws them.
namespace buttons {

QPushButton *filled(const QString &label, QWidget *parent = nullptr);
QPushButton *outlined(const QString &label, QWidget *parent = nullptr);
QPushButton *text(const QString &label, QWidget *parent = nullptr);
// A checkable filter chip.
QPushButton *chip(const QString &label, QWidget *parent = nullptr);
// An icon button whose tooltip (plain text) is its label; danger draws the icon in
// the error colour.
QToolButton *icon(const QString &icon, const QString &tooltip, bool danger = false, QWidget *parent = nullptr);

} // namespace buttons
