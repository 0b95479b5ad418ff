#pragma once

#include <memory>

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "counting_system_sound.h"
#include "panel_fixture.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "recording_print_service.h"
#include "recording_url_launcher.h"
#include "scripted_file_dialogs.h"
#include "services/auth_repository.h"
#include "services/connectivity_monitor.h"
#include "services/panel_counts.h"

// The process-wide container built over the real data gateway of a PanelFixture,
// with scripted file dialogs, a recording URL launcher and a recording print
// service in place of the system's, provided to a shown root widget: what a screen finds above itself
// inside the panel. The monitor is not started. Build one per test function.
class ServicesRig {
public:
    ServicesRig() = default;
    ServicesRig(const ServicesRig &) = delete;
    ServicesRig &operator=(const ServicesRig &) = delete;
    // The root goes first, and the event loop is given the turn the panel's
    // would give it then: a page stack that goes resumes the waiters of its
    // pushed pages on that turn, and they finish while the services they may
    // look at are still there.
    ~ServicesRig()
    {
        root.reset();
        QCoreApplication::processEvents();
    }

    // False when the fixture could not be brought up.
    bool start()
    {
        if (!fx.start())
            return false;
        repo = std::make_unique<AuthRepository>(*fx.api, fx.tokens, *fx.store);
        auth = std::make_unique<AuthController>(*repo);
        counts = std::make_unique<PanelCounts>(*fx.api, sound);
        monitor = std::make_unique<ConnectivityMonitor>(*fx.data, [this]() -> QCoro::Task<bool> { co_return reachable; });
        services = std::make_unique<AppServices>(*auth, *counts, *fx.data, *monitor,
                                                 AppServices::Platform{.fileDialogs = dialogs, .urls = urls, .printService = prints});
        root = std::make_unique<QWidget>();
        root->setLayout(new QVBoxLayout);
        root->resize(1000, 700);
        services->provideTo(*root);
        root->show();
        return true;
    }

    // The gateway a page under test is built over (the one the services hold).
    PanelData &data() const { return *fx.data; }

    // Declared in build order: the root goes first, the fixture last.
    PanelFixture fx;
    CountingSystemSound sound;
    std::unique_ptr<AuthRepository> repo;
    std::unique_ptr<AuthController> auth;
    std::unique_ptr<PanelCounts> counts;
    std::unique_ptr<ConnectivityMonitor> monitor;
    // What the monitor's probe answers.
    bool reachable = true;
    std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
    std::shared_ptr<RecordingUrlLauncher> urls = std::make_shared<RecordingUrlLauncher>();
    std::shared_ptr<RecordingPrintService> prints = std::make_shared<RecordingPrintService>();
    std::unique_ptr<AppServices> services;
    std::unique_ptr<QWidget> root;
};
