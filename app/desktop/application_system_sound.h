#pragma once

#include "platform/system_sound.h"

namespace platform {

// QApplication::beep: the desktop's own alert sound (silent where it has none).
class ApplicationSystemSound : public SystemSound {
public:
    void beep() override;
};

} // namespace platform
