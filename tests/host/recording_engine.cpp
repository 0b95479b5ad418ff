/*
 * Implements the engine's C interface with small heap objects and a plain QWidget as the view. A
 * view controller takes over the engine it is given and deletes it, while registrars and the
 * messenger outlive both. Steps go as "engine: " lines into the Windows layer's call log, and the
 * script decides which calls fail or claim a message. Frames are not drawn: a redraw request
 * queues one on the event loop, which then runs the callback set beforehand.
 */
#include "recording_engine.h"

#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "engine/korvane_engine.h"
#include "windows_layer_testing.h"

namespace {

void log(const std::string &line) { win32_layer::calls().push_back("engine: " + line); }

recording_engine::Script g_script;
int g_arguments = 0;

} // namespace

struct KorvaneEngineState {
    KorvaneVoidCallback frame = nullptr;
    void *frameData = nullptr;
    std::vector<std::string> registrars;
};
struct KorvaneMessengerState {};
struct KorvanePluginRegistrarState {
    std::string name;
};
struct KorvaneViewState {
    QPointer<QWidget> widget;
};
struct KorvaneViewControllerState {
    KorvaneEngineState *engine = nullptr;
    KorvaneViewState view;
};

namespace {
KorvaneMessengerState g_messenger;
// Owned here: a registrar lives as long as the program, as the engine's do.
std::vector<std::unique_ptr<KorvanePluginRegistrarState>> g_registrars;
QPointer<QWidget> g_view;
} // namespace

namespace recording_engine {
Script &script() { return g_script; }
// Registrars are kept, and `g_view` needs no clearing because its QPointer turns null when the
// widget is deleted.
void reset()
{
    g_script = Script{};
    g_arguments = 0;
}
QWidget *view() { return g_view; }
int argumentCount() { return g_arguments; }
} // namespace recording_engine

extern "C" {

void KorvaneEngineResyncOutputStreams(void) { log("resync output"); }

uint32_t KorvaneEngineGetDpiForMonitor(void *monitor)
{
    // A scripted value wins over the screen. Otherwise a ratio of 1.25 gives 96 x 1.25 = 120, and
    // a null monitor gives 96.
    if (g_script.dpi)
        return g_script.dpi;
    auto *screen = static_cast<QScreen *>(monitor);
    return screen ? static_cast<uint32_t>(qRound(96 * screen->devicePixelRatio())) : 96;
}

KorvaneEngineRef KorvaneEngineCreate(const KorvaneEngineProperties *properties)
{
    log("create engine argc " + std::to_string(properties->entrypoint_argc));
    g_arguments = properties->entrypoint_argc;
    if (g_script.failEngine)
        return nullptr;
    return new KorvaneEngineState;
}

KorvaneMessengerRef KorvaneEngineGetMessenger(KorvaneEngineRef) { return &g_messenger; }

KorvanePluginRegistrarRef KorvaneEngineGetRegistrarForPlugin(KorvaneEngineRef engine, const char *name)
{
    log(std::string("registrar ") + name);
    // The vector may grow and move its pointers, but the registrar itself stays put, so the
    // returned address remains valid.
    auto *registrar = g_registrars.emplace_back(new KorvanePluginRegistrarState{name}).get();
    engine->registrars.push_back(name);
    return registrar;
}

void KorvaneEngineSetNextFrameCallback(KorvaneEngineRef engine, KorvaneVoidCallback callback, void *data)
{
    log("next frame callback");
    engine->frame = callback;
    engine->frameData = data;
}

void KorvaneEngineReloadSystemFonts(KorvaneEngineRef) { log("reload fonts"); }

KorvaneViewControllerRef KorvaneViewControllerCreate(int width, int height, KorvaneEngineRef engine)
{
    log("create view controller " + std::to_string(width) + "x" + std::to_string(height));
    // The engine is consumed on failure too, so the caller must not use or delete it after a null
    // return.
    if (g_script.failViewController) {
        delete engine;
        return nullptr;
    }
    auto *controller = new KorvaneViewControllerState;
    controller->engine = engine;
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("recordedView"));
    // Asking for the id forces the native window into being.
    view->winId();
    controller->view.widget = view;
    g_view = view;
    return controller;
}

void KorvaneViewControllerDestroy(KorvaneViewControllerRef controller)
{
    log("destroy view controller");
    // The widget goes first, which cancels a frame still queued on it before that frame could use
    // the deleted engine. If a parent has already deleted the widget, the QPointer is null and
    // this does nothing.
    delete controller->view.widget.data();
    delete controller->engine;
    delete controller;
}

KorvaneViewRef KorvaneViewControllerGetView(KorvaneViewControllerRef controller) { return &controller->view; }

void KorvaneViewControllerForceRedraw(KorvaneViewControllerRef controller)
{
    log("force redraw");
    KorvaneEngineState *engine = controller->engine;
    // The frame runs from the event loop, never inside this call, and the widget as context drops
    // it if the view dies first.
    QTimer::singleShot(0, controller->view.widget, [engine] {
        log("frame");
        KorvaneVoidCallback callback = engine->frame;
        // Cleared before the call, so a callback runs for one frame only and may set a new one
        // that survives.
        engine->frame = nullptr;
        if (callback)
            callback(engine->frameData);
    });
}

int KorvaneViewControllerHandleTopLevelWindowProc(KorvaneViewControllerRef, void *, uint32_t message, uintptr_t,
                                                  intptr_t, intptr_t *result)
{
    // A scripted 0 means no message is claimed. `result` is written only when the message is
    // handled.
    if (g_script.handledMessage && message == g_script.handledMessage) {
        log("handled " + std::to_string(message));
        *result = g_script.handledResult;
        return 1;
    }
    return 0;
}

void *KorvaneViewGetNativeWindow(KorvaneViewRef view) { return reinterpret_cast<void *>(view->widget->winId()); }

// The logged name is read from the registrar, which ties the line to the registrar that was passed
// in.
#define RECORDED_PLUGIN(function)                                                                                   \
    void function(KorvanePluginRegistrarRef registrar) { log(std::string("register ") + registrar->name); }
RECORDED_PLUGIN(NetworkStatusPluginRegisterWithRegistrar)
RECORDED_PLUGIN(PrintingPluginRegisterWithRegistrar)
RECORDED_PLUGIN(ScreenInfoPluginRegisterWithRegistrar)
RECORDED_PLUGIN(SqliteLibraryPluginRegisterWithRegistrar)
RECORDED_PLUGIN(UrlLauncherPluginRegisterWithRegistrar)
RECORDED_PLUGIN(WebViewPluginRegisterWithRegistrar)
RECORDED_PLUGIN(WindowManagerPluginRegisterWithRegistrar)

} // extern "C"
