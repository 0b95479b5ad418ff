/*
 * Runs downloads, name cleaning and file picking against a fixture server, scripted file dialogs
 * and a launcher that records the URLs it is given. A download goes from the server's reply to a
 * proposed name, a save dialog and the disk, and mostly ends in an alert. Tests judge it by the
 * recorded dialog calls, the bytes on disk and the current alert card. Routes are set before a
 * task starts, and a dialog's answer is either queued beforehand or given once the dialog is open.
 * The window, folder and fakes are made afresh for each test.
 */
#include <memory>

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "await_task.h"
#include "fixture_server.h"
#include "widget_rig.h"
#include "widgets/overlays/overlay_layer.h"
#include "recording_url_launcher.h"
#include "scripted_file_dialogs.h"
#include "services/panel_data.h"
#include "panel_fixture.h"
#include "services_rig.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/forms/file_actions.h"

using namespace Qt::StringLiterals;
using test_support::awaitTask;

namespace {

// A file that cannot be opened reads as empty, so comparing the result with the sheet fails
// instead of crashing.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The length is given because the data holds a zero byte, where a plain C string would end. The 33
// bytes are the 32 written ones and the literal's closing zero.
const QByteArray sheet = QByteArray("PK\x03\x04 not really a spreadsheet \x00\xff", 33);

} // namespace

