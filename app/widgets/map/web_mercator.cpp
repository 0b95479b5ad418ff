/*
 * Converts points to world pixels and back and finds the tile holding a point, with worldSize() as
 * the shared scale, so a pixel only means something at the zoom it was projected with.
 */
#include "widgets/map/web_mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace web_mercator {

double worldSize(double zoom)
{
    return tileSize * std::exp2(zoom);
}

QPointF project(GeoPoint point, double zoom)
{
    const double size = worldSize(zoom);
    const double latitude = std::clamp(point.latitude, -maxLatitude, maxLatitude) * std::numbers::pi / 180.0;
    const double x = (point.longitude + 180.0) / 360.0 * size;
    const double y = (1.0 - std::log(std::tan(latitude) + 1.0 / std::cos(latitude)) / std::numbers::pi) / 2.0 * size;
    return {x, y};
}

GeoPoint unproject(QPointF pixel, double zoom)
{
    const double size = worldSize(zoom);
    const double longitude = pixel.x() / size * 360.0 - 180.0;
    const double n = std::numbers::pi * (1.0 - 2.0 * pixel.y() / size);
    const double latitude = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {std::clamp(latitude, -maxLatitude, maxLatitude), longitude};
}

TileId tileAt(GeoPoint point, int zoom)
{
    const QPointF pixel = project(point, zoom);
    // At zoom 3 the last index is 7: longitude 180 projects to x = 2048, which divides to 8 and is
    // clamped back to 7.
    const int last = (1 << zoom) - 1;
    const int x = std::clamp(int(std::floor(pixel.x() / tileSize)), 0, last);
    const int y = std::clamp(int(std::floor(pixel.y() / tileSize)), 0, last);
    return {zoom, x, y};
}

} // namespace web_mercator
