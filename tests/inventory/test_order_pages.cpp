/*
 * Drives the inventory order list and the order details page against a fixture server and checks
 * both what the widgets show and which requests the server recorded. A test sets its routes first,
 * then puts a page on the stack, waits for its view to settle, and only then clicks, types or
 * compares. The rig and the page stack are shared by all tests but started afresh before each data
 * row. Answers come from short JSON texts, many of them deliberately incomplete or of the wrong
 * type, to pin down the fallbacks the pages show.
 */
#include <QScrollBar>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "models/text_format.h"
#include "screenshots.h"
#include "screen_test.h"
#include "typing.h"
#include "platform/app_assets.h"
#include "screens/inventory/order_transfer_pages.h"
#include "services/local_store.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/choice_chips.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_kit.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/reason_dialog.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/table_scroll.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace inventory;
using test_support::awaitTask;
using test_support::choose;

// QTest stores column values in QVariant, so Tone must be a known metatype before addColumn<Tone>
// and QFETCH(Tone, ...) compile.
Q_DECLARE_METATYPE(Tone)

namespace {

// Waits up to ten seconds for the next settled signal and returns false if none comes. The spy
// counts from this call on, so call it right after starting a load: a signal sent earlier is
// missed and the wait runs into its timeout.
bool settle(ApiView *view)
{
    QSignalSpy settled(view, &ApiView::settled);
    return settled.wait(10000);
}

// An order with two lines (the second without "requested_qty") and the given
// members replacing or adding to the defaults.
Json details(const QByteArray &status, const QByteArray &more = {}, const QByteArray &orderMore = {})
{
    // The text is glued together, so a non-empty `more` or `orderMore` must begin with a comma.
    // `orderMore` lands at the end of the order object and `more` at the end of "data". A key
    // given again there counts over the default: details("requested", ",'canAct':1") carries
    // canAct twice and the page sees 1.
    QByteArray text = "{'data':{'order':{'id':7,'number':'ORD-7','status':'" + status
                      + "','warehouse_id':'','representative':{'name':'فهد'},'note':'عاجل','warehouse_note':null,"
                        "'lines':[{'id':11,'product_id':1,'product':{'name':'سكر'},'requested_qty':'5.0','prepared_qty':null},"
                        "{'id':12,'product_id':2,'qty':3,'prepared_qty':'2.5'}]"
                      + orderMore + "},"
                      + "'warehouses':[{'id':4,'name':'الرئيسي'},{'id':5,'name':'جدة'}],'available':{'1':'120','3':9},"
                        "'canAct':true";
    text += more;
    text += "}}";
    return j(text);
}

} // namespace

