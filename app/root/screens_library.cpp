#include "root/screens_library.h"

#include "platform/library_entry.h"

using namespace Qt::StringLiterals;

namespace screens_library {
namespace {

using CreateShell = QWidget *(*)(AppServices *, QWidget *);

// Name of the library's one entry point (see screens/shell/shell_entry.cpp).
constexpr const char *entryName = "korvane_create_shell";

} // namespace

QWidget *createShell(AppServices &services, QWidget *parent, QString *error)
{
    const auto create = reinterpret_cast<CreateShell>(platform::libraryEntry(u"screens.so"_s, entryName, error));
    return create ? create(&services, parent) : nullptr;
}

} // namespace screens_library
