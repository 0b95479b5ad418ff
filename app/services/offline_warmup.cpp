#include "services/offline_warmup.h"

#include <QLoggingCategory>
#include <QPointer>

#include "services/api_exception.h"
#include "services/local_store.h"
#include "services/panel_data.h"

using namespace Qt::Literals::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcWarmup, "korvane.warmup")

enum class Outcome { fetched, denied, failed, offline };

// Flushes one after another could keep emptying the cache under a page; after
// this many more asks the page counts as failed.
constexpr int maxAsksAfterClearing = 3;
constexpr char16_t clearedMessage[] = u"تغيّرت البيانات على الخادم أثناء تنزيل هذه الصفحة، فلم تُحفظ منها نسخة للعمل دون إنترنت.";

}

OfflineWarmup::OfflineWarmup(PanelData &data, std::chrono::seconds maxAge, Clock now)
    : m_data(data), m_maxAge(maxAge), m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

QCoro::Task<WarmReport> OfflineWarmup::run(QStringList paths, Progress onProgress)
{
    WarmReport report;
    const int total = int(paths.size());
    const qint64 maxAgeMs = std::chrono::milliseconds(m_maxAge).count();
    // A run nobody waits for can outlive the warm-up and the gateway (the panel
    // closing while a page loads, a load shared with a page that resumes it
    // later): after the first suspension it reads nothing of this object, only
    // these copies, and it ends once the gateway is gone.
    const QPointer<PanelData> data(&m_data);
    const Clock now = m_now;
    for (int i = 0; i < total; ++i) {
        QString path = paths[i];
        const bool partial = path.startsWith(ajaxPrefix);
        if (partial)
            path.remove(0, ajaxPrefix.size());

        if (!data)
            co_return report;
        std::optional<CachedEntry> copy;
        bool unreadable = false;
        try {
            auto reading = data->store().readCache(PanelData::cacheKey(partial ? u"AJAX" : u"GET", path, {}));
            copy = co_await std::move(reading);
        } catch (const LocalStoreError &error) {
            // A damaged row of one page says nothing about the others, and
            // the page's answer will take its place.
            qCWarning(lcWarmup) << "page copy unreadable, fetched again:" << error.detail();
            unreadable = true;
        }
        if (!data)
            co_return report;
        const qint64 age = copy ? copy->fetchedAt.msecsTo(now()) : -1;
        // A copy that cannot be read is fetched again: the answer replaces it.
        if (!unreadable && copy && age >= 0 && age < maxAgeMs) {
            ++report.fresh;
        } else {
            Outcome outcome = Outcome::fetched;
            try {
                auto loading = data->load(path, {}, partial);
                Loaded loaded = co_await std::move(loading);
                // Asked for before a flush emptied the cache and so not kept:
                // asked again, now that the flush's changes are on the server.
                for (int again = 0; loaded.clearedMeanwhile && again < maxAsksAfterClearing; ++again) {
                    if (!data)
                        co_return report;
                    auto asking = data->load(path, {}, partial);
                    loaded = co_await std::move(asking);
                }
                if (loaded.clearedMeanwhile) {
                    outcome = Outcome::failed;
                    report.storeError = QString::fromUtf16(clearedMessage);
                }
                // The gateway answers from an older copy only when the server
                // was lost: nothing was fetched, and nothing more will be.
                else if (loaded.fromCache)
                    outcome = Outcome::offline;
                // Fetched but not kept (the store failed, or the answer was
                // not JSON): the page is no more available offline than before.
                else if (loaded.notStored) {
                    outcome = Outcome::failed;
                    report.storeError = loaded.notStored;
                }
            } catch (const ApiException &error) {
                if (error.offline())
                    outcome = Outcome::offline;
                else if (error.status() == 403 || error.status() == 404)
                    outcome = Outcome::denied;
                else
                    outcome = Outcome::failed;
            }
            switch (outcome) {
            case Outcome::offline:
                report.offline = true;
                co_return report;
            case Outcome::fetched: ++report.fetched; break;
            case Outcome::denied: ++report.denied; break;
            case Outcome::failed: ++report.failed; break;
            }
        }
        if (onProgress)
            onProgress(i + 1, total);
    }
    co_return report;
}
