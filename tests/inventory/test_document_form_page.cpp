/*
 * Drives the inventory document form as a user would and checks what comes out of it. A test
 * registers fixture answers for the form's GET and, where needed, its POST, opens the page on the
 * stack, types and picks through the real widgets, and then reads the sent request, the error
 * text, the alerts or the stack depth. Two groups of checks skip the page and call the
 * document_form functions directly. Routes have to be registered before the page is opened, since
 * opening it loads the form's data.
 */
#include <QAbstractItemView>
#include <QCompleter>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "look_check.h"
#include "screenshots.h"
#include "screen_test.h"
#include "typing.h"
#include "platform/app_assets.h"
#include "screens/inventory/document_form_page.h"
#include "screens/inventory/lines_editor.h"
#include "services/local_store.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/elided_label.h"
#include "widgets/forms/product_field.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/overlay_layer.h"
#include "test_files.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace inventory;
using test_support::awaitTask;
using test_support::choose;

namespace {

// The form's answer; the warehouses and the flags are the test's.
Json answer(const char *warehouses, const char *flags = "")
{
    // The text uses single quotes, which j turns into JSON. Both arguments are pasted in raw:
    // warehouses must be a whole array such as [{'id':1,'name':'أ'}], and flags must begin with a
    // comma, as in ,'canCost':true, because it lands right after companyId. An empty flags adds
    // nothing.
    QByteArray text = "{'data':{'warehouses':";
    text += warehouses;
    // Ids come both as numbers and as strings, so the form has to cope with either. Product 1 has
    // a cost price and a second unit, product '2' has neither, and product 5 has a barcode in
    // mixed case; the tests below lean on these differences.
    text += ",'representatives':[{'id':11,'name':'خالد'},{'id':'12','name':'فهد'}],"
            "'products':[{'id':1,'name':'سكر','product_code':'SG','base_unit_code':'KG','cost_price':'4.25',"
            "'units':[{'unit_code':'BAG','is_base':0}]},{'id':'2','name':'زيت','product_code':'OL','base_unit_code':'L'},"
            "{'id':5,'name':'Tomato','product_code':'TP','barcode':'tp-CAN','base_unit_code':'CAN'}],"
            "'available':{'1':'14.5','2':3},'companyId':12";
    text += flags;
    text += "}}";
    return j(text.constData());
}

QString pathOf(const QString &type)
{
    return type == u"handover"_s ? u"/admin/inventory/handovers"_s
           : type == u"custody_return"_s ? u"/admin/inventory/custody-returns"_s
                                         : u"/admin/inventory/receipts"_s;
}

// Chooses a product the way a user does: type, wait for the suggestions, take the one at the given
// index. If the popup does not open in time, the check fails the test and leaves this helper, so
// nothing is picked, but the calling test goes on with its own next line.
void pick(LineRow *row, const QString &typed, int suggestion = 0)
{
    row->productField()->setFocus();
    row->productField()->clear();
    test_support::typeText(row->productField(), typed);
    QTRY_VERIFY(row->productField()->popupOpen());
    row->productField()->pickShown(suggestion);
}

} // namespace

