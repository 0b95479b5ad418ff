#include "services/panel_data.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>

#include "models/json_parse.h"
#include "models/json_read.h"
#include "platform/user_data_protector.h"
#include "services/local_store.h"
#include "services/outbox_secrets.h"
#include "services/token_store.h"

using namespace Qt::Literals::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcGateway, "korvane.gateway")

constexpr char filesMember[] = "__files";

QString dumped(const Json &value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Answers that say "try later" rather than "never": the item keeps its place.
bool isTransient(int status)
{
    return status >= 500 || status == 408 || status == 429;
}

// The "__files" member of a stored body back as upload files; none when it is
// not an object of texts.
std::optional<UploadFiles> filesOf(const Json &member)
{
    if (!member.is_object())
        return std::nullopt;
    UploadFiles files;
    for (const auto &[field, path] : member.items()) {
        if (!path.is_string())
            return std::nullopt;
        files.append({QString::fromStdString(field), QString::fromStdString(path.get<std::string>())});
    }
    return files;
}

// A road of the gateway holds a QPointer to it from its start and checks it
// after every wait: the gateway may be destroyed meanwhile (a sign-out, the
// panel closing), and its members with it. A load whose gateway went ends as
// one whose session ended: nobody is left to take the answer, and nothing may
// be stored for a session that is gone.
ApiException gatewayGone()
{
    return ApiException(0, QString::fromUtf16(PanelData::sessionEndedMessage));
}

void throwIfGone(const QPointer<PanelData> &gateway)
{
    if (!gateway)
        throw gatewayGone();
}

} // namespace

std::optional<QString> SubmitResult::message() const
{
    const auto flash = data.find("flash");
    if (flash == data.end() || !flash->is_object())
        return std::nullopt;
    // Only a text (or a text in translations) is a message: any other flashed
    // object (a new sign-in's details, a preview's counts) is data, never shown,
    // toasted or logged as JSON.
    for (const auto &item : flash->items()) {
        if (item.value().is_boolean())
            continue;
        const QString text = JsonRead::shownText(item.value());
        if (!text.trimmed().isEmpty())
            return text;
    }
    return std::nullopt;
}

// A load under way, shared by every caller of the same cache key until it ends.
struct PanelData::LoadInFlight {
    QTimer settled;                       // fires once the outcome is in
    bool done = false;
    std::optional<Loaded> result;
    std::optional<ApiException> apiError;
    std::exception_ptr otherError;
};

// A caller waiting for the answer that a flush gives its change.
struct PanelData::Waiter {
    QTimer settled;                       // fires at the deadline, or at once when the outcome is in
    bool done = false;
    std::optional<Json> answer;
    std::optional<ApiException> refusal;

    void settle()
    {
        done = true;
        settled.start(0);
    }
};

PanelData::PanelData(ApiClient &api, LocalStore &store, platform::UserDataProtector &protector, QObject *parent)
    : QObject(parent), m_api(api), m_store(store), m_protector(protector)
{
    m_turnWait.setSingleShot(true);
    m_turnWait.setInterval(turnRetryMs);
    connect(&m_turnWait, &QTimer::timeout, this, [this] { flushInTurn(); });
    m_tidyLater.setSingleShot(true);
    m_tidyLater.setInterval(tidyRetryMs);
    connect(&m_tidyLater, &QTimer::timeout, this, [this] { tidyNow(); });
}

PanelData::~PanelData()
{
    // Those waiting for a flush resume from the event loop with their change
    // queued: it is stored, and goes out with the next run's flush.
    settleWaiters();
}

bool PanelData::sentAwaitingRemoval(qint64 id) const
{
    return m_unremoved.contains(id);
}

void PanelData::setAdminId(std::optional<QString> adminId)
{
    if (m_adminId == adminId)
        return;
    m_adminId = std::move(adminId);
    emit adminIdChanged();
}

