#pragma once

#include <memory>

#include <QTemporaryDir>

#include "root/app.h"
#include "await_task.h"
#include "fixture_server.h"
#include "root/main.h"
#include "memory_user_data_protector.h"
#include "root/panel_process.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "recording_window_controller.h"
#include "services/api_client.h"
#include "test_paths.h"
#include "widgets/overlays/overlay_layer.h"

namespace test_support {

// What a test of the whole panel needs of the application once per process:
// the panel's own preparation (locale, translations, fonts, theme, direction),
// as the program makes it, and overlays that open and close at once. Not
// prepareWidgets(): that the panel prepares all this by itself is checked.
inline void preparePanel()
{
    OverlayLayer::setTimeScale(0);
    PanelApp::prepareApplication(*qApp);
}

} // namespace test_support

// The panel's real start-up in the test process, against the fixture server
// with the demo data, in a fresh support folder and with an in-memory keyring.
// Everything is torn down with the harness, the services last.
struct PanelHarness {
    QTemporaryDir folder;
    FixtureServer server;
    MemoryUserDataProtector protector;
    RecordingWindowController window;
    std::unique_ptr<PanelProcess> process;

    // The process goes first; the waits it ended (the store's jobs, the
    // requests of its client) resume on the next turns of the event loop.
    ~PanelHarness()
    {
        process.reset();
        test_support::endWaits();
    }

    // False when the demo data or the server could not be brought up.
    bool start(std::chrono::milliseconds probeLimit = std::chrono::milliseconds(2000))
    {
        QString error;
        if (!folder.isValid()
            || !server.loadFixtures(QString::fromUtf8(test_paths::fixturesDir) + QStringLiteral("/demo"), &error)
            || !server.start())
            return false;
        m_probeLimit = probeLimit;
        return restart();
    }

    // A new start-up over the same folder, keyring and server: what a second run
    // of the panel on this machine finds.
    bool restart()
    {
        process.reset();
        StartupSettings settings;
        settings.folder = folder.path();
        settings.serverUrl = server.url();
        settings.protector = &protector;
        settings.probeLimit = m_probeLimit;
        process = test_support::awaitTask(app_main::startUp(window, settings));
        return process != nullptr;
    }

    AppServices &services() const { return process->services(); }
    AuthController &auth() const { return process->auth(); }

    // Signs the demo administrator in through the session controller.
    void signIn()
    {
        test_support::awaitTask(auth().login(server.adminEmail(), server.adminPassword()));
    }

    // A demo administrator record with the given members replaced, for the
    // server's sign-in and /api/panel/me.
    void setAdmin(const Json &changes)
    {
        Json record = server.adminRecord();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            record[it.key()] = it.value();
        server.setAdmin(server.adminEmail(), server.adminPassword(), record);
    }

private:
    std::chrono::milliseconds m_probeLimit{2000};
};
