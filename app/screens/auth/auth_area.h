#pragma once

class AuthController;
class QWidget;

// The sign-in area as the rest of the app sees it: the sign-in screen that the
// root shows while nobody is signed in. It is built into the panel's own
// library, so that the first screen of a start needs nothing of the screens
// library (screens_library.h). The screen's class stays inside the area.
namespace auth {

// The sign-in screen over the session's controller, which must outlive it.
QWidget *loginScreen(AuthController &auth, QWidget *parent = nullptr);

} // namespace auth
