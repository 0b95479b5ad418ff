#pragma once

#include <memory>

#include <QNetworkAccessManager>

#include <QCoroTask>

#include "counting_system_sound.h"
#include "memory_token_store.h"
#include "memory_user_data_protector.h"
#include "providers/service_graph.h"
#include "recording_print_service.h"
#include "recording_url_launcher.h"
#include "scripted_file_dialogs.h"

namespace test_support {

// The outside world of the service graph as the tests fake it: the token in
// memory, an in-memory keyring, counted beeps, a reachability the test sets,
// scripted file dialogs, a recording URL launcher and a recording print
// service. None of them is a widget, so a test without a GUI builds its graph
// over them too. Must outlive the graph built over it.
struct FakeWorld {
    FakeWorld() = default;
    FakeWorld(const FakeWorld &) = delete;
    FakeWorld &operator=(const FakeWorld &) = delete;

    // The graph's inputs over these fakes, for the database and preference
    // file in `folder` and the server at `serverUrl`.
    ServiceInputs inputs(const QString &folder, const QString &serverUrl)
    {
        ServiceInputs in;
        in.folder = folder;
        in.serverUrl = serverUrl;
        in.network = &network;
        in.tokens = &tokens;
        in.protector = &protector;
        in.sound = &sound;
        in.probe = [this]() -> QCoro::Task<bool> { co_return reachable; };
        in.fileDialogs = dialogs;
        in.urls = urls;
        in.printService = prints;
        return in;
    }

    QNetworkAccessManager network;
    MemoryTokenStore tokens;
    MemoryUserDataProtector protector;
    CountingSystemSound sound;
    // What the monitor's probe answers.
    bool reachable = true;
    std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
    std::shared_ptr<RecordingUrlLauncher> urls = std::make_shared<RecordingUrlLauncher>();
    std::shared_ptr<RecordingPrintService> prints = std::make_shared<RecordingPrintService>();
};

} // namespace test_support
