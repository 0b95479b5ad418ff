#pragma once

#include "platform/system_sound.h"

// Counts the alert sounds instead of playing them.
class CountingSystemSound final : public platform::SystemSound {
public:
    void beep() override { ++beeps; }
    int beeps = 0;
};
