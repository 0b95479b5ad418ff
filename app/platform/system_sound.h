#pragma once

namespace platform {

// The operating system's alert sound.
class SystemSound {
public:
    SystemSound() = default;
    SystemSound(const SystemSound &) = delete;
    SystemSound &operator=(const SystemSound &) = delete;
    virtual ~SystemSound();

    // Plays the standard alert sound once and returns at once.
    virtual void beep() = 0;
};

} // namespace platform
