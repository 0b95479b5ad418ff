/*
 * Checks image_decoder in five areas: reading base64 text, computing the target size, enforcing
 * byte and pixel limits, surviving cut-off JPEG data and decoding in the background. Most tests
 * are table driven: a _data slot fills rows and the slot of the same name fetches them by column
 * name, so both must use the same names and types. Pictures are generated and encoded in memory,
 * which leaves no fixture files to keep in step. The limits() helper turns plain arguments into
 * the Limits value the decoder takes.
 */
#include <QtTest>

#include <QBuffer>
#include <QImage>

#include <QCoroTask>

#include "test_images.h"
#include "widgets/images/image_decoder.h"

using namespace Qt::StringLiterals;

namespace {

using test_support::bmpClaiming;

QByteArray encoded(const QImage &image, const char *format)
{
    return test_support::encoded(image, format, 90);
}

QImage picture(int width, int height)
{
    return test_support::filled(QSize(width, height), QColor(0x20, 0x80, 0xC0));
}

// Zero for maxBytes, maxPixels or maxSide stands for no limit, as the rows below expect. The
// default cover is an invalid QSize (-1 by -1), which turns off the cover rule.
image_decoder::Limits limits(qint64 maxBytes, qint64 maxPixels, QSize cover = {}, int maxSide = 0)
{
    image_decoder::Limits result;
    result.maxBytes = maxBytes;
    result.maxPixels = maxPixels;
    result.cover = cover;
    result.maxSide = maxSide;
    return result;
}

} // namespace

