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

// QApplication::beep: the desktop's own alert sound (silent where it has none).
class ApplicationSystemSound : public SystemSound {
public:
    void beep() override;
};

} // namespace platform
