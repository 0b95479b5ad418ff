/*
 * Defines the destructor out of line, giving the abstract class's vtable one home.
 */
#include "platform/system_sound.h"

namespace platform {

SystemSound::~SystemSound() = default;

} // namespace platform
