/*
 * Passes the URL straight to Qt's desktop services and returns their answer unchanged.
 */
#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace platform {

bool QtUrlLauncher::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace platform
