/*
 * Spells out the type scale and the chart ramp. Each text getter hands its figures to _t, which
 * may build a TextStyle from them because ZV is that type's friend.
 */
#include "theme/ds/zv.h"

TextStyle ZV::_t(int weight, qreal size, qreal lineHeight, std::optional<QColor> color)
{
    // headlineLg passes no colour and comes out in ink, while bodySm passes muted and keeps it.
    return TextStyle{weight, size, lineHeight, color.value_or(ink)};
}

TextStyle ZV::headlineXl() { return _t(700, 32, 40); }
TextStyle ZV::headlineLg() { return _t(700, 28, 36); }
TextStyle ZV::headlineMd() { return _t(700, 22, 30); }
TextStyle ZV::headlineSm() { return _t(600, 18, 26); }
TextStyle ZV::kpi() { return _t(700, 26, 32); }
TextStyle ZV::titleLg() { return _t(600, 16, 24); }
TextStyle ZV::titleMd() { return _t(600, 14, 20); }
TextStyle ZV::bodyLg() { return _t(400, 16, 24); }
TextStyle ZV::bodyMd() { return _t(400, 14, 20, body); }
TextStyle ZV::bodySm() { return _t(400, 12, 18, muted); }
TextStyle ZV::bodySmStrong() { return _t(600, 12, 18); }
TextStyle ZV::bodyXs() { return _t(400, 11, 16, muted); }
TextStyle ZV::labelLg() { return _t(600, 13, 18); }
TextStyle ZV::labelMd() { return _t(600, 11, 16, muted); }
// The line height works out at 52.8 pixels, so height() gives 1.2.
TextStyle ZV::wordmark() { return _t(700, 44, 44 * 1.2); }

// The fourth of the five steps is chartBlue itself, so changing that token moves the ramp too.
QList<QColor> ZV::chartRamp()
{
    return {QColor::fromRgba(0xFFC9DDF7u), QColor::fromRgba(0xFF9BC0F0u), QColor::fromRgba(0xFF5E9BE4u), chartBlue,
            QColor::fromRgba(0xFF1553A8u)};
}
