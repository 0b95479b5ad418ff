/*
 * Drives a LocationPicker through its two line edits, its map and a local TileServer, and checks
 * that text, pin and view agree. Each test gets fresh fields, a fresh server and an empty cache
 * directory from init(), sets any starting text, and then calls makePicker(), since the picker
 * takes its opening view from the fields. Tests that use the mouse or look at tiles also call
 * showPicker() and wait for loading to end. Picking writes the fields and leaves the view alone,
 * while typing a new valid point moves both pin and view.
 */
#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/app_assets.h"
#include "look_check.h"
#include "screenshots.h"
#include "test_paths.h"
#include "tile_server.h"
#include "widgets/map/location_picker.h"
#include "widgets/map/tile_map.h"
#include "widgets/map/tile_source.h"
#include "widget_rig.h"

using web_mercator::GeoPoint;

// Lets GeoPoint serve as a test data column in pickWritesSixDecimals_data(). The macro has to
// stand outside every namespace.
Q_DECLARE_METATYPE(GeoPoint)

namespace {

// Compares in degrees, each axis on its own and without wrapping, so 180 and -180 count as far
// apart. A NaN on either side makes the result false.
bool near(GeoPoint a, GeoPoint b, double tolerance = 1e-9)
{
    return qAbs(a.latitude - b.latitude) < tolerance && qAbs(a.longitude - b.longitude) < tolerance;
}

// The same test for pixel positions, with a tolerance in pixels.
bool near(QPointF a, QPointF b, double tolerance = 1e-6)
{
    return qAbs(a.x() - b.x()) < tolerance && qAbs(a.y() - b.y()) < tolerance;
}

QString describe(GeoPoint point)
{
    return QStringLiteral("%1, %2").arg(point.latitude, 0, 'f', 9).arg(point.longitude, 0, 'f', 9);
}

// Delivers the event synchronously, so its effect can be checked on the next line. The buttons
// argument is the state after the event: the left button during press and move, none on release.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint position, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, position, widget->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestLocationPicker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    // Qt Test runs this before every test and every data row. The picker is not built here,
    // because tests first fill the fields it reads when it opens.
    void init()
    {
        m_server = std::make_unique<TileServer>();
        QVERIFY(m_server->start());
        m_cache = std::make_unique<QTemporaryDir>();
        QVERIFY(m_cache->isValid());
        m_latitude = std::make_unique<QLineEdit>();
        m_longitude = std::make_unique<QLineEdit>();
    }

    void cleanup()
    {
        // The picker goes first, while the fields, server and cache directory it was given still
        // exist. Resetting a pointer that a test has already emptied does nothing.
        m_picker.reset();
        m_latitude.reset();
        m_longitude.reset();
        m_server.reset();
        m_cache.reset();
    }

    void emptyFieldsOpenOnDefaultView()
    {
        makePicker();
        // The extra parentheses keep the preprocessor from splitting the macro arguments at the
        // comma inside the braces.
        QCOMPARE(map().center(), (GeoPoint{30.0444, 31.2357}));
        // Other tests build on this opening zoom: the double click expects 7, two wheel notches
        // expect 8, and the tile paths begin with /6/.
        QCOMPARE(map().zoom(), 6.0);
        QVERIFY(!m_picker->picked());
        QVERIFY(!map().marker());
    }

    void filledFieldsOpenOnTheirPoint()
    {
        m_latitude->setText(QStringLiteral("30.05"));
        m_longitude->setText(QStringLiteral(" 31.25 "));
        makePicker();
        QCOMPARE(map().center(), (GeoPoint{30.05, 31.25}));
        QCOMPARE(map().zoom(), 14.0);
        // An empty optional equals no point, so this also proves that a marker is set.
        QCOMPARE(map().marker(), (GeoPoint{30.05, 31.25}));
    }