class TestFileActions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(test_support::prepareWidgets());
        // Alerts are read once an operation has ended: at the toolkit's own
        // pace an auto-closing card is still open then.
        OverlayLayer::setTimeScale(1);
    }

    void init()
    {
        m_fx = std::make_unique<PanelFixture>();
        QVERIFY(m_fx->start());
        // Borrowed from the fixture, so it is valid only until m_fx is reset.
        m_server = &m_fx->server;
        m_data = m_fx->data;
        m_dialogs = m_fx->dialogs;
        // The test's own: only it and the alerts it opens hold it.
        m_urls = std::make_shared<RecordingUrlLauncher>();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_window->show();
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    // QtTest runs this after a failed test too. The window goes first, with its child widgets,
    // while the services behind them still stand; the folder with the saved files goes last.
    void cleanup()
    {
        m_window.reset();
        m_dialogs.reset();
        m_urls.reset();
        m_fx.reset();
        m_folder.reset();
    }

    void savesTheDownloadWhereTheUserChose()
    {
        m_server->route("GET", u"/admin/inventory/products/export"_s)
            .reply(FixtureReply::text(sheet, "application/octet-stream")
                       .withHeader("Content-Disposition", "attachment; filename=\"منتجات 2025.xlsx\""));
        const QString target = m_folder->filePath(u"saved.xlsx"_s);
        // Queued ahead, so the dialog is answered without a user as soon as the task opens it.
        m_dialogs->answer(target);

        awaitTask(file_actions::downloadAndSave(m_window.get(), services(), u"/admin/inventory/products/export"_s,
                                                {.query = {{u"company_id"_s, u"7"_s}, {u"q"_s, u"زيت نباتي"_s}}}));

        const FixtureRequest request = m_server->lastRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, u"/admin/inventory/products/export"_s);
        // Pairs keep the order given. Spaces become "+" and other text is percent-encoded UTF-8,
        // so the first letter, U+0632, is sent as %D8%B2.
        QCOMPARE(request.rawQuery, QByteArray("company_id=7&q=%D8%B2%D9%8A%D8%AA+%D9%86%D8%A8%D8%A7%D8%AA%D9%8A"));
        QCOMPARE(request.header("Accept"), QByteArray("*/*"));
        // A GET has no body to describe.
        QVERIFY(!request.hasHeader("Content-Type"));

        QCOMPARE(m_dialogs->calls().size(), 1);
        QCOMPARE(m_dialogs->calls()[0].kind, ScriptedFileDialogs::Kind::save);
        QCOMPARE(m_dialogs->calls()[0].title, u"حفظ الملف"_s);
        QCOMPARE(m_dialogs->calls()[0].proposedName, u"منتجات 2025.xlsx"_s);
        QCOMPARE(readAll(target), sheet);
        // The target is the one visible file left, so nothing was saved under the proposed name as
        // well.
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{u"saved.xlsx"_s});

        AlertCard *card = alert_popup::currentCard();
        // QVERIFY leaves the test on failure, which keeps the lines below from using a null card.
        QVERIFY(card);
        QCOMPARE(card->kind(), AlertKind(AlertKind::success));
        QCOMPARE(card->message(), u"تم حفظ الملف في: "_s + target);
        QCOMPARE(card->actionLabel(), u"فتح"_s);
        QVERIFY(card->actionButton());
        card->actionButton()->click();
        // Retried because the launch may come after click() has returned. The path must arrive as
        // a file URL.
        QTRY_COMPARE(m_urls->opened(), QList<QUrl>{QUrl::fromLocalFile(target)});
    }

    void givenNameWinsOverTheServers()
    {
        m_server->route("GET", u"/admin/subscriptions/export"_s)
            .reply(FixtureReply::text(sheet, "application/octet-stream")
                       .withHeader("Content-Disposition", "attachment; filename=report.xlsx"));
        // Cancelling is enough here: the proposed name is recorded when the dialog opens, before
        // any file is written.
        m_dialogs->cancel();
        awaitTask(file_actions::downloadAndSave(m_window.get(), services(), u"/admin/subscriptions/export"_s,
                                                {.fileName = u"subscriptions.xlsx"_s}));
        QCOMPARE(m_dialogs->calls().size(), 1);
        QCOMPARE(m_dialogs->calls()[0].proposedName, u"subscriptions.xlsx"_s);
    }

    void proposesACleanedName_data()
    {
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<QString>("expected");
        // Only the part after the last separator is kept, and its leading dot stays.
        QTest::newRow("folders are dropped") << QByteArray("attachment; filename=\"../../.bashrc\"") << u".bashrc"_s;
        // Inside a quoted header value a backslash is escaped by doubling it, and C++ doubles each
        // again, hence four in the source for one in the name.
        QTest::newRow("windows folders are dropped")
            << QByteArray("attachment; filename=\"C:\\\\Users\\\\x\\\\a.pdf\"") << u"a.pdf"_s;
        // The three bytes are U+202E in UTF-8. The literal is split after them because the "f"
        // that follows would otherwise be read as one more hex digit.
        QTest::newRow("direction override is removed")
            << QByteArray("attachment; filename=\"invoice\xe2\x80\xae" "fdp.exe\"") << u"invoicefdp.exe"_s;
        // Nothing usable is left of the name, so the last part of the request path takes its
        // place, as it does when there is no header.
        QTest::newRow("dots alone") << QByteArray("attachment; filename=\"..\"") << u"template.xlsx"_s;
        QTest::newRow("no disposition") << QByteArray() << u"template.xlsx"_s;
    }

    void proposesACleanedName()
    {
        QFETCH(QByteArray, disposition);
        QFETCH(QString, expected);
        FixtureReply reply = FixtureReply::text(sheet, "application/octet-stream");
        // An empty row means that no header is sent at all, not one with an empty value.
        if (!disposition.isEmpty())
            reply.withHeader("Content-Disposition", disposition);
        m_server->route("GET", u"/admin/inventory/imports/template.xlsx"_s).reply(reply);
        m_dialogs->cancel();
        awaitTask(file_actions::downloadAndSave(m_window.get(), services(), u"/admin/inventory/imports/template.xlsx"_s));
        QCOMPARE(m_dialogs->calls().size(), 1);
        QCOMPARE(m_dialogs->calls()[0].proposedName, expected);
    }

    void cleansNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"تقرير.xlsx"_s << u"تقرير.xlsx"_s;
        QTest::newRow("path") << u"/etc/passwd"_s << u"passwd"_s;
        QTest::newRow("backslashes") << u"a\\b\\c.txt"_s << u"c.txt"_s;
        // Control characters are removed, not replaced by a space or an underscore.
        QTest::newRow("controls") << u"a\tb\nc\u0001.txt"_s << u"abc.txt"_s;
        // U+2066 and U+2069 open and close a direction isolate; U+200F is the right-to-left mark.
        // None of them is visible in a name.
        QTest::newRow("isolates and marks") << u"\u2066x\u2069\u200F.pdf"_s << u"x.pdf"_s;
        QTest::newRow("refused characters") << u"a<b>:c|d?*\".txt"_s << u"abcd.txt"_s;
        QTest::newRow("empty") << QString() << u"download"_s;
        QTest::newRow("spaces") << u"   "_s << u"download"_s;
        QTest::newRow("dots") << u"..."_s << u"download"_s;
        // The part after the last separator is empty; the folder's name is not used in its place.
        QTest::newRow("ends with a separator") << u"folder/"_s << u"download"_s;
        QTest::newRow("inner dots stay") << u"a..b.txt"_s << u"a..b.txt"_s;

        // A name is cut to what a file system takes, 255 bytes of UTF-8, keeping its type.
        const QString latin = QString(10000, u'a');
        const QString arabic = QString(10000, u'ب');   // two bytes each
        // ".xlsx" takes 5 of the 255 bytes, leaving 250 for the stem.
        QTest::newRow("long name keeps its type") << latin + u".xlsx"_s << QString(250, u'a') + u".xlsx"_s;
        QTest::newRow("exactly at the limit") << QString(250, u'a') + u".xlsx"_s << QString(250, u'a') + u".xlsx"_s;
        // ".pdf" leaves 251 bytes, which hold 125 two-byte letters; the odd byte stays unused.
        QTest::newRow("long arabic name") << arabic + u".pdf"_s << QString(125, u'ب') + u".pdf"_s;
        // The type is counted in bytes as well: a dot and four two-byte letters make 9, and 255 -
        // 9 = 246.
        QTest::newRow("arabic type") << latin + u".جدول"_s << QString(246, u'a') + u".جدول"_s;
        // 4 bytes a character: a pair is never split.
        QTest::newRow("characters outside the basic plane")
            << QString(300, u'a').replace(u'a', u"\U0001F600"_s) + u".png"_s
            << QString(62, u'a').replace(u'a', u"\U0001F600"_s) + u".png"_s;
        // A letter keeps its marks: "بَ" is four bytes, and 251 bytes hold 62 of them and half of the next.
        QTest::newRow("marks stay with their letter")
            << QString(200, u'a').replace(u'a', u"بَ"_s) + u".txt"_s << QString(62, u'a').replace(u'a', u"بَ"_s) + u".txt"_s;
        QTest::newRow("no type") << latin << QString(255, u'a');
        // A dot at the very start does not begin a type, so the name is cut at its end: one dot
        // and 254 letters.
        QTest::newRow("hidden file is no type") << u"."_s + latin << u"."_s + QString(254, u'a');
        // An ending this long counts as part of the stem, and the whole is cut at 255 bytes: 7 for
        // "report." and 248 letters.
        QTest::newRow("a long ending is no type")
            << u"report."_s + latin << u"report."_s + QString(248, u'a');
        // The dot and 31 letters make 32 bytes, leaving 223 for the stem.
        QTest::newRow("longest kept type")
            << latin + u"."_s + QString(31, u'x') << QString(223, u'a') + u"."_s + QString(31, u'x');
        // The stem may hold 250 bytes, which are 249 letters and the first space. That space is
        // then trimmed, so the result is 254 bytes long.
        QTest::newRow("a cut before a space is trimmed")
            << QString(249, u'a') + u"  b.xlsx"_s << QString(249, u'a') + u".xlsx"_s;
        // One grapheme longer than the limit is cut inside, keeping its letter; marks
        // alone show nothing, and the default name takes their place.
        const QString fathas(10000, u'\u064E');   // two bytes each
        // Of the 251 bytes left by ".pdf", the letter takes 2 and 124 marks take 248; one more
        // mark would need two bytes where one is left.
        QTest::newRow("one long grapheme keeps its letter")
            << u"ب"_s + fathas + u".pdf"_s << u"ب"_s + QString(124, u'\u064E') + u".pdf"_s;
        // With no type the whole 255 bytes are free: 1 for the letter and 254 for 127 marks.
        QTest::newRow("one long grapheme without a type")
            << u"a"_s + QString(10000, u'\u0301') << u"a"_s + QString(127, u'\u0301');
        // Here a whole word comes before the oversized grapheme, so that grapheme is dropped
        // entirely rather than cut inside, and the space before it is trimmed.
        QTest::newRow("a long grapheme after a short start")
            << u"تقرير ب"_s + fathas + u".pdf"_s << u"تقرير"_s + u".pdf"_s;
        QTest::newRow("marks alone fall back, keeping the type") << fathas + u".pdf"_s << u"download.pdf"_s;
        QTest::newRow("marks alone without a type") << fathas << u"download"_s;
        // The backslash is the last separator, so the long run of letters before it goes with the
        // folders and no cut is needed.
        QTest::newRow("long hostile path is still a bare name")
            << u"../"_s.repeated(5000) + u"\u202E"_s + latin + u"\\x.pdf"_s << u"x.pdf"_s;
        // The order matters: cutting first would spend the limit on the 10000 overrides and leave
        // no letters. Cleaned, the stem is "ab" repeated, and the 251 bytes beside ".csv" hold 125
        // pairs and one more "a".
        QTest::newRow("long hostile name is cleaned then cut")
            << u"/etc/"_s + QString(10000, u'\u202E') + u"a<b>"_s.repeated(3000) + u".csv"_s
            << u"ab"_s.repeated(125) + u"a.csv"_s;
    }

    void cleansNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(file_actions::safeFileName(name), expected);
    }

    // The name the server sends may be longer than any file system takes; the one
    // proposed is kept as it is proposed.
    void longNameIsProposedAsOneThatCanBeKept()
    {
        const QString longName = QString(10000, u'ت') + u".xlsx"_s;
        m_server->route("GET", u"/admin/export"_s)
            .reply(FixtureReply::text(sheet, "application/octet-stream")
                       .withHeader("Content-Disposition", "attachment; filename=\"" + longName.toUtf8() + '"'));
        auto task = file_actions::downloadAndSave(m_window.get(), services(), u"/admin/export"_s);
        // The task is left running, not awaited, because the answer is built from the name that
        // the open dialog proposes.
        QVERIFY(QTest::qWaitFor([&] { return m_dialogs->open() == 1; }, 10000));
        const QString proposed = m_dialogs->calls()[0].proposedName;
        // 125 two-byte letters and the 5 bytes of ".xlsx" come to exactly 255.
        QCOMPARE(proposed, QString(125, u'ت') + u".xlsx"_s);
        const QString target = m_folder->filePath(proposed);
        // Saving under the proposed name itself proves that the file system takes it.
        m_dialogs->answer(target);
        awaitTask(std::move(task));

        QCOMPARE(readAll(target), sheet);
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card);
        QCOMPARE(card->kind(), AlertKind(AlertKind::success));
    }

    void cancelledSaveWritesAndShowsNothing()
    {
        m_server->route("GET", u"/admin/export"_s).reply(FixtureReply::text(sheet, "application/octet-stream"));
        m_dialogs->cancel();
        awaitTask(file_actions::downloadAndSave(m_window.get(), services(), u"/admin/export"_s));
        // Shows that the dialog was really opened, so the empty folder and the missing alert come
        // from the cancel.
        QCOMPARE(m_dialogs->calls().size(), 1);
        QVERIFY(QDir(m_folder->path()).isEmpty());
        QVERIFY(!alert_popup::currentCard());
    }

    void offlineDownloadWarns()
    {
        // With the server stopped the task ends in a warning, before the user is asked where to
        // save.
        m_server->stop();
        awaitTask(file_actions::downloadAndSave(m_window.get(), services(), u"/admin/export"_s));
        QVERIFY(m_dialogs->calls().isEmpty());
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card);
        QCOMPARE(card->kind(), AlertKind(AlertKind::warning));
        QCOMPARE(card->message(), u"التنزيل يحتاج اتصالاً بالإنترنت."_s);
    }

    void refusalShowsTheServersMessage()
    {
        m_server->route("GET", u"/admin/export"_s)
            .reply(FixtureReply::json({{"message", "<b>غير مسموح</b>"}}, 403));
        awaitTask(file_actions::downloadAndSave(m_window.get(), services(), u"/admin/export"_s));
        QVERIFY(m_dialogs->calls().isEmpty());
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card);
        QCOMPARE(card->kind(), AlertKind(AlertKind::error));
        // The server's text reaches the card with its tags still in it.
        QCOMPARE(card->message(), u"<b>غير مسموح</b>"_s);
    }

    void failedWriteShowsAnError()
    {
        m_server->route("GET", u"/admin/export"_s).reply(FixtureReply::text(sheet, "application/octet-stream"));
        // The parent folder does not exist, so the file cannot be created; the save reports the
        // failure and does not make the folder.
        const QString target = m_folder->filePath(u"missing-folder/saved.xlsx"_s);
        m_dialogs->answer(target);
        awaitTask(file_actions::downloadAndSave(m_window.get(), services(), u"/admin/export"_s));
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card);
        QCOMPARE(card->kind(), AlertKind(AlertKind::error));
        QCOMPARE(card->message(), u"تعذّر حفظ الملف في: "_s + target);
        QVERIFY(!QFile::exists(target));
    }

    void replacesAnExistingFileWhole()
    {
        const QString target = m_folder->filePath(u"saved.xlsx"_s);
        {
            // The inner scope closes the file, which writes out its bytes before the download
            // replaces it.
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Longer than the new content, so a save that wrote over the start without truncating
            // would leave a tail of "x" behind.
            old.write(QByteArray(4096, 'x'));
        }
        m_server->route("GET", u"/admin/export"_s).reply(FixtureReply::text(sheet, "application/octet-stream"));
        m_dialogs->answer(target);
        awaitTask(file_actions::downloadAndSave(m_window.get(), services(), u"/admin/export"_s));
        QCOMPARE(readAll(target), sheet);
        // Hidden files are listed too, so a leftover temporary file with a leading dot would be
        // noticed.
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"saved.xlsx"_s});
    }

    // The screen that asked can close while the file is on its way or while the
    // user chooses where to save it: the file is still saved, and no alert shows.
    void closedScreenStillSavesWithoutAlert_data()
    {
        QTest::addColumn<bool>("whileDownloading");
        QTest::newRow("closed while choosing where") << false;
        QTest::newRow("closed while downloading") << true;
    }
    void closedScreenStillSavesWithoutAlert()
    {
        QFETCH(bool, whileDownloading);
        m_server->route("GET", u"/admin/export"_s)
            .reply(FixtureReply::text(sheet, "application/octet-stream").after(whileDownloading ? 300 : 0));
        // A child of the window: deleting it by hand also takes it out of the parent, and if the
        // test stops early the window deletes it.
        auto *screen = new QWidget(m_window.get());
        screen->show();
        auto task = file_actions::downloadAndSave(screen, services(), u"/admin/export"_s);
        // The delayed reply keeps the download under way at this point.
        if (whileDownloading)
            delete screen;
        // In one row this proves that the task goes on without its screen; in the other it makes
        // sure the dialog is open before the screen is deleted.
        QVERIFY(QTest::qWaitFor([&] { return m_dialogs->open() == 1; }, 10000));
        if (!whileDownloading)
            delete screen;
        const QString target = m_folder->filePath(u"saved.xlsx"_s);
        m_dialogs->answer(target);
        awaitTask(std::move(task));
        QCOMPARE(readAll(target), sheet);
        QVERIFY(!alert_popup::currentCard());
    }

    void openActionKeepsItsLauncher()
    {
        m_server->route("GET", u"/admin/export"_s).reply(FixtureReply::text(sheet, "application/octet-stream"));
        const QString target = m_folder->filePath(u"saved.xlsx"_s);
        m_dialogs->answer(target);
        awaitTask(file_actions::downloadAndSave(m_window.get(), services(), u"/admin/export"_s));
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card && card->actionButton());

        // Whoever handed the launcher in lets go of it while the alert is still up.
        const std::weak_ptr<RecordingUrlLauncher> watched = m_urls;
        m_urls.reset();
        // With the test's own share gone, the open action is what keeps the launcher alive.
        QVERIFY(!watched.expired());
        card->actionButton()->click();
        QTRY_COMPARE(watched.lock()->opened(), QList<QUrl>{QUrl::fromLocalFile(target)});
        // Closing the window takes the alert down, and the last share of the launcher goes with
        // it. The wait allows for a deferred deletion.
        m_window.reset();
        QTRY_VERIFY(watched.expired());
    }

    void panelDownloadOpensAfterItsScreenCloses()
    {
        // A second service graph with its own server, dialogs and launcher; the members made in
        // init() are not used here, apart from the folder.
        ServicesRig rig;
        QVERIFY(rig.start());
        rig.fx.server.route("GET", u"/admin/subscriptions/export"_s)
            .reply(FixtureReply::text(sheet, "application/octet-stream")
                       .withHeader("Content-Disposition", "attachment; filename=report.xlsx"));
        auto *screen = new QWidget;
        // The layout gives the screen to the rig's root widget, which would delete it if the test
        // stopped early.
        rig.root->layout()->addWidget(screen);
        const QString target = m_folder->filePath(u"subscriptions.xlsx"_s);
        rig.dialogs->answer(target);

        awaitTask(file_actions::downloadAndSave(screen, file_actions::FileServices::of(*rig.services),
                                                u"/admin/subscriptions/export"_s,
                                                {.fileName = u"subscriptions.xlsx"_s, .query = {{u"q"_s, u"أ ب"_s}}}));

        const FixtureRequest request = rig.fx.server.lastRequest();
        QCOMPARE(request.path, u"/admin/subscriptions/export"_s);
        QCOMPARE(request.rawQuery, QByteArray("q=%D8%A3+%D8%A8"));
        // Requests through the panel's services are signed. Only the scheme is compared, because
        // the token's value does not matter here.
        QVERIFY(request.header("Authorization").startsWith("Bearer "));
        QCOMPARE(rig.dialogs->calls().size(), 1);
        QCOMPARE(rig.dialogs->calls()[0].proposedName, u"subscriptions.xlsx"_s);
        QCOMPARE(readAll(target), sheet);
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card && card->actionButton());
        QCOMPARE(card->message(), u"تم حفظ الملف في: "_s + target);

        // The screen goes after the alert has appeared, so the card and its action must not depend
        // on it. A screen that closes before the save ends gets no alert at all.
        delete screen;
        card->actionButton()->click();
        QTRY_COMPARE(rig.urls->opened(), QList<QUrl>{QUrl::fromLocalFile(target)});
    }

    void panelPickersUseThePanelsDialogs()
    {
        ServicesRig rig;
        QVERIFY(rig.start());
        // No file is created at this path; the picker just hands back what the dialog answered.
        rig.dialogs->answer(u"/tmp/a.xls"_s);
        QCOMPARE(awaitTask(file_actions::pickFilePath(rig.services->fileDialogs(), {u"xlsx"_s, u"xls"_s})),
                 std::optional<QString>(u"/tmp/a.xls"_s));
        rig.dialogs->cancel();
        const QStringList none = awaitTask(file_actions::pickFilePaths(rig.services->fileDialogs()));
        // Cancelling a choice of several files gives an empty list, while cancelling a choice of
        // one gives nullopt.
        QVERIFY(none.isEmpty());
        QCOMPARE(rig.dialogs->calls().size(), 2);
        QCOMPARE(rig.dialogs->calls()[0].kind, ScriptedFileDialogs::Kind::open);
        QCOMPARE(rig.dialogs->calls()[0].extensions, (QStringList{u"xlsx"_s, u"xls"_s}));
        QCOMPARE(rig.dialogs->calls()[1].kind, ScriptedFileDialogs::Kind::openMany);
    }

    void picksOneFileOfTheGivenTypes()
    {
        // The type is in capitals although the list is in small letters: the path comes back as
        // chosen.
        m_dialogs->answer(u"/tmp/a.XLSX"_s);
        const auto path = awaitTask(file_actions::pickFilePath(*m_dialogs, {u"xlsx"_s, u"xls"_s}));
        QCOMPARE(path, std::optional<QString>(u"/tmp/a.XLSX"_s));
        QCOMPARE(m_dialogs->calls()[0].kind, ScriptedFileDialogs::Kind::open);
        QCOMPARE(m_dialogs->calls()[0].extensions, (QStringList{u"xlsx"_s, u"xls"_s}));
        m_dialogs->cancel();
        QCOMPARE(awaitTask(file_actions::pickFilePath(*m_dialogs, {u"png"_s})), std::nullopt);
    }

    void picksScansInOrderAndEmptyWhenCancelled()
    {
        // Deliberately not in alphabetical order, so a picker that sorted the files would fail.
        m_dialogs->answer(QStringList{u"/tmp/2.pdf"_s, u"/tmp/1.png"_s});
        QCOMPARE(awaitTask(file_actions::pickFilePaths(*m_dialogs)), (QStringList{u"/tmp/2.pdf"_s, u"/tmp/1.png"_s}));
        QCOMPARE(m_dialogs->calls()[0].kind, ScriptedFileDialogs::Kind::openMany);
        // These are the types offered when the caller names none.
        QCOMPARE(m_dialogs->calls()[0].extensions,
                 (QStringList{u"png"_s, u"jpg"_s, u"jpeg"_s, u"webp"_s, u"pdf"_s}));
        m_dialogs->cancel();
        const QStringList none = awaitTask(file_actions::pickFilePaths(*m_dialogs));
        QVERIFY(none.isEmpty());
    }

    void filterListsBothCases()
    {
        // Some platforms match patterns by case, so each type is listed in small letters and then
        // in capitals, whichever way it was given.
        QCOMPARE(platform::FileDialogs::nameFilter({u"xlsx"_s, u"XLS"_s}),
                 u"الملفات المسموح بها (*.xlsx *.XLSX *.xls *.XLS)"_s);
        // No types at all means no restriction, not a filter that matches nothing.
        QCOMPARE(platform::FileDialogs::nameFilter({}), u"كل الملفات (*)"_s);
    }

private:
    // Built from the current members at each call, so it needs init() to have run and m_dialogs to
    // be set. The launcher is passed as a shared pointer so that an alert can keep it.
    file_actions::FileServices services() { return {m_data->online(), *m_dialogs, m_urls}; }

    // The panel's service graph over the tests' fakes; the test reaches the gateway's parts.
    std::unique_ptr<PanelFixture> m_fx;
    FixtureServer *m_server = nullptr;
    PanelData *m_data = nullptr;
    // Shared with the fixture, so answers queued here are the ones its dialogs give.
    std::shared_ptr<ScriptedFileDialogs> m_dialogs;
    std::shared_ptr<RecordingUrlLauncher> m_urls;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QTemporaryDir> m_folder;
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file,
// not a header.
QTEST_MAIN(TestFileActions)
#include "test_file_actions.moc"
