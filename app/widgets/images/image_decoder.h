#pragma once

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QStringView>

#include <QCoroTask>

// The one road from bytes sent by the server to a picture on screen. Sizes are
// checked before anything is decoded: the body's length, then the width and
// height that the image's header states, so a small file claiming a huge
// picture never gets its pixels allocated. Pictures decode at the size they are
// shown at (JPEG scales while decoding), never larger than they are.
namespace image_decoder {

struct Limits {
    qint64 maxBytes = 0;    // a longer body is refused unread; 0: no limit
    qint64 maxPixels = 0;   // width × height from the header; 0: no limit
    // Valid: decoded scaled down (never up) to the smallest size that still
    // covers this box, keeping the aspect ratio.
    QSize cover;
    // Above 0: decoded scaled down so that the longer side is at most this.
    int maxSide = 0;
};

// The picture in `bytes`, or a null image when they are empty, beyond the
// limits, of a header without a size, or not a picture Qt can read. Never
// throws; safe on any thread.
QImage decode(const QByteArray &bytes, const Limits &limits);

// decode() on a worker thread: the calling thread stays free while a large
// photo decodes, and the coroutine resumes on the thread that awaited it. The
// work runs to its end even when nobody is left to look at the result.
QCoro::Task<QImage> decodeInBackground(QByteArray bytes, Limits limits);

// The size a picture of `original` pixels is decoded at under the limits'
// cover and maxSide rules; `original` itself when neither asks for less.
QSize decodedSize(QSize original, const Limits &limits);

// The bytes of base64 text: white space anywhere and a leading
// "data:<type>;base64," are ignored, then the rest is decoded strictly. None for
// text longer than maxChars (0: no limit), for any character outside the
// base64 alphabet, for misplaced padding and for text that holds nothing.
std::optional<QByteArray> fromBase64Text(QStringView text, qsizetype maxChars);

} // namespace image_decoder
