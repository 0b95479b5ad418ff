#include "screens_library.h"

#include <QDir>
#include <QLibrary>

#include "platform/app_assets.h"

using namespace Qt::StringLiterals;

namespace screens_library {
namespace {

using CreateShell = QWidget *(*)(AppServices *, QWidget *);

// Name of the library's one entry point (see screens/shell/shell_entry.cpp).
constexpr const char *entryName = "korvane_create_shell";

} // namespace

QWidget *createShell(AppServices &services, QWidget *parent, QString *error)
{
    // Never unloaded: its widgets' classes must outlive every widget made from them.
    static QLibrary *library = nullptr;
    static CreateShell create = nullptr;
    if (!create) {
        if (!library) {
            library = new QLibrary(QDir(app_assets::libraryFolder()).filePath(u"screens.so"_s));
            library->setLoadHints(QLibrary::PreventUnloadHint);
        }
        create = reinterpret_cast<CreateShell>(library->resolve(entryName));
        if (!create) {
            if (error)
                *error = library->errorString();
            return nullptr;
        }
    }
    return create(&services, parent);
}

} // namespace screens_library
