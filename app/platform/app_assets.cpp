#include "platform/app_assets.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>

namespace app_assets {
namespace {

QString libraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&libraryFolder), &info) != 0 && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QDir::currentPath();
}

} // namespace

QString root()
{
    static const QString folder = [] {
        const QByteArray overridden = qgetenv("KORVANE_ASSETS_DIR");
        if (!overridden.isEmpty())
            return QDir(QString::fromLocal8Bit(overridden)).absolutePath();
        return libraryFolder() + QStringLiteral("/assets");
    }();
    return folder;
}

QString path(const QString &relative)
{
    return root() + QLatin1Char('/') + relative;
}

bool registerFonts()
{
    static const bool loaded = [] {
        const int regular = QFontDatabase::addApplicationFont(path(QStringLiteral("fonts/IBMPlexSansArabic-Regular.ttf")));
        const int bold = QFontDatabase::addApplicationFont(path(QStringLiteral("fonts/IBMPlexSansArabic-Bold.ttf")));
        return regular >= 0 && bold >= 0;
    }();
    return loaded;
}

QString fontFamily()
{
    return QStringLiteral("IBM Plex Sans Arabic");
}

} // namespace app_assets