    void readsFields_data()
    {
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << u"30.05"_qs << u"31.25"_qs << true;
        QTest::newRow("surrounding spaces") << u" 30.05\t"_qs << u"  31.25 "_qs << true;
        // Both ends of each range are valid: latitude from -90 to 90 and longitude from -180 to
        // 180.
        QTest::newRow("bounds included") << u"-90"_qs << u"180"_qs << true;
        QTest::newRow("other bounds") << u"90"_qs << u"-180"_qs << true;
        QTest::newRow("latitude 91") << u"91"_qs << u"31"_qs << false;
        QTest::newRow("longitude past 180") << u"30"_qs << u"180.000001"_qs << false;
        QTest::newRow("not a number") << u"abc"_qs << u"31"_qs << false;
        QTest::newRow("nan") << u"nan"_qs << u"31"_qs << false;
        QTest::newRow("NaN longitude") << u"30"_qs << u"NaN"_qs << false;
        QTest::newRow("inf") << u"inf"_qs << u"31"_qs << false;
        QTest::newRow("negative infinity") << u"30"_qs << u"-inf"_qs << false;
        QTest::newRow("overflowing exponent") << u"1e999"_qs << u"31"_qs << false;
        QTest::newRow("empty latitude") << QString() << u"31"_qs << false;
        QTest::newRow("only spaces") << u"30"_qs << u"   "_qs << false;
        QTest::newRow("decimal comma") << u"30,5"_qs << u"31"_qs << false;
        QTest::newRow("trailing text") << u"30.5x"_qs << u"31"_qs << false;
    }
    void readsFields()
    {
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(bool, valid);
        QCOMPARE(LocationPicker::read(latitude, longitude).has_value(), valid);
    }

    void pickWritesSixDecimals_data()
    {
        QTest::addColumn<GeoPoint>("point");
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::newRow("rounds and pads") << GeoPoint{30.123456789, 31.5} << u"30.123457"_qs << u"31.500000"_qs;
        // Rounding may land exactly on the bound: -179.9999999 becomes -180.000000, which read()
        // still accepts.
        QTest::newRow("negative") << GeoPoint{-0.5, -179.9999999} << u"-0.500000"_qs << u"-180.000000"_qs;
        QTest::newRow("whole degrees") << GeoPoint{0, 12} << u"0.000000"_qs << u"12.000000"_qs;
    }
    void pickWritesSixDecimals()
    {
        QFETCH(GeoPoint, point);
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        makePicker();
        // Kept to show that pick() does not move the view. Were its own writes to the fields
        // handled like typing, the map would recenter and zoom from 6 to 14.
        const GeoPoint center = map().center();
        const double zoom = map().zoom();
        m_picker->pick(point);
        QCOMPARE(m_latitude->text(), latitude);
        QCOMPARE(m_longitude->text(), longitude);
        // The pin stands on the tapped point itself, not on its rounded text, and the map stays.
        QCOMPARE(m_picker->picked(), point);
        QCOMPARE(map().marker(), point);
        QCOMPARE(map().center(), center);
        QCOMPARE(map().zoom(), zoom);
    }

    void tapPicksThePointUnderTheCursor()
    {
        makePicker();
        showPicker();
        const GeoPoint center = map().center();
        // Away from the center, so that a pick of the map's center instead of the cursor position
        // would fail.
        const QPoint position(map().width() / 2 + 70, map().height() / 2 - 40);
        const GeoPoint expected = map().pointAt(position);
        QTest::mouseClick(&map(), Qt::LeftButton, {}, position);
        // Polls because the tap may be reported some time after the click, once a double click is
        // ruled out.
        QTRY_VERIFY(!m_latitude->text().isEmpty());
        static const QRegularExpression sixDecimals(QStringLiteral("^-?\\d+\\.\\d{6}$"));
        QVERIFY2(sixDecimals.match(m_latitude->text()).hasMatch(), qPrintable(m_latitude->text()));
        QVERIFY2(sixDecimals.match(m_longitude->text()).hasMatch(), qPrintable(m_longitude->text()));
        QCOMPARE(m_latitude->text(), QString::number(expected.latitude, 'f', 6));
        QCOMPARE(m_longitude->text(), QString::number(expected.longitude, 'f', 6));
        QVERIFY(map().marker() && near(*map().marker(), expected));
        // pixelOf() has to undo pointAt(), so the pin's tip lands on the clicked pixel.
        QVERIFY(near(map().pixelOf(*map().marker()), position));
        QCOMPARE(map().center(), center);
    }

