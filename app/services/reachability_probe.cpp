#include "services/reachability_probe.h"

#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroNetworkReply>

#include "services/api_client.h"

using namespace Qt::StringLiterals;

namespace reachability {

QCoro::Task<bool> probe(ApiClient &api, std::chrono::milliseconds limit)
{
    QNetworkRequest request(QUrl(api.baseUrl() + u"/api/versions"_s));
    // Any answer counts, a redirect included; following one would only send the
    // probe somewhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(api.client().get(request),
                                                                     [](QNetworkReply *r) { r->deleteLater(); });
    try {
        const bool finished = co_await qCoro(reply.get()).waitForFinished(limit);
        if (!finished) {
            reply->abort();
            co_return false;
        }
    } catch (...) {
        co_return false;
    }
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

} // namespace reachability
