#include "screens/auth/auth_area.h"

#include "screens/auth/login_screen.h"

namespace auth_area {

QWidget *loginScreen(AuthController &auth, QWidget *parent) { return new LoginScreen(auth, parent); }

} // namespace auth_area