    void doubleClickZoomsWithoutPicking()
    {
        makePicker();
        showPicker();
        // The spy must exist before the double click, or an early tap would go unseen.
        QSignalSpy taps(&map(), &TileMap::tapped);
        const QPoint position(map().width() / 2 - 90, map().height() / 2 + 30);
        const GeoPoint under = map().pointAt(position);
        QTest::mouseDClick(&map(), Qt::LeftButton, {}, position);
        QCOMPARE(map().zoom(), 7.0);
        // The point under the cursor stays in place while the zoom goes from 6 to 7, so the center
        // has to move.
        QVERIFY2(near(map().pointAt(position), under, 1e-6), qPrintable(describe(map().pointAt(position))));
        // wait() returns false when no signal arrives in time. Twice the double click interval
        // gives a delayed single tap the chance to show up.
        QVERIFY(!taps.wait(QApplication::doubleClickInterval() * 2));
        QVERIFY(m_latitude->text().isEmpty());
    }

    void dragPansWithoutPicking()
    {
        makePicker();
        showPicker();
        QSignalSpy taps(&map(), &TileMap::tapped);
        const QPoint start(map().width() / 2, map().height() / 2);
        const QPointF before = web_mercator::project(map().center(), map().zoom());
        sendMouse(&map(), QEvent::MouseButtonPress, start, Qt::LeftButton);
        sendMouse(&map(), QEvent::MouseMove, start + QPoint(-50, 10), Qt::LeftButton);
        // Positions are relative to the press, so the whole drag is (-100, 20). Adding both
        // offsets as if they were separate steps would give (-150, 30) and fail below.
        sendMouse(&map(), QEvent::MouseMove, start + QPoint(-100, 20), Qt::LeftButton);
        sendMouse(&map(), QEvent::MouseButtonRelease, start + QPoint(-100, 20), Qt::NoButton);
        const QPointF after = web_mercator::project(map().center(), map().zoom());
        // Dragging the map left moves its center right, so the projected center changes by the
        // opposite of the drag.
        QVERIFY(near(after - before, QPointF(100, -20)));
        QVERIFY(!taps.wait(QApplication::doubleClickInterval() * 2));
    }

    void wheelZoomsAroundTheCursor()
    {
        makePicker();
        showPicker();
        const QPointF position(map().width() / 4.0, map().height() / 3.0);
        const GeoPoint under = map().pointAt(position);
        // An angle delta of 240 is two wheel notches of 120, and each notch is one zoom level: 6 +
        // 2 = 8.
        QWheelEvent wheel(position, map().mapToGlobal(position), {}, QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&map(), &wheel);
        QCOMPARE(map().zoom(), 8.0);
        QVERIFY(near(map().pointAt(position), under, 1e-6));
    }

    void zoomStaysWithinLimits()
    {
        makePicker();
        // Values outside the range are clamped, not ignored: 40 ends at maxZoom and -3 at minZoom.
        map().setView({30, 31}, 40);
        QCOMPARE(map().zoom(), TileMap::maxZoom);
        // Past the deepest native level the deepest tiles are enlarged.
        QCOMPARE(map().tileZoom(), TileSource::maxNativeZoom);
        map().setView({30, 31}, -3);
        QCOMPARE(map().zoom(), TileMap::minZoom);
    }

