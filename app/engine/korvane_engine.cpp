// The panel's side of the host's engine interface: the engine runs the panel
// in the host's window. The view is a widget whose native window the host
// adopts as its content; the panel's start-up runs on the event loop's next
// turn, once the host has registered the plug-ins and adopted the view.
#include "engine/korvane_engine.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QSqlDatabase>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "root/app.h"
#include "desktop/dialog_print_service.h"
#include "desktop/widget_window_controller.h"
#include "engine/host_window_controller.h"
#include "root/main.h"
#include "root/panel_instance.h"
#include "root/panel_process.h"
#include "platform/app_assets.h"
#include "platform/app_assets_setup.h"
#include "platform/url_launcher.h"
#include "services/sqlite_local_store.h"

using namespace Qt::StringLiterals;

namespace {

// What the registrars installed, read by the start-up.
struct Plugins {
    bool networkStatus = false;
    engine::HostWindowController::ScreenQuery screens;
    bool sqliteChecked = false;
    bool sqliteAvailable = false;
    std::shared_ptr<platform::UrlLauncher> urls;
    bool webView = false;
    bool windowManager = false;
};

QString fromWide(const KorvaneWideChar *text)
{
    if (!text)
        return {};
    return QString::fromUtf16(text);
}

// A path of the project: relative, below the program's folder. Empty when refused.
QString resolveDataPath(const QString &given)
{
    if (given.isEmpty())
        return {};
    QString path = given;
    path.replace(u'\\', u'/');
    if (QDir::isAbsolutePath(path) || path.startsWith(u'/') || (path.size() > 1 && path[1] == u':'))
        return {};
    for (const QString &segment : path.split(u'/'))
        if (segment == u".."_s)
            return {};
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(path);
}

} // namespace

struct KorvaneMessengerState {
    KorvaneEngineState *engine = nullptr;
};

struct KorvanePluginRegistrarState {
    KorvaneEngineState *engine = nullptr;
    std::string name;
};

struct KorvaneEngineState {
    QString assetsFolder;
    QString icuDataFile;
    QString appLibrary;
    QStringList arguments;
    Plugins plugins;
    KorvaneMessengerState messenger;
    std::vector<std::unique_ptr<KorvanePluginRegistrarState>> registrars;
    KorvaneVoidCallback nextFrame = nullptr;
    void *nextFrameData = nullptr;
    // Null while the view controller lives; set when it is gone.
    KorvaneViewControllerState *controller = nullptr;

    void frameDrawn()
    {
        KorvaneVoidCallback callback = nextFrame;
        void *data = nextFrameData;
        nextFrame = nullptr;
        nextFrameData = nullptr;
        if (callback)
            callback(data);
    }
};

struct KorvaneViewState {
    QPointer<QWidget> widget;
};

struct KorvaneViewControllerState {
    std::unique_ptr<KorvaneEngineState> engine;
    KorvaneViewState view;
    // Declared after the engine, torn down before it: widgets, then services.
    std::unique_ptr<PanelProcess> process;
    std::unique_ptr<platform::WindowController> window;
    bool rootReady = false;
    bool frameWanted = false;

