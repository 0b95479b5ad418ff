/*
 * Starts the program, pumps its messages and turns the quit message into the exit code. The
 * console is settled first, so that later output has a place to go, and COM is initialised before
 * the window exists. The command line is converted to UTF-8 and stored in the project before the
 * window takes its own copy of it.
 */
#include "host_entry.h"

#include <cstdio>
#include <iostream>

#include "engine/korvane_engine.h"
#include "host_window.h"

ConsoleAction DecideConsole(bool attachedToParent, bool debuggerPresent)
{
    if (attachedToParent)
        return ConsoleAction::attached;
    // A parent's console wins even under a debugger.
    return debuggerPresent ? ConsoleAction::allocate : ConsoleAction::none;
}

void AllocateDebugConsole()
{
    if (!AllocConsole())
        return;
    FILE *reopened = nullptr;
    // A failed reopen of standard output leaves it as it was.
    freopen_s(&reopened, "CONOUT$", "w", stdout);
    // If standard error cannot be reopened, descriptor 2 becomes a duplicate of standard output's.
    if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio(true);
    KorvaneEngineResyncOutputStreams();
}

std::string WideToUtf8(const WCHAR *text)
{
    if (!text)
        return std::string();
    // A count of -1 includes the terminator: "abc" is reported as 4, giving a length of 3.
    const int withTerminator = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    // 0 is a failed query (text that is not UTF-16); 1 is the terminator alone.
    const int length = withTerminator - 1;
    if (length <= 0)
        return std::string();
    const size_t units = std::char_traits<WCHAR>::length(text);
    std::string utf8(static_cast<size_t>(length), '\0');
    // The explicit unit count leaves the terminator out, so exactly `length` bytes are written.
    const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(units), &utf8[0],
                                              length, nullptr, nullptr);
    if (converted == 0)
        return std::string();
    return utf8;
}

std::vector<std::string> ReadCommandLineArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR *list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list)
        return arguments;
    // Entry 0 is the program name.
    for (int i = 1; i < count; ++i)
        arguments.push_back(WideToUtf8(list[i]));
    // The pointers and their texts are one block, so a single call frees both.
    LocalFree(list);
    return arguments;
}

int RunHost()
{
    const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    // The debugger is asked about only when attaching failed.
    if (DecideConsole(attached, !attached && IsDebuggerPresent() != 0) == ConsoleAction::allocate)
        AllocateDebugConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project = MakeEngineProject(HOST_TEXT("data"));
    project.entrypoint_arguments = ReadCommandLineArguments();

    int exitCode = 1;
    {
        HostWindow window(project);
        if (!window.Create(HOST_TEXT("korvane_panel"), Win32Window::Point{10, 10}, Win32Window::Size{1280, 720}))
            return 1;
        window.SetQuitOnClose(true);
        MSG message{};
        while (GetMessageW(&message, nullptr, 0, 0)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The quit's code: 0 after a close, 1 when the panel's start-up failed.
        exitCode = static_cast<int>(message.wParam);
        CoUninitialize();
    }
    return exitCode;
}
