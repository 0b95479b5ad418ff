#pragma once

#include <functional>
#include <memory>

#include <QCoroTask>

#include "services/offline_warmup.h"

class QObject;
class AuthController;
class ConnectivityMonitor;
class PanelCounts;
class PanelData;
class OcrAssetServer;
class WebviewInvoiceReader;
namespace platform {
class FileDialogs;
class PrintService;
class UrlLauncher;
}

// The one container of the process-wide services, built once by the entry
// point after every service exists, and living as long as the process. The
// section table's page factories hand it (or the gateway it holds) to every
// screen, which passes on what the pages it opens use. The references are set once and never replaced;
// the container owns the warm-up and the invoice reader it builds itself, and
// shares the ownership of the file dialogs and the URL launcher.
class AppServices {
public:
    // Maximum age of a cached page the warm-up leaves alone.
    static constexpr int warmMaxAgeSeconds = 600;

    // The platform layers the screens reach through the container: the file
    // dialogs are required (the start-up hands in the system's, tests fakes); the
    // URL launcher may be left empty for the system's own. Shared because a saved
    // file's "فتح" may be pressed on an alert that outlives the screen that saved it.
    struct Platform {
        std::shared_ptr<platform::FileDialogs> fileDialogs;
        std::shared_ptr<platform::UrlLauncher> urls;
        // The printing of reports: the start-up hands in the system's dialog; a
        // container built without one refuses to print (printService throws).
        std::shared_ptr<platform::PrintService> printService;
    };

    AppServices(AuthController &auth, PanelCounts &counts, PanelData &data, ConnectivityMonitor &monitor,
                Platform platform = {});
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    PanelData &data() const { return m_data; }
    ConnectivityMonitor &monitor() const { return m_monitor; }
    AuthController &auth() const { return m_auth; }
    OfflineWarmup &warmup() const { return *m_warmup; }
    PanelCounts &counts() const { return m_counts; }
    // Built here and not started: it starts its page on the first reading.
    WebviewInvoiceReader &reader() const { return *m_reader; }
    platform::FileDialogs &fileDialogs() const { return *m_fileDialogs; }
    // Never null.
    const std::shared_ptr<platform::UrlLauncher> &urls() const { return m_urls; }
    // Throws std::logic_error when the container was built without one.
    platform::PrintService &printService() const;

    using Progress = std::function<void(int done, int total)>;
    // Warms the cache with the paths of the sections the signed-in administrator
    // may see. Signed out: an all-zero report at once, nothing sent. A progress
    // callback that touches a widget must check that the widget still exists.
    QCoro::Task<WarmReport> warmNow(Progress onProgress = {});
    // A flush that sent something empties the page cache, since the copies may
    // no longer match the server: while the server is reachable and an
    // administrator is signed in, the warm-up then runs again by itself, one
    // run at a time; a flush during the run has it start over once it ends.
    bool refilling() const { return m_refilling; }

private:
    void refillAfterFlush();
    QCoro::Task<> refill();

    AuthController &m_auth;
    PanelCounts &m_counts;
    PanelData &m_data;
    ConnectivityMonitor &m_monitor;
    std::unique_ptr<OfflineWarmup> m_warmup;
    std::unique_ptr<OcrAssetServer> m_assetServer;
    std::unique_ptr<WebviewInvoiceReader> m_reader;
    std::shared_ptr<platform::FileDialogs> m_fileDialogs;
    std::shared_ptr<platform::UrlLauncher> m_urls;
    std::shared_ptr<platform::PrintService> m_printService;
    // Owns the container's connections; a refill still running checks it is alive.
    std::unique_ptr<QObject> m_context;
    bool m_refilling = false;
    quint64 m_refillsAsked = 0;
};
