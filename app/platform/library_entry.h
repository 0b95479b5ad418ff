#pragma once

#include <QFunctionPointer>
#include <QString>

namespace platform {

// The entry point `entry` of a library that the panel loads when it first needs
// it, `fileName` in the folder of the app library. The library is loaded on the
// first call for that file and never unloaded: the code made from it (pages,
// widgets, the web engine's threads) stays in use until the process ends.
// Null, with the loader's reason in `error`, when the library or its entry
// point cannot be loaded; a later call tries again.
QFunctionPointer libraryEntry(const QString &fileName, const char *entry, QString *error = nullptr);

} // namespace platform
