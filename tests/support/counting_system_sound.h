#pragma once

#include "platform/system_sound.h"

// Counts the alert sounds instead of playing them.
class CountingSystemSound : public platform::SystemSound {
public:
    void beep() override { ++m_beeps; }
    int beeps() const { return m_beeps; }

private:
    int m_beeps = 0;
};
