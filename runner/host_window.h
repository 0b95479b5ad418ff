// The program's main window: the engine's view as its content, the platform
// plug-ins registered, shown with the engine's first frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/korvane_engine.h"
#include "win32_window.h"

// What the engine is started on. The paths are relative, below the program's folder.
struct EngineProject {
    WideString assets_path;
    WideString icu_data_path;
    WideString app_library_path;
    std::string entrypoint;
    std::vector<std::string> entrypoint_arguments;
    int32_t gpu_preference = 0;
    int32_t ui_thread_policy = 0;
};

// The project of the compiled application in `dataFolder` ("data"): its
// "assets" folder, "icudtl.dat" and "app.so".
EngineProject MakeEngineProject(const WCHAR *dataFolder);

// The engine's view controller with the engine it owns. Without a view when
// the engine or its view controller could not be made.
class EngineViewController {
public:
    EngineViewController(int width, int height, const EngineProject &project);
    ~EngineViewController();
    EngineViewController(const EngineViewController &) = delete;
    EngineViewController &operator=(const EngineViewController &) = delete;

    KorvaneEngineRef engine() const { return engine_; }
    KorvaneViewControllerRef controller() const { return controller_; }
    KorvaneViewRef view() const { return view_; }

private:
    KorvaneEngineRef engine_ = nullptr;
    KorvaneMessengerRef messenger_ = nullptr;
    KorvaneViewControllerRef controller_ = nullptr;
    KorvaneViewRef view_ = nullptr;
};

// Registers the seven platform plug-ins with the engine, in their fixed order.
void RegisterPlugins(KorvaneEngineRef engine);

class HostWindow : public Win32Window {
public:
    explicit HostWindow(const EngineProject &project);
    ~HostWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnCreate() override;
    void OnDestroy() override;

private:
    static void OnFirstFrame(void *window);

    EngineProject project_;
    std::unique_ptr<EngineViewController> view_controller_;
};
