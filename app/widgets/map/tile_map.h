#pragma once

#include <optional>

#include <QPoint>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "widgets/map/web_mercator.h"

class QGestureEvent;
class TileSource;

// A slippy raster map: tiles under a view (centre and zoom), an optional pin and the
// tile attribution. Drag to pan, wheel, double click or pinch to zoom; a click that
// is neither a drag nor part of a double click is reported as tapped() once the
// double-click interval has passed. Only the tiles on screen are ever requested.
class TileMap : public QWidget {
    Q_OBJECT
public:
    static constexpr double minZoom = 2;
    static constexpr double maxZoom = 21;

    // cacheFolder: where the tiles' HTTP cache lives; empty keeps none.
    TileMap(const QUrl &tileBaseUrl, const QString &cacheFolder, QWidget *parent = nullptr);

    web_mercator::GeoPoint center() const { return m_center; }
    double zoom() const { return m_zoom; }
    // Clamps the centre into the world and the zoom into [minZoom, maxZoom].
    void setView(web_mercator::GeoPoint center, double zoom);

    std::optional<web_mercator::GeoPoint> marker() const { return m_marker; }
    void setMarker(std::optional<web_mercator::GeoPoint> point);

    // Widget coordinates of a point, and the point under widget coordinates.
    QPointF pixelOf(web_mercator::GeoPoint point) const;
    web_mercator::GeoPoint pointAt(QPointF position) const;

    // The zoom level whose tiles are drawn (enlarged beyond the deepest native level).
    int tileZoom() const;
    // True while a tile on screen is still on its way.
    bool loading() const;

    static constexpr char16_t attribution[] = u"© OpenStreetMap";

signals:
    void tapped(const web_mercator::GeoPoint &point);
    void viewChanged();
    void loadingChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QList<web_mercator::TileId> visibleTiles() const;
    void requestTiles();
    void zoomAround(QPointF anchor, double zoom);
    void pinch(QGestureEvent *event);
    void paintTile(QPainter &painter, const web_mercator::TileId &tile, const QRectF &target) const;
    void paintMarker(QPainter &painter) const;
    void paintAttribution(QPainter &painter) const;

    TileSource *m_tiles;
    web_mercator::GeoPoint m_center{};
    double m_zoom = minZoom;
    std::optional<web_mercator::GeoPoint> m_marker;

    QPoint m_pressPosition;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_doubleClicked = false;
    QPoint m_tapPosition;
    QTimer m_tapTimer;
};
