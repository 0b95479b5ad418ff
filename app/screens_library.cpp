/*
 * Looks up the shell's factory function in the screens library by name on first use, then calls it
 * to build the widget.
 */
#include "screens_library.h"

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
    // Kept across calls once found; a failed lookup leaves it null, so the next call tries again.
    static CreateShell create = nullptr;
    if (!create) {
        create = reinterpret_cast<CreateShell>(platform::libraryEntry(u"screens.so"_s, entryName, error));
        if (!create)
            return nullptr;
    }
    return create(&services, parent);
}

} // namespace screens_library