class TestDocumentFormPage : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row, not just once per function. The form is then opened
    // on top of the plain page, so a save that closes it can be seen as the stack falling back to
    // depth 1.
    void init() { QVERIFY(startOverPlainPage(QSize(1000, 700))); }

    void cleanup() { endRig(); }

    // The rows follow the order of the checks: warehouse, then lines, then representative. A row
    // that expects one message passes the checks before it, and an empty expected text means there
    // is no complaint.
    void checksInOrder_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("warehouse");
        QTest::addColumn<bool>("withLine");
        QTest::addColumn<QString>("representative");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no warehouse first") << u"handover"_s << QString() << false << QString() << QString()
                                            << u"اختر المخزن."_s;
        QTest::newRow("then the lines") << u"handover"_s << u"1"_s << false << QString() << QString()
                                        << u"أضف صنفاً واحداً على الأقل بكمية."_s;
        // The new name here is three spaces, which counts as no name, so the representative is
        // still asked for.
        QTest::newRow("then a handover's representative") << u"handover"_s << u"1"_s << true << QString()
                                                          << u"   "_s << u"اختر المندوب."_s;
        QTest::newRow("a new name is enough") << u"handover"_s << u"1"_s << true << QString() << u"سعد"_s << QString();
        QTest::newRow("a custody return needs none") << u"custody_return"_s << u"1"_s << true << QString() << QString()
                                                     << QString();
        QTest::newRow("nor a receipt") << u"receipt"_s << u"1"_s << true << QString() << QString() << QString();
    }

    void checksInOrder()
    {
        QFETCH(QString, type);
        QFETCH(QString, warehouse);
        QFETCH(bool, withLine);
        QFETCH(QString, representative);
        QFETCH(QString, newName);
        QFETCH(QString, expected);
        DocumentDraft draft;
        draft.warehouseId = warehouse;
        draft.representativeId = representative;
        draft.newRepresentative = newName;
        // The product is set in every row, so what withLine changes is the quantity: "2" makes a
        // complete line, while a single space counts as no quantity and the line is not enough.
        draft.lines[0].product = j("{'id':1}");
        draft.lines[0].qty = withLine ? u"2"_s : u" "_s;
        QCOMPARE(document_form::check(type, draft, false).value_or(QString()), expected);
    }

    // Costs are on for a receipt whose canCost is the JSON boolean true. The number 1, the text
    // 'true' and a missing flag count as no, and so does a handover with the flag set.
    void costFollowsTypeAndFlag_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("withCost");
        QTest::newRow("receipt, true") << u"receipt"_s << QByteArray("{'canCost':true}") << true;
        QTest::newRow("receipt, 1") << u"receipt"_s << QByteArray("{'canCost':1}") << false;
        QTest::newRow("receipt, 'true'") << u"receipt"_s << QByteArray("{'canCost':'true'}") << false;
        QTest::newRow("receipt, missing") << u"receipt"_s << QByteArray("{}") << false;
        QTest::newRow("handover, true") << u"handover"_s << QByteArray("{'canCost':true}") << false;
    }

    void costFollowsTypeAndFlag()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, data);
        QFETCH(bool, withCost);
        QCOMPARE(document_form::withCost(type, j(data.constData())), withCost);
    }

    // The expected bodies pin down types as well as values: product ids keep the form they had in
    // the answer, 1 as a number and '2' as text, while the warehouse id is sent as text although
    // it came as a number. Quantities go out as typed, even a lone dot. A posted document carries
    // post_now 1 and a draft leaves the key out.
    void savesTheExactBody_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<bool>("postNow");
        QTest::addColumn<QByteArray>("expected");
        // The first cost is the product's own 4.25, filled in by picking it; the second field is
        // cleared by the test and goes out as '0'.
        QTest::newRow("receipt with costs, posted")
            << u"receipt"_s << QByteArray(",'canCost':true") << true
            << QByteArray("{'company_id':12,'warehouse_id':'1','product_id':[1,'2'],'unit_code':['BAG','L'],"
                          "'entered_qty':['3','.'],'unit_cost':['4.25','0'],'post_now':1}");
        // canCost is true here as well, yet a handover sends no unit_cost. The picked
        // representative and the typed name are both sent, with the name's surrounding spaces
        // removed.
        QTest::newRow("handover with both representative keys, a draft")
            << u"handover"_s << QByteArray(",'canCost':true") << false
            << QByteArray("{'company_id':12,'warehouse_id':'1','representative_id':'12','new_representative':'سعد',"
                          "'product_id':[1,'2'],'unit_code':['BAG','L'],'entered_qty':['3','.']}");
        QTest::newRow("custody return without a representative")
            << u"custody_return"_s << QByteArray() << true
            << QByteArray("{'company_id':12,'warehouse_id':'1','product_id':[1,'2'],'unit_code':['BAG','L'],"
                          "'entered_qty':['3','.'],'post_now':1}");
    }

    void savesTheExactBody()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, flags);
        QFETCH(bool, postNow);
        QFETCH(QByteArray, expected);
        m_rig->fx.server.route("GET", pathOf(type)).reply(FixtureReply::json(answer("[{'id':1,'name':'الرئيسي'}]", flags.constData())));
        m_rig->fx.server.route("POST", pathOf(type)).reply(FixtureReply::json(j("{'flash':{'success':'تم حفظ المستند.'}}")));
        AlertLog alerts(m_rig->root.get());
        auto *page = open(type);
        // With a single warehouse in the answer the form chooses it by itself, which is why no
        // step below picks one.
        QCOMPARE(page->warehouseBox()->currentText(), u"الرئيسي"_s);
        LinesEditor *editor = page->linesEditor();
        pick(editor->row(0), u"سكر"_s);
        choose(editor->row(0)->unitBox(), 1);
        test_support::typeText(editor->row(0)->qtyEdit(), u"3"_s);
        if (editor->withCost())
            QCOMPARE(editor->row(0)->costEdit()->text(), u"4.25"_s);
        editor->addButton()->click();
        pick(editor->row(1), u"ol"_s);
        test_support::typeText(editor->row(1)->qtyEdit(), u"."_s);
        if (editor->withCost())
            editor->row(1)->costEdit()->clear();
        editor->addButton()->click();   // an empty line, left out
        if (type == u"handover"_s) {
            choose(page->representativeBox(), 1);
            test_support::typeText(page->newRepresentativeEdit(), u"  سعد "_s);
        }
        // Posting is on when the form opens, so a draft needs one click to switch it off; the save
        // button's text follows the switch.
        if (!postNow)
            page->postNowSwitch()->click();
        QCOMPARE(page->saveButton()->text(), postNow ? u"حفظ وترحيل"_s : u"حفظ كمسودة"_s);
        QSignalSpy depth(m_stack, &PageStack::depthChanged);
        page->saveButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", pathOf(type)).size(), 1);
        const FixtureRequest sent = m_rig->fx.server.requestsTo("POST", pathOf(type)).first();
        QCOMPARE(QString::fromStdString(sent.json().dump()), QString::fromStdString(j(expected.constData()).dump()));
        QVERIFY(sent.hasHeader("Idempotency-Key"));
        // A successful save closes the page. From here on the page pointer may dangle, so the
        // remaining checks use the stack and the alert log.
        QTRY_COMPARE(m_stack->depth(), 1);
        QTRY_VERIFY(!alerts.isEmpty());
        QCOMPARE(alerts.last().message, u"تم حفظ المستند."_s);
    }

    // Climbs through the checks on the live page: each save fails one step later than the one
    // before, and waiting for a different text shows that the earlier error has been replaced. By
    // the end no POST may have been sent.
    void checksStopTheSave()
    {
        m_rig->fx.server.route("GET", pathOf(u"handover"_s))
            .reply(FixtureReply::json(answer("[{'id':1,'name':'أ'},{'id':2,'name':'ب'}]")));
        auto *page = open(u"handover"_s);
        // Two warehouses: none is chosen for the user.
        QCOMPARE(page->warehouseBox()->currentIndex(), -1);
        page->saveButton()->click();
        QTRY_COMPARE(page->errorText(), u"اختر المخزن."_s);
        choose(page->warehouseBox(), 1);
        QCOMPARE(page->draft().warehouseId, u"2"_s);
        pick(page->linesEditor()->row(0), u"زيت"_s);
        page->saveButton()->click();
        QTRY_COMPARE(page->errorText(), u"أضف صنفاً واحداً على الأقل بكمية."_s);
        // A typed zero is enough for this check: the next save gets past the lines and stops at
        // the representative.
        test_support::typeText(page->linesEditor()->row(0)->qtyEdit(), u"0"_s);
        page->saveButton()->click();
        QTRY_COMPARE(page->errorText(), u"اختر المندوب."_s);
        QCOMPARE(m_rig->fx.server.requestsTo("POST", pathOf(u"handover"_s)).size(), 0);
    }

    // When the reply has field errors, they are shown in its order, joined by line breaks, and the
    // general message is left out. Without field errors the message itself is shown.
    void refusalKeepsEveryEntry_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("field errors, one per line")
            << QByteArray("{'message':'بيانات غير صالحة','errors':{'warehouse_id':['المخزن مغلق.'],'entered_qty.0':['الكمية أكبر من المتاح.']}}")
            << u"المخزن مغلق.\nالكمية أكبر من المتاح."_s;
        QTest::newRow("a message alone") << QByteArray("{'message':'لا يمكن إنشاء المستند الآن.'}")
                                         << u"لا يمكن إنشاء المستند الآن."_s;
    }

    void refusalKeepsEveryEntry()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        m_rig->fx.server.route("GET", pathOf(u"custody_return"_s)).reply(FixtureReply::json(answer("[{'id':1,'name':'أ'}]")));
        m_rig->fx.server.route("POST", pathOf(u"custody_return"_s)).reply(FixtureReply::json(j(reply.constData()), 422));
        auto *page = open(u"custody_return"_s);
        pick(page->linesEditor()->row(0), u"سكر"_s);
        test_support::typeText(page->linesEditor()->row(0)->qtyEdit(), u"9"_s);
        test_support::typeText(page->newRepresentativeEdit(), u"سعد"_s);
        page->saveButton()->click();
        QTRY_COMPARE(page->errorText(), error);
        // Checked without waiting, so the button has to be enabled by the time the error text
        // appears.
        QVERIFY(page->saveButton()->isEnabled());
        QCOMPARE(m_stack->top(), static_cast<QWidget *>(page));
        QCOMPARE(page->linesEditor()->row(0)->qtyEdit()->text(), u"9"_s);
        QCOMPARE(page->linesEditor()->row(0)->productField()->text(), u"سكر · SG"_s);
        QCOMPARE(page->newRepresentativeEdit()->text(), u"سعد"_s);
        QCOMPARE(page->warehouseBox()->currentText(), u"أ"_s);
    }

    void offlineSaveIsQueuedAndCloses()
    {
        m_rig->fx.server.route("GET", pathOf(u"receipt"_s)).reply(FixtureReply::json(answer("[{'id':1,'name':'أ'}]")));
        AlertLog alerts(m_rig->root.get());
        auto *page = open(u"receipt"_s);
        pick(page->linesEditor()->row(0), u"tp-can"_s);
        test_support::typeText(page->linesEditor()->row(0)->qtyEdit(), u"4"_s);
        // The server goes down after the form has loaded; stopping it sooner would leave the page
        // without warehouses or products.
        m_rig->fx.server.stop();
        page->saveButton()->click();
        // Offline, the page closes just as after a real save; the difference is the alert's text
        // and the entry waiting in the local store.
        QTRY_COMPARE(m_stack->depth(), 1);
        QTRY_VERIFY(!alerts.isEmpty());
        QCOMPARE(alerts.last().message, u"لا يوجد اتصال: سيُرسل المستند عند عودة الإنترنت."_s);
        const auto queued = awaitTask(m_rig->fx.store->pending());
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].label, u"استلام مخزون"_s);
        QCOMPARE(queued[0].path, u"/admin/inventory/receipts"_s);
    }

    void aStaleProductTextIsRestored()
    {
        m_rig->fx.server.route("GET", pathOf(u"receipt"_s)).reply(FixtureReply::json(answer("[{'id':1,'name':'أ'}]")));
        m_rig->fx.server.route("POST", pathOf(u"receipt"_s)).reply(FixtureReply::json(j("{}")));
        auto *page = open(u"receipt"_s);
        LineRow *row = page->linesEditor()->row(0);
        pick(row, u"سكر"_s);
        test_support::typeText(row->qtyEdit(), u"2"_s);
        // Typing another name without choosing it leaves the product as it was, and says so.
        row->productField()->setFocus();
        row->productField()->clear();
        test_support::typeText(row->productField(), u"زي"_s);
        QTRY_VERIFY(row->productField()->popupOpen());
        // The key goes to the popup, since an open completer popup is what receives the keyboard.
        // Escape closes it without choosing, and leaving the field then puts the old text back.
        QTest::keyClick(row->productField()->suggestionCompleter()->popup(), Qt::Key_Escape);
        row->qtyEdit()->setFocus();
        QTRY_COMPARE(row->productField()->text(), u"سكر · SG"_s);
        page->saveButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", pathOf(u"receipt"_s)).size(), 1);
        QCOMPARE(m_rig->fx.server.requestsTo("POST", pathOf(u"receipt"_s)).first().json()["product_id"], j("[1]"));
    }

    // Two lines are filled and an empty one between them removed, then a second answer arrives
    // that lacks warehouse 1 and product '2'. The form has to take over the new lists without
    // rebuilding its rows or dropping entries.
    void reloadsAndRemovalsKeepWhatWasTyped()
    {
        m_rig->fx.server.route("GET", pathOf(u"handover"_s))
            .replies({FixtureReply::json(answer("[{'id':1,'name':'أ'},{'id':2,'name':'ب'}]", ",'showAvailable':true")),
                      FixtureReply::json(j("{'data':{'warehouses':[{'id':2,'name':'ب الجديد'}],'representatives':[],"
                                           "'products':[{'id':1,'name':'سكر','product_code':'SG'}],'available':{'1':99},"
                                           "'showAvailable':true,'companyId':12}}"))});
        m_rig->fx.server.route("POST", u"/elsewhere"_s).reply(FixtureReply::json(j("{}")));
        auto *page = open(u"handover"_s);
        LinesEditor *editor = page->linesEditor();
        choose(page->warehouseBox(), 1);
        pick(editor->row(0), u"سكر"_s);
        test_support::typeText(editor->row(0)->qtyEdit(), u"5"_s);
        // The number is wrapped in U+2066 and U+2069, which keep it left to right inside Arabic
        // text, so the expected string needs both marks.
        QCOMPARE(editor->row(0)->availableLabel()->text(), u"المتاح: \u206614.5\u2069"_s);
        editor->addButton()->click();
        editor->addButton()->click();
        pick(editor->row(2), u"زيت"_s);
        test_support::typeText(editor->row(2)->qtyEdit(), u"7"_s);
        test_support::typeText(page->newRepresentativeEdit(), u"سعد"_s);
        // These pointers turn null if a row is destroyed, so the comparisons further down show
        // that the same widgets lived through the removal and the reload.
        QPointer<LineRow> first = editor->row(0);
        QPointer<LineRow> third = editor->row(2);
        editor->row(1)->removeButton()->click();
        QCOMPARE(editor->row(1), third.data());
        QCOMPARE(third->qtyEdit()->text(), u"7"_s);

        // A change saved anywhere reloads the form: choices and quantities change in place.
        QSignalSpy settled(page->view(), &ApiView::settled);
        // This request has nothing to do with the form's own path; a successful submit through the
        // data layer is enough to make the open form load again.
        awaitTask(m_rig->fx.data->submit(u"POST"_s, u"/elsewhere"_s, u"تغيير"_s, j("{}")));
        QVERIFY(settled.wait(10000));
        QCOMPARE(editor->row(0), first.data());
        QCOMPARE(first->qtyEdit()->text(), u"5"_s);
        QCOMPARE(first->availableLabel()->text(), u"المتاح: \u206699\u2069"_s);
        // Product '2' is missing from the new list, but the row keeps the choice. Its available
        // quantity is gone from the answer too, so the label becomes empty instead of keeping the
        // old figure.
        QCOMPARE(third->productField()->text(), u"زيت · OL"_s);
        QCOMPARE(third->availableLabel()->text(), QString());
        QCOMPARE(page->warehouseBox()->currentText(), u"ب الجديد"_s);
        QCOMPARE(page->newRepresentativeEdit()->text(), u"سعد"_s);
        QCOMPARE(page->draft().lines.size(), 2);
    }

    void importNeedsAWarehouseFirst()
    {
        m_rig->fx.server.route("GET", pathOf(u"receipt"_s))
            .reply(FixtureReply::json(answer("[{'id':1,'name':'أ'},{'id':2,'name':'ب'}]")));
        AlertLog alerts(m_rig->root.get());
        auto *page = open(u"receipt"_s);
        page->importButton()->click();
        QTRY_VERIFY(!alerts.isEmpty());
        QCOMPARE(alerts.last().message, u"اختر المخزن أولاً."_s);
        QCOMPARE(alerts.last().kind, AlertKind::warning);
        QCOMPARE(m_rig->dialogs->calls().size(), 0);
    }

    // Lines whose product is not in the form's list are counted and named by id, followed by at
    // most five row errors. In the first row three lines come back, 404 is dropped and two remain;
    // of seven row errors, a to e are shown. The lines may stand under data or at the top of the
    // reply. With no usable line left, the form still keeps one empty row.
    void importReplacesTheLines_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("error");
        QTest::newRow("seven row errors show five, an unknown product reported")
            << QByteArray("{'data':{'lines':[{'product_id':1,'qty':2},{'product_id':'5','unit_code':'','entered_qty':3},"
                          "{'product_id':404,'qty':1}],'rowErrors':[{'row':1,'message':'a'},{'row':2,'message':'b'},"
                          "{'row':3,'message':'c'},{'row':4,'message':'d'},{'row':5,'message':'e'},{'row':6,'message':'f'},"
                          "{'row':7,'message':'g'}]}}")
            << 2
            << u"لم يُضف 1 من أسطر الملف لأن أصنافها ليست في قائمة الأصناف: 404 — سطر 1: a — سطر 2: b — سطر 3: c — سطر 4: d — سطر 5: e"_s;
        QTest::newRow("only unknown products: one empty line")
            << QByteArray("{'lines':[{'product_id':404,'qty':1}]}") << 1
            << u"لم يُضف 1 من أسطر الملف لأن أصنافها ليست في قائمة الأصناف: 404"_s;
        QTest::newRow("all lines in: no error") << QByteArray("{'data':{'lines':[{'product_id':1,'qty':'1.50'}]}}") << 1
                                                << QString();
    }

    void importReplacesTheLines()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, lines);
        QFETCH(QString, error);
        m_rig->fx.server.route("GET", pathOf(u"receipt"_s))
            .reply(FixtureReply::json(answer("[{'id':1,'name':'أ'}]", ",'canCost':true")));
        // The delay keeps the import running long enough for the test to see the button disabled;
        // an instant answer could slip past the first wait.
        m_rig->fx.server.route("POST", u"/admin/inventory/receipts/import"_s)
            .reply(FixtureReply::json(j(reply.constData())).after(100));
        auto *page = open(u"receipt"_s);
        test_support::typeText(page->linesEditor()->row(0)->qtyEdit(), u"8"_s);
        m_rig->dialogs->answer(sheet());
        page->importButton()->click();
        QTRY_VERIFY(!page->importButton()->isEnabled());
        QTRY_VERIFY(page->importButton()->isEnabled());
        QTRY_COMPARE(page->draft().lines.size(), qsizetype(lines));
        QCOMPARE(page->errorText(), error);
        const FixtureRequest sent = m_rig->fx.server.lastRequest();
        QCOMPARE(sent.partNames(), (QStringList{u"company_id"_s, u"warehouse_id"_s, u"file"_s}));
        QCOMPARE(sent.part(u"warehouse_id")->data, QByteArray("1"));
        LineRow *row = page->linesEditor()->row(0);
        // A null product marks the empty row, and its empty quantity shows that the 8 typed
        // earlier is gone.
        if (page->draft().lines[0].product.is_null()) {
            QCOMPARE(row->qtyEdit()->text(), QString());
        } else {
            QCOMPARE(row->productField()->text(), u"سكر · SG"_s);
            QCOMPARE(row->unitBox()->currentText(), u"KG"_s);
        }
        // The second line came with an empty unit_code, so the product's base unit CAN is used.
        if (lines == 2)
            QCOMPARE(page->linesEditor()->row(1)->unitBox()->currentText(), u"CAN"_s);
    }

    // The flashed reply also carries a line, which must be ignored because the error wins.
    // Offline, an import is not put off until later as a save is; it fails with its own message.
    void importFailuresChangeNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::newRow("flashed error") << u"flash"_s << u"الملف فارغ."_s;
        QTest::newRow("offline") << u"offline"_s << u"قراءة ملف Excel تحتاج اتصالاً بالإنترنت."_s;
    }

    void importFailuresChangeNothing()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        m_rig->fx.server.route("GET", pathOf(u"receipt"_s)).reply(FixtureReply::json(answer("[{'id':1,'name':'أ'}]")));
        m_rig->fx.server.route("POST", u"/admin/inventory/receipts/import"_s)
            .reply(FixtureReply::json(j("{'flash':{'error':'الملف فارغ.'},'lines':[{'product_id':1,'qty':1}]}")));
        AlertLog alerts(m_rig->root.get());
        auto *page = open(u"receipt"_s);
        test_support::typeText(page->linesEditor()->row(0)->qtyEdit(), u"8"_s);
        if (how == u"offline"_s)
            m_rig->fx.server.stop();
        m_rig->dialogs->answer(sheet());
        page->importButton()->click();
        QTRY_VERIFY(!alerts.isEmpty());
        QCOMPARE(alerts.last().message, message);
        QTRY_VERIFY(page->importButton()->isEnabled());
        // Failures are told through the alert; the typed line and the page's own error text stay
        // as they were.
        QCOMPARE(page->draft().lines.size(), 1);
        QCOMPARE(page->draft().lines[0].qty, u"8"_s);
        QCOMPARE(page->errorText(), QString());
    }

    void looksRight_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("receipt") << u"receipt"_s;
        QTest::newRow("handover") << u"handover"_s;
    }

    void looksRight()
    {
        QFETCH(QString, type);
        m_rig->fx.server.route("GET", pathOf(type))
            .reply(FixtureReply::json(answer("[{'id':1,'name':'المخزن الرئيسي'}]", ",'canCost':true,'showAvailable':true")));
        m_rig->root->resize(1000, 640);
        auto *page = open(type);
        pick(page->linesEditor()->row(0), u"سكر"_s);
        test_support::typeText(page->linesEditor()->row(0)->qtyEdit(), u"12.5"_s);
        page->linesEditor()->addButton()->click();
        LineRow *row = page->linesEditor()->row(1);
        row->productField()->setFocus();
        test_support::typeText(row->productField(), u"o"_s);
        QTRY_VERIFY(row->productField()->popupOpen());
        VERIFY_LOOKS_RIGHT(m_rig->root.get(), u"document-form-"_s + type);
        QWidget *popup = row->productField()->suggestionCompleter()->popup();
        VERIFY_LOOKS_RIGHT(popup, u"document-form-popup-"_s + type);
    }

private:
    // Callers read filled boxes and rows right after this, so it has to return a page whose data
    // has arrived, and the GET route must be registered before the call.
    DocumentFormPage *open(const QString &type)
    {
        return m_rig->pushLoaded(new DocumentFormPage(*m_rig->services, type));
    }

    // Two bytes are enough, because the fixture server gives its set answer without reading a
    // sheet.
    QString sheet() { return test_support::writeFile(m_files, u"lines.xlsx"_s, "PK"); }

    QTemporaryDir m_files;
};

QTEST_MAIN(TestDocumentFormPage)
#include "test_document_form_page.moc"
