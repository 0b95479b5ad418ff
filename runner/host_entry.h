// The host program's start-up and shutdown around its message loop.
#pragma once

#include <string>
#include <vector>

#include "win32_api.h"

// What the console step does: attach to the parent's console when there is
// one; else open a console of its own only under a debugger.
enum class ConsoleAction { attached, allocate, none };
ConsoleAction DecideConsole(bool attachedToParent, bool debuggerPresent);

// Gives the process a new console and points standard output and error at it.
void AllocateDebugConsole();

// Every command-line argument after the program name, as UTF-8; an argument
// that is not valid UTF-16 becomes an empty string in its place.
std::vector<std::string> ReadCommandLineArguments();

// One NUL-terminated UTF-16 text as UTF-8; the empty string for a null text
// or text that is not valid UTF-16 (an unpaired surrogate).
std::string WideToUtf8(const WCHAR *text);

// The whole program: console, COM, project, window, loop, teardown. Returns
// the exit code: the WM_QUIT's code after the loop, 1 when the window or the
// engine could not be made.
int RunHost();