QString PanelData::cacheKey(QStringView verb, QStringView path, const Query &query)
{
    QString key = verb.toString() + u' ' + path.toString();
    QList<std::pair<QString, QString>> entries;
    for (const auto &[name, value] : query) {
        if (value.isNull())
            entries.append({name, QString()});
        for (const QString &element : value.values())
            entries.append({name, element});
    }
    if (entries.isEmpty())
        return key;
    // By name only, so a list keeps its elements' order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    key += u'?';
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0)
            key += u'&';
        // Encoded as on the wire, so that a value holding "&" or "=" cannot pass
        // for two parameters: {"n": "1&s=p"} and {"n": "1", "s": "p"} differ.
        key += QString::fromLatin1(query_string::encodeComponent(entries[i].first)) + u'=' +
               QString::fromLatin1(query_string::encodeComponent(entries[i].second));
    }
    return key;
}

QString PanelData::_newKey()
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const quint32 random = QRandomGenerator::global()->bounded(quint32(2147483648u));
    return QString::number(micros) + u'-' + QString::number(random);
}

void PanelData::_throwIfFlashedError(const Json &answer)
{
    const auto flash = answer.find("flash");
    if (flash == answer.end() || !flash->is_object())
        return;
    const auto error = flash->find("error");
    if (error == flash->end() || error->is_null())
        return;
    // A flashed error is never shown as JSON: a text or its translation is the
    // message; an object of messages by field says what each field's is, as a
    // refusal's "errors" do; anything else leaves the generic refusal.
    QString message = error->is_boolean() ? QString() : JsonRead::shownText(*error);
    FieldErrors fields;
    if (message.trimmed().isEmpty() && error->is_object()) {
        for (const auto &[name, value] : error->items()) {
            const Json &first = value.is_array() && !value.empty() ? value.front() : value;
            if (!first.is_string() && !first.is_object())
                continue;
            QString text = JsonRead::shownText(first);
            if (!text.trimmed().isEmpty())
                fields.append({QString::fromStdString(name), std::move(text)});
        }
    }
    if (message.trimmed().isEmpty())
        message = fields.isEmpty() ? QString::fromUtf16(ApiClient::unexpectedMessagePrefix) + u"422)."_s
                                   : fields.front().message;
    throw ApiException(422, message, std::move(fields));
}

std::optional<QString> PanelData::_packBody(const std::optional<Json> &body, const UploadFiles &files)
{
    if (files.isEmpty()) {
        if (!body)
            return std::nullopt;
        return dumped(*body);
    }
    // With files the change goes out as form fields, which only an object gives.
    Json packed = body && body->is_object() ? *body : Json::object();
    Json fileMap = Json::object();
    for (const auto &[field, path] : files)
        fileMap[field.toStdString()] = path.toStdString();
    packed[filesMember] = std::move(fileMap);
    return dumped(packed);
}

QCoro::Task<Json> PanelData::_transmit(QString method, QString path, std::optional<Json> body, UploadFiles files,
                                       QString key)
{
    ApiHeaders headers{{"Idempotency-Key", key.toLatin1()}};
    if (!files.isEmpty()) {
        std::optional<Json> fields;
        if (body && body->is_object())
            fields = *body;
        co_return co_await m_api.sendMultipart(std::move(method), std::move(path), std::move(fields),
                                               std::move(files), std::move(headers));
    }
    SendOptions options;
    options.body = std::move(body);
    options.headers = std::move(headers);
    co_return co_await m_api.send(std::move(method), std::move(path), std::move(options));
}

