#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QTimer>

#include <QCoroTask>

#include "models/json.h"
#include "services/api_client.h"
#include "services/query_string.h"
#include "services/sync_report.h"

class LocalStore;
class OutboxTurn;
struct OutboxItem;
namespace platform {
class UserDataProtector;
}

struct Loaded {
    Json data;                              // the decoded answer, an object
    bool fromCache = false;
    std::optional<QDateTime> fetchedAt;     // local time of the stored copy; none for a fresh answer
    // A fresh answer of which no offline copy was kept: the store's message when
    // it could not store it, the gateway's unreadableAnswerMessage when the
    // answer was not JSON. The answer is good to show; the page is not
    // available offline.
    std::optional<QString> notStored;
    // A fresh answer to a request that went out before a flush emptied the page
    // cache: it may show the server as it was before the flush's changes, so no
    // copy of it was kept. Whoever fills the cache asks again.
    bool clearedMeanwhile = false;
};

struct SubmitResult {
    Json data = Json::object();             // the decoded answer; empty when queued
    bool queued = false;
    // The first non-empty text (or number, as text) among the values of the
    // answer's "flash" object; none without one. Objects, lists and flags are
    // data, skipped: a flash is never shown, toasted or logged as JSON.
    std::optional<QString> message() const;
};

// The road between the screens and the server for everything that must keep
// working offline: loads are cached by verb, path and sorted query; changes
// carry an idempotency key and wait in the outbox when the server cannot be
// reached, to be replayed in order with the same key.
//
// Outbox items record the administrator who queued them; a flush sends only the
// items of the administrator set with setAdminId (and items queued before that
// was recorded). Password members of queued changes are stored protected; when
// nothing can be protected, such a change is refused instead of queued.
class PanelData;

// The gateway's road for the calls that only the server can answer: an upload
// read at once (a preview, an analysis), a file or an image fetched, a read of a
// part no page keeps. Nothing is cached or queued; offline they fail as the
// client does (ApiException, offline), and the caller says so. An answer that
// comes after its session ended (a sign-out, another sign-in, a 401) is dropped
// as a load's is: the call fails with PanelData::sessionEndedMessage.
class OnlineCalls {
public:
    QCoro::Task<Json> get(QString path, Query query = Query());
    QCoro::Task<Json> send(QString method, QString path, SendOptions options = SendOptions());
    QCoro::Task<Json> sendMultipart(QString method, QString path, std::optional<Json> fields, UploadFiles files);
    QCoro::Task<DownloadedFile> download(QString path, Query query = Query());

private:
    friend class PanelData;
    explicit OnlineCalls(PanelData &gateway) : m_gateway(gateway) {}
    // Fails when the gateway went or the session `session` ended.
    static QCoro::Task<void> keptSession(QPointer<PanelData> gateway, quint64 session);
    // The answer of `send(client)`, given only while the session read before it
    // holds and the gateway lives.
    template <typename Answer, typename Send>
    static QCoro::Task<Answer> inSession(QPointer<PanelData> gateway, Send send);

    PanelData &m_gateway;
};

