#pragma once

#include <QColor>

#include "theme/ds/text_style.h"
#include "widgets/frames/zv_card.h"

class ElidedLabel;
class QLabel;

// A key-figure card: the icon in its colour on a lightly tinted square at the
// start side, the label over the already formatted value.
class StatTile : public ZvCard {
    Q_OBJECT
public:
    StatTile(const QString &label, const QString &value, const QString &icon, const QColor &color,
             QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setValue(const QString &value);
    QString label() const;
    QString value() const;
    QColor color() const { return m_color; }
    // The value's style as drawn: the key-figure style, smaller when the
    // figure would not fit the tile's width whole.
    TextStyle valueStyle() const;

private:
    QColor m_color;
    ElidedLabel *m_label;
    ElidedLabel *m_value;
};
