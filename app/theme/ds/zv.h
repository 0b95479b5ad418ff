#pragma once

#include <optional>

#include <QColor>

#include "theme/ds/text_style.h"

// The panel's type scale and colour tokens. Every getter builds its style anew,
// so a caller may change its copy freely.
class ZV {
public:
    // A style of the family from a weight, a size and a line height in pixels;
    // without a colour it is ink.
    static TextStyle _t(int weight, qreal size, qreal lineHeight, std::optional<QColor> color = std::nullopt);

    static TextStyle headlineLg();
    static TextStyle headlineMd();
    static TextStyle headlineSm();
    static TextStyle kpi();
    static TextStyle titleLg();
    static TextStyle titleMd();
    static TextStyle bodyLg();
    static TextStyle bodyMd();
    static TextStyle labelMd();

    static inline const QColor ink = QColor::fromRgba(0xFF0B1C30u);
    static inline const QColor body = QColor::fromRgba(0xFF213145u);
    static inline const QColor muted = QColor::fromRgba(0xFF45464Du);
    static inline const QColor hint = QColor::fromRgba(0xFF76777Du);
    static inline const QColor primary = QColor::fromRgba(0xFF0051D5u);
    static inline const QColor sidebar = QColor::fromRgba(0xFF131B2Eu);
    static inline const QColor page = QColor::fromRgba(0xFFF8F9FFu);
    static inline const QColor border = QColor::fromRgba(0xFFE0E8F5u);
    static inline const QColor divider = QColor::fromRgba(0xFFE5EEFFu);
    static inline const QColor field = QColor::fromRgba(0xFFC6C6CDu);
    static inline const QColor error = QColor::fromRgba(0xFFBA1A1Au);
    static inline const QColor success = QColor::fromRgba(0xFF059669u);
    static inline const QColor warning = QColor::fromRgba(0xFFD97706u);
};
