#include "providers/service_graph.h"

#include <stdexcept>

#include <QDir>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>

#include "build_config.h"
#include "core/app_sections.h"
#include "platform/file_dialogs.h"
#include "platform/print_service.h"
#include "platform/system_sound.h"
#include "platform/url_launcher.h"
#include "platform/user_data_protector.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "services/api_client.h"
#include "services/auth_repository.h"
#include "services/connectivity_monitor.h"
#include "services/invoice_reader.h"
#include "services/ocr_asset_server.h"
#include "services/offline_warmup.h"
#include "services/panel_counts.h"
#include "services/panel_data.h"
#include "services/preference_file.h"
#include "services/prefs_token_store.h"
#include "services/sqlite_local_store.h"

namespace {

void require(bool given, const char *what)
{
    if (!given)
        throw std::invalid_argument(std::string("ServiceGraph: no ") + what + " given");
}

// After each check that reached the server; the counters are the signed-in administrator's only.
QCoro::Task<> refreshWhenSignedIn(AuthController *auth, PanelCounts *counts)
{
    if (auth->status() == AuthStatus::signedIn)
        co_await counts->refresh();
}

} // namespace

ServiceGraph::ServiceGraph(ServiceInputs inputs, std::optional<StoreSetAside> *setAside)
{
    // What only widgets can give is handed in by whoever has them: the
    // start-up gives the system's, the tests fakes.
    require(inputs.sound != nullptr, "alert sound");
    require(inputs.fileDialogs != nullptr, "file dialogs");
    require(inputs.printService != nullptr, "print service");
    if (!inputs.store || !inputs.tokens || !inputs.protector)
        require(!inputs.folder.isEmpty(), "folder");
    m_context = std::make_unique<QObject>();

    m_store = inputs.store;
    if (!m_store)
        m_store = SqliteLocalStore::open(QDir(inputs.folder).filePath(QString::fromLatin1(storeFileName)), setAside);
    if (!inputs.tokens)
        m_prefs = std::make_unique<PreferenceFile>(inputs.folder);
    m_protector = inputs.protector;
    if (!m_protector) {
        m_ownProtector = std::make_unique<platform::KeychainUserDataProtector>(inputs.folder);
        m_protector = m_ownProtector.get();
    }
    const QString serverUrl =
        inputs.serverUrl.isEmpty() ? QString::fromUtf8(build_config::serverUrl) : inputs.serverUrl;

    // The order is the wiring's: each service is built over those before it.
    m_http = inputs.network;
    if (!m_http) {
        m_ownHttp = std::make_unique<QNetworkAccessManager>();
        m_http = m_ownHttp.get();
    }
    m_tokens = inputs.tokens;
    if (!m_tokens) {
        m_ownTokens = std::make_unique<PrefsTokenStore>(*m_prefs, *m_protector);
        m_tokens = m_ownTokens.get();
    }
    m_api = std::make_unique<ApiClient>(*m_http, *m_tokens, serverUrl);
    // The controller does not exist yet; the callback finds it when a 401 comes.
    m_api->setOnUnauthorized([this] {
        if (m_auth)
            m_auth->sessionExpired();
    });
    m_repo = std::make_unique<AuthRepository>(*m_api, *m_tokens, *m_store);
    m_auth = std::make_unique<AuthController>(*m_repo);
    m_data = std::make_unique<PanelData>(*m_api, *m_store, *m_protector);
    m_counts = std::make_unique<PanelCounts>(*m_api, *inputs.sound);
    auto probe = std::move(inputs.probe);
    if (!probe)
        probe = [api = m_api.get(), limit = inputs.probeLimit]() { return reachability::probe(*api, limit); };
    m_monitor = std::make_unique<ConnectivityMonitor>(*m_data, std::move(probe));
    m_monitor->setOnOnline([auth = m_auth.get(), counts = m_counts.get()] { return refreshWhenSignedIn(auth, counts); });

    // Signing out, an expired session and the time before the first restore
    // has finished all show both counters at 0. The gateway sends only the
    // changes of the administrator now signed in.
    QObject::connect(m_auth.get(), &AuthController::changed, m_context.get(), [this] {
        const auto &admin = m_auth->admin();
        m_data->setAdminId(m_auth->status() == AuthStatus::signedIn && admin ? admin->outboxOwner() : std::nullopt);
        if (m_auth->status() != AuthStatus::signedIn)
            m_counts->reset();
    });
    // A sign-in or a restore the server answered is as good as a probe: the
    // status bar, the counters and what waits need not wait for the next tick.
    QObject::connect(m_auth.get(), &AuthController::serverAnswered, m_monitor.get(),
                     [monitor = m_monitor.get()] { monitor->serverAnswered(); });
    QObject::connect(m_data.get(), &PanelData::flushed, m_context.get(), [this](int sent) {
        if (sent > 0)
            refillAfterFlush();
    });

    m_warmup = std::make_unique<OfflineWarmup>(*m_data, std::chrono::seconds(warmMaxAgeSeconds));
    m_assetServer = std::make_unique<OcrAssetServer>();
    m_reader = std::make_unique<WebviewInvoiceReader>(*m_assetServer);
    m_fileDialogs = std::move(inputs.fileDialogs);
    m_urls = std::move(inputs.urls);
    if (!m_urls)
        m_urls = std::make_shared<platform::QtUrlLauncher>();
    m_printService = std::move(inputs.printService);
    m_services = std::make_unique<AppServices>(AppServices::Refs{.auth = *m_auth,
                                                                 .counts = *m_counts,
                                                                 .data = *m_data,
                                                                 .monitor = *m_monitor,
                                                                 .warmup = *m_warmup,
                                                                 .reader = *m_reader,
                                                                 .fileDialogs = *m_fileDialogs,
                                                                 .printService = *m_printService,
                                                                 .urls = m_urls});
}

ServiceGraph::~ServiceGraph()
{
    // The rules go first: nothing is told of a service that is being torn down.
    m_context.reset();
}

void ServiceGraph::refillAfterFlush()
{
    if (!m_auth->admin() || !m_monitor->online())
        return;
    ++m_refillsAsked;
    // The run under way starts over when it ends: what it stored before this
    // flush is gone, what it stored after is young and skipped.
    if (!m_refilling)
        refill();
}

QCoro::Task<> ServiceGraph::refill()
{
    const QPointer<QObject> alive = m_context.get();
    // The run works on its own warm-up, so that it never touches the graph
    // after the graph is gone.
    OfflineWarmup warmup(*m_data, m_warmup->maxAge());
    m_refilling = true;
    quint64 asked = 0;
    do {
        asked = m_refillsAsked;
        const auto admin = m_auth->admin();
        if (!admin || !m_monitor->online())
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
