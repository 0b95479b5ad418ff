#pragma once

#include <QString>

// What the host's engine sets about the bundled assets (app_assets.cpp).
namespace app_assets {

// Makes `folder` the assets folder, before anything asked for it (the engine
// is told where its assets are). False when root() had already answered with
// another folder, which then stays.
bool useRoot(const QString &folder);

// After fonts were installed or removed on the system: Qt reads the system's
// fonts again, and the bundled faces stay registered. False as registerFonts().
bool reloadSystemFonts();

} // namespace app_assets
