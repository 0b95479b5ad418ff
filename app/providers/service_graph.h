#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QString>

#include "services/local_store.h"
#include "services/reachability_probe.h"

class QNetworkAccessManager;
class QObject;
class ApiClient;
class AppServices;
class AuthController;
class AuthRepository;
class ConnectivityMonitor;
class OcrAssetServer;
class OfflineWarmup;
class PanelCounts;
class PanelData;
class PreferenceFile;
class TokenStore;
class WebviewInvoiceReader;
namespace platform {
class FileDialogs;
class PrintService;
class SystemSound;
class UrlLauncher;
class UserDataProtector;
}

// The outside world of the service graph: what the panel takes from the
// machine, each replaceable (tests hand in fakes). Pointers are not owned and
// must outlive the graph; a null one is made by the graph where it can be made
// without widgets, and is required otherwise.
struct ServiceInputs {
    // The application-support folder, which must exist: the local database
    // "panel.db" and the preference file live here, and the keyring's key is
    // named after it. May be empty only when store, tokens and protector are given.
    QString folder;
    // The REST server's origin; empty: the one the panel was built for.
    QString serverUrl;
    // None: one HTTP client of the graph's own.
    QNetworkAccessManager *network = nullptr;
    // None: PrefsTokenStore over the folder's preference file and the protector.
    TokenStore *tokens = nullptr;
    // None: the keyring-backed one, for the folder.
    platform::UserDataProtector *protector = nullptr;
    // Required: the system's alert sound is a widget's (desktop/).
    platform::SystemSound *sound = nullptr;
    // Whether the server can be reached; none: a plain GET of the server's
    // "/api/versions" through the graph's client, waiting at most probeLimit.
    std::function<QCoro::Task<bool>()> probe;
    std::chrono::milliseconds probeLimit = reachability::defaultLimit;
    // Required: the system's dialogs are widgets (desktop/).
    std::shared_ptr<platform::FileDialogs> fileDialogs;
    // None: QDesktopServices.
    std::shared_ptr<platform::UrlLauncher> urls;
    // Required: the system's print dialog is a widget (desktop/).
    std::shared_ptr<platform::PrintService> printService;
    // An open local database in place of the folder's "panel.db" (a second
    // start over the same file within one test process).
    std::shared_ptr<LocalStore> store;
};

// The panel's service graph: every process-wide service, built once in
// start-up's order over the inputs and wired to the others by the rules that
// hold between them, and the container the screens reach them through. The
// entry point and every test rig build the panel's services here, so a test
// runs the wiring that ships. Members are declared in build order and torn
// down in the reverse order: nothing outlives what it refers to.
//
// The rules between services:
// - a 401 from the server ends the session (AuthController::sessionExpired);
// - each change of the session sets the outbox's owner (the administrator now
//   signed in, none otherwise) and, unless signed in, resets the counters;
// - each reachability check that reached the server refreshes the counters
//   of a signed-in administrator;
// - a flush that sent something refills the page cache (see refilling()).
class ServiceGraph {
public:
    // Maximum age of a cached page the warm-up leaves alone.
    static constexpr int warmMaxAgeSeconds = 600;
    static constexpr const char *storeFileName = "panel.db";

    // Opens the folder's database unless one is given: throws LocalStoreError
    // when it cannot be opened, std::invalid_argument when a required input is
    // missing. `setAside` is told what opening the database had to set aside.
    explicit ServiceGraph(ServiceInputs inputs, std::optional<StoreSetAside> *setAside = nullptr);
    ~ServiceGraph();
    ServiceGraph(const ServiceGraph &) = delete;
    ServiceGraph &operator=(const ServiceGraph &) = delete;

    LocalStore &store() const { return *m_store; }
    const std::shared_ptr<LocalStore> &sharedStore() const { return m_store; }
    QNetworkAccessManager &http() const { return *m_http; }
    TokenStore &tokens() const { return *m_tokens; }
    platform::UserDataProtector &protector() const { return *m_protector; }
    ApiClient &api() const { return *m_api; }
    AuthRepository &repo() const { return *m_repo; }
    AuthController &auth() const { return *m_auth; }
    PanelData &data() const { return *m_data; }
    PanelCounts &counts() const { return *m_counts; }
    ConnectivityMonitor &monitor() const { return *m_monitor; }
    AppServices &services() const { return *m_services; }

    // A flush that sent something empties the page cache, since the copies may
    // no longer match the server: while the server is reachable and an
    // administrator is signed in, the warm-up then runs again by itself, one
    // run at a time; a flush during the run has it start over once it ends.
    bool refilling() const { return m_refilling; }

private:
    void refillAfterFlush();
    QCoro::Task<> refill();

    std::shared_ptr<LocalStore> m_store;
    std::unique_ptr<PreferenceFile> m_prefs;
    std::unique_ptr<platform::UserDataProtector> m_ownProtector;
    platform::UserDataProtector *m_protector = nullptr;
    std::unique_ptr<QNetworkAccessManager> m_ownHttp;
    QNetworkAccessManager *m_http = nullptr;
    std::unique_ptr<TokenStore> m_ownTokens;
    TokenStore *m_tokens = nullptr;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<AuthRepository> m_repo;
    std::unique_ptr<AuthController> m_auth;
    std::unique_ptr<PanelData> m_data;
    std::unique_ptr<PanelCounts> m_counts;
    std::unique_ptr<ConnectivityMonitor> m_monitor;
    std::unique_ptr<OfflineWarmup> m_warmup;
    std::unique_ptr<OcrAssetServer> m_assetServer;
    std::unique_ptr<WebviewInvoiceReader> m_reader;
    std::shared_ptr<platform::FileDialogs> m_fileDialogs;
    std::shared_ptr<platform::UrlLauncher> m_urls;
    std::shared_ptr<platform::PrintService> m_printService;
    std::unique_ptr<AppServices> m_services;
    // Owns the rules' connections; a refill still running checks it is alive.
    std::unique_ptr<QObject> m_context;
    bool m_refilling = false;
    quint64 m_refillsAsked = 0;
};
