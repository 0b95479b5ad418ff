/*
 * Drives the merchant list and the create and edit form against a fixture HTTP server, then checks
 * the bodies sent, their order, the alerts raised and the depth of the page stack. Form tests
 * follow one path: set the server's replies, open the form with openForm, fill it, pick a
 * representative with chooseRoute where the case needs one, submit, and wait for the stack to fall
 * back to depth 1. A create with a representative chosen has a second step, the route request,
 * which needs the new merchant's key from the create answer or from a lookup by phone. The rig is
 * started and ended around each test, while the tile server is started once and shared.
 */
#include <QScrollBar>
#include <QScrollArea>
#include <memory>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "models/json_read.h"
#include "platform/app_assets.h"
#include "screens/inventory/merchant_pages.h"
#include "screens/inventory/rep_pages.h"
#include "screenshots.h"
#include "screen_test.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "tile_server.h"
#include "typing.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/filter_chips.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_stack.h"
#include "widgets/map/location_picker.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::dumped;
using test_support::j;
using namespace inventory;
using test_support::awaitTask;
using test_support::choose;

namespace {

const QString listPath = u"/admin/inventory/merchants"_s;
// The alert for a merchant that was saved while the route step could not be finished. routeStep
// expects it as the whole message, aQueuedCreateLooksNothingUp as the end of a longer one.
const QString routeFailed = u"حُفظ التاجر لكن تعذّر تعيينه في خط السير، عيّنه من صفحة المندوب."_s;

// Reads what a cell shows, whichever way the table holds it: text drawn by the table itself first,
// then the text of a label or chip widget. Any other content gives an empty string, so an
// unexpected widget shows up as a failed comparison in the caller.
QString cell(ZvTable *table, int row, int column)
{
    const QString drawn = table->cellText(row, column);
    if (!drawn.isEmpty())
        return drawn;
    if (auto *label = qobject_cast<ElidedLabel *>(table->cell(row, column)))
        return label->text();
    if (auto *chip = qobject_cast<StatusChip *>(table->cell(row, column)))
        return chip->label();
    return {};
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// of the same name. init and cleanup run around each row, not just around each function.
class TestMerchantPages : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failure here stops the whole run, because Qt Test runs no test function once
        // initTestCase has failed. openForm depends on the base URL this server provides.
        QVERIFY(m_tiles.start());
    }

    void init()
    {
        QVERIFY(startRig());
        QVERIFY(m_rig->loadDemo());
        // Both permissions are given by default. listByPermission signs in again with View-custody
        // alone for its second row.
        signInAs(j("{'id':5,'name':'أمين المخزن','permissions':['View-custody','Dispatch-custody']}"));
        // A plain widget becomes the bottom of the stack, so a form pushed on it stands at depth 2
        // and a return to depth 1 means the form has closed.
        m_stack->replaceAll(new QWidget);
    }

    void cleanup() { endRig(); }

    // ---- rules -------------------------------------------------------------------------------

