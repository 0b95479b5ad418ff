#pragma once

#include <optional>

#include <QColor>
#include <QList>

#include "theme/ds/text_style.h"

// The panel's type scale and colour tokens. Every getter builds its style anew,
// so a caller may change its copy freely. A page takes its text from the scale
// (a colour of its own through withColor); a size the scale lacks is a new role
// here, never a style built in place.
class ZV {
public:
    static TextStyle headlineXl();   // 700 32/40: the dashboard banner's title
    static TextStyle headlineLg();
    static TextStyle headlineMd();
    static TextStyle headlineSm();
    static TextStyle kpi();
    static TextStyle titleLg();
    static TextStyle titleMd();
    static TextStyle bodyLg();
    static TextStyle bodyMd();
    static TextStyle bodySm();         // 400 12/18 muted: subtitles, notes, captions, field labels of filters
    static TextStyle bodySmStrong();   // 600 12/18: short strong words beside small text (chips of a banner, a link)
    static TextStyle bodyXs();         // 400 11/16 muted: the quiet lines of a chart's tool tip
    static TextStyle labelLg();        // 600 13/18: chips, a label over a map
    static TextStyle labelMd();
    static TextStyle wordmark();       // 700 44/52.8: the product's name on the sign-in screen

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

    // On the dark surfaces (the sidebar, the dashboard's banner): brighter
    // accents than the error, success and warning above, which read on white.
    static inline const QColor errorOnDark = QColor::fromRgba(0xFFDE3730u);
    static inline const QColor successOnDark = QColor::fromRgba(0xFF009668u);
    static inline const QColor warningOnDark = QColor::fromRgba(0xFFF59E0Bu);
    static inline const QColor barOnDark = QColor::fromRgba(0xFFDCE9FFu);

    // The charts' series: the first and the second of a pair, and a ramp from
    // light to dark for buckets in order.
    static inline const QColor chartBlue = QColor::fromRgba(0xFF2A78D6u);
    static inline const QColor chartOrange = QColor::fromRgba(0xFFEB6834u);
    static QList<QColor> chartRamp();

private:
    // A style of the family from a weight, a size and a line height in pixels;
    // without a colour it is ink.
    static TextStyle _t(int weight, qreal size, qreal lineHeight, std::optional<QColor> color = std::nullopt);
};
