// Reading invoices for real: the asset server, the web engine page, PDF.js and
// Tesseract.js with the bundled Arabic and English data, on invoices the test
// draws itself.
#include <memory>

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "await_task.h"
#include "invoice_fixture.h"
#include "platform/app_assets.h"
#include "services/invoice_reader.h"
#include "services/ocr_asset_server.h"
#include "test_images.h"
#include "widget_rig.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The outcome of one call to read(): words is set when the reader returns, error when it throws
// InvoiceReadException, so a finished reading holds one of the two.
struct Reading {
    std::optional<QList<Json>> words;
    std::optional<QString> error;
    // Label and fraction in the order reported; a report without a fraction is stored as -1, which
    // falls outside the 0 to 1 range the tests accept.
    QList<std::pair<QString, double>> progress;
};

bool hasArabic(const QString &text)
{
    // One letter from the block U+0600 to U+06FF is enough, so a message that also quotes a Latin
    // file name still passes.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
}

// A PDF whose catalogue holds no page at all.
QByteArray pdfWithoutPages()
{
    return QByteArray("%PDF-1.4\n"
                      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                      "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
                      "trailer\n<< /Size 3 /Root 1 0 R >>\n%%EOF\n");
}

// A PDF encrypted with the standard handler whose user password is not empty:
// its check value matches no empty password, so a reader must ask for one.
QByteArray pdfWithPassword()
{
    QByteArray hex;
    auto *random = QRandomGenerator::global();
    const auto randomHex = [random](int bytes) {
        // The buffer starts uninitialised because the loop overwrites each byte; bounded(256)
        // gives 0 to 255.
        QByteArray raw(bytes, Qt::Uninitialized);
        for (char &c : raw)
            c = char(random->bounded(256));
        return raw.toHex();
    };
    // Position decides the object number: index 0 is written as object 1. The references,
    // including /Encrypt 4 0 R in the trailer, hold only while this order stays. The random /O and
    // /U are 32 bytes each, written as 64 hex digits.
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
        "<< /Filter /Standard /V 1 /R 2 /O <" + randomHex(32) + "> /U <" + randomHex(32) + "> /P -4 >>",
    };
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at its "N 0 obj" line. The first is 9,
        // the length of "%PDF-1.4" and its newline, and is written below as 0000000009.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The count is 5 for four objects, because entry 0 is the head of the free list. Each entry
    // must be exactly 20 bytes, which is why there is a space before the newline.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // The standard handler mixes the file's ID into its key, so an encrypted file needs one.
    const QByteArray id = randomHex(16);
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Encrypt 4 0 R /ID [<" + id
           + "> <" + id + ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table. The ASCII digits
// 123456789 give 0xCBF43926, and empty input gives 0.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and
        // would disturb the upper 24 bits.
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The PNG grown to exactly `size` bytes by a private chunk after its header
// chunk, which decoders skip: a file at the reader's limit that still reads.
QByteArray paddedPng(const QByteArray &png, qsizetype size)
{
    // Signature, then the header chunk's length, type, 13 data bytes and CRC: 33 bytes. The header
    // chunk must stay first, so the new chunk goes in right after it.
    const qsizetype afterHeader = 8 + 4 + 4 + 13 + 4;
    // The 12 bytes are the new chunk's own length, type and CRC. Growing 5000 bytes to 20000 takes
    // 14988 of padding: 5000 + 12 + 14988. The requested size must be at least png.size() + 12.
    const qsizetype padding = size - png.size() - 12;
    QByteArray chunk;
    // PNG numbers are big-endian; shifting gives that order on any host.
    const auto be32 = [](quint32 value) {
        const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        return QByteArray(bytes, 4);
    };
    // The lower-case first letter marks the chunk as one a decoder may skip, the second as
    // private. The CRC covers type and data but not the length, so these two are joined first.
    const QByteArray typeAndData = "prVt" + QByteArray(padding, '\x42');
    chunk = be32(quint32(padding)) + typeAndData + be32(crc32(typeAndData));
    return png.left(afterHeader) + chunk + png.mid(afterHeader);
}

QByteArray largePhoto()
{
    // About 50 megapixels: a photograph straight off a phone.
    QImage photo(8192, 6144, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it must be filled. One flat colour compresses well,
    // while the decoded picture takes 8192 x 6144 x 4 bytes, or 192 MiB.
    photo.fill(QColor(235, 232, 225));
    return test_support::encoded(photo, "JPG", 80);
}

} // namespace

// Each test, and each data row, gets its own folder, server and reader from init(). A test writes
// its files with write(), passes the paths to read(), and checks the words, error and progress
// gathered in the Reading.
class TestInvoiceReading : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(test_support::prepareWidgets());
        // One language file stands for the built assets. A failure here stops the whole run,
        // instead of letting each test fail later for the same reason.
        QVERIFY2(QFile::exists(app_assets::path(u"ocr/lang/ara.traineddata.gz"_s)), "reading page assets are not built");
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_server = std::make_unique<OcrAssetServer>();
        // The reader is given a reference to the server, so the server is made first and released
        // after it.
        m_reader = std::make_unique<WebviewInvoiceReader>(*m_server);
        // Generous, but far below the defaults: a silent hang fails within minutes.
        m_reader->setWaits({.pageLoad = 60s, .reading = 150s});
    }

    void cleanup()
    {
        // The reverse of init(): the reader goes before the server it was given, and the folder
        // with the files goes last.
        m_reader.reset();
        m_server.reset();
        m_dir.reset();
    }

    void readsTheWordsOfTheInvoice_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("png scan") << u"invoice.png"_s << invoice_fixture::png(200);
        QTest::newRow("one-page pdf") << u"invoice.pdf"_s << invoice_fixture::pdf();
        // About 20 MiB of script text in the one call to the page.
        QTest::newRow("png at the size limit")
            << u"large.png"_s << paddedPng(invoice_fixture::png(200), WebviewInvoiceReader::maxFileBytes);
    }

    void readsTheWordsOfTheInvoice()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        // The padded row is exactly at the limit, so this must be <= and not <.
        QVERIFY(content.size() <= WebviewInvoiceReader::maxFileBytes);
        const Reading reading = read({write(fileName, content)});
        QVERIFY2(reading.words, qPrintable(reading.error.value_or(u"no outcome"_s)));
        const QList<Json> &words = *reading.words;

        // Recognition may miss a few words, so nine in ten is enough; a failure prints what was
        // read.
        const double recall = invoice_fixture::recall(words);
        QVERIFY2(recall >= 0.9, qPrintable(u"recall %1 of: %2"_s.arg(recall).arg(texts(words))));

        for (const Json &word : words) {
            // Checked before the typed reads below, so that a missing key is reported by its name.
            for (const char *key : {"text", "confidence", "bbox", "file", "name", "page", "block", "paragraph", "line",
                                    "word", "line_text", "width", "height"})
                QVERIFY2(word.contains(key), key);
            QCOMPARE(word["name"].get<std::string>(), fileName.toStdString());
            // Files are counted from 0 but pages from 1.
            QCOMPARE(word["file"].get<int>(), 0);
            QCOMPARE(word["page"].get<int>(), 1);
            const QString text = QString::fromStdString(word["text"].get<std::string>());
            QVERIFY(!text.isEmpty());
            // Both strings are joined to check them in one pass. The ranges are the direction
            // marks, the embeddings and overrides, and the isolates: all invisible, yet enough to
            // make equal-looking text compare unequal.
            for (QChar c : text + QString::fromStdString(word["line_text"].get<std::string>())) {
                const char16_t u = c.unicode();
                QVERIFY2(u != 0x200E && u != 0x200F && !(u >= 0x202A && u <= 0x202E) && !(u >= 0x2066 && u <= 0x2069),
                         "bidirectional mark left in a word");
            }
            QVERIFY(QString::fromStdString(word["line_text"].get<std::string>()).contains(text));
            const Json &box = word["bbox"];
            QVERIFY(box["x0"].get<int>() <= box["x1"].get<int>());
            QVERIFY(box["y0"].get<int>() <= box["y1"].get<int>());
            // The box and the width must share one scale; a box in other units than the page image
            // would tend to overrun it.
            QVERIFY(box["x1"].get<int>() <= word["width"].get<int>());
        }

        QVERIFY(!reading.progress.isEmpty());
        // A report stored as -1 fails here, so each step of a good reading must carry a fraction.
        for (const auto &[label, p] : reading.progress) {
            QVERIFY2(hasArabic(label), qPrintable(label));
            QVERIFY(p >= 0.0 && p <= 1.0);
        }
        QCOMPARE(reading.progress.last().second, 1.0);
    }

    void readsSeveralFilesInOrderAndStaysReady()
    {
        const QString first = write(u"first.pdf"_s, invoice_fixture::pdf());
        const QString second = write(u"second.png"_s, invoice_fixture::png(200));
        const Reading reading = read({first, second});
        QVERIFY2(reading.words, qPrintable(reading.error.value_or(u"no outcome"_s)));
        int lastFile = 0;
        QSet<int> files;
        for (const Json &word : *reading.words) {
            const int file = word["file"].get<int>();
            // Numbers may repeat but not go back: 0, 0, 1 passes and 0, 1, 0 fails.
            QVERIFY2(file >= lastFile, "words out of file order");
            lastFile = file;
            files.insert(file);
            QCOMPARE(word["name"].get<std::string>(), std::string(file == 0 ? "first.pdf" : "second.png"));
        }
        // The order check alone would pass if one file gave no words; the set shows that both did.
        QCOMPARE(files, QSet<int>({0, 1}));
        QVERIFY(m_reader->ready());

        // The page stays loaded: the next reading goes straight to the page.
        const Reading again = read({second});
        QVERIFY2(again.words, qPrintable(again.error.value_or(u"no outcome"_s)));
        const double recall = invoice_fixture::recall(*again.words);
        QVERIFY2(recall >= 0.9, qPrintable(u"recall %1 of: %2"_s.arg(recall).arg(texts(*again.words))));
    }

    void missingLanguageDataFailsAtOnce()
    {
        // An asset folder without "lang/".
        m_reader.reset();
        m_server = std::make_unique<OcrAssetServer>([](QString path) -> QCoro::Task<QByteArray> {
            // Only the language data fails; the rest comes from the real loader, so the page
            // itself can still load.
            if (path.startsWith(u"lang/"_s))
                throw std::runtime_error("no language data");
            co_return co_await OcrAssetServer::_bundleLoader(path);
        });
        m_reader = std::make_unique<WebviewInvoiceReader>(*m_server);
        // A new reader does not carry over the waits that init() set on the old one.
        m_reader->setWaits({.pageLoad = 60s, .reading = 150s});

        QElapsedTimer clock;
        clock.start();
        const Reading reading = read({write(u"invoice.png"_s, invoice_fixture::png(100))});
        QVERIFY(reading.error);
        QVERIFY2(hasArabic(*reading.error), qPrintable(*reading.error));
        // Well below both waits set above, so the error has to come from the failed load and not
        // from a timeout. The time includes loading the page, as this reader is new.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(u"took %1 ms"_s.arg(clock.elapsed())));
        // A failed reading leaves the page usable.
        QVERIFY(m_reader->ready());
    }

    void badInputEndsInWordsOrAnArabicError_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        // False means that either outcome is accepted, words or an Arabic error, and not that the
        // reading must succeed.
        QTest::addColumn<bool>("mustFail");
        QTest::newRow("corrupt image") << u"scan.jpg"_s << QByteArray(4096, '\x5a') << true;
        // The cut keeps the signature and header, so the file still looks like a PNG at its start.
        QTest::newRow("truncated png") << u"scan.png"_s << invoice_fixture::png(100).left(2000) << true;
        QTest::newRow("pdf without pages") << u"empty.pdf"_s << pdfWithoutPages() << false;
        QTest::newRow("password-protected pdf") << u"locked.pdf"_s << pdfWithPassword() << true;
        QTest::newRow("not a pdf at all") << u"fake.pdf"_s << QByteArray("hello, this is text") << true;
        QTest::newRow("50-megapixel photo") << u"photo.jpg"_s << largePhoto() << false;
        QTest::newRow("name with quotes and backslashes")
            << u"a \"quoted\" \\ 'name'.png"_s << invoice_fixture::png(72) << false;
        // "/" cannot be part of a file name here, so the tag is an opening one.
        QTest::newRow("name with a script tag") << u"x<script>alert(1)<b>.png"_s << invoice_fixture::png(72) << false;
        // JSON allows U+2028 and U+2029 unescaped in a string, but JavaScript counts them as line
        // terminators, which matters when a name travels inside script text.
        QTest::newRow("name with a line separator") << u"line\u2028break\u2029.png"_s << invoice_fixture::png(72) << false;
    }

    void badInputEndsInWordsOrAnArabicError()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(bool, mustFail);
        const Reading reading = read({write(fileName, content)});
        QVERIFY(reading.words || reading.error);
        if (reading.error)
            QVERIFY2(hasArabic(*reading.error), qPrintable(*reading.error));
        if (mustFail)
            QVERIFY2(reading.error, "bad input was read as if it were fine");
        // Whatever quoting the name needed on its way to the page, it must come back unchanged.
        if (reading.words) {
            for (const Json &word : *reading.words)
                QCOMPARE(QString::fromStdString(word["name"].get<std::string>()), fileName);
        }
        // This row has mustFail set, so a missing error has already ended the test and the
        // dereference holds. Here the message must also mention the password.
        if (QTest::currentDataTag() == QByteArray("password-protected pdf"))
            QVERIFY2(reading.error->contains(u"كلمة مرور"_s), qPrintable(*reading.error));
    }