    void body_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("hasBalance");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QByteArray>("expected");
        // The closing brace is left off on purpose: each row adds its own balance fields, and the
        // edit rows also the key, before closing the object.
        const QByteArray start = "{'name':'ن','phone':'050','governorate':'','city':'','address':'','latitude':'','longitude':''";
        QTest::newRow("create, on, an amount") << false << true << u"1250.5"_s
                                               << start + ",'has_balance':'1','opening_balance':'1250.5'}";
        // The switch and the amount are sent independently. With the switch off, the text in the
        // amount field still goes out as typed, here '0', and in the last row even 'abc'.
        QTest::newRow("create, off, a zero sent as typed") << false << false << u"0"_s
                                                           << start + ",'opening_balance':'0','has_balance':'0'}";
        QTest::newRow("edit, on, empty") << true << true << QString()
                                         << start + ",'has_balance':'1','opening_balance':'','key':'m-7'}";
        QTest::newRow("edit, off, text kept") << true << false << u"abc"_s
                                              << start + ",'opening_balance':'abc','has_balance':'0','key':'m-7'}";
    }

    void body()
    {
        QFETCH(bool, editing);
        QFETCH(bool, hasBalance);
        QFETCH(QString, opening);
        QFETCH(QByteArray, expected);
        // A null Json opens the form for a new merchant, an object with a key opens it for
        // editing. The null opening_balance makes the edit form start with its switch off, so the
        // "edit, on" row has to turn it on.
        const Json merchant = editing ? j("{'key':'m-7','name':'ن','phone':'050','opening_balance':null}") : Json();
        auto *page = openForm(merchant);
        FormPanel *panel = page->panel();
        if (!editing) {
            test_support::typeText(panel->lineEdit(u"name"_s), u"ن"_s);
            test_support::typeText(panel->lineEdit(u"phone"_s), u"050"_s);
        }
        // A click flips the switch, so it is pressed only when its starting state differs from the
        // one the row wants.
        if (panel->toggle(u"has_balance"_s)->isChecked() != hasBalance)
            panel->toggle(u"has_balance"_s)->click();
        panel->lineEdit(u"opening_balance"_s)->setText(opening);
        const QString path = editing ? listPath + u"/update"_s : listPath;
        m_rig->fx.server.route("POST", path).reply(FixtureReply::json(j("{}")));
        panel->submitButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", path).size(), 1);
        // The whole body is compared, so an additional field fails the test just as a missing or
        // changed one does.
        QCOMPARE(dumped(m_rig->fx.server.requestsTo("POST", path).first().json()), dumped(j(expected.constData())));
        QTRY_COMPARE(m_stack->depth(), 1);
    }

    void balanceSwitchStartsFromTheRow_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("on");
        // The switch follows the presence of a balance, not its worth: 0, '0' and even the
        // non-numeric 'abc' turn it on, while null and a missing field leave it off.
        QTest::newRow("0") << QByteArray("{'opening_balance':0}") << true;
        QTest::newRow("'0'") << QByteArray("{'opening_balance':'0'}") << true;
        QTest::newRow("'abc'") << QByteArray("{'opening_balance':'abc'}") << true;
        QTest::newRow("null") << QByteArray("{'opening_balance':null}") << false;
        QTest::newRow("missing") << QByteArray("{}") << false;
    }

    void balanceSwitchStartsFromTheRow()
    {
        QFETCH(QByteArray, row);
        QFETCH(bool, on);
        // The rule is checked twice, first in the function that computes the initial values and
        // then on the toggle of a built form, so a form that ignored those values would fail too.
        QCOMPARE(merchants::formInitial(j(row.constData()))["has_balance"].get<bool>(), on);
        auto *page = openForm(j(row.constData()));
        QCOMPARE(page->panel()->toggle(u"has_balance"_s)->isChecked(), on);
    }

    void createdKey_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("key");
        // The rows fix the order of the search: the key beside the merchant first, then the key
        // inside the merchant. The object searched is 'data' where the answer has one, otherwise
        // the answer itself, as in the 'm-4' row.
        QTest::newRow("key of the data") << QByteArray("{'data':{'key':'m-9'}}") << u"m-9"_s;
        QTest::newRow("a number") << QByteArray("{'data':{'key':17}}") << u"17"_s;
        QTest::newRow("the merchant's") << QByteArray("{'data':{'merchant':{'key':'m-3'}}}") << u"m-3"_s;
        // An empty key counts as absent, so the search goes on to the merchant's own key instead
        // of stopping with an empty string.
        QTest::newRow("an empty key, then the merchant's") << QByteArray("{'key':'','merchant':{'key':'m-4'}}") << u"m-4"_s;
        // Neither place gives a key here: the first is null, and 'merchant' is a string rather
        // than an object, which has to be tolerated without an error.
        QTest::newRow("none") << QByteArray("{'data':{'key':null,'merchant':'x'}}") << QString();
        QTest::newRow("no data") << QByteArray("{}") << QString();
        QTest::newRow("a list is no key") << QByteArray("{'data':{'key':['a']}}") << QString();
    }

    void createdKey()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, key);
        // An absent result is turned into an empty string so that one column can describe both
        // outcomes; rows expecting QString() stand for no key found.
        QCOMPARE(merchants::createdKey(j(answer.constData())).value_or(QString()), key);
    }

    // ---- list ---------------------------------------------------------------------------------

    void listByPermission_data()
    {
        QTest::addColumn<bool>("dispatch");
        QTest::newRow("with Dispatch-custody") << true;
        QTest::newRow("without it") << false;
    }

    void listByPermission()
    {
        QFETCH(bool, dispatch);
        if (!dispatch)
            signInAs(j("{'id':6,'name':'موظف','permissions':['View-custody']}"));
        auto *page = new MerchantsPage(*m_rig->services);
        m_stack->replaceAll(page);
        // The table does not exist until the page has built it, so the pointer is tested inside
        // the polled condition before its lines are counted.
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 5);
        ZvTable *table = page->table();
        QCOMPARE(cell(table, 0, 0), u"بقالة الحي"_s);
        // Place names are joined with a slash when both are there. Rows 2 and 3 show a single name
        // standing alone, without a stray separator.
        QCOMPARE(cell(table, 0, 2), u"الرياض / حي النسيم"_s);
        QCOMPARE(cell(table, 2, 2), u"الدمام"_s);
        QCOMPARE(cell(table, 3, 2), u"الشرقية"_s);
        QCOMPARE(cell(table, 0, 3), u"1,250.5"_s);
        // A dash and a zero are different answers: row 1 shows the dash, while row 2 shows a real
        // 0. Row 0 shows the grouping of thousands with the decimals kept.
        QCOMPARE(cell(table, 1, 3), u"—"_s);
        QCOMPARE(cell(table, 2, 3), u"0"_s);
        QCOMPARE(cell(table, 0, 4), u"الشركة"_s);
        QCOMPARE(cell(table, 1, 4), u"المندوب"_s);
        QCOMPARE(cell(table, 4, 4), u"المندوب"_s);   // no source
        // Without the permission the button is not created at all, rather than shown disabled, so
        // the test asks for the pointer and not for its state.
        QCOMPARE(bool(page->createButton()), dispatch);
        if (dispatch) {
            QCOMPARE(page->createButton()->text(), u"تاجر جديد"_s);
            shot(u"merchants-list"_s);
        }
        QTest::mouseClick(table->line(0), Qt::LeftButton, {}, table->cellRect(0, 0).center());
        if (dispatch) {
            QTRY_COMPARE(m_stack->depth(), 2);
            auto *form = qobject_cast<MerchantFormPage *>(m_stack->top());
            QVERIFY(form && form->_editing());
            QCOMPARE(form->title(), u"تعديل تاجر"_s);
        } else {
            // Nothing happening cannot be polled for, so the test lets a short interval pass
            // without a request and only then checks that no form was pushed.
            QVERIFY(m_rig->noRequestWithin(100));
            QCOMPARE(m_stack->depth(), 1);
        }
    }

    void searchGoesAsQ()
    {
        auto *page = new MerchantsPage(*m_rig->services);
        m_stack->replaceAll(page);
        QTRY_VERIFY(page->searchBox());
        page->searchBox()->setText(u"+20 100"_s);
        QTest::keyClick(page->searchBox(), Qt::Key_Return);
        // A literal plus must travel as %2B, because a bare plus stands for a space in a
        // form-encoded query: "+20 100" becomes "%2B20+100". The newest request is compared, and
        // again on each retry, since earlier loads of the list use the same path.
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", listPath).last().rawQuery, QByteArray("q=%2B20+100"));
    }

    // ---- the route step --------------------------------------------------------------------

    void routeStep_data()
    {
        // created and lookup are the server's answers to the create and to the search by phone; an
        // empty lookup leaves that GET as the rig set it up. sequence is the exact list of
        // requests expected, and routedKey the merchant key the route body must carry, empty when
        // no route is sent.
        QTest::addColumn<QByteArray>("created");
        QTest::addColumn<int>("lookupStatus");
        QTest::addColumn<QByteArray>("lookup");
        QTest::addColumn<QString>("route");   // "ok", "refused" or "gone"
        QTest::addColumn<QStringList>("sequence");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("routedKey");
        const QString create = u"POST /admin/inventory/merchants"_s;
        const QString find = u"GET /admin/inventory/merchants?q=0501234567"_s;
        const QString route = u"POST /admin/inventory/representatives/11/route"_s;
        const QString saved = u"تمت إضافة التاجر."_s;
        QTest::newRow("the key in the create answer, no lookup")
            << QByteArray("{'data':{'key':'m-9'},'flash':{'success':'تمت إضافة التاجر.'}}") << 200 << QByteArray() << u"ok"_s
            << QStringList{create, route} << saved << u"m-9"_s;
        // The search can return near matches, so the phone is compared in full: '0501234568' is
        // passed over and k-1 is taken. The rows sit in a paged object here and in a plain list in
        // the rows below; both shapes have to be read.
        QTest::newRow("no key, one exact match")
            << QByteArray("{'flash':{'success':'تمت إضافة التاجر.'}}") << 200
            << QByteArray("{'data':{'rows':{'data':[{'key':'x','phone':'0501234568'},{'key':'k-1','phone':'0501234567'}],"
                          "'current_page':1}}}")
            << u"ok"_s << QStringList{create, find, route} << saved << u"k-1"_s;
        // Phones are compared exactly, without trimming or removing spaces. Neither '0501 234567'
        // nor ' 0501234567' equals the number entered, so no route is sent.
        QTest::newRow("a match differing by a space is none")
            << QByteArray("{'flash':{'success':'تمت إضافة التاجر.'}}") << 200
            << QByteArray("{'data':{'rows':[{'key':'k-1','phone':'0501 234567'},{'key':'k-2','phone':' 0501234567'}]}}")
            << u"ok"_s << QStringList{create, find} << routeFailed << QString();
        // Two merchants with the same phone leave the new one undecided. Choosing either could
        // assign the wrong merchant, so the route is dropped and the user is told to do it by
        // hand.
        QTest::newRow("several matches: no guess")
            << QByteArray("{'flash':{'success':'تمت إضافة التاجر.'}}") << 200
            << QByteArray("{'data':{'rows':[{'key':'k-1','phone':'0501234567'},{'key':'k-2','phone':'0501234567'}]}}")
            << u"ok"_s << QStringList{create, find} << routeFailed << QString();
        QTest::newRow("none") << QByteArray("{}") << 200 << QByteArray("{'data':{'rows':[]}}") << u"ok"_s
                              << QStringList{create, find} << routeFailed << QString();
        QTest::newRow("the lookup answers 500") << QByteArray("{}") << 500 << QByteArray("{'message':'خطأ'}") << u"ok"_s
                                                << QStringList{create, find} << routeFailed << QString();
        // The merchant is already saved when the route is refused, so the form still closes and
        // the alert is the fixed wording, not the server's own message.
        QTest::newRow("the route answers 422") << QByteArray("{'data':{'key':'m-9'}}") << 200 << QByteArray() << u"refused"_s
                                               << QStringList{create, route} << routeFailed << u"m-9"_s;
        // A lost connection is not a refusal: the route is put in the queue for later, so the user
        // sees the ordinary success message.
        QTest::newRow("the server gone before the route: queued")
            << QByteArray("{'data':{'merchant':{'key':'m-9'}},'flash':{'success':'تمت إضافة التاجر.'}}") << 200 << QByteArray()
            << u"gone"_s << QStringList{create, route} << saved << u"m-9"_s;
    }

    void routeStep()
    {
        QFETCH(QByteArray, created);
        QFETCH(int, lookupStatus);
        QFETCH(QByteArray, lookup);
        QFETCH(QString, route);
        QFETCH(QStringList, sequence);
        QFETCH(QString, alert);
        QFETCH(QString, routedKey);
        auto &server = m_rig->fx.server;
        server.route("POST", listPath).reply(FixtureReply::json(j(created.constData())));
        if (!lookup.isEmpty())
            server.route("GET", listPath).reply(FixtureReply::json(j(lookup.constData()), lookupStatus));
        auto &routeEnd = server.route("POST", u"/admin/inventory/representatives/11/route"_s);
        if (route == u"refused"_s)
            routeEnd.reply(FixtureReply::json(j("{'message':'التاجر معيّن لمندوب آخر.'}"), 422));
        else if (route == u"gone"_s)
            routeEnd.reply(FixtureReply::dropped());
        else
            routeEnd.reply(FixtureReply::json(j("{'flash':{'success':'تم التعيين.'}}")));

        auto *page = openForm(Json());
        fill(page, u"0501234567"_s);
        // The days are pressed as 2 and then 0, yet the body expected below has [0,2]: they are
        // sent in order of the week, not in order of pressing.
        chooseRoute(page, 0, {u"2"_s, u"0"_s});
        // Opening the form and choosing a representative make requests of their own. Clearing them
        // after those steps and before the submit leaves just the requests that sequence
        // describes.
        server.clearRequests();
        const int alertsBefore = m_alerts->size();
        page->panel()->submitButton()->click();
        QTRY_COMPARE(m_stack->depth(), 1);
        QTRY_VERIFY(m_alerts->size() > alertsBefore);
        // The form may already be closed and the alert shown while a stray request is still to
        // come, so a quiet interval is awaited before the log is read.
        QVERIFY(m_rig->noRequestWithin(50));
        QStringList sent;
        QByteArray lastKey;
        for (const FixtureRequest &request : server.requests()) {
            // A connection dropped under a change is tried again by the transport with
            // the same key: that is one request of the page.
            const QByteArray key = request.header("Idempotency-Key");
            // Only neighbouring requests with the same key are folded into one. A request without
            // a key is kept, and it also resets the comparison. In the "gone" case repeated route
            // attempts therefore count once, giving create and route.
            if (!key.isEmpty() && key == lastKey)
                continue;
            lastKey = key;
            sent << QString::fromLatin1(request.method) + u' ' + request.path
                        + (request.hasQuery ? u"?"_s + QString::fromLatin1(request.rawQuery) : QString());
        }
        // The requests are joined into the failure text, so a mismatch shows what was really sent
        // and in which order.
        QVERIFY2(sent == sequence, qPrintable(sent.join(u" | "_s)));
        // One alert: the page's own, never followed by the completion wording.
        QCOMPARE(m_alerts->size(), alertsBefore + 1);
        QCOMPARE(m_alerts->lastMessage(), alert);
        if (route == u"gone"_s) {
            const auto queued = awaitTask(m_rig->fx.store->pending());
            // Exactly one entry waits: the create reached the server, so just the route is left in
            // the queue.
            QCOMPARE(queued.size(), 1);
            QCOMPARE(queued[0].label, u"تعيين تاجر لمندوب"_s);
        } else if (!routedKey.isEmpty()) {
            const FixtureRequest routed = server.requestsTo("POST", u"/admin/inventory/representatives/11/route"_s).first();
            Json expected = j("{'merchant_key':'','days':[0,2]}");
            expected["merchant_key"] = routedKey.toStdString();
            QCOMPARE(dumped(routed.json()), dumped(expected));
        }
    }

    void noRouteSendsOnlyTheMerchant_data()
    {
        QTest::addColumn<bool>("chosenThenCleared");
        QTest::newRow("no representative") << false;
        QTest::newRow("cleared with إلغاء التحويل") << true;
    }

    void noRouteSendsOnlyTheMerchant()
    {
        QFETCH(bool, chosenThenCleared);
        auto *page = openForm(Json());
        fill(page, u"0501234567"_s);
        // The form loads the representatives by itself. Waiting for them before the log is cleared
        // keeps that GET out of the count of 1 checked below.
        QTRY_VERIFY(!page->reps().isEmpty());
        if (chosenThenCleared) {
            chooseRoute(page, 1, {u"4"_s});
            QVERIFY(page->routeClearButton()->isVisible());
            page->routeClearButton()->click();
            QVERIFY(!page->routeSet());
            QCOMPARE(page->routeButton()->text(), u"تحويل إلى مندوب"_s);
        }
        m_rig->fx.server.clearRequests();
        page->panel()->submitButton()->click();
        QTRY_COMPARE(m_stack->depth(), 1);
        QVERIFY(m_rig->noRequestWithin(50));
        // The count covers every path, so it rules out a lookup by phone as well as a route
        // request.
        QCOMPARE(m_rig->fx.server.requestCount(), 1);
        QCOMPARE(m_rig->fx.server.lastRequest().path, listPath);
        QCOMPARE(m_alerts->lastMessage(), u"تمت إضافة التاجر."_s);
    }

    void aQueuedCreateLooksNothingUp()
    {
        auto *page = openForm(Json());
        fill(page, u"0501234567"_s);
        chooseRoute(page, 0, {u"1"_s});
        // The server is stopped only after the representative is chosen, because the dialog needs
        // the loaded list. From here on the create cannot be delivered and goes to the queue.
        m_rig->fx.server.stop();
        page->panel()->submitButton()->click();
        QTRY_COMPARE(m_stack->depth(), 1);
        const auto queued = awaitTask(m_rig->fx.store->pending());
        // A queued create has no answer and so no key, and the merchant cannot be found by phone
        // yet either. The route is therefore not queued along with it; the alert joins the queued
        // wording and the request to assign by hand.
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].label, u"إضافة تاجر"_s);
        QTRY_VERIFY(m_alerts->lastMessage().endsWith(routeFailed));
        QVERIFY(m_alerts->lastMessage().startsWith(QString::fromUtf16(form_kit::queuedMessage)));
    }

    void plusInTheLookupIsEncoded()
    {
        // An answer without a key forces the lookup, which is what this test is after. The phone
        // holds a plus and spaces, and it must survive the query encoding and still match the
        // returned row exactly.
        m_rig->fx.server.route("POST", listPath).reply(FixtureReply::json(j("{}")));
        m_rig->fx.server.route("GET", listPath)
            .reply(FixtureReply::json(j("{'data':{'rows':[{'key':'k-5','phone':'+20 100 555'}]}}")));
        auto *page = openForm(Json());
        fill(page, u"+20 100 555"_s);
        chooseRoute(page, 0, {u"6"_s});
        page->panel()->submitButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/representatives/11/route"_s).size(), 1);
        QCOMPARE(m_rig->fx.server.requestsTo("GET", listPath).last().rawQuery, QByteArray("q=%2B20+100+555"));
        QCOMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/representatives/11/route"_s).first().json()["merchant_key"],
                 Json("k-5"));
    }

    // ---- the representative dialog ----------------------------------------------------------

    void chooseRepWithoutRepresentatives()
    {
        // This reply has to be in place before the form opens, since the form asks for the
        // representatives on its own.
        m_rig->fx.server.route("GET", u"/admin/inventory/representatives"_s).reply(FixtureReply::json(j("{'data':{'rows':[]}}")));
        const QString path = u"/admin/inventory/representatives"_s;
        auto *page = openForm(Json());
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", path).size(), 1);
        // The page's own load has ended before the press: a load still under
        // way would be joined by the press rather than asked again. Awaiting
        // the same load joins it, or asks once more when it has ended.
        awaitTask(m_rig->fx.data->load(QString::fromUtf16(rep_pages::listPath)));
        test_support::endWaits();
        QVERIFY(page->reps().isEmpty());
        // The await above may have added a request, so the count is taken now and the press is
        // measured against it. An empty list is not taken as final: the press asks once more, then
        // shows the alert instead of a dialog.
        const qsizetype asked = m_rig->fx.server.requestsTo("GET", path).size();
        page->routeButton()->click();
        QTRY_COMPARE(m_alerts->lastMessage(), u"لا يوجد مناديب متاحون للتعيين."_s);
        QCOMPARE(m_rig->fx.server.requestsTo("GET", path).size(), asked + 1);
        QVERIFY(RepChoiceDialog::openIn(page).isEmpty());
    }

    void dialogConfirmedAndCancelled()
    {
        // Four rows try the label and the id: a plain name, an id that is no integer, an empty
        // name replaced by the subscription's name, and no name at all. The page keeps all four,
        // the dialog offers three, so index 1 in the box is id 12.
        m_rig->fx.server.route("GET", u"/admin/inventory/representatives"_s)
            .reply(FixtureReply::json(j("{'data':{'rows':[{'representative':{'id':11,'name':'فهد'}},"
                                        "{'representative':{'id':'x'},'subscription':{'name':'بلا رقم'}},"
                                        "{'representative':{'id':12,'name':''},'subscription':{'name':'ماجد'}},"
                                        "{'representative':{'id':13}}]}}")));
        auto *page = openForm(Json());
        QTRY_COMPARE(page->reps().size(), 4);
        page->routeButton()->click();
        QList<RepChoiceDialog *> dialogs;
        QTRY_COMPARE((dialogs = RepChoiceDialog::openIn(page)).size(), 1);
        RepChoiceDialog *dialog = dialogs[0];
        QCOMPARE(dialog->repBox()->count(), 3);   // the one without an integer id is not offered
        QCOMPARE(dialog->repBox()->itemText(1), u"ماجد"_s);
        QCOMPARE(dialog->repBox()->itemText(2), QString());
        // Confirming needs both a representative and at least one day. It stays disabled with
        // neither, and also after the representative alone is chosen.
        QVERIFY(!dialog->confirmButton()->isEnabled());
        choose(dialog->repBox(), 1);
        QVERIFY(!dialog->confirmButton()->isEnabled());
        dialog->dayChips()->button(u"2"_s)->click();
        dialog->dayChips()->button(u"0"_s)->click();
        QVERIFY(dialog->confirmButton()->isEnabled());
        shot(u"merchant-rep-dialog"_s);
        dialog->cancelButton()->click();
        QTRY_VERIFY(RepChoiceDialog::openIn(page).isEmpty());
        QVERIFY(!page->routeSet());
        QVERIFY(page->chosenRepId().isEmpty());

        page->routeButton()->click();
        QTRY_COMPARE((dialogs = RepChoiceDialog::openIn(page)).size(), 1);
        dialog = dialogs[0];
        // A cancelled dialog leaves nothing behind: the page has no choice stored, and the next
        // dialog opens with no representative selected.
        QCOMPARE(dialog->repBox()->currentIndex(), -1);
        choose(dialog->repBox(), 1);
        dialog->dayChips()->button(u"2"_s)->click();
        dialog->dayChips()->button(u"0"_s)->click();
        dialog->confirmButton()->click();
        QTRY_VERIFY(page->routeSet());
        QCOMPARE(page->chosenRepId(), u"12"_s);
        // Days are numbered from Sunday as 0, so chips 2 and 0 are stored as {0, 2} and the
        // summary reads Sunday, Tuesday.
        QCOMPARE(page->routeDays(), (QList<int>{0, 2}));
        QCOMPARE(page->routeSummary()->text(), u"ماجد · الأحد، الثلاثاء"_s);
        QCOMPARE(page->routeButton()->text(), u"تغيير المندوب"_s);
        // Opened again, it starts from the choice.
        page->routeButton()->click();
        QTRY_COMPARE((dialogs = RepChoiceDialog::openIn(page)).size(), 1);
        QCOMPARE(dialogs[0]->repBox()->currentText(), u"ماجد"_s);
        QCOMPARE(dialogs[0]->days(), (QList<int>{0, 2}));
        dialogs[0]->answer(false);
    }

    void aMapTapWritesSixDecimals()
    {
        m_rig->fx.server.route("POST", listPath + u"/update"_s).reply(FixtureReply::json(j("{}")));
        // Qt's number parsing accepts "nan" as a valid double, so a successful parse alone does
        // not make a position. The text is kept in the field as it came, but the map must show
        // nothing as picked.
        auto *page = openForm(j("{'key':'m-1','name':'بقالة','phone':'050','latitude':'nan','longitude':'31'}"));
        QCOMPARE(page->panel()->lineEdit(u"latitude"_s)->text(), u"nan"_s);
        QVERIFY(!page->locationPicker()->picked());
        // Both coordinates are written with six decimals, rounded or padded: 24.123456789 becomes
        // 24.123457 and 46.5 becomes 46.500000. They are sent as strings, which keeps the trailing
        // zeros.
        page->locationPicker()->pick({24.123456789, 46.5});
        QCOMPARE(page->latitudeEdit()->text(), u"24.123457"_s);
        shot(u"merchant-edit"_s);
        // The route step belongs to creating a merchant, so the edit form has no button for it.
        QVERIFY(!page->routeButton());
        page->panel()->submitButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", listPath + u"/update"_s).size(), 1);
        const Json sent = m_rig->fx.server.requestsTo("POST", listPath + u"/update"_s).first().json();
        QCOMPARE(sent["latitude"], Json("24.123457"));
        QCOMPARE(sent["longitude"], Json("46.500000"));
        QCOMPARE(sent["key"], Json("m-1"));
        QVERIFY(m_rig->noRequestWithin(50, "GET", u"/admin/inventory/representatives"_s));
        // An edit never loads the representatives.
        QCOMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/inventory/representatives"_s).size(), 0);
    }

    void createFormLooksRight()
    {
        auto *page = openForm(Json());
        fill(page, u"0501234567"_s);
        page->panel()->lineEdit(u"latitude"_s)->setText(u"24.7136"_s);
        page->panel()->lineEdit(u"longitude"_s)->setText(u"46.6753"_s);
        chooseRoute(page, 0, {u"0"_s, u"2"_s});
        QCOMPARE(page->routeSummary()->text(), u"فهد القحطاني · الأحد، الثلاثاء"_s);
        // The pictures should show the map drawn, so the test waits for a tile request and then
        // for the rig to settle before taking them.
        QTRY_VERIFY(m_tiles.requests().size() > 0);
        QVERIFY(m_rig->settle());
        shot(u"merchant-create"_s);
        page->panel()->submitButton()->setFocus();
        auto *scroll = page->findChild<QScrollArea *>();
        if (scroll)
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shot(u"merchant-create-bottom"_s);
    }

