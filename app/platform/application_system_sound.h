#pragma once

#include "platform/system_sound.h"

namespace platform {

// The alert sound of the windowing system, through the application object.
// Needs a QApplication while beep() runs.
class ApplicationSystemSound final : public SystemSound {
public:
    void beep() override;
};

}
