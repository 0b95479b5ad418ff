#include <QFontDatabase>
#include <QFontMetricsF>
#include <QtTest>

#include "platform/app_assets.h"
#include "platform/app_assets_setup.h"

// The bundled faces must really load: a missing asset fails here instead of the
// panel silently falling back to another font.
class TestAppAssets : public QObject {
    Q_OBJECT
private slots:
    void bundledFacesLoad()
    {
        QVERIFY(QFile::exists(app_assets::path(QStringLiteral("fonts/IBMPlexSansArabic-Regular.ttf"))));
        QVERIFY(QFile::exists(app_assets::path(QStringLiteral("fonts/IBMPlexSansArabic-Bold.ttf"))));
        QVERIFY(app_assets::registerFonts());
        QVERIFY(QFontDatabase::families().contains(app_assets::fontFamily()));
    }

    // After a font change on the system the faces are still there, both weights.
    void reloadingSystemFontsKeepsTheBundledFaces()
    {
        QVERIFY(app_assets::reloadSystemFonts());
        QVERIFY(QFontDatabase::families().contains(app_assets::fontFamily()));
        QVERIFY(QFontDatabase::styles(app_assets::fontFamily()).size() >= 2);
        QVERIFY(app_assets::reloadSystemFonts());
        QVERIFY(QFontDatabase::families().contains(app_assets::fontFamily()));
    }
};

QTEST_MAIN(TestAppAssets)
#include "test_app_assets.moc"
