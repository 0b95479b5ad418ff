#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoroTask>

class PanelData;

// The outcome of one warm-up run.
struct WarmReport {
    int fetched = 0;      // loaded from the server and stored, in this run
    int denied = 0;       // refused with 403 or 404
    int fresh = 0;        // skipped: the stored copy was younger than the maximum age
    int failed = 0;       // any other error of the server, an answer that was not JSON, or a copy
                          // the device could not store
    bool offline = false; // the run stopped because the server was lost
    // Why the last page counted as failed was not kept offline: the local
    // store's message, or the gateway's for an answer it could not read.
    std::optional<QString> storeError;

    friend bool operator==(const WarmReport &, const WarmReport &) = default;
};

// Fills the data gateway's page cache ahead of need, so that the pages an
// administrator may open can be shown while the server cannot be reached.
// Holds no state between runs; two runs may overlap, each counting its own.
class OfflineWarmup {
public:
    using Clock = std::function<QDateTime()>;
    // done counts the paths handled so far (1 for the first), total the list.
    using Progress = std::function<void(int done, int total)>;

    static constexpr std::chrono::seconds defaultMaxAge{600};
    // A path with this prefix stands for a partial load of the rest of it.
    static constexpr QStringView ajaxPrefix = u"ajax:";

    // `data` must outlive the warm-up. `now` stands in for the clock in tests.
    explicit OfflineWarmup(PanelData &data, std::chrono::seconds maxAge = defaultMaxAge, Clock now = {});

    PanelData &data() const { return m_data; }
    std::chrono::seconds maxAge() const { return m_maxAge; }

    // Loads the paths one after another, skipping those whose copy is younger
    // than maxAge (a copy dated in the future, the clock having gone back,
    // counts as stale). Stops at the first path that meets no server, also when
    // the gateway could answer it from an older copy: nothing more can be
    // fetched then, and that copy was not fetched. No progress is reported for
    // that path. A page the server gave but the device did not keep (its copy
    // could not be stored, or the answer was not JSON) counts as failed, not
    // fetched, and the run goes on. A stored copy that cannot be read is
    // fetched again, whatever its age. A page whose answer the gateway did not
    // keep because a flush emptied the cache meanwhile is asked for again (a
    // few times at most, then it counts as failed). Failures other than
    // ApiException end the run and reach the caller.
    QCoro::Task<WarmReport> run(QStringList paths, Progress onProgress = Progress());

private:
    PanelData &m_data;
    std::chrono::seconds m_maxAge;
    Clock m_now;
};