QCoro::Task<Loaded> PanelData::load(QString path, Query query, bool ajax)
{
    const QPointer<PanelData> self(this);
    const QString key = cacheKey(ajax ? u"AJAX" : u"GET", path, query);
    // A load asked for after data changed on the server never takes the answer
    // of one sent before the change, nor one session the answer of another.
    const int revision = m_revision;
    auto asking = currentSession();
    const quint64 session = co_await std::move(asking);
    throwIfGone(self);
    const quint64 clearings = m_clearings;
    const QString shared = key + u'#' + QString::number(revision) + u'#' + QString::number(clearings) + u'#'
                           + QString::number(session);
    if (std::shared_ptr<LoadInFlight> running = m_loads.value(shared)) {
        if (!running->done)
            co_await qCoro(&running->settled, &QTimer::timeout);
        if (running->apiError)
            throw ApiException(*running->apiError);
        if (running->otherError)
            std::rethrow_exception(running->otherError);
        co_return Loaded(*running->result);
    }

    auto flight = std::make_shared<LoadInFlight>();
    flight->settled.setSingleShot(true);
    m_loads.insert(shared, flight);
    try {
        flight->result = co_await loadOnce(key, std::move(path), std::move(query), ajax, session, clearings);
    } catch (const ApiException &error) {
        flight->apiError = error;
    } catch (...) {
        flight->otherError = std::current_exception();
    }
    flight->done = true;
    if (!self) {
        // Those waiting share the outcome of a gateway that went meanwhile.
        if (!flight->apiError && !flight->otherError)
            flight->apiError = gatewayGone();
    } else if (m_loads.value(shared) == flight) {
        m_loads.remove(shared);
    }
    // Those waiting resume from the event loop, after this caller has its outcome.
    flight->settled.start(0);
    if (flight->apiError)
        throw ApiException(*flight->apiError);
    if (flight->otherError)
        std::rethrow_exception(flight->otherError);
    co_return Loaded(*flight->result);
}

QCoro::Task<quint64> PanelData::currentSession()
{
    const QPointer<PanelData> self(this);
    std::optional<QString> token = co_await m_api.tokens().read();
    throwIfGone(self);
    if (token != m_sessionToken) {
        m_sessionToken = std::move(token);
        ++m_session;
    }
    co_return m_session;
}

QCoro::Task<void> PanelData::throwIfSessionEnded(quint64 session)
{
    const quint64 current = co_await currentSession();
    if (current != session)
        throw ApiException(0, QString::fromUtf16(sessionEndedMessage));
}

QCoro::Task<Loaded> PanelData::loadOnce(QString key, QString path, Query query, bool ajax, quint64 session,
                                        quint64 clearings)
{
    const QPointer<PanelData> self(this);
    SendOptions options;
    options.query = std::move(query);
    if (ajax)
        options.headers.append({QByteArray("X-Requested-With"), QByteArray("XMLHttpRequest")});

    std::optional<ApiAnswer> answer;
    try {
        auto sending = m_api.sendWithText(u"GET"_s, path, std::move(options));
        answer = co_await std::move(sending);
    } catch (const ApiException &error) {
        if (!error.offline())
            throw;
    }

    // The answer of a session that has ended belongs to nobody now: the page
    // that asked is gone, and the cache was emptied for the next session.
    throwIfGone(self);
    auto checking = throwIfSessionEnded(session);
    co_await std::move(checking);
    throwIfGone(self);

    if (answer) {
        std::optional<QString> notStored;
        // Only JSON is kept: a login page of a captive portal answering 200 must
        // not replace a good copy with nothing.
        if (!answer->wellFormed) {
            notStored = QString::fromUtf16(unreadableAnswerMessage);
        } else if (m_clearings != clearings) {
            // A flush emptied the cache while this answer was on its way: it
            // may predate the flush's changes, and a copy of it would pass for
            // fresh. Checked with nothing awaited before the write is asked
            // for, and the store keeps the order of what it is asked.
            co_return Loaded{std::move(answer->data), false, std::nullopt, std::nullopt, true};
        } else {
            try {
                auto writing = m_store.writeCache(key, answer->text, QDateTime::currentDateTime());
                co_await std::move(writing);
            } catch (const LocalStoreError &error) {
                // The page is good to show; only its offline copy is lost, and
                // whoever counts on that copy (the warm-up) must know.
                qCWarning(lcGateway) << "page copy not stored:" << error.detail();
                notStored = error.message();
            }
        }
        co_return Loaded{std::move(answer->data), false, std::nullopt, std::move(notStored)};
    }

    std::optional<CachedEntry> copy;
    try {
        copy = co_await m_store.readCache(key);
    } catch (const LocalStoreError &error) {
        // A copy that is there but cannot be read is the device's fault, not a
        // page that was never opened.
        qCWarning(lcGateway) << "page copy unreadable:" << error.detail();
        throw ApiException(0, error.message(), {}, true);
    }
    throwIfGone(self);
    auto checkingCopy = throwIfSessionEnded(session);
    co_await std::move(checkingCopy);
    if (!copy)
        throw ApiException(0, QString::fromUtf16(notCachedMessage), {}, true);
    co_return Loaded{ApiClient::decodeText(copy->body), true, copy->fetchedAt};
}