private:
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        // The test macros return without a value, which a function returning a path cannot do, so
        // a failed write aborts the run. On success the file is flushed and closed when it leaves
        // scope, before the reader opens the path.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write a fixture file");
        return path;
    }

    Reading read(const QStringList &paths)
    {
        Reading reading;
        try {
            // The callback holds a reference to the local reading, which works because awaitTask
            // finishes before this function returns. If the task throws, words stays unset;
            // exceptions of other types pass through to the test.
            reading.words = test_support::awaitTask(m_reader->readWords(
                paths, [&reading](const QString &label, std::optional<double> p) {
                    reading.progress.append({label, p.value_or(-1)});
                }));
        } catch (const InvoiceReadException &error) {
            reading.error = error.message();
        }
        return reading;
    }

    // Used for failure messages, so a word without text counts as empty instead of throwing.
    static QString texts(const QList<Json> &words)
    {
        QStringList out;
        for (const Json &word : words)
            out += QString::fromStdString(word.value("text", std::string()));
        return out.join(u' ');
    }

    // Declaration order matters: members are destroyed in reverse, so the reader goes first even
    // if cleanup() has not run.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OcrAssetServer> m_server;
    std::unique_ptr<WebviewInvoiceReader> m_reader;
};

QTEST_MAIN(TestInvoiceReading)
#include "test_invoice_reading.moc"
