/*
 * Checks stock transfers from the plain helper functions up to the list and the form, with a
 * fixture server answering the requests. Nearly all tests share one answer, built by transfers(),
 * whose ids and names are uneven on purpose of the name lookup, the status chips and the available
 * quantities. The list page loads over HTTP and hands over to the form, while some form tests
 * build the form straight from the same data and need no list request. Outcomes are read from the
 * request log, the outbox, the alerts and the depth of the page stack.
 */
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "screenshots.h"
#include "screen_test.h"
#include "typing.h"
#include "platform/app_assets.h"
#include "screens/inventory/order_transfer_pages.h"
#include "services/local_store.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/product_field.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace inventory;
using test_support::awaitTask;
using test_support::choose;

namespace {

// Builds the list answer. Warehouse 2 has a different name in each list, 4 has no name, 9 is in
// neither, and some ids are text. "flags" is raw text placed after companyId: either empty or
// starting with a comma, as in ",'canSend':true".
Json transfers(const char *flags)
{
    QByteArray text = "{'data':{'incoming':[{'id':21,'number':'TR-21','warehouse_id':2,'lines':[{},{},{}],"
                      "'created_at':'2025-03-05T08:00:00Z'}],"
                      "'transfers':[{'id':31,'number':'TR-31','warehouse_id':1,'to_warehouse_id':'3','status':'posted'},"
                      "{'id':32,'number':'TR-32','warehouse_id':9,'to_warehouse_id':2,'status':'pending'},"
                      "{'id':33,'number':'TR-33','warehouse_id':1,'to_warehouse_id':2,'status':'rejected'}],"
                      "'fromWarehouses':[{'id':1,'name':'الرئيسي'},{'id':2,'name':'جدة القديم'}],"
                      "'toWarehouses':[{'id':'2','name':'جدة'},{'id':3,'name':'الدمام'},{'id':4}],"
                      "'products':[{'id':1,'name':'سكر','product_code':'SG','base_unit_code':'KG'}],"
                      "'available':{'1':5},'availableByWarehouse':{'1':{'1':'120'},'2':{}},'companyId':12";
    text += flags;
    text += "}}";
    return j(text.constData());
}

// The spy is created here, so call this right after the page is shown and before anything else
// runs the event loop; a load that has already settled would end in the 10 second timeout.
bool settle(ApiView *view)
{
    QSignalSpy settled(view, &ApiView::settled);
    return settled.wait(10000);
}

} // namespace

