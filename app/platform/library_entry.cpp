#include "platform/library_entry.h"

#include <map>

#include <QDir>
#include <QLibrary>

#include "platform/app_assets.h"

namespace platform {

QFunctionPointer libraryEntry(const QString &fileName, const char *entry, QString *error)
{
    // One loader per file, kept for the process's life: the map is never
    // destroyed either, so the loaders stay reachable to the end and no
    // library is touched while the process's statics go.
    static auto &libraries = *new std::map<QString, QLibrary *>;
    QLibrary *&library = libraries[fileName];
    if (!library) {
        library = new QLibrary(QDir(app_assets::libraryFolder()).filePath(fileName));
        library->setLoadHints(QLibrary::PreventUnloadHint);
    }
    const QFunctionPointer found = library->resolve(entry);
    if (!found && error)
        *error = library->errorString();
    return found;
}

} // namespace platform
