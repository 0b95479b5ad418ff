#pragma once

#include <QPointF>
#include <QtGlobal>

// Spherical Web Mercator as slippy tile maps use it: the world at zoom z is a square of
// 256 * 2^z pixels, x growing eastwards from longitude -180, y southwards from the
// northern edge (latitude +85.0511...). Zoom may be fractional.
namespace web_mercator {

inline constexpr int tileSize = 256;
// Beyond this latitude the projection runs off to infinity; points are clamped to it.
inline constexpr double maxLatitude = 85.05112877980659;

struct GeoPoint {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const GeoPoint &, const GeoPoint &) = default;
};

struct TileId {
    int z = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const TileId &, const TileId &) = default;
};

inline size_t qHash(const TileId &tile, size_t seed = 0)
{
    return ::qHashMulti(seed, tile.z, tile.x, tile.y);
}

// Edge length of the whole world in pixels at a zoom.
double worldSize(double zoom);

// World pixel of a point; latitudes beyond maxLatitude land on the edge.
QPointF project(GeoPoint point, double zoom);

// The point under a world pixel; pixels outside the world give latitudes clamped to
// the edge and longitudes beyond +-180 as they come.
GeoPoint unproject(QPointF pixel, double zoom);

// The tile holding a point at an integer zoom.
TileId tileAt(GeoPoint point, int zoom);

} // namespace web_mercator
