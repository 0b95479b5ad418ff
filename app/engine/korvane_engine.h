/* The C interface between the host program (runner/) and the panel's engine
 * (data/app.so). The host starts the engine on the compiled application, asks
 * it for a view to adopt as the window's content, registers the platform
 * plug-ins and forwards its window messages; nothing else crosses, and each
 * side frees what it allocates. Plain C, so that the host needs nothing of
 * the engine's implementation.
 *
 * Handles are opaque. A native window is the system's window handle (an HWND
 * on Windows, the window id of the layer that stands in for it elsewhere); a
 * monitor handle is the system's monitor handle (the QScreen elsewhere). */
#ifndef KORVANE_ENGINE_H
#define KORVANE_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
typedef wchar_t KorvaneWideChar;
#elif defined(__cplusplus)
typedef char16_t KorvaneWideChar;
#else
#include <uchar.h>
typedef char16_t KorvaneWideChar;
#endif

#if defined(_WIN32)
#define KORVANE_ENGINE_API
#else
#define KORVANE_ENGINE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KorvaneEngineState *KorvaneEngineRef;
typedef struct KorvaneMessengerState *KorvaneMessengerRef;
typedef struct KorvaneViewControllerState *KorvaneViewControllerRef;
typedef struct KorvaneViewState *KorvaneViewRef;
typedef struct KorvanePluginRegistrarState *KorvanePluginRegistrarRef;

typedef void (*KorvaneVoidCallback)(void *user_data);

/* What the engine is started on. The three paths are relative to the
 * program's folder and lie below it ("data\app.so"); an absolute path or one
 * that climbs out with ".." is refused. */
typedef struct {
    const KorvaneWideChar *assets_path;
    const KorvaneWideChar *icu_data_path;
    const KorvaneWideChar *app_library_path;
    const char *entrypoint;              /* empty: the application's own entry point */
    int entrypoint_argc;
    const char **entrypoint_argv;        /* NULL when argc is 0 */
    int32_t gpu_preference;                   /* 0: the engine's default */
    int32_t ui_thread_policy;                 /* 0: the engine's default */
} KorvaneEngineProperties;

/* Points the engine's own output at the process's standard streams again
 * (after the host gave the process a console). */
KORVANE_ENGINE_API void KorvaneEngineResyncOutputStreams(void);

/* The monitor's DPI; 96 for no monitor. */
KORVANE_ENGINE_API uint32_t KorvaneEngineGetDpiForMonitor(void *monitor);

/* NULL when the properties are refused or the engine cannot start. */
KORVANE_ENGINE_API KorvaneEngineRef KorvaneEngineCreate(const KorvaneEngineProperties *properties);
KORVANE_ENGINE_API KorvaneMessengerRef KorvaneEngineGetMessenger(KorvaneEngineRef engine);
KORVANE_ENGINE_API KorvanePluginRegistrarRef KorvaneEngineGetRegistrarForPlugin(KorvaneEngineRef engine,
                                                                                  const char *plugin_name);
/* The callback runs once, after the next frame has been drawn. */
KORVANE_ENGINE_API void KorvaneEngineSetNextFrameCallback(KorvaneEngineRef engine, KorvaneVoidCallback callback,
                                                          void *user_data);
KORVANE_ENGINE_API void KorvaneEngineReloadSystemFonts(KorvaneEngineRef engine);

/* Builds the application's view of width x height physical pixels. From then
 * on the view controller owns the engine, even when this fails (NULL). */
KORVANE_ENGINE_API KorvaneViewControllerRef KorvaneViewControllerCreate(int width, int height,
                                                                        KorvaneEngineRef engine);
/* Ends the view's widgets, then the application's services, then the engine. */
KORVANE_ENGINE_API void KorvaneViewControllerDestroy(KorvaneViewControllerRef controller);
KORVANE_ENGINE_API KorvaneViewRef KorvaneViewControllerGetView(KorvaneViewControllerRef controller);
KORVANE_ENGINE_API void KorvaneViewControllerForceRedraw(KorvaneViewControllerRef controller);
/* Gives the engine the first look at a message of the top-level window: true,
 * with *result set, when the engine handled it. */
KORVANE_ENGINE_API int KorvaneViewControllerHandleTopLevelWindowProc(KorvaneViewControllerRef controller,
                                                                     void *window, uint32_t message,
                                                                     uintptr_t wparam, intptr_t lparam,
                                                                     intptr_t *result);
KORVANE_ENGINE_API void *KorvaneViewGetNativeWindow(KorvaneViewRef view);

/* The platform plug-ins, each registered with the registrar of its name. */
#define KORVANE_PLUGIN_NETWORK_STATUS "NetworkStatusPlugin"
#define KORVANE_PLUGIN_PRINTING "PrintingPlugin"
#define KORVANE_PLUGIN_SCREEN_INFO "ScreenInfoPlugin"
#define KORVANE_PLUGIN_SQLITE "SqliteLibraryPlugin"
#define KORVANE_PLUGIN_URL_LAUNCHER "UrlLauncherPlugin"
#define KORVANE_PLUGIN_WEB_VIEW "WebViewPlugin"
#define KORVANE_PLUGIN_WINDOW_MANAGER "WindowManagerPlugin"

KORVANE_ENGINE_API void NetworkStatusPluginRegisterWithRegistrar(KorvanePluginRegistrarRef registrar);
KORVANE_ENGINE_API void PrintingPluginRegisterWithRegistrar(KorvanePluginRegistrarRef registrar);
KORVANE_ENGINE_API void ScreenInfoPluginRegisterWithRegistrar(KorvanePluginRegistrarRef registrar);
KORVANE_ENGINE_API void SqliteLibraryPluginRegisterWithRegistrar(KorvanePluginRegistrarRef registrar);
KORVANE_ENGINE_API void UrlLauncherPluginRegisterWithRegistrar(KorvanePluginRegistrarRef registrar);
KORVANE_ENGINE_API void WebViewPluginRegisterWithRegistrar(KorvanePluginRegistrarRef registrar);
KORVANE_ENGINE_API void WindowManagerPluginRegisterWithRegistrar(KorvanePluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif /* KORVANE_ENGINE_H */
