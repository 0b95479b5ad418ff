// The C entry point where Windows has none: it hands the command line to the
// layer, runs the host's wWinMain and ends the layer.
#include "windows_layer.h"
#include "windows_layer_testing.h"

int main(int argc, char **argv)
{
    win32_layer::startProgram(argc, argv);
    const int code = wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWDEFAULT);
    win32_layer::endProgram();
    return code;
}
