#include "root/panel_process.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

#include "desktop/application_system_sound.h"
#include "desktop/dialog_print_service.h"
#include "desktop/qt_file_dialogs.h"
#include "root/panel_instance.h"
#include "platform/print_service.h"
#include "services/panel_data.h"
#include "services/sqlite_local_store.h"

using namespace Qt::StringLiterals;

StartupError::StartupError(QString message, QString path)
    : PanelError(std::move(message)), m_path(std::move(path))
{
}

namespace {

} // namespace

QString PanelProcess::makeSupportFolder(const StartupSettings &settings)
{
    QString folder = settings.folder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        throw StartupError(u"تعذّر تحديد مجلد بيانات التطبيق لهذا المستخدم."_s);
    if (!QDir().mkpath(folder))
        throw StartupError(u"تعذّر إنشاء مجلد بيانات التطبيق."_s, QDir::toNativeSeparators(folder));
    return folder;
}

namespace {

QString openFailedMessage(const LocalStoreError &error)
{
    return u"تعذّر فتح قاعدة البيانات المحلية: "_s + error.message();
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

} // namespace

PanelProcess::PanelProcess(const StartupSettings &settings, std::unique_ptr<PanelInstance> instance)
    : m_instance(std::move(instance)), m_folder(makeSupportFolder(settings))
{
    ServiceInputs inputs = settings;
    inputs.folder = m_folder;
    if (!inputs.sound) {
        m_ownSound = std::make_unique<platform::ApplicationSystemSound>();
        inputs.sound = m_ownSound.get();
    }
    if (!inputs.fileDialogs)
        inputs.fileDialogs = std::make_shared<platform::QtFileDialogs>();
    // The host's printing plug-in installs the system's print dialog; without a
    // host (tests, the Linux runner) the panel brings its own.
    if (!inputs.printService)
        inputs.printService = platform::installedPrintService();
    if (!inputs.printService)
        inputs.printService = std::make_shared<platform::DialogPrintService>();
    const QString path = QDir(m_folder).filePath(QString::fromLatin1(ServiceGraph::storeFileName));
    try {
        // A file that cannot be reached (locked, a folder in its place, no
        // rights) is left alone; only one SQLite cannot read is set aside.
        m_graph = std::make_unique<ServiceGraph>(std::move(inputs), &m_setAside);
    } catch (const LocalStoreError &error) {
        const QString where = QDir::toNativeSeparators(path);
        if (error.damaged())
            throw StartupError(openFailedMessage(error) + u" وتعذّر نقل الملف التالف جانباً."_s, where);
        throw StartupError(openFailedMessage(error), where);
    }
    if (m_setAside)
        m_storeNotice = setAsideNotice(*m_setAside);
    // Damage met later takes the same road inside the store; the user is told
    // as soon as there is a window to tell it in.
    if (auto *store = dynamic_cast<SqliteLocalStore *>(&m_graph->store())) {
        store->setOnSetAside([this](const StoreSetAside &report) {
            const StoreNotice notice = setAsideNotice(report);
            recount(&m_graph->data());
            if (m_onStoreNotice)
                m_onStoreNotice(notice);
            else
                m_storeNotice = notice;
        });
    }
}

PanelProcess::~PanelProcess()
{
    // The store may outlive the process in a test; a set-aside it meets later tells no one.
    if (auto *store = dynamic_cast<SqliteLocalStore *>(&m_graph->store()))
        store->setOnSetAside({});
}

void PanelProcess::setOnBringToFront(std::function<void()> bringToFront)
{
    if (m_instance)
        m_instance->setOnBringToFront(std::move(bringToFront));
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
