/*
 * Checks the bundled font files, the text styles, the light theme and the tinted icons against
 * values written out in the tests. The fonts are registered once before the other slots run, and
 * the font checks depend on that. A slot whose name ends in _data fills a table, and the slot of
 * the same name runs once for each row. One slot applies the theme to the whole application, so
 * the slots after it run with the theme's font, direction and style sheet in place.
 */
#include <QFontDatabase>
#include <QRawFont>
#include <QtTest>

#include "platform/app_assets.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"

// TextStyle is used as a column type in the data tables, so it has to be known to Qt's meta-type
// system. The macro must stay outside any namespace.
Q_DECLARE_METATYPE(TextStyle)

using namespace Qt::StringLiterals;

namespace {

const QString digits = u"0123456789"_s;

// Fills the table for the digit-width check: one row for each style, including the three input
// styles that come from the theme instead of ZV. A new style is checked for equal digits only once
// it has a row here. The exact sizes and colours live in typeScale_data(), which has its own rows.
void addScale()
{
    QTest::addColumn<TextStyle>("style");
    QTest::newRow("headlineXl") << ZV::headlineXl();
    QTest::newRow("headlineLg") << ZV::headlineLg();
    QTest::newRow("headlineMd") << ZV::headlineMd();
    QTest::newRow("headlineSm") << ZV::headlineSm();
    QTest::newRow("kpi") << ZV::kpi();
    QTest::newRow("titleLg") << ZV::titleLg();
    QTest::newRow("titleMd") << ZV::titleMd();
    QTest::newRow("bodyLg") << ZV::bodyLg();
    QTest::newRow("bodyMd") << ZV::bodyMd();
    QTest::newRow("bodySm") << ZV::bodySm();
    QTest::newRow("bodySmStrong") << ZV::bodySmStrong();
    QTest::newRow("bodyXs") << ZV::bodyXs();
    QTest::newRow("labelLg") << ZV::labelLg();
    QTest::newRow("labelMd") << ZV::labelMd();
    QTest::newRow("wordmark") << ZV::wordmark();
    const AppTheme theme = AppTheme::light();
    QTest::newRow("input label") << theme.inputLabel;
    QTest::newRow("input hint") << theme.inputHint;
    QTest::newRow("input error") << theme.inputError;
}

} // namespace

class TestDesignSystem : public QObject {
    Q_OBJECT
private slots:
    // A failure here stops QTest from running any of the other slots, so a font that cannot be
    // registered is reported once, at its source.
    void initTestCase() { QVERIFY(app_assets::registerFonts()); }

    // A missing or broken font file must fail here rather than fall back quietly.
    void theFamilyReallyLoads()
    {
        QVERIFY(QFontDatabase::families().contains(app_assets::fontFamily()));
        for (const TextStyle &style : {ZV::bodyMd(), ZV::headlineLg(), ZV::titleMd()}) {
            // QFont only repeats the family that was asked for, while QFontInfo reports the one
            // actually matched. A substituted font therefore shows up here and would not in
            // style.font().family().
            const QFontInfo info(style.font());
            QCOMPARE(info.family(), app_assets::fontFamily());
        }
        // The table in typeScale_data() gives headlineLg weight 700 and bodyLg weight 400. Both
        // are read through QFontInfo, so the matched font has to differ in weight and not just the
        // request.
        QVERIFY(QFontInfo(ZV::headlineLg().font()).bold());
        QVERIFY(!QFontInfo(ZV::bodyLg().font()).bold());
    }

