// The host's top-level window: one window class for the program, a window
// scaled to its monitor's DPI, the title bar following the user's light or
// dark application theme, and one child content window that fills the client
// area and holds the focus.
#pragma once

#include <optional>

#include "win32_api.h"

// Origin and size of a window scaled from logical pixels to a monitor's DPI.
struct ScaledWindowRect {
    int x;
    int y;
    int width;
    int height;
};
// Each value times dpi / 96, truncated toward zero; a DPI of 0 counts as 96.
ScaledWindowRect ScaleToDpi(int x, int y, int width, int height, UINT dpi);

// The title bar's dark-mode attribute for a read of "AppsUseLightTheme":
// nothing when the read failed (the title bar keeps what it has), else dark
// (1) for 0 and light (0) for any other value.
std::optional<BOOL> TitleBarDarkMode(LSTATUS readResult, DWORD appsUseLightTheme);

// Sets the window's title-bar theme from the user's setting.
void ApplyTitleBarTheme(HWND window);

// The program's one window class, registered at the first Create and
// unregistered when no window object is left.
class WindowClassRegistration {
public:
    // Created at its first use and kept for the life of the process.
    static WindowClassRegistration &Get();
    static const WCHAR *ClassName();

    // Registers the class unless it is registered; returns its name.
    const WCHAR *Register();
    void Unregister();
    bool registered() const { return registered_; }

private:
    WindowClassRegistration() = default;
    bool registered_ = false;
};

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Makes the window, hidden, at origin and size (logical pixels) scaled to
    // the DPI of the monitor nearest to the origin. A second Create replaces
    // the window. False when the window cannot be made or OnCreate fails.
    bool Create(const WCHAR *title, const Point &origin, const Size &size);
    bool Show();
    void Destroy();
    // The content becomes the child, fills the client area and takes the focus.
    void SetContentWindow(HWND content);
    RECT GetClientArea();
    HWND GetHandle() const { return window_handle_; }
    void SetQuitOnClose(bool quitOnClose) { quit_on_close_ = quitOnClose; }

    // Window objects alive in the process.
    static int LiveCount();

    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnCreate();
    virtual void OnDestroy();

private:
    static Win32Window *FromHandle(HWND window);

    bool quit_on_close_ = false;
    HWND window_handle_ = nullptr;
    HWND child_content_ = nullptr;
};
