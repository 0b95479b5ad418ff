#pragma once

#include <QProxyStyle>

// The panel's style over Fusion: what the style sheet cannot say on its own.
//  - Keyboard focus on a button is one rounded ring in the brand colour along
//    its edge (a white ring inside the edge of a filled button), never the
//    base style's dotted or shaded focus rectangle.
//  - Multi-line fields lay their text out in the widget's direction, as
//    one-line fields do, so Arabic starts at the right.
//  - Keyboard mnemonics are never underlined: under Arabic letters (Qt's own
//    dialogs are full of them) the line cuts through the word.
//  - A double-click selects a whole value (a code, a password, an amount, a
//    phone number) in every selectable label, field and text view, not the
//    piece up to its first hyphen or point (ValueSelection).
class ValueSelection;

class ZvStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit ZvStyle(QStyle *base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    // The size of the chevron that ends a closed drop-down (drawn by the style
    // sheet), in logical pixels.
    static constexpr int chevronSize = 20;

private:
    ValueSelection *m_valueSelection;
};
