#pragma once

#include <memory>

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "panel_fixture.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "services/auth_repository.h"
#include "services/connectivity_monitor.h"
#include "services/panel_counts.h"

// The panel's service graph over the fixture server and the tests' fakes
// (PanelFixture), provided to a shown root widget: what a screen finds above
// itself inside the panel, wired by the rules that ship. The monitor is not
// started. Build one per test function.
class ServicesRig {
public:
    ServicesRig() = default;
    ServicesRig(const ServicesRig &) = delete;
    ServicesRig &operator=(const ServicesRig &) = delete;
    // The server forgets its routes first: a route a test gave it may hold
    // the test function's own variables, gone by now, and a page that goes
    // may still ask it something on the turn below (and is answered, so that
    // nothing waits on past the test). Then the root goes, and the
    // event loop is given the turn the panel's would give it then: a page
    // stack that goes resumes the waiters of its pushed pages on that turn,
    // and they finish while the services they may look at are still there.
    ~ServicesRig()
    {
        fx.server.dropRoutes();
        root.reset();
        QCoreApplication::processEvents();
    }

    // False when the fixture could not be brought up.
    bool start()
    {
        if (!fx.start())
            return false;
        repo = &fx.graph->repo();
        auth = &fx.graph->auth();
        counts = &fx.graph->counts();
        monitor = &fx.graph->monitor();
        services = &fx.graph->services();
        root = std::make_unique<QWidget>();
        root->setLayout(new QVBoxLayout);
        root->resize(1000, 700);
        root->show();
        return true;
    }

    // The gateway a page under test is built over (the one the services hold).
    PanelData &data() const { return *fx.data; }

    // Declared in build order: the root goes first, the fixture last.
    PanelFixture fx;
    // The graph's.
    AuthRepository *repo = nullptr;
    AuthController *auth = nullptr;
    PanelCounts *counts = nullptr;
    ConnectivityMonitor *monitor = nullptr;
    AppServices *services = nullptr;
    // The fixture's fakes.
    CountingSystemSound &sound = fx.sound;
    // What the monitor's probe answers.
    bool &reachable = fx.reachable;
    std::shared_ptr<ScriptedFileDialogs> &dialogs = fx.dialogs;
    std::shared_ptr<RecordingUrlLauncher> &urls = fx.urls;
    std::shared_ptr<RecordingPrintService> &prints = fx.prints;
    std::unique_ptr<QWidget> root;
};
