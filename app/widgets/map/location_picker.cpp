/*
 * Keeps two text fields and a map pin on the same point. Typed text travels from textChanged
 * through read to the pin and the view, while a tap on the map goes through pick, which writes the
 * fields and moves the pin. The echo flag keeps pick's own writes from returning as typed text.
 * The last point taken is remembered, so text that still means the same point changes nothing.
 */
#include "widgets/map/location_picker.h"

#include <cmath>

#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "build_config.h"
#include "theme/ds/zv.h"
#include "widgets/map/tile_map.h"

using web_mercator::GeoPoint;

namespace {

std::optional<double> decimal(const QString &text, double bound)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // toDouble takes "nan" and "inf"; neither is a place on the map.
    if (!ok || !std::isfinite(value) || value < -bound || value > bound)
        return std::nullopt;
    return value;
}

QString sixDecimals(double value)
{
    return QString::number(value, 'f', 6);
}

} // namespace

LocationPicker::Tiles LocationPicker::defaultTiles()
{
    return {QUrl(QString::fromUtf8(build_config::tileUrl)),
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map-tiles")};
}

LocationPicker::LocationPicker(QLineEdit *latitude, QLineEdit *longitude, int height, QWidget *parent)
    : LocationPicker(latitude, longitude, defaultTiles(), height, parent)
{
}

LocationPicker::LocationPicker(QLineEdit *latitude, QLineEdit *longitude, const Tiles &tiles, int height,
                               QWidget *parent)
    : QWidget(parent)
    , m_latitude(latitude)
    , m_longitude(longitude)
    , m_map(new TileMap(tiles.baseUrl, tiles.cacheFolder, this))
{
    auto *label = new QLabel(QStringLiteral("اختر الموقع من الخريطة بالنقر عليها"), this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ZV::labelLg().font());
    label->setMinimumHeight(18);

    m_map->setFixedHeight(height);
    m_map->setMinimumWidth(120);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(label);
    layout->addWidget(m_map);

    if (m_latitude && m_longitude)
        m_picked = read(m_latitude->text(), m_longitude->text());
    if (m_picked) {
        m_map->setView(*m_picked, pickedZoom);
        m_map->setMarker(m_picked);
    } else {
        m_map->setView(defaultCenter, defaultZoom);
    }

    for (QLineEdit *field : {latitude, longitude}) {
        if (field)
            connect(field, &QLineEdit::textChanged, this, &LocationPicker::fromFields);
    }
    connect(m_map, &TileMap::tapped, this, &LocationPicker::pick);
}

std::optional<GeoPoint> LocationPicker::read(const QString &latitude, const QString &longitude)
{
    const auto lat = decimal(latitude, 90);
    const auto lon = decimal(longitude, 180);
    if (!lat || !lon)
        return std::nullopt;
    return GeoPoint{*lat, *lon};
}

void LocationPicker::fromFields()
{
    if (m_echo || !m_latitude || !m_longitude)
        return;
    const auto point = read(m_latitude->text(), m_longitude->text());
    // Half-typed or out-of-range text keeps the last pin, and an edit such as 30.5 to 30.50 does
    // not pull back a map the user has dragged away.
    if (!point || point == m_picked)
        return;
    m_picked = point;
    m_map->setMarker(point);
    // At zoom 13 the map stays at 13; at zoom 6 it jumps to 14.
    m_map->setView(*point, m_map->zoom() >= closeZoom ? m_map->zoom() : pickedZoom);
}

void LocationPicker::pick(const GeoPoint &point)
{
    {
        // Each setText emits textChanged at once. Without the flag, the first write would make
        // fromFields pair the new latitude with the old longitude and send the map there.
        m_echo = true;
        const auto done = qScopeGuard([this] { m_echo = false; });
        if (m_latitude)
            m_latitude->setText(sixDecimals(point.latitude));
        if (m_longitude)
            m_longitude->setText(sixDecimals(point.longitude));
    }
    // Kept at full precision, while the fields hold the point rounded to six decimals.
    m_picked = point;
    m_map->setMarker(point);
}
