// The screens library's one entry point, looked up by name when the library is
// loaded (see screens_library.cpp): the shell, with every page it opens.
#include "screens/shell/shell_area.h"

extern "C" Q_DECL_EXPORT QWidget *korvane_create_shell(AppServices *services, QWidget *parent)
{
    return services ? new AppShell(*services, parent) : nullptr;
}
