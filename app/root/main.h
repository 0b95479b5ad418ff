#pragma once

#include <functional>
#include <memory>

#include <QSize>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "root/panel_process.h"

class PanelData;
namespace platform {
class WindowController;
}

// The panel's entry point. The host creates the QApplication, hands over the
// command-line arguments after the program name (the panel ignores them) and
// returns what this returns as its exit code: 0 after a normal close, 1 when
// start-up failed before the first screen.
int appMain(const QStringList &arguments);

namespace app_main {

inline constexpr QSize minimumWindowSize{1000, 640};
QString windowTitle();

// The whole panel in this process: start-up, the root in its window, the event
// loop. Returns the exit code appMain returns.
int run(StartupSettings settings);

// Start-up up to the root: the application-support folder and its claim for
// this process, window options (the maximise/show/focus task is queued, not
// awaited), the local database, the services in their order and their wiring.
// Throws StartupError, and PanelAlreadyOpen (before touching the window) when
// another panel runs on the folder and was brought to the front instead.
QCoro::Task<std::unique_ptr<PanelProcess>> startUp(platform::WindowController &window, StartupSettings settings);

// Applies the window options and queues the task that maximises, shows and
// focuses the window; the controller must outlive the event loop's next turn.
QCoro::Task<> prepareWindow(platform::WindowController &window);

// Logs a completed print on the server through the outbox road. Never fails and
// never reports: a refusal is dropped, an unreachable server queues it. The
// print hook starts it without waiting.
QCoro::Task<> logPrint(PanelData &data, QString title);

// Tells the user, over the root, what start-up had to do that they must know
// of (a damaged local database set aside); nothing when all went as usual.
// The alert stays until it is closed.
// Damage the store meets later is told over the same root, the same way.
void showStartupNotice(PanelProcess &process, QWidget *root);

// How a start-up failure is shown; tests replace the message box. The path,
// when the failure has one (a folder or file that could not be made or
// opened), is shown apart from the message, left to right.
using FailureBox = std::function<void(const QString &message, const QString &path)>;
void showFailureBox(const QString &message, const QString &path = {});
// Writes one line to standard error, shows the box and returns the exit code 1.
int reportStartupFailure(const QString &message, const FailureBox &box = showFailureBox, const QString &path = {});

} // namespace app_main
