#pragma once

// The shell area (the shell with its sidebar, the dashboard, the sign-in, the
// sync page and the sections' pages) as the rest of the app sees it: the
// sign-in screen and the shell that the root shows in turn. Nothing outside
// the area includes another of its headers.
#include "screens/auth/login_screen.h"
#include "screens/shell/app_shell.h"