QCoro::Task<SubmitResult> PanelData::submit(QString method, QString path, QString label, std::optional<Json> body,
                                            UploadFiles files)
{
    const QPointer<PanelData> self(this);
    const QString key = _newKey();
    // Sent now, it would overtake the changes that wait (counts saved offline
    // reaching the server after the approval pressed since, say).
    bool behind = co_await changesWait();
    if (!self)
        throw ApiException::network();
    if (behind && body && outbox_secrets::carriesSecret(*body)) {
        // A password that nothing on this machine can protect cannot wait on
        // the device: such a change goes out now, as it always could.
        const bool keepable = co_await m_protector.open();
        if (!self)
            throw ApiException::network();
        behind = keepable;
    }
    if (behind)
        co_return co_await submitBehind(std::move(method), std::move(path), std::move(label), std::move(body),
                                        std::move(files), key);
    std::optional<Json> answer;
    std::optional<ApiException> unreachable;
    try {
        answer = co_await _transmit(method, path, body, files, key);
    } catch (const ApiException &error) {
        if (!error.offline())
            throw;
        unreachable = error;
    }
    if (!answer) {
        // With the gateway gone there is no outbox left to keep the change
        // in: it was neither sent nor queued.
        if (!self)
            throw *unreachable;
        co_return co_await queue(std::move(method), std::move(path), std::move(label), std::move(body),
                                 std::move(files), key);
    }

    // The server has the change, so its answer is the caller's even when the
    // gateway went meanwhile; only the signals have nobody left to reach.
    if (self)
        emit delivered();
    _throwIfFlashedError(*answer);
    if (self)
        raiseRevision();
    co_return SubmitResult{std::move(*answer), false};
}

QCoro::Task<SubmitResult> PanelData::queue(QString method, QString path, QString label, std::optional<Json> body,
                                           UploadFiles files, QString key)
{
    co_await keep(std::move(method), std::move(path), std::move(label), std::move(body), std::move(files), key);
    co_return SubmitResult{Json::object(), true};
}

QCoro::Task<qint64> PanelData::keep(QString method, QString path, QString label, std::optional<Json> body,
                                    UploadFiles files, QString key)
{
    const QPointer<PanelData> self(this);
    if (body && outbox_secrets::carriesSecret(*body)) {
        const bool opened = co_await m_protector.open();
        // Gone: nothing is left to queue the change in, and no server took it.
        if (!self)
            throw ApiException::network();
        if (!opened)
            throw ApiException(0, QString::fromUtf16(outbox_secrets::needsServerMessage), {}, true);
        body = outbox_secrets::protect(*body, m_protector);
    }
    OutboxItem item;
    item.key = key;
    item.method = method;
    item.path = path;
    item.body = _packBody(body, files);
    item.label = label.isEmpty() ? method + u' ' + path : label;
    item.createdAt = QDateTime::currentDateTime();
    item.adminId = m_adminId;
    // A store that refuses the row (a full disk, say) fails the submit with
    // its own words, which say that the change was not kept.
    auto storing = m_store.enqueue(std::move(item));
    const qint64 id = co_await std::move(storing);
    // The row just stored is this administrator's and waiting: the counts move
    // by one. Reading the whole outbox back here made every submit cost as much
    // as the queue is long. Stored is queued, whether or not a gateway is left
    // to count it.
    if (self) {
        ++m_ownPending;
        setCounts(m_pending + 1, m_failed);
    }
    co_return id;
}

QCoro::Task<bool> PanelData::changesWait()
{
    const QPointer<PanelData> self(this);
    if (m_flushing)
        co_return true;
    // The count kept is another administrator's (a sign-in since), or none was
    // made yet in this run.
    if (m_countedFor != m_adminId) {
        try {
            auto counting = refreshCounts();
            co_await std::move(counting);
        } catch (const LocalStoreError &error) {
            // An outbox that cannot be read cannot be flushed either: the change
            // goes out now rather than wait behind what nobody can send.
            qCWarning(lcGateway) << "outbox not counted before a change:" << error.detail();
        }
        if (!self)
            co_return false;
    }
    co_return m_flushing || m_ownPending > 0;
}

