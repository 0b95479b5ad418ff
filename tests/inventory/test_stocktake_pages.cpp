/*
 * Drives the stocktake list and the count sheet against a fixture server, then checks both what
 * the widgets show and which requests arrive. Most tests follow one path: sign in with chosen
 * permissions, register the routes, build and load the page, act on its controls, then read the
 * request log, the page stack or the outbox. The order matters, because the pages ask the server
 * as they load and their buttons depend on the signed-in permissions. The rig and the page stack
 * are shared members, started before and ended after each test row, so nothing carries over from
 * one row to the next.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "screenshots.h"
#include "screen_test.h"
#include "typing.h"
#include "platform/app_assets.h"
#include "screens/inventory/stocktake_pages.h"
#include "services/local_store.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/elided_label.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace inventory;
using test_support::awaitTask;

namespace {

// Runs the event loop until the view next settles, and gives false after 10 seconds. The spy
// exists only from this call on, so a load that settled earlier is not seen: call it straight
// after starting a load, with nothing in between that runs the event loop.
bool settle(ApiView *view)
{
    QSignalSpy settled(view, &ApiView::settled);
    return settled.wait(10000);
}

// Builds the answer for stocktake 15 with the given status. The two rows mix types on purpose of
// the checks below: index 1 and '2', snapshot '9' and 3, a counted '8.50' and a null. The status
// is pasted in unescaped, so it must not contain a quote.
Json sheet(const char *status)
{
    QByteArray text = "{'data':{'stocktake':{'number':'ST-15','status':'";
    text += status;
    text += "'},'warehouseName':'الرئيسي','rows':[{'index':1,'name':'سكر','code':'SG','snapshot':'9','counted':'8.50',"
            "'difference':'-0.5','during':0},{'index':'2','name':'زيت','code':'OL','snapshot':3,'counted':null,"
            "'difference':null}]}}";
    return j(text.constData());
}

} // namespace

class TestStocktakePages : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row, and a failure here keeps that row's test from
    // running. The rig starts with a plain page at the bottom of the stack, so a pushed page makes
    // the depth 2 and going back makes it 1.
    void init() { QVERIFY(startOverPlainPage()); }

    void cleanup() { endRig(); }

    // An id of -1 stands for "no id". It cannot be mistaken for a real result, since the rows for
    // a sign and for zero require anything below 1 to be refused. Only the last path segment
    // counts: '/x/15/' ends in an empty one and gives nothing.
    void redirectEndsInAnInteger_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("id");
        QTest::newRow("a path") << QByteArray("{'redirect':'/admin/inventory/stocktakes/15'}") << qint64(15);
        QTest::newRow("a bare number") << QByteArray("{'redirect':22}") << qint64(22);
        QTest::newRow("a trailing slash") << QByteArray("{'redirect':'/x/15/'}") << qint64(-1);
        QTest::newRow("not a number") << QByteArray("{'redirect':'/x/15a'}") << qint64(-1);
        QTest::newRow("a sign") << QByteArray("{'redirect':'/x/-3'}") << qint64(-1);
        QTest::newRow("zero") << QByteArray("{'redirect':'/x/0'}") << qint64(-1);
        QTest::newRow("missing") << QByteArray("{}") << qint64(-1);
    }

    void redirectEndsInAnInteger()
    {
        QFETCH(QByteArray, answer);
        QFETCH(qint64, id);
        QCOMPARE(stocktake_pages::redirectId(j(answer.constData())).value_or(-1), id);
    }

    // An empty colour means the colour is not checked for that row. A missing or null difference
    // shows a dash, while text that is no number shows 0, so "nothing counted" and "counted
    // without a difference" stay apart on screen.
    void differenceCell_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("strong");
        QTest::addColumn<QString>("color");
        QTest::newRow("missing: a plain dash") << QByteArray("{}") << u"—"_s << false << QString();
        QTest::newRow("null: a plain dash") << QByteArray("{'difference':null}") << u"—"_s << false << QString();
        QTest::newRow("negative text: red") << QByteArray("{'difference':'-3'}") << u"-3"_s << true << u"#ffba1a1a"_s;
        QTest::newRow("positive: green") << QByteArray("{'difference':2.5}") << u"2.5"_s << true << u"#ff059669"_s;
        QTest::newRow("zero: plain") << QByteArray("{'difference':'0'}") << u"0"_s << false << QString();
        QTest::newRow("not a number: 0, plain") << QByteArray("{'difference':'abc'}") << u"0"_s << false << QString();
    }

    // Puts a single crafted row through the whole page instead of calling a formatter, so the
    // parsing, the text and the style are checked together in the cell of column 3.
    void differenceCell()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, text);
        QFETCH(bool, strong);
        QFETCH(QString, color);
        signIn({});
        Json answer = sheet("approved");
        Json line = j(row.constData());
        // The data rows carry no index of their own, so it is added here; the sheet uses the index
        // to identify a row when counts are sent.
        line["index"] = 1;
        // Replaces both rows of sheet(), which makes table row 0 the row under test.
        answer["data"]["rows"] = Json::array({line});
        m_rig->fx.server.route("GET", u"/admin/inventory/stocktakes/15"_s).reply(FixtureReply::json(answer));
        auto *page = open(15);
        auto *cell = qobject_cast<ElidedLabel *>(page->table()->cell(0, 3));
        QVERIFY(cell);
        QCOMPARE(cell->text(), text);
        // Anything from DemiBold upwards counts as strong, so the exact weight can change in the
        // theme without failing this check.
        QCOMPARE(cell->textStyle().font().weight() >= QFont::DemiBold, strong);
        if (!color.isEmpty())
            QCOMPARE(cell->textStyle().color.name(QColor::HexArgb), color);
    }

    // "controls" says whether a start button exists at all, "enabled" whether it can be pressed
    // before the user chooses. A single warehouse is chosen for the user; with two, the button
    // waits for a choice.
    void listStartsForTheChosenWarehouse_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QByteArray>("warehouses");
        QTest::addColumn<bool>("controls");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("one warehouse: chosen, start enabled") << QStringList{u"Count-stocktake"_s}
                                                              << QByteArray("[{'id':4,'name':'الرئيسي'}]") << true << true;
        QTest::newRow("two: start waits for a choice") << QStringList{u"Count-stocktake"_s}
                                                       << QByteArray("[{'id':4,'name':'أ'},{'id':5,'name':'ب'}]") << true
                                                       << false;
        QTest::newRow("approver only: no controls") << QStringList{u"Approve-stocktake"_s}
                                                    << QByteArray("[{'id':4,'name':'أ'}]") << false << false;
    }

    // Follows a start from the list to the opened sheet: the POST answers with a redirect, its
    // last segment gives id 15, and the details page for that id is pushed, which then needs its
    // own GET route.
    void listStartsForTheChosenWarehouse()
    {
        QFETCH(QStringList, permissions);
        QFETCH(QByteArray, warehouses);
        QFETCH(bool, controls);
        QFETCH(bool, enabled);
        signIn(permissions);
        // The stocktakes sit inside a nested 'data' here, while aRowWithoutAnIntegerIdOpensNothing
        // gives them as a plain array; the list has to read both shapes.
        m_rig->fx.server.route("GET", u"/admin/inventory/stocktakes"_s)
            .reply(FixtureReply::json(j(("{'data':{'companyId':12,'warehouses':" + warehouses
                                         + ",'stocktakes':{'data':[{'id':15,'number':'ST-15','warehouse_id':4,'status':'counting'},"
                                           "{'id':'x','number':'ST-16','warehouse_id':9,'status':'done'}]}}}")
                                            .constData())));
        m_rig->fx.server.route("POST", u"/admin/inventory/stocktakes/start"_s)
            .reply(FixtureReply::json(j("{'redirect':'/admin/inventory/stocktakes/15'}")));
        m_rig->fx.server.route("GET", u"/admin/inventory/stocktakes/15"_s).reply(FixtureReply::json(sheet("counting")));
        auto *page = new StocktakesPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        // Warehouse 9 is in none of the warehouse lists above, so its cell falls back to the id as
        // text.
        QCOMPARE(page->table()->cellText(1, 1), u"9"_s);
        QCOMPARE(page->startButton() != nullptr, controls);
        if (!controls)
            return;
        QCOMPARE(page->startButton()->isEnabled(), enabled);
        if (!enabled) {
            // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so
            // the signal is sent by hand. Index 1 is the second warehouse, id 5, which is why the
            // expected body below holds '5' for this row and '4' for the row with one warehouse.
            page->warehouseBox()->setCurrentIndex(1);
            emit page->warehouseBox()->activated(1);
            QVERIFY(page->startButton()->isEnabled());
        }
        page->startButton()->click();
        QTRY_COMPARE(m_stack->depth(), 2);
        auto *details = qobject_cast<StocktakeDetailsPage *>(m_stack->top());
        QVERIFY(details);
        QCOMPARE(details->stocktakeId(), qint64(15));
        const auto sent = m_rig->fx.server.requestsTo("POST", u"/admin/inventory/stocktakes/start"_s);
        // Comparing the serialized text pins the types as well as the values: company_id goes out
        // as the number 12, warehouse_id as text.
        QCOMPARE(QString::fromStdString(sent.first().json().dump()),
                 QString::fromStdString(j(enabled ? "{'company_id':12,'warehouse_id':'4'}"
                                                  : "{'company_id':12,'warehouse_id':'5'}").dump()));
    }

    // The id 'x' is no integer, so a real mouse click on the row must neither push a page nor ask
    // the server for one.
    void aRowWithoutAnIntegerIdOpensNothing()
    {
        m_rig->fx.server.route("GET", u"/admin/inventory/stocktakes"_s)
            .reply(FixtureReply::json(j("{'data':{'stocktakes':[{'id':'x','number':'ST-16'}]}}")));
        auto *page = new StocktakesPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        QTest::mouseClick(page->table()->line(0), Qt::LeftButton, {}, page->table()->cellRect(0, 1).center());
        // An absence can only be shown by waiting, so the log is watched for 50 ms before the
        // depth is read.
        QVERIFY(m_rig->noRequestWithin(50));
        QCOMPARE(m_stack->depth(), 1);
    }

    void refusedOrQueuedStartStays_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << false << u"يوجد جرد مفتوح لهذا المخزن."_s;
        QTest::newRow("queued") << true << QString::fromUtf16(stocktake_pages::queuedStartMessage);
    }

    // Both rows end with an alert and the list still on top. Refused takes the text from the
    // server's answer; queued uses the page's own message, because no answer ever comes.
    void refusedOrQueuedStartStays()
    {
        QFETCH(bool, offline);
        QFETCH(QString, message);
        signIn({u"Count-stocktake"_s});
        m_rig->fx.server.route("GET", u"/admin/inventory/stocktakes"_s)
            .reply(FixtureReply::json(j("{'data':{'warehouses':[{'id':4,'name':'أ'}],'stocktakes':[]}}")));
        // The field error 'x' differs from the message, so the check below also shows that the
        // alert uses 'message' and not 'errors'.
        m_rig->fx.server.route("POST", u"/admin/inventory/stocktakes/start"_s)
            .reply(FixtureReply::json(j("{'message':'يوجد جرد مفتوح لهذا المخزن.','errors':{'warehouse_id':['x']}}"), 422));
        AlertLog alerts(m_rig->root.get());
        auto *page = new StocktakesPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        // The server stops only after the list has settled. The page needs that first answer to
        // know warehouse 4 and to enable the start button; stopped earlier, there would be nothing
        // to press.
        if (offline)
            m_rig->fx.server.stop();
        page->startButton()->click();
        QTRY_VERIFY(!alerts.isEmpty());
        QCOMPARE(alerts.last().message, message);
        QCOMPARE(m_stack->depth(), 1);
    }

    // The page must offer a way back even when it never receives a sheet. With a 404 there is no
    // number to show, so the title is the bare word.
    void frameIsThereWhileLoadingAndOnError()
    {
        m_rig->fx.server.route("GET", u"/admin/inventory/stocktakes/15"_s)
            .reply(FixtureReply::json(j("{'message':'غير موجود'}"), 404));
        auto *page = new StocktakeDetailsPage(*m_rig->services, 15);
        m_stack->push(page);
        // Checked before settle() runs the event loop, so this is the state while loading.
        // isVisibleTo() asks about the button relative to the page and does not depend on the
        // window being shown.
        QVERIFY(page->backButton()->isVisibleTo(page));
        QCOMPARE(page->title(), u"جرد"_s);
        QVERIFY(settle(page->view()));
        QVERIFY(page->view()->lastError());
        QVERIFY(page->backButton()->isVisibleTo(page));
        page->backButton()->click();
        QTRY_COMPARE(m_stack->depth(), 1);
    }

    // Saving needs the count permission and approving the approve permission, but both also need
    // the status "counting": the approved row holds both permissions and still gets neither
    // button.
    void sheetFollowsStatusAndPermissions_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("approve");
        QTest::newRow("counting, both") << QByteArray("counting") << QStringList{u"Count-stocktake"_s, u"Approve-stocktake"_s}
                                        << true << true;
        QTest::newRow("counting, approver only") << QByteArray("counting") << QStringList{u"Approve-stocktake"_s} << false
                                                 << true;
        QTest::newRow("approved: read-only whatever the permissions")
            << QByteArray("approved") << QStringList{u"Count-stocktake"_s, u"Approve-stocktake"_s} << false << false;
    }

    void sheetFollowsStatusAndPermissions()
    {
        QFETCH(QByteArray, status);
        QFETCH(QStringList, permissions);
        QFETCH(bool, save);
        QFETCH(bool, approve);
        signIn(permissions);
        m_rig->fx.server.route("GET", u"/admin/inventory/stocktakes/15"_s)
            .reply(FixtureReply::json(sheet(status.constData())));
        auto *page = open(15);
        // U+2066 and U+2069 isolate the Latin number, so the right-to-left title around it does
        // not reorder "ST-15".
        QCOMPARE(page->title(), u"جرد \u2066ST-15\u2069"_s);
        QCOMPARE(page->subtitle(), u"المخزن: الرئيسي — "_s + (status == "counting" ? u"قيد العدّ"_s : u"معتمد"_s));
        QCOMPARE(page->saveButton() != nullptr, save);
        QCOMPARE(page->approveButton() != nullptr, approve);
        const bool counting = status == "counting";
        // The counted column holds an editor while counting and plain text afterwards. The plain
        // text is normalized, so '8.50' from the server reads 8.5.
        QCOMPARE(qobject_cast<QLineEdit *>(page->table()->cell(0, 2)) != nullptr, counting);
        if (!counting)
            QCOMPARE(page->table()->cellText(0, 2), u"8.5"_s);
        QCOMPARE(qobject_cast<ElidedLabel *>(page->table()->cell(0, 0))->text(), u"سكر  SG"_s);
        if (counting)
        {
            m_rig->picture(u"stocktake-counting"_s);
        }
    }

    // The counting sheet at the window sizes a user has: no heading is cut
    // ("حركة أثناء الجرد" wraps to two lines first), no value, nothing else.
    void sheetLooksRightAtEverySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1000x640") << QSize(1000, 640);
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1280x800") << QSize(1280, 800);
    }

    void sheetLooksRightAtEverySize()
    {
        QFETCH(QSize, size);
        signIn({u"Count-stocktake"_s, u"Approve-stocktake"_s});
        m_rig->fx.server.route("GET", u"/admin/inventory/stocktakes/15"_s).reply(FixtureReply::json(sheet("counting")));
        auto *page = open(15);
        // Resized after the page has loaded, so the layout already on screen has to adapt. The
        // data tag goes into the picture's name, which keeps one picture per size.
        m_rig->root->resize(size);
        const QStringList problems = m_rig->lookAt(u"stocktake-sheet-"_s + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        auto *heading = qobject_cast<ElidedLabel *>(page->table()->headerCell(4));
        QVERIFY(heading);
        QCOMPARE(heading->text(), u"حركة أثناء الجرد"_s);
        // Measured against the width left inside the label's margins, since that is the room the
        // text really has.
        QVERIFY(!heading->isElided(heading->contentsRect().width()));
    }

    // A typed count has to outlive a reload whose answer still says null for that row, and saving
    // sends the whole sheet rather than only the edited line.
    void countsAreSentForEveryRowAndSurviveAReload()
    {
        signIn({u"Count-stocktake"_s});
        m_rig->fx.server.route("GET", u"/admin/inventory/stocktakes/15"_s).reply(FixtureReply::json(sheet("counting")));
        m_rig->fx.server.route("POST", u"/admin/inventory/stocktakes/15/count"_s).reply(FixtureReply::json(j("{}")));
        auto *page = open(15);
        auto *second = qobject_cast<QLineEdit *>(page->table()->cell(1, 2));
        QCOMPARE(second->text(), QString());
        // The trailing space is part of the check: after the reload the field reads "2.5" without
        // it.
        test_support::typeText(second, u"2.5 "_s);
        page->view()->reload();
        QVERIFY(settle(page->view()));
        QCOMPARE(qobject_cast<QLineEdit *>(page->table()->cell(1, 2))->text(), u"2.5"_s);
        page->saveButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/stocktakes/15/count"_s).size(), 1);
        const auto sent = m_rig->fx.server.requestsTo("POST", u"/admin/inventory/stocktakes/15/count"_s).first();
        // The keys are the rows' 'index' values as text, whether the server gave 1 or '2'. Row 1
        // was never touched, yet it is sent, with its '8.50' as '8.5'.
        QCOMPARE(QString::fromStdString(sent.json().dump()),
                 QString::fromStdString(j("{'counts':{'1':'8.5','2':'2.5'}}").dump()));
    }

    // "paths" lists the expected POSTs in order, and stays empty when the question is dismissed.
    // An offline row needs exactly two paths, because the offline branch of the test compares two
    // queued entries.
    void approvalSavesUnsavedCountsFirst_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("savedFirst");   // "حفظ العدّ" pressed after typing, before "اعتماد"
        QTest::addColumn<bool>("slowSave");     // "اعتماد" pressed while that save is on its way
        const QString count = u"/admin/inventory/stocktakes/15/count"_s;
        const QString approve = u"/admin/inventory/stocktakes/15/approve"_s;
        QTest::newRow("nothing typed: the approval alone") << false << true << false << QStringList{approve} << false << false;
        QTest::newRow("typed: counts, then the approval") << true << true << false << QStringList{count, approve} << false << false;
        QTest::newRow("dismissed: nothing") << true << false << false << QStringList{} << false << false;
        QTest::newRow("offline: both queued in order") << true << true << true << QStringList{count, approve} << false << false;
        // A saved count is not saved again, whether the server or the outbox holds it.
        QTest::newRow("saved offline: the count queued once") << true << true << true << QStringList{count, approve} << true << false;
        QTest::newRow("saved online: the count sent once") << true << true << false << QStringList{count, approve} << true << false;
        // The approval is held while the save runs: it neither asks about the
        // counts on their way nor sends them again.
        QTest::newRow("save on its way: the approval waits for it") << true << true << false << QStringList{count, approve} << true << true;
    }

    // Walks one approval through its stages: type, perhaps lose the connection, perhaps save,
    // press approve, answer the question, then compare what was sent or queued with "paths".
    // Counts must come before the approval, since an approved sheet is read-only.
    void approvalSavesUnsavedCountsFirst()
    {
        QFETCH(bool, typed);
        QFETCH(bool, confirm);
        QFETCH(bool, offline);
        QFETCH(QStringList, paths);
        QFETCH(bool, savedFirst);
        QFETCH(bool, slowSave);
        signIn({u"Count-stocktake"_s, u"Approve-stocktake"_s});
        m_rig->fx.server.route("GET", u"/admin/inventory/stocktakes/15"_s).reply(FixtureReply::json(sheet("counting")));
        // One route serves both the count and the approve action. Only the count is held back, by
        // 800 ms, which leaves time to press approve while the save is still running.
        m_rig->fx.server.route("POST", u"/admin/inventory/stocktakes/15/{act}"_s).handle([slowSave](const FixtureRequest &request) {
            FixtureReply reply = FixtureReply::json(j("{}"));
            return slowSave && request.path.endsWith(u"/count"_s) ? reply.after(800) : reply;
        });
        auto *page = open(15);
        if (typed)
            test_support::typeText(qobject_cast<QLineEdit *>(page->table()->cell(0, 2)), u"1"_s);
        if (offline)
            m_rig->fx.server.stop();
        // Marks the end of the log so far; posted() below starts here and so sees only what the
        // presses cause.
        const int before = m_rig->fx.server.requestCount();
        if (savedFirst) {
            page->saveButton()->click();
            // The save must have reached the outbox or the server before approve is pressed,
            // otherwise the order of the two would be left to chance.
            if (offline)
                QTRY_COMPARE(awaitTask(m_rig->fx.store->pending()).size(), 1);
            else
                QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/stocktakes/15/count"_s).size(), 1);
            if (slowSave) {
                // click() on a disabled button does nothing, so the press must be lost rather than
                // remembered and acted on once the save ends.
                QVERIFY(page->approveButton() && !page->approveButton()->isEnabled());
                page->approveButton()->click();
                QTest::qWait(50);   // an absence: a question the press started would be open by now
                QCOMPARE(ConfirmDialog::openIn(page).size(), 0);
            }
            // The button is fetched again at each try and may be null in between, so no pointer
            // from before the save is kept.
            QTRY_VERIFY(page->approveButton() && page->approveButton()->isEnabled());
        }
        page->approveButton()->click();
        QTRY_COMPARE(ConfirmDialog::openIn(page).size(), 1);
        ConfirmDialog *dialog = ConfirmDialog::openIn(page).first();
        QCOMPARE(dialog->title(), u"اعتماد الجرد"_s);
        // The note about unsaved counts appears only for text typed and not yet saved. A save held
        // in the outbox counts as saved, so it is absent there too.
        QCOMPARE(dialog->message().contains(QString::fromUtf16(stocktake_pages::unsavedNote)), typed && !savedFirst);
        QVERIFY(!dialog->danger());
        dialog->answer(confirm);
        if (offline) {
            QTRY_COMPARE(awaitTask(m_rig->fx.store->pending()).size(), 2);
            QTest::qWait(100);   // nothing more is queued after the approval
            const auto queued = awaitTask(m_rig->fx.store->pending());
            QCOMPARE(queued.size(), 2);
            QCOMPARE(queued[0].path, paths[0]);
            QCOMPARE(queued[1].path, paths[1]);
            return;
        }
        if (paths.isEmpty()) {
            QVERIFY(m_rig->noRequestWithin(50, "POST", u"/admin/inventory/stocktakes/15/approve"_s));
            QCOMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/stocktakes/15/approve"_s).size(), 0);
            return;
        }
        // Reads the log afresh at each call, which lets QTRY_COMPARE poll it. Other requests, such
        // as a reload's GET, are skipped and the arrival order is kept.
        const auto posted = [this, before] {
            QStringList sent;
            for (qsizetype index = before; index < m_rig->fx.server.requests().size(); ++index)
                if (m_rig->fx.server.requests()[index].method == "POST")
                    sent << m_rig->fx.server.requests()[index].path;
            return sent;
        };
        // Waits for the number of POSTs first, then compares the paths once, so a wrong order
        // fails with both lists in full.
        QTRY_COMPARE(posted().size(), paths.size());
        QCOMPARE(posted(), paths);
    }

private:
    // The permissions must be in place before a page is built. QVERIFY returns from this helper
    // only, so after a failed sign-in the calling test is marked failed but runs on.
    void signIn(const QStringList &permissions) { QVERIFY(m_rig->signInAsDemo(permissions)); }

    // Pushes the sheet and returns once it has loaded, so callers can read table cells at once.
    // The GET route for the id must be registered beforehand.
    StocktakeDetailsPage *open(qint64 id) { return m_rig->pushLoaded(new StocktakeDetailsPage(*m_rig->services, id)); }
};

// Supplies main() with a QApplication. The .moc include below is needed because the Q_OBJECT class
// is declared in a .cpp file.
QTEST_MAIN(TestStocktakePages)
#include "test_stocktake_pages.moc"