class TestImageDecoder : public QObject {
    Q_OBJECT
private slots:
    void readsBase64Text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("maxChars");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QByteArray>("bytes");
        // Five bytes encode to the eight characters YWJjAf8=, with one padding sign. The last two
        // bytes are not printable text, so the rows also show that binary data survives.
        const QByteArray abc("abc\x01\xff", 5);
        const QString plain = QString::fromLatin1(abc.toBase64());
        QTest::newRow("plain") << plain << qsizetype(0) << true << abc;
        QTest::newRow("white space anywhere") << u" YWJj\nAf8=\r\n\t"_s << qsizetype(0) << true << abc;
        QTest::newRow("data prefix") << (u"data:image/png;base64,"_s + plain) << qsizetype(0) << true << abc;
        QTest::newRow("data prefix in capitals") << (u"DATA:image/png;BASE64,"_s + plain) << qsizetype(0) << true << abc;
        QTest::newRow("missing padding") << u"YWJjAf8"_s << qsizetype(0) << true << abc;
        QTest::newRow("data prefix without base64") << (u"data:image/png,"_s + plain) << qsizetype(0) << false << QByteArray();
        QTest::newRow("character outside the alphabet") << u"YWJj*Af8="_s << qsizetype(0) << false << QByteArray();
        QTest::newRow("padding in the middle") << u"YW==JjAf8="_s << qsizetype(0) << false << QByteArray();
        // This letter has no Latin-1 form, so it must be refused and not dropped or replaced while
        // the text is narrowed to bytes.
        QTest::newRow("arabic letter") << u"YWJjب"_s << qsizetype(0) << false << QByteArray();
        // The URL variant writes - and _ where the standard alphabet has + and /. Only the
        // standard one is accepted.
        QTest::newRow("url alphabet") << u"YWJj-_8="_s << qsizetype(0) << false << QByteArray();
        // Text that yields no bytes counts as a failed read, not as an empty array. The next two
        // rows reach the same result after white space or the prefix is taken away.
        QTest::newRow("empty") << QString() << qsizetype(0) << false << QByteArray();
        QTest::newRow("only white space") << u" \n "_s << qsizetype(0) << false << QByteArray();
        QTest::newRow("prefix alone") << u"data:image/png;base64,"_s << qsizetype(0) << false << QByteArray();
        // The limit counts characters of text, not decoded bytes: plain has 8 characters, so 7
        // refuses it although it holds only 5 bytes, and 8 accepts it.
        QTest::newRow("longer than allowed") << plain << qsizetype(plain.size() - 1) << false << QByteArray();
        QTest::newRow("exactly as long as allowed") << plain << qsizetype(plain.size()) << true << abc;
    }

    void readsBase64Text()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, maxChars);
        QFETCH(bool, read);
        QFETCH(QByteArray, bytes);
        const std::optional<QByteArray> result = image_decoder::fromBase64Text(text, maxChars);
        QCOMPARE(result.has_value(), read);
        // QCOMPARE leaves the function on a mismatch, so the optional is known to hold a value
        // when it is dereferenced here.
        if (read)
            QCOMPARE(*result, bytes);
    }

    void decodesAtTheShownSize_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("cover");
        QTest::addColumn<int>("maxSide");
        QTest::addColumn<QSize>("decoded");
        // Cover takes the larger of the two factors so that both sides fill the box: 40/400 = 0.1
        // and 40/200 = 0.2, so 0.2 gives 80 by 40.
        QTest::newRow("cover keeps the short side") << QSize(400, 200) << QSize(40, 40) << 0 << QSize(80, 40);
        QTest::newRow("cover of a tall picture") << QSize(300, 900) << QSize(72, 72) << 0 << QSize(72, 216);
        // The factor is 40/100 = 0.4 and 333 * 0.4 = 133.2, which becomes 134.
        QTest::newRow("cover rounds up") << QSize(333, 100) << QSize(40, 40) << 0 << QSize(134, 40);
        QTest::newRow("never scaled up") << QSize(20, 10) << QSize(40, 40) << 0 << QSize(20, 10);
        QTest::newRow("longer side bounded") << QSize(8000, 6000) << QSize() << 4096 << QSize(4096, 3072);
        // The bound applies to the longer side, here the height: 3000 * 4096 / 9000 = 1365.3,
        // rounded up to 1366.
        QTest::newRow("portrait bounded") << QSize(3000, 9000) << QSize() << 4096 << QSize(1366, 4096);
        QTest::newRow("small photo untouched") << QSize(1200, 900) << QSize() << 4096 << QSize(1200, 900);
        QTest::newRow("no rule") << QSize(5000, 10) << QSize() << 0 << QSize(5000, 10);
    }

    void decodesAtTheShownSize()
    {
        QFETCH(QSize, original);
        QFETCH(QSize, cover);
        QFETCH(int, maxSide);
        QFETCH(QSize, decoded);
        QCOMPARE(image_decoder::decodedSize(original, limits(0, 0, cover, maxSide)), decoded);
    }

    void refusesWhatExceedsItsLimits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<qint64>("maxPixels");
        QTest::addColumn<QSize>("size");   // invalid: refused
        const QByteArray png = encoded(picture(120, 80), "PNG");
        const QByteArray jpeg = encoded(picture(640, 480), "JPG");
        QTest::newRow("png") << png << qint64(0) << qint64(0) << QSize(120, 80);
        QTest::newRow("jpeg") << jpeg << qint64(0) << qint64(0) << QSize(640, 480);
        QTest::newRow("bytes at the limit") << png << qint64(png.size()) << qint64(0) << QSize(120, 80);
        QTest::newRow("bytes above the limit") << png << qint64(png.size() - 1) << qint64(0) << QSize();
        QTest::newRow("pixels at the limit") << png << qint64(0) << qint64(120 * 80) << QSize(120, 80);
        QTest::newRow("pixels above the limit") << png << qint64(0) << qint64(120 * 80 - 1) << QSize();
        // The claimed size is 900,000,000 pixels against a bound of 64,000,000.
        QTest::newRow("header claiming 30000 by 30000") << bmpClaiming(30000, 30000) << qint64(0) << qint64(64'000'000)
                                                       << QSize();
        QTest::newRow("empty") << QByteArray() << qint64(0) << qint64(0) << QSize();
        QTest::newRow("not a picture") << QByteArray("{\"message\": \"not found\"}") << qint64(0) << qint64(0) << QSize();
        // Thirty bytes cover the PNG signature and the header fields with the size (8 + 8 + 13 =
        // 29) but no pixel data. A readable size alone must not count as a picture.
        QTest::newRow("header only") << png.left(30) << qint64(0) << qint64(0) << QSize();
    }

    void refusesWhatExceedsItsLimits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, maxBytes);
        QFETCH(qint64, maxPixels);
        QFETCH(QSize, size);
        const QImage image = image_decoder::decode(bytes, limits(maxBytes, maxPixels));
        // An invalid size in the row stands for a refusal, which decode() reports as a null image.
        QCOMPARE(image.isNull(), !size.isValid());
        if (size.isValid())
            QCOMPARE(image.size(), size);
    }

    void truncatedJpegNeverCrashes()
    {
        const QByteArray jpeg = encoded(picture(800, 600), "JPG");
        // The lengths run from the two-byte start marker to a file that lacks just its two-byte
        // end marker.
        for (const qsizetype length : {qsizetype(2), qsizetype(200), jpeg.size() / 2, jpeg.size() - 2}) {
            const QImage image = image_decoder::decode(jpeg.left(length), limits(0, 64'000'000, {}, 4096));
            // Either outcome is accepted, because a JPEG reader may reject cut-off data or fill in
            // the rest. A picture that does come back must have its full size, as 800 by 600 is
            // below the 4096 bound.
            QVERIFY(image.isNull() || image.size() == QSize(800, 600));
        }
    }

    void decodesInTheBackgroundScaledToItsBound()
    {
        QImage photo = picture(6000, 3000);
        const QByteArray jpeg = encoded(photo, "JPG");
        photo = {};
        // waitFor runs an event loop until the coroutine finishes. The 18,000,000 pixels stay
        // under the pixel limit, and 4096/6000 scales the height from 3000 to 2048.
        const QImage image = QCoro::waitFor(image_decoder::decodeInBackground(jpeg, limits(32ll << 20, 64'000'000, {}, 4096)));
        QCOMPARE(image.size(), QSize(4096, 2048));
    }
};

// A QCoreApplication is enough here: QImage needs no window system, and the background test needs
// only an event loop.
QTEST_GUILESS_MAIN(TestImageDecoder)
#include "test_image_decoder.moc"