class PanelData : public QObject {
    Q_OBJECT
    Q_PROPERTY(int pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(int failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(bool flushing READ flushing NOTIFY flushingChanged)
public:
    static constexpr char16_t notCachedMessage[] =
        u"لا يوجد اتصال، وهذه الصفحة لم تُفتح من قبل. افتحها مرة واحدة أثناء الاتصال لتتوفر دون إنترنت.";
    static constexpr char16_t unreadableItemMessage[] =
        u"تعذّرت قراءة هذا التغيير المحفوظ على الجهاز، فلا يمكن إرساله؛ احذفه وأعد إدخاله.";
    static constexpr char16_t unreadableAnswerMessage[] =
        u"تعذّرت قراءة ردّ الخادم على هذه الصفحة، فلم تُحفظ منها نسخة للعمل دون إنترنت.";
    static constexpr char16_t sessionEndedMessage[] =
        u"انتهت الجلسة التي طُلبت فيها هذه الصفحة، فلم يُعرض ردّها.";

    // How often a flush that found the outbox held by another panel tries to
    // take it again, and how often sent changes that the store could not
    // remove are tried again.
    static constexpr int turnRetryMs = 500;
    static constexpr int tidyRetryMs = 2000;

    // All three must outlive the gateway.
    PanelData(ApiClient &api, LocalStore &store, platform::UserDataProtector &protector, QObject *parent = nullptr);
    ~PanelData() override;

    ApiClient &api() const { return m_api; }
    LocalStore &store() const { return m_store; }
    // The calls that need the server and are neither cached nor queued.
    OnlineCalls &online() { return m_online; }

    int pending() const { return m_pending; }
    int failed() const { return m_failed; }
    int revision() const { return m_revision; }
    bool flushing() const { return m_flushing; }

    // The "id" of the signed-in administrator; none while signed out.
    void setAdminId(std::optional<QString> adminId);
    const std::optional<QString> &adminId() const { return m_adminId; }
    // Pending items that a flush now would send: those of the administrator set
    // with setAdminId and those queued before items recorded one. Updated with
    // the counters by refreshCounts.
    int ownPending() const { return m_ownPending; }

    // GET path with the query; `ajax` marks a partial load (its own cache key and
    // "X-Requested-With"). Offline: the stored copy, or ApiException(0,
    // notCachedMessage, offline); a copy that exists but cannot be read fails
    // with the store's message (offline too). Any other failure reaches the
    // caller and leaves the cache alone. A fresh answer of which no copy was
    // kept (the store failed, or it was not JSON) is still returned, with
    // Loaded::notStored set.
    //
    // One load per cache key and session at a time: a load of the same path,
    // query and kind while one is under way for the same session (the same
    // token in the token store) waits for that one and takes its outcome (each
    // caller gets its own copy of a failure) instead of sending another request.
    // A load whose session ended before its answer came (a sign-out, another
    // sign-in) neither stores nor returns that answer: it fails with
    // sessionEndedMessage (status 0, not offline). An answer to a request that
    // went out before a flush emptied the cache is returned but not stored
    // (Loaded::clearedMeanwhile).
    QCoro::Task<Loaded> load(QString path, Query query = Query(), bool ajax = false);
    // One change. An empty label becomes method + " " + path. Fails with the
    // server's refusal (a flashed "error" as status 422) and leaves nothing queued.
    //
    // Changes keep the order they were made in, also across the server coming
    // back: while this administrator's changes wait in the outbox (not those
    // rejected for good) or a flush runs, a new change joins the outbox behind
    // them and a flush starts at once. The caller then gets the server's answer
    // (or its refusal, and nothing stays queued) when that flush delivers the
    // change within the client's timeout, and the queued result otherwise: the
    // change waits in its place for the next flush.
    QCoro::Task<SubmitResult> submit(QString method, QString path, QString label,
                                     std::optional<Json> body = std::nullopt, UploadFiles files = UploadFiles());
    // Sends this administrator's pending items in id order, and those that join
    // the outbox while it runs behind them. A flush already
    // running makes this return {0, 0, false} at once. While another gateway
    // (another panel on the same folder, as a rule) holds the outbox, this
    // returns at once with SyncReport::waiting and flushes by itself when the
    // outbox is free. A sent item that the store cannot remove (a full disk)
    // is counted as sent, never sent again, and removed as soon as the store
    // takes it; the outbox stays held for it meanwhile.
    QCoro::Task<SyncReport> flush();
    // True for an item that was sent and waits only for the store to remove it.
    bool sentAwaitingRemoval(qint64 id) const;
    QCoro::Task<void> refreshCounts();
    // Drops the outbox item `id` unsent (the user gave it up) and brings the
    // counters up to date. Fails with the store's error.
    QCoro::Task<void> discard(qint64 id);

    static QString cacheKey(QStringView verb, QStringView path, const Query &query);

    // Two decimal numbers joined by "-": microseconds since the epoch and a
    // random number below 2^31.
    static QString _newKey();
    static void _throwIfFlashedError(const Json &answer);
    // The outbox body: none without body and files; else the body's JSON text,
    // with the files under "__files" (the body's members first) when there are any.
    static std::optional<QString> _packBody(const std::optional<Json> &body, const UploadFiles &files);

signals:
    void pendingChanged();
    void failedChanged();
    void revisionChanged();
    void flushingChanged();
    void adminIdChanged();
    // A change reached the server and was answered with success (a submit or
    // an item of a flush).
    void delivered();
    // A flush has ended, also by a failure, after sending `sent` items; when
    // that is more than none, the page cache has just been emptied.
    void flushed(int sent);

private:
    friend class OnlineCalls;
    // handedBack: refused for good while its caller waited; the caller has the
    // refusal and the item is removed, as a change refused online.
    enum class Replay { sent, rejected, handedBack, keep, stop };
    struct LoadInFlight;
    struct Waiter;
    QCoro::Task<Loaded> loadOnce(QString key, QString path, Query query, bool ajax, quint64 session,
                                 quint64 clearings);
    // The serial of the session whose token the store holds now: it moves on
    // whenever the token changes (a sign-out, a new sign-in, a 401).
    QCoro::Task<quint64> currentSession();
    QCoro::Task<void> throwIfSessionEnded(quint64 session);
    QCoro::Task<Json> _transmit(QString method, QString path, std::optional<Json> body, UploadFiles files,
                                QString key);
    QCoro::Task<SubmitResult> queue(QString method, QString path, QString label, std::optional<Json> body,
                                    UploadFiles files, QString key);
    // Stores the change in the outbox and returns its row's id.
    QCoro::Task<qint64> keep(QString method, QString path, QString label, std::optional<Json> body,
                             UploadFiles files, QString key);
    // The change made while older ones wait: kept behind them, sent by a flush
    // started now, and answered as that flush answers it.
    QCoro::Task<SubmitResult> submitBehind(QString method, QString path, QString label, std::optional<Json> body,
                                           UploadFiles files, QString key);
    // Whether a change made now must wait behind others; counts the outbox
    // first when its count is not the signed-in administrator's.
    QCoro::Task<bool> changesWait();
    // Ends the callers' wait for the changes a flush did not deliver: they
    // stay queued, in their place.
    void settleWaiters();
    struct Removal {
        qint64 id;
        QCoro::Task<void> task;
    };
    // A sent item's removal from the outbox is asked for and added to
    // `removals`, for the flush to await.
    QCoro::Task<Replay> replay(OutboxItem item, std::optional<std::chrono::seconds> *tryLater,
                               std::vector<Removal> *removals);
    // Removes the sent items that the store refused to remove, and empties the
    // page cache when a flush could not; what the store still refuses is tried
    // again tidyRetryMs later. Never fails.
    QCoro::Task<void> tidy();
    QCoro::Task<void> tidyNow();
    // A flush nobody awaits: the one that waited for the outbox, run when the
    // wait is over, and the one a change made behind others starts.
    QCoro::Task<void> flushInTurn();
    void letGoOfTurnWhenDone();
    void raiseRevision();
    void setFlushing(bool flushing);
    void setCounts(int pending, int failed);

    ApiClient &m_api;
    OnlineCalls m_online{*this};
    LocalStore &m_store;
    platform::UserDataProtector &m_protector;
    std::optional<QString> m_adminId;
    int m_pending = 0;
    int m_failed = 0;
    int m_ownPending = 0;
    // The administrator whose changes m_ownPending counts; none (outer) until
    // the first count.
    std::optional<std::optional<QString>> m_countedFor;
    // Callers waiting for their change's answer from a flush, by outbox id.
    QHash<qint64, std::shared_ptr<Waiter>> m_waiters;
    // A change joined the outbox while a flush ran: the flush reads it again.
    bool m_flushAgain = false;
    int m_revision = 0;
    QHash<QString, std::shared_ptr<LoadInFlight>> m_loads;
    std::optional<QString> m_sessionToken;
    quint64 m_session = 0;
    // Counts the flushes that emptied the page cache; raised before the store
    // is asked to, so an answer to an earlier request is never stored after it.
    quint64 m_clearings = 0;
    bool m_flushing = false;
    // Held from the start of a flush to its end, and on while sent items wait
    // for their removal.
    std::unique_ptr<OutboxTurn> m_turn;
    QTimer m_turnWait;
    QSet<qint64> m_unremoved;
    bool m_cacheClearOwed = false;
    bool m_tidying = false;
    QTimer m_tidyLater;
};
