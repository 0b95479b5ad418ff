#include "providers/app_services.h"

#include <stdexcept>

#include <QObject>
#include <QPointer>

#include "core/app_sections.h"
#include "platform/file_dialogs.h"
#include "platform/print_service.h"
#include "platform/url_launcher.h"
#include "providers/auth_controller.h"
#include "services/connectivity_monitor.h"
#include "services/invoice_reader.h"
#include "services/ocr_asset_server.h"
#include "services/panel_data.h"

AppServices::AppServices(AuthController &auth, PanelCounts &counts, PanelData &data, ConnectivityMonitor &monitor,
                         Platform platform)
    : m_auth(auth), m_counts(counts), m_data(data), m_monitor(monitor),
      m_warmup(std::make_unique<OfflineWarmup>(data, std::chrono::seconds(warmMaxAgeSeconds))),
      m_assetServer(std::make_unique<OcrAssetServer>()),
      m_reader(std::make_unique<WebviewInvoiceReader>(*m_assetServer)),
      m_fileDialogs(std::move(platform.fileDialogs)),
      m_urls(std::move(platform.urls)),
      m_printService(std::move(platform.printService)),
      m_context(std::make_unique<QObject>())
{
    // The system's dialogs are widgets: the start-up, which has them, hands them in.
    if (!m_fileDialogs)
        throw std::invalid_argument("AppServices: no file dialogs given");
    if (!m_urls)
        m_urls = std::make_shared<platform::QtUrlLauncher>();
    QObject::connect(&m_data, &PanelData::flushed, m_context.get(), [this](int sent) {
        if (sent > 0)
            refillAfterFlush();
    });
}

AppServices::~AppServices() = default;

platform::PrintService &AppServices::printService() const
{
    if (!m_printService)
        throw std::logic_error("AppServices: no print service given");
    return *m_printService;
}

QCoro::Task<WarmReport> AppServices::warmNow(Progress onProgress)
{
    const auto admin = m_auth.admin();
    if (!admin)
        co_return WarmReport{};
    QStringList paths = app_sections::warmPathsFor(*admin);
    co_return co_await m_warmup->run(std::move(paths), std::move(onProgress));
}

void AppServices::refillAfterFlush()
{
    if (!m_auth.admin() || !m_monitor.online())
        return;
    ++m_refillsAsked;
    // The run under way starts over when it ends: what it stored before this
    // flush is gone, what it stored after is young and skipped.
    if (!m_refilling)
        refill();
}

QCoro::Task<> AppServices::refill()
{
    const QPointer<QObject> alive = m_context.get();
    // The run works on its own warm-up, so that it never touches the container
    // after the container is gone.
    OfflineWarmup warmup(m_data, m_warmup->maxAge());
    m_refilling = true;
    quint64 asked = 0;
    do {
        asked = m_refillsAsked;
        const auto admin = m_auth.admin();
        if (!admin || !m_monitor.online())
            break;
        QStringList paths = app_sections::warmPathsFor(*admin);
        OfflineWarmup::Progress noProgress;
        WarmReport report;
        try {
            report = co_await warmup.run(std::move(paths), std::move(noProgress));
        } catch (const std::exception &) {
            // A failure outside the server's answers leaves the cache as it is;
            // the pages then say what they lack when opened offline.
        }
        if (!alive)
            co_return;
        if (report.offline)
            break;
    } while (asked != m_refillsAsked);
    m_refilling = false;
}
