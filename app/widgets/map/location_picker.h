#pragma once

#include <optional>

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "widgets/map/web_mercator.h"

class QLineEdit;
class TileMap;

// A map on which the user picks a point, bound both ways to a form's latitude and
// longitude fields. A tap writes both fields with six decimals and moves the pin,
// leaving the map where it is; a valid point typed into the fields moves the pin and
// centres the map on it; anything else typed leaves pin and map alone.
//
// The two line edits belong to the caller and may be deleted before the picker; the
// picker stops listening to them when it goes.
class LocationPicker : public QWidget {
    Q_OBJECT
public:
    struct Tiles {
        QUrl baseUrl;          // tile server base, without a trailing slash
        QString cacheFolder;   // HTTP cache of the tiles; empty keeps none
    };

    static constexpr int defaultHeight = 320;
    static constexpr web_mercator::GeoPoint defaultCenter{30.0444, 31.2357};
    static constexpr double defaultZoom = 6;
    static constexpr double pickedZoom = 14;
    // Below this zoom a typed point is shown at pickedZoom; at or above it the zoom stays.
    static constexpr double closeZoom = 12;

    // Tiles from the build's tile server, cached below the user's cache folder.
    LocationPicker(QLineEdit *latitude, QLineEdit *longitude, int height = defaultHeight, QWidget *parent = nullptr);
    LocationPicker(QLineEdit *latitude, QLineEdit *longitude, const Tiles &tiles, int height = defaultHeight,
                   QWidget *parent = nullptr);

    static Tiles defaultTiles();

    // The point both texts give, trimmed, when each is a decimal number within range
    // (latitude -90..90, longitude -180..180, bounds included); otherwise none.
    static std::optional<web_mercator::GeoPoint> read(const QString &latitude, const QString &longitude);

    std::optional<web_mercator::GeoPoint> picked() const { return m_picked; }
    TileMap &map() const { return *m_map; }

public slots:
    // What a tap does: both fields get the point with six decimals, the pin moves to it.
    void pick(const web_mercator::GeoPoint &point);

private:
    void fromFields();

    QPointer<QLineEdit> m_latitude;
    QPointer<QLineEdit> m_longitude;
    TileMap *m_map;
    std::optional<web_mercator::GeoPoint> m_picked;
    bool m_echo = false;   // set while pick() writes the fields
};