    void drawFrameWhenReady()
    {
        QWidget *widget = view.widget;
        if (!frameWanted || !rootReady || !widget)
            return;
        frameWanted = false;
        // A hidden widget never paints, so the frame is drawn off screen: the
        // layout and the first screen are ready when the window appears.
        const qreal ratio = widget->devicePixelRatioF();
        QImage frame(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(ratio);
        frame.fill(Qt::transparent);
        widget->render(&frame);
        engine->frameDrawn();
    }

    void failed(int code)
    {
#if defined(_WIN32)
        PostQuitMessage(code);
#else
        QCoreApplication::exit(code);
#endif
    }
};

namespace {

// The panel's start-up, on the loop's turn after the view controller was made.
QCoro::Task<> startPanel(KorvaneViewControllerState *controller)
{
    QPointer<QWidget> view = controller->view.widget;
    Plugins &plugins = controller->engine->plugins;
    if (!plugins.sqliteChecked) {
        SqliteLocalStore::preloadDriver();
        plugins.sqliteAvailable = QSqlDatabase::isDriverAvailable(u"QSQLITE"_s);
    }
    if (!plugins.sqliteAvailable) {
        controller->failed(app_main::reportStartupFailure(u"مكتبة قاعدة البيانات المحلية SQLite غير متاحة على هذا الجهاز."_s));
        co_return;
    }
    if (plugins.windowManager)
        controller->window = std::make_unique<engine::HostWindowController>(*view, plugins.screens);
    else
        controller->window = std::make_unique<platform::WidgetWindowController>(*view->window());

    StartupSettings settings;
    settings.urls = plugins.urls;
    std::unique_ptr<PanelProcess> process;
    QString failure;
    QString failurePath;
    bool alreadyOpen = false;
    try {
        process = co_await app_main::startUp(*controller->window, std::move(settings));
    } catch (const PanelAlreadyOpen &) {
        alreadyOpen = true;
    } catch (const StartupError &error) {
        failure = error.message();
        failurePath = error.path();
    } catch (const std::exception &) {
        failure = u"تعذّر تشغيل لوحة الإدارة بسبب خطأ غير متوقع أثناء البدء."_s;
    }
    // The view controller went while start-up ran: nothing here is left to use.
    if (!view)
        co_return;
    // The panel already open on this folder came to the front instead: this
    // start ends as a close would, before its window ever shows.
    if (alreadyOpen) {
        controller->failed(0);
        co_return;
    }
    if (!process) {
        controller->failed(app_main::reportStartupFailure(failure, app_main::showFailureBox, failurePath));
        co_return;
    }
    controller->process = std::move(process);
    auto *root = new PanelApp(controller->process->services(), view);
    view->layout()->addWidget(root);
    app_main::showStartupNotice(*controller->process, root);
    controller->rootReady = true;
    controller->drawFrameWhenReady();
}

} // namespace

extern "C" {

void KorvaneEngineResyncOutputStreams(void)
{
    std::fflush(stdout);
    std::fflush(stderr);
}

uint32_t KorvaneEngineGetDpiForMonitor(void *monitor)
{
    // The layer's monitor handle is the screen itself.
    auto *screen = static_cast<QScreen *>(monitor);
    if (!screen)
        return 96;
    return static_cast<uint32_t>(qRound(96.0 * screen->devicePixelRatio()));
}

KorvaneEngineRef KorvaneEngineCreate(const KorvaneEngineProperties *properties)
{
    if (!properties)
        return nullptr;
    // The host's window made the application already; on its own the engine makes one.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "korvane_panel";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    auto engine = std::make_unique<KorvaneEngineState>();
    engine->assetsFolder = resolveDataPath(fromWide(properties->assets_path));
    engine->appLibrary = resolveDataPath(fromWide(properties->app_library_path));
    const QString icu = fromWide(properties->icu_data_path);
    engine->icuDataFile = resolveDataPath(icu);
    if (engine->assetsFolder.isEmpty() || engine->appLibrary.isEmpty() || (!icu.isEmpty() && engine->icuDataFile.isEmpty()))
        return nullptr;
    // The compiled application is this library: the project must name it.
    const QFileInfo library(engine->appLibrary);
    if (!library.exists() || library.canonicalFilePath() != QFileInfo(app_assets::libraryFolder() + u"/app.so"_s).canonicalFilePath())
        return nullptr;
    if (!QFileInfo(engine->assetsFolder).isDir() || !app_assets::useRoot(engine->assetsFolder))
        return nullptr;
    for (int i = 0; i < properties->entrypoint_argc && properties->entrypoint_argv; ++i)
        engine->arguments << QString::fromUtf8(properties->entrypoint_argv[i] ? properties->entrypoint_argv[i] : "");
    engine->messenger.engine = engine.get();

    app_assets::startWarmUp();
    QApplication::setOrganizationName(u"com.pelmor"_s);
    QApplication::setApplicationName(u"korvane_panel"_s);
    PanelApp::prepareApplication(*qApp, PanelApp::Fonts::withRoot);
    return engine.release();
}

KorvaneMessengerRef KorvaneEngineGetMessenger(KorvaneEngineRef engine)
{
    return engine ? &engine->messenger : nullptr;
}

KorvanePluginRegistrarRef KorvaneEngineGetRegistrarForPlugin(KorvaneEngineRef engine, const char *plugin_name)
{
    if (!engine || !plugin_name)
        return nullptr;
    engine->registrars.push_back(std::make_unique<KorvanePluginRegistrarState>());
    engine->registrars.back()->engine = engine;
    engine->registrars.back()->name = plugin_name;
    return engine->registrars.back().get();
}

void KorvaneEngineSetNextFrameCallback(KorvaneEngineRef engine, KorvaneVoidCallback callback, void *user_data)
{
    if (!engine)
        return;
    engine->nextFrame = callback;
    engine->nextFrameData = user_data;
}

void KorvaneEngineReloadSystemFonts(KorvaneEngineRef engine)
{
    if (!engine)
        return;
    app_assets::reloadSystemFonts();
}

KorvaneViewControllerRef KorvaneViewControllerCreate(int width, int height, KorvaneEngineRef engine)
{
    if (!engine)
        return nullptr;
    auto controller = std::make_unique<KorvaneViewControllerState>();
    controller->engine.reset(engine);
    engine->controller = controller.get();
    if (width <= 0 || height <= 0)
        return nullptr;   // the engine goes with the refused controller

    auto *view = new QWidget;
    view->setObjectName(u"panelView"_s);
    view->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    view->resize(qMax(1, qRound(width / ratio)), qMax(1, qRound(height / ratio)));
    view->winId();
    controller->view.widget = view;

    KorvaneViewControllerState *state = controller.get();
    QTimer::singleShot(0, view, [state] { startPanel(state); });
    return controller.release();
}

void KorvaneViewControllerDestroy(KorvaneViewControllerRef controller)
{
    if (!controller)
        return;
    // The widgets first (they use the services), then the services, then the engine.
    delete controller->view.widget.data();
    controller->window.reset();
    controller->process.reset();
    controller->engine.reset();
    delete controller;
}

KorvaneViewRef KorvaneViewControllerGetView(KorvaneViewControllerRef controller)
{
    return controller && controller->view.widget ? &controller->view : nullptr;
}

void KorvaneViewControllerForceRedraw(KorvaneViewControllerRef controller)
{
    if (!controller || !controller->view.widget)
        return;
    controller->frameWanted = true;
    QTimer::singleShot(0, controller->view.widget, [controller] { controller->drawFrameWhenReady(); });
}

int KorvaneViewControllerHandleTopLevelWindowProc(KorvaneViewControllerRef controller, void *, uint32_t, uintptr_t,
                                                  intptr_t, intptr_t *)
{
    // The panel's plug-ins act through Qt and need none of the window's messages.
    Q_UNUSED(controller);
    return 0;
}

void *KorvaneViewGetNativeWindow(KorvaneViewRef view)
{
    if (!view || !view->widget)
        return nullptr;
    return reinterpret_cast<void *>(view->widget->winId());
}

// --- the plug-ins -------------------------------------------------------------

void NetworkStatusPluginRegisterWithRegistrar(KorvanePluginRegistrarRef registrar)
{
    // The panel checks the server itself; the plug-in is there and unused.
    if (registrar)
        registrar->engine->plugins.networkStatus = true;
}

void PrintingPluginRegisterWithRegistrar(KorvanePluginRegistrarRef registrar)
{
    if (registrar)
        platform::installPrintService(std::make_shared<platform::DialogPrintService>());
}

void ScreenInfoPluginRegisterWithRegistrar(KorvanePluginRegistrarRef registrar)
{
    if (!registrar)
        return;
    registrar->engine->plugins.screens = [](QWidget &window) {
        QScreen *screen = window.screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    };
}

void SqliteLibraryPluginRegisterWithRegistrar(KorvanePluginRegistrarRef registrar)
{
    if (!registrar)
        return;
    // Loaded on a worker now; the start-up finds it ready.
    SqliteLocalStore::preloadDriver();
    registrar->engine->plugins.sqliteChecked = true;
    registrar->engine->plugins.sqliteAvailable = QSqlDatabase::isDriverAvailable(u"QSQLITE"_s);
}

void UrlLauncherPluginRegisterWithRegistrar(KorvanePluginRegistrarRef registrar)
{
    if (registrar)
        registrar->engine->plugins.urls = std::make_shared<platform::QtUrlLauncher>();
}

void WebViewPluginRegisterWithRegistrar(KorvanePluginRegistrarRef registrar)
{
    // The invoice reader's web engine comes from the reading module, loaded
    // on the first reading (platform/web_reading_module.h), not at start.
    if (registrar)
        registrar->engine->plugins.webView = true;
}

void WindowManagerPluginRegisterWithRegistrar(KorvanePluginRegistrarRef registrar)
{
    if (registrar)
        registrar->engine->plugins.windowManager = true;
}

} // extern "C"
