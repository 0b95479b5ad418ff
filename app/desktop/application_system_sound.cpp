/*
 * Passes the alert on to QApplication's static beep().
 */
#include "desktop/application_system_sound.h"

#include <QApplication>

namespace platform {

void ApplicationSystemSound::beep()
{
    QApplication::beep();
}

} // namespace platform
