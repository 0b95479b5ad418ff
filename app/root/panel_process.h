#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QString>

#include "models/panel_error.h"
#include "providers/app_services.h"
#include "providers/service_graph.h"
#include "services/local_store.h"

class PanelInstance;
class QNetworkAccessManager;
class ApiClient;
class AuthController;
class ConnectivityMonitor;
class LocalStore;
class PanelCounts;
class PanelData;
namespace platform {
class SystemSound;
}

// What start-up may be told instead of its defaults (tests and the benchmark):
// the service graph's inputs. Beyond the graph's own defaults, start-up makes
// the per-user application-support folder, the system's alert sound, file
// dialogs and print dialog where none are given.
using StartupSettings = ServiceInputs;

// A step of start-up failed before the first screen; message() is for the user.
class StartupError : public PanelError {
public:
    explicit StartupError(QString message, QString path = {});
    // The folder or file the failure is about, as the system writes it; empty when none.
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// What the user must be told of a damaged local database that was set aside:
// the message, and the old file's path, shown apart as one left-to-right run.
struct StoreNotice {
    QString title;
    QString message;
    QString path;
};

// The notice of a set-aside: how many waiting changes were kept, how many did
// not read, and where the old file is.
StoreNotice setAsideNotice(const StoreSetAside &report);

// The panel's process: the application-support folder, the system's widgets
// the services need (the alert sound, the file dialogs, the print dialog) and
// the service graph built over them once, kept for the life of the process.
// Members are declared in build order, so they are torn down in the reverse
// order: nothing outlives what it refers to.
class PanelProcess {
public:
    // Builds the folder and the service graph (the database first); throws StartupError.
    // instance, when given, is the folder's claim for this process (see
    // PanelInstance), kept until the process is torn down, after everything else.
    explicit PanelProcess(const StartupSettings &settings, std::unique_ptr<PanelInstance> instance = nullptr);
    // The application-support folder start-up uses: the given one, else the
    // user's, made when missing. Throws StartupError.
    static QString makeSupportFolder(const StartupSettings &settings);
    // Where a later start on the same folder is sent: its request runs bringToFront.
    void setOnBringToFront(std::function<void()> bringToFront);
    ~PanelProcess();
    PanelProcess(const PanelProcess &) = delete;
    PanelProcess &operator=(const PanelProcess &) = delete;

    const QString &supportFolder() const { return m_folder; }
    // What start-up must tell the user once the window is up: a damaged local
    // database was set aside (where it now is) and a fresh one started. None
    // when all went as usual.
    const std::optional<StoreNotice> &startupNotice() const { return m_storeNotice; }
    // What start-up set aside, if anything.
    const std::optional<StoreSetAside> &setAside() const { return m_setAside; }
    // Where a set-aside met while the panel runs is told, once the window is
    // up; before that it becomes the start-up notice.
    void setOnStoreNotice(std::function<void(const StoreNotice &)> onNotice);
    QNetworkAccessManager &http() const { return m_graph->http(); }
    ApiClient &api() const { return m_graph->api(); }
    LocalStore &store() const { return m_graph->store(); }
    AuthController &auth() const { return m_graph->auth(); }
    PanelData &data() const { return m_graph->data(); }
    PanelCounts &counts() const { return m_graph->counts(); }
    ConnectivityMonitor &monitor() const { return m_graph->monitor(); }
    AppServices &services() const { return m_graph->services(); }
    ServiceGraph &graph() const { return *m_graph; }

private:
    std::unique_ptr<PanelInstance> m_instance;   // first: the folder stays ours until all else is gone
    QString m_folder;
    std::optional<StoreSetAside> m_setAside;   // before the graph: opening its store sets these
    std::optional<StoreNotice> m_storeNotice;
    std::function<void(const StoreNotice &)> m_onStoreNotice;
    std::unique_ptr<platform::SystemSound> m_ownSound;
    std::unique_ptr<ServiceGraph> m_graph;
};