class TestTransferPages : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    // The tests put their own bottom page on the stack with replaceAll() before they check its
    // depth.
    void init() { QVERIFY(startRig()); }

    void cleanup() { endRig(); }

    // The later list wins: id 2 is named in both and takes the name from toWarehouses. The text
    // "1" finds the numeric id 1. A listed warehouse without a name gives an empty string, while
    // an unlisted one, 9, gives its id.
    void namesIndexLaterWinsElseTheId()
    {
        const auto names = order_transfer_pages::warehouseNames(transfers("").at("data"));
        QCOMPARE(order_transfer_pages::warehouseName(names, Json(2)), u"جدة"_s);
        QCOMPARE(order_transfer_pages::warehouseName(names, Json("1")), u"الرئيسي"_s);
        QCOMPARE(order_transfer_pages::warehouseName(names, Json(4)), QString());
        QCOMPARE(order_transfer_pages::warehouseName(names, Json(9)), u"9"_s);
    }

    // The warehouses are checked before the lines: with 2 and 2 and no quantity, the answer is
    // about the warehouses. Only a blank quantity drops a line; "abc" passes, so this check does
    // not judge whether the quantity is a number.
    void checksInOrder_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no source") << QString() << u"2"_s << u"1"_s << u"اختر مخزنين مختلفين."_s;
        QTest::newRow("no destination") << u"1"_s << QString() << u"1"_s << u"اختر مخزنين مختلفين."_s;
        QTest::newRow("the same one, even without lines") << u"2"_s << u"2"_s << QString() << u"اختر مخزنين مختلفين."_s;
        QTest::newRow("no line kept") << u"1"_s << u"2"_s << u"  "_s << u"أضف صنفاً واحداً على الأقل."_s;
        QTest::newRow("fine") << u"1"_s << u"2"_s << u"abc"_s << QString();
    }

    void checksInOrder()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, qty);
        QFETCH(QString, expected);
        // One line with a product already chosen, so the quantity alone decides whether the line
        // is kept. No complaint is compared as an empty string.
        QList<DocLine> lines{DocLine()};
        lines[0].product = j("{'id':1}");
        lines[0].qty = qty;
        QCOMPARE(order_transfer_pages::checkTransfer(from, to, lines).value_or(QString()), expected);
    }

    // The create button needs canSend to be the JSON value true; 1 and '1' do not count. The
    // accept and reject buttons depend on the Receive-stock permission instead, so the third row
    // has actions without a create button.
    void listShowsBothSections_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("actions");
        QTest::newRow("canSend true, receiver") << QByteArray(",'canSend':true") << QStringList{u"Receive-stock"_s}
                                                << true << true;
        QTest::newRow("canSend 1, no permission") << QByteArray(",'canSend':1") << QStringList{} << false << false;
        QTest::newRow("canSend '1'") << QByteArray(",'canSend':'1'") << QStringList{u"Receive-stock"_s} << false
                                     << true;
    }

    void listShowsBothSections()
    {
        QFETCH(QByteArray, flags);
        QFETCH(QStringList, permissions);
        QFETCH(bool, create);
        QFETCH(bool, actions);
        signIn(permissions);
        m_rig->fx.server.route("GET", u"/admin/inventory/transfers"_s)
            .reply(FixtureReply::json(transfers(flags.constData())));
        auto *page = new TransfersPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        QCOMPARE(page->createButton() != nullptr, create);
        QVERIFY(page->incomingSection()->isVisibleTo(page));
        QCOMPARE(page->incomingTable()->cellText(0, 1), u"جدة"_s);
        // The count comes from the length of 'lines', here three empty objects, so their content
        // does not matter.
        QCOMPARE(page->incomingTable()->cellText(0, 2), u"3"_s);
        QCOMPARE(page->incomingTable()->trailingCell(0) != nullptr, actions);
        ZvTable *sent = page->sentTable();
        // The id is the text '3' in the transfer and the number 3 in the warehouse list, and must
        // still match.
        QCOMPARE(sent->cellText(0, 2), u"الدمام"_s);
        QCOMPARE(sent->cellText(1, 1), u"9"_s);
        QStringList chips;
        QList<Tone> tones;
        for (int row = 0; row < 3; ++row) {
            QWidget *cell = sent->cell(row, 3);
            // The chip may be the cell itself or sit inside a wrapper, so both are tried.
            auto *chip = qobject_cast<StatusChip *>(cell) ? qobject_cast<StatusChip *>(cell) : cell->findChild<StatusChip *>();
            chips << chip->label();
            tones << chip->tone();
        }
        QCOMPARE(chips, (QStringList{u"مرحّل"_s, u"بانتظار الاستلام"_s, u"مرفوض"_s}));
        // The tone does not follow the status word: the posted transfer has Tone::pending, the
        // pending one Tone::neutral.
        QCOMPARE(tones, (QList<Tone>{Tone::pending, Tone::neutral, Tone::neutral}));
        m_rig->picture(u"transfers"_s);
    }

    // An empty incoming list hides its whole section, while an empty sent list keeps its table and
    // shows a text. The incoming list is wrapped in 'data' here, unlike in transfers().
    void noIncomingNoSection()
    {
        m_rig->fx.server.route("GET", u"/admin/inventory/transfers"_s)
            .reply(FixtureReply::json(j("{'data':{'incoming':{'data':[]},'transfers':[]}}")));
        auto *page = new TransfersPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        QVERIFY(!page->incomingSection()->isVisibleTo(page));
        QCOMPARE(page->sentTable()->emptyText(), u"لم تُرسل تحويلات بعد"_s);
    }

    // "button" is the position within the row's actions, 0 for accept and 1 for reject, so 1 -
    // button is always the other one.
    void acceptAndRejectAreSentAtOnce_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("path");
        QTest::newRow("accept") << 0 << u"/admin/inventory/transfers/21/accept"_s;
        QTest::newRow("reject") << 1 << u"/admin/inventory/transfers/21/reject"_s;
    }

    void acceptAndRejectAreSentAtOnce()
    {
        QFETCH(int, button);
        QFETCH(QString, path);
        signIn({u"Receive-stock"_s});
        m_rig->fx.server.route("GET", u"/admin/inventory/transfers"_s).reply(FixtureReply::json(transfers("")));
        // The 100 ms delay keeps the request under way long enough to see both buttons disabled
        // and to press the second one.
        m_rig->fx.server.route("POST", u"/admin/inventory/transfers/{id}/{act}"_s)
            .reply(FixtureReply::json(j("{'flash':{'success':'تم.'}}")).after(100));
        auto *page = new TransfersPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        const QList<QPushButton *> row = page->incomingTable()->trailingCell(0)->findChildren<QPushButton *>();
        QPushButton *pressed = row.at(button);
        pressed->click();
        // The other change of the same transfer waits too: pressing it sends nothing.
        for (QPushButton *each : row)
            QVERIFY(!each->isEnabled());
        row.at(1 - button)->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", path).size(), 1);
        QVERIFY(m_rig->fx.server.requestsTo("POST", path).first().body.isEmpty());
        // The buttons are looked up again rather than taken from "row", since the table may have
        // been rebuilt after the answer. Transfer 21 is still in the fixture's list, so its row
        // remains and must be usable again.
        QTRY_VERIFY(page->incomingTable()->trailingCell(0)->findChildren<QPushButton *>().at(1 - button)->isEnabled());
        // Counts both actions together, so a second POST to the other path would show up here even
        // though the check on "path" passed.
        int posts = 0;
        for (const FixtureRequest &request : m_rig->fx.server.requests())
            posts += request.method == "POST" && request.path.startsWith(u"/admin/inventory/transfers/") ? 1 : 0;
        QCOMPARE(posts, 1);
    }

    // Goes through the form as a user would, including two refused attempts, and ends with the
    // form closed and the server's success text in an alert.
    void formSendsTheTransfer()
    {
        m_rig->fx.server.route("GET", u"/admin/inventory/transfers"_s)
            .reply(FixtureReply::json(transfers(",'canSend':true")));
        m_rig->fx.server.route("POST", u"/admin/inventory/transfers"_s)
            .reply(FixtureReply::json(j("{'flash':{'success':'أُرسل التحويل.'}}")));
        AlertLog alerts(m_rig->root.get());
        auto *page = new TransfersPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        page->createButton()->click();
        QTRY_COMPARE(m_stack->depth(), 2);
        auto *form = qobject_cast<TransferFormPage *>(m_stack->top());
        QVERIFY(form);
        LineRow *row = form->linesEditor()->row(0);
        // Typing alone does not choose a product: it opens the suggestions, and one has to be
        // picked from the popup.
        row->productField()->setFocus();
        test_support::typeText(row->productField(), u"سكر"_s);
        QTRY_VERIFY(row->productField()->popupOpen());
        row->productField()->pickShown(0);
        // Available quantities follow the source warehouse.
        QCOMPARE(row->availableLabel()->text(), u"المتاح: \u20665\u2069"_s);
        // With no source chosen the label used 'available', 5. Index 0 is warehouse 1, where
        // availableByWarehouse gives 120 for this product.
        choose(form->sourceBox(), 0);
        QCOMPARE(row->availableLabel()->text(), u"المتاح: \u2066120\u2069"_s);
        // Warehouse 2 has an empty entry, so the label is cleared rather than falling back to the
        // general 5.
        choose(form->sourceBox(), 1);
        QCOMPARE(row->availableLabel()->text(), QString());
        // Target index 0 is the text id '2' and the source is the number 2; they must count as the
        // same warehouse. Index 1, chosen next, is warehouse 3, which leaves the missing quantity
        // as the next complaint.
        choose(form->targetBox(), 0);
        form->sendButton()->click();
        QTRY_COMPARE(form->errorText(), u"اختر مخزنين مختلفين."_s);
        choose(form->targetBox(), 1);
        form->sendButton()->click();
        QTRY_COMPARE(form->errorText(), u"أضف صنفاً واحداً على الأقل."_s);
        test_support::typeText(row->qtyEdit(), u"4.5"_s);
        test_support::screenshot(m_rig->root.get(), u"transfer-form"_s);
        form->sendButton()->click();
        // Exactly one POST also shows that the two refused attempts sent nothing.
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/transfers"_s).size(), 1);
        const auto sent = m_rig->fx.server.requestsTo("POST", u"/admin/inventory/transfers"_s).first();
        // Warehouse ids and the quantity go out as text, product_id stays a number, and the unit
        // comes from the product's base_unit_code.
        QCOMPARE(QString::fromStdString(sent.json().dump()),
                 QString::fromStdString(j("{'company_id':12,'from_warehouse_id':'2','to_warehouse_id':'3',"
                                          "'lines':[{'product_id':1,'qty':'4.5','unit_code':'KG'}]}").dump()));
        QTRY_COMPARE(m_stack->depth(), 1);
        QTRY_VERIFY(!alerts.isEmpty());
        QCOMPARE(alerts.last().message, u"أُرسل التحويل."_s);
    }

    // A transfer sent without a connection counts as done for the user: it is stored in the
    // outbox, the form closes and an alert says so.
    void formQueuesOfflineAndCloses()
    {
        auto *form = new TransferFormPage(m_rig->services->data(), transfers("").at("data"));
        // The empty widget is the page the form returns to, which makes depth 1 the sign that it
        // closed.
        m_stack->replaceAll(new QWidget);
        m_stack->push(form);
        AlertLog alerts(m_rig->root.get());
        choose(form->sourceBox(), 0);
        choose(form->targetBox(), 0);
        LineRow *row = form->linesEditor()->row(0);
        row->productField()->setFocus();
        // Lower-case "sg" has to find the product by its code 'SG', where the test above searches
        // by name.
        test_support::typeText(row->productField(), u"sg"_s);
        QTRY_VERIFY(row->productField()->popupOpen());
        row->productField()->pickShown(0);
        test_support::typeText(row->qtyEdit(), u"2"_s);
        m_rig->fx.server.stop();
        form->sendButton()->click();
        QTRY_COMPARE(m_stack->depth(), 1);
        QTRY_VERIFY(!alerts.isEmpty());
        QCOMPARE(alerts.last().message, QString::fromUtf16(TransferFormPage::queuedMessage));
        const auto queued = awaitTask(m_rig->fx.store->pending());
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].label, u"تحويل مخزون"_s);
    }

    // A refusal keeps the form open with the field errors joined line by line; the general message
    // 'x' is not shown when there are field errors.
    void refusalShowsFieldErrors()
    {
        m_rig->fx.server.route("POST", u"/admin/inventory/transfers"_s)
            .reply(FixtureReply::json(j("{'message':'x','errors':{'lines':['الكمية أكبر من المتاح.'],'to':['مخزن مغلق.']}}"), 422));
        auto *form = new TransferFormPage(m_rig->services->data(), transfers("").at("data"));
        m_stack->replaceAll(new QWidget);
        m_stack->push(form);
        choose(form->sourceBox(), 0);
        choose(form->targetBox(), 0);
        LinesEditor *editor = form->linesEditor();
        editor->row(0)->productField()->setFocus();
        test_support::typeText(editor->row(0)->productField(), u"sg"_s);
        QTRY_VERIFY(editor->row(0)->productField()->popupOpen());
        editor->row(0)->productField()->pickShown(0);
        test_support::typeText(editor->row(0)->qtyEdit(), u"2"_s);
        form->sendButton()->click();
        QTRY_COMPARE(form->errorText(), u"الكمية أكبر من المتاح.\nمخزن مغلق."_s);
        // The button has to come back and the entered quantity stay, so the user can correct the
        // transfer and send it again.
        QVERIFY(form->sendButton()->isEnabled());
        QCOMPARE(editor->row(0)->qtyEdit()->text(), u"2"_s);
    }

private:
    // Call it before building a page, whose action buttons depend on the permissions.
    void signIn(const QStringList &permissions) { QVERIFY(m_rig->signInAsDemo(permissions)); }
};

QTEST_MAIN(TestTransferPages)
#include "test_transfer_pages.moc"
