/*
 * Runs detail pages and view pages against a fixture server and checks what they show while
 * loading, after a failure, once loaded and after a reload. A test sets up the server's replies
 * first, then pushes a page on top of m_home and waits for the view to change. Pushing yields a
 * task that completes when the page closes, so a test that pushes also closes the page and awaits
 * that task. A POST to an unrelated path is what makes an open page load again. The layout and
 * card builders are tested alone, without the server.
 */
#include <memory>

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "await_task.h"
#include "json_text.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "platform/app_assets.h"
#include "screenshots.h"
#include "screen_test.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/busy_indicator.h"
#include "widgets/controls/elided_label.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/detail_page.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/layouts.h"
#include "widgets/frames/page_stack.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/view_page.h"
#include "widgets/frames/zv_card.h"
#include "widgets/tables/resource_list.h"

using namespace Qt::StringLiterals;
using test_support::j;
using test_support::awaitTask;

namespace {

// The example details page: one record, two cards, an edit action once it is there.
DetailPage *supplierDetails(PanelData &data, int id, int *edits)
{
    // The page comes back as a bare pointer without a parent; the callers hand it to pushPage().
    // The click handler keeps the edits pointer, so the counter must outlive the page. For id 7
    // the path ends in suppliers/7.
    return new DetailPage(data, {
        .title = u"تفاصيل المورد"_s,
        .path = u"/admin/purchasing/suppliers/"_s + query_string::pathSegment(QString::number(id)),
        .parts = [](const Json &data, DetailPage &) -> QList<QWidget *> {
            // The callbacks receive the inside of the answer's data object, so supplier is read
            // from its top level. The balance is passed on as Json rather than as a string because
            // it arrives both ways: '12500.5' in one answer and the number 0 in another.
            const Json supplier = JsonRead::obj(data, "supplier");
            return {
                DetailPage::infoCard(u"البيانات"_s, {{u"الاسم"_s, JsonRead::str(supplier, "name")},
                                                     {u"الهاتف"_s, JsonRead::str(supplier, "phone")},
                                                     {u"شروط الدفع"_s, JsonRead::str(supplier, "terms")}}),
                DetailPage::infoCard(u"الحساب"_s, {{u"الرصيد"_s, text_format::money(supplier.value("balance", Json()))},
                                                   {u"ملاحظات"_s, JsonRead::str(supplier, "notes")}}),
            };
        },
        .actions = [edits](const Json &, DetailPage &page) -> QList<QWidget *> {
            // The page is the connection's context, so the handler is disconnected when the page
            // is destroyed.
            QPushButton *edit = buttons::outlined(u"تعديل"_s);
            QObject::connect(edit, &QPushButton::clicked, &page, [edits] { ++*edits; });
            return {edit};
        },
        .subtitleOf = [](const Json &data) { return JsonRead::str(JsonRead::obj(data, "supplier"), "number"); },
    });
}

// Written with single quotes for j() to parse. The phone is a string, which keeps its leading
// zero, and the null notes exercise the dash shown for a missing value.
const char *supplierAnswer = "{'data':{'supplier':{'name':'مؤسسة النور للتجارة','phone':'0501234567','terms':'آجل',"
                             "'balance':'12500.5','notes':null,'number':'SUP-0007'}}}";

// Gives one "label=value" string for each visible row, so a whole page can be compared in one
// check that also covers the order and number of rows.
QStringList shownValues(DetailPage &page)
{
    QStringList values;
    for (InfoRow *row : page.findChildren<InfoRow *>()) {
        // Visibility is judged relative to the page, so a row hidden inside it is left out even
        // though it is still a child.
        if (row->isVisibleTo(&page))
            values << row->label() + u'=' + row->shownValue();
    }
    return values;
}

} // namespace

