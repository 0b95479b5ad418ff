#pragma once

// The shell area (the shell with its sidebar, the dashboard, the sync page and
// the sections' pages) as the rest of the screens sees it: the shell that the
// root shows to a signed-in administrator. The root reaches it through the
// screens library's entry point (screens_library.h), not this header. Nothing
// outside the area includes another of its headers.
#include "screens/shell/app_shell.h"
