/*
 * Drives the inventory imports page against a fixture server with scripted answers and checks what
 * it shows, sends and announces. Two static helpers, the redirect parser and the commit body
 * builder, are checked on their own with data rows. The page tests share one path: script the
 * routes, open the page, wait until its first answer is on screen, then click and compare the
 * recorded requests, the alerts and the page state. Order matters there: the answer of the file
 * dialog is set before the upload click, and the server is stopped only after the page has loaded.
 */
#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "alert_log.h"
#include "json_text.h"
#include "models/json_read.h"
#include "platform/app_assets.h"
#include "screens/inventory/imports_page.h"
#include "screenshots.h"
#include "screen_test.h"
#include "test_files.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::dumped;
using test_support::j;
using namespace inventory;

namespace {

// The ids are out of numeric order on purpose: a preselected '4' can only come from the list
// order, since 2 is the smallest id. Position 2 holds id 9, which the post opening test picks.
const char *awaiting = "{'data':{'companyId':7,'warehouses':[{'id':4,'name':'جدة'},{'id':2,'name':'الرياض'},{'id':9,'name':'الدمام'}],"
                       "'batch':{'id':12,'status':'pending','rows':[{'row_number':2,'action':'إضافة','message':'صنف جديد'}]}}}";
const char *committed = "{'data':{'companyId':7,'warehouses':[{'id':4,'name':'جدة'}],"
                        "'batch':{'id':13,'status':'committed','rows':[{'row_number':2,'action':'إضافة','message':'تم'}]}}}";
// The batch is an empty object here, not a missing key, and the page must treat it as no batch.
// The company id is still present because the upload sends it before any batch exists.
const char *none = "{'data':{'companyId':7,'batch':{},'warehouses':[{'id':4,'name':'جدة'}]}}";

} // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each one
// gets a fresh rig and no route, alert or request carries over.
class TestImportsPage : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    // The sheet is written once and only read afterwards, so all tests can share it. Its content
    // is not a real workbook; the fixture server answers without parsing it.
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QVERIFY(!test_support::writeFile(m_files, u"products.xlsx"_s, "PK-sheet").isEmpty());
    }

    void init() { QVERIFY(startRig()); }

    void cleanup() { endRig(); }

    // The rows cover a relative path, a full address with another parameter before the batch, and
    // three ways to have none. A value that is not a number, as in batch=abc, counts as no batch
    // and not as 0.
    void batchFromTheRedirect_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("batch");   // -1: none
        QTest::newRow("path with batch") << QByteArray("{'redirect':'/admin/inventory/imports?batch=12'}") << 12;
        QTest::newRow("full url") << QByteArray("{'redirect':'https://x.test/admin/inventory/imports?a=1&batch=40'}") << 40;
        QTest::newRow("no batch") << QByteArray("{'redirect':'/admin/inventory/imports'}") << -1;
        QTest::newRow("batch=abc") << QByteArray("{'redirect':'/admin/inventory/imports?batch=abc'}") << -1;
        QTest::newRow("redirect missing") << QByteArray("{}") << -1;
    }

    void batchFromTheRedirect()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, batch);
        // The parser returns an optional; value_or(-1) folds the empty case into the -1 used by
        // the data rows.
        QCOMPARE(ImportsPage::batchFromRedirect(j(answer.constData())).value_or(-1), batch);
    }

    // Each key is present only when it has something to say: post_opening is left out when off
    // rather than sent as 0, and warehouse_id is left out when there is no warehouse. The
    // warehouse goes out even with post opening off.
    void commitBodies_data()
    {
        QTest::addColumn<bool>("postOpening");
        QTest::addColumn<QString>("warehouse");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("off with a warehouse") << false << u"4"_s << QByteArray("{'warehouse_id':'4'}");
        QTest::newRow("on with a warehouse") << true << u"4"_s << QByteArray("{'post_opening':1,'warehouse_id':'4'}");
        QTest::newRow("off without warehouses") << false << QString() << QByteArray("{}");
        QTest::newRow("on without warehouses") << true << QString() << QByteArray("{'post_opening':1}");
    }

    void commitBodies()
    {
        QFETCH(bool, postOpening);
        QFETCH(QString, warehouse);
        QFETCH(QByteArray, body);
        // Both sides are dumped the same way before the comparison, with post_opening expected as
        // the number 1 and the warehouse id as text.
        QCOMPARE(dumped(ImportsPage::commitBody(postOpening, warehouse)), dumped(j(body.constData())));
    }

    void beforeAnUploadNothingToCommit()
    {
        route("GET", "/admin/inventory/imports", none);
        auto *page = open();
        QTRY_VERIFY(page->findChild<QLabel *>(u"importsEmpty"_s));
        QCOMPARE(page->findChild<QLabel *>(u"importsEmpty"_s)->text(), u"لم يُرفع ملف بعد."_s);
        QVERIFY(!page->commitButton());
        // The first load asks for no particular batch, so its query is empty. Indexing [0] relies
        // on the wait above: the empty label appears only once the page was answered.
        QVERIFY(m_rig->fx.server.requestsTo("GET", u"/admin/inventory/imports"_s)[0].rawQuery.isEmpty());
        shot(u"imports-before-upload"_s);
    }

    // The upload sends the company and the file, reads the batch from the
    // redirect and loads it; the first warehouse is then chosen and committed
    // even with post opening off.
    void uploadThenCommitTheFirstWarehouse()
    {
        // The answer depends on the query: exactly batch=12 gets the awaiting batch and everything
        // else gets none. The commit button can therefore appear only if the page loads again with
        // the batch taken from the redirect.
        m_rig->fx.server.route("GET", u"/admin/inventory/imports"_s).handle([](const FixtureRequest &request) {
            return FixtureReply::json(j(request.rawQuery == "batch=12" ? awaiting : none));
        });
        // The 200 ms delay holds the upload open long enough for the checks of uploading() and of
        // the disabled button to see it.
        m_rig->fx.server.route("POST", u"/admin/inventory/imports/preview"_s)
            .reply(FixtureReply::json(j("{'redirect':'/admin/inventory/imports?batch=12','flash':{'success':'قُرئ الملف'}}")).after(200));
        m_rig->fx.server.route("POST", u"/admin/inventory/imports/{id}/commit"_s)
            .reply(FixtureReply::json(j("{'flash':{'success':'تم اعتماد الملف'}}")));
        auto *page = open();
        QTRY_VERIFY(page->findChild<QLabel *>(u"importsEmpty"_s));
        // The dialog answer has to be in place before the click, because the click is what asks
        // for a file.
        m_rig->dialogs->answer(m_files.filePath(u"products.xlsx"_s));
        page->uploadButton()->click();
        QTRY_VERIFY(page->uploading());
        QVERIFY(!page->uploadButton()->isEnabled());
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/imports/preview"_s).size(), 1);
        const FixtureRequest sent = m_rig->fx.server.requestsTo("POST", u"/admin/inventory/imports/preview"_s)[0];
        QStringList names;
        // Each part becomes its name, with the file name added after a colon for file parts, so
        // one list comparison covers the names, the order and which part is the file.
        for (const FixturePart &part : sent.parts)
            names << part.name + (part.hasFileName ? u":"_s + part.fileName : QString());
        QCOMPARE(names, (QStringList{u"company_id"_s, u"file:products.xlsx"_s}));
        // The 7 is the companyId of the page that was on screen when the upload started.
        QCOMPARE(sent.parts[0].data, QByteArray("7"));
        QTRY_COMPARE(page->batchId().value_or(-1), 12);
        QTRY_VERIFY(page->commitButton());
        QVERIFY(page->uploadButton()->isEnabled());
        QCOMPARE(m_alerts->lastMessage(), u"قُرئ الملف"_s);
        QCOMPARE(page->warehouseId(), u"4"_s);
        QCOMPARE(page->findChild<StatusChip *>(u"importsStatus"_s)->label(), u"بانتظار الاعتماد"_s);
        shot(u"imports-awaiting"_s);
        page->commitButton()->click();
        // Checked without waiting: the click itself must disable the button, so a second click
        // cannot post the same commit again.
        QVERIFY(!page->commitButton()->isEnabled());
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/imports/12/commit"_s).size(), 1);
        QCOMPARE(dumped(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/imports/12/commit"_s)[0].json()),
                 dumped(j("{'warehouse_id':'4'}")));
        QTRY_COMPARE(m_alerts->lastMessage(), u"تم اعتماد الملف"_s);
    }

    // The warehouse box exists only while the switch is on, though a warehouse is chosen either
    // way. The batch is served from the first load here, so no upload is needed.
    void postOpeningShowsTheWarehouses()
    {
        route("GET", "/admin/inventory/imports", awaiting);
        m_rig->fx.server.route("POST", u"/admin/inventory/imports/{id}/commit"_s).reply(FixtureReply::json(j("{}")));
        auto *page = open();
        QTRY_VERIFY(page->postOpeningSwitch());
        QVERIFY(!page->warehouseBox());
        page->postOpeningSwitch()->click();
        QTRY_VERIFY(page->warehouseBox());
        QCOMPARE(page->warehouseBox()->currentText(), u"جدة"_s);
        // Emitting activated stands in for a user's choice from the list. Index 2 is the third
        // warehouse, id 9.
        emit page->warehouseBox()->activated(2);
        QCOMPARE(page->warehouseId(), u"9"_s);
        page->commitButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/imports/12/commit"_s).size(), 1);
        QCOMPARE(dumped(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/imports/12/commit"_s)[0].json()),
                 dumped(j("{'post_opening':1,'warehouse_id':'9'}")));
        // The commit answered with an empty object, so there is no flashed text and the page falls
        // back to its own wording.
        QTRY_COMPARE(m_alerts->lastMessage(), u"تم الاعتماد."_s);
    }

    // A committed batch still lists its rows, but everything that could commit it again is gone:
    // both the button and the post opening switch.
    void committedBatchHasNoCommitCard()
    {
        route("GET", "/admin/inventory/imports", committed);
        auto *page = open();
        QTRY_VERIFY(page->table());
        QCOMPARE(page->table()->lineCount(), 1);
        QCOMPARE(page->findChild<StatusChip *>(u"importsStatus"_s)->label(), u"مُعتمدة"_s);
        QVERIFY(!page->commitButton());
        QVERIFY(!page->postOpeningSwitch());
        shot(u"imports-committed"_s);
    }

    // Every row is an upload that must fail. A flashed error counts as a failure even with status
    // 200, and a text may come plain, translated or keyed by field; in the last form the number 17
    // is skipped and only the text is shown. Field errors replace the general message, one per
    // line.
    void uploadOutcomes_data()
    {
        QTest::addColumn<int>("status");     // 0: the server is stopped
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("alert");
        QTest::newRow("offline") << 0 << QByteArray() << u"معاينة الملف تحتاج اتصالاً بالإنترنت."_s;
        QTest::newRow("flash error keeps the batch") << 200 << QByteArray("{'flash':{'error':'الملف فارغ'}}") << u"الملف فارغ"_s;
        QTest::newRow("flash error translated") << 200 << QByteArray("{'flash':{'error':{'en':'Empty file','ar':'الملف فارغ'}}}")
                                                << u"الملف فارغ"_s;
        QTest::newRow("flash error by field")
            << 200 << QByteArray("{'flash':{'error':{'file':'صيغة غير مدعومة','code':17}}}") << u"صيغة غير مدعومة"_s;
        QTest::newRow("field errors one per line")
            << 422 << QByteArray("{'message':'بيانات غير صالحة','errors':{'file':['صيغة غير مدعومة'],'company_id':['مطلوب']}}")
            << u"صيغة غير مدعومة\nمطلوب"_s;
        QTest::newRow("plain refusal") << 500 << QByteArray("{'message':'خطأ في الخادم'}") << u"خطأ في الخادم"_s;
    }

    void uploadOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, alert);
        route("GET", "/admin/inventory/imports", none);
        if (status)
            m_rig->fx.server.route("POST", u"/admin/inventory/imports/preview"_s)
                .reply(FixtureReply::json(j(answer.constData()), status));
        auto *page = open();
        QTRY_VERIFY(page->findChild<QLabel *>(u"importsEmpty"_s));
        // Stopping the server only now lets the page load first; without a loaded page the upload
        // button would be disabled and the click would do nothing.
        if (!status)
            m_rig->fx.server.stop();
        m_rig->dialogs->answer(m_files.filePath(u"products.xlsx"_s));
        page->uploadButton()->click();
        QTRY_COMPARE(m_alerts->lastMessage(), alert);
        QTRY_VERIFY(!page->uploading());
        QVERIFY(!page->batchId());
        QVERIFY(page->uploadButton()->isEnabled());
        // Nothing waits for a later retry: unlike a commit, a failed upload is not queued, not
        // even offline.
        QCOMPARE(m_rig->fx.data->pending(), 0);
    }

    // The preview's message is the first text of its flash: counts flashed
    // beside it are data, never toasted as JSON.
    void previewSaysItsFlashedText_data()
    {
        QTest::addColumn<QByteArray>("flash");
        QTest::addColumn<QString>("toast");
        QTest::newRow("counts before the text") << QByteArray("{'summary':{'rows':3,'errors':1},'success':'قُرئ الملف'}")
                                                << u"قُرئ الملف"_s;
        QTest::newRow("translated text") << QByteArray("{'success':{'en':'Read','ar':'قُرئ الملف'}}") << u"قُرئ الملف"_s;
        // With no text anywhere in the flash, the numbers are ignored and the page uses its
        // default message.
        QTest::newRow("counts only") << QByteArray("{'summary':{'rows':3,'errors':1}}") << u"تمت المعاينة."_s;
    }

    void previewSaysItsFlashedText()
    {
        QFETCH(QByteArray, flash);
        QFETCH(QString, toast);
        route("GET", "/admin/inventory/imports", none);
        Json answer = j("{'redirect':'/admin/inventory/imports?batch=12'}");
        answer["flash"] = j(flash.constData());
        m_rig->fx.server.route("POST", u"/admin/inventory/imports/preview"_s).reply(FixtureReply::json(answer));
        auto *page = open();
        QTRY_VERIFY(page->findChild<QLabel *>(u"importsEmpty"_s));
        m_rig->dialogs->answer(m_files.filePath(u"products.xlsx"_s));
        page->uploadButton()->click();
        // The alert is awaited first, because uploading() could also be false before the upload
        // has begun.
        QTRY_VERIFY(!m_alerts->isEmpty());
        QTRY_VERIFY(!page->uploading());
        QCOMPARE(m_alerts->lastMessage(), toast);
        // The GET route answers every query with an empty batch, so the 12 can only come from the
        // redirect.
        QCOMPARE(page->batchId().value_or(-1), 12);
    }

    // A commit made without a connection is kept as one pending request, and the alert says it
    // will be sent later.
    void commitOfflineIsQueued()
    {
        route("GET", "/admin/inventory/imports", awaiting);
        auto *page = open();
        QTRY_VERIFY(page->commitButton());
        m_rig->fx.server.stop();
        page->commitButton()->click();
        QTRY_COMPARE(m_rig->fx.data->pending(), 1);
        QTRY_COMPARE(m_alerts->lastMessage(), u"سيُعتمد الملف عند عودة الإنترنت."_s);
    }

    void cancelledPickSendsNothing()
    {
        route("GET", "/admin/inventory/imports", none);
        auto *page = open();
        QTRY_VERIFY(page->findChild<QLabel *>(u"importsEmpty"_s));
        m_rig->dialogs->cancel();
        page->uploadButton()->click();
        // Absence needs a waiting period: a request sent a moment after the click would slip past
        // an immediate count.
        QVERIFY(m_rig->noRequestWithin(100, "POST", u"/admin/inventory/imports/preview"_s));
        QCOMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/imports/preview"_s).size(), 0);
        QVERIFY(!page->uploading());
    }

    // The upload sends the company of the page shown: while no page could be
    // loaded it is not offered, and it is once the retry brings one.
    void noUploadBeforeAPageIsShown()
    {
        // The replies are used in order: the first load fails with 503 and the retry gets a valid
        // page.
        m_rig->fx.server.route("GET", u"/admin/inventory/imports"_s)
            .replies({FixtureReply::json(j("{'message':'الخدمة غير متاحة'}"), 503), FixtureReply::json(j(none))});
        auto *page = open();
        QTRY_VERIFY(page->view()->errorState());
        QVERIFY(!page->uploadButton()->isEnabled());
        m_rig->dialogs->answer(m_files.filePath(u"products.xlsx"_s));
        // QPushButton::click() does nothing on a disabled button, so the prepared file must never
        // be sent.
        page->uploadButton()->click();
        QVERIFY(m_rig->noRequestWithin(50, "POST", u"/admin/inventory/imports/preview"_s));
        QCOMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/imports/preview"_s).size(), 0);
        page->view()->errorState()->retryButton()->click();
        QTRY_VERIFY(page->findChild<QLabel *>(u"importsEmpty"_s));
        QVERIFY(page->uploadButton()->isEnabled());
    }

private:
    // Puts a new page in the stack, which is enough to start its first load. Routes must be
    // scripted before this call.
    ImportsPage *open()
    {
        auto *page = new ImportsPage(*m_rig->services);
        m_stack->replaceAll(page);
        return page;
    }

    // Removes the directory and the sheet when the test object is destroyed.
    QTemporaryDir m_files;
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included after it, or the link
// fails.
QTEST_MAIN(TestImportsPage)
#include "test_imports_page.moc"
