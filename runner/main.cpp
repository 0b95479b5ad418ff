// The host program korvane_panel: a Windows GUI program that runs the panel's
// engine in its window.
#include "host_entry.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return RunHost(); }
