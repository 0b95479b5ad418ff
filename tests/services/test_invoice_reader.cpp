// The invoice reader against a scripted reading page: what it sends, how it
// takes the page's messages, its limits and its waits.
#include <memory>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "await_task.h"
#include "scripted_reading_page.h"
#include "services/invoice_reader.h"
#include "services/ocr_asset_server.h"
#include "test_files.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The three texts are compared for equality with the reader's message, so any change of wording in
// the reader has to be repeated here.
const QString tooLongText = u"استغرقت القراءة وقتاً طويلاً. جرّب صورة أوضح أو أقل عدداً."_s;
const QString loadTimeoutText = u"انتهت مهلة تحميل ملف القراءة."_s;
const QString scriptMissingText = u"تعذّر تحميل ملف القراءة المضمّن."_s;

// Confidence and box are fixed, so two words built from the same text compare equal and a test can
// tell answers apart by text alone, as with "fresh" and "stale".
Json word(const char *text)
{
    return Json{{"text", text}, {"confidence", 91.5}, {"bbox", {{"x0", 1}, {"y0", 2}, {"x1", 3}, {"y1", 4}}}};
}

// Callers wrap the words in Json::array, so a single word or no word at all still arrives as an
// array. A "words" value that is not an array is expected to be dropped.
Json done(Json words)
{
    return Json{{"type", "done"}, {"words", std::move(words)}};
}

Json error(const QString &message)
{
    return Json{{"type", "error"}, {"message", message.toStdString()}};
}

// The list handed to the page by a script text "readInvoice(<list>)".
Json payloadOf(const QString &script)
{
    // A script of any other shape gives a null value, which a later is_array() check or typed read
    // does not accept.
    if (!script.startsWith(u"readInvoice("_s) || !script.endsWith(u')'))
        return Json();
    // The prefix "readInvoice(" has 12 characters and the closing bracket is one more, hence size
    // minus 13. For "readInvoice([])" that is mid(12, 2), which leaves "[]".
    return Json::parse(script.mid(12, script.size() - 13).toStdString());
}

} // namespace

// Lets test tables carry Json in their columns, as the rows for page errors and for message
// sequences do.
Q_DECLARE_METATYPE(Json)

