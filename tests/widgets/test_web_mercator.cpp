/*
 * Checks the map projection's arithmetic: points go to world pixels and back, points map to tiles,
 * and the world's size and edges are pinned at small zooms. Qt Test runs each function ending in
 * _data first, then calls the slot of the same name once per row of that table. The tests share no
 * state, so they can run in any order.
 */
#include <QtTest>

#include "widgets/map/web_mercator.h"

using web_mercator::GeoPoint;
using web_mercator::TileId;

// Lets the table columns hold these structs; addColumn and QFETCH need the metatype.
Q_DECLARE_METATYPE(GeoPoint)
Q_DECLARE_METATYPE(TileId)

class TestWebMercator : public QObject {
    Q_OBJECT
private slots:
    void roundTrips_data()
    {
        QTest::addColumn<GeoPoint>("point");
        QTest::addColumn<double>("zoom");
        QTest::newRow("cairo at 6") << GeoPoint{30.0444, 31.2357} << 6.0;
        QTest::newRow("origin at 0") << GeoPoint{0, 0} << 0.0;
        QTest::newRow("south west at 19") << GeoPoint{-33.8688, -70.6693} << 19.0;
        QTest::newRow("near the edge at 21") << GeoPoint{85.0, 179.999999} << 21.0;
        // Zoom is a double here, so sizes between powers of two must invert too; tiles take whole
        // zooms only.
        QTest::newRow("fractional zoom") << GeoPoint{51.5074, -0.1278} << 13.37;
    }
    void roundTrips()
    {
        QFETCH(GeoPoint, point);
        QFETCH(double, zoom);
        const GeoPoint back = web_mercator::unproject(web_mercator::project(point, zoom), zoom);
        // An absolute tolerance, since a relative comparison breaks down for the rows at 0.
        QVERIFY2(qAbs(back.latitude - point.latitude) < 1e-9, qPrintable(QString::number(back.latitude, 'f', 12)));
        QVERIFY2(qAbs(back.longitude - point.longitude) < 1e-9, qPrintable(QString::number(back.longitude, 'f', 12)));
    }

    void knownTiles_data()
    {
        QTest::addColumn<GeoPoint>("point");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<TileId>("tile");
        QTest::newRow("anywhere at zoom 0") << GeoPoint{30.0444, 31.2357} << 0 << TileId{0, 0, 0};
        QTest::newRow("north east corner at zoom 0") << GeoPoint{85.05, 179.99} << 0 << TileId{0, 0, 0};
        QTest::newRow("south west corner at zoom 0") << GeoPoint{-85.05, -180} << 0 << TileId{0, 0, 0};
        // Column: (-0.1278 + 180) / 360 * 1024 = 511.6, rounded down to 511.
        QTest::newRow("london at 10") << GeoPoint{51.5074, -0.1278} << 10 << TileId{10, 511, 340};
        QTest::newRow("cairo at 10") << GeoPoint{30.0444, 31.2357} << 10 << TileId{10, 600, 422};
        QTest::newRow("sydney at 10") << GeoPoint{-33.8688, 151.2093} << 10 << TileId{10, 942, 614};
        // The point lies exactly on the boundary, 0.5 * 2 = 1, and belongs to the tile after it.
        QTest::newRow("origin at 1 is the south east quarter") << GeoPoint{0, 0} << 1 << TileId{1, 1, 1};
        // Longitude 180 gives 360 / 360 * 4 = 4, one past the last column, 3.
        QTest::newRow("east edge stays in the last column") << GeoPoint{0, 180} << 2 << TileId{2, 3, 2};
        QTest::newRow("beyond the pole stays in the first row") << GeoPoint{89.9, 0} << 3 << TileId{3, 4, 0};
    }
    void knownTiles()
    {
        QFETCH(GeoPoint, point);
        QFETCH(int, zoom);
        QFETCH(TileId, tile);
        const TileId found = web_mercator::tileAt(point, zoom);
        // Compared field by field, so a failure shows which coordinate is off.
        QCOMPARE(found.z, tile.z);
        QCOMPARE(found.x, tile.x);
        QCOMPARE(found.y, tile.y);
    }

    void worldCorners()
    {
        QCOMPARE(web_mercator::worldSize(0), 256.0);
        // The size doubles with each zoom level: 256 * 2^3 = 2048.
        QCOMPARE(web_mercator::worldSize(3), 2048.0);
        const QPointF northWest = web_mercator::project({web_mercator::maxLatitude, -180}, 2);
        QVERIFY(qAbs(northWest.x()) < 1e-9 && qAbs(northWest.y()) < 1e-6);
        const QPointF middle = web_mercator::project({0, 0}, 2);
        QVERIFY(qAbs(middle.x() - 512) < 1e-9 && qAbs(middle.y() - 512) < 1e-9);
        // Latitudes past the projection's edge land on the edge instead of at infinity.
        QCOMPARE(web_mercator::project({90, 0}, 2).y(), web_mercator::project({web_mercator::maxLatitude, 0}, 2).y());
        // Pixel y grows southwards from 0 at the top edge, so -1000 lies above the world.
        QCOMPARE(web_mercator::unproject({0, -1000}, 2).latitude, web_mercator::maxLatitude);
    }
};

// No application object is created, as these tests need no event loop or widgets.
QTEST_APPLESS_MAIN(TestWebMercator)
#include "test_web_mercator.moc"
