#pragma once

#include <functional>
#include <memory>

#include <QCoroTask>

#include "services/offline_warmup.h"

class QWidget;
class AuthController;
class ConnectivityMonitor;
class PanelCounts;
class PanelData;
class OcrAssetServer;
class WebviewInvoiceReader;

// The one container of the process-wide services, built once by the entry
// point after every service exists, and living as long as the process. Screens
// reach it through of(); the shell, the dashboard and the synchronisation
// screen are also handed it. The references are set once and never replaced;
// the container owns only the warm-up and the invoice reader it builds itself.
class AppServices {
public:
    // Maximum age of a cached page the warm-up leaves alone.
    static constexpr int warmMaxAgeSeconds = 600;

    AppServices(AuthController &auth, PanelCounts &counts, PanelData &data, ConnectivityMonitor &monitor);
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

    using Progress = std::function<void(int done, int total)>;
    // Warms the cache with the paths of the sections the signed-in administrator
    // may see. Signed out: an all-zero report at once, nothing sent. A progress
    // callback that touches a widget must check that the widget still exists.
    QCoro::Task<WarmReport> warmNow(Progress onProgress = {});

    // Makes these services the ones of() finds from `root` and every widget below it.
    void provideTo(QWidget &root);
    // The container provided above `context` (or on it). Throws std::logic_error
    // when there is none: a screen shown outside the panel's tree is a programming fault.
    static AppServices &of(const QWidget *context);

private:
    AuthController &m_auth;
    PanelCounts &m_counts;
    PanelData &m_data;
    ConnectivityMonitor &m_monitor;
    std::unique_ptr<OfflineWarmup> m_warmup;
    std::unique_ptr<OcrAssetServer> m_assetServer;
    std::unique_ptr<WebviewInvoiceReader> m_reader;
};