class TestInvoiceReader : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so call counters, recorded
    // scripts and the ready state never carry over from one row to the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_record = std::make_shared<ScriptedReadingPage::Record>();
        // Until a test calls setup(), every reading is answered with an empty word list. That is
        // enough for tests that only look at what was sent.
        m_setup = [](ScriptedReadingPage &page) {
            page.onScript = [](ScriptedReadingPage &p, const QString &) { p.postLater(done(Json::array())); };
        };
        m_server = std::make_unique<OcrAssetServer>([](QString) -> QCoro::Task<QByteArray> { co_return QByteArray(); });
        // The reader calls this when it needs a page, not when it is built. A test can therefore
        // still replace m_setup after init(), and a refused file leaves the created count at 0.
        m_reader = std::make_unique<WebviewInvoiceReader>(*m_server, [this] {
            auto page = std::make_unique<ScriptedReadingPage>(m_record);
            // Kept so that a test can post messages from outside the page's own hooks. Ownership
            // goes to the reader with the return.
            m_page = page.get();
            if (m_setup)
                m_setup(*page);
            return page;
        });
        // Short waits let the time-out tests finish quickly. Tests that must not run into a
        // time-out set longer ones themselves.
        m_reader->setWaits({.pageLoad = 300ms, .reading = 300ms});
        m_page = nullptr;
    }

    void cleanup()
    {
        // The reader was built on *m_server, so it is destroyed before the server. The page it
        // owns goes with it, which leaves m_page dangling until init() clears it.
        m_reader.reset();
        m_server.reset();
        m_dir.reset();
    }

    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        // The limit is inclusive: 15 * 1024 * 1024 = 15728640 bytes is still accepted.
        QTest::newRow("exactly 15 MiB passes") << qint64(15728640) << true;
        QTest::newRow("one byte more is refused") << qint64(15728641) << false;
    }

    void sizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        const QString path = writeSized(u"big scan.jpg"_s, size);
        if (accepted) {
            const QList<Json> words = read({path});
            QVERIFY(words.isEmpty());
            QCOMPARE(m_record->scripts.size(), 1);
            const Json payload = payloadOf(m_record->scripts.first());
            // Decoding the payload and comparing its size shows that a file right at the limit is
            // sent whole, not cut short.
            QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(payload[0]["b64"].get<std::string>())).size(), size);
        } else {
            QCOMPARE(failure({path}), u"الملف big scan.jpg أكبر من 15 ميغابايت."_s);
            QCOMPARE(m_record->created, 0);
        }
    }

    // The first file is valid and comes first in the list, yet no page is created. All files must
    // therefore be checked before anything is started for any of them.
    void tooLargeSecondFileSendsNothing()
    {
        const QString first = write(u"first.png"_s, "png bytes");
        const QString second = writeSized(u"second.pdf"_s, WebviewInvoiceReader::maxFileBytes + 1);
        QCOMPARE(failure({first, second}), u"الملف second.pdf أكبر من 15 ميغابايت."_s);
        QCOMPARE(m_record->created, 0);
        QVERIFY(m_record->scripts.isEmpty());
    }

    void unreadableFileIsRefusedBeforeSending()
    {
        const QString missing = m_dir->filePath(u"gone.png"_s);
        QCOMPARE(failure({missing}), u"تعذّرت قراءة الملف gone.png."_s);
        QCOMPARE(m_record->created, 0);
    }

    void typeFollowsTheLastExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("pdf") << u"invoice.pdf"_s << u"application/pdf"_s;
        QTest::newRow("PDF in capitals") << u"INVOICE.PDF"_s << u"application/pdf"_s;
        QTest::newRow("png") << u"scan.png"_s << u"image/png"_s;
        QTest::newRow("webp") << u"photo.WebP"_s << u"image/webp"_s;
        QTest::newRow("jpg") << u"photo.jpg"_s << u"image/jpeg"_s;
        QTest::newRow("jpeg") << u"photo.jpeg"_s << u"image/jpeg"_s;
        QTest::newRow("tif") << u"scan.tif"_s << u"image/jpeg"_s;
        // Without a known extension the type falls back to image/jpeg, the same result "scan.tif"
        // gets.
        QTest::newRow("no extension") << u"scan"_s << u"image/jpeg"_s;
        QTest::newRow("only the last extension counts") << u"scan.pdf.png"_s << u"image/png"_s;
    }

    void typeFollowsTheLastExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        read({write(name, "x")});
        // value(0) gives an empty string rather than asserting when no script was sent.
        QCOMPARE(QString::fromStdString(payloadOf(m_record->scripts.value(0))[0]["type"].get<std::string>()), type);
    }

    void sendsAllFilesInOneScriptCall()
    {
        // The explicit length is needed because the ninth byte is zero. Without it the array would
        // end after 8 bytes and the test would no longer cover zero bytes in the content.
        const QByteArray firstBytes("\x89PNG\r\n\x1a\n\x00\x01\xff", 11);
        const QByteArray secondBytes("%PDF-1.4 \xd8\xa8");
        // Quotes, backslashes and the line separators U+2028 and U+2029 are characters that can
        // break a string literal inside a script. The slash is replaced because it would split the
        // file name into a path, so "</d" is written as "<_d".
        const QString oddName = u"a \"b\" \\c </d 'e' \u2028f\u2029.pdf"_s.replace(u'/', u'_');
        const QString first = write(u"فاتورة.png"_s, firstBytes);
        const QString second = write(oddName, secondBytes);
        read({first, second});

        QCOMPARE(m_record->scripts.size(), 1);
        const QString script = m_record->scripts.first();
        QVERIFY(script.contains(u"فاتورة.png"_s));   // written as it is, not escaped
        const Json payload = payloadOf(script);
        QVERIFY(payload.is_array());
        QCOMPARE(payload.size(), std::size_t(2));
        // Iteration has to give the keys in the order they were written. An object sorted by key
        // would give b64, name, type and fail here.
        const std::vector<std::string> keys = {"name", "type", "b64"};
        for (const Json &file : payload) {
            std::vector<std::string> order;
            for (auto it = file.begin(); it != file.end(); ++it)
                order.push_back(it.key());
            QVERIFY(order == keys);
        }
        QCOMPARE(QString::fromStdString(payload[0]["name"].get<std::string>()), u"فاتورة.png"_s);
        QCOMPARE(QString::fromStdString(payload[1]["name"].get<std::string>()), oddName);
        QCOMPARE(payload[0]["b64"].get<std::string>(), firstBytes.toBase64().toStdString());
        QCOMPARE(payload[1]["b64"].get<std::string>(), secondBytes.toBase64().toStdString());
        QCOMPARE(payload[1]["type"].get<std::string>(), std::string("application/pdf"));
    }

    // An empty list is no shortcut: the page is still loaded once and the script still runs, with
    // an empty array.
    void emptyListStillPreparesThePage()
    {
        const QList<Json> words = read({});
        QVERIFY(words.isEmpty());
        QCOMPARE(m_record->loads.size(), 1);
        QCOMPARE(m_record->scripts, QStringList{u"readInvoice([])"_s});
    }

    void loadsTheHarnessOfTheServer()
    {
        read({});
        // start() is awaited again after the reading has used the server, and it must return the
        // same base address that the page was loaded from.
        const QString base = test_support::awaitTask(m_server->start());
        QCOMPARE(m_record->loads, QList<QUrl>{QUrl(base + u"harness.html"_s)});
        QVERIFY(base.startsWith(u"http://127.0.0.1:"_s));
    }

    void readyIsTaken_data()
    {
        QTest::addColumn<bool>("beforeLoadReturns");
        QTest::newRow("posted before the load call returns") << true;
        QTest::newRow("posted later") << false;
    }

    void readyIsTaken()
    {
        QFETCH(bool, beforeLoadReturns);
        setup([beforeLoadReturns](ScriptedReadingPage &page) {
            page.onLoad = [beforeLoadReturns](ScriptedReadingPage &p, const QString &) {
                // Posting here delivers "ready" while the load call is still on the stack, before
                // the reader can have begun to wait for it. The message must be remembered, or the
                // reading would end in a load time-out.
                if (beforeLoadReturns)
                    p.post(Json{{"type", "ready"}});
                else
                    p.postLater(Json{{"type", "ready"}}, 20);
            };
        });
        const QList<Json> words = read({write(u"a.png"_s, "x")});
        QCOMPARE(words, QList<Json>{word("ok")});
        QVERIFY(m_reader->ready());
    }

    void pageLoadFailureIsRetriedOnTheNextCall()
    {
        setup([](ScriptedReadingPage &page) {
            // The counter lives in the page's own hook, so it spans several loads of one page. A
            // newly built page would run the set-up again and start from 0.
            page.onLoad = [calls = 0](ScriptedReadingPage &p, const QString &) mutable {
                p.post(++calls == 1 ? error(scriptMissingText) : Json{{"type", "ready"}});
            };
        });
        const QString path = write(u"a.png"_s, "x");
        // An error posted during loading ends the call with the page's own text, and no script is
        // sent to a page that never became ready.
        QCOMPARE(failure({path}), scriptMissingText);
        QVERIFY(!m_reader->ready());
        QVERIFY(m_record->scripts.isEmpty());

        QCOMPARE(read({path}), QList<Json>{word("ok")});
        QCOMPARE(m_record->loads.size(), 2);
        QVERIFY(m_reader->ready());

        read({path});
        QCOMPARE(m_record->loads.size(), 2);   // once ready, never navigates again
        // The retry navigates the existing page again instead of building a second one.
        QCOMPARE(m_record->created, 1);
    }

    void pageLoadTimesOut()
    {
        // With the load hook removed nothing posts "ready", so the 300 ms page wait from init()
        // runs out.
        setup([](ScriptedReadingPage &page) { page.onLoad = {}; });
        const QString path = write(u"a.png"_s, "x");
        QCOMPARE(failure({path}), loadTimeoutText);
        QVERIFY(!m_reader->ready());
        QVERIFY(m_record->scripts.isEmpty());
        // The next call navigates and waits again.
        QCOMPARE(failure({path}), loadTimeoutText);
        QCOMPARE(m_record->loads.size(), 2);
    }

    void readingTimesOutAndItsLateAnswerReachesNobody()
    {
        setup([](ScriptedReadingPage &page) {
            // The first script gets no answer and runs into the reading wait. Later ones are
            // answered, so the second call shows recovery.
            page.onScript = [calls = 0](ScriptedReadingPage &p, const QString &) mutable {
                if (++calls > 1)
                    p.postLater(done(Json::array({word("fresh")})));
            };
        });
        const QString path = write(u"a.png"_s, "x");
        QCOMPARE(failure({path}), tooLongText);
        // Counted as not ready: the abandoned reading may still answer.
        QVERIFY(!m_reader->ready());
        // Posted while no reading is running. If it were kept, the next call would return "stale"
        // instead of "fresh".
        m_page->post(done(Json::array({word("stale")})));

        QCOMPARE(read({path}), QList<Json>{word("fresh")});
        QCOMPARE(m_record->loads.size(), 2);
    }

    // After a time-out the page is loaded again; the abandoned document may
    // still post its own "error" while the new one is starting.
    void lateMessageOfAReplacedDocumentIsIgnored()
    {
        setup([](ScriptedReadingPage &page) {
            page.onLoad = [loads = 0](ScriptedReadingPage &p, const QString &) mutable {
                if (++loads == 1)
                    p.post(Json{{"type", "ready"}});
                else
                    p.postLater(Json{{"type", "ready"}}, 300);
            };
            page.onScript = [calls = 0](ScriptedReadingPage &p, const QString &) mutable {
                // Counted from the first script, the reading is given up at about 300 ms and the
                // second load starts. This error arrives at about 400 ms, and the new document is
                // ready only at about 600 ms. It thus lands inside the second load, where
                // accepting it would fail the call.
                if (++calls == 1)
                    p.postLater(error(u"متأخر من القراءة المتروكة"_s), 400);
                else
                    p.postLater(done(Json::array({word("fresh")})));
            };
        });
        // The second document takes 300 ms to become ready, as long as the page wait set by
        // init(), so that wait is raised to keep the result from depending on timing.
        m_reader->setWaits({.pageLoad = 3s, .reading = 300ms});
        const QString path = write(u"a.png"_s, "x");
        QCOMPARE(failure({path}), tooLongText);
        QCOMPARE(read({path}), QList<Json>{word("fresh")});
        QCOMPARE(m_record->loads.size(), 2);
        QVERIFY(m_reader->ready());
    }

    void pageErrorWithoutTextIsNeverBlank_data()
    {
        QTest::addColumn<Json>("message");
        QTest::addColumn<bool>("whileLoading");
        const Json noText{{"type", "error"}};
        const Json empty{{"type", "error"}, {"message", ""}};
        const Json blank{{"type", "error"}, {"message", "   "}};
        const Json null{{"type", "error"}, {"message", nullptr}};
        QTest::newRow("no message, reading") << noText << false;
        QTest::newRow("empty message, reading") << empty << false;
        QTest::newRow("blank message, reading") << blank << false;
        QTest::newRow("null message, reading") << null << false;
        QTest::newRow("no message, loading") << noText << true;
        QTest::newRow("empty message, loading") << empty << true;
    }

    // Each hook replaces only one stage: an error while loading must leave the reader not ready,
    // while one during reading leaves the loaded page usable.
    void pageErrorWithoutTextIsNeverBlank()
    {
        QFETCH(Json, message);
        QFETCH(bool, whileLoading);
        setup([message, whileLoading](ScriptedReadingPage &page) {
            if (whileLoading)
                page.onLoad = [message](ScriptedReadingPage &p, const QString &) { p.postLater(message); };
            else
                page.onScript = [message](ScriptedReadingPage &p, const QString &) { p.postLater(message); };
        });
        const QString text = failure({write(u"a.png"_s, "x")});
        QVERIFY2(!text.trimmed().isEmpty(), qPrintable(text));
        // failure() returns this marker when nothing was thrown. The marker is not blank, so the
        // check above would pass without any error having occurred.
        QVERIFY(text != u"(no failure)"_s);
        QCOMPARE(m_reader->ready(), !whileLoading);
    }

    void onlyTheFirstOutcomeCounts_data()
    {
        QTest::addColumn<QList<Json>>("messages");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("done, then error and done")
            << QList<Json>{done(Json::array({word("first")})), error(u"متأخر"_s), done(Json::array({word("second")}))}
            << QString();
        QTest::newRow("error, then done") << QList<Json>{error(u"فشلت القراءة"_s), done(Json::array({word("x")}))}
                                          << u"فشلت القراءة"_s;
    }

    // All messages of a row are queued for one reading. The first "done" or "error" decides the
    // result, and the later ones must neither change it nor cost the page its ready state.
    void onlyTheFirstOutcomeCounts()
    {
        QFETCH(QList<Json>, messages);
        QFETCH(QString, expectedError);
        setup([messages](ScriptedReadingPage &page) {
            page.onScript = [messages](ScriptedReadingPage &p, const QString &) {
                for (const Json &message : messages)
                    p.postLater(message);
            };
        });
        const QString path = write(u"a.png"_s, "x");
        // An empty expected error marks the row in which "done" comes first.
        if (expectedError.isEmpty())
            QCOMPARE(read({path}), QList<Json>{word("first")});
        else
            QCOMPARE(failure({path}), expectedError);
        QVERIFY(m_reader->ready());
    }

    void progressIsPassedOnAndMalformedMessagesAreDropped()
    {
        setup([](ScriptedReadingPage &page) {
            page.onScript = [](ScriptedReadingPage &p, const QString &) {
                // The zero timer posts the messages from the event loop, after the script call has
                // returned. With the page as context object, the timer is dropped if the page is
                // destroyed first.
                QTimer::singleShot(0, &p, [&p] {
                    p.post(Json{{"type", "progress"}, {"label", "قراءة الصفحة 1"}, {"p", 0.5}});
                    // Progress needs a numeric "p". Neither a string here nor a missing value
                    // below reaches the callback.
                    p.post(Json{{"type", "progress"}, {"label", "بلا رقم"}, {"p", "half"}});
                    p.post(Json{{"type", "progress"}, {"label", "بلا رقم"}});
                    p.postRaw(u"not json"_s);
                    p.postRaw(u"[1, 2]"_s);
                    p.postRaw(u"\"also not an object\""_s);
                    // The object is sent as a JSON string holding its text, and it still counts:
                    // its integer 1 arrives as 1.0. A string whose text is not an object, like the
                    // one just above, is dropped.
                    p.post(Json(Json{{"type", "progress"}, {"label", "نص"}, {"p", 1}}.dump()));   // posted as text
                    p.post(Json{{"type", "surprise"}});
                    p.post(Json{{"type", "done"}, {"words", "nothing"}});
                    // One entry that is not an object spoils the whole list; the valid word "a" is
                    // not returned on its own.
                    p.post(Json{{"type", "done"}, {"words", Json::array({word("a"), 7})}});
                    p.post(Json{{"type", "done"}});
                    // The only well-formed outcome in the series. Had an earlier "done" been
                    // accepted, the result would not be "kept".
                    p.post(done(Json::array({word("kept")})));
                });
            };
        });
        QList<std::pair<QString, std::optional<double>>> progress;
        // Called directly because read() passes no progress callback. The callback writes to a
        // local list by reference, which stays alive because the task is awaited here.
        const QList<Json> words = test_support::awaitTask(m_reader->readWords(
            {write(u"a.png"_s, "x")}, [&progress](const QString &label, std::optional<double> p) {
                progress.append({label, p});
            }));
        QCOMPARE(words, QList<Json>{word("kept")});
        const QList<std::pair<QString, std::optional<double>>> expected = {{u"قراءة الصفحة 1"_s, 0.5}, {u"نص"_s, 1.0}};
        QCOMPARE(progress, expected);
    }

    void pageErrorDuringReadingKeepsThePageReady()
    {
        setup([](ScriptedReadingPage &page) {
            page.onScript = [calls = 0](ScriptedReadingPage &p, const QString &) mutable {
                p.postLater(++calls == 1 ? error(u"تعذّر فتح الصورة «a.png»."_s) : done(Json::array({word("b")})));
            };
        });
        const QString path = write(u"a.png"_s, "x");
        QCOMPARE(failure({path}), u"تعذّر فتح الصورة «a.png»."_s);
        QVERIFY(m_reader->ready());
        QCOMPARE(read({path}), QList<Json>{word("b")});
        QCOMPARE(m_record->loads.size(), 1);
    }

    void aSecondReadingWhileOneRunsIsRefused()
    {
        // With no script hook the first reading stays open until the test itself posts the answer.
        setup([](ScriptedReadingPage &page) { page.onScript = {}; });
        m_reader->setWaits({.pageLoad = 5s, .reading = 30s});
        const QString path = write(u"a.png"_s, "x");
        QCoro::Task<QList<Json>> first = m_reader->readWords({path}, {});
        // Runs the event loop until the first reading has sent its script, so the second call
        // really meets a reading in progress.
        QTRY_COMPARE(m_record->scripts.size(), 1);
        QVERIFY(m_reader->reading());

        const QString refused = failure({path});
        QVERIFY2(refused.contains(u"جارية"_s), qPrintable(refused));
        // The refused call must not have sent a script of its own, and the first reading must
        // still be able to finish afterwards.
        QCOMPARE(m_record->scripts.size(), 1);

        m_page->postLater(done(Json::array({word("first")})));
        QCOMPARE(test_support::awaitTask(std::move(first)), QList<Json>{word("first")});
        QVERIFY(!m_reader->reading());
    }

    void webEngineFailureReachesTheCallerAndIsTriedAgain()
    {
        setup([](ScriptedReadingPage &page) { page.failInitialize = true; });
        const QString path = write(u"a.png"_s, "x");
        // Awaited directly because failure() catches InvoiceReadException only, while this test
        // expects a std::runtime_error to reach the caller.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test_support::awaitTask(m_reader->readWords({path}, {})));
        // Drops failInitialize for the next page. Set-ups are applied only when a page is built,
        // so success here depends on the reader building a new one, which the created count of 2
        // confirms.
        setup({});
        QCOMPARE(read({path}), QList<Json>{word("ok")});
        QCOMPARE(m_record->created, 2);
    }

    void pageProcessEndingFailsTheReadingAndReloads()
    {
        setup([](ScriptedReadingPage &page) {
            page.onScript = [calls = 0](ScriptedReadingPage &p, const QString &) mutable {
                // The counter has to reach 2 for the second call to be answered. The reader must
                // therefore keep this page object after the process has ended, since a new page
                // would start at 0 and terminate again.
                if (++calls == 1)
                    QTimer::singleShot(0, &p, [&p] { p.terminate(); });
                else
                    p.postLater(done(Json::array({word("again")})));
            };
        });
        // The long waits make sure that the failure comes from the ended process and not from a
        // time-out.
        m_reader->setWaits({.pageLoad = 5s, .reading = 30s});
        const QString path = write(u"a.png"_s, "x");
        const QString message = failure({path});
        QVERIFY2(message.contains(u"صفحة القراءة"_s), qPrintable(message));
        QVERIFY(!m_reader->ready());
        QCOMPARE(read({path}), QList<Json>{word("again")});
        QCOMPARE(m_record->loads.size(), 2);
    }

