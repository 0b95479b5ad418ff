/*
 * Draws a map from square tiles and turns mouse, wheel and pinch input into view changes and taps.
 * The view is a centre and a fractional zoom; gestures work out a new pair and hand it to setView,
 * which clamps it, requests the tiles in sight and repaints. Painting uses what the tile source
 * already has, fills gaps from coarser tiles, and runs again when a tile changes. Screen and map
 * positions meet in world pixels, with the view's centre in the middle of the widget. A click
 * counts as a tap once the double-click interval has passed.
 */
#include "widgets/map/tile_map.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QWheelEvent>

#include "theme/ds/zv.h"
#include "widgets/map/tile_source.h"

using web_mercator::GeoPoint;
using web_mercator::TileId;
using web_mercator::tileSize;

namespace {

constexpr qreal cornerRadius = 8;
constexpr int markerSize = 40;
constexpr int fallbackLevels = 4;   // how many zoom levels up a missing tile borrows from
const QColor backgroundColor(0xE0, 0xE0, 0xE0);
const QColor markerColor(0xF4, 0x43, 0x36);

// The round "location on" pin on a 24-unit grid; its tip is at (12, 21.68).
QPainterPath pinPath()
{
    QPainterPath path;
    path.moveTo(12, 2);
    path.cubicTo(7.8, 2, 4, 5.22, 4, 10.2);
    path.cubicTo(4, 13.38, 6.45, 17.12, 11.34, 21.43);
    path.cubicTo(11.72, 21.76, 12.29, 21.76, 12.67, 21.43);
    path.cubicTo(17.55, 17.12, 20, 13.38, 20, 10.2);
    path.cubicTo(20, 5.22, 16.2, 2, 12, 2);
    path.closeSubpath();
    path.addEllipse(QPointF(12, 10), 2, 2);
    // With odd-even filling, the inner ellipse becomes a hole in the pin instead of more of its
    // body.
    path.setFillRule(Qt::OddEvenFill);
    return path;
}
constexpr QPointF pinTip(12, 21.68);

} // namespace

TileMap::TileMap(const QUrl &tileBaseUrl, const QString &cacheFolder, QWidget *parent)
    : QWidget(parent)
    , m_tiles(new TileSource(tileBaseUrl, cacheFolder, this))
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    m_tapTimer.setSingleShot(true);
    connect(&m_tapTimer, &QTimer::timeout, this, [this] {
        // The tap's distance from the middle of the widget is added to the centre's world pixel:
        // in an 800 × 600 map, a tap at (500, 300) lies 100 pixels right of the centre.
        const QPointF world = web_mercator::project(m_center, m_zoom) + QPointF(m_tapPosition) - QPointF(width(), height()) / 2;
        const double size = web_mercator::worldSize(m_zoom);
        // Beyond the world's edges there is nothing to pick.
        if (world.x() < 0 || world.y() < 0 || world.x() >= size || world.y() >= size)
            return;
        emit tapped(web_mercator::unproject(world, m_zoom));
    });
    connect(m_tiles, &TileSource::tileChanged, this, [this] { update(); });
    connect(m_tiles, &TileSource::loadingChanged, this, &TileMap::loadingChanged);
}

void TileMap::setView(GeoPoint center, double zoom)
{
    // Clamped before the comparison below, so a request beyond a limit the view already sits at
    // counts as no change and emits nothing.
    center.latitude = std::clamp(center.latitude, -web_mercator::maxLatitude, web_mercator::maxLatitude);
    center.longitude = std::clamp(center.longitude, -180.0, 180.0);
    zoom = std::clamp(zoom, minZoom, maxZoom);
    if (center == m_center && zoom == m_zoom)
        return;
    m_center = center;
    m_zoom = zoom;
    requestTiles();
    update();
    emit viewChanged();
}

void TileMap::setMarker(std::optional<GeoPoint> point)
{
    if (point == m_marker)
        return;
    m_marker = point;
    update();
}

QPointF TileMap::pixelOf(GeoPoint point) const
{
    return web_mercator::project(point, m_zoom) - web_mercator::project(m_center, m_zoom)
        + QPointF(width(), height()) / 2;
}

GeoPoint TileMap::pointAt(QPointF position) const
{
    // The inverse of pixelOf: the offset from the middle of the widget is applied to the centre's
    // world pixel, then turned back into a geographic point.
    return web_mercator::unproject(
        web_mercator::project(m_center, m_zoom) + position - QPointF(width(), height()) / 2, m_zoom);
}

int TileMap::tileZoom() const
{
    // Tiles exist at whole levels, so the nearest one is used. Past maxNativeZoom the level stays
    // put and the tiles are drawn enlarged.
    return std::clamp(int(std::lround(m_zoom)), 0, TileSource::maxNativeZoom);
}

bool TileMap::loading() const
{
    return m_tiles->loading();
}