private:
    // Opens the form for a new merchant when given a null Json, otherwise for the row passed in,
    // with map tiles coming from the local tile server. It returns once the panel exists, as the
    // callers use panel() straight away.
    MerchantFormPage *openForm(const Json &merchant)
    {
        auto *page = new MerchantFormPage(m_rig->services->data(), merchant, LocationPicker::Tiles{m_tiles.baseUrl(), QString()});
        m_stack->push(page);
        // QVERIFY cannot be used here, because it expands to a return without a value and this
        // function returns a pointer. A timeout is therefore reported as a warning.
        if (!QTest::qWaitFor([page] { return page->panel() != nullptr; }, 10000))
            qWarning("the form was not built");
        return page;
    }

    void fill(MerchantFormPage *page, const QString &phone)
    {
        test_support::typeText(page->panel()->lineEdit(u"name"_s), u"بقالة الواحة"_s);
        // The phone is set exactly as passed, spaces and plus included, since the lookup tests
        // depend on an exact match with it.
        page->panel()->lineEdit(u"phone"_s)->setText(phone);
    }

    // Goes through the real dialog to set the route. rep is a position in the box, not an id:
    // position 0 is representative 11 in the demo data. days holds chip ids, "0" being Sunday.
    void chooseRoute(MerchantFormPage *page, int rep, const QStringList &days)
    {
        // The list has to be there before the press; with an empty one the page would ask the
        // server again instead of opening the dialog directly. The QTRY macros return from this
        // helper alone, so after a failure here the calling test still runs on.
        QTRY_VERIFY(!page->reps().isEmpty());
        page->routeButton()->click();
        QList<RepChoiceDialog *> dialogs;
        QTRY_COMPARE((dialogs = RepChoiceDialog::openIn(page)).size(), 1);
        choose(dialogs[0]->repBox(), rep);
        for (const QString &day : days)
            dialogs[0]->dayChips()->button(day)->click();
        dialogs[0]->confirmButton()->click();
        QTRY_VERIFY(page->routeSet());
    }

    TileServer m_tiles;
};

// The moc include that follows is required because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(TestMerchantPages)
#include "test_merchant_pages.moc"
