/*
 * Keeps a memory cache of decoded map tiles and downloads the ones the view asks for. setWanted()
 * rebuilds the queue and aborts requests the view no longer needs, then startNext() fills up to
 * maxInFlight slots, and finish() stores the image or notes the failure before calling startNext()
 * again. A tile moves from m_queue to m_running and then to m_images or m_failedAt. Aborting runs
 * finish() synchronously, so the containers have to be in order before any abort.
 */
#include "widgets/map/tile_source.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>

using web_mercator::TileId;

// The tile server's usage rules ask every client to name itself.
const QByteArray TileSource::userAgent = QByteArrayLiteral("KorvaneTileMap (com.pelmor.panel)");

namespace {

// Cache costs are counted in kilobytes: a 256 x 256 tile at 4 bytes a pixel costs 256, so 128 of
// them fit.
constexpr int memoryKilobytes = 32 * 1024;   // decoded tiles kept for redraws
constexpr qint64 retryAfterMs = 30'000;
constexpr int transferTimeoutMs = 15'000;
constexpr qint64 diskCacheBytes = 64ll * 1024 * 1024;
// A standard tile is a few tens of kilobytes; anything far bigger is not a tile.
constexpr qint64 maxTileBytes = 2ll * 1024 * 1024;
constexpr int maxTileEdge = 1024;

QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The size is checked before read(), so an oversized picture is refused without decoding its
    // pixels; a size the reader cannot tell is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxTileEdge || size.height() > maxTileEdge)
        return {};
    return reader.read();
}

} // namespace

TileSource::TileSource(const QUrl &baseUrl, const QString &cacheFolder, QObject *parent)
    : QObject(parent)
    , m_base(baseUrl.toString(QUrl::StripTrailingSlash))
    , m_network(new QNetworkAccessManager(this))
    , m_images(memoryKilobytes)
{
    // recentlyFailed() and finish() read this clock, and elapsed() is undefined until it has been
    // started.
    m_clock.start();
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_network->setTransferTimeout(transferTimeoutMs);
    if (!cacheFolder.isEmpty()) {
        auto *cache = new QNetworkDiskCache(m_network);
        cache->setCacheDirectory(cacheFolder);
        cache->setMaximumCacheSize(diskCacheBytes);
        m_network->setCache(cache);
    }
}

TileSource::~TileSource()
{
    // Aborting emits finished() synchronously; the handlers must not touch a half-destroyed source.
    const auto running = m_running;
    m_running.clear();
    m_queue.clear();
    for (QNetworkReply *reply : running) {
        reply->disconnect(this);
        reply->abort();
    }
}

QUrl TileSource::urlOf(const TileId &tile) const
{
    return QUrl(m_base + QStringLiteral("/%1/%2/%3.png").arg(tile.z).arg(tile.x).arg(tile.y));
}

QImage TileSource::tile(const TileId &tile) const
{
    const QImage *image = m_images.object(tile);
    return image ? *image : QImage();
}

bool TileSource::has(const TileId &tile) const
{
    return m_images.contains(tile);
}

bool TileSource::recentlyFailed(const TileId &tile) const
{
    // A tile that failed at 10,000 ms is held back until the clock reaches 40,000 ms.
    const auto failed = m_failedAt.constFind(tile);
    return failed != m_failedAt.cend() && m_clock.elapsed() - *failed < retryAfterMs;
}

void TileSource::setWanted(const QList<TileId> &tiles)
{
    // Cleared first: an abort finishes its reply at once, and that must not start a stale tile.
    m_queue.clear();
    const QSet<TileId> wanted(tiles.cbegin(), tiles.cend());
    // Collected first and aborted afterwards, because finish() removes entries from m_running and
    // would invalidate the iterator.
    QList<QNetworkReply *> unwanted;
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it) {
        if (!wanted.contains(it.key()))
            unwanted.append(it.value());
    }
    for (QNetworkReply *reply : unwanted)
        reply->abort();

    for (const TileId &tile : tiles) {
        // The queue check drops duplicates in the list, and appending keeps the caller's order of
        // priority.
        if (!has(tile) && !m_running.contains(tile) && !recentlyFailed(tile) && !m_queue.contains(tile))
            m_queue.append(tile);
    }
    startNext();
}

void TileSource::startNext()
{
    while (m_running.size() < maxInFlight && !m_queue.isEmpty()) {
        const TileId tile = m_queue.takeFirst();
        QNetworkRequest request(urlOf(tile));
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
        request.setRawHeader("Accept", "image/png,image/*;q=0.8");
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
        QNetworkReply *reply = m_network->get(request);
        m_running.insert(tile, reply);
        connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
            if (received > maxTileBytes) {
                // Marks this abort as a failure: finish() would otherwise take the cancelled reply
                // for one the view had dropped and record no retry delay.
                reply->setProperty("oversized", true);
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, tile] { finish(reply, tile); });
    }
    // Both setWanted() and finish() end up here, so comparing with the last reported state emits
    // the signal only on a real change.
    const bool now = loading();
    if (now != m_wasLoading) {
        m_wasLoading = now;
        emit loadingChanged();
    }
}

void TileSource::finish(QNetworkReply *reply, const TileId &tile)
{
    reply->deleteLater();
    // Ignores a reply that is no longer the registered one for its tile; a missing entry yields
    // null and is ignored as well.
    if (m_running.value(tile) != reply)
        return;
    // Frees the slot before startNext() counts them and before tileChanged() lets listeners call
    // loading().
    m_running.remove(tile);

    const bool oversized = reply->property("oversized").toBool();
    if (reply->error() == QNetworkReply::OperationCanceledError && !oversized) {
        // Dropped because the view moved on; it may be asked for again later.
        startNext();
        return;
    }
    QImage image;
    if (reply->error() == QNetworkReply::NoError && !oversized)
        image = decode(reply->readAll());
    if (image.isNull()) {
        m_failedAt.insert(tile, m_clock.elapsed());
    } else {
        m_failedAt.remove(tile);
        // At least 1, so that an image under a kilobyte still counts towards the limit.
        const auto kilobytes = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
        m_images.insert(tile, new QImage(std::move(image)), kilobytes);
    }
    emit tileChanged(tile);
    startNext();
}
