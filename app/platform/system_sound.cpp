#include "platform/system_sound.h"

#include <QApplication>

namespace platform {

SystemSound::~SystemSound() = default;

void ApplicationSystemSound::beep()
{
    QApplication::beep();
}

} // namespace platform