// Slots come in pairs: a function ending in _data fills the rows, and its namesake runs once for
// each row, with init() before and cleanup() after. Nothing done to a route, page or alert in one
// row may be relied on in the next.
class TestOrderPages : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    // A failed QVERIFY here keeps the test function from running, so the tests can use m_rig and
    // m_stack without checking them.
    void init() { QVERIFY(startOverPlainPage()); }

    void cleanup() { endRig(); }

    // Steps: "next", "previous", or a chip's key; each answer is page `page` of three.
    void queryFollowsChipsAndPages_data()
    {
        // "queries" holds the raw query of each list request in order, the first load included, so
        // a row has one more query than it has steps. "selected" is the key of the chip that must
        // be checked at the end.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArrayList>("queries");
        QTest::addColumn<QString>("selected");
        QTest::newRow("first load: no query") << QStringList{} << QByteArrayList{""} << u"open"_s;
        QTest::newRow("pages of the open orders carry no status")
            << QStringList{u"next"_s, u"next"_s, u"previous"_s} << QByteArrayList{"", "page=2", "page=3", "page=2"}
            << u"open"_s;
        // A change of filter drops the page: from page 3 of the open orders the request is
        // "status=received", not "status=received&page=3".
        QTest::newRow("received from page 3 loads its page 1")
            << QStringList{u"next"_s, u"next"_s, u"received"_s}
            << QByteArrayList{"", "page=2", "page=3", "status=received"} << u"received"_s;
        QTest::newRow("a page keeps the filter")
            << QStringList{u"ready"_s, u"next"_s} << QByteArrayList{"", "status=ready", "status=ready&page=2"}
            << u"ready"_s;
        QTest::newRow("the selected chip again goes back to page 1")
            << QStringList{u"rejected"_s, u"next"_s, u"rejected"_s}
            << QByteArrayList{"", "status=rejected", "status=rejected&page=2", "status=rejected"} << u"rejected"_s;
        // The open filter is the default and is expressed by leaving the status out, so going back
        // to it from "status=requested&page=2" sends an empty query.
        QTest::newRow("open again sends no status")
            << QStringList{u"requested"_s, u"next"_s, u"open"_s}
            << QByteArrayList{"", "status=requested", "status=requested&page=2", ""} << u"open"_s;
    }

    void queryFollowsChipsAndPages()
    {
        QFETCH(QStringList, steps);
        QFETCH(QByteArrayList, queries);
        QFETCH(QString, selected);
        // Answers whatever page was asked for, so the pager moves as it would with real data.
        // Without a "page" item the value is an empty text, toInt() gives 0, and max() makes it
        // page 1. The status is not looked at, since the test compares only what was sent.
        m_rig->fx.server.route("GET", u"/admin/inventory/orders"_s).handle([](const FixtureRequest &request) {
            const QUrlQuery query(QString::fromLatin1(request.rawQuery));
            const int page = std::max(1, query.queryItemValue(u"page"_s).toInt());
            Json body = j("{'data':{'orders':{'data':[{'id':1,'number':'ORD-1','status':'requested'}],'last_page':3},"
                          "'counts':{'requested':4,'ready':'2'}}}");
            body["data"]["orders"]["current_page"] = page;
            return FixtureReply::json(body);
        });
        auto *page = new OrdersPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        for (const QString &step : steps) {
            if (step == u"next"_s)
                page->pager()->nextButton()->click();
            else if (step == u"previous"_s)
                page->pager()->previousButton()->click();
            else
                page->chips()->button(step)->click();
            // Each step waits for its own load, so the next click starts from the page just
            // answered and the server sees exactly one request per step.
            QVERIFY(settle(page->view()));
        }
        const auto sent = m_rig->fx.server.requestsTo("GET", u"/admin/inventory/orders"_s);
        QByteArrayList raw;
        for (const FixtureRequest &request : sent)
            raw << request.rawQuery;
        // Compares the whole history rather than the last request, so a superfluous load or a
        // wrong order fails too.
        QCOMPARE(raw, queries);
        QCOMPARE(page->chips()->selected(), selected);
        QVERIFY(page->chips()->button(selected)->isChecked());
        // The pager and the page each hold a page number; after any mix of steps the two must
        // agree.
        QCOMPARE(page->pager()->page(), page->page());
    }

    // Counts are decoration on the chips: a number or a numeric text is shown, while a missing
    // object, a wrong type or a null entry reads as 0 and must not keep the list from loading.
    void chipsShowTheCounts_data()
    {
        QTest::addColumn<QByteArray>("counts");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("ready");
        QTest::newRow("numbers and text") << QByteArray(",'counts':{'requested':4,'ready':'12'}") << u"مطلوبة (4)"_s
                                          << u"جاهزة (12)"_s;
        QTest::newRow("missing") << QByteArray() << u"مطلوبة (0)"_s << u"جاهزة (0)"_s;
        QTest::newRow("a text instead of the object") << QByteArray(",'counts':'x'") << u"مطلوبة (0)"_s
                                                      << u"جاهزة (0)"_s;
        QTest::newRow("one entry null") << QByteArray(",'counts':{'requested':null,'ready':0}") << u"مطلوبة (0)"_s
                                        << u"جاهزة (0)"_s;
    }

    void chipsShowTheCounts()
    {
        QFETCH(QByteArray, counts);
        QFETCH(QString, requested);
        QFETCH(QString, ready);
        // Here "orders" is a bare empty list with no page numbers, which must give the empty text
        // and no pager.
        m_rig->fx.server.route("GET", u"/admin/inventory/orders"_s)
            .reply(FixtureReply::json(j("{'data':{'orders':[]" + counts + "}}")));
        auto *page = new OrdersPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        QStringList labels;
        for (QPushButton *button : page->chips()->buttons())
            labels << button->text();
        // Fixes the order of the chips as well as their texts. Only the second and third carry a
        // count; the open, received and rejected chips have none.
        QCOMPARE(labels, (QStringList{u"المفتوحة"_s, requested, ready, u"مستلمة"_s, u"مرفوضة"_s}));
        QCOMPARE(page->table()->emptyLabel()->text(), u"لا توجد طلبيات في هذه الحالة"_s);
        // isVisibleTo(page) asks whether the pager would show if the page did, so the result does
        // not depend on the window being on screen.
        QVERIFY(!page->pager()->isVisibleTo(page));
    }

    // Each row is a fragment of one order's JSON, followed by the expected cells: representative,
    // number of lines, status chip with its tone, and date. A dash stands for a representative
    // that is missing or malformed.
    void rowsShowStatusAndFallbacks_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("representative");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("status");
        QTest::addColumn<Tone>("tone");
        QTest::addColumn<QString>("date");
        // Both dates are given and differ, so the expected 2025-03-05 proves that requested_at
        // wins over created_at.
        QTest::newRow("requested")
            << QByteArray("'status':'requested','representative':{'name':'فهد'},'lines':[{},{}],"
                          "'requested_at':'2025-03-05T08:00:00Z','created_at':'2025-03-01T08:00:00Z'")
            << u"فهد"_s << u"2"_s << u"مطلوبة"_s << Tone::pending << u"2025-03-05"_s;
        QTest::newRow("preparing, date from created_at")
            << QByteArray("'status':'preparing','created_at':'2025-03-01T08:00:00Z'") << u"—"_s << u"0"_s
            << u"قيد التجهيز"_s << Tone::pending << u"2025-03-01"_s;
        QTest::newRow("requested_at null, date from created_at")
            << QByteArray("'status':'preparing','requested_at':null,'created_at':'2025-03-02T08:00:00Z'") << u"—"_s
            << u"0"_s << u"قيد التجهيز"_s << Tone::pending << u"2025-03-02"_s;
        // The representative is a text instead of an object, so no name can be read from it and
        // the dash appears. With neither date given, the date stays empty.
        QTest::newRow("ready") << QByteArray("'status':'ready','representative':'نص'") << u"—"_s << u"0"_s
                               << u"جاهزة للاستلام"_s << Tone::positive << QString();
        // "lines" is an object with one member, not a list; it must count as 0 lines, not 1.
        QTest::newRow("received") << QByteArray("'status':'received','lines':{'a':1}") << u"—"_s << u"0"_s
                                  << u"تم الاستلام"_s << Tone::neutral << QString();
        QTest::newRow("rejected") << QByteArray("'status':'rejected'") << u"—"_s << u"0"_s << u"مرفوضة"_s
                                  << Tone::critical << QString();
        QTest::newRow("cancelled") << QByteArray("'status':'cancelled'") << u"—"_s << u"0"_s << u"ملغاة"_s
                                   << Tone::critical << QString();
        // A status the page does not know is shown as it came, in the critical tone, so that it
        // stands out instead of vanishing.
        QTest::newRow("unknown: raw, critical") << QByteArray("'status':'on_hold'") << u"—"_s << u"0"_s
                                                << u"on_hold"_s << Tone::critical << QString();
    }

    void rowsShowStatusAndFallbacks()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, representative);
        QFETCH(QString, lines);
        QFETCH(QString, status);
        QFETCH(Tone, tone);
        QFETCH(QString, date);
        m_rig->fx.server.route("GET", u"/admin/inventory/orders"_s)
            .reply(FixtureReply::json(j("{'data':{'orders':{'data':[{'id':1,'number':'ORD-1'," + row + "}]}}}")));
        auto *page = new OrdersPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        QCOMPARE(page->table()->cellText(0, 1), representative);
        QCOMPARE(page->table()->cellText(0, 2), lines);
        auto *chip = qobject_cast<StatusChip *>(page->table()->cell(0, 3));
        QVERIFY(chip);
        QCOMPARE(chip->label(), status);
        QCOMPARE(chip->tone(), tone);
        // The expected date passes through the same ltr() helper as the cell, because the
        // comparison is with the cell's text as shown, including whatever ltr() does for an empty
        // date.
        QCOMPARE(page->table()->cellText(0, 4), text_format::ltr(date));
    }

    // An "opened" of -1 means that the click must do nothing. Whole numbers are accepted as a
    // number or as plain digits; '+7' is refused although a lenient conversion would read it as 7,
    // and 2.5 must not be cut to 2.
    void aRowOpensItsOrderOnlyWithAnIntegerId_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<qint64>("opened");
        QTest::newRow("a number") << QByteArray("7") << qint64(7);
        QTest::newRow("integer text") << QByteArray("'8'") << qint64(8);
        QTest::newRow("letters") << QByteArray("'x7'") << qint64(-1);
        QTest::newRow("a sign") << QByteArray("'+7'") << qint64(-1);
        QTest::newRow("a fraction") << QByteArray("2.5") << qint64(-1);
        QTest::newRow("null") << QByteArray("null") << qint64(-1);
    }

    void aRowOpensItsOrderOnlyWithAnIntegerId()
    {
        QFETCH(QByteArray, id);
        QFETCH(qint64, opened);
        // The rows come as a bare list here, while other tests wrap them in an object under
        // "data"; the page has to read both shapes.
        m_rig->fx.server.route("GET", u"/admin/inventory/orders"_s)
            .reply(FixtureReply::json(j("{'data':{'orders':[{'id':" + id + ",'number':'ORD-1','status':'ready'}]}}")));
        // The details answer carries id 7 whatever was asked for, so the checks below rely on the
        // page's orderId() and on the requested path, not on the answer's content.
        m_rig->fx.server.route("GET", u"/admin/inventory/orders/{id}"_s).reply(FixtureReply::json(details("ready")));
        auto *page = new OrdersPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        // The click goes to the line widget, at the middle of its second cell, so opening is
        // tested through the row itself and not through a method call.
        QTest::mouseClick(page->table()->line(0), Qt::LeftButton, {}, page->table()->cellRect(0, 1).center());
        // For an unusable id both signs of opening are ruled out: no request goes out in a short
        // wait, and the list is still the only page on the stack.
        if (opened < 0) {
            QVERIFY(m_rig->noRequestWithin(50));
            QCOMPARE(m_stack->depth(), 1);
            return;
        }
        QTRY_COMPARE(m_stack->depth(), 2);
        // From here to the end of the function `details` is the opened page and hides the helper
        // of that name used above.
        auto *details = qobject_cast<OrderDetailsPage *>(m_stack->top());
        QVERIFY(details);
        QCOMPARE(details->orderId(), opened);
        QCOMPARE(details->title(), u"طلبية مندوب"_s);
        QVERIFY(settle(details->view()));
        QCOMPARE(m_rig->fx.server.lastRequest().path, u"/admin/inventory/orders/"_s + QString::number(opened));
    }

    // "more" replaces the offered warehouses and "orderMore" the order's own warehouse_id. By
    // default two warehouses are offered and the id is an empty text, so nothing is chosen unless
    // a row changes one of them. "chosen" is the id the page would send, "shown" the text in the
    // box.
    void theWarehouseIsPreselected_data()
    {
        QTest::addColumn<QByteArray>("more");
        QTest::addColumn<QByteArray>("orderMore");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the order's own among several") << QByteArray() << QByteArray(",'warehouse_id':5") << u"5"_s
                                                       << u"جدة"_s;
        // With a single warehouse there is nothing to decide, so it is taken at once: id 9 is
        // chosen although the order names none.
        QTest::newRow("none set, the only warehouse")
            << QByteArray(",'warehouses':[{'id':9,'name':'الوحيد'}]") << QByteArray() << u"9"_s << u"الوحيد"_s;
        QTest::newRow("none set, several: no choice") << QByteArray() << QByteArray() << QString() << QString();
        QTest::newRow("none set, no warehouses") << QByteArray(",'warehouses':'x'") << QByteArray() << QString()
                                                 << QString();
        // Warehouse 31 is not among 4 and 5. It stays chosen and the box shows the bare id, as
        // there is no name to show; the order's warehouse is not silently swapped for another.
        QTest::newRow("the order's own, not offered: by its id")
            << QByteArray() << QByteArray(",'warehouse_id':'31'") << u"31"_s << u"31"_s;
    }

    void theWarehouseIsPreselected()
    {
        QFETCH(QByteArray, more);
        QFETCH(QByteArray, orderMore);
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        m_rig->fx.server.route("GET", u"/admin/inventory/orders/7"_s)
            .reply(FixtureReply::json(details("requested", more, orderMore)));
        m_rig->fx.server.route("POST", u"/admin/inventory/orders/7/{action}"_s).reply(FixtureReply::json(j("{}")));
        AlertLog alerts(m_rig->root.get());
        auto *page = open(7);
        QCOMPARE(page->preparingWarehouse(), chosen);
        QCOMPARE(page->warehouseBox()->currentText(), shown);
        // Both buttons depend on a warehouse, so both run through the same two outcomes on the
        // same page.
        for (QPushButton *button : {page->prepareButton(), page->readyButton()}) {
            // In the second round the first button's action may still be running, and the buttons
            // are disabled meanwhile; a click on a disabled button would do nothing.
            QTRY_VERIFY(button->isEnabled());
            const int before = m_rig->fx.server.requestCount();
            const QString path = u"/admin/inventory/orders/7/"_s + (button == page->readyButton() ? u"ready"_s : u"prepare"_s);
            button->click();
            // Without a warehouse the press must end in a warning on the page. The request count
            // is compared with the one taken before the click, which also catches a request sent
            // before the alert appeared.
            if (chosen.isEmpty()) {
                QTRY_VERIFY(!alerts.isEmpty());
                QCOMPARE(alerts.last().message, u"اختر المخزن أولاً."_s);
                QCOMPARE(alerts.last().kind, AlertKind::warning);
                QVERIFY(m_rig->noRequestWithin(30));
                QCOMPARE(m_rig->fx.server.requestCount(), before);
            } else {
                QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", path).size(), 1);
                const Json sent = m_rig->fx.server.requestsTo("POST", path).first().json();
                // Comparing the dumped JSON checks the type too: the id must go out as the text
                // "5", and a number 5 would fail, even when the order gave it as a number.
                QCOMPARE(QString::fromStdString(sent.value("warehouse_id", Json()).dump()),
                         QString::fromStdString(Json(chosen.toStdString()).dump()));
            }
            // Without this the first button's alert would satisfy the check for the second one.
            alerts.entries.clear();
        }
    }

    // The order says warehouse 4 in both answers. If the reload applied the preselection again,
    // the user's 5 would fall back to 4.
    void aChosenWarehouseStaysAcrossReloads()
    {
        m_rig->fx.server.route("GET", u"/admin/inventory/orders/7"_s)
            .reply(FixtureReply::json(details("requested", {}, ",'warehouse_id':4")));
        auto *page = open(7);
        QCOMPARE(page->warehouseBox()->currentText(), u"الرئيسي"_s);
        choose(page->warehouseBox(), 1);
        page->view()->reload();
        QVERIFY(settle(page->view()));
        QCOMPARE(page->preparingWarehouse(), u"5"_s);
        QCOMPARE(page->warehouseBox()->currentText(), u"جدة"_s);
    }

    // "form" covers the preparation card and the editable quantities, "prepare" the start button.
    // The form needs two things together: a status of requested or preparing, and a canAct that is
    // the boolean true. 1 and '1' do not count, so a loosely typed answer never opens the actions.
    void whatIsOfferedFollowsStatusAndCanAct_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("canAct");
        QTest::addColumn<bool>("form");
        QTest::addColumn<bool>("prepare");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<Tone>("tone");
        QTest::newRow("requested: all three") << QByteArray("requested") << QByteArray("true") << true << true
                                              << u"مطلوبة"_s << Tone::pending;
        QTest::newRow("preparing: no start") << QByteArray("preparing") << QByteArray("true") << true << false
                                             << u"قيد التجهيز"_s << Tone::pending;
        QTest::newRow("canAct false") << QByteArray("requested") << QByteArray("false") << false << false
                                      << u"مطلوبة"_s << Tone::pending;
        QTest::newRow("canAct 1 is not true") << QByteArray("requested") << QByteArray("1") << false << false
                                              << u"مطلوبة"_s << Tone::pending;
        QTest::newRow("canAct '1' is not true") << QByteArray("preparing") << QByteArray("'1'") << false << false
                                                << u"قيد التجهيز"_s << Tone::pending;
        QTest::newRow("ready offers nothing") << QByteArray("ready") << QByteArray("true") << false << false
                                              << u"جاهزة للاستلام"_s << Tone::positive;
        QTest::newRow("rejected offers nothing") << QByteArray("rejected") << QByteArray("true") << false << false
                                                 << u"مرفوضة"_s << Tone::critical;
        QTest::newRow("unknown: raw, critical, nothing") << QByteArray("on_hold") << QByteArray("true") << false
                                                         << false << u"on_hold"_s << Tone::critical;
    }

    void whatIsOfferedFollowsStatusAndCanAct()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, canAct);
        QFETCH(bool, form);
        QFETCH(bool, prepare);
        QFETCH(QString, chip);
        QFETCH(Tone, tone);
        m_rig->fx.server.route("GET", u"/admin/inventory/orders/7"_s)
            .reply(FixtureReply::json(details(status, ",'canAct':" + canAct)));
        auto *page = open(7);
        QCOMPARE(page->statusChip()->label(), chip);
        QCOMPARE(page->statusChip()->tone(), tone);
        QCOMPARE(page->preparationCard()->isVisibleTo(page), form);
        QCOMPARE(page->prepareButton()->isVisibleTo(page), prepare);
        // The type of the cell tells the mode: column 3 holds a line edit while the order can be
        // prepared and a plain text otherwise, so the cast gives null in the second case.
        auto *first = qobject_cast<QLineEdit *>(page->table()->cell(0, 3));
        auto *second = qobject_cast<QLineEdit *>(page->table()->cell(1, 3));
        QCOMPARE(first != nullptr, form);
        QCOMPARE(second != nullptr, form);
        if (form) {
            // The prepared quantities start at the requested ones.
            QCOMPARE(first->text(), u"5"_s);
            // This line has no requested_qty, so the start value comes from its qty, 3. Its
            // prepared_qty of 2.5 is not used while the line is editable.
            QCOMPARE(second->text(), u"3"_s);
        } else {
            // Read-only lines show what was prepared: null becomes 0, and '2.5' stays 2.5.
            QCOMPARE(page->table()->cellText(0, 3), u"0"_s);
            QCOMPARE(page->table()->cellText(1, 3), u"2.5"_s);
        }
        // The card and the other columns whatever the status.
        QCOMPARE(qobject_cast<ElidedLabel *>(page->table()->cell(0, 0))->text(), u"سكر"_s);
        // The second line has no product object, so its name is made up from product_id 2.
        QCOMPARE(qobject_cast<ElidedLabel *>(page->table()->cell(1, 0))->text(), u"صنف 2"_s);
        QCOMPARE(page->table()->cellText(1, 1), u"3"_s);
        // Available stock is looked up by product id, not by line id: product 1 has '120', product
        // 2 has no entry and shows 0, and the entry for product 3 belongs to no line.
        QCOMPARE(page->table()->cellText(0, 2), u"120"_s);
        QCOMPARE(page->table()->cellText(1, 2), u"0"_s);
        const auto rows = page->findChildren<InfoRow *>();
        QCOMPARE(rows.size(), 3);
        // The three rows are the representative, the order's note and the warehouse note; the last
        // is null in the answer and shows a dash.
        QCOMPARE(rows[0]->shownValue(), u"فهد"_s);
        QCOMPARE(rows[1]->shownValue(), u"عاجل"_s);
        QCOMPARE(rows[2]->shownValue(), u"—"_s);
        if (status == "preparing" && form) {
            m_rig->picture(u"order-preparing"_s);
            test_support::screenshot(page->preparationCard(), u"order-preparation-card"_s);
        }
    }

    // An empty "typed" leaves the form as loaded, and "reason" matters only for the reject row.
    // "body" is the complete JSON expected, so an extra member fails as much as a missing one.
    void actionsSendTheirBodies_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("start") << u"prepare"_s << QString() << QString() << u"prepare"_s
                               << QByteArray("{'warehouse_id':'4'}");
        // "prepared" is keyed by the order line's id, 11 and 12, not by product, and its values
        // are texts. The loaded '5.0' goes out as '5', just as the field shows it.
        QTest::newRow("ready, lines untouched: their requested texts")
            << u"ready"_s << QString() << QString() << u"ready"_s
            << QByteArray("{'warehouse_id':'4','prepared':{'11':'5','12':'3'},'note':''}");
        // Typed input is passed on unchanged: '2.50' keeps its final zero and the note keeps its
        // outer blanks, unlike the reject reason, which is trimmed.
        QTest::newRow("ready, typed line and note as typed")
            << u"ready"_s << u"2.50"_s << QString() << u"ready"_s
            << QByteArray("{'warehouse_id':'4','prepared':{'11':'5','12':'2.50'},'note':' حتى الظهر '}");
        QTest::newRow("reject: the trimmed reason, no warehouse")
            << u"reject"_s << QString() << u"  نفد المخزون \n"_s << u"reject"_s
            << QByteArray("{'reason':'نفد المخزون'}");
    }

    void actionsSendTheirBodies()
    {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        QFETCH(QString, action);
        QFETCH(QByteArray, body);
        // The reject row loads an order with no warehouse and two on offer, so none is chosen.
        // That shows rejecting does not ask for one, as the other two actions do.
        m_rig->fx.server.route("GET", u"/admin/inventory/orders/7"_s)
            .reply(FixtureReply::json(details("requested", {}, button == u"reject"_s ? "" : ",'warehouse_id':4")));
        m_rig->fx.server.route("POST", u"/admin/inventory/orders/7/{action}"_s)
            .reply(FixtureReply::json(j("{'flash':{'success':'تم.'}}")));
        auto *page = open(7);
        if (!typed.isEmpty()) {
            auto *second = qobject_cast<QLineEdit *>(page->table()->cell(1, 3));
            // The field starts at "3" and typing adds to what is there, so it has to be emptied
            // first.
            second->clear();
            test_support::typeText(second, typed);
            test_support::typeText(page->noteField(), u" حتى الظهر "_s);
        }
        if (button == u"prepare"_s)
            page->prepareButton()->click();
        else if (button == u"ready"_s)
            page->readyButton()->click();
        else {
            // Pressing reject only opens the reason dialog; the request goes out after the dialog
            // is confirmed.
            page->rejectButton()->click();
            QTRY_COMPARE(ReasonDialog::openIn(page).size(), 1);
            ReasonDialog *dialog = ReasonDialog::openIn(page).first();
            QCOMPARE(dialog->title(), u"سبب الرفض"_s);
            QCOMPARE(dialog->field()->placeholderText(), QString::fromUtf16(OrderDetailsPage::rejectHint));
            QCOMPARE(dialog->confirmButton()->text(), u"رفض"_s);
            dialog->field()->setPlainText(reason);
            dialog->confirmButton()->click();
        }
        const QString path = u"/admin/inventory/orders/7/"_s + action;
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", path).size(), 1);
        QCOMPARE(QString::fromStdString(m_rig->fx.server.requestsTo("POST", path).first().json().dump()),
                 QString::fromStdString(j(body).dump()));
    }

    // A table builds its lines only as they come into view: an order longer
    // than the screen, marked ready untouched, still sends every line.
    void aLongOrderSendsEveryLineItsRequestedQuantity()
    {
        Json answer = details("requested", {}, ",'warehouse_id':4");
        Json lines = Json::array();
        Json expected = Json::object();
        for (int i = 1; i <= 30; ++i) {
            Json line = {{"id", 100 + i}, {"product_id", i}, {"product", {{"name", "صنف طويل"}}}};
            if (i % 3 == 0)
                line["qty"] = i;
            else
                line["requested_qty"] = std::to_string(i) + ".0";
            lines.push_back(line);
            expected[std::to_string(100 + i)] = std::to_string(i);
        }
        answer["data"]["order"]["lines"] = lines;
        m_rig->fx.server.route("GET", u"/admin/inventory/orders/7"_s).reply(FixtureReply::json(answer));
        m_rig->fx.server.route("POST", u"/admin/inventory/orders/7/ready"_s).reply(FixtureReply::json(j("{}")));
        auto *page = open(7);
        QVERIFY(m_rig->settle());
        // The precondition of the test: if all 30 lines were built, reading the quantities from
        // the line edits would pass as well and nothing would be proved.
        QVERIFY(page->table()->builtLineCount() < 30);
        page->readyButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/orders/7/ready"_s).size(), 1);
        const Json sent = m_rig->fx.server.requestsTo("POST", u"/admin/inventory/orders/7/ready"_s).first().json();
        // The empty default turns a missing "prepared" into null, so it shows up as a failed
        // comparison.
        QCOMPARE(QString::fromStdString(sent.value("prepared", Json()).dump()), QString::fromStdString(expected.dump()));
    }

    // Four ways to leave the dialog without a usable reason. In the last three a proper reason is
    // typed first, so it is the way of leaving, and not an empty field, that must hold the request
    // back.
    void noReasonSendsNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("blank") << u"blank"_s;
        QTest::newRow("cancelled") << u"cancel"_s;
        QTest::newRow("dismissed") << u"dismiss"_s;
        QTest::newRow("the page closed meanwhile") << u"close"_s;
    }

    void noReasonSendsNothing()
    {
        QFETCH(QString, how);
        m_rig->fx.server.route("GET", u"/admin/inventory/orders/7"_s).reply(FixtureReply::json(details("preparing")));
        m_rig->fx.server.route("POST", u"/admin/inventory/orders/7/reject"_s).reply(FixtureReply::json(j("{}")));
        // Both pointers are QPointer because the "close" row deletes the page while the test still
        // holds it; they turn null instead of dangling.
        QPointer<OrderDetailsPage> page = open(7);
        page->rejectButton()->click();
        QTRY_COMPARE(ReasonDialog::openIn(page).size(), 1);
        QPointer<ReasonDialog> dialog = ReasonDialog::openIn(page).first();
        // The other actions are locked while the dialog is open, so the order cannot be marked
        // ready and rejected at once.
        QVERIFY(!page->readyButton()->isEnabled());
        if (how == u"blank"_s) {
            // Blanks and a line break trim to nothing, so confirming them counts as giving no
            // reason.
            dialog->field()->setPlainText(u"  \n "_s);
            dialog->confirmButton()->click();
        } else if (how == u"cancel"_s) {
            dialog->field()->setPlainText(u"سبب"_s);
            dialog->cancelButton()->click();
        } else if (how == u"dismiss"_s) {
            dialog->field()->setPlainText(u"سبب"_s);
            QTest::keyClick(OverlayLayer::of(page)->routes().last(), Qt::Key_Escape);
        } else {
            dialog->field()->setPlainText(u"سبب"_s);
            page->backButton()->click();
            QTRY_VERIFY(!page);
            // The dialog may or may not be gone along with its page. If it is still there,
            // confirming it must not send a rejection on behalf of the closed page.
            if (dialog)
                dialog->confirmButton()->click();
        }
        QTRY_VERIFY(!dialog || dialog->isAnswered());
        QVERIFY(m_rig->noRequestWithin(50, "POST", u"/admin/inventory/orders/7/reject"_s));
        // The wait above covers only a short span; this looks at the whole history, so an earlier
        // request is found too.
        QCOMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/orders/7/reject"_s).size(), 0);
        // The buttons come back once the page has taken the answer in.
        if (page)
            QTRY_VERIFY_WITH_TIMEOUT(page && page->readyButton()->isEnabled(), 10000);
    }

    // The page keeps its place when an action's answer reloads it: the buttons
    // pressed at the bottom of a long order stay in view.
    void anActionKeepsTheScrollPosition_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("after");   // the status the reload answers
        QTest::newRow("start") << u"prepare"_s << QByteArray("preparing");
        // The reload answers "preparing" and not "ready": a ready order offers no actions, and the
        // ready button checked at the end would be gone.
        QTest::newRow("ready") << u"ready"_s << QByteArray("preparing");
    }

    void anActionKeepsTheScrollPosition()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, after);
        const auto longOrder = [](const QByteArray &status) {
            Json answer = details(status, {}, ",'warehouse_id':4");
            Json lines = Json::array();
            for (int i = 1; i <= 30; ++i)
                lines.push_back({{"id", 100 + i}, {"product_id", i}, {"product", {{"name", "صنف"}}}, {"requested_qty", i}});
            answer["data"]["order"]["lines"] = lines;
            return answer;
        };
        m_rig->fx.server.route("GET", u"/admin/inventory/orders/7"_s).reply(FixtureReply::json(longOrder("requested")));
        // The details route is swapped at the moment the action arrives, so loads before it see
        // "requested" and the reload after it sees the new status. `longOrder` and `after` are
        // captured by value because the handler runs later, from the event loop.
        m_rig->fx.server.route("POST", u"/admin/inventory/orders/7/{action}"_s).handle([this, longOrder, after](const FixtureRequest &) {
            m_rig->fx.server.route("GET", u"/admin/inventory/orders/7"_s).reply(FixtureReply::json(longOrder(after)));
            return FixtureReply::json(j("{'flash':{'success':'تم.'}}"));
        });
        auto *page = open(7);
        QVERIFY(m_rig->settle());
        QScrollBar *bar = page->scrollBody()->verticalScrollBar();
        // Waits until the layout has grown enough to scroll; with a short range the position could
        // not be seen to change.
        QTRY_VERIFY(bar->maximum() > 200);
        bar->setValue(bar->maximum());
        const int scrolled = bar->value();
        QPushButton *button = action == u"prepare"_s ? page->prepareButton() : page->readyButton();
        // The button must be in view before the press, or finding it in view afterwards would say
        // nothing about the scroll position.
        QVERIFY(!table_scroll::visibleRect(button).isEmpty());
        const qsizetype loads = m_rig->fx.server.requestsTo("GET", u"/admin/inventory/orders/7"_s).size();
        // Connected before the click, because the reload may finish inside one of the waits below.
        // The settle() helper would start listening too late here; the check further down accepts
        // a signal already recorded or waits for one.
        QSignalSpy settled(page->view(), &ApiView::settled);
        // A widget gets keyboard focus only in the active window. Without activation the click
        // would not move the focus, and any scrolling caused by focus changes would go untested.
        page->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page->window()));
        // A press as the user's: the button takes the focus first.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/inventory/orders/7/"_s + action).size(), 1);
        QTRY_VERIFY(m_rig->fx.server.requestsTo("GET", u"/admin/inventory/orders/7"_s).size() > loads);
        QVERIFY(!settled.isEmpty() || settled.wait(10000));
        QTRY_VERIFY(page->readyButton()->isEnabled());
        // Lets layout and scroll events still in the queue take effect, so that a late jump is
        // caught by the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), scrolled);
        // The ready button is checked in both rows, since the start button is no longer offered
        // once the order is being prepared.
        QVERIFY(!table_scroll::visibleRect(page->readyButton()).isEmpty());
    }

    void typedValuesSurviveAReload()
    {
        m_rig->fx.server.route("GET", u"/admin/inventory/orders/7"_s).reply(FixtureReply::json(details("requested")));
        auto *page = open(7);
        auto *second = qobject_cast<QLineEdit *>(page->table()->cell(1, 3));
        second->clear();
        test_support::typeText(second, u"1.5"_s);
        test_support::typeText(page->noteField(), u"ملاحظة"_s);
        choose(page->warehouseBox(), 1);
        // The answer changes (a reload after a change elsewhere rebuilds the lines).
        m_rig->fx.server.route("GET", u"/admin/inventory/orders/7"_s)
            .reply(FixtureReply::json(details("preparing", ",'available':{'1':'7'}")));
        page->view()->reload();
        QVERIFY(settle(page->view()));
        // The stock of 7 proves that the second answer was taken in; only then do the kept values
        // below mean anything.
        QCOMPARE(page->table()->cellText(0, 2), u"7"_s);
        QCOMPARE(qobject_cast<QLineEdit *>(page->table()->cell(0, 3))->text(), u"5"_s);
        // The cell is looked up again because `second` may point to an edit that the reload has
        // replaced.
        QCOMPARE(qobject_cast<QLineEdit *>(page->table()->cell(1, 3))->text(), u"1.5"_s);
        QCOMPARE(page->noteField()->text(), u"ملاحظة"_s);
        QCOMPARE(page->preparingWarehouse(), u"5"_s);
        QCOMPARE(page->warehouseBox()->currentText(), u"جدة"_s);
        QVERIFY(!page->prepareButton()->isVisibleTo(page));
    }

    // Both rows press the ready button: one meets a server that refuses, the other a server that
    // is gone. In both the user must be told and keep the typed input.
    void refusedOrQueuedActionLeavesThePage_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("message");
        QTest::addColumn<AlertKind>("kind");
        QTest::newRow("refused: the server's message") << false << u"الكمية المجهزة أكبر من المتاح."_s
                                                       << AlertKind(AlertKind::error);
        // The expected text is built with the form kit's own function from the action's name, so
        // the row checks which message is chosen, not its wording.
        QTest::newRow("offline: queued") << true << form_kit::actionQueuedMessage(u"تجهيز طلبية"_s)
                                         << AlertKind(AlertKind::offline);
    }

    void refusedOrQueuedActionLeavesThePage()
    {
        QFETCH(bool, offline);
        QFETCH(QString, message);
        QFETCH(AlertKind, kind);
        m_rig->fx.server.route("GET", u"/admin/inventory/orders/7"_s)
            .reply(FixtureReply::json(details("requested", {}, ",'warehouse_id':4")));
        // The refusal is held back for a moment, so the action is still running when the buttons
        // are checked.
        m_rig->fx.server.route("POST", u"/admin/inventory/orders/7/ready"_s)
            .reply(FixtureReply::json(j("{'message':'الكمية المجهزة أكبر من المتاح.'}"), 422).after(150));
        AlertLog alerts(m_rig->root.get());
        auto *page = open(7);
        // Typed behind the loaded "5", the "0" makes "50". This differs from the start value, so
        // the check at the end can tell kept input from a field that was filled again.
        test_support::typeText(qobject_cast<QLineEdit *>(page->table()->cell(0, 3)), u"0"_s);
        // The server is stopped only now, because the page needed it to load.
        if (offline)
            m_rig->fx.server.stop();
        page->readyButton()->click();
        // Nothing can be sent twice while it runs.
        QVERIFY(!page->readyButton()->isEnabled());
        QVERIFY(!page->rejectButton()->isEnabled());
        QTRY_VERIFY(!alerts.isEmpty());
        QCOMPARE(alerts.last().message, message);
        QCOMPARE(alerts.last().kind, kind);
        QTRY_VERIFY(page->readyButton()->isEnabled());
        QCOMPARE(m_stack->top(), page);
        QCOMPARE(qobject_cast<QLineEdit *>(page->table()->cell(0, 3))->text(), u"50"_s);
        if (offline) {
            // Offline the action is not lost: the local store must hold exactly one pending
            // request, for this order's ready path.
            const auto queued = awaitTask(m_rig->fx.store->pending());
            QCOMPARE(queued.size(), 1);
            QCOMPARE(queued[0].path, u"/admin/inventory/orders/7/ready"_s);
        }
    }

    // Takes a picture of a filled list. The answer names two pages, which is what makes the pager
    // appear.
    void ordersListLooksRight()
    {
        m_rig->fx.server.route("GET", u"/admin/inventory/orders"_s)
            .reply(FixtureReply::json(j("{'data':{'counts':{'requested':3,'ready':1},'orders':{'current_page':1,'last_page':2,'data':["
                                        "{'id':1,'number':'ORD-2025-0101','representative':{'name':'فهد القحطاني'},'lines':[{},{},{}],'status':'requested','requested_at':'2025-03-05T08:00:00Z'},"
                                        "{'id':2,'number':'ORD-2025-0102','representative':{'name':'ماجد الدوسري'},'lines':[{}],'status':'preparing','created_at':'2025-03-04T08:00:00Z'},"
                                        "{'id':3,'number':'ORD-2025-0103','representative':{'name':'سالم العتيبي'},'lines':[{},{}],'status':'ready','requested_at':'2025-03-03T08:00:00Z'}]}}}")));
        auto *page = new OrdersPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        QVERIFY(page->pager()->isVisibleTo(page));
        QCOMPARE(page->pager()->text(), u"صفحة 1 من 2"_s);
        m_rig->picture(u"orders-list"_s);
    }

private:
    // Gives back a page whose order has been loaded, so a test can read its widgets at once; the
    // routes must therefore be set before the call. The page lives on the stack and is not deleted
    // by the tests: going back destroys it.
    OrderDetailsPage *open(qint64 id) { return m_rig->pushLoaded(new OrderDetailsPage(m_rig->services->data(), id)); }
};

// Provides main() with the application object that widgets need. The class has Q_OBJECT in a .cpp,
// so the generated .moc has to be included after it, or its meta-object code would be missing at
// link time.
QTEST_MAIN(TestOrderPages)
#include "test_order_pages.moc"
