/*
 * Turns a base64 JSON string into a square picture for a widget. The constructor asks thumbnail()
 * once, for the widget's side in device pixels, and paintEvent only draws the stored result or the
 * icon. thumbnail() rejects unusable blobs, then looks in a cache shared by the whole process
 * before it decodes.
 */
#include "screens/analytics/kit/base64_thumb.h"

#include <algorithm>
#include <cmath>

#include <QCache>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/images/image_decoder.h"

namespace analytics {

namespace {

// A thumbnail costs its bytes; failures cost one, so junk is not decoded again.
QCache<QByteArray, QImage> &thumbnails()
{
    // The limit is in bytes: a 100 by 100 picture at 4 bytes a pixel costs 40,000, so about 1,250
    // of them fit before the least recently used are dropped.
    static QCache<QByteArray, QImage> cache(48 * 1024 * 1024);
    return cache;
}

// A 20-byte digest followed by the size in digits, 23 bytes for 100 pixels, so the cache does not
// hold megabytes of text as keys.
QByteArray cacheKey(const QString &text, int pixels)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t))));
    return hash.result() + QByteArray::number(pixels);
}

QImage decodeThumbnail(const QString &text, int pixels)
{
    const std::optional<QByteArray> bytes = image_decoder::fromBase64Text(text, Base64Thumb::maxTextChars);
    if (!bytes)
        return {};
    image_decoder::Limits limits;
    limits.maxPixels = Base64Thumb::maxPixels;
    limits.cover = QSize(pixels, pixels);
    return image_decoder::decode(*bytes, limits);
}

} // namespace

QImage Base64Thumb::thumbnail(const Json &blob, int pixels)
{
    if (!blob.is_string() || pixels <= 0)
        return {};
    const auto &raw = blob.get_ref<const std::string &>();
    // A cheap bound before the conversion: one UTF-16 unit never needs more than 3 bytes of UTF-8,
    // so nothing that fits is refused here. The exact check follows on the converted text.
    if (raw.empty() || raw.size() > std::size_t(maxTextChars) * 4)
        return {};
    const QString text = QString::fromStdString(raw);
    if (text.size() > maxTextChars)
        return {};
    const QByteArray key = cacheKey(text, pixels);
    // A kept null image is a hit too: it records an earlier failure.
    if (const QImage *kept = thumbnails().object(key))
        return *kept;
    QImage image = decodeThumbnail(text, pixels);
    const qsizetype cost = std::max<qsizetype>(1, image.sizeInBytes());
    // The cache owns this copy and deletes it at once if it costs more than the whole limit, so
    // the local image is the one returned.
    thumbnails().insert(key, new QImage(image), cost);
    return image;
}

Base64Thumb::Base64Thumb(const Json &blob, int size, QWidget *parent) : QWidget(parent), m_side(std::max(1, size))
{
    setObjectName(QStringLiteral("base64Thumb"));
    setFixedSize(m_side, m_side);
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    m_image = thumbnail(blob, int(std::ceil(m_side * ratio)));
}

void Base64Thumb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    if (m_image.isNull()) {
        const int icon = std::max(1, int(std::round(m_side * 0.6)));
        const QPixmap pixmap = icons::pixmap(QStringLiteral("image"), ZV::hint, icon, devicePixelRatioF());
        const QPointF at = box.center() - QPointF(icon / 2.0, icon / 2.0);
        painter.drawPixmap(at, pixmap);
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    // Cover: the largest centred square of the picture fills the box.
    const qreal side = std::min(m_image.width(), m_image.height());
    // A 300 by 200 picture gives side 200 and a source starting at x = 50, y = 0.
    const QRectF source((m_image.width() - side) / 2.0, (m_image.height() - side) / 2.0, side, side);
    painter.drawImage(box, m_image, source);
}

} // namespace analytics
