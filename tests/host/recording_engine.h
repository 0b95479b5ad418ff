// An engine for the host's tests: it implements the engine's C interface,
// writes each call into the Windows layer's call log (so one log holds the
// host's and the engine's steps in order), and does what a test scripts.
#pragma once

#include <cstdint>

class QWidget;

namespace recording_engine {

struct Script {
    bool failEngine = false;            // KorvaneEngineCreate returns null
    bool failViewController = false;    // KorvaneViewControllerCreate returns null
    unsigned handledMessage = 0;        // the top-level procedure handles this message ...
    intptr_t handledResult = 0;         // ... with this result
    uint32_t dpi = 0;                   // 0: 96 x the screen's device pixel ratio
};

Script &script();
void reset();
// The view of the live view controller, if any.
QWidget *view();
// Arguments the engine was created with.
int argumentCount();

} // namespace recording_engine
