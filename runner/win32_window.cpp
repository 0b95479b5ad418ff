/*
 * Creates, runs and tears down the host's top-level window through the Win32 API. Create registers
 * the class on demand, scales the wanted rectangle by the monitor's DPI and passes the object to
 * CreateWindowExW; WndProc stores that pointer in the window's user data and from then on routes
 * messages to the object's HandleMessage. Destroy and a close by the user meet in the WM_DESTROY
 * handler. A count of live objects decides when the class is unregistered, and the title bar's
 * theme is read from the registry at creation and again when the system's colours change.
 */
#include "win32_window.h"

#include "engine/korvane_engine.h"

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers do not name.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

constexpr const WCHAR *kPersonalizeKey = HOST_TEXT("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
constexpr const WCHAR *kLightThemeValue = HOST_TEXT("AppsUseLightTheme");
constexpr const WCHAR *kWindowClassName = HOST_TEXT("KORVANE_PANEL_WINDOW");
constexpr WORD kIconResource = 101;

// Counts Win32Window objects, not open windows. It has no lock, so the objects belong on one
// thread, as the windows do.
int g_live_windows = 0;

// The non-client area follows the monitor's DPI on the versions that offer
// it. user32 comes from the system folder only, never from beside the program.
void EnableNonClientDpiScalingIfPresent(HWND window)
{
    HMODULE user32 = LoadLibraryExW(HOST_TEXT("user32.dll"), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!user32)
        return;
    using EnableScaling = BOOL(WINAPI *)(HWND);
    // Looked up at run time, as a static import would keep the program from starting where user32
    // lacks the function. The cast goes through void (*)() because compilers may warn about a
    // direct cast between unlike function types.
    if (FARPROC found = GetProcAddress(user32, "EnableNonClientDpiScaling")) {
        auto enable = reinterpret_cast<EnableScaling>(reinterpret_cast<void (*)()>(found));
        enable(window);
    }
    FreeLibrary(user32);
}

} // namespace

ScaledWindowRect ScaleToDpi(int x, int y, int width, int height, UINT dpi)
{
    // At 144 DPI the scale is 1.5, so a width of 1280 becomes 1920; at 120 DPI it is 1.25 and 10
    // becomes 12.5, cut to 12.
    const double scale = (dpi == 0 ? 96u : dpi) / 96.0;
    return ScaledWindowRect{static_cast<int>(x * scale), static_cast<int>(y * scale), static_cast<int>(width * scale),
                            static_cast<int>(height * scale)};
}

std::optional<BOOL> TitleBarDarkMode(LSTATUS readResult, DWORD appsUseLightTheme)
{
    if (readResult != ERROR_SUCCESS)
        return std::nullopt;
    return appsUseLightTheme == 0 ? TRUE : FALSE;
}

void ApplyTitleBarTheme(HWND window)
{
    DWORD light = 0;
    DWORD size = sizeof(light);
    // RRF_RT_REG_DWORD makes the read fail for a value of another type, so light counts only when
    // a whole DWORD came back.
    const LSTATUS result =
        RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &light, &size);
    const std::optional<BOOL> dark = TitleBarDarkMode(result, light);
    if (!dark)
        return;
    const BOOL value = *dark;
    DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &value, sizeof(value));
}

WindowClassRegistration &WindowClassRegistration::Get()
{
    // Held by pointer, so no destructor runs at exit and a window object destroyed that late can
    // still reach it.
    static WindowClassRegistration *instance = nullptr;
    if (!instance)
        instance = new WindowClassRegistration();
    return *instance;
}

const WCHAR *WindowClassRegistration::ClassName() { return kWindowClassName; }

const WCHAR *WindowClassRegistration::Register()
{
    if (!registered_) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = Win32Window::WndProc;
        windowClass.cbClsExtra = 0;
        windowClass.cbWndExtra = 0;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResource));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = nullptr;
        windowClass.lpszMenuName = nullptr;
        windowClass.lpszClassName = kWindowClassName;
        // A failure shows as CreateWindowExW failing.
        RegisterClassW(&windowClass);
        registered_ = true;
    }
    return kWindowClassName;
}

