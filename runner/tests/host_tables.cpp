// The host's decisions as tables, in plain C++ so that the same program runs
// on Linux over the Windows layer and on Windows (or Wine) over the system:
// DPI scaling, UTF-16 to UTF-8, the command line, the console, the title-bar
// theme and the window class's registration. Prints "N passed, N failed" and
// exits non-zero on a failure.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_entry.h"
#include "win32_window.h"

#if !defined(_WIN32)
#include "windows_layer_testing.h"
#endif

namespace {

// Shared by all the tables through check(); main prints both and derives the exit status from the
// failures.
int passed = 0;
int failed = 0;

// A failure is counted and printed but does not stop the run, so one run reports every failing
// row.
void check(bool ok, const std::string &what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

void dpiTable()
{
    struct Row {
        UINT dpi;
        int x, y;
        ScaledWindowRect expected;
    };
    // Scaling is by dpi / 96 and drops the fraction: at 168, 10 * 1.75 = 17.5 becomes 17. Negative
    // positions go toward zero, so at 120, -12.5 becomes -12 and -3.75 becomes -3. A dpi of 0
    // counts as 96.
    const Row rows[] = {
        {96, 10, 10, {10, 10, 1280, 720}},    {120, 10, 10, {12, 12, 1600, 900}},
        {144, 10, 10, {15, 15, 1920, 1080}},  {168, 10, 10, {17, 17, 2240, 1260}},
        {0, 10, 10, {10, 10, 1280, 720}},     {120, -10, -3, {-12, -3, 1600, 900}},
    };
    for (const Row &row : rows) {
        const ScaledWindowRect got = ScaleToDpi(row.x, row.y, 1280, 720, row.dpi);
        check(got.x == row.expected.x && got.y == row.expected.y && got.width == row.expected.width
                  && got.height == row.expected.height,
              "dpi " + std::to_string(row.dpi) + " at " + std::to_string(row.x));
    }
}

void utf8Table()
{
    struct Row {
        const char *name;
        std::basic_string<WCHAR> text;
        std::string expected;
    };
    // One unpaired surrogate empties the whole result, not just its own character. The valid pair
    // D83D DE00 is U+1F600, four bytes in UTF-8. Its literal is split before "b" because b is a
    // hex digit and would otherwise be read as part of the last escape.
    const std::vector<Row> rows = {
        {"ascii", HOST_TEXT("--flag=1"), "--flag=1"},
        {"arabic", {WCHAR(0x0643), WCHAR(0x0648)}, "\xd9\x83\xd9\x88"},
        {"swapped pair", {WCHAR(0xDE00), WCHAR(0xD83D)}, ""},
        {"pair", {WCHAR('a'), WCHAR(0xD83D), WCHAR(0xDE00), WCHAR('b')}, "a\xf0\x9f\x98\x80" "b"},
        {"lone high first", {WCHAR(0xD83D), WCHAR('a')}, ""},
        {"lone high last", {WCHAR('a'), WCHAR(0xD83D)}, ""},
        {"lone low inside", {WCHAR('a'), WCHAR(0xDE00), WCHAR('b')}, ""},
        {"empty", {}, ""},
    };
    for (const Row &row : rows)
        check(WideToUtf8(row.text.c_str()) == row.expected, std::string("utf8 ") + row.name);
    // A null pointer is a case apart from the empty text in the table, which still has a
    // terminator.
    check(WideToUtf8(nullptr).empty(), "utf8 null");
}

// Covers all four combinations of the two inputs.
void consoleTable()
{
    check(DecideConsole(true, false) == ConsoleAction::attached, "console: prompt");
    check(DecideConsole(true, true) == ConsoleAction::attached, "console: prompt under a debugger");
    check(DecideConsole(false, false) == ConsoleAction::none, "console: desktop");
    check(DecideConsole(false, true) == ConsoleAction::allocate, "console: debugger alone");
}

void themeTable()
{
    // A failed read gives no answer at all, which differs from an answer of FALSE. After a
    // successful read 0 means dark, and the other values tried mean light.
    check(!TitleBarDarkMode(ERROR_FILE_NOT_FOUND, 0).has_value(), "theme absent");
    check(!TitleBarDarkMode(ERROR_UNSUPPORTED_TYPE, 0).has_value(), "theme of another type");
    check(TitleBarDarkMode(ERROR_SUCCESS, 0) == TRUE, "theme 0 dark");
    check(TitleBarDarkMode(ERROR_SUCCESS, 1) == FALSE, "theme 1 light");
    check(TitleBarDarkMode(ERROR_SUCCESS, 2) == FALSE, "theme 2 light");
}

void argumentsTable(const std::vector<std::string> &expectedOnWindows)
{
#if defined(_WIN32)
    // The program's own command line, as the test run gave it.
    check(ReadCommandLineArguments() == expectedOnWindows, "arguments of this run");
#else
    (void)expectedOnWindows;
    struct Row {
        const char *name;
        std::u16string line;
        std::vector<std::string> expected;
    };
    // In the third row the line itself reads p a\"b "c\\". One backslash before a quote makes the
    // quote literal, giving a"b; two before the closing quote give one backslash and still close
    // it, giving c\. In the last row the middle argument becomes empty instead of moving b
    // forward.
    const std::vector<Row> rows = {
        {"none", u"\"C:\\Program Files\\korvane_panel.exe\"", {}},
        {"quoted", u"p one \"two words\"", {"one", "two words"}},
        {"escaped quote", u"p a\\\"b \"c\\\\\"", {"a\"b", "c\\"}},
        {"lone surrogate keeps its place", std::u16string(u"p a x") + char16_t(0xD800) + u" b", {"a", "", "b"}},
    };
    for (const Row &row : rows) {
        // Clears the call log so that the count below belongs to this row alone. It also forgets
        // the command line, so the line has to be set afterwards.
        win32_layer::reset();
        win32_layer::setCommandLine(row.line);
        check(ReadCommandLineArguments() == row.expected, std::string("arguments ") + row.name);
        check(win32_layer::callCount("LocalFree") == 1, std::string("arguments freed ") + row.name);
    }
    // No list at all: the application starts with no arguments.
    win32_layer::reset();
    win32_layer::setCommandLine(u"p a b");
    win32_layer::answers().argvFails = true;
    // With no list there is nothing to free, so LocalFree must not be called either.
    check(ReadCommandLineArguments().empty() && win32_layer::callCount("LocalFree") == 0, "arguments without a list");
    // Puts the failing answer back to its default, since the window table that follows uses the
    // same layer.
    win32_layer::reset();
#endif
}

// Adds nothing to the base window, so the registration can be tested without an engine.
class PlainWindow : public Win32Window {};

void classTable()
{
    {
        // Both windows share one class registration. Closing the first must leave it in place, and
        // the end of this scope destroys the second, which must remove it.
        PlainWindow first;
        PlainWindow second;
        check(first.Create(HOST_TEXT("a"), {10, 10}, {200, 100}), "class: first window");
        check(second.Create(HOST_TEXT("b"), {40, 40}, {200, 100}), "class: second window");
        check(WindowClassRegistration::Get().registered(), "class: registered");
        first.Destroy();
        check(IsWindow(second.GetHandle()) != 0, "class: second window stays");
    }
    check(Win32Window::LiveCount() == 0, "class: no window left");
    check(!WindowClassRegistration::Get().registered(), "class: unregistered with the last window");
    // A fresh window after the class has gone shows that registration is not a one-time step.
    PlainWindow later;
    check(later.Create(HOST_TEXT("c"), {10, 10}, {200, 100}), "class: a later Create registers again");
}

} // namespace

int main(int argc, char **argv)
{
    // The program name is left out, to match what ReadCommandLineArguments returns.
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i)
        given.push_back(argv[i]);
    dpiTable();
    utf8Table();
    consoleTable();
    themeTable();
    argumentsTable(given);
    classTable();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
