#include "root/panel_process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStandardPaths>

#include "build_config.h"
#include "desktop/application_system_sound.h"
#include "desktop/dialog_print_service.h"
#include "desktop/qt_file_dialogs.h"
#include "platform/print_service.h"
#include "platform/user_data_protector.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "services/api_client.h"
#include "services/auth_repository.h"
#include "services/connectivity_monitor.h"
#include "services/panel_counts.h"
#include "services/panel_data.h"
#include "services/preference_file.h"
#include "services/prefs_token_store.h"
#include "services/reachability_probe.h"
#include "services/sqlite_local_store.h"

using namespace Qt::StringLiterals;

StartupError::StartupError(QString message, QString path)
    : PanelError(std::move(message)), m_path(std::move(path))
{
}

namespace {

QString supportFolderFor(const StartupSettings &settings)
{
    QString folder = settings.supportFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        throw StartupError(u"تعذّر تحديد مجلد بيانات التطبيق لهذا المستخدم."_s);
    if (!QDir().mkpath(folder))
        throw StartupError(u"تعذّر إنشاء مجلد بيانات التطبيق."_s, QDir::toNativeSeparators(folder));
    return folder;
}

QString openFailedMessage(const LocalStoreError &error)
{
    return u"تعذّر فتح قاعدة البيانات المحلية: "_s + error.message();
}

std::shared_ptr<LocalStore> openStore(const QString &folder, std::optional<StoreSetAside> *setAside)
{
    const QString path = QDir(folder).filePath(u"panel.db"_s);
    try {
        // A file that cannot be reached (locked, a folder in its place, no
        // rights) is left alone; only one SQLite cannot read is set aside.
        return SqliteLocalStore::open(path, setAside);
    } catch (const LocalStoreError &error) {
        const QString where = QDir::toNativeSeparators(path);
        if (error.damaged())
            throw StartupError(openFailedMessage(error) + u" وتعذّر نقل الملف التالف جانباً."_s, where);
        throw StartupError(openFailedMessage(error), where);
    }
}

// The counters after a set-aside: the fresh file may hold fewer changes than
// were counted in the damaged one.
QCoro::Task<> recount(QPointer<PanelData> data)
{
    try {
        if (data)
            co_await data->refreshCounts();
    } catch (const LocalStoreError &) {
        // The next check counts again.
    }
}

// After each check that reached the server; the counters are the signed-in administrator's only.
QCoro::Task<> refreshWhenSignedIn(AuthController *auth, PanelCounts *counts)
{
    if (auth->status() == AuthStatus::signedIn)
        co_await counts->refresh();
}

} // namespace

PanelProcess::PanelProcess(const StartupSettings &settings)
    : m_folder(supportFolderFor(settings)), m_store(openStore(m_folder, &m_setAside))
{
    if (m_setAside)
        m_storeNotice = setAsideNotice(*m_setAside);
    // Damage met later takes the same road inside the store; the user is told
    // as soon as there is a window to tell it in.
    static_cast<SqliteLocalStore &>(*m_store).setOnSetAside([this](const StoreSetAside &report) {
        const StoreNotice notice = setAsideNotice(report);
        if (m_data)
            recount(m_data.get());
        if (m_onStoreNotice)
            m_onStoreNotice(notice);
        else
            m_storeNotice = notice;
    });
    m_platform = settings.platform;
    if (!m_platform.fileDialogs)
        m_platform.fileDialogs = std::make_shared<platform::QtFileDialogs>();
    // The host's printing plug-in installs the system's print dialog; without a
    // host (tests, the Linux runner) the panel brings its own.
    if (!m_platform.printService)
        m_platform.printService = platform::installedPrintService();
    if (!m_platform.printService)
        m_platform.printService = std::make_shared<platform::DialogPrintService>();
    m_prefs = std::make_unique<PreferenceFile>(m_folder);
    platform::UserDataProtector *protector = settings.protector;
    if (!protector) {
        m_ownProtector = std::make_unique<platform::KeychainUserDataProtector>(m_folder);
        protector = m_ownProtector.get();
    }
    platform::SystemSound *sound = settings.sound;
    if (!sound) {
        m_ownSound = std::make_unique<platform::ApplicationSystemSound>();
        sound = m_ownSound.get();
    }
    const QString serverUrl = settings.serverUrl.isEmpty() ? QString::fromUtf8(build_config::serverUrl)
                                                           : settings.serverUrl;

    // The order is the wiring's: each service is built over those before it.
    m_http = std::make_unique<QNetworkAccessManager>();
    m_tokens = std::make_unique<PrefsTokenStore>(*m_prefs, *protector);
    m_api = std::make_unique<ApiClient>(*m_http, *m_tokens, serverUrl);
    // The controller does not exist yet; the callback finds it when a 401 comes.
    m_api->setOnUnauthorized([this] {
        if (m_auth)
            m_auth->sessionExpired();
    });
    m_repo = std::make_unique<AuthRepository>(*m_api, *m_tokens, *m_store);
    m_auth = std::make_unique<AuthController>(*m_repo);
    m_data = std::make_unique<PanelData>(*m_api, *m_store, *protector);
    m_counts = std::make_unique<PanelCounts>(*m_api, *sound);
    const auto limit = settings.probeLimit;
    m_monitor = std::make_unique<ConnectivityMonitor>(
        *m_data, [api = m_api.get(), limit]() { return reachability::probe(*api, limit); });
    m_monitor->setOnOnline([auth = m_auth.get(), counts = m_counts.get()] { return refreshWhenSignedIn(auth, counts); });

    // Signing out, an expired session and the time before the first restore
    // has finished all show both counters at 0. The gateway sends only the
    // changes of the administrator now signed in.
    QObject::connect(m_auth.get(), &AuthController::changed, m_counts.get(), [this] {
        const auto &admin = m_auth->admin();
        m_data->setAdminId(m_auth->status() == AuthStatus::signedIn && admin ? admin->outboxOwner() : std::nullopt);
        if (m_auth->status() != AuthStatus::signedIn)
            m_counts->reset();
    });
}

PanelProcess::~PanelProcess()
{
    // The store may outlive the process in a test; a set-aside it meets later tells no one.
    static_cast<SqliteLocalStore &>(*m_store).setOnSetAside({});
}

void PanelProcess::setOnStoreNotice(std::function<void(const StoreNotice &)> onNotice)
{
    m_onStoreNotice = std::move(onNotice);
}

StoreNotice setAsideNotice(const StoreSetAside &report)
{
    QString message = u"نُقل الملف التالف جانباً وبدأت اللوحة بقاعدة جديدة. التغييرات المنتظرة المحفوظة: "_s
                      + QString::number(report.keptPending) + u"، وستُرسل كالمعتاد؛ والتي تعذّرت قراءتها: "_s
                      + QString::number(report.unread) + u'.';
    if (report.partsLost)
        message += u" وقد يحوي الملف القديم تغييرات أخرى لم تُقرأ."_s;
    if (report.keptFailed > 0)
        message += u" المرفوضة المحفوظة كما كانت: "_s + QString::number(report.keptFailed) + u'.';
    message += u"\nلا تحذف الملف القديم؛ تجده هنا:"_s;
    return StoreNotice{u"قاعدة البيانات المحلية تالفة"_s, message, QDir::toNativeSeparators(report.asidePath)};
}

void PanelProcess::buildServices()
{
    if (!m_services)
        m_services = std::make_unique<AppServices>(*m_auth, *m_counts, *m_data, *m_monitor, m_platform);
}
