#pragma once

// The sign-in area as the rest of the app sees it: the sign-in screen that the
// root shows while nobody is signed in. It is built into the panel's own
// library, so that the first screen of a start needs nothing of the screens
// library (screens_library.h).
#include "screens/auth/login_screen.h"
