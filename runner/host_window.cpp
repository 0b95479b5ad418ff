/*
 * Builds the engine for a native window and ties their lifetimes together. Creating the window
 * makes the engine and its view controller, registers the plug-ins, embeds the view and asks for a
 * frame, whose callback shows the window. Messages go to the engine first and to the base window
 * when it leaves them. Destroying the window releases the controller before the base class
 * finishes its own part.
 */
#include "host_window.h"

#include <cstdio>

EngineProject MakeEngineProject(const WCHAR *dataFolder)
{
    // A folder of "data" gives "data\assets", "data\icudtl.dat" and "data\app.so".
    EngineProject project;
    const WideString folder = dataFolder;
    project.assets_path = folder + HOST_TEXT("\\assets");
    project.icu_data_path = folder + HOST_TEXT("\\icudtl.dat");
    project.app_library_path = folder + HOST_TEXT("\\app.so");
    return project;
}

EngineViewController::EngineViewController(int width, int height, const EngineProject &project)
{
    std::vector<const char *> arguments;
    // These pointers borrow the project's strings, and the array holding them ends with this
    // constructor.
    for (const std::string &argument : project.entrypoint_arguments)
        arguments.push_back(argument.c_str());
    KorvaneEngineProperties properties{};
    properties.assets_path = reinterpret_cast<const KorvaneWideChar *>(project.assets_path.c_str());
    properties.icu_data_path = reinterpret_cast<const KorvaneWideChar *>(project.icu_data_path.c_str());
    properties.app_library_path = reinterpret_cast<const KorvaneWideChar *>(project.app_library_path.c_str());
    properties.entrypoint = project.entrypoint.c_str();
    properties.entrypoint_argc = static_cast<int>(arguments.size());
    properties.entrypoint_argv = arguments.empty() ? nullptr : arguments.data();
    properties.gpu_preference = project.gpu_preference;
    properties.ui_thread_policy = project.ui_thread_policy;

    engine_ = KorvaneEngineCreate(&properties);
    if (engine_) {
        messenger_ = KorvaneEngineGetMessenger(engine_);
        // From here the view controller owns the engine, made or not.
        controller_ = KorvaneViewControllerCreate(width, height, engine_);
    }
    // One test covers both failures. Clearing the engine lets callers see the failure through
    // engine(), and the destructor then has nothing to destroy.
    if (!controller_) {
        engine_ = nullptr;
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
        return;
    }
    view_ = KorvaneViewControllerGetView(controller_);
}

// Destroying the controller takes the engine with it, so the engine has no separate release here.
EngineViewController::~EngineViewController()
{
    if (controller_)
        KorvaneViewControllerDestroy(controller_);
}

void RegisterPlugins(KorvaneEngineRef engine)
{
    NetworkStatusPluginRegisterWithRegistrar(KorvaneEngineGetRegistrarForPlugin(engine, KORVANE_PLUGIN_NETWORK_STATUS));
    PrintingPluginRegisterWithRegistrar(KorvaneEngineGetRegistrarForPlugin(engine, KORVANE_PLUGIN_PRINTING));
    ScreenInfoPluginRegisterWithRegistrar(KorvaneEngineGetRegistrarForPlugin(engine, KORVANE_PLUGIN_SCREEN_INFO));
    SqliteLibraryPluginRegisterWithRegistrar(KorvaneEngineGetRegistrarForPlugin(engine, KORVANE_PLUGIN_SQLITE));
    UrlLauncherPluginRegisterWithRegistrar(KorvaneEngineGetRegistrarForPlugin(engine, KORVANE_PLUGIN_URL_LAUNCHER));
    WebViewPluginRegisterWithRegistrar(KorvaneEngineGetRegistrarForPlugin(engine, KORVANE_PLUGIN_WEB_VIEW));
    WindowManagerPluginRegisterWithRegistrar(KorvaneEngineGetRegistrarForPlugin(engine, KORVANE_PLUGIN_WINDOW_MANAGER));
}

HostWindow::HostWindow(const EngineProject &project) : project_(project) {}

// Runs before the base destructor, so a controller that is still held goes while the base part is
// intact.
HostWindow::~HostWindow() { view_controller_.reset(); }

// The pointer is the `this` that OnCreate handed over with the callback.
void HostWindow::OnFirstFrame(void *window) { static_cast<HostWindow *>(window)->Show(); }

bool HostWindow::OnCreate()
{
    if (!Win32Window::OnCreate())
        return false;
    // The engine's view starts at the size of the client area, whose right and bottom edges give
    // width and height.
    const RECT area = GetClientArea();
    auto controller = std::make_unique<EngineViewController>(area.right - area.left, area.bottom - area.top, project_);
    view_controller_ = std::move(controller);
    if (!view_controller_->engine() || !view_controller_->view())
        return false;
    RegisterPlugins(view_controller_->engine());
    SetContentWindow(static_cast<HWND>(KorvaneViewGetNativeWindow(view_controller_->view())));
    // The callback is set before the redraw is forced, so the frame that results can show the
    // window.
    KorvaneEngineSetNextFrameCallback(view_controller_->engine(), &HostWindow::OnFirstFrame, this);
    KorvaneViewControllerForceRedraw(view_controller_->controller());
    return true;
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The controller is null until OnCreate has made it and again once OnDestroy has begun;
    // messages then go straight to the base class.
    if (view_controller_) {
        intptr_t result = 0;
        if (KorvaneViewControllerHandleTopLevelWindowProc(view_controller_->controller(), window, message, wparam,
                                                          lparam, &result))
            return result;
    }
    if (message == WM_FONTCHANGE && view_controller_ && view_controller_->engine())
        KorvaneEngineReloadSystemFonts(view_controller_->engine());
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void HostWindow::OnDestroy()
{
    if (view_controller_) {
        // Moving it out empties the member first, so a message arriving during the teardown does
        // not reach a half-destroyed controller.
        std::unique_ptr<EngineViewController> released = std::move(view_controller_);
        released.reset();
    }
    Win32Window::OnDestroy();
}
