/*
 * Builds the buttons and tags each with a "variant" role through AppTheme, along with a hand
 * cursor. The push buttons share one helper and differ in the role passed to it, the chip also
 * being made checkable. The icon button sets itself up separately because it is a QToolButton.
 * Without a parent, the caller must give the button an owner.
 */
#include "widgets/controls/buttons.h"

#include <QPushButton>
#include <QToolButton>

#include "models/text_format.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"

namespace buttons {
namespace {

QPushButton *make(const QString &label, const char *variant, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    AppTheme::setRole(button, "variant", QString::fromLatin1(variant));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QPushButton *filled(const QString &label, QWidget *parent)
{
    return make(label, "filled", parent);
}

QPushButton *outlined(const QString &label, QWidget *parent)
{
    return make(label, "outlined", parent);
}

QPushButton *text(const QString &label, QWidget *parent)
{
    return make(label, "text", parent);
}

QPushButton *chip(const QString &label, QWidget *parent)
{
    QPushButton *button = make(label, "chip", parent);
    button->setCheckable(true);
    return button;
}

QToolButton *icon(const QString &icon, const QString &tooltip, bool danger, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(icons::icon(icon, danger ? ZV::error : ZV::body));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(text_format::plainToolTip(tooltip));
    // The button shows no text, so the label is given to assistive tools as it came, without the
    // tooltip's conversion.
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(button, "variant", QStringLiteral("icon"));
    return button;
}

} // namespace buttons