    void typingMovesMapAndMarker_data()
    {
        QTest::addColumn<double>("zoomBefore");
        QTest::addColumn<double>("zoomAfter");
        QTest::newRow("far out zooms to 14") << 8.0 << 14.0;
        // The threshold is 12: below it the map jumps to 14, and from 12 upwards it keeps the
        // user's zoom.
        QTest::newRow("just below 12 zooms to 14") << 11.5 << 14.0;
        QTest::newRow("12 stays") << 12.0 << 12.0;
        QTest::newRow("close in stays") << 16.0 << 16.0;
    }
    void typingMovesMapAndMarker()
    {
        QFETCH(double, zoomBefore);
        QFETCH(double, zoomAfter);
        makePicker();
        map().setView({29, 30}, zoomBefore);
        m_latitude->setText(QStringLiteral("30.2"));
        // One filled field is not yet a point, so there is no marker while the longitude is empty.
        QVERIFY(!map().marker());
        // The keys arrive one by one, and 3 and 31 are already valid longitudes. The map may pass
        // through those points, and only the final state is checked.
        QTest::keyClicks(m_longitude.get(), QStringLiteral("31.4"));
        const GeoPoint point{30.2, 31.4};
        QCOMPARE(m_picker->picked(), point);
        QCOMPARE(map().marker(), point);
        QCOMPARE(map().center(), point);
        QCOMPARE(map().zoom(), zoomAfter);
        // The fields are the user's: the picker does not rewrite what was typed.
        QCOMPARE(m_longitude->text(), u"31.4"_qs);
    }

    void invalidTextLeavesMarkerAndMap_data()
    {
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::newRow("latitude 91") << u"91"_qs << u"31.25"_qs;
        QTest::newRow("text") << u"abc"_qs << u"31.25"_qs;
        QTest::newRow("nan") << u"nan"_qs << u"31.25"_qs;
        QTest::newRow("inf") << u"30.05"_qs << u"inf"_qs;
        QTest::newRow("longitude out of range") << u"30.05"_qs << u"-181"_qs;
        // Clearing both fields does not remove the pin; the last valid point stays picked.
        QTest::newRow("cleared") << QString() << QString();
    }
    void invalidTextLeavesMarkerAndMap()
    {
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        m_latitude->setText(QStringLiteral("30.05"));
        m_longitude->setText(QStringLiteral("31.25"));
        makePicker();
        // Moves the view off the picked point, so that any recentering by the edits below would
        // show.
        map().setView({29, 30}, 9);
        // Where one field becomes invalid, the other repeats its starting text, so no step between
        // the two calls forms a different valid point.
        m_latitude->setText(latitude);
        m_longitude->setText(longitude);
        QCOMPARE(m_picker->picked(), (GeoPoint{30.05, 31.25}));
        QCOMPARE(map().marker(), (GeoPoint{30.05, 31.25}));
        QCOMPARE(map().center(), (GeoPoint{29, 30}));
        QCOMPARE(map().zoom(), 9.0);
    }

    void samePointTypedAgainKeepsTheView()
    {
        m_latitude->setText(QStringLiteral("30.05"));
        m_longitude->setText(QStringLiteral("31.25"));
        makePicker();
        map().setView({29, 30}, 9);
        // The text changes but the number does not, so this edit must not pull the map back to the
        // pin or change the zoom.
        m_latitude->setText(QStringLiteral("30.050"));
        QCOMPARE(map().center(), (GeoPoint{29, 30}));
        QCOMPARE(map().zoom(), 9.0);
    }

    void fieldsDeletedBeforeThePicker()
    {
        makePicker();
        // The picker does not own the fields and must notice when one is gone. Both an edit in the
        // other field and a pick have to work with only one left.
        m_latitude.reset();
        m_longitude->setText(QStringLiteral("31"));
        m_picker->pick({30, 31});
        QCOMPARE(m_longitude->text(), u"31.000000"_qs);
        QCOMPARE(map().marker(), (GeoPoint{30, 31}));
    }

