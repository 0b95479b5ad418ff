#include "services/offline_warmup.h"

#include <QPointer>

#include "services/api_exception.h"
#include "services/local_store.h"
#include "services/panel_data.h"

using namespace Qt::Literals::StringLiterals;

namespace {

enum class Outcome { fetched, denied, failed, offline };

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
            // A damaged row of one page says nothing about the others.
            unreadable = true;
            report.storeError = error.message();
        }
        if (!data)
            co_return report;
        const qint64 age = copy ? copy->fetchedAt.msecsTo(now()) : -1;
        if (unreadable) {
            ++report.failed;
        } else if (copy && age >= 0 && age < maxAgeMs) {
            ++report.fresh;
        } else {
            Outcome outcome = Outcome::fetched;
            try {
                auto loading = data->load(path, {}, partial);
                const Loaded loaded = co_await std::move(loading);
                // The gateway answers from an older copy only when the server
                // was lost: nothing was fetched, and nothing more will be.
                if (loaded.fromCache)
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
