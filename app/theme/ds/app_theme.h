#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

#include "theme/ds/text_style.h"

class QApplication;
class QWidget;

// The one application theme: a palette, a default font and one style sheet
// generated from the ZV tokens. Widgets state their role through dynamic
// properties that the sheet reads (see setRole); none carries a sheet of its own.
//
// Roles the sheet knows:
//   QPushButton  variant = filled | outlined | text | chip; accent = primary |
//                success | error | warning | offline | info (filled background)
//   QToolButton  variant = icon
//   inputs       error = true (QLineEdit, QPlainTextEdit, QComboBox, spin boxes)
//   QComboBox    variant = flat (no outline or fill)
//   QWidget      zvRole = appBar | page | surface (needs Qt::WA_StyledBackground)
//   QLabel       zvRole = fieldError | fieldLabel | hint
struct AppTheme {
    QPalette palette;
    QFont font;
    QString styleSheet;

    // Input decoration styles for forms that draw labels and messages themselves.
    TextStyle inputLabel;
    TextStyle inputHint;
    TextStyle inputError;

    static AppTheme light();

    // Installs palette, font and sheet on the application, with the panel's own
    // style (ZvStyle, over Fusion) underneath and the right-to-left direction.
    // The bundled faces that the font and the sheet name are registered apart
    // (app_assets::registerFonts), before any text is laid out: Qt looks the
    // family up then, not here.
    void apply(QApplication &app) const;

    // Sets a role property and re-polishes the widget so the sheet sees the change.
    static void setRole(QWidget *widget, const char *name, const QString &value);
    // The error state of an input field.
    static void setError(QWidget *input, bool error);
};
