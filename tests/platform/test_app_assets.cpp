#include <QFontDatabase>
#include <QFontMetricsF>
#include <QtTest>

#include "platform/app_assets.h"
#include "platform/app_assets_setup.h"
#include "platform/library_entry.h"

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

    // The libraries loaded on first use are found beside the app library, by
    // their entry point; a missing file or entry gives the loader's reason, and
    // nothing to call.
    void libraryEntriesBesideTheAppLibrary_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("found");
        QTest::newRow("the screens") << QStringLiteral("screens.so") << QByteArray("korvane_create_shell") << true;
        QTest::newRow("the reading page") << QStringLiteral("web_reading.so") << QByteArray("korvane_create_reading_page") << true;
        QTest::newRow("no such entry") << QStringLiteral("screens.so") << QByteArray("korvane_no_such_entry") << false;
        QTest::newRow("no such file") << QStringLiteral("missing.so") << QByteArray("korvane_create_shell") << false;
    }
    void libraryEntriesBesideTheAppLibrary()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, entry);
        QFETCH(bool, found);
        QString error;
        const QFunctionPointer resolved = platform::libraryEntry(file, entry.constData(), &error);
        QCOMPARE(resolved != nullptr, found);
        QCOMPARE(error.isEmpty(), found);
    }
};

QTEST_MAIN(TestAppAssets)
#include "test_app_assets.moc"