    void tileRequestsNameTheAppAndCarryNoToken()
    {
        makePicker();
        showPicker();
        // Waiting for a request as well keeps the check from passing before loading has begun.
        QTRY_VERIFY(!m_server->requests().isEmpty() && !map().loading());
        static const QRegularExpression tilePath(QStringLiteral("^/6/\\d+/\\d+\\.png$"));
        for (const TileServer::Request &request : m_server->requests()) {
            QVERIFY2(tilePath.match(QString::fromLatin1(request.path)).hasMatch(), request.path.constData());
            QCOMPARE(request.headers.value("user-agent"), QByteArray("KorvaneTileMap (com.pelmor.panel)"));
            QVERIFY(!request.headers.contains("authorization"));
            QVERIFY(!request.headers.contains("cookie"));
        }
    }

    void requestsOnlyVisibleTilesAFewAtATime()
    {
        // Slow answers keep requests open long enough to overlap, which the check for more than
        // one at a time relies on.
        m_server->setAnswerDelay(30);
        makePicker();
        showPicker();
        QTRY_VERIFY(!m_server->requests().isEmpty() && !map().loading());
        const int z = map().tileZoom();
        // The projection gives world pixels at this zoom. Taking half the widget's size from the
        // center yields the corner of the visible area in the same units as the tile grid.
        const QPointF topLeft = web_mercator::project(map().center(), z) - QPointF(map().width(), map().height()) / 2;
        const QRectF view(topLeft, QSizeF(map().size()));
        QSet<QByteArray> paths;
        for (const TileServer::Request &request : m_server->requests()) {
            // A path seen twice means that a tile was requested twice.
            QVERIFY2(!paths.contains(request.path), request.path.constData());
            paths.insert(request.path);
            // For /6/37/26.png, mid(1) drops the slash and chopped(4) the suffix, leaving 6, 37
            // and 26. That tile starts at 37 * 256 = 9472 across and 26 * 256 = 6656 down.
            const QList<QByteArray> parts = request.path.mid(1).chopped(4).split('/');
            QCOMPARE(parts.value(0).toInt(), z);
            const QRectF tile(parts.value(1).toInt() * 256.0, parts.value(2).toInt() * 256.0, 256, 256);
            QVERIFY2(tile.intersects(view), request.path.constData());
        }
        // Every tile on screen came, and never more than a few at once.
        const int columns = int(std::ceil(view.right() / 256)) - int(std::floor(view.left() / 256));
        // Floor and ceiling count partly visible tiles in full. Edges at 9314 and 9914, for
        // example, lie at 36.4 and 38.7 tiles and give 39 - 36 = 3.
        const int rows = int(std::ceil(view.bottom() / 256)) - int(std::floor(view.top() / 256));
        QCOMPARE(paths.size(), columns * rows);
        QVERIFY(m_server->maxConcurrent() <= TileSource::maxInFlight);
        // Loading one tile after another would also satisfy the upper bound, so this shows that
        // requests do run in parallel.
        QVERIFY(m_server->maxConcurrent() > 1);
    }

    void cachedTilesAreNotFetchedAgain()
    {
        makePicker();
        showPicker();
        QTRY_VERIFY(!m_server->requests().isEmpty() && !map().loading());
        const qsizetype fetched = m_server->requests().size();
        // Only the directory in m_cache carries over to the second picker, so tiles it shows
        // without a request come from disk.
        m_picker.reset();

        makePicker();
        showPicker();
        QTRY_VERIFY(!map().loading());
        QCOMPARE(m_server->requests().size(), fetched);
        // An unchanged request count would also fit a map that drew nothing, so the center must
        // differ from the grey of missing tiles.
        QVERIFY(map().grab().toImage().pixelColor(map().width() / 2, map().height() / 2) != QColor(0xE0, 0xE0, 0xE0));
    }