// The base class supplies m_rig, with the server and its data, and m_stack; both are usable only
// between startRig() and endRig().
class TestDetailPage : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    void init()
    {
        // QVERIFY leaves init() if the rig fails to start, before m_stack is touched.
        QVERIFY(startRig(QSize(1000, 700)));
        // The bottom page of the stack, so a depth of 1 later means that the tested page is gone.
        m_home = new SubPage({.title = u"الموردون"_s});
        m_stack->replaceAll(m_home);
        m_edits = 0;
    }

    void cleanup() { endRig(); }

    // The frame and its back button are there before the answer and when the load fails.
    void backButtonWhileLoadingAndAfterAFailure_data()
    {
        QTest::addColumn<int>("status");   // 0: the answer never comes
        QTest::addColumn<QString>("shot");
        QTest::newRow("loading") << 0 << u"detail_page_loading"_s;
        QTest::newRow("server error") << 500 << u"detail_page_failed"_s;
        QTest::newRow("forbidden") << 403 << u"detail_page_forbidden"_s;
    }

    void backButtonWhileLoadingAndAfterAFailure()
    {
        QFETCH(int, status);
        QFETCH(QString, shot);
        auto &route = m_rig->fx.server.route("GET", u"/admin/purchasing/suppliers/{id}"_s);
        // A held reply keeps the request open, which freezes the page in its loading state for as
        // long as the checks need.
        if (status == 0)
            route.reply(FixtureReply::held());
        else
            route.reply(FixtureReply::json(j("{'message':'تعذر تحميل المورد'}"), status));
        DetailPage *page = supplierDetails(*m_rig->fx.data, 7, &m_edits);
        // Becomes null when the page is deleted, which the last check uses; the raw pointer must
        // not be touched after the close.
        QPointer<DetailPage> watched(page);
        auto closed = resource_list::pushPage(m_home, page);
        if (status == 0) {
            // Waiting for the request to reach the server proves that loading has begun, so the
            // progress indicator is checked while the answer is outstanding.
            QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/suppliers/7"_s).size(), 1);
            QVERIFY(page->view()->progress());
            QVERIFY(page->view()->progress()->isVisibleTo(page));
        } else {
            QTRY_VERIFY(page->view()->errorState());
            QVERIFY(page->view()->errorState()->isVisibleTo(page));
        }
        // Actions are built from the loaded record, so without one there are none.
        QVERIFY(page->actions().isEmpty());
        QCOMPARE(page->title(), u"تفاصيل المورد"_s);
        QVERIFY(page->backButton()->isVisibleTo(page));
        QVERIFY(page->backButton()->isEnabled());
        QVERIFY(!test_support::screenshot(m_rig->root.get(), shot).isNull());
        page->backButton()->click();
        // The page leaves the stack during the click, but its deletion may come later, so only the
        // deletion is polled. The task yields no value when the page is left by its back button.
        QCOMPARE(m_stack->depth(), 1);
        QCOMPARE(awaitTask(std::move(closed)), std::nullopt);
        QTRY_VERIFY(!watched);
    }

    void showsTheRecordAndItsActionsOnceLoaded()
    {
        m_rig->fx.server.route("GET", u"/admin/purchasing/suppliers/{id}"_s).reply(FixtureReply::json(j(supplierAnswer)));
        DetailPage *page = supplierDetails(*m_rig->fx.data, 7, &m_edits);
        auto closed = resource_list::pushPage(m_home, page);
        // The scroll body arrives with the loaded record, so its presence marks the end of
        // loading.
        QTRY_VERIFY(page->scrollBody());
        const QList<FixtureRequest> sent = m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/suppliers/7"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].rawQuery, QByteArray());
        // The string balance 12500.5 is shown as 12,500.5, and the null notes as a dash.
        QTRY_COMPARE(shownValues(*page), (QStringList{u"الاسم=مؤسسة النور للتجارة"_s, u"الهاتف=0501234567"_s,
                                                  u"شروط الدفع=آجل"_s, u"الرصيد=12,500.5"_s, u"ملاحظات=—"_s}));
        QCOMPARE(page->subtitle(), u"SUP-0007"_s);
        QCOMPARE(page->actions().size(), 1);
        // The button must be wired to this page's callback: one click moves the counter from 0 to
        // 1.
        qobject_cast<QPushButton *>(page->actions()[0])->click();
        QCOMPARE(m_edits, 1);
        QVERIFY(page->backButton()->isVisibleTo(page));
        QVERIFY(!test_support::screenshot(m_rig->root.get(), u"detail_page_loaded"_s).isNull());
        page->backButton()->click();
        QCOMPARE(awaitTask(std::move(closed)), std::nullopt);
    }

    // A change elsewhere reloads the page: new values, one set of actions, the scroll position kept.
    void revisionReloadRefillsInPlace()
    {
        // The replies are used in order: the full record for the first load, then a shorter one
        // for the reload.
        m_rig->fx.server.route("GET", u"/admin/purchasing/suppliers/{id}"_s)
            .replies({FixtureReply::json(j(supplierAnswer)),
                      FixtureReply::json(j("{'data':{'supplier':{'name':'مؤسسة النور','balance':0,'number':'SUP-0007'}}}"))});
        m_rig->fx.server.route("POST", u"/admin/other"_s).reply(FixtureReply::json(j("{}")));
        // At 260 pixels high the two cards do not fit, which gives the scroll bar the range needed
        // to set it to 40.
        m_rig->root->resize(1000, 260);
        DetailPage *page = supplierDetails(*m_rig->fx.data, 7, &m_edits);
        auto closed = resource_list::pushPage(m_home, page);
        QTRY_VERIFY(page->scrollBody());
        // Kept to be compared after the reload: the same pointer shows that the body was refilled
        // and not replaced.
        ScrollBody *body = page->scrollBody();
        QTRY_VERIFY(body->verticalScrollBar()->maximum() > 0);
        body->verticalScrollBar()->setValue(40);
        // The spy starts before the submit, so it is listening when the change sets off the
        // reload. wait() then looks for a signal emitted while it runs, for at most ten seconds.
        QSignalSpy settled(page->view(), &ApiView::settled);
        awaitTask(m_rig->fx.data->submit(u"POST"_s, u"/admin/other"_s, u"تغيير"_s, j("{}")));
        QVERIFY(settled.wait(10000));
        QCOMPARE(page->scrollBody(), body);
        // The second answer has no phone, terms or notes, and each turns into a dash instead of
        // keeping its old value. A balance of 0 is a real value and is shown as 0.
        QTRY_COMPARE(shownValues(*page), (QStringList{u"الاسم=مؤسسة النور"_s, u"الهاتف=—"_s, u"شروط الدفع=—"_s,
                                                  u"الرصيد=0"_s, u"ملاحظات=—"_s}));
        QCOMPARE(page->actions().size(), 1);
        QCOMPARE(body->verticalScrollBar()->value(), 40);
        page->closePage();
        QCOMPARE(awaitTask(std::move(closed)), std::nullopt);
    }

    void layoutsLeaveOutNullPartsAndHaveNoMargins_data()
    {
        QTest::addColumn<bool>("isRow");
        QTest::addColumn<bool>("stretch");
        QTest::newRow("column") << false << false;
        QTest::newRow("row") << true << false;
        QTest::newRow("row with the free width after it") << true << true;
    }

    void layoutsLeaveOutNullPartsAndHaveNoMargins()
    {
        QFETCH(bool, isRow);
        QFETCH(bool, stretch);
        auto *first = new QLabel(u"أ"_s);
        auto *second = new QLabel(u"ب"_s);
        // The null entry stands for an optional part that is absent. It must take up no item, or
        // its spacing would leave a gap. The box owns both labels and deletes them with itself.
        std::unique_ptr<QWidget> box(isRow ? layouts::row({first, nullptr, second}, 12, stretch)
                                           : layouts::column({first, nullptr, second}, 12));
        QBoxLayout *layout = qobject_cast<QBoxLayout *>(box->layout());
        QVERIFY(layout);
        QCOMPARE(layout->direction() == QBoxLayout::LeftToRight || layout->direction() == QBoxLayout::RightToLeft, isRow);
        // Two labels give two items, and the stretch adds a spacer as the third.
        QCOMPARE(layout->count(), stretch ? 3 : 2);
        QCOMPARE(layout->itemAt(0)->widget(), first);
        QCOMPARE(layout->itemAt(1)->widget(), second);
        if (stretch)
            QVERIFY(layout->itemAt(2)->spacerItem());
        QCOMPARE(layout->spacing(), 12);
        QCOMPARE(layout->contentsMargins(), QMargins());
    }

    void cardBuildersHoldTheirHeadingAndRows()
    {
        std::unique_ptr<ZvCard> card(layouts::infoCard(u"البيانات"_s, {{u"الاسم"_s, u"النور"_s}, {u"الهاتف"_s, QString()}}));
        QStringList rows;
        for (InfoRow *row : card->findChildren<InfoRow *>())
            rows << row->label() + u'=' + row->shownValue();
        QCOMPARE(rows, (QStringList{u"الاسم=النور"_s, u"الهاتف=—"_s}));
        // The search stops at direct children, so only a heading set on the card itself counts and
        // not a label nested in a row.
        QCOMPARE(card->child()->findChild<ElidedLabel *>(QString(), Qt::FindDirectChildrenOnly)->text(), u"البيانات"_s);
        // An empty heading must produce no label at all, not an empty one that still takes up
        // space. The plain card spaces its parts by 8.
        std::unique_ptr<ZvCard> bare(layouts::card(QString(), {new QLabel(u"سطر"_s)}));
        QVERIFY(!bare->child()->findChild<ElidedLabel *>(QString(), Qt::FindDirectChildrenOnly));
        QCOMPARE(qobject_cast<QBoxLayout *>(bare->child()->layout())->spacing(), 8);
    }

    // With an update the parts are made once and kept: what was typed in them
    // stays over a reload, and every answer reaches the update.
    void anUpdateRefreshesThePartsInPlace()
    {
        m_rig->fx.server.route("GET", u"/admin/purchasing/suppliers/{id}"_s)
            .replies({FixtureReply::json(j(supplierAnswer)),
                      FixtureReply::json(j("{'data':{'supplier':{'name':'مؤسسة النور','number':'SUP-0008'}}}"))});
        m_rig->fx.server.route("POST", u"/admin/other"_s).reply(FixtureReply::json(j("{}")));
        int built = 0;
        QStringList updates;
        // These turn null if the widgets are deleted, so they show whether a reload threw the
        // parts away. They are filled when the parts callback first runs.
        QPointer<InfoRow> name;
        QPointer<QLineEdit> note;
        // The callbacks capture locals of this test by reference, so the page is closed and its
        // task awaited before the test ends.
        auto *page = new DetailPage(*m_rig->fx.data, {
            .title = u"تفاصيل المورد"_s,
            .path = u"/admin/purchasing/suppliers/7"_s,
            .parts = [&](const Json &, DetailPage &) -> QList<QWidget *> {
                ++built;
                // The row starts empty; its text comes from the update, which therefore has to run
                // after the first load as well as after each later one.
                name = new InfoRow(u"الاسم"_s, QString());
                note = new QLineEdit;
                return {DetailPage::card(u"البيانات"_s, {name, note})};
            },
            .subtitleOf = [](const Json &data) { return JsonRead::str(JsonRead::obj(data, "supplier"), "number"); },
            .update = [&](const Json &data, DetailPage &) {
                const QString shown = JsonRead::str(JsonRead::obj(data, "supplier"), "name");
                updates << shown;
                name->setValue(shown);
            },
        });
        auto closed = resource_list::pushPage(m_home, page);
        QTRY_COMPARE(updates.size(), 1);
        QCOMPARE(built, 1);
        QCOMPARE(name->shownValue(), u"مؤسسة النور للتجارة"_s);
        QCOMPARE(page->subtitle(), u"SUP-0007"_s);
        // Typed text exists only in the widget and not in any answer, so it survives only if the
        // reload keeps this very widget.
        note->setText(u"يسلّم صباحاً"_s);

        QSignalSpy settled(page->view(), &ApiView::settled);
        awaitTask(m_rig->fx.data->submit(u"POST"_s, u"/admin/other"_s, u"تغيير"_s, j("{}")));
        QVERIFY(settled.wait(10000));
        // Still 1: the reload went through the update alone. The list below proves that it got
        // both answers, in order and without repeats.
        QCOMPARE(built, 1);
        QCOMPARE(updates, (QStringList{u"مؤسسة النور للتجارة"_s, u"مؤسسة النور"_s}));
        QVERIFY(name);
        QCOMPARE(name->shownValue(), u"مؤسسة النور"_s);
        QCOMPARE(note->text(), u"يسلّم صباحاً"_s);
        // The subtitle is computed anew from each answer, even though the parts are kept.
        QCOMPARE(page->subtitle(), u"SUP-0008"_s);
        page->closePage();
        QCOMPARE(awaitTask(std::move(closed)), std::nullopt);
    }

    // A sidebar page's heading stands over its view whatever the load gives,
    // and its refresh button loads the view again.
    void viewPageHeadsItsViewAndRefreshes_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("answered") << 200;
        QTest::newRow("failed") << 500;
    }

    void viewPageHeadsItsViewAndRefreshes()
    {
        QFETCH(int, status);
        m_rig->fx.server.route("GET", u"/admin/purchasing"_s)
            .reply(FixtureReply::json(j(status == 200 ? "{'data':{'asOf':'2026-03-01'}}" : "{'message':'تعذر'}"), status));
        auto *page = new ViewPage(*m_rig->fx.data, u"لوحة المشتريات"_s, u"حتى"_s,
                                  {.path = u"/admin/purchasing"_s,
                                   .build = [](const Json &data, ApiView &) -> QWidget * {
                                       return new QLabel(JsonRead::str(data, "asOf"));
                                   }});
        // The page makes the refresh button but does not place it; whoever builds the page adds it
        // to the header.
        page->header()->setActions({page->makeRefreshButton()});
        m_stack->replaceAll(page);
        // The heading is checked before waiting for the load, as it must not depend on the answer.
        QCOMPARE(page->header()->title(), u"لوحة المشتريات"_s);
        QCOMPARE(page->header()->subtitle(), u"حتى"_s);
        if (status == 200) {
            QTRY_VERIFY(page->view()->content());
            QCOMPARE(qobject_cast<QLabel *>(page->view()->content())->text(), u"2026-03-01"_s);
        } else {
            // The error widget may be missing at first, so the pointer is tested before its
            // visibility on every poll.
            QTRY_VERIFY(page->view()->errorState() && page->view()->errorState()->isVisibleTo(page));
        }
        QVERIFY(page->header()->isVisibleTo(page));
        // QRect::bottom() is the last row inside the rectangle: a header at y 0 and 56 high ends
        // at 55, and the view may start at 56 or lower.
        QVERIFY(page->header()->geometry().bottom() <= page->view()->geometry().top());
        // Exactly one request before the click, so the second one below can be put down to the
        // refresh button.
        QCOMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/purchasing"_s).size(), 1);
        // value(0) gives null for an empty list, so a missing button fails the next check instead
        // of reading out of range.
        auto *refresh = qobject_cast<QToolButton *>(page->header()->actions().value(0));
        QVERIFY(refresh);
        QVERIFY(refresh->toolTip().contains(QString::fromUtf16(ViewPage::refreshLabel)));
        refresh->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/purchasing"_s).size(), 2);
    }

private:
    // Made anew by init() for every test; the tested pages are pushed from it.
    SubPage *m_home = nullptr;
    // Lives in the test object, so its address stays valid for a page's whole life. init() sets it
    // back to 0.
    int m_edits = 0;
};

QTEST_MAIN(TestDetailPage)
#include "test_detail_page.moc"
