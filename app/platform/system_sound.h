#pragma once

namespace platform {

// The operating system's standard alert sound. beep() returns at once; it
// never fails (where no sound can be played, nothing is heard).
class SystemSound {
public:
    virtual ~SystemSound() = default;
    virtual void beep() = 0;
};

}
