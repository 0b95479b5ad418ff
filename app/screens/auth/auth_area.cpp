/*
 * Creates the login screen behind a plain QWidget pointer.
 */
#include "screens/auth/auth_area.h"

#include "screens/auth/login_screen.h"

namespace auth {

QWidget *loginScreen(AuthController &auth, QWidget *parent) { return new LoginScreen(auth, parent); }

} // namespace auth
