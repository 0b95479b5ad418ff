// The Windows layer on Qt: see windows_layer.h.
#include "windows_layer.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "windows_layer_testing.h"

namespace {

// CreateWindowExW copies the procedure into each window, so this entry is consulted only while a
// window is being made.
struct ClassEntry {
    std::u16string name;
    WNDPROC proc = nullptr;
};

// The QPointer turns null when Qt deletes the widget, for instance together with its parent, so
// the entry can outlast the widget. `destroying` is set for the time the final messages are being
// delivered.
struct WindowEntry {
    QPointer<QWidget> widget;
    std::u16string className;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    bool destroying = false;
};

// The bytes are kept as a reader will receive them; a string set through setRegistryString
// includes its terminator.
struct RegistryValue {
    DWORD type = 0;
    std::vector<BYTE> bytes;
};

using RegistryKey = std::tuple<ULONG_PTR, std::u16string, std::u16string>;

class WindowEvents;

// The whole state of the layer, kept in one object so that the Windows calls, the Qt event filter
// and the tests see the same windows, queue and log.
struct Layer {
    std::vector<ClassEntry> classes;
    std::map<HWND, WindowEntry> windows;
    // Native widgets that are not windows of the layer (the engine's view),
    // by the handle they were first seen with: Qt may give a widget another
    // native id when it is moved under a new parent.
    std::map<HWND, QPointer<QWidget>> foreign;
    // Posted messages in order of arrival. A quit takes its turn behind those already waiting.
    std::deque<MSG> queue;
    // Points at the loop on GetMessageW's stack while that call is waiting and is null otherwise.
    QEventLoop *waiting = nullptr;
    // One line for each logged call, with its main arguments. The tests search these lines, so
    // their wording matters.
    std::vector<std::string> calls;
    std::map<RegistryKey, RegistryValue> registry;
    win32_layer::ConsoleAnswers answers;
    std::u16string commandLine;
    bool commandLineSet = false;
    std::u16string programCommandLine;
    DWORD lastError = 0;
    int argc = 0;
    char **argv = nullptr;
    QApplication *ownApp = nullptr;
    WindowEvents *events = nullptr;
    // Above zero while a Qt event is being turned into a message; DestroyWindow reads it to choose
    // how to delete the widget.
    int eventDepth = 0;
};

// Built on first use, so a call made during static initialisation also finds a complete object.
Layer &layer()
{
    static Layer instance;
    return instance;
}

void log(std::string line) { layer().calls.push_back(std::move(line)); }

std::string narrow(const std::u16string &text) { return QString::fromStdU16String(text).toStdString(); }

// Building a string from a null pointer is undefined, so null becomes the empty string here.
std::u16string wide(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// The QApplication is made by the first call that needs Qt; the engine adopts it.
void ensureQt()
{
    // An application made elsewhere is used as it is and not recorded in `ownApp`, so endProgram
    // leaves it alone.
    if (QCoreApplication::instance())
        return;
    Layer &l = layer();
    static int fallbackArgc = 1;
    static char fallbackName[] = "korvane_panel";
    static char *fallbackArgv[] = {fallbackName, nullptr};
    if (l.argv)
        l.ownApp = new QApplication(l.argc, l.argv);
    else
        l.ownApp = new QApplication(fallbackArgc, fallbackArgv);
    // Windows end the loop by WM_QUIT alone, never by Qt's last-window rule.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

// Finds the widget behind a handle: the layer's windows first, then the foreign widgets already
// seen, then Qt itself. A known handle whose widget has been deleted gives null.
QWidget *widgetOf(HWND window)
{
    if (!window)
        return nullptr;
    Layer &l = layer();
    if (auto it = l.windows.find(window); it != l.windows.end())
        return it->second.widget;
    if (auto it = l.foreign.find(window); it != l.foreign.end())
        return it->second;
    // Before there is an application there are no widgets to search.
    if (!QCoreApplication::instance())
        return nullptr;
    QWidget *found = QWidget::find(reinterpret_cast<WId>(window));
    // Remembered under the handle the caller used, so the same handle goes on working if Qt
    // changes the native id.
    if (found)
        l.foreign[window] = found;
    return found;
}

// The way back from widgetOf. Recorded handles are preferred to winId(), which may have changed
// since and which creates a native window for a widget that has none.
HWND handleOf(QWidget *widget)
{
    if (!widget)
        return nullptr;
    for (const auto &[handle, entry] : layer().windows)
        if (entry.widget == widget)
            return handle;
    for (const auto &[handle, pointer] : layer().foreign)
        if (pointer == widget)
            return handle;
    return reinterpret_cast<HWND>(widget->winId());
}

// Prefers the ratio of the real window, then that of the screen, and falls back to 1.0. A null
// widget is measured by the primary screen.
double ratioOf(QWidget *widget)
{
    if (widget && widget->window()->windowHandle())
        return widget->window()->windowHandle()->devicePixelRatio();
    if (QScreen *screen = widget ? widget->screen() : QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 1.0;
}

// Both directions round to the nearest pixel, so a round trip can move by one: at ratio 1.5, 10
// physical is 6.67, taken as 7 logical, which is 10.5 and goes back to 11.
int toLogical(int physical, double ratio) { return static_cast<int>(std::lround(physical / ratio)); }
LONG toPhysical(int logical, double ratio) { return static_cast<LONG>(std::lround(logical * ratio)); }

// A ratio of 1.0 is 96 dpi and 1.25 is 120.
UINT dpiOf(double ratio) { return static_cast<UINT>(std::lround(96.0 * ratio)); }

// Calls the window procedure directly, without the queue. An unknown window answers 0. The
// procedure may destroy the window and erase its entry, so the iterator must not be used after the
// call.
LRESULT deliver(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Layer &l = layer();
    auto it = l.windows.find(window);
    if (it == l.windows.end() || !it->second.proc)
        return 0;
    return it->second.proc(window, message, wparam, lparam);
}

// Ends the wait in GetMessageW so that it looks at the queue again. With no wait in progress
// nothing is needed, since the queue is checked before waiting.
void wake()
{
    if (layer().waiting)
        layer().waiting->quit();
}

// Qt's events of a layer window, turned into the messages Windows would send.
class WindowEvents : public QObject {
public:
    // Returning true keeps the event from the widget; false lets Qt handle it as usual after the
    // message has been delivered.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Only top-level widgets are translated; a layer window placed inside another one gets no
        // messages from here.
        if (!widget || !widget->isWindow())
            return false;
        HWND handle = nullptr;
        // The event names only the widget, so its handle is found by searching the windows.
        for (const auto &[h, entry] : layer().windows)
            if (entry.widget == widget)
                handle = h;
        if (!handle)
            return false;
        // The destructor lowers the count on every way out of the switch, so an early return
        // cannot leave it raised.
        struct Depth {
            Depth() { ++layer().eventDepth; }
            ~Depth() { --layer().eventDepth; }
        } depth;
        const double ratio = ratioOf(widget);
        switch (event->type()) {
        case QEvent::Resize: {
            // The message carries physical pixels, width in the low word and height in the high
            // one: 800 by 600 logical at ratio 1.5 is sent as 1200 by 900.
            const LONG width = toPhysical(widget->width(), ratio);
            const LONG height = toPhysical(widget->height(), ratio);
            deliver(handle, WM_SIZE, SIZE_RESTORED, MAKELONG(width, height));
            return false;
        }
        case QEvent::Close:
            // Windows asks the window; its procedure decides whether it goes.
            event->ignore();
            // Posted, not delivered, so the procedure runs from the message loop after this event
            // has finished. Ignoring the event and returning true keep Qt from closing the widget
            // itself.
            PostMessageW(handle, WM_CLOSE, 0, 0);
            return true;
        case QEvent::WindowActivate:
            deliver(handle, WM_ACTIVATE, WA_ACTIVE, 0);
            return false;
        case QEvent::WindowDeactivate:
            deliver(handle, WM_ACTIVATE, WA_INACTIVE, 0);
            return false;
        default:
            return false;
        }
    }
};

// Reports a move to another screen as WM_DPICHANGED. It needs the native window to exist already,
// which the winId() call in CreateWindowExW brings about.
void watchScreen(HWND handle, QWidget *widget)
{
    QWindow *window = widget->windowHandle();
    if (!window)
        return;
    // The widget is also the context of the connection, so Qt drops the connection with the widget
    // and the captured pointer is not used after that.
    QObject::connect(window, &QWindow::screenChanged, widget, [handle, widget](QScreen *screen) {
        if (!screen)
            return;
        const double ratio = screen->devicePixelRatio();
        const QRect geometry = widget->geometry();
        // The right and bottom edges are left + width and top + height, because QRect::right() and
        // bottom() are one less. The rectangle lives on the stack, which is enough because
        // deliver() returns only after the procedure has finished.
        RECT suggested{toPhysical(geometry.left(), ratio), toPhysical(geometry.top(), ratio),
                       toPhysical(geometry.left() + geometry.width(), ratio),
                       toPhysical(geometry.top() + geometry.height(), ratio)};
        const UINT dpi = dpiOf(ratio);
        deliver(handle, WM_DPICHANGED, static_cast<WPARAM>(MAKELONG(dpi, dpi)), reinterpret_cast<LPARAM>(&suggested));
    });
}

// Windows' rules for splitting a command line (those of CommandLineToArgvW).
std::vector<std::u16string> splitCommandLine(const std::u16string &line)
{
    // The program name comes first and has rules of its own; the loop after it takes one argument
    // a round.
    std::vector<std::u16string> arguments;
    size_t i = 0;
    const size_t n = line.size();
    // The program name: quotes group, backslashes are plain.
    {
        std::u16string name;
        bool quoted = false;
        for (; i < n; ++i) {
            const char16_t c = line[i];
            if (c == u'"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && (c == u' ' || c == u'\t'))
                break;
            name.push_back(c);
        }
        // Added even when empty, so the result has an entry 0 for an empty line too.
        arguments.push_back(name);
    }
    while (i < n) {
        while (i < n && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        // Blanks at the end of the line do not make an extra argument.
        if (i >= n)
            break;
        std::u16string argument;
        bool quoted = false;
        while (i < n) {
            const char16_t c = line[i];
            // Backslashes are special only in front of a quote, so the whole run is counted before
            // deciding.
            if (c == u'\\') {
                size_t slashes = 0;
                while (i < n && line[i] == u'\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == u'"') {
                    // Each pair gives one backslash, and an odd one left over makes the quote
                    // literal: three backslashes and a quote give one backslash and a quote.
                    argument.append(slashes / 2, u'\\');
                    if (slashes % 2 == 1) {
                        argument.push_back(u'"');
                        ++i;
                    }
                } else {
                    argument.append(slashes, u'\\');
                }
                // After an even run the quote has not been consumed; the next round treats it as
                // an opening or closing quote.
                continue;
            }
            if (c == u'"') {
                // Inside quotes a doubled quote stands for one and the quoting goes on, so "a""b"
                // is read as a"b.
                if (quoted && i + 1 < n && line[i + 1] == u'"') {
                    argument.push_back(u'"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (c == u' ' || c == u'\t'))
                break;
            argument.push_back(c);
            ++i;
        }
        // Reached for a bare pair of quotes as well, which gives an empty argument.
        arguments.push_back(argument);
    }
    return arguments;
}

// One argument written so that splitCommandLine reads it back as it was.
std::u16string quoteArgument(const std::u16string &argument)
{
    // An empty argument has to be quoted, or it would vanish among the blanks.
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos)
        return argument;
    std::u16string out = u"\"";
    // Backslashes are held back until the next character shows whether they need doubling.
    size_t slashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++slashes;
            continue;
        }
        if (c == u'"') {
            // Doubled for the backslashes themselves, plus one for the quote: a backslash followed
            // by a quote is written as three backslashes and a quote.
            out.append(slashes * 2 + 1, u'\\');
            out.push_back(u'"');
        } else {
            out.append(slashes, u'\\');
            out.push_back(c);
        }
        slashes = 0;
    }
    // The closing quote follows, so trailing backslashes are doubled too. Otherwise the last one
    // would turn that quote into text.
    out.append(slashes * 2, u'\\');
    out.push_back(u'"');
    return out;
}

// Handed out by GetProcAddress; the log line shows that the caller found it and called it.
BOOL enableNonClientDpiScalingStandIn(HWND)
{
    log("EnableNonClientDpiScaling");
    return TRUE;
}

// Only the addresses of these are used, as distinct non-null handles. Their contents are not read.
char moduleToken;
char user32Token;
char iconToken;
char cursorToken;

} // namespace

// --- kernel32 ---------------------------------------------------------------

BOOL AttachConsole(DWORD processId)
{
    // Logged before answering, so an attempt that fails is recorded as well. The answer is
    // whatever `answers` holds.
    log("AttachConsole " + std::to_string(static_cast<int>(processId)));
    return layer().answers.attach;
}

BOOL AllocConsole()
{
    log("AllocConsole");
    return layer().answers.alloc;
}

BOOL IsDebuggerPresent() { return layer().answers.debugger; }

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    // Only the program itself, asked for with a null name, has a module here.
    return moduleName ? nullptr : reinterpret_cast<HMODULE>(&moduleToken);
}

HMODULE LoadLibraryExW(LPCWSTR fileName, void *, DWORD flags)
{
    const std::u16string name = wide(fileName);
    log("LoadLibraryExW " + narrow(name) + " " + std::to_string(flags));
    QString lower = QString::fromStdU16String(name).toLower();
    // The name is compared without regard to case, and the system-folder flag is required: the
    // same name without it fails like an unknown library.
    if (lower == QStringLiteral("user32.dll") && (flags & LOAD_LIBRARY_SEARCH_SYSTEM32))
        return reinterpret_cast<HMODULE>(&user32Token);
    layer().lastError = ERROR_FILE_NOT_FOUND;
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    // Both the module and the exact procedure name must match; everything else is reported as not
    // found.
    if (module == reinterpret_cast<HMODULE>(&user32Token) && procName
        && std::strcmp(procName, "EnableNonClientDpiScaling") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&enableNonClientDpiScalingStandIn));
    return nullptr;
}

BOOL FreeLibrary(HMODULE module)
{
    log("FreeLibrary");
    return module ? TRUE : FALSE;
}

LPWSTR GetCommandLineW()
{
    Layer &l = layer();
    // Built on the first request, from the program's own arguments or a default name. The pointer
    // returned leads into the layer's string, so it holds until the line is next set or rebuilt.
    if (!l.commandLineSet) {
        l.commandLine = l.programCommandLine.empty() ? u"korvane_panel" : l.programCommandLine;
        l.commandLineSet = true;
    }
    return l.commandLine.data();
}

HLOCAL LocalFree(HLOCAL memory)
{
    log("LocalFree");
    // Matches the malloc in CommandLineToArgvW. A null pointer is accepted and does nothing.
    std::free(memory);
    return nullptr;
}

// Converts UTF-16 to UTF-8 in full first, then either reports the size or copies the result. The
// output is therefore complete or untouched, never cut short.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideText, int wideCount, LPSTR multiByte,
                        int multiByteSize, LPCSTR, LPBOOL usedDefaultChar)
{
    Layer &l = layer();
    // UTF-8 is the one code page supported, and Windows does not allow the used-default flag with
    // it.
    if (codePage != CP_UTF8 || !wideText || wideCount == 0 || multiByteSize < 0 || usedDefaultChar) {
        l.lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    size_t count = 0;
    // A negative count means text up to its terminator; a positive one is taken literally and adds
    // no terminator.
    if (wideCount < 0) {
        while (wideText[count] != 0)
            ++count;
        ++count;   // the terminator is converted too
    } else {
        count = static_cast<size_t>(wideCount);
    }
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        char32_t code = wideText[i];
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // Checking i + 1 first keeps a high surrogate at the end from reading past the text.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && wideText[i + 1] >= 0xDC00 && wideText[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (wideText[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // With the flag one lone surrogate fails the whole call; without it that unit becomes
            // U+FFFD and the conversion goes on.
            if (flags & WC_ERR_INVALID_CHARS) {
                l.lastError = ERROR_NO_UNICODE_TRANSLATION;
                return 0;
            }
            code = 0xFFFD;
        }
        // The size of the code decides between one and four bytes, each later byte carrying six
        // bits. U+0643 takes two: 0xC0 | 0x19 = D9 and 0x80 | 0x03 = 83.
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    // A size of 0 is a query: the number of bytes needed is returned and the buffer is not
    // touched, so it may be null.
    if (multiByteSize == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(multiByteSize)) {
        l.lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    std::memcpy(multiByte, out.data(), out.size());
    return static_cast<int>(out.size());
}

DWORD GetLastError() { return layer().lastError; }
void SetLastError(DWORD error) { layer().lastError = error; }

// --- shell32 ----------------------------------------------------------------

LPWSTR *CommandLineToArgvW(LPCWSTR commandLine, int *count)
{
    Layer &l = layer();
    // The test switch fails the same way as a missing argument, so the caller sees an ordinary
    // null list.
    if (!count || !commandLine || l.answers.argvFails) {
        l.lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    const std::vector<std::u16string> arguments = splitCommandLine(commandLine);
    // One block, freed by LocalFree: the pointers, then the texts.
    size_t bytes = (arguments.size() + 1) * sizeof(LPWSTR);
    // Each text is counted with its terminator. With 8-byte pointers "p a" needs 3 * 8 bytes for
    // two pointers and the closing null, plus 4 * 2 for the texts, 32 in all.
    for (const auto &argument : arguments)
        bytes += (argument.size() + 1) * sizeof(WCHAR);
    auto *block = static_cast<char *>(std::malloc(bytes));
    if (!block)
        return nullptr;
    auto **pointers = reinterpret_cast<LPWSTR *>(block);
    // The pointers come first because they need the stricter alignment; the texts may start
    // wherever the pointers end.
    auto *text = reinterpret_cast<WCHAR *>(block + (arguments.size() + 1) * sizeof(LPWSTR));
    for (size_t i = 0; i < arguments.size(); ++i) {
        // `text` moves through the block, so each pointer is stored before the copy advances it.
        pointers[i] = text;
        std::memcpy(text, arguments[i].data(), arguments[i].size() * sizeof(WCHAR));
        text += arguments[i].size();
        *text++ = 0;
    }
    // The closing null is there for callers that walk the list; the count leaves it out.
    pointers[arguments.size()] = nullptr;
    *count = static_cast<int>(arguments.size());
    return pointers;
}

// --- ole32 ------------------------------------------------------------------

HRESULT CoInitializeEx(LPVOID, DWORD coInit)
{
    log("CoInitializeEx " + std::to_string(coInit));
    return S_OK;
}

void CoUninitialize() { log("CoUninitialize"); }

// --- user32 -----------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW *windowClass)
{
    Layer &l = layer();
    if (!windowClass || !windowClass->lpszClassName) {
        l.lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    const std::u16string name = windowClass->lpszClassName;
    // Logged before the duplicate check, so a refused registration shows in the log too.
    log("RegisterClassW " + narrow(name) + " style " + std::to_string(windowClass->style));
    for (const auto &entry : l.classes)
        if (entry.name == name) {
            // The first registration stays as it was; its procedure is not replaced.
            l.lastError = ERROR_CLASS_ALREADY_EXISTS;
            return 0;
        }
    l.classes.push_back({name, windowClass->lpfnWndProc});
    // A non-zero value signals success, and 0 is kept for failure.
    return static_cast<ATOM>(0xC000 + l.classes.size());
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    Layer &l = layer();
    const std::u16string name = wide(className);
    // A class stays while a window of it exists. Each of the three outcomes logs its own text, so
    // a test can tell them apart.
    for (const auto &[handle, entry] : l.windows)
        if (entry.className == name) {
            log("UnregisterClassW " + narrow(name) + " refused");
            l.lastError = ERROR_CLASS_HAS_WINDOWS;
            return FALSE;
        }
    for (auto it = l.classes.begin(); it != l.classes.end(); ++it)
        if (it->name == name) {
            // The iterator is invalid after this, so the function returns without going on with
            // the loop.
            l.classes.erase(it);
            log("UnregisterClassW " + narrow(name));
            return TRUE;
        }
    log("UnregisterClassW " + narrow(name) + " unknown");
    l.lastError = ERROR_CLASS_DOES_NOT_EXIST;
    return FALSE;
}

HICON LoadIconW(HINSTANCE, LPCWSTR iconName)
{
    // The name is logged as a number and not read, since resource names are often small integers
    // carried in the pointer.
    log("LoadIconW " + std::to_string(reinterpret_cast<ULONG_PTR>(iconName)));
    return reinterpret_cast<HICON>(&iconToken);
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR) { return reinterpret_cast<HCURSOR>(&cursorToken); }

// Makes the widget, enters it in the window map and then lets the window procedure accept or
// refuse it, first with WM_NCCREATE and then with WM_CREATE. The window stays hidden until
// ShowWindow.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    ensureQt();
    Layer &l = layer();
    const std::u16string name = wide(className);
    WNDPROC proc = nullptr;
    for (const auto &entry : l.classes)
        if (entry.name == name)
            proc = entry.proc;
    // Checked before any widget is made, so this failure leaves nothing to undo.
    if (!proc) {
        l.lastError = ERROR_CLASS_DOES_NOT_EXIST;
        return nullptr;
    }
    QWidget *parentWidget = widgetOf(parent);
    auto *widget = new QWidget(parentWidget);
    widget->setWindowTitle(QString::fromStdU16String(wide(windowName)));
    // Physical pixels in, logical pixels for Qt, by the screen the origin is on.
    POINT origin{x, y};
    // A monitor handle of this layer is the QScreen pointer itself, so it can be cast back.
    auto *screen = reinterpret_cast<QScreen *>(MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST));
    if (screen && !parentWidget)
        widget->setScreen(screen);
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    // At ratio 1.5 a position of 15 and a width of 1920 become 10 and 1280 for Qt.
    widget->setGeometry(toLogical(x, ratio), toLogical(y, ratio), toLogical(width, ratio), toLogical(height, ratio));
    // Asking for the id makes Qt create the native window, which gives the handle its value and
    // watchScreen a window to watch.
    const HWND handle = reinterpret_cast<HWND>(widget->winId());
    // Must come before the first message: deliver() finds the procedure through this entry, and
    // the procedure may store its user data in it.
    l.windows[handle] = WindowEntry{widget, name, proc, 0, false};
    if (!l.events)
        l.events = new WindowEvents;
    widget->installEventFilter(l.events);
    watchScreen(handle, widget);

    // The structure lists height before width and y before x. `param` comes first and takes the
    // caller's pointer to the window procedure.
    CREATESTRUCTW create{param,  instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    // The two messages refuse in different ways: WM_NCCREATE by answering 0, WM_CREATE by
    // answering -1. In both cases the entry and the widget are removed again.
    if (!deliver(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (deliver(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    return handle;
}

BOOL DestroyWindow(HWND window)
{
    Layer &l = layer();
    auto it = l.windows.find(window);
    // A second call made from inside WM_DESTROY ends here, so the final messages are sent once.
    if (it == l.windows.end() || it->second.destroying) {
        l.lastError = ERROR_INVALID_WINDOW_HANDLE;
        return FALSE;
    }
    log("DestroyWindow");
    it->second.destroying = true;
    // Both messages go out while the entry still exists, so the handlers can read the user data
    // and use the handle.
    deliver(window, WM_DESTROY, 0, 0);
    deliver(window, WM_NCDESTROY, 0, 0);
    // Looked up afresh, since the procedure has run in between. The QPointer copy survives the
    // erase and is null if a handler has already deleted the widget.
    QPointer<QWidget> widget = l.windows[window].widget;
    l.windows.erase(window);
    if (widget) {
        // Taken off before hiding, so the events of the teardown are no longer turned into
        // messages.
        widget->removeEventFilter(l.events);
        widget->hide();
        // Never delete a widget from inside one of its own events.
        if (l.eventDepth > 0)
            widget->deleteLater();
        else
            delete widget.data();
    }
    return TRUE;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM)
{
    log("DefWindowProcW " + std::to_string(message));
    // Two messages have a default that matters: WM_NCCREATE must answer TRUE for creation to go
    // on, and WM_CLOSE destroys the window unless its own procedure kept the message.
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    auto it = layer().windows.find(window);
    // User data is the only slot supported. A return of 0 can mean a failure or an earlier value
    // of 0; the failure also sets the last error.
    if (it == layer().windows.end() || index != GWLP_USERDATA) {
        layer().lastError = ERROR_INVALID_WINDOW_HANDLE;
        return 0;
    }
    const LONG_PTR previous = it->second.userData;
    it->second.userData = value;
    return previous;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    auto it = layer().windows.find(window);
    if (it == layer().windows.end() || index != GWLP_USERDATA)
        return 0;
    return it->second.userData;
}

BOOL ShowWindow(HWND window, int command)
{
    log("ShowWindow " + std::to_string(command));
    QWidget *widget = widgetOf(window);
    if (!widget)
        return FALSE;
    // Read before the change, because the result tells the earlier visibility and not whether the
    // call worked.
    const BOOL wasVisible = widget->isVisible() ? TRUE : FALSE;
    if (command == SW_HIDE)
        widget->hide();
    else if (command == SW_SHOWNORMAL && widget->isWindow())
        widget->showNormal();
    else
        widget->show();
    return wasVisible;
}

// Also true for a foreign widget such as the engine's view, not only for the layer's own windows.
BOOL IsWindow(HWND window) { return widgetOf(window) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND window)
{
    QWidget *widget = widgetOf(window);
    return widget && widget->isVisible() ? TRUE : FALSE;
}

HWND SetParent(HWND child, HWND newParent)
{
    log("SetParent");
    QWidget *widget = widgetOf(child);
    QWidget *parent = widgetOf(newParent);
    // A null new parent is allowed and makes the widget top-level. A parent that was given but
    // cannot be found is an error, and nothing is changed.
    if (!widget || (newParent && !parent)) {
        layer().lastError = ERROR_INVALID_WINDOW_HANDLE;
        return nullptr;
    }
    // Taken before the move, after which the old parent could no longer be asked for.
    const HWND previous = handleOf(widget->parentWidget());
    widget->setParent(parent);
    // A window keeps its visibility across a new parent; Qt hides it.
    widget->show();
    return previous;
}

HWND GetParent(HWND window)
{
    QWidget *widget = widgetOf(window);
    return widget ? handleOf(widget->parentWidget()) : nullptr;
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    QWidget *widget = widgetOf(window);
    if (!widget || !rect)
        return FALSE;
    // Qt measures in logical pixels and callers expect physical ones. The rectangle starts at 0,
    // 0, so its right and bottom are the width and height.
    const double ratio = ratioOf(widget);
    *rect = RECT{0, 0, toPhysical(widget->width(), ratio), toPhysical(widget->height(), ratio)};
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    log("MoveWindow " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " "
        + std::to_string(height));
    QWidget *widget = widgetOf(window);
    if (!widget)
        return FALSE;
    const double ratio = ratioOf(widget);
    // For a child the position counts from its parent's corner, for a top-level window from the
    // desktop's.
    widget->setGeometry(toLogical(x, ratio), toLogical(y, ratio), toLogical(width, ratio), toLogical(height, ratio));
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags)
{
    log("SetWindowPos " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(cx) + " "
        + std::to_string(cy) + " " + std::to_string(flags));
    QWidget *widget = widgetOf(window);
    if (!widget)
        return FALSE;
    const double ratio = ratioOf(widget);
    // The layer's rectangles are those of the client area, for a top-level too.
    QRect geometry = widget->geometry();
    // Starting from the present geometry, a part whose flag says to leave it alone keeps its exact
    // logical value instead of being converted and rounded again.
    if (!(flags & SWP_NOMOVE))
        geometry.moveTopLeft(QPoint(toLogical(x, ratio), toLogical(y, ratio)));
    if (!(flags & SWP_NOSIZE))
        geometry.setSize(QSize(toLogical(cx, ratio), toLogical(cy, ratio)));
    widget->setGeometry(geometry);
    return TRUE;
}

HWND SetFocus(HWND window)
{
    log("SetFocus");
    // Read before the focus moves, since it is the result.
    const HWND previous = GetFocus();
    if (QWidget *widget = widgetOf(window))
        widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

HWND GetFocus()
{
    QWidget *focused = QApplication::focusWidget();
    // Focus can rest on a widget deep inside a window, so the search climbs to the nearest
    // ancestor the layer knows. Without one the focus counts as being elsewhere.
    for (QWidget *w = focused; w; w = w->parentWidget()) {
        const HWND handle = handleOf(w);
        if (layer().foreign.count(handle) || layer().windows.count(handle))
            return handle;
    }
    return nullptr;
}

// Returns the screen holding the point, or else what `flags` asks for. All comparisons are in
// physical pixels.
HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    ensureQt();
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *nearest = nullptr;
    // Negative means that no screen has been measured yet, since a real distance is at least 0.
    qint64 best = -1;
    for (QScreen *screen : screens) {
        const double ratio = screen->devicePixelRatio();
        const QRect logical = screen->geometry();
        const QRect physical(toPhysical(logical.x(), ratio), toPhysical(logical.y(), ratio),
                             toPhysical(logical.width(), ratio), toPhysical(logical.height(), ratio));
        if (physical.contains(point.x, point.y))
            return reinterpret_cast<HMONITOR>(screen);
        // An axis counts 0 while the point is within the screen's span on it. With a screen 1920
        // wide at 0, x = 1930 is 11 beyond the last column 1919, giving a squared distance of 121.
        const qint64 dx = point.x < physical.left() ? physical.left() - point.x
                          : point.x > physical.right() ? point.x - physical.right() : 0;
        const qint64 dy = point.y < physical.top() ? physical.top() - point.y
                          : point.y > physical.bottom() ? point.y - physical.bottom() : 0;
        const qint64 distance = dx * dx + dy * dy;
        // Strictly less, so of two equally near screens the first one listed is kept.
        if (best < 0 || distance < best) {
            best = distance;
            nearest = screen;
        }
    }
    if (flags == MONITOR_DEFAULTTONEAREST)
        return reinterpret_cast<HMONITOR>(nearest);
    if (flags == MONITOR_DEFAULTTOPRIMARY)
        return reinterpret_cast<HMONITOR>(QGuiApplication::primaryScreen());
    return nullptr;
}

void PostQuitMessage(int exitCode)
{
    log("PostQuitMessage " + std::to_string(exitCode));
    // Going through LONG_PTR keeps the sign, so a code of -1 is still -1 when the host casts
    // wParam back to int.
    layer().queue.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<LONG_PTR>(exitCode)), 0, 0, {0, 0}});
    wake();
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // A null window is accepted and queued; DispatchMessageW later passes over it. An unknown
    // handle is refused.
    if (window && !layer().windows.count(window))
        return FALSE;
    layer().queue.push_back(MSG{window, message, wparam, lparam, 0, {0, 0}});
    wake();
    return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Runs the procedure at once, ahead of anything still in the queue.
    return deliver(window, message, wparam, lparam);
}

BOOL GetMessageW(LPMSG message, HWND, UINT, UINT)
{
    ensureQt();
    Layer &l = layer();
    // Qt's events are processed only while the queue is empty. A message already waiting is
    // returned without starting a loop.
    while (l.queue.empty()) {
        QEventLoop loop;
        // Set before exec(), so a message posted by an event inside the loop can end it, and
        // cleared after it because the loop object is about to go.
        l.waiting = &loop;
        const int code = loop.exec();
        l.waiting = nullptr;
        // Qt's loop was ended by the application (QCoreApplication::exit)
        // rather than by a message: that is the program's quit.
        if (l.queue.empty())
            l.queue.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<LONG_PTR>(code)), 0, 0, {0, 0}});
    }
    *message = l.queue.front();
    // Removed only after it has been copied to the caller.
    l.queue.pop_front();
    // FALSE for WM_QUIT is what ends the caller's loop; the message has been filled in by then, so
    // its exit code can be read.
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG *) { return FALSE; }

LRESULT DispatchMessageW(const MSG *message)
{
    if (!message || !message->hwnd)
        return 0;
    // If the window has been destroyed since the message was posted, deliver() does not find it
    // and answers 0.
    return deliver(message->hwnd, message->message, message->wParam, message->lParam);
}

// --- advapi32 ---------------------------------------------------------------

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data, LPDWORD dataSize)
{
    Layer &l = layer();
    const std::u16string sub = wide(subKey);
    const std::u16string name = wide(value);
    log("RegGetValueW " + narrow(name));
    // The root, subkey and name must match exactly, including their case.
    auto it = l.registry.find({reinterpret_cast<ULONG_PTR>(key), sub, name});
    if (it == l.registry.end())
        return ERROR_FILE_NOT_FOUND;
    const RegistryValue &stored = it->second;
    // The stored type must be one the caller asked for. A value of another type is reported as
    // ERROR_UNSUPPORTED_TYPE, not as missing.
    const bool allowed = (stored.type == REG_DWORD && (flags & RRF_RT_REG_DWORD))
                         || (stored.type == REG_SZ && (flags & RRF_RT_REG_SZ))
                         || (stored.type == REG_BINARY && (flags & RRF_RT_REG_BINARY));
    if (!allowed)
        return ERROR_UNSUPPORTED_TYPE;
    if (type)
        *type = stored.type;
    // Without a size only the existence and type can be asked for; a buffer of unknown size is
    // refused.
    if (!dataSize)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const DWORD needed = static_cast<DWORD>(stored.bytes.size());
    // Reports the size needed and copies nothing, so the caller can try again with a larger
    // buffer. A null buffer skips this and simply receives the size.
    if (data && *dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    if (data)
        std::memcpy(data, stored.bytes.data(), needed);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

// --- dwmapi -----------------------------------------------------------------

HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD dataSize)
{
    std::string line = "DwmSetWindowAttribute " + std::to_string(attribute);
    // Only four-byte values are written to the log; for other sizes the line has the attribute
    // alone.
    if (data && dataSize == 4) {
        DWORD v = 0;
        std::memcpy(&v, data, 4);
        line += " " + std::to_string(v);
    }
    log(line);
    return window ? S_OK : static_cast<HRESULT>(0x80070006);
}

// --- C run-time -------------------------------------------------------------

errno_t freopen_s(std::FILE **result, const char *path, const char *mode, std::FILE *stream)
{
    // The stream is not really reopened. The two streams have separate answers, so a test can let
    // one succeed and the other fail.
    const bool out = stream == stdout;
    log(std::string("freopen_s ") + (path ? path : "") + " " + (mode ? mode : "") + (out ? " stdout" : " stderr"));
    const errno_t answer = out ? layer().answers.reopenOut : layer().answers.reopenErr;
    if (result)
        *result = answer == 0 ? stream : nullptr;
    return answer;
}

// Records the request and leaves the descriptors as they are.
int _dup2(int from, int to)
{
    log("_dup2 " + std::to_string(from) + " " + std::to_string(to));
    return 0;
}

int _fileno(std::FILE *stream) { return ::fileno(stream); }

// --- the tests' side --------------------------------------------------------

namespace win32_layer {

// Clears what a test sets up or inspects. Windows, classes and foreign widgets stay, so windows
// that are alive keep working.
void reset()
{
    Layer &l = layer();
    l.calls.clear();
    l.registry.clear();
    l.answers = ConsoleAnswers{};
    // Makes the next GetCommandLineW build the line again from the program's own arguments.
    l.commandLineSet = false;
    l.queue.clear();
    l.lastError = 0;
}

ConsoleAnswers &answers() { return layer().answers; }
std::vector<std::string> &calls() { return layer().calls; }

// Matches the start of a line, so "LocalFree" counts its calls and "UnregisterClassW" counts
// refused and unknown ones as well.
int callCount(const std::string &prefix)
{
    int count = 0;
    for (const auto &line : layer().calls)
        if (line.rfind(prefix, 0) == 0)
            ++count;
    return count;
}

void setCommandLine(const std::u16string &commandLine)
{
    layer().commandLine = commandLine;
    // Without the mark GetCommandLineW would overwrite the text with the program's own line.
    layer().commandLineSet = true;
}

void setRegistryDword(HKEY root, const std::u16string &subKey, const std::u16string &name, DWORD value)
{
    RegistryValue stored{REG_DWORD, std::vector<BYTE>(4)};
    // Stored in the machine's byte order; RegGetValueW copies the same four bytes back.
    std::memcpy(stored.bytes.data(), &value, 4);
    layer().registry[{reinterpret_cast<ULONG_PTR>(root), subKey, name}] = stored;
}

void setRegistryString(HKEY root, const std::u16string &subKey, const std::u16string &name, const std::u16string &value)
{
    // Two bytes a unit, with the terminator included: "ab" is stored as 6 bytes.
    RegistryValue stored{REG_SZ, std::vector<BYTE>((value.size() + 1) * 2)};
    std::memcpy(stored.bytes.data(), value.c_str(), stored.bytes.size());
    layer().registry[{reinterpret_cast<ULONG_PTR>(root), subKey, name}] = stored;
}

bool classRegistered(const std::u16string &className)
{
    for (const auto &entry : layer().classes)
        if (entry.name == className)
            return true;
    return false;
}

// Gives tests the Qt side of a handle, so that they can act on the widget directly.
QWidget *widget(HWND window) { return widgetOf(window); }

int queuedMessages() { return static_cast<int>(layer().queue.size()); }

void startProgram(int argc, char **argv)
{
    Layer &l = layer();
    // Kept for ensureQt, which passes them to the QApplication when it makes one.
    l.argc = argc;
    l.argv = argv;
    std::u16string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            line.push_back(u' ');
        const std::u16string argument = QString::fromLocal8Bit(argv[i]).toStdU16String();
        // The name gets plain quotes because splitCommandLine treats backslashes there as ordinary
        // characters. The other arguments follow the escaping rules and are read back as they
        // were.
        line += i == 0 ? u"\"" + argument + u"\"" : quoteArgument(argument);
    }
    l.programCommandLine = line;
}

void endProgram()
{
    Layer &l = layer();
    // DestroyWindow erases the entry, so the first one is fetched anew each round.
    while (!l.windows.empty())
        DestroyWindow(l.windows.begin()->first);
    // The filter goes after the windows, because DestroyWindow still detaches it from each widget.
    // The application goes last, since Qt needs it for as long as widgets exist.
    delete l.events;
    l.events = nullptr;
    delete l.ownApp;
    l.ownApp = nullptr;
}

} // namespace win32_layer