    void bothShippedFacesHaveTabularDigits_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("regular") << u"fonts/IBMPlexSansArabic-Regular.ttf"_s;
        QTest::newRow("bold") << u"fonts/IBMPlexSansArabic-Bold.ttf"_s;
    }

    void bothShippedFacesHaveTabularDigits()
    {
        QFETCH(QString, file);
        // QRawFont reads the file directly, without the font database and its matching, so each
        // face is judged on its own. Only widths within one face are compared, so the size of 24
        // pixels is not critical.
        const QRawFont face(app_assets::path(file), 24);
        QVERIFY2(face.isValid(), qPrintable(file));
        QCOMPARE(face.familyName(), app_assets::fontFamily());
        const QList<quint32> glyphs = face.glyphIndexesForString(digits);
        // One glyph is expected for each of the ten digits. This also guarantees that constFirst()
        // below has an element to return.
        QCOMPARE(glyphs.size(), 10);
        QVERIFY(!glyphs.contains(0u));   // no digit falls back to the missing glyph
        const QList<QPointF> advances = face.advancesForGlyphIndexes(glyphs);
        for (const QPointF &advance : advances)
            QCOMPARE(advance.x(), advances.constFirst().x());
    }

    void everyStyleWritesDigitsWithEqualWidths_data() { addScale(); }

    void everyStyleWritesDigitsWithEqualWidths()
    {
        QFETCH(TextStyle, style);
        // Measures through the style's own font, as text on screen would be, where the check above
        // reads the raw files. The floating-point metrics keep fractions of a pixel that
        // whole-pixel widths would round away.
        const QFontMetricsF metrics(style.font());
        const qreal first = metrics.horizontalAdvance(digits.at(0));
        for (const QChar digit : digits)
            QCOMPARE(metrics.horizontalAdvance(digit), first);
        // A fallback font may have equal digits too, so the family is checked as well.
        QCOMPARE(QFontInfo(style.font()).family(), app_assets::fontFamily());
    }

    // The expected numbers are written out instead of being read from ZV, so a change to a style
    // fails until its row is changed too. Each value must have exactly its column's type, hence
    // 28.0 for a qreal and not 28.
    void typeScale_data()
    {
        QTest::addColumn<TextStyle>("style");
        QTest::addColumn<int>("weight");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("lineHeight");
        QTest::addColumn<QRgb>("color");
        // Colours are 0xAARRGGBB, with FF for fully opaque.
        const QRgb ink = 0xFF0B1C30, body = 0xFF213145, muted = 0xFF45464D;
        QTest::newRow("headlineLg") << ZV::headlineLg() << 700 << 28.0 << 36.0 << ink;
        QTest::newRow("headlineMd") << ZV::headlineMd() << 700 << 22.0 << 30.0 << ink;
        QTest::newRow("headlineSm") << ZV::headlineSm() << 600 << 18.0 << 26.0 << ink;
        QTest::newRow("kpi") << ZV::kpi() << 700 << 26.0 << 32.0 << ink;
        QTest::newRow("titleLg") << ZV::titleLg() << 600 << 16.0 << 24.0 << ink;
        QTest::newRow("titleMd") << ZV::titleMd() << 600 << 14.0 << 20.0 << ink;
        QTest::newRow("bodyLg") << ZV::bodyLg() << 400 << 16.0 << 24.0 << ink;
        QTest::newRow("bodyMd") << ZV::bodyMd() << 400 << 14.0 << 20.0 << body;
        QTest::newRow("labelMd") << ZV::labelMd() << 600 << 11.0 << 16.0 << muted;
        QTest::newRow("headlineXl") << ZV::headlineXl() << 700 << 32.0 << 40.0 << ink;
        QTest::newRow("bodySm") << ZV::bodySm() << 400 << 12.0 << 18.0 << muted;
        QTest::newRow("bodySmStrong") << ZV::bodySmStrong() << 600 << 12.0 << 18.0 << ink;
        QTest::newRow("bodyXs") << ZV::bodyXs() << 400 << 11.0 << 16.0 << muted;
        QTest::newRow("labelLg") << ZV::labelLg() << 600 << 13.0 << 18.0 << ink;
        // This line height is a product: 44 * 1.2 = 52.8, which makes height() come out at 1.2.
        QTest::newRow("wordmark") << ZV::wordmark() << 700 << 44.0 << 44.0 * 1.2 << ink;
        QTest::newRow("input error") << AppTheme::light().inputError << 400 << 12.0 << 18.0 << 0xFFBA1A1Au;
    }

    void typeScale()
    {
        QFETCH(TextStyle, style);
        QFETCH(int, weight);
        QFETCH(qreal, size);
        QFETCH(qreal, lineHeight);
        QFETCH(QRgb, color);
        QCOMPARE(style.weight, weight);
        QCOMPARE(style.size, size);
        QCOMPARE(style.lineHeight, lineHeight);
        // height() is a ratio and not a pixel count: headlineXl has 40 / 32 = 1.25.
        QCOMPARE(style.height(), lineHeight / size);
        QCOMPARE(style.color.rgba(), color);
        // QFont takes whole pixels only, while the style keeps its size as a qreal, so the size is
        // rounded before comparing.
        QCOMPARE(style.font().pixelSize(), qRound(size));
        QCOMPARE(style.font().weight(), QFont::Weight(weight));
    }

    void themePalette()
    {
        const AppTheme theme = AppTheme::light();
        QCOMPARE(theme.palette.color(QPalette::Window), ZV::page);
        QCOMPARE(theme.palette.color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(theme.palette.color(QPalette::Text), ZV::ink);
        QCOMPARE(theme.palette.color(QPalette::WindowText), ZV::ink);
        QCOMPARE(theme.palette.color(QPalette::Highlight), ZV::primary);
        QCOMPARE(theme.palette.color(QPalette::PlaceholderText), ZV::hint);
        QCOMPARE(theme.font.family(), app_assets::fontFamily());
        QCOMPARE(theme.inputError.color, ZV::error);
        QCOMPARE(theme.inputHint.color, ZV::hint);
        // QColor::name() gives lower-case #rrggbb and contains() is case-sensitive, so the sheet
        // has to spell these colours the same way.
        QVERIFY(theme.styleSheet.contains(ZV::primary.name()));
        QVERIFY(theme.styleSheet.contains(ZV::field.name()));
    }

    void applyingTheThemeTurnsTheApplicationRightToLeft()
    {
        // Starts from the opposite direction, so the check below passes only if apply() itself
        // changes it.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        AppTheme::light().apply(*qApp);
        QCOMPARE(QApplication::layoutDirection(), Qt::RightToLeft);
        QCOMPARE(QApplication::font().family(), app_assets::fontFamily());
        QVERIFY(!qApp->styleSheet().isEmpty());
        QLineEdit field;
        AppTheme::setError(&field, true);
        // Read back as text, so the property may hold either a bool or the string "true".
        QCOMPARE(field.property("error").toString(), u"true"_s);
    }

    void iconsAreTintedWhenLoaded()
    {
        const QPixmap pixmap = icons::pixmap(u"check_circle"_s, ZV::success, 24);
        QVERIFY(!pixmap.isNull());
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Only fully opaque pixels are compared. Those on a smoothed edge have partial
                // alpha, and their colour can shift by rounding when the image is converted.
                if (qAlpha(pixel) == 255) {
                    ++opaque;
                    QCOMPARE(pixel, ZV::success.rgba());
                }
            }
        // Without this count an empty picture would pass, since the colour comparison would never
        // run.
        QVERIFY(opaque > 20);
    }

    void iconsAtAnySizeAndDisabledPaler()
    {
        const QIcon icon = icons::icon(u"cloud_off"_s, ZV::primary);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixmap(36, 36).size(), QSize(36, 36));
        const QImage normal = icon.pixmap(24, 24, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(24, 24, QIcon::Disabled).toImage();
        // The strongest alpha in each picture stands for its ink. The normal icon must reach 255
        // somewhere, while the disabled one must stay below 120, under half strength, at every
        // pixel.
        int strongest = 0, strongestDisabled = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                strongest = qMax(strongest, qAlpha(normal.pixel(x, y)));
                strongestDisabled = qMax(strongestDisabled, qAlpha(disabled.pixel(x, y)));
            }
        QCOMPARE(strongest, 255);
        QVERIFY(strongestDisabled < 120);
    }

    void anUnknownIconIsNullNotACrash()
    {
        // ignoreMessage() has to come before the call that warns. It also makes the warning
        // required: the test fails if no matching message arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"no bundled icon"_s));
        QVERIFY(icons::icon(u"no_such_icon_here"_s, ZV::ink).isNull());
        QVERIFY(icons::pixmap(u"no_such_icon_here"_s, ZV::ink, 24).isNull());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"no bundled icon"_s));
        // A name that climbs out of its folder gets the same answer as an unknown one: a warning
        // and a null pixmap.
        QVERIFY(icons::pixmap(u"../fonts/x"_s, ZV::ink, 24).isNull());
    }
};

QTEST_MAIN(TestDesignSystem)
#include "test_design_system.moc"
