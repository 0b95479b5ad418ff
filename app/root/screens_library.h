#pragma once

#include <QString>

class AppServices;
class QWidget;

// The shell and every page it opens (the areas of screens/ but the sign-in, and
// the chart widgets with Qt Charts) live in a library of their own beside the
// panel's, screens.so: the sign-in screen, which every start draws first, needs
// none of them, and loading and binding them held up that first frame. The
// library is loaded when the root first shows the shell and stays loaded.
namespace screens_library {

// A new shell over the services, or nothing with the reason in `error` (for
// the log, not the user) when the library or its entry point cannot be loaded.
QWidget *createShell(AppServices &services, QWidget *parent, QString *error = nullptr);

} // namespace screens_library
