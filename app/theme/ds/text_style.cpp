/*
 * Builds a QFont from a text style and puts the style's font and colour on a widget.
 */
#include "theme/ds/text_style.h"

#include <QPalette>
#include <QWidget>

#include "platform/app_assets.h"

QFont TextStyle::font() const
{
    QFont font(app_assets::fontFamily());
    // Qt refuses a pixel size of 0, hence the floor of 1.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(QFont::Weight(weight));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

TextStyle TextStyle::withColor(const QColor &other) const
{
    TextStyle copy = *this;
    copy.color = other;
    return copy;
}

void TextStyle::applyTo(QWidget *widget) const
{
    widget->setFont(font());
    QPalette palette = widget->palette();
    // The disabled group is not touched, so a disabled widget keeps the text colours it had.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
    }
    widget->setPalette(palette);
}
