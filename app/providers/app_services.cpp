#include "providers/app_services.h"

#include <stdexcept>

#include "core/app_sections.h"
#include "platform/file_dialogs.h"
#include "platform/print_service.h"
#include "platform/url_launcher.h"
#include "providers/auth_controller.h"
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
      m_printService(std::move(platform.printService))
{
    // The system's dialogs are widgets: the start-up, which has them, hands them in.
    if (!m_fileDialogs)
        throw std::invalid_argument("AppServices: no file dialogs given");
    if (!m_urls)
        m_urls = std::make_shared<platform::QtUrlLauncher>();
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
    // Named first: GCC 12 mishandles non-trivial temporaries inside a co_await expression.
    QStringList paths = app_sections::warmPathsFor(*admin);
    co_return co_await m_warmup->run(std::move(paths), std::move(onProgress));
}