QList<TileId> TileMap::visibleTiles() const
{
    const int z = tileZoom();
    // How much a tile of level z is stretched on screen: with z at 6 and the zoom at 6.4 it is
    // 2^0.4, about 1.32.
    const double scale = std::exp2(m_zoom - z);
    const QPointF centerPixel = web_mercator::project(m_center, z);
    // Half the widget measured in pixels of level z, the unit centerPixel is in, hence the
    // division by scale.
    const QPointF half = QPointF(width(), height()) / 2 / scale;
    // Level z has 2^z tiles per side. Limiting the range to them means the map is not repeated
    // beyond its edges.
    const int last = (1 << z) - 1;
    const int left = std::max(0, int(std::floor((centerPixel.x() - half.x()) / tileSize)));
    // The ceiling less one leaves out a tile that merely touches the edge: a view ending exactly
    // where tile 3 begins gives 3 - 1 = 2.
    const int right = std::min(last, int(std::ceil((centerPixel.x() + half.x()) / tileSize)) - 1);
    const int top = std::max(0, int(std::floor((centerPixel.y() - half.y()) / tileSize)));
    const int bottom = std::min(last, int(std::ceil((centerPixel.y() + half.y()) / tileSize)) - 1);

    QList<TileId> tiles;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x)
            tiles.append({z, x, y});
    }
    // The middle of the view first: that is where the user looks.
    const auto distance = [&](const TileId &tile) {
        const QPointF middle((tile.x + 0.5) * tileSize, (tile.y + 0.5) * tileSize);
        const QPointF d = middle - centerPixel;
        return d.x() * d.x() + d.y() * d.y();
    };
    std::sort(tiles.begin(), tiles.end(), [&](const TileId &a, const TileId &b) { return distance(a) < distance(b); });
    return tiles;
}

void TileMap::requestTiles()
{
    // A hidden or empty map requests nothing; showEvent and resizeEvent call this again once there
    // is something to fill.
    if (isVisible() && width() > 0 && height() > 0)
        m_tiles->setWanted(visibleTiles());
}

void TileMap::zoomAround(QPointF anchor, double zoom)
{
    // Clamped before the centre is computed. If only setView clamped it, zooming further at the
    // limit would still shift the centre towards the anchor.
    zoom = std::clamp(zoom, minZoom, maxZoom);
    const GeoPoint fixed = pointAt(anchor);
    const QPointF offset = anchor - QPointF(width(), height()) / 2;
    // Puts the point that was under the anchor back at the same offset from the middle at the new
    // zoom. One level in with the anchor 100 pixels right of the middle moves the centre 50
    // old-level pixels to the right.
    setView(web_mercator::unproject(web_mercator::project(fixed, zoom) - offset, zoom), zoom);
}

bool TileMap::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        pinch(static_cast<QGestureEvent *>(event));
        return true;
    }
    return QWidget::event(event);
}

void TileMap::pinch(QGestureEvent *event)
{
    auto *gesture = static_cast<QPinchGesture *>(event->gesture(Qt::PinchGesture));
    if (!gesture)
        return;
    event->accept(gesture);
    // The first finger also arrives as a mouse press; a pinch is neither a tap nor a drag.
    m_tapTimer.stop();
    // With m_pressed cleared, the move and release handlers ignore the rest of this touch until a
    // new press.
    m_pressed = false;
    m_dragging = false;
    // scaleFactor is the change since the previous gesture event, so each step adds to the current
    // zoom: a factor of 2 adds one level, 1.5 about 0.58.
    if (gesture->changeFlags() & QPinchGesture::ScaleFactorChanged && gesture->scaleFactor() > 0)
        zoomAround(mapFromGlobal(gesture->centerPoint()), m_zoom + std::log2(gesture->scaleFactor()));
}

void TileMap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    requestTiles();
}

void TileMap::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    requestTiles();
}

void TileMap::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Withdraws the request while nothing is on screen; showEvent makes it again.
    m_tiles->setWanted({});
}

void TileMap::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragging = false;
    m_doubleClicked = false;
    m_pressPosition = event->position().toPoint();
}

void TileMap::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPoint position = event->position().toPoint();
    // Smaller movements still count as a tap. Once the drag has begun the threshold no longer
    // applies, so slow movements are followed pixel by pixel.
    if (!m_dragging && (position - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    // An earlier click may still be waiting out its interval; starting a drag drops that tap.
    m_tapTimer.stop();
    // Re-anchor on every move so that a zoom in the middle of a drag does not jump.
    const QPointF centerPixel = web_mercator::project(m_center, m_zoom) - QPointF(position - m_pressPosition);
    m_pressPosition = position;
    // The centre moves against the pointer: dragging 30 pixels to the right takes it 30 world
    // pixels to the left, so the map follows the hand.
    setView(web_mercator::unproject(centerPixel, m_zoom), m_zoom);
}

void TileMap::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // A double click ends in a second release, which must not start the tap timer again after the
    // zoom.
    if (m_doubleClicked) {
        m_doubleClicked = false;
        return;
    }
    if (!m_dragging) {
        m_tapPosition = event->position().toPoint();
        // This may be the first half of a double click, so the tap waits; mouseDoubleClickEvent
        // stops the timer if the second click comes.
        m_tapTimer.start(QApplication::doubleClickInterval());
    }
    m_dragging = false;
}

