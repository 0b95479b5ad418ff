#include "services/reachability_probe.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <QCoroSignal>

#include "services/api_client.h"

using namespace Qt::StringLiterals;

namespace reachability {

namespace {
// What the reply may hold of a body nobody reads before it is ended.
constexpr qint64 probeReadBufferBytes = 16 * 1024;
} // namespace

QCoro::Task<bool> probe(ApiClient &api, std::chrono::milliseconds limit)
{
    QNetworkRequest request(QUrl(api.baseUrl() + u"/api/versions"_s));
    // Any answer counts, a redirect included; following one would only send the
    // probe somewhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QPointer<QNetworkReply> reply = api.client().get(request);
    if (!reply)
        co_return false;
    // The answer's status and headers are all the probe looks at: its body is
    // never read, so an endless one costs no more than this, and the reply is
    // ended as soon as they have come.
    reply->setReadBufferSize(probeReadBufferBytes);
    const auto done = qScopeGuard([&reply] {
        if (!reply)
            return;
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    });
    // A latch of our own: a wait on the reply's signal never resumes once the
    // reply is gone, and it goes with the client's network manager. The reply
    // is not one the client waits on itself, so a client that goes (a sign-out
    // or a restart ends its process) ends it here; the wait then resumes on the
    // next turn of the event loop with the reply finished or gone.
    QTimer latch;
    latch.setSingleShot(true);
    QTimer patience;
    patience.setSingleShot(true);
    const auto release = [&latch] { latch.start(0); };
    const auto answered = [&reply] {
        return reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &latch, [&] {
        if (answered())
            release();
    });
    QObject::connect(reply, &QNetworkReply::finished, &latch, release);
    QObject::connect(reply, &QObject::destroyed, &latch, release);
    QObject::connect(&api, &QObject::destroyed, reply, [ending = reply.data()] { ending->abort(); });
    QObject::connect(&patience, &QTimer::timeout, &latch, release);
    if (reply->isFinished() || answered())
        release();
    else
        patience.start(limit);
    co_await qCoro(&latch, &QTimer::timeout);
    // Only the limit releases the latch before the headers have come or the
    // reply has failed; the guard then ends what is still under way.
    co_return answered();
}

} // namespace reachability
