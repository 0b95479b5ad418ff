/*
 * Turns encoded image bytes into a QImage under byte, pixel and display-size limits, and base64
 * text into bytes. Decoding checks the cheapest facts first: the body's length, then the
 * dimensions in the header, and pixels are read last, at the size decodedSize picks. The
 * background variant runs the same function on a worker thread. Refused or unreadable input comes
 * back as a null image or an empty optional, without a reason.
 */
#include "widgets/images/image_decoder.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QFuture>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace image_decoder {

namespace {

bool isBase64Space(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// Rounded up, so a cover size still covers, less a hair so that an exact
// product (8000 × 0.512) is not pushed one pixel past its bound.
int scaledSide(int side, double scale)
{
    return std::max(1, int(std::ceil(side * scale - 1e-6)));
}

} // namespace

QSize decodedSize(QSize original, const Limits &limits)
{
    if (!original.isValid() || original.isEmpty())
        return original;
    double scale = 1;
    if (limits.cover.isValid() && !limits.cover.isEmpty()) {
        // The larger ratio makes both sides reach the box: 4000 × 3000 for a 400 × 400 cover takes
        // 0.1333 over 0.1 and gives 534 × 400.
        const double cover = std::max(double(limits.cover.width()) / original.width(),
                                      double(limits.cover.height()) / original.height());
        scale = std::min(scale, cover);
    }
    // The smaller scale wins, so maxSide can undercut the cover: with maxSide 300 that same
    // picture drops to 0.075, which is 300 × 225.
    if (limits.maxSide > 0)
        scale = std::min(scale, double(limits.maxSide) / std::max(original.width(), original.height()));
    if (scale >= 1)
        return original;
    QSize size(scaledSide(original.width(), scale), scaledSide(original.height(), scale));
    if (limits.maxSide > 0)
        size = size.boundedTo(QSize(limits.maxSide, limits.maxSide));
    return size;
}

QImage decode(const QByteArray &bytes, const Limits &limits)
{
    if (bytes.isEmpty() || (limits.maxBytes > 0 && bytes.size() > limits.maxBytes))
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // The header alone: nothing of the picture is allocated yet.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    // Multiplied in 64 bits, since 50000 × 50000 already overflows a 32-bit int and could slip
    // under the limit.
    if (limits.maxPixels > 0 && qint64(size.width()) * qint64(size.height()) > limits.maxPixels)
        return {};
    const QSize target = decodedSize(size, limits);
    if (target != size)
        reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

QCoro::Task<QImage> decodeInBackground(QByteArray bytes, Limits limits)
{
    // The worker gets its own copies of the bytes and limits, so it does not depend on the
    // coroutine's frame staying alive.
    QFuture<QImage> work = QtConcurrent::run([bytes = std::move(bytes), limits] { return decode(bytes, limits); });
    QImage image = co_await work;
    co_return image;
}

std::optional<QByteArray> fromBase64Text(QStringView text, qsizetype maxChars)
{
    if (maxChars > 0 && text.size() > maxChars)
        return std::nullopt;
    QByteArray ascii;
    ascii.reserve(text.size());
    for (const QChar c : text) {
        if (isBase64Space(c.unicode()))
            continue;
        // Must come before the cast to char, which would cut U+0141 down to 0x41 and let it pass
        // as "A".
        if (c.unicode() > 0x7F)
            return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    // White space is already gone here, so a line break inside the prefix does not hide it.
    if (ascii.left(5).toLower() == "data:") {
        const qsizetype marker = ascii.toLower().indexOf(";base64,");
        if (marker < 0)
            return std::nullopt;
        // 8 is the length of ";base64,".
        ascii = ascii.mid(marker + 8);
    }
    if (ascii.isEmpty())
        return std::nullopt;
    // Plain fromBase64 skips what is not base64 and decodes the rest, which
    // turns junk into bytes; aborting makes a bad character a failure.
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.isEmpty())
        return std::nullopt;
    return std::move(decoded.decoded);
}

} // namespace image_decoder