private:
    // Pages built from now on get this set-up; the default answers every
    // reading with one word.
    void setup(std::function<void(ScriptedReadingPage &)> extra)
    {
        // The default answer is set first so that the test's own set-up can replace it, or change
        // only onLoad and keep it.
        m_setup = [extra](ScriptedReadingPage &page) {
            page.onScript = [](ScriptedReadingPage &p, const QString &) { p.postLater(done(Json::array({word("ok")}))); };
            if (extra)
                extra(page);
        };
    }

    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = test_support::writeFile(*m_dir, name, content);
        // The helper returns a path, so it cannot use QVERIFY, which leaves with a plain return. A
        // missing fixture therefore aborts the whole run.
        if (path.isEmpty())
            qFatal("cannot write a fixture file");
        return path;
    }

    // Sizes the file with resize(), so large fixtures need no buffer of 15 MiB in the test.
    QString writeSized(const QString &name, qint64 size)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            qFatal("cannot size a fixture file");
        return path;
    }

    QList<Json> read(const QStringList &paths)
    {
        try {
            return test_support::awaitTask(m_reader->readWords(paths, {}));
        } catch (const InvoiceReadException &error) {
            // Records the failure but does not leave the calling test, which continues with an
            // empty list. Tests that expect an empty list are still marked as failed.
            QTest::qFail(qPrintable(u"reading failed: "_s + error.message()), __FILE__, __LINE__);
            return {};
        }
    }

    // Returns the error text, or a marker when the reading succeeded, so that a comparison with an
    // expected message fails visibly. Other exception types pass through.
    QString failure(const QStringList &paths)
    {
        try {
            test_support::awaitTask(m_reader->readWords(paths, {}));
        } catch (const InvoiceReadException &error) {
            return error.message();
        }
        return u"(no failure)"_s;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared by every page of one test, so loads, scripts and the created count add up across
    // pages.
    std::shared_ptr<ScriptedReadingPage::Record> m_record;
    std::function<void(ScriptedReadingPage &)> m_setup;
    std::unique_ptr<OcrAssetServer> m_server;
    std::unique_ptr<WebviewInvoiceReader> m_reader;
    // Not owned. Set by the page factory and usable only after a reading has made the reader build
    // a page.
    ScriptedReadingPage *m_page = nullptr;
};

// Runs on a QCoreApplication, so the event loop that timers and coroutines need is there without a
// display.
QTEST_GUILESS_MAIN(TestInvoiceReader)
#include "test_invoice_reader.moc"