QCoro::Task<SubmitResult> PanelData::submitBehind(QString method, QString path, QString label,
                                                  std::optional<Json> body, UploadFiles files, QString key)
{
    const QPointer<PanelData> self(this);
    // A store that refuses the row fails the change with its own words, as
    // when the server is away.
    auto keeping = keep(std::move(method), std::move(path), std::move(label), std::move(body), std::move(files), key);
    const qint64 id = co_await std::move(keeping);
    if (!self)
        co_return SubmitResult{Json::object(), true};

    auto waiter = std::make_shared<Waiter>();
    waiter->settled.setSingleShot(true);
    // The wait a change sent at once would have for its answer.
    waiter->settled.start(m_api.timeout());
    m_waiters.insert(id, waiter);
    if (m_flushing)
        m_flushAgain = true;   // the running flush reads the outbox again before it ends
    else
        flushInTurn();
    if (!waiter->done) {
        auto settling = qCoro(&waiter->settled, &QTimer::timeout);
        co_await std::move(settling);
    }
    waiter->settled.stop();
    if (self && m_waiters.value(id) == waiter)
        m_waiters.remove(id);
    if (waiter->refusal)
        throw ApiException(*waiter->refusal);
    if (waiter->answer)
        co_return SubmitResult{std::move(*waiter->answer), false};
    // Not delivered in time (the server away again, a "try later", a slow
    // queue ahead): it waits in its place, as a change made offline.
    co_return SubmitResult{Json::object(), true};
}

void PanelData::settleWaiters()
{
    for (const std::shared_ptr<Waiter> &waiter : std::as_const(m_waiters)) {
        if (!waiter->done)
            waiter->settle();
    }
    m_waiters.clear();
}

