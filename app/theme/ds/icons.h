#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Material "round" icons from the bundled assets, tinted on load. Names are the
// icon set's file names without extension ("check_circle", "cloud_off").
namespace icons {

// An icon drawn in one colour at any size the widget asks for; the disabled mode
// is the same colour at 38 % opacity. A name without a file gives a null icon.
QIcon icon(const QString &name, const QColor &color);

// The icon rendered at a logical size for a device pixel ratio; null when the
// file is missing.
QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1.0);

// Whether the bundled icon exists.
bool exists(const QString &name);

} // namespace icons
