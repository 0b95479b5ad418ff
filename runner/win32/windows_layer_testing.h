// What the tests of the host set and read in the Windows layer: the answers of
// the console and COM calls, the registry's values, the command line, and the
// log of the calls that leave no other trace.
#pragma once

#include <string>
#include <vector>

#include "windows_layer.h"

class QWidget;

namespace win32_layer {

struct ConsoleAnswers {
    BOOL attach = FALSE;        // AttachConsole
    BOOL debugger = FALSE;      // IsDebuggerPresent
    BOOL alloc = TRUE;          // AllocConsole
    errno_t reopenOut = 0;      // freopen_s on standard output
    errno_t reopenErr = 0;      // freopen_s on standard error
    bool argvFails = false;     // CommandLineToArgvW returns null
};

// Back to a fresh process's state: no calls logged, an empty registry, the
// default answers, the program's own command line.
void reset();

ConsoleAnswers &answers();

// Every call of the console, COM, registry, DWM, library, class, show, parent,
// focus and quit functions, in order, as one line each ("AttachConsole -1",
// "DwmSetWindowAttribute 20 1", "PostQuitMessage 0", ...).
std::vector<std::string> &calls();
// How many logged lines start with `prefix`.
int callCount(const std::string &prefix);

void setCommandLine(const std::u16string &commandLine);

void setRegistryDword(HKEY root, const std::u16string &subKey, const std::u16string &name, DWORD value);
void setRegistryString(HKEY root, const std::u16string &subKey, const std::u16string &name, const std::u16string &value);

bool classRegistered(const std::u16string &className);
// The widget behind a window handle (a window of this layer or any native Qt widget).
QWidget *widget(HWND window);
// Messages posted and not yet taken by GetMessageW.
int queuedMessages();

// The program's own main() hands its arguments over before wWinMain and ends
// the layer after it.
void startProgram(int argc, char **argv);
void endProgram();

} // namespace win32_layer
