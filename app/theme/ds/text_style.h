#pragma once

#include <utility>

#include <QColor>
#include <QFont>

class QWidget;

// One text style of the design system: weight, pixel size, line height in pixels
// and colour. Qt's widgets have no line-height setting: controls that lay out text
// themselves (ElidedLabel, the alert's message) honour lineHeight, others only
// take font() and color. Only the type scale (ZV) makes one from its figures,
// so a page cannot build a size beside the scale; a copy may be changed.
struct TextStyle {
    int weight = 400;
    qreal size = 14;
    qreal lineHeight = 20;
    QColor color;

    TextStyle() = default;

    // The panel's family at this pixel size and weight. The family's digits are
    // tabular by default, which the tables and figures rely on.
    QFont font() const;
    // The line height as a multiple of the size (36 / 28 for a 28/36 style).
    qreal height() const { return lineHeight / size; }
    TextStyle withColor(const QColor &other) const;

    // Sets the widget's font and the text roles of its palette. The application
    // style sheet leaves fonts and text colours of plain widgets alone, so this
    // holds for labels and containers.
    void applyTo(QWidget *widget) const;

private:
    friend class ZV;
    TextStyle(int weight, qreal size, qreal lineHeight, QColor color)
        : weight(weight), size(size), lineHeight(lineHeight), color(std::move(color))
    {
    }
};