void WindowClassRegistration::Unregister()
{
    UnregisterClassW(kWindowClassName, nullptr);
    registered_ = false;
}

Win32Window::Win32Window() { ++g_live_windows; }

Win32Window::~Win32Window()
{
    // The count drops before Destroy, which unregisters the class when it finds zero. Virtual
    // calls made from here reach this class's own OnDestroy and HandleMessage, since the derived
    // part is already gone.
    --g_live_windows;
    Destroy();
}

int Win32Window::LiveCount() { return g_live_windows; }

bool Win32Window::Create(const WCHAR *title, const Point &origin, const Size &size)
{
    // Replacing the window is no close: it never ends the loop.
    const bool quitOnClose = quit_on_close_;
    quit_on_close_ = false;
    Destroy();
    quit_on_close_ = quitOnClose;

    const WCHAR *className = WindowClassRegistration::Get().Register();
    const POINT target{origin.x, origin.y};
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const UINT dpi = KorvaneEngineGetDpiForMonitor(monitor);
    const ScaledWindowRect scaled = ScaleToDpi(origin.x, origin.y, size.width, size.height, dpi);

    HWND window = CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW, scaled.x, scaled.y, scaled.width,
                                  scaled.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ApplyTitleBarTheme(window);
    return OnCreate();
}

bool Win32Window::Show() { return ShowWindow(window_handle_, SW_SHOWNORMAL) != 0; }

void Win32Window::Destroy()
{
    // OnDestroy runs here while the window still exists and again from WM_DESTROY, so an override
    // must bear being called twice, and also with no window at all, as in the first Create.
    OnDestroy();
    if (window_handle_) {
        HWND window = window_handle_;
        // Cleared before DestroyWindow, which sends WM_DESTROY before it returns; a nested Destroy
        // from there finds no handle and does not destroy twice.
        window_handle_ = nullptr;
        DestroyWindow(window);
    }
    // A class cannot be unregistered while one of its windows exists, so the try that counts is
    // this one, after DestroyWindow has returned.
    if (g_live_windows == 0)
        WindowClassRegistration::Get().Unregister();
}

void Win32Window::SetContentWindow(HWND content)
{
    child_content_ = content;
    SetParent(content, window_handle_);
    const RECT area = GetClientArea();
    MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(child_content_);
}

RECT Win32Window::GetClientArea()
{
    RECT area{0, 0, 0, 0};
    GetClientRect(window_handle_, &area);
    return area;
}

Win32Window *Win32Window::FromHandle(HWND window)
{
    return reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *that = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(that));
        EnableNonClientDpiScalingIfPresent(window);
        // Set this early so that messages sent before CreateWindowExW returns, such as WM_SIZE,
        // already find a handle in GetClientArea.
        that->window_handle_ = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (message == WM_NCDESTROY) {
        // The last message of the window: the object may go right after it,
        // so nothing later finds it through the handle.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages such as WM_GETMINMAXINFO arrive before WM_NCCREATE has stored the pointer; they
    // find null here and take the default handling.
    if (Win32Window *that = FromHandle(window))
        return that->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        window_handle_ = nullptr;
        OnDestroy();
        if (g_live_windows == 0)
            WindowClassRegistration::Get().Unregister();
        if (quit_on_close_)
            PostQuitMessage(0);
        return 0;
    case WM_SIZE: {
        const RECT area = GetClientArea();
        if (child_content_)
            MoveWindow(child_content_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        return 0;
    }
    case WM_ACTIVATE:
        if (child_content_)
            SetFocus(child_content_);
        return 0;
    case WM_DPICHANGED: {
        // The suggested rectangle holds edges, so width and height are differences. The new size
        // brings WM_SIZE, which refits the content.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}
