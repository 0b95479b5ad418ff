#pragma once

#include <functional>
#include <memory>

#include <QCoroTask>

#include "services/offline_warmup.h"

class AuthController;
class ConnectivityMonitor;
class PanelCounts;
class PanelData;
class WebviewInvoiceReader;
namespace platform {
class FileDialogs;
class PrintService;
class UrlLauncher;
}

// The one container of the process-wide services, as the service graph
// (providers/service_graph.h) built and wired them: references set once and
// never replaced, nothing owned, no state of its own. The section table's page
// factories hand it (or the gateway it holds) to every screen, which passes on
// what the pages it opens use.
class AppServices {
public:
    struct Refs {
        AuthController &auth;
        PanelCounts &counts;
        PanelData &data;
        ConnectivityMonitor &monitor;
        OfflineWarmup &warmup;
        WebviewInvoiceReader &reader;
        platform::FileDialogs &fileDialogs;
        platform::PrintService &printService;
        // Shared: a saved file's "فتح" may be pressed on an alert that outlives
        // the screen that saved it. Never null.
        std::shared_ptr<platform::UrlLauncher> urls;
    };

    explicit AppServices(Refs refs) : m_refs(std::move(refs)) {}
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    PanelData &data() const { return m_refs.data; }
    ConnectivityMonitor &monitor() const { return m_refs.monitor; }
    AuthController &auth() const { return m_refs.auth; }
    OfflineWarmup &warmup() const { return m_refs.warmup; }
    PanelCounts &counts() const { return m_refs.counts; }
    // Not started: it starts its page on the first reading.
    WebviewInvoiceReader &reader() const { return m_refs.reader; }
    platform::FileDialogs &fileDialogs() const { return m_refs.fileDialogs; }
    const std::shared_ptr<platform::UrlLauncher> &urls() const { return m_refs.urls; }
    platform::PrintService &printService() const { return m_refs.printService; }

    using Progress = std::function<void(int done, int total)>;
    // Warms the cache with the paths of the sections the signed-in administrator
    // may see. Signed out: an all-zero report at once, nothing sent. A progress
    // callback that touches a widget must check that the widget still exists.
    QCoro::Task<WarmReport> warmNow(Progress onProgress = Progress());

private:
    Refs m_refs;
};
