// A stand-in for the engine in the Windows check: the engine's C interface
// over a plain child window. KORVANE_STUB_ENGINE tells it what to do:
// "null" fails the view controller; "close" closes the top-level window once
// the first frame has shown it, and ends the process with 3 when the frame
// did not show it.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/korvane_engine.h"

struct KorvaneEngineState {
    KorvaneVoidCallback frame = nullptr;
    void *frameData = nullptr;
};
struct KorvaneMessengerState {};
struct KorvanePluginRegistrarState {};
struct KorvaneViewState {
    HWND window = nullptr;
};
// Holds the view by value, so the reference from KorvaneViewControllerGetView dies with the
// controller. The engine is owned through its pointer and deleted along with it.
struct KorvaneViewControllerState {
    KorvaneEngineState *engine = nullptr;
    KorvaneViewState view;
};

namespace {

KorvaneMessengerState g_messenger;
KorvanePluginRegistrarState g_registrar;
// The timer callback gets no user data and finds the controller here, so one controller at a time
// is supported. Null again once it is destroyed.
KorvaneViewControllerState *g_controller = nullptr;
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT_PTR kCloseTimer = 2;

std::string mode()
{
    const char *value = std::getenv("KORVANE_STUB_ENGINE");
    return value ? value : "";
}

void CALLBACK OnTimer(HWND window, UINT, UINT_PTR id, DWORD)
{
    // SetTimer repeats until killed; stopping it first makes each timer fire once.
    KillTimer(window, id);
    if (!g_controller)
        return;
    if (id == kFrameTimer) {
        KorvaneEngineState *engine = g_controller->engine;
        KorvaneVoidCallback callback = engine->frame;
        // Cleared before the call, so a callback that asks for another frame does not have its
        // request wiped out afterwards.
        engine->frame = nullptr;
        if (callback)
            callback(engine->frameData);
        if (mode() == "close")
            SetTimer(window, kCloseTimer, 50, OnTimer);
        return;
    }
    // What remains is the close timer. GA_ROOT climbs from the view to the top-level window, which
    // works because the host has made the view its child.
    HWND top = GetAncestor(window, GA_ROOT);
    if (!top || !IsWindowVisible(top))
        ExitProcess(3);
    // Posted, not sent: the close is handled after this callback returns, not while it still runs
    // inside the view's timer.
    PostMessageW(top, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

extern "C" {

void KorvaneEngineResyncOutputStreams(void) {}

// 96 is a scale of 1, so the host's ScaleToDpi leaves positions and sizes as they are: 1280 stays
// 1280.
uint32_t KorvaneEngineGetDpiForMonitor(void *) { return 96; }

KorvaneEngineRef KorvaneEngineCreate(const KorvaneEngineProperties *) { return new KorvaneEngineState; }

KorvaneMessengerRef KorvaneEngineGetMessenger(KorvaneEngineRef) { return &g_messenger; }

KorvanePluginRegistrarRef KorvaneEngineGetRegistrarForPlugin(KorvaneEngineRef, const char *) { return &g_registrar; }

void KorvaneEngineSetNextFrameCallback(KorvaneEngineRef engine, KorvaneVoidCallback callback, void *data)
{
    engine->frame = callback;
    engine->frameData = data;
}

void KorvaneEngineReloadSystemFonts(KorvaneEngineRef) {}

// Takes over the engine: both failure paths delete it, and on success KorvaneViewControllerDestroy
// does.
KorvaneViewControllerRef KorvaneViewControllerCreate(int width, int height, KorvaneEngineRef engine)
{
    if (mode() == "null") {
        delete engine;
        return nullptr;
    }
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = ViewProc;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.lpszClassName = L"KORVANE_STUB_VIEW";
    // Registering again for a second controller fails, but the class is still there for
    // CreateWindowExW.
    RegisterClassW(&viewClass);
    // Made as a hidden popup, since a child window cannot be created without a parent.
    HWND view = CreateWindowExW(0, L"KORVANE_STUB_VIEW", L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!view) {
        delete engine;
        return nullptr;
    }
    // A child from here on, as the host makes it with SetParent.
    SetWindowLongPtrW(view, GWL_STYLE, WS_CHILD | WS_VISIBLE);
    g_controller = new KorvaneViewControllerState;
    g_controller->engine = engine;
    g_controller->view.window = view;
    return g_controller;
}

void KorvaneViewControllerDestroy(KorvaneViewControllerRef controller)
{
    // Closing the top-level window destroys its children too, so the view may be gone by now.
    if (IsWindow(controller->view.window))
        DestroyWindow(controller->view.window);
    delete controller->engine;
    delete controller;
    g_controller = nullptr;
}

KorvaneViewRef KorvaneViewControllerGetView(KorvaneViewControllerRef controller) { return &controller->view; }

void KorvaneViewControllerForceRedraw(KorvaneViewControllerRef controller)
{
    InvalidateRect(controller->view.window, nullptr, TRUE);
    // This is what starts a frame: KorvaneEngineSetNextFrameCallback just stores the callback,
    // which must be set before the 30 ms pass or that frame calls nothing.
    SetTimer(controller->view.window, kFrameTimer, 30, OnTimer);
}

int KorvaneViewControllerHandleTopLevelWindowProc(KorvaneViewControllerRef, void *, uint32_t, uintptr_t, intptr_t,
                                                  intptr_t *)
{
    return 0;
}

void *KorvaneViewGetNativeWindow(KorvaneViewRef view) { return view->window; }

void NetworkStatusPluginRegisterWithRegistrar(KorvanePluginRegistrarRef) {}
void PrintingPluginRegisterWithRegistrar(KorvanePluginRegistrarRef) {}
void ScreenInfoPluginRegisterWithRegistrar(KorvanePluginRegistrarRef) {}
void SqliteLibraryPluginRegisterWithRegistrar(KorvanePluginRegistrarRef) {}
void UrlLauncherPluginRegisterWithRegistrar(KorvanePluginRegistrarRef) {}
void WebViewPluginRegisterWithRegistrar(KorvanePluginRegistrarRef) {}
void WindowManagerPluginRegisterWithRegistrar(KorvanePluginRegistrarRef) {}

} // extern "C"
