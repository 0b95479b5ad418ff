// The part of the Windows API that the host calls, for systems without it,
// implemented on Qt (windows_layer.cpp). Types, constants and messages carry
// Windows' values, so the host's code reads the same on both systems. Only
// what the host uses is here.
//
// Windows are real Qt top-levels; a window handle is the widget's winId(), so
// the engine's view, a Qt widget too, is a window of this layer as it is. The
// layer's coordinates are physical pixels, converted to Qt's logical ones with
// the screen's device pixel ratio where they meet a widget.
#pragma once

#include <cstddef>
#include <cstdint>

// Windows' wide character is 16 bits; wchar_t is 32 here.
using WCHAR = char16_t;
using CHAR = char;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using BOOL = int;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = LONG;
using LSTATUS = LONG;
using ATOM = WORD;
using LPVOID = void *;
using LPCVOID = const void *;
using PVOID = void *;
using LPDWORD = DWORD *;
using LPWSTR = WCHAR *;
using LPCWSTR = const WCHAR *;
using LPSTR = CHAR *;
using LPCSTR = const CHAR *;
using LPBOOL = BOOL *;
using HLOCAL = void *;

// These tag types are only declared here, so a handle can be passed and compared but not
// dereferenced. A separate tag for each kind makes the compiler reject, say, an HMENU where an
// HWND is expected.
struct HWND__;
struct HINSTANCE__;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HMENU__;
struct HMONITOR__;
struct HKEY__;
using HWND = HWND__ *;
using HINSTANCE = HINSTANCE__ *;
using HMODULE = HINSTANCE;
using HICON = HICON__ *;
using HCURSOR = HCURSOR__ *;
using HBRUSH = HBRUSH__ *;
using HMENU = HMENU__ *;
using HMONITOR = HMONITOR__ *;
using HKEY = HKEY__ *;

using FARPROC = LONG_PTR (*)();
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

#ifndef WINAPI
#define WINAPI
#endif
#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef TRUE
// TRUE alone guards the pair, so a header that defines it earlier must also supply FALSE.
#define TRUE 1
#define FALSE 0
#endif

struct POINT {
    LONG x;
    LONG y;
};

// By Windows' convention right and bottom lie just outside the area, so left 10 and right 110 make
// a width of 100, with no one to add.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

// Height stands before width and y before x, the reverse of CreateWindowExW's parameters. Filling
// this struct by position in the call's order would swap them silently, since all four are int.
struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

using LPMSG = MSG *;
using LPRECT = RECT *;

// Carries a 16-bit number in a pointer's place: 32512 becomes the address 0x7F00. Such a value
// must be recognised before anything reads it as a string.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
// The result is unsigned. A negative coordinate needs a cast to a signed 16-bit type afterwards:
// -5 packed into the low half comes back as 65531.
#define LOWORD(l) (static_cast<WORD>(static_cast<ULONG_PTR>(l) & 0xffff))
// The mask after the shift drops everything above bit 31, so a negative LONG widened to a 64-bit
// LPARAM still gives the right upper half.
#define HIWORD(l) (static_cast<WORD>((static_cast<ULONG_PTR>(l) >> 16) & 0xffff))
// Each half is cut to 16 bits first, so a negative low half cannot spill into the high one. A
// width of 800 and a height of 600 give 0x02580320, from which LOWORD and HIWORD recover 800 and
// 600.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<DWORD>(static_cast<WORD>(a))) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))

// Messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_FONTCHANGE = 0x001D;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_DPICHANGED = 0x02E0;
constexpr UINT WM_DWMCOLORIZATIONCOLORCHANGED = 0x0320;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM SIZE_RESTORED = 0;

// Window classes, styles, showing and placing.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
// A combination of several style bits. Testing it with a plain non-zero AND also matches a window
// that has only some of them; compare the masked value with the whole constant.
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWDEFAULT = 10;
// The SWP flags switch actions off, so passing 0 asks for size, position, stacking order and
// activation together.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
// Negative, because indexes from 0 upwards are byte offsets into the extra bytes reserved by
// cbWndExtra.
constexpr int GWLP_USERDATA = -21;
constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
#define IDC_ARROW MAKEINTRESOURCEW(32512)

// Console, COM, libraries.
constexpr DWORD ATTACH_PARENT_PROCESS = static_cast<DWORD>(-1);
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr HRESULT S_OK = 0;
// A success code although it is not zero: HRESULT failures are negative, so test the sign rather
// than equality with S_OK.
constexpr HRESULT S_FALSE = 1;
constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;

// Text.
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// Errors.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr LONG ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr LONG ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr LONG ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr LONG ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;

// Registry.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
// Each RRF flag is 1 shifted left by its REG type, so several accepted types can be combined:
// REG_SZ 1 gives 0x2, REG_BINARY 3 gives 0x8 and REG_DWORD 4 gives 0x10. The two sets are not
// interchangeable.
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;

// kernel32
BOOL AttachConsole(DWORD processId);
BOOL AllocConsole();
BOOL IsDebuggerPresent();
HMODULE GetModuleHandleW(LPCWSTR moduleName);
HMODULE LoadLibraryExW(LPCWSTR fileName, void *file, DWORD flags);
// The returned pointer has a placeholder signature and must be cast to the function's real type
// before the call.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
LPWSTR GetCommandLineW();
HLOCAL LocalFree(HLOCAL memory);
// On Windows a wideCount of -1 means null-terminated input, and the result then counts the
// terminator: "hi" in UTF-8 gives 3. A multiByteSize of 0 writes nothing and returns the size
// needed.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte, int multiByteSize,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);
DWORD GetLastError();
void SetLastError(DWORD error);

// shell32
LPWSTR *CommandLineToArgvW(LPCWSTR commandLine, int *count);

// ole32
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();

// user32
ATOM RegisterClassW(const WNDCLASSW *windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
HICON LoadIconW(HINSTANCE instance, LPCWSTR iconName);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR cursorName);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
HWND SetParent(HWND child, HWND newParent);
HWND GetParent(HWND window);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
HWND SetFocus(HWND window);
HWND GetFocus();
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
void PostQuitMessage(int exitCode);
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// BOOL is an int here, and Windows' version returns 0 for WM_QUIT but -1 for an error, so a bare
// truth test would keep looping on failure.
BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG *message);
LRESULT DispatchMessageW(const MSG *message);

// advapi32
LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data, LPDWORD dataSize);

// dwmapi
HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD dataSize);

// The C run-time's console calls.
#include <cstdio>
using errno_t = int;
errno_t freopen_s(std::FILE **result, const char *path, const char *mode, std::FILE *stream);
// In the Windows run-time success is 0, unlike POSIX dup2, which returns the new descriptor.
int _dup2(int from, int to);
int _fileno(std::FILE *stream);

// The program's wide entry point, called by the layer's main().
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);
