#pragma once

#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QUrl>

#include "widgets/map/web_mercator.h"

class QNetworkAccessManager;
class QNetworkReply;

// Fetches and decodes raster map tiles ({base}/{z}/{x}/{y}.png) for one map.
// It has a network manager of its own: tile requests never carry the panel's
// headers, token or cookies. Only the tiles named by setWanted are fetched, a few at a
// time; nothing is prefetched. Tiles are outside images: a tile that fails to load or
// to decode stays empty (the map shows grey) and is retried only after a while.
class TileSource : public QObject {
    Q_OBJECT
public:
    static constexpr int maxInFlight = 4;
    static constexpr int maxNativeZoom = 19;
    static const QByteArray userAgent;

    // cacheFolder holds the HTTP cache on disk; empty keeps no disk cache.
    TileSource(const QUrl &baseUrl, const QString &cacheFolder, QObject *parent = nullptr);
    ~TileSource() override;

    // The decoded tile, or a null image while it is missing or after it failed.
    QImage tile(const web_mercator::TileId &tile) const;
    bool has(const web_mercator::TileId &tile) const;

    // Replaces the tiles the view needs, most wanted first. Queued tiles no longer
    // wanted are dropped and running requests for them aborted.
    void setWanted(const QList<web_mercator::TileId> &tiles);

    // True while a wanted tile is queued or being fetched.
    bool loading() const { return !m_queue.isEmpty() || !m_running.isEmpty(); }

    QUrl urlOf(const web_mercator::TileId &tile) const;

signals:
    // A tile arrived, or failed (then tile() stays null).
    void tileChanged(const web_mercator::TileId &tile);
    void loadingChanged();

private:
    void startNext();
    void finish(QNetworkReply *reply, const web_mercator::TileId &tile);
    bool recentlyFailed(const web_mercator::TileId &tile) const;

    QString m_base;
    QNetworkAccessManager *m_network;
    QCache<web_mercator::TileId, QImage> m_images;
    QHash<web_mercator::TileId, qint64> m_failedAt;   // ms on m_clock
    QList<web_mercator::TileId> m_queue;
    QHash<web_mercator::TileId, QNetworkReply *> m_running;
    QElapsedTimer m_clock;
    bool m_wasLoading = false;
};
