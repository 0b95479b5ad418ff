#include "root/main.h"

#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSqlDatabase>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "root/app.h"
#include "root/panel_instance.h"
#include "desktop/widget_window_controller.h"
#include "platform/app_assets.h"
#include "platform/window_controller.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "services/api_client.h"
#include "services/connectivity_monitor.h"
#include "services/panel_counts.h"
#include "services/panel_data.h"
#include "services/pdf_report.h"
#include "services/sqlite_local_store.h"
#include "widgets/overlays/alert_popup.h"

using namespace Qt::StringLiterals;

namespace app_main {

QString windowTitle() { return u"كورفان — لوحة الإدارة"_s; }

QCoro::Task<> prepareWindow(platform::WindowController &window)
{
    co_await window.ensureInitialized();
    window.center();
    window.setMinimumSize(minimumWindowSize);
    window.setTitle(windowTitle());
    // Start-up goes on while the window comes up: the root is usually in place
    // before this runs, so the first frame already shows it.
    // The pointer is taken by value: a coroutine's reference parameter lives in
    // its frame, which is gone when the queued task runs. The controller is the
    // context, so the task is dropped if the window goes first.
    QMetaObject::invokeMethod(
        &window, [controller = &window] {
            controller->maximize();
            controller->show();
            controller->focus();
        },
        Qt::QueuedConnection);
}

namespace {
Json printLogBody(const QString &title) { return Json{{"type", "pdf"}, {"number", title.toStdString()}}; }
} // namespace

QCoro::Task<> logPrint(PanelData &data, QString title)
{
    try {
        std::optional<Json> body = printLogBody(title);
        const QString method = u"POST"_s;
        const QString path = u"/admin/print-log"_s;
        const QString label = u"توثيق طباعة"_s;
        auto logging = data.submit(method, path, label, std::move(body));
        co_await std::move(logging);
    } catch (...) {
        // A refused or failed log is of no use to the user who just printed.
    }
}

void showFailureBox(const QString &message, const QString &path)
{
    // A failure before the root: the faces may not be in yet.
    app_assets::registerFonts();
    QMessageBox box(QMessageBox::Critical, u"كورفان"_s, message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setLayoutDirection(Qt::RightToLeft);
    if (!path.isEmpty()) {
        // The path apart, as one left-to-right run that can be selected and copied.
        box.setInformativeText(path);
        if (auto *label = box.findChild<QLabel *>(u"qt_msgbox_informativelabel"_s)) {
            label->setLayoutDirection(Qt::LeftToRight);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        }
    }
    box.exec();
}

void showStoreNotice(QWidget *root, const StoreNotice &notice)
{
    alert_popup::AlertOptions options;
    options.title = notice.title;
    options.detail = notice.path;
    // The restore of the session may end in an alert of its own right after
    // this one: the notice then comes back once that one is closed.
    options.returnsWhenReplaced = true;
    alert_popup::showAlert(root, notice.message, AlertKind::warning, std::move(options));
}

void showStartupNotice(PanelProcess &process, QWidget *root)
{
    if (const auto &notice = process.startupNotice())
        showStoreNotice(root, *notice);
    QPointer<QWidget> window = root;
    process.setOnStoreNotice([window](const StoreNotice &notice) {
        if (window)
            showStoreNotice(window, notice);
    });
}

int reportStartupFailure(const QString &message, const FailureBox &box, const QString &path)
{
    const QString line = path.isEmpty() ? message : message + u' ' + path;
    std::fprintf(stderr, "korvane_panel: %s\n", line.simplified().toUtf8().constData());
    std::fflush(stderr);
    if (box)
        box(message, path);
    return 1;
}

QCoro::Task<std::unique_ptr<PanelProcess>> startUp(platform::WindowController &window, StartupSettings settings)
{
    // Before the window: a second start on the folder shows none of its own.
    settings.folder = PanelProcess::makeSupportFolder(settings);
    std::unique_ptr<PanelInstance> instance = PanelInstance::claim(settings.folder);
    co_await prepareWindow(window);
    auto process = std::make_unique<PanelProcess>(settings, std::move(instance));
    process->setOnBringToFront([controller = QPointer<platform::WindowController>(&window)] {
        if (controller)
            controller->bringToFront();
    });
    // The counters hold the outbox's state before the first screen is drawn.
    try {
        co_await process->data().refreshCounts();
    } catch (const LocalStoreError &error) {
        // Damage was mended inside the store; what is left (locked beyond the
        // wait, no rights) is said as such, never as an unexpected error.
        throw StartupError(u"تعذّرت قراءة قاعدة البيانات المحلية: "_s + error.message());
    }
    pdf_report::onReportPrinted = [data = QPointer<PanelData>(&process->data())](const QString &title) {
        if (data)
            logPrint(*data, title);
    };
    co_return process;
}

} // namespace app_main

namespace {

// Runs start-up once the event loop turns, so that a failure can end the loop
// with its exit code, and puts the root into the window.
QCoro::Task<> runPanel(QWidget *window, platform::WindowController *controller, StartupSettings settings,
                       std::unique_ptr<PanelProcess> *process)
{
    try {
        *process = co_await app_main::startUp(*controller, std::move(settings));
    } catch (const PanelAlreadyOpen &) {
        // The panel already open on this folder came to the front instead.
        QApplication::exit(0);
        co_return;
    } catch (const StartupError &error) {
        QApplication::exit(app_main::reportStartupFailure(error.message(), app_main::showFailureBox, error.path()));
        co_return;
    } catch (const std::exception &) {
        QApplication::exit(app_main::reportStartupFailure(
            u"تعذّر تشغيل لوحة الإدارة بسبب خطأ غير متوقع أثناء البدء."_s));
        co_return;
    }
    auto *root = new PanelApp((*process)->services(), window);
    window->layout()->addWidget(root);
    app_main::showStartupNotice(**process, root);
}

} // namespace

int appMain(const QStringList &arguments)
{
    Q_UNUSED(arguments);   // the panel reads nothing from its command line
    return app_main::run(StartupSettings{});
}

int app_main::run(StartupSettings settings)
{
    PanelApp::prepareApplication(*qApp, PanelApp::Fonts::withRoot);
    // Started once the fonts are in: the font set-up takes the dynamic loader's
    // lock too, and the two would only wait for each other.
    SqliteLocalStore::preloadDriver();
    if (!QSqlDatabase::isDriverAvailable(u"QSQLITE"_s))
        return app_main::reportStartupFailure(u"مكتبة قاعدة البيانات المحلية SQLite غير متاحة على هذا الجهاز."_s);

    // Declared before the window, so the widgets go before the services they use.
    std::unique_ptr<PanelProcess> process;
    QWidget window;
    window.setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(1280, 720);
    window.move(10, 10);
    platform::WidgetWindowController controller(window);

    QMetaObject::invokeMethod(
        &window, [&] { runPanel(&window, &controller, std::move(settings), &process); }, Qt::QueuedConnection);
    return QApplication::exec();
}