QCoro::Task<SyncReport> PanelData::flush()
{
    if (m_flushing)
        co_return SyncReport{};
    // One flush at a time across processes too: while another panel on the
    // same folder sends the outbox, this one waits its turn and flushes once
    // it gets it.
    if (!m_turn)
        m_turn = m_store.tryTakeOutbox();
    if (!m_turn) {
        m_turnWait.start();
        settleWaiters();
        co_return SyncReport{.waiting = true};
    }
    m_turnWait.stop();
    const QPointer<PanelData> self(this);
    setFlushing(true);
    auto clearFlag = qScopeGuard([this, self] {
        if (!self)
            return;
        setFlushing(false);
        letGoOfTurnWhenDone();
    });

    SyncReport report;
    std::exception_ptr failure;
    // Removals of sent items, asked for in order and awaited together below,
    // so the next item goes out while the store removes the last one.
    std::vector<Removal> removals;
    try {
        // What an earlier flush sent but could not remove goes first: the
        // store may take the removal now.
        auto tidying = tidy();
        co_await std::move(tidying);
        // Changes made while this flush runs join the outbox behind its items
        // and go out in it: the outbox is read again until none joined.
        qint64 seen = 0;
        bool again = true;
        while (again && !report.stopped) {
            if (!self) {
                report.stopped = true;
                break;
            }
            m_flushAgain = false;
            const QList<OutboxItem> items = co_await m_store.pending();
            for (const OutboxItem &item : items) {
                // Gone (the panel closed, a sign-out): the rest waits for the
                // next flush, in its order.
                if (!self) {
                    report.stopped = true;
                    break;
                }
                if (*item.id <= seen)
                    continue;
                seen = *item.id;
                // Another administrator's change waits for that administrator.
                if (item.adminId && item.adminId != m_adminId)
                    continue;
                // Sent already; it leaves the outbox when the store takes its removal.
                if (m_unremoved.contains(*item.id))
                    continue;
                const Replay outcome = co_await replay(item, &report.tryLater, &removals);
                if (outcome == Replay::sent)
                    ++report.sent;
                else if (outcome == Replay::rejected)
                    ++report.failed;
                else if (outcome == Replay::stop) {
                    report.stopped = true;
                    break;
                }
            }
            again = self && m_flushAgain;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Every removal is waited for, also after a failure: the counts, the
    // cache and the caller see the outbox as it now is.
    for (Removal &removal : removals) {
        try {
            co_await removal.task;
        } catch (const LocalStoreError &error) {
            // The server has the change but the device refused to remove it
            // (its disk full, say). Sending it again would ask the server to
            // recognise its key; it is kept as sent instead, and removed as
            // soon as the store takes it.
            qCWarning(lcGateway) << "sent change not removed:" << error.detail();
            if (self)
                m_unremoved.insert(removal.id);
            ++report.unremoved;
            report.unremovedBecause = error.message();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }

    clearFlag.dismiss();
    // A gateway gone meanwhile leaves only the report: there are no flags,
    // counts or pages left to update.
    // The callers this flush answers, told once the counts and the revision
    // are up to date. Unless a flush follows for them, those it did not
    // reach are among them: their changes stay queued in their place.
    std::vector<std::shared_ptr<Waiter>> answered;
    if (self) {
        setFlushing(false);
        const bool followUp = m_flushAgain && !report.stopped && !failure;
        m_flushAgain = false;
        for (auto it = m_waiters.begin(); it != m_waiters.end();) {
            if (!followUp || (*it)->answer || (*it)->refusal) {
                answered.push_back(*it);
                it = m_waiters.erase(it);
            } else {
                ++it;
            }
        }
        // A change joined after the last reading: it goes out in a flush of
        // its own, which answers its caller.
        if (followUp)
            QTimer::singleShot(0, this, [this] { flushInTurn(); });
    }
    // What was sent is on the server even when a later step failed.
    if (self && report.sent > 0) {
        ++m_clearings;
        // A cache that could not be cleared still leaves the counters and the
        // revision to be brought up to date, and the report what was sent; it
        // says why the cache stayed, and the clearing is tried again with any
        // removal still owed. Thrown, the refusal would hide that the changes
        // reached the server.
        try {
            auto clearing = m_store.clearCache();
            co_await std::move(clearing);
        } catch (const LocalStoreError &error) {
            qCWarning(lcGateway) << "page cache not emptied after a flush:" << error.detail();
            report.cacheKeptBecause = error.message();
            if (self) {
                m_cacheClearOwed = true;
                m_tidyLater.start();
            }
        }
        if (self)
            raiseRevision();
    }
    if (self) {
        // Held on while sent changes wait for their removal, so that no other
        // panel sends them again.
        letGoOfTurnWhenDone();
        co_await refreshCounts();
    }
    if (self)
        emit flushed(report.sent);
    for (const std::shared_ptr<Waiter> &waiter : answered) {
        if (!waiter->done)
            waiter->settle();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return report;
}

QCoro::Task<void> PanelData::tidy()
{
    const QPointer<PanelData> self(this);
    if (m_tidying)
        co_return;
    m_tidying = true;
    QList<qint64> ids = m_unremoved.values();
    std::sort(ids.begin(), ids.end());
    for (const qint64 id : ids) {
        bool removed = false;
        try {
            auto removing = m_store.discard(id);
            co_await std::move(removing);
            removed = true;
        } catch (const LocalStoreError &) {
            // Still refused: the others wait with it.
        }
        if (!self)
            co_return;
        if (!removed)
            break;
        m_unremoved.remove(id);
    }
    if (m_cacheClearOwed) {
        try {
            auto clearing = m_store.clearCache();
            co_await std::move(clearing);
            if (self)
                m_cacheClearOwed = false;
        } catch (const LocalStoreError &error) {
            qCWarning(lcGateway) << "page cache not emptied:" << error.detail();
        }
        if (!self)
            co_return;
    }
    m_tidying = false;
    if (!m_unremoved.isEmpty() || m_cacheClearOwed)
        m_tidyLater.start();
}

QCoro::Task<void> PanelData::tidyNow()
{
    // A running flush tidies first by itself.
    if (m_flushing)
        co_return;
    const QPointer<PanelData> self(this);
    const qsizetype owed = m_unremoved.size();
    auto tidying = tidy();
    co_await std::move(tidying);
    if (!self)
        co_return;
    letGoOfTurnWhenDone();
    if (m_unremoved.size() == owed)
        co_return;
    try {
        auto counting = refreshCounts();
        co_await std::move(counting);
    } catch (const LocalStoreError &error) {
        qCWarning(lcGateway) << "outbox not counted:" << error.detail();
    }
}

QCoro::Task<void> PanelData::flushInTurn()
{
    try {
        auto flushing = flush();
        co_await std::move(flushing);
    } catch (const std::exception &error) {
        qCWarning(lcGateway) << "flush after waiting for the outbox failed:" << error.what();
    }
}

void PanelData::letGoOfTurnWhenDone()
{
    if (!m_flushing && m_unremoved.isEmpty())
        m_turn.reset();
}

QCoro::Task<PanelData::Replay> PanelData::replay(OutboxItem item, std::optional<std::chrono::seconds> *tryLater,
                                                 std::vector<Removal> *removals)
{
    const QPointer<PanelData> self(this);
    const qint64 id = *item.id;
    std::optional<Json> body;
    UploadFiles files;
    bool readable = true;
    if (item.body) {
        std::optional<Json> stored = json_parse::parse(item.body->toUtf8());
        readable = stored.has_value();
        if (stored && stored->is_object() && stored->contains(filesMember)) {
            const std::optional<UploadFiles> storedFiles = filesOf((*stored)[filesMember]);
            readable = storedFiles.has_value();
            if (storedFiles)
                files = *storedFiles;
            stored->erase(filesMember);
        }
        body = std::move(stored);
    }
    if (!readable) {
        auto marking = m_store.markFailed(id, QString::fromUtf16(unreadableItemMessage));
        co_await std::move(marking);
        co_return Replay::rejected;
    }

    if (body && outbox_secrets::carriesSecret(*body)) {
        co_await m_protector.open();
        if (!self)
            co_return Replay::stop;
        std::optional<platform::ProtectionError::Reason> refused;
        try {
            body = outbox_secrets::unprotect(*body, m_protector);
        } catch (const platform::ProtectionError &error) {
            refused = error.reason();
        }
        // No key in this run: a later run may have one, and the order must hold.
        if (refused == platform::ProtectionError::Reason::unavailable)
            co_return Replay::stop;
        if (refused) {
            auto marking = m_store.markFailed(id, QString::fromUtf16(outbox_secrets::unreadableMessage));
            co_await std::move(marking);
            co_return Replay::rejected;
        }
    }

    std::optional<ApiException> refusal;
    std::optional<Json> answer;
    try {
        answer = co_await _transmit(item.method, item.path, std::move(body), std::move(files), item.key);
        if (self)
            emit delivered();
        // The server took the request but refused the change: it must show
        // among the rejected changes, not pass for sent.
        _throwIfFlashedError(*answer);
    } catch (const ApiException &error) {
        refusal = error;
    }
    // Gone while the answer came: the item keeps its place and its key, and
    // the next flush is answered with what the server answered this one.
    if (!self)
        co_return Replay::stop;
    // The change was made online behind others, and its caller still waits.
    std::shared_ptr<Waiter> waiter = m_waiters.value(id);
    if (waiter && waiter->done)
        waiter.reset();
    if (!refusal) {
        removals->push_back(Removal{id, m_store.discard(id)});
        if (waiter)
            waiter->answer = std::move(answer);
        co_return Replay::sent;
    }
    if (refusal->offline() || refusal->status() == 401)
        co_return Replay::stop;
    if (isTransient(refusal->status())) {
        *tryLater = refusal->retryAfter().value_or(std::chrono::seconds(0));
        auto marking = m_store.markRetry(id, refusal->message());
        co_await std::move(marking);
        co_return Replay::stop;
    }
    if (waiter) {
        // Refused as a change sent at once is: the page shows why, and nothing
        // stays queued for the synchronisation screen.
        removals->push_back(Removal{id, m_store.discard(id)});
        waiter->refusal = std::move(refusal);
        co_return Replay::handedBack;
    }
    auto marking = m_store.markFailed(id, refusal->message());
    co_await std::move(marking);
    co_return Replay::rejected;
}

QCoro::Task<void> PanelData::discard(qint64 id)
{
    const QPointer<PanelData> self(this);
    co_await m_store.discard(id);
    if (self)
        co_await refreshCounts();
}

// Each call reads the session before it sends (the gateway is alive then) and
// drops an answer that came after that session ended or the gateway went.
template <typename Answer, typename Send>
QCoro::Task<Answer> OnlineCalls::inSession(QPointer<PanelData> gateway, Send send)
{
    auto asking = gateway->currentSession();
    const quint64 session = co_await std::move(asking);
    throwIfGone(gateway);
    auto sending = send(gateway->m_api);
    Answer answer = co_await std::move(sending);
    auto checking = keptSession(gateway, session);
    co_await std::move(checking);
    co_return answer;
}

QCoro::Task<Json> OnlineCalls::get(QString path, Query query)
{
    return inSession<Json>(&m_gateway, [path = std::move(path), query = std::move(query)](ApiClient &api) mutable {
        return api.get(std::move(path), std::move(query));
    });
}

QCoro::Task<Json> OnlineCalls::send(QString method, QString path, SendOptions options)
{
    return inSession<Json>(&m_gateway, [method = std::move(method), path = std::move(path),
                                        options = std::move(options)](ApiClient &api) mutable {
        return api.send(std::move(method), std::move(path), std::move(options));
    });
}

QCoro::Task<Json> OnlineCalls::sendMultipart(QString method, QString path, std::optional<Json> fields,
                                             UploadFiles files)
{
    return inSession<Json>(&m_gateway, [method = std::move(method), path = std::move(path), fields = std::move(fields),
                                        files = std::move(files)](ApiClient &api) mutable {
        return api.sendMultipart(std::move(method), std::move(path), std::move(fields), std::move(files));
    });
}

QCoro::Task<DownloadedFile> OnlineCalls::download(QString path, Query query)
{
    return inSession<DownloadedFile>(&m_gateway,
                                     [path = std::move(path), query = std::move(query)](ApiClient &api) mutable {
                                         return api.download(std::move(path), std::move(query));
                                     });
}

QCoro::Task<void> OnlineCalls::keptSession(QPointer<PanelData> gateway, quint64 session)
{
    throwIfGone(gateway);
    auto checking = gateway->throwIfSessionEnded(session);
    co_await std::move(checking);
}

QCoro::Task<void> PanelData::refreshCounts()
{
    // A gateway gone meanwhile has nobody left to count for.
    const QPointer<PanelData> self(this);
    OutboxCounts counts = co_await m_store.counts();
    if (!self)
        co_return;
    int own = 0;
    int sent = 0;
    if (counts.pending > 0) {
        // The same rule as the flush's: another administrator's change waits for them.
        const QList<OutboxItem> items = co_await m_store.pending();
        if (!self)
            co_return;
        for (const OutboxItem &item : items) {
            // Sent and waiting only for its removal: it waits for no server.
            if (m_unremoved.contains(*item.id))
                ++sent;
            else if (!item.adminId || item.adminId == m_adminId)
                ++own;
        }
        // Reading the rows sets damaged ones aside as rejected.
        if (items.size() != counts.pending) {
            counts = co_await m_store.counts();
            if (!self)
                co_return;
        }
    }
    m_ownPending = own;
    m_countedFor = m_adminId;
    setCounts(counts.pending - sent, counts.failed);
}

void PanelData::raiseRevision()
{
    ++m_revision;
    emit revisionChanged();
}

void PanelData::setFlushing(bool flushing)
{
    if (m_flushing == flushing)
        return;
    m_flushing = flushing;
    emit flushingChanged();
}

void PanelData::setCounts(int pending, int failed)
{
    if (m_pending != pending) {
        m_pending = pending;
        emit pendingChanged();
    }
    if (m_failed != failed) {
        m_failed = failed;
        emit failedChanged();
    }
}