    void brokenTilesStayGrey()
    {
        m_server->setBrokenTiles(true);
        makePicker();
        showPicker();
        // Loading has to end even though no tile can be used; endless retries would time out here.
        QTRY_VERIFY(!m_server->requests().isEmpty() && !map().loading());
        const QImage image = map().grab().toImage();
        QCOMPARE(image.pixelColor(map().width() / 2, map().height() / 2), QColor(0xE0, 0xE0, 0xE0));
    }

    void unreachableServerStaysGrey()
    {
        // Takes the address while the server still exists. makePicker() cannot be used afterwards,
        // as it dereferences m_server.
        const QUrl gone = m_server->baseUrl();
        m_server.reset();
        m_picker = std::make_unique<LocationPicker>(m_latitude.get(), m_longitude.get(),
                                                    LocationPicker::Tiles{gone, m_cache->path()});
        showPicker();
        QTRY_VERIFY(!map().loading());
        QCOMPARE(map().grab().toImage().pixelColor(map().width() / 2, map().height() / 2), QColor(0xE0, 0xE0, 0xE0));
    }

    void rendersTilesPinAndAttribution()
    {
        m_latitude->setText(QStringLiteral("30.05"));
        m_longitude->setText(QStringLiteral("31.25"));
        makePicker();
        showPicker();
        QTRY_VERIFY(!m_server->requests().isEmpty() && !map().loading());
        VERIFY_LOOKS_RIGHT(m_picker.get(), QStringLiteral("location_picker"));

        const QImage mapImage = map().grab().toImage();
        // The grabbed image is measured in device pixels, so widget positions are multiplied by
        // this ratio before a pixel is read.
        const qreal ratio = mapImage.devicePixelRatio();
        const QPointF tip = map().pixelOf({30.05, 31.25});
        // The marker's point is the tip of the pin, and 14 pixels above it lies inside the red
        // body.
        const QColor pin = mapImage.pixelColor(((tip - QPointF(0, 14)) * ratio).toPoint());
        QVERIFY2(pin.red() > 200 && pin.green() < 100 && pin.blue() < 100, qPrintable(pin.name()));
        const auto *label = m_picker->findChild<QLabel *>();
        QVERIFY(label);
        QCOMPARE(label->text(), u"اختر الموقع من الخريطة بالنقر عليها"_qs);
        // QFontInfo names the font actually in use, not the one asked for, so a silent fallback to
        // another family fails here.
        QCOMPARE(QFontInfo(label->font()).family(), app_assets::fontFamily());
        // The attribution's white box sits in the bottom right corner.
        QVERIFY(mapImage.pixelColor(((QPointF(map().width(), map().height()) - QPointF(4, 4)) * ratio).toPoint()).lightness() > 200);
    }

private:
    // Call it after setting any starting text and while m_server and m_cache are alive. A picker
    // from an earlier call is replaced.
    void makePicker()
    {
        m_picker = std::make_unique<LocationPicker>(m_latitude.get(), m_longitude.get(),
                                                    LocationPicker::Tiles{m_server->baseUrl(), m_cache->path()});
    }
    void showPicker()
    {
        // A fixed width and the hinted height keep the map's size independent of the window
        // system's default.
        m_picker->resize(600, m_picker->sizeHint().height());
        m_picker->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_picker.get()));
    }
    // The reference belongs to the current picker and is no longer valid once m_picker is reset or
    // replaced.
    TileMap &map() { return m_picker->map(); }

    std::unique_ptr<TileServer> m_server;
    std::unique_ptr<QTemporaryDir> m_cache;
    std::unique_ptr<QLineEdit> m_latitude;
    std::unique_ptr<QLineEdit> m_longitude;
    // Declared last so that it is destroyed first, the same order cleanup() follows.
    std::unique_ptr<LocationPicker> m_picker;
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestLocationPicker)
#include "test_location_picker.moc"