void TileMap::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_tapTimer.stop();
    m_pressed = true;
    m_dragging = false;
    m_doubleClicked = true;
    zoomAround(event->position(), m_zoom + 1);
}

void TileMap::wheelEvent(QWheelEvent *event)
{
    // Sideways movement is used when there is no vertical part, so a purely horizontal scroll
    // zooms as well.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta == 0)
        return;
    event->accept();
    // One notch (120) is one zoom level; touchpads send fractions of it.
    zoomAround(event->position(), m_zoom + delta / 120.0);
}

void TileMap::paintTile(QPainter &painter, const TileId &tile, const QRectF &target) const
{
    const QImage image = m_tiles->tile(tile);
    if (!image.isNull()) {
        painter.drawImage(target, image);
        return;
    }
    // While a tile is missing, show the enlarged quarter of a coarser tile already at hand.
    for (int up = 1; up <= fallbackLevels && tile.z - up >= 0; ++up) {
        // Each level up halves the coordinates, and the nearest level with an image wins because
        // it is the sharpest. Tile (13, 9) at level 5 borrows from (3, 2) at level 3 when up is 2.
        const QImage coarse = m_tiles->tile({tile.z - up, tile.x >> up, tile.y >> up});
        if (coarse.isNull())
            continue;
        const int parts = 1 << up;
        const double w = double(coarse.width()) / parts;
        const double h = double(coarse.height()) / parts;
        // The low bits tell which part of the coarse tile to cut out: for (13, 9) and 4 parts per
        // side that is column 1, row 1. If no level has an image, nothing is drawn and the
        // background stays visible.
        const QRectF source((tile.x & (parts - 1)) * w, (tile.y & (parts - 1)) * h, w, h);
        painter.drawImage(target, coarse, source);
        return;
    }
}

void TileMap::paintMarker(QPainter &painter) const
{
    if (!m_marker)
        return;
    const double scale = double(markerSize) / 24.0;
    painter.save();
    // Translated before scaling, so the offset is in widget pixels. At 40/24 the tip lies about
    // (20, 36.1) into the pin, and subtracting that puts the tip, not the corner, on the marked
    // point.
    painter.translate(pixelOf(*m_marker) - pinTip * scale);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(markerColor);
    painter.drawPath(pinPath());
    painter.restore();
}

void TileMap::paintAttribution(QPainter &painter) const
{
    painter.save();
    // The notice is Latin text; a right-to-left paragraph would move the sign to its end.
    painter.setLayoutDirection(Qt::LeftToRight);
    const QFont font = ZV::bodySm().font();
    painter.setFont(font);
    const QString text = QString::fromUtf16(attribution);
    const QFontMetricsF metrics(font);
    // The extra 8 and 2 leave 4 pixels of margin at the sides and 1 above and below the centred
    // text.
    const QSizeF size(metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
    const QRectF box(QPointF(width() - size.width(), height() - size.height()), size);
    painter.fillRect(box, QColor(255, 255, 255, 204));
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

void TileMap::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    // Allocated in device pixels, 1200 × 900 for an 800 × 600 map at ratio 1.5; setting the ratio
    // on the image lets the code below draw in widget coordinates.
    QImage frame(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(backgroundColor);
    {
        // Kept in its own block so that this painter has finished with the frame before the frame
        // is used as a brush.
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const int z = tileZoom();
        const double scale = std::exp2(m_zoom - z);
        // The world pixel of level z that falls on the widget's top-left corner; tile positions
        // are measured from it and then scaled to the screen.
        const QPointF origin = web_mercator::project(m_center, z) - QPointF(width(), height()) / 2 / scale;
        for (const TileId &tile : visibleTiles()) {
            // Whole-pixel edges, so that neighbouring tiles leave no hairline between them.
            const QPointF topLeft = (QPointF(tile.x, tile.y) * tileSize - origin) * scale;
            const QPointF bottomRight = (QPointF(tile.x + 1, tile.y + 1) * tileSize - origin) * scale;
            paintTile(painter, tile, QRectF(QPointF(std::floor(topLeft.x()), std::floor(topLeft.y())),
                                            QPointF(std::ceil(bottomRight.x()), std::ceil(bottomRight.y()))));
        }
        paintMarker(painter);
        paintAttribution(painter);
    }
    // Painting the frame through a rounded shape gives smooth corners, which a clip would not.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A texture brush starts at the painter's origin, here the widget's top-left corner, so the
    // frame appears exactly where it was composed.
    painter.setBrush(QBrush(frame));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}
