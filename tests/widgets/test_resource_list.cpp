/*
 * Runs list pages against a fixture server and checks both sides: the requests they send and the
 * widgets they show. Most tests declare a route, build a list from a config, let it settle, then
 * act on its pager, search box, filters or buttons and read the last request. They share one
 * services rig and one page stack, made anew for each data row; tests that need a signed-in
 * administrator or their own page stack build a separate rig. The route has to be declared before
 * the list goes on the stack, because showing the page starts its first load. Later tests do the
 * same with the bare list frame.
 */
#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "await_task.h"
#include "json_text.h"
#include "models/text_format.h"
#include "typing.h"
#include "panel_fixture.h"
#include "screen_rig.h"
#include "session_rig.h"
#include "models/json_read.h"
#include "widgets/forms/filter_bar.h"
#include "widgets/forms/form_kit.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/tables/columns.h"
#include "platform/app_assets.h"
#include "look_check.h"
#include "screenshots.h"
#include "theme/ds/app_theme.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/frames/api_view.h"
#include "widgets/controls/elided_label.h"
#include "widgets/frames/page_header.h"
#include "widgets/tables/list_frame.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/resource_list.h"
#include "widgets/record_rules.h"
#include "alert_log.h"
#include "widgets/controls/status_chip.h"
#include "widgets/widgets.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::j;
using test_support::awaitTask;

namespace {

// A missing name gives an empty text, but value() throws when the member exists with another type.
// Fixture rows used with this column must hold the name as a string or leave it out.
ZvColumn nameColumn()
{
    return {.label = u"الاسم"_s, .cell = [](const Json &row) -> QWidget * {
                return widgets::cellText(QString::fromStdString(row.value("name", std::string())));
            }};
}

// Reads the first column only. A cell that is no ElidedLabel reads as an empty text, so comparing
// with a non-empty name also proves the kind of widget.
QString cell(const ResourceList &list, int row)
{
    const auto *label = qobject_cast<const ElidedLabel *>(list.table()->cell(row, 0));
    return label ? label->text() : QString();
}

// Waits for the next load to end. wait() reports an emission that happens during the wait, so call
// this right after the step that starts a load and before anything else runs the event loop. A
// signal that has already gone by is not counted, and the call then returns false after ten
// seconds.
bool settle(ResourceList &list)
{
    QSignalSpy settled(list.view(), &ApiView::settled);
    return settled.wait(10000);
}

// Empties the box first, since typing adds to what is there. The Return key is what applies the
// search; the typed text alone sends nothing.
void submitSearch(ResourceList &list, const QString &text)
{
    list.searchBox()->clear();
    test_support::typeText(list.searchBox(), text);
    QTest::keyClick(list.searchBox(), Qt::Key_Return);
}

// The declaration a list page copies: a purchase invoices list with a status
// chip row, a supplier select, a date range, and two row actions (open in the
// page stack; cancel after a confirmation, queued offline by the gateway).
ResourceList::Config purchaseInvoicesList(PanelData &data)
{
    // Leaves out "returned" on purpose of the chip fallback: a status without an entry shows its
    // raw value in the neutral tone, which the rendering test checks on its third row.
    const column::StatusLabels statuses = {{u"draft"_s, u"مسودة"_s, Tone::pending},
                                           {u"posted"_s, u"مرحّلة"_s, Tone::positive},
                                           {u"cancelled"_s, u"ملغاة"_s, Tone::critical}};
    QList<FilterField> filters = {
        {.key = u"status"_s, .label = u"الحالة"_s, .kind = FilterKind::chips,
         .options = {{u"draft"_s, u"مسودة"_s}, {u"posted"_s, u"مرحّلة"_s}, {u"cancelled"_s, u"ملغاة"_s}}},
        {.key = u"supplier_id"_s, .label = u"المورد"_s, .kind = FilterKind::choice,
         .options = {{u"3"_s, u"شركة النور"_s}, {u"5"_s, u"مؤسسة الأمل"_s}}},
    };
    // Appended after the literal list, so the two date fields follow the status chips and the
    // supplier select.
    filters += filter::dateRange(u"from"_s, u"من تاريخ"_s, u"to"_s, u"إلى تاريخ"_s);
    return {
        .title = u"فواتير الشراء"_s,
        .path = u"/admin/purchasing/invoices"_s,
        .filters = filters,
        .columns = {column::code(u"number"_s, u"الرقم"_s), column::text(u"supplier.name"_s, u"المورد"_s, 2),
                    column::date(u"invoice_date"_s, u"التاريخ"_s), column::money(u"total"_s, u"الإجمالي"_s),
                    column::chip(u"status"_s, u"الحالة"_s, statuses)},
        .searchParam = u"search"_s,
        .rowActions = {{.label = u"عرض"_s, .icon = u"visibility"_s,
                        .onTap = [](QWidget *page, Json row) -> QCoro::Task<> {
                            // The row is a by-value parameter and so lives in the coroutine's
                            // frame. It stays valid while the pushed page is open, even if the
                            // list reloads its rows meanwhile.
                            auto *sub = new SubPage({.title = JsonRead::str(row, "number")});
                            co_await resource_list::pushPage(page, sub);
                        }},
                       {.label = u"إلغاء الفاتورة"_s, .icon = u"block"_s,
                        .onTap = [&data](QWidget *page, Json row) -> QCoro::Task<> {
                            // For a row with id 1 the path becomes
                            // /admin/purchasing/invoices/1/cancel. The gateway is captured by
                            // reference, so it must outlive the list that holds this action.
                            auto cancelling = form_kit::runAction(
                                page, data,
                                {.label = u"إلغاء فاتورة"_s,
                                 .path = u"/admin/purchasing/invoices/"_s
                                         + query_string::pathSegment(JsonRead::str(row, "id")) + u"/cancel"_s});
                            co_await std::move(cancelling);
                        },
                        .danger = true,
                        .visible = [](const Json &row) { return JsonRead::str(row, "status") == u"draft"_s; },
                        .confirm = u"تُلغى الفاتورة ولا يمكن التراجع."_s}},
    };
}

} // namespace

class TestResourceList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test_support::prepareScreens(); }

    // Runs before each test function and each data row. The services come first because the pages
    // put on the stack refer to them, and m_fx is a plain pointer into the rig, valid as long as
    // the rig is.
    void init()
    {
        m_services = std::make_unique<ServicesRig>();
        QVERIFY(m_services->start());
        m_fx = &m_services->fx;
        m_stack = std::make_unique<PageStack>();
        m_stack->resize(1100, 700);
        m_stack->show();
    }

    void cleanup()
    {
        // The stack goes first: its pages hold a reference to the services, which must still exist
        // while the pages are destroyed. m_fx is cleared before the object it points into is
        // released.
        m_stack.reset();
        m_fx = nullptr;
        m_services.reset();
    }

    // Follows one list through paging and searching and reads the query after each load. The
    // fixture gives the same answer each time, with current_page 1, so the pager is back on page 1
    // after every load whatever page was asked for.
    void queryFollowsPageAndSearch()
    {
        m_fx->server.route("GET", u"/admin/inventory/products"_s)
            .reply(FixtureReply::json(j("{'data':{'data':[{'name':'أ'}],'current_page':1,'last_page':5}}")));
        ResourceList *list = make({.title = u"المنتجات"_s, .path = u"/admin/inventory/products"_s,
                                   .columns = {nameColumn()}, .searchParam = u"q"_s});
        QVERIFY(settle(*list));
        // Page 1 without a search is sent as the bare path, with no question mark at all.
        QCOMPARE(m_fx->server.lastRequest().hasQuery, false);
        QCOMPARE(list->pager()->text(), u"صفحة 1 من 5"_s);

        // Puts the pager on page 2 of 5, so the click on Next asks for page 3.
        list->pager()->setPage(2, 5);
        list->pager()->nextButton()->click();
        QVERIFY(settle(*list));
        QCOMPARE(m_fx->server.lastRequest().rawQuery, QByteArray("page=3"));

        submitSearch(*list, u"  زيت  "_s);
        QVERIFY(settle(*list));
        // A new search starts over at page 1, and page 1 is left out of the query. The text is
        // trimmed and then sent as percent-encoded UTF-8.
        QCOMPARE(list->page(), 1);
        QCOMPARE(m_fx->server.lastRequest().rawQuery, QByteArray("q=%D8%B2%D9%8A%D8%AA"));

        // Paging keeps the search: Next from page 1 asks for page 2 and still sends the text.
        list->pager()->nextButton()->click();
        QVERIFY(settle(*list));
        QCOMPARE(m_fx->server.lastRequest().rawQuery, QByteArray("page=2&q=%D8%B2%D9%8A%D8%AA"));

        // Blanks trim to nothing, which removes the search instead of sending an empty parameter.
        submitSearch(*list, u"   "_s);
        QVERIFY(settle(*list));
        QCOMPARE(list->searchText(), QString());
        QCOMPARE(m_fx->server.lastRequest().hasQuery, false);
    }

    void typingAloneDoesNotSearch()
    {
        m_fx->server.route("GET", u"/admin/admins"_s).reply(FixtureReply::json(j("{'admins':[]}")));
        ResourceList *list = make({.title = u"المديرون"_s, .path = u"/admin/admins"_s, .listKey = u"admins"_s,
                                   .columns = {nameColumn()}, .searchParam = u"search"_s});
        QVERIFY(settle(*list));
        test_support::typeText(list->searchBox(), u"سارة"_s);
        QVERIFY(list->query().isEmpty());
        // The single request is the first load. Without the Return key neither the list's query
        // nor the server sees the typed letters.
        QCOMPARE(m_fx->server.requestCount(), 1);
    }

    void searchTextSurvivesAReload()
    {
        m_fx->server.route("GET", u"/admin/suppliers"_s).reply(FixtureReply::json(j("{'data':[{'name':'مورد'}]}")));
        m_fx->server.route("POST", u"/admin/suppliers"_s).reply(FixtureReply::json(j("{}")));
        ResourceList *list = make({.title = u"الموردون"_s, .path = u"/admin/suppliers"_s, .columns = {nameColumn()},
                                   .searchParam = u"q"_s});
        QVERIFY(settle(*list));
        // A guarded pointer tells whether the reload kept this very box. A rebuilt box could hold
        // the same text and still lose the cursor under the user's hands.
        QPointer<QLineEdit> box = list->searchBox();
        submitSearch(*list, u"مورد"_s);
        QVERIFY(settle(*list));
        // Typed after the search was applied and not submitted. From here the box reads two words
        // while the applied search is the first one alone.
        test_support::typeText(box, u" جديد"_s);

        QSignalSpy settled(list->view(), &ApiView::settled);
        // The saved change makes the open list load again. The reload must settle after this await
        // has returned, because the wait that follows looks for a new emission.
        awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/suppliers"_s, u"إضافة مورد"_s, j("{'name':'x'}")));
        QVERIFY(settled.wait(10000));
        QVERIFY(box);
        QCOMPARE(list->searchBox(), box.data());
        QCOMPARE(box->text(), u"مورد جديد"_s);
        // The reload repeats the applied search and not the half-typed text in the box.
        QCOMPARE(m_fx->server.lastRequest().rawQuery, QByteArray("q=%D9%85%D9%88%D8%B1%D8%AF"));
    }

    // Fixes how rows and page numbers are found in differently shaped answers. The answers are
    // written with single quotes, which j() reads as JSON, and an empty list key means that the
    // list has to find the rows by itself.
    void findsTheRows_data()
    {
        QTest::addColumn<QString>("listKey");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        // The key leads to a paged object here, and the page numbers are read from that same
        // object, beside its rows.
        QTest::newRow("list key") << u"logs"_s << QByteArray("{'logs':{'data':[{'name':'a'}],'current_page':2,'last_page':4}}")
                                  << QStringList{u"a"_s} << 2 << 4;
        QTest::newRow("paged envelope keeps its pages")
            << QString() << QByteArray("{'data':{'data':[{'name':'a'},{'name':'b'}],'current_page':3,'last_page':7}}")
            << QStringList{u"a"_s, u"b"_s} << 3 << 7;
        QTest::newRow("bare list") << QString() << QByteArray("[{'name':'a'}]") << QStringList{u"a"_s} << 1 << 1;
        // Without a key the first member that is an array wins: count is passed over as a number,
        // rows is taken, and more is never reached. The result depends on the JSON type keeping
        // the order of its members.
        QTest::newRow("first list in member order")
            << QString() << QByteArray("{'count':2,'rows':[{'name':'first'}],'more':[{'name':'second'}]}")
            << QStringList{u"first"_s} << 1 << 1;
        QTest::newRow("no list") << QString() << QByteArray("{'count':2}") << QStringList() << 1 << 1;
        // A declared key that the answer lacks gives an empty list. There is no fall back to the
        // array under data, although it would have been found without a key.
        QTest::newRow("missing list key") << u"logs"_s << QByteArray("{'data':[{'name':'a'}]}") << QStringList() << 1 << 1;
        // An object of rows is not taken for a list, even under the right key.
        QTest::newRow("list key holding an object of rows")
            << u"logs"_s << QByteArray("{'logs':{'x':{'name':'a'}}}") << QStringList() << 1 << 1;
        // Numbers, texts, null and arrays between the rows are dropped without failing the page,
        // so just the one object remains.
        QTest::newRow("non-objects are skipped")
            << QString() << QByteArray("{'data':[1,'x',null,{'name':'a'},[]]}") << QStringList{u"a"_s} << 1 << 1;
        // Page numbers that arrive as digits in a string count like numbers: '2' and '3' give page
        // 2 of 3.
        QTest::newRow("page members as text")
            << QString() << QByteArray("{'data':{'data':[{'name':'a'}],'current_page':'2','last_page':'3'}}")
            << QStringList{u"a"_s} << 2 << 3;
        // Values that cannot be read as a number fall back to page 1 of 1 and leave the rows
        // untouched.
        QTest::newRow("page members as nonsense")
            << QString() << QByteArray("{'data':{'data':[{'name':'a'}],'current_page':'x','last_page':{}}}")
            << QStringList{u"a"_s} << 1 << 1;
    }

    void findsTheRows()
    {
        QFETCH(QString, listKey);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, names);
        QFETCH(int, page);
        QFETCH(int, pages);
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j(answer.constData())));
        ResourceList *list = make({.title = u"قائمة"_s, .path = u"/p"_s, .listKey = listKey, .columns = {nameColumn()}});
        QVERIFY(settle(*list));
        QStringList shown;
        for (int row = 0; row < list->table()->lineCount(); ++row)
            shown << cell(*list, row);
        // Comparing the whole list checks the number of lines, their order and their names at
        // once.
        QCOMPARE(shown, names);
        if (names.isEmpty())
            QCOMPARE(list->table()->emptyLabel()->text(), u"لا توجد بيانات"_s);
        QCOMPARE(list->pager()->page(), page);
        QCOMPARE(list->pager()->pages(), pages);
    }

    // Every open list reloads after a saved change: with the same rows the table
    // stays as it is (lines, row actions, scroll position); with a renamed row the
    // lines are built anew and the view stays where it was.
    void aReloadKeepsTheTableAndItsScroll_data()
    {
        QTest::addColumn<bool>("renamed");
        QTest::newRow("same rows") << false;
        QTest::newRow("a row renamed") << true;
    }
    void aReloadKeepsTheTableAndItsScroll()
    {
        QFETCH(bool, renamed);
        // Two thousand rows make the table far taller than the page, so there is a real scroll
        // position to lose.
        Json rows = Json::array();
        for (int i = 0; i < 2000; ++i)
            rows.push_back({{"id", i}, {"name", "منتج " + std::to_string(i)}});
        Json changed = rows;
        // Row 1001 lies just below the row that will be scrolled to the top, so the change falls
        // inside the visible part.
        if (renamed)
            changed[1001]["name"] = "اسم جديد";
        // Kept as a reference to count the hits later. The replies are used in order: the first
        // load gets the original rows, the reload after the POST the second set.
        FixtureRoute &load = m_fx->server.route("GET", u"/admin/products"_s);
        load.replies({FixtureReply::json({{"data", rows}}), FixtureReply::json({{"data", changed}})});
        m_fx->server.route("POST", u"/admin/products"_s).reply(FixtureReply::json(j("{}")));
        ResourceList *list = make({.title = u"المنتجات"_s, .path = u"/admin/products"_s, .columns = {nameColumn()},
                                   .rowActions = {{.label = u"تعديل"_s, .icon = u"edit"_s,
                                                   .onTap = [](QWidget *, Json) -> QCoro::Task<> { co_return; }}}});
        QVERIFY(settle(*list));
        auto *scroll = list->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        ZvTable *table = list->table();
        bar->setValue(table->line(1000)->mapTo(scroll->widget(), QPoint(0, 0)).y());
        QCoreApplication::processEvents();
        const int value = bar->value();
        // Asks the table which row lies one pixel below the top edge of the viewport. Unlike the
        // bar's value this names the row the user sees, so both are compared after the reload.
        const auto topRow = [&] { return table->rowAt(table->mapFrom(scroll->viewport(), QPoint(200, 1))); };
        QCOMPARE(topRow(), 1000);
        // Serves as a witness for rebuilding: with equal rows this widget must survive the reload,
        // with a renamed row it must be gone.
        QPointer<QWidget> actions = table->trailingCell(1001);

        QSignalSpy settled(list->view(), &ApiView::settled);
        awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/products"_s, u"إضافة منتج"_s, j("{'name':'x'}")));
        QVERIFY(settled.wait(10000));
        QCoreApplication::processEvents();
        // processEvents() does not carry out deleteLater() requests here, so they are sent
        // explicitly. Without this the old row widget could still exist and the guarded pointer
        // would not be null in the renamed case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(load.hits(), 2);
        // The table object itself stays in both cases; a changed row replaces its lines, not the
        // table.
        QCOMPARE(list->table(), table);
        QCOMPARE(bool(actions), !renamed);
        QCOMPARE(bar->value(), value);
        QCOMPARE(topRow(), 1000);
        QCOMPARE(cell(*list, 1001), renamed ? u"اسم جديد"_s : u"منتج 1001"_s);
    }

    // Presses the second button of the second line and expects the second handler to get exactly
    // that line's JSON. The first handler must stay silent.
    void rowActionsGetTheirRow()
    {
        m_fx->server.route("GET", u"/admin/warehouses"_s)
            .reply(FixtureReply::json(j("{'data':[{'id':4,'name':'الرئيسي'},{'id':9,'name':'الفرعي'}]}")));
        QList<Json> edited;
        QList<Json> removed;
        ResourceList *list = make({
            .title = u"المخازن"_s,
            .path = u"/admin/warehouses"_s,
            .columns = {nameColumn()},
            .rowActions = {{.label = u"تعديل"_s, .icon = u"edit"_s,
                            .onTap = [&edited](QWidget *, Json row) -> QCoro::Task<> {
                                edited << row;
                                co_return;
                            }},
                           {.label = u"حذف"_s, .icon = u"delete"_s,
                            .onTap = [&removed](QWidget *, Json row) -> QCoro::Task<> {
                                removed << row;
                                co_return;
                            },
                            .danger = true}},
        });
        QVERIFY(settle(*list));
        // The trailing cell has to be as wide as the static calculation for the same number of
        // buttons says, 104 pixels for two.
        QCOMPARE(ResourceList::trailingWidth(2), 104);
        QCOMPARE(list->table()->trailingCell(0)->width(), 104);
        const QList<QToolButton *> buttons = list->table()->trailingCell(1)->findChildren<QToolButton *>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->accessibleName(), u"تعديل"_s);
        QCOMPARE(buttons[1]->accessibleName(), u"حذف"_s);
        buttons[1]->click();
        QTRY_COMPARE(removed.size(), 1);
        QCOMPARE(removed[0], j("{'id':9,'name':'الفرعي'}"));
        QVERIFY(edited.isEmpty());
        // Only the load reached the server: pressing an action sends nothing beyond what its
        // handler does.
        QCOMPARE(m_fx->server.requestCount(), 1);
    }

    void rowActionReachesItsPageAndAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("deletes");
        QTest::newRow("confirmed: sent from the page's own gateway") << true << 1;
        QTest::newRow("declined: nothing runs") << false << 0;
    }

    // Follows a confirmed action from the button to the request. The handler must not start before
    // the answer, must then get the list as its context, and must not start at all when the answer
    // is no.
    void rowActionReachesItsPageAndAsksFirst()
    {
        QFETCH(bool, answer);
        QFETCH(int, deletes);
        test_support::ScreenRig rig;
        QVERIFY(rig.start(QSize(1000, 700)));
        // The second id is a text while the first is a number. The path is built through
        // JsonRead::str(), so the text '9' ends up as /admin/warehouses/9.
        rig.fx.server.route("GET", u"/admin/warehouses"_s)
            .reply(FixtureReply::json(j("{'data':[{'id':4,'name':'الرئيسي'},{'id':'9','name':'الفرعي'}]}")));
        rig.fx.server.route("DELETE", u"/admin/warehouses/{id}"_s).reply(FixtureReply::json(j("{'message':'ok'}")));
        // Stays null until the handler runs, which makes it the sign of whether it has run. Once
        // set, it holds the widget that was passed as context.
        QPointer<QWidget> reached;
        auto *stack = rig.stack;
        auto *list = new ResourceList(*rig.services, {
            .title = u"المخازن"_s,
            .path = u"/admin/warehouses"_s,
            .columns = {column::text(u"name"_s, u"الاسم"_s)},
            .rowActions = {{.label = u"حذف"_s, .icon = u"delete"_s,
                            .onTap = [&reached, &data = rig.services->data()](QWidget *context, Json row) -> QCoro::Task<> {
                                reached = context;
                                auto removing = form_kit::runAction(
                                    context, data,
                                    {.label = u"حذف مخزن"_s,
                                     .method = u"DELETE"_s,
                                     .path = u"/admin/warehouses/"_s + query_string::pathSegment(JsonRead::str(row, "id"))});
                                co_await std::move(removing);
                            },
                            .danger = true,
                            .confirm = u"سيُحذف المخزن نهائياً."_s}},
        });
        stack->replaceAll(list);
        QVERIFY(settle(*list));
        list->table()->trailingCell(1)->findChild<QToolButton *>()->click();
        QTRY_COMPARE(ConfirmDialog::openIn(list).size(), 1);
        ConfirmDialog *dialog = ConfirmDialog::openIn(list).first();
        // The question takes its title and its confirming button from the action's label and its
        // text from confirm. The danger flag is carried over as well.
        QCOMPARE(dialog->title(), u"حذف"_s);
        QCOMPARE(dialog->message(), u"سيُحذف المخزن نهائياً."_s);
        QCOMPARE(dialog->confirmButton()->text(), u"حذف"_s);
        QVERIFY(dialog->danger());
        QVERIFY(!reached);
        dialog->answer(answer);
        // The expected number of requests also picks the branch: one means confirmed, zero means
        // declined.
        if (deletes) {
            QTRY_COMPARE(rig.fx.server.requestsTo("DELETE", u"/admin/warehouses/9"_s).size(), 1);
            QCOMPARE(reached.data(), static_cast<QWidget *>(list));
            const auto request = rig.fx.server.requestsTo("DELETE", u"/admin/warehouses/9"_s).first();
            QCOMPARE(request.method, QByteArray("DELETE"));
            QCOMPARE(request.rawPath, QByteArray("/admin/warehouses/9"));
        } else {
            // Nothing visible marks the end of a declined action, so a short quiet period is
            // observed. The one request counted afterwards is the list's own load.
            QVERIFY(rig.noRequestWithin(50));
            QVERIFY(!reached);
            QCOMPARE(rig.fx.server.requestCount(), 1);
        }
    }

    // Row 0 is a draft and row 1 is posted. Approving needs a draft but no permission, deleting
    // needs the permission but no particular status. So View-stock gives one and no button,
    // Delete-stock two and one.
    void actionsFollowRowAndPermission_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QList<int>>("buttonsPerRow");
        QTest::addColumn<int>("headerButtons");
        QTest::newRow("without the permission only the open action, on draft rows")
            << QStringList{u"View-stock"_s} << QList<int>{1, 0} << 0;
        QTest::newRow("with it both on drafts, the delete alone elsewhere")
            << QStringList{u"Delete-stock"_s} << QList<int>{2, 1} << 1;
    }

    void actionsFollowRowAndPermission()
    {
        QFETCH(QStringList, permissions);
        QFETCH(QList<int>, buttonsPerRow);
        QFETCH(int, headerButtons);
        test_support::ScreenRig rig;
        QVERIFY(rig.start(QSize(1000, 700)));
        QVERIFY(rig.signInAsDemo(permissions));   // the demo administrator is not super
        rig.fx.server.route("GET", u"/stock"_s)
            .reply(FixtureReply::json(j("{'data':[{'id':1,'status':'draft'},{'id':2,'status':'posted'}]}")));
        auto *list = new ResourceList(*rig.services, {
            .title = u"المستندات"_s,
            .path = u"/stock"_s,
            .columns = {column::chip(u"status"_s, u"الحالة"_s, {{u"draft"_s, u"مسودة"_s, Tone::pending}})},
            .rowActions = {{.label = u"اعتماد"_s, .icon = u"check"_s,
                            .onTap = [](QWidget *, Json) -> QCoro::Task<> { co_return; },
                            .visible = [](const Json &row) { return JsonRead::str(row, "status") == u"draft"_s; }},
                           {.label = u"حذف"_s, .icon = u"delete"_s,
                            .onTap = [](QWidget *, Json) -> QCoro::Task<> { co_return; },
                            .danger = true, .permission = u"Delete-stock"_s}},
            .headerActions = {{.label = u"تصدير"_s, .icon = u"download"_s,
                               .onTap = [](QWidget *) -> QCoro::Task<> { co_return; },
                               .permission = u"Delete-stock"_s}},
        });
        rig.open(list);
        QVERIFY(settle(*list));
        for (int row = 0; row < buttonsPerRow.size(); ++row) {
            // A row without an allowed action may have no trailing cell, which counts as zero
            // buttons.
            QWidget *trailing = list->table()->trailingCell(row);
            QCOMPARE(trailing ? trailing->findChildren<QToolButton *>().size() : 0, buttonsPerRow[row]);
        }
        // Only the actions this administrator may use take room.
        QCOMPARE(list->table()->trailingCell(0)->width(), ResourceList::trailingWidth(headerButtons ? 2 : 1));
        QCOMPARE(list->headerButtons().size(), headerButtons);
    }

    // The one permission check of the panel: the permissions of the
    // administrator signed in to the services; signed out, nothing is
    // permitted and nothing throws.
    void permitsFollowsTheSignedInAdministrator_data()
    {
        QTest::addColumn<bool>("super");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<bool>("expected");
        QTest::newRow("held") << false << u"View-stock"_s << true << true;
        QTest::newRow("not held") << false << u"Delete-stock"_s << true << false;
        QTest::newRow("case matters") << false << u"view-stock"_s << true << false;
        QTest::newRow("super administrator") << true << u"Delete-stock"_s << true << true;
        // The account is a super administrator here, so the refusal comes from nobody being signed
        // in and not from a missing permission.
        QTest::newRow("signed out") << true << u"View-stock"_s << false << false;
        // An action that names no permission passes an empty text, and that is permitted.
        QTest::newRow("nothing asked") << false << QString() << true << true;
    }

    void permitsFollowsTheSignedInAdministrator()
    {
        QFETCH(bool, super);
        QFETCH(QString, asked);
        QFETCH(bool, signIn);
        QFETCH(bool, expected);
        ServicesRig rig;
        QVERIFY(rig.start());
        // Starts from the complete demo record and changes the two members under test, so the
        // login has everything else it reads.
        Json admin = test_support::demoAdminRecord();
        admin["permissions"] = Json::array({"View-stock"});
        admin["is_super"] = super;
        rig.fx.server.setAdmin(u"a@korvane.test"_s, u"pw"_s, admin);
        // In the signed-out row the account exists on the server but nobody logs in, which leaves
        // the services without an administrator.
        if (signIn) {
            awaitTask(rig.auth->login(u"a@korvane.test"_s, u"pw"_s));
            QVERIFY(rig.auth->admin());
        }
        QCOMPARE(permits(*rig.services, asked), expected);
    }

    // A row without a usable id builds no path and says so in the one wording.
    void aBadIdSendsNothingAndSaysSo()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        AlertLog alerts(&window);
        // An id given as digits in a text is accepted and raises no alert.
        const std::optional<RecordId> id = recordIdOrAlert(&window, j("'7'"));
        QVERIFY(id);
        QCOMPARE(id->pathSegment(), u"7"_s);
        QVERIFY(alerts.isEmpty());
        // Trailing letters and negative numbers are both refused. Each refusal raises its own
        // alert, so two are logged, and the caller gets an empty optional to stop on.
        QVERIFY(!recordIdOrAlert(&window, j("'7x'")));
        QVERIFY(!recordIdOrAlert(&window, j("-7")));
        QCOMPARE(alerts.size(), 2);
        QCOMPARE(alerts.last().message, RecordId::invalidMessage());
        QCOMPARE(alerts.last().kind, AlertKind::error);
    }

    // An action kept on every row whatever the permission: without it a tap asks
    // nothing and runs nothing; with it the question comes and the handler runs.
    void actionShownWithoutPermissionIsInert_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("runs");
        QTest::newRow("without the permission") << QStringList{u"View-stock"_s} << false;
        QTest::newRow("with it") << QStringList{u"Delete-stock"_s} << true;
    }

    void actionShownWithoutPermissionIsInert()
    {
        QFETCH(QStringList, permissions);
        QFETCH(bool, runs);
        test_support::ScreenRig rig;
        QVERIFY(rig.start(QSize(1000, 700)));
        QVERIFY(rig.signInAsDemo(permissions));
        rig.fx.server.route("GET", u"/stock"_s).reply(FixtureReply::json(j("{'data':[{'id':1}]}")));
        // Shared ownership, because the handler is a copy stored in the list's config. The counter
        // stays valid for it independently of this function's locals.
        auto ran = std::make_shared<int>(0);
        auto *list = new ResourceList(*rig.services, {
            .title = u"المستندات"_s,
            .path = u"/stock"_s,
            .columns = {column::text(u"id"_s, u"الرقم"_s)},
            .rowActions = {{.label = u"حذف"_s, .icon = u"delete"_s,
                            .onTap = [ran](QWidget *, Json) -> QCoro::Task<> {
                                ++*ran;
                                co_return;
                            },
                            .danger = true, .permission = u"Delete-stock"_s, .confirm = u"يُحذف المستند."_s,
                            .shownWithout = true}},
        });
        rig.open(list);
        QVERIFY(settle(*list));
        const auto buttons = list->table()->trailingCell(0)->findChildren<QToolButton *>();
        // There is one button in both rows, unlike an action without shownWithout, which
        // disappears when the permission is missing.
        QCOMPARE(buttons.size(), 1);
        buttons[0]->click();
        if (runs) {
            QTRY_COMPARE(ConfirmDialog::openIn(list).size(), 1);
            ConfirmDialog::openIn(list).first()->answer(true);
            QTRY_COMPARE(*ran, 1);
        } else {
            // Gives the click time to take effect before looking for its absence; checked at once,
            // a question that opens a moment later would be missed.
            QVERIFY(rig.settle());
            QVERIFY(ConfirmDialog::openIn(list).isEmpty());
            QCOMPARE(*ran, 0);
        }
    }

    // A header action has no row, so its handler gets the page alone. It passes through the same
    // question as a row action, here without the danger look because the action does not set it.
    void headerActionAsksAndReachesItsPage()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':[]}")));
        QPointer<QWidget> reached;
        ResourceList *list = make({.title = u"قائمة"_s, .path = u"/p"_s, .columns = {column::text(u"name"_s, u"الاسم"_s)},
                                   .headerActions = {{.label = u"إغلاق الفترة"_s, .icon = u"lock"_s,
                                                      .onTap = [&reached](QWidget *context) -> QCoro::Task<> {
                                                          reached = context;
                                                          co_return;
                                                      },
                                                      .confirm = u"تُغلق الفترة الحالية."_s}}});
        QVERIFY(settle(*list));
        QCOMPARE(list->headerButtons().size(), 1);
        QCOMPARE(list->headerButtons()[0]->text(), u"إغلاق الفترة"_s);
        list->headerButtons()[0]->click();
        QTRY_COMPARE(ConfirmDialog::openIn(list).size(), 1);
        ConfirmDialog *dialog = ConfirmDialog::openIn(list).first();
        QVERIFY(!dialog->danger());
        dialog->answer(true);
        QTRY_COMPARE(reached.data(), static_cast<QWidget *>(list));
    }

    // Takes the filter bar through editing, applying, paging, a chip, a reload and a reset,
    // comparing the raw query at each load. The order is fixed: the list's own query first, then
    // the filters in the order they are declared, and filters without a value are left out.
    void filtersWriteTheQueryAndSurviveAReload()
    {
        m_fx->server.route("GET", u"/admin/purchasing/invoices"_s)
            .reply(FixtureReply::json(j("{'data':{'data':[{'name':'أ'}],'current_page':1,'last_page':4}}")));
        // The saved change further down concerns suppliers and not this list's path. The list must
        // reload all the same.
        m_fx->server.route("POST", u"/admin/suppliers"_s).reply(FixtureReply::json(j("{}")));
        ResourceList *list = make({
            .title = u"فواتير الشراء"_s,
            .path = u"/admin/purchasing/invoices"_s,
            .query = {{u"type"_s, u"purchase"_s}},
            .filters = {{.key = u"status"_s, .label = u"الحالة"_s, .kind = FilterKind::chips,
                         .options = {{u"draft"_s, u"مسودة"_s}, {u"paid"_s, u"مدفوعة"_s}}},
                        {.key = u"supplier_id"_s, .label = u"المورد"_s, .kind = FilterKind::choice,
                         .options = {{u"3"_s, u"النور"_s}, {u"5"_s, u"الأمل"_s}}},
                        {.key = u"q"_s, .label = u"رقم الفاتورة"_s},
                        {.key = u"from"_s, .label = u"من"_s, .kind = FilterKind::date}},
            .columns = {column::text(u"name"_s, u"الاسم"_s)},
            .searchParam = u"search"_s,
        });
        QVERIFY(settle(*list));
        QCOMPARE(m_fx->server.lastRequest().rawQuery, QByteArray("type=purchase"));

        FilterBar *bar = list->filterBar();
        QVERIFY(bar);
        QComboBox *supplier = bar->choiceInput(u"supplier_id"_s);
        // Setting the index from code does not emit activated(), which Qt sends for a user's
        // choice, so it is emitted by hand. Index 2 is the second option, id 5, because an entry
        // for no choice stands before the options.
        supplier->setCurrentIndex(2);
        emit supplier->activated(2);
        test_support::typeText(bar->textInput(u"q"_s), u" INV 7 "_s);
        test_support::typeText(bar->textInput(u"from"_s), u"2025-03-07"_s);
        QCOMPARE(m_fx->server.requestCount(), 1);   // editing sends nothing
        bar->applyButton()->click();
        QVERIFY(settle(*list));
        // The typed " INV 7 " is trimmed and its inner space sent as a plus sign. No status is in
        // the query because no chip has been chosen yet.
        QCOMPARE(m_fx->server.lastRequest().rawQuery, QByteArray("type=purchase&supplier_id=5&q=INV+7&from=2025-03-07"));

        list->pager()->nextButton()->click();
        QVERIFY(settle(*list));
        // Button 0 stands for no status, so button 2 is the second option, paid. The new query has
        // no page member, which shows that the move to the next page was dropped.
        bar->chipButtons(u"status"_s)[2]->click();   // a chip applies at once and goes back to page 1
        QVERIFY(settle(*list));
        QCOMPARE(m_fx->server.lastRequest().rawQuery,
                 QByteArray("type=purchase&status=paid&supplier_id=5&q=INV+7&from=2025-03-07"));

        QSignalSpy settled(list->view(), &ApiView::settled);
        awaitTask(m_fx->data->submit(u"POST"_s, u"/admin/suppliers"_s, u"إضافة مورد"_s, j("{'name':'x'}")));
        QVERIFY(settled.wait(10000));
        // The same bar object survives, and with it the state of its inputs. The text field even
        // keeps the blanks around INV 7, which are removed from the query alone.
        QCOMPARE(list->filterBar(), bar);
        QCOMPARE(m_fx->server.lastRequest().rawQuery,
                 QByteArray("type=purchase&status=paid&supplier_id=5&q=INV+7&from=2025-03-07"));
        QCOMPARE(bar->choiceInput(u"supplier_id"_s)->currentText(), u"الأمل"_s);
        QCOMPARE(bar->textInput(u"q"_s)->text(), u" INV 7 "_s);
        QVERIFY(bar->chipButtons(u"status"_s)[2]->isChecked());

        bar->resetButton()->click();
        QVERIFY(settle(*list));
        // Reset clears the filters but not the list's own query: type=purchase belongs to the page
        // and is sent again.
        QCOMPARE(m_fx->server.lastRequest().rawQuery, QByteArray("type=purchase"));
        QVERIFY(bar->chipButtons(u"status"_s)[0]->isChecked());
    }

    void noRowActionsNoTrailingArea()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':[{'name':'a'}]}")));
        ResourceList *list = make({.title = u"قائمة"_s, .path = u"/p"_s, .columns = {nameColumn()}});
        QVERIFY(settle(*list));
        // Without row actions no trailing widget is made at all, not even an empty one that would
        // take up width.
        QVERIFY(!list->table()->trailingCell(0));
    }

    // A create label alone shows no button; the handler decides. In the second half the handler
    // receives the list page itself as its context.
    void createButtonOnlyWithAnAction()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':[]}")));
        ResourceList *without = make({.title = u"قائمة"_s, .path = u"/p"_s, .columns = {nameColumn()},
                                      .createLabel = u"مخزن جديد"_s});
        QVERIFY(settle(*without));
        QVERIFY(!without->createButton());

        QPointer<QWidget> context;
        ResourceList *with = make({.title = u"قائمة"_s, .path = u"/p"_s, .columns = {nameColumn()},
                                   .onCreate = [&context](QWidget *page) -> QCoro::Task<> {
                                       context = page;
                                       co_return;
                                   },
                                   .createLabel = u"مخزن جديد"_s});
        QVERIFY(settle(*with));
        QVERIFY(with->createButton());
        QCOMPARE(with->createButton()->text(), u"مخزن جديد"_s);
        with->createButton()->click();
        QTRY_COMPARE(context.data(), static_cast<QWidget *>(with));
    }

    void openedRowPushesAPage()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':[{'id':1,'name':'a'}]}")));
        ResourceList *list = make({.title = u"قائمة"_s, .path = u"/p"_s, .columns = {nameColumn()},
                                   .onOpen = [](QWidget *context, Json row) -> QCoro::Task<> {
                                       // Reading the member through operator[] and converting it
                                       // to a string needs a row whose name is present and is a
                                       // text, as in this fixture.
                                       auto *page = new SubPage({.title = QString::fromStdString(row["name"])});
                                       co_await resource_list::pushPage(context, page);
                                   }});
        QVERIFY(settle(*list));
        // Clicks the line and not a button, so onOpen runs. The new page lands on top of the list,
        // which makes the depth 2, and its back button brings the list back.
        QTest::mouseClick(list->table()->line(0), Qt::LeftButton);
        QTRY_COMPARE(m_stack->depth(), 2);
        auto *page = qobject_cast<SubPage *>(m_stack->top());
        QVERIFY(page);
        QCOMPARE(page->title(), u"a"_s);
        page->backButton()->click();
        QCOMPARE(m_stack->depth(), 1);
    }

    void refusedHandlerShowsTheMessage()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':[{'id':1,'name':'a'}]}")));
        ResourceList *list = make({.title = u"قائمة"_s, .path = u"/p"_s, .columns = {nameColumn()},
                                   .rowActions = {{.label = u"اعتماد"_s, .icon = u"check"_s,
                                                   .onTap = [](QWidget *, Json) -> QCoro::Task<> {
                                                       // The handler throws inside a coroutine, so the
                                                       // exception is stored in the task and reaches
                                                       // whoever awaits it, who shows its message. The
                                                       // co_return after it is never executed, but it is
                                                       // what makes this lambda a coroutine; without it the
                                                       // exception would leave the call directly.
                                                       throw ApiException(422, u"لا يمكن اعتماد هذا المستند"_s);
                                                       co_return;
                                                   }}}});
        QVERIFY(settle(*list));
        list->table()->trailingCell(0)->findChild<QToolButton *>()->click();
        QTRY_VERIFY(alert_popup::currentCard());
        QCOMPARE(alert_popup::currentCard()->message(), u"لا يمكن اعتماد هذا المستند"_s);
        QCOMPARE(alert_popup::currentCard()->kind(), AlertKind(AlertKind::error));
    }

    void savedCopyStripStandsAboveTheHeading()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':[{'name':'a'}]}")));
        ResourceList *list = make({.title = u"قائمة"_s, .path = u"/p"_s, .columns = {nameColumn()}});
        QVERIFY(settle(*list));
        // With the server down the refresh falls back to the copy saved by the first load, which
        // still fills the table and brings the banner.
        m_fx->server.stop();
        list->refreshButton()->click();
        QVERIFY(settle(*list));
        OfflineCopyBanner *banner = list->view()->banner();
        QVERIFY(banner);
        // Both positions are translated into the list's coordinates first, since widgets with
        // different parents cannot be compared by their own y values.
        QVERIFY(banner->mapTo(list, QPoint(0, 0)).y() < list->header()->mapTo(list, QPoint(0, 0)).y());
        QCOMPARE(cell(*list, 0), u"a"_s);
    }

    // The rows mix the shapes the columns must cope with: an amount as text and as a number, a
    // negative amount, a timestamp and a bare date, and a null supplier and date in the third row.
    void rendersAListWithFiltersAndRowActions()
    {
        m_fx->server.route("GET", u"/admin/purchasing/invoices"_s)
            .reply(FixtureReply::json(j("{'data':{'data':["
                                        "{'id':1,'number':'PI-2025-0012','supplier':{'name':'شركة النور للتوريدات'},"
                                        "'invoice_date':'2025-03-07T10:00:00Z','total':'12500.5','status':'draft'},"
                                        "{'id':2,'number':'PI-2025-0013','supplier':{'name':'مؤسسة الأمل'},"
                                        "'invoice_date':'2025-03-09','total':980,'status':'posted'},"
                                        "{'id':3,'number':'PI-2025-0014','supplier':null,"
                                        "'invoice_date':null,'total':-45.25,'status':'returned'}],"
                                        "'current_page':1,'last_page':2}}")));
        ResourceList *list = make(purchaseInvoicesList(m_services->services->data()));
        QVERIFY(settle(*list));
        // The draft row has the open and the cancel button. The posted one has just the open
        // button, because cancelling is visible for drafts alone.
        QCOMPARE(list->table()->trailingCell(0)->findChildren<QToolButton *>().size(), 2);
        QCOMPARE(list->table()->trailingCell(1)->findChildren<QToolButton *>().size(), 1);
        // Column 4 is the status chip of the third row, whose value has no label in the config.
        auto *chip = qobject_cast<StatusChip *>(list->table()->cell(2, 4));
        QVERIFY(chip);
        QCOMPARE(chip->label(), u"returned"_s);
        QCOMPARE(chip->tone(), Tone::neutral);
        QCoreApplication::processEvents();
        // Rendered at two sizes, since the columns and the filter row have to fit the smaller one
        // too. Events are processed after each resize so that the layout is done before the
        // picture is taken.
        m_stack->resize(1280, 800);
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(m_stack.get(), u"resource_list_filters"_s);
        m_stack->resize(1000, 640);
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(m_stack.get(), u"resource_list_filters_min"_s);
    }

    void rendersTheListPage()
    {
        m_fx->server.route("GET", u"/admin/inventory/warehouses"_s)
            .reply(FixtureReply::json(j("{'data':{'data':[{'id':1,'name':'المخزن الرئيسي','code':'WH-01','balance':125000.5},"
                                        "{'id':2,'name':'مخزن <b>الإسكندرية</b>','code':'WH-02','balance':-320}],"
                                        "'current_page':1,'last_page':3}}")));
        ResourceList *list = make({
            .title = u"المخازن"_s,
            .path = u"/admin/inventory/warehouses"_s,
            .columns = {nameColumn(),
                        {.label = u"الرمز"_s, .cell = [](const Json &row) -> QWidget * {
                             // operator[] on a const row requires the member to exist. The rows of
                             // this test all carry a code and a balance.
                             return widgets::cellText(text_format::ltr(QString::fromStdString(row["code"])));
                         }},
                        {.label = u"الرصيد"_s,
                         .cell = [](const Json &row) -> QWidget * { return widgets::cellText(text_format::money(row["balance"])); },
                         .numeric = true}},
            .searchParam = u"q"_s,
            .onCreate = [](QWidget *) -> QCoro::Task<> { co_return; },
            .createLabel = u"مخزن جديد"_s,
            .rowActions = {{.label = u"تعديل"_s, .icon = u"edit"_s, .onTap = [](QWidget *, Json) -> QCoro::Task<> { co_return; }},
                           {.label = u"حذف"_s, .icon = u"delete"_s, .onTap = [](QWidget *, Json) -> QCoro::Task<> { co_return; },
                            .danger = true}},
        });
        QVERIFY(settle(*list));
        // Stopping the server before the refresh puts the saved copy strip into the picture.
        m_fx->server.stop();
        list->refreshButton()->click();
        QVERIFY(settle(*list));
        // Typed without Return: the box shows text in the picture, but no search starts.
        QTest::keyClicks(list->searchBox(), u"WH"_s);
        // Lines added to a shown table appear on the next turn of the event loop.
        QCoreApplication::processEvents();
        VERIFY_LOOKS_RIGHT(m_stack.get(), u"resource_list"_s);
    }

    // The frame alone, as a page that lays out its own list declares it.
    void frameShowsItsRowsOrItsEmptyText_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("subtitle");
        // The total is a text here and a number in the next row. Both reach the subtitle the same
        // way through JsonRead::str().
        QTest::newRow("rows") << QByteArray("{'rows':[{'name':'النور'},{'name':'الأمل'}],'total':'2'}")
                              << QStringList{u"النور"_s, u"الأمل"_s} << u"2 مورد"_s;
        QTest::newRow("no rows: the empty text") << QByteArray("{'rows':[],'total':0}") << QStringList() << u"0 مورد"_s;
        // A null total turns into an empty text, so the subtitle starts with the blank before the
        // word. The missing rows member gives the empty table and no error.
        QTest::newRow("a missing list is an empty list") << QByteArray("{'total':null}") << QStringList() << u" مورد"_s;
    }

    void frameShowsItsRowsOrItsEmptyText()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, names);
        QFETCH(QString, subtitle);
        // The first answer is held back for 150 ms, so that the loading state can be checked
        // before anything arrives. The second answers the search and needs no delay.
        m_fx->server.route("GET", u"/admin/suppliers"_s)
            .replies({FixtureReply::json(j(answer.constData())).after(150), FixtureReply::json(j(answer.constData()))});
        // Created here so that its place among the header actions can be compared by address. The
        // lambda hands this same button to the frame.
        auto *chip = new QPushButton(u"عليهم مستحقات"_s);
        auto *frame = new ListFrame(
            *m_services->services,
            {.title = u"الموردون"_s,
             .path = u"/admin/suppliers"_s,
             .rows = [](const Json &data) { return Paged{.rows = JsonRead::rows(data, "rows")}; },
             .columns = {nameColumn()},
             .emptyText = u"لا يوجد موردون"_s,
             .tableTitle = u"الموردون المسجلون"_s,
             .searchParam = u"q"_s,
             .actions = [chip] { return QList<QWidget *>{chip}; },
             .above = [] { return new QLabel(u"فوق الجدول"_s); },
             .onAnswer = [](const Json &data, ListFrame &shown) {
                 shown.header()->setSubtitle(JsonRead::str(data, "total") + u" مورد"_s);
             }});
        m_stack->replaceAll(frame);
        // Loading: the ring, and nothing of the page yet.
        QVERIFY(frame->view()->progress());
        QVERIFY(!frame->header());
        QVERIFY(!frame->table());
        // One spy serves both loads, because each wait() looks for a new emission.
        QSignalSpy settled(frame->view(), &ApiView::settled);
        QVERIFY(settled.wait(10000));
        QVERIFY(!frame->view()->progress());
        QCOMPARE(frame->header()->title(), u"الموردون"_s);
        QCOMPARE(frame->header()->subtitle(), subtitle);
        // The order is the search box, the refresh button, then the page's own actions.
        QCOMPARE(frame->header()->actions(),
                 (QList<QWidget *>{frame->searchBox(), frame->refreshButton(), chip}));
        // Top to bottom: the part above, the table's heading, the table.
        ElidedLabel *heading = nullptr;
        for (ElidedLabel *label : frame->body()->findChildren<ElidedLabel *>())
            if (label->text() == u"الموردون المسجلون"_s)
                heading = label;
        QVERIFY(heading);
        QVERIFY(frame->above()->mapTo(frame, QPoint()).y() < heading->mapTo(frame, QPoint()).y());
        QVERIFY(heading->mapTo(frame, QPoint()).y() < frame->table()->mapTo(frame, QPoint()).y());
        QStringList shown;
        for (int row = 0; row < frame->table()->lineCount(); ++row)
            shown << qobject_cast<ElidedLabel *>(frame->table()->cell(row, 0))->text();
        QCOMPARE(shown, names);
        // isVisibleTo() asks whether the label would show if the frame did, so the result does not
        // depend on the window around it.
        QCOMPARE(frame->table()->emptyLabel()->isVisibleTo(frame), names.isEmpty());
        QCOMPARE(frame->table()->emptyLabel()->text(), u"لا يوجد موردون"_s);
        // These answers carry no page numbers, which counts as page 1 of 1, and then the pager
        // hides.
        QVERIFY(frame->pager()->isHidden());

        // A search loads again in place: the same table, page 1, the text sent.
        ZvTable *table = frame->table();
        test_support::typeText(frame->searchBox(), u" النور "_s);
        QTest::keyClick(frame->searchBox(), Qt::Key_Return);
        QVERIFY(settled.wait(10000));
        QCOMPARE(frame->table(), table);
        QCOMPARE(frame->searchText(), u"النور"_s);
        QCOMPARE(m_fx->server.lastRequest().rawQuery, QByteArray("q=%D8%A7%D9%84%D9%86%D9%88%D8%B1"));
    }

    void aHiddenPartAboveTakesNoRoom()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':[{'name':'أ'}]}")));
        auto *frame = new ListFrame(*m_services->services,
                                    {.title = u"قائمة"_s,
                                     .path = u"/p"_s,
                                     .columns = {nameColumn()},
                                     .above = [] { return new QLabel(u"فوق الجدول"_s); },
                                     .onAnswer = [](const Json &, ListFrame &shown) { shown.above()->hide(); }});
        // The hook runs once the answer is there and hides the part above. A place still kept for
        // it, or spacing around it, would push the table down.
        m_stack->replaceAll(frame);
        QSignalSpy settled(frame->view(), &ApiView::settled);
        QVERIFY(settled.wait(10000));
        // The body has no top margin: the table starts at its top.
        QTRY_COMPARE(frame->table()->mapTo(frame->body()->widget(), QPoint()).y(), 0);
    }

    // The frame's create button comes last, only for an administrator with
    // its permission, and opens its page on the stack.
    void frameCreateButtonFollowsItsPermission_data()
    {
        QTest::addColumn<QString>("permission");
        QTest::addColumn<bool>("shown");
        QTest::newRow("for everyone") << QString() << true;
        QTest::newRow("with the permission") << u"Manage-supplier"_s << true;
        QTest::newRow("without it") << u"Delete-stock"_s << false;
    }

    // Signs in an administrator who holds Manage-supplier and nothing else, then compares the
    // header's actions in their order. The refresh button and the page's own action must stand
    // there whether or not the create button is shown.
    void frameCreateButtonFollowsItsPermission()
    {
        QFETCH(QString, permission);
        QFETCH(bool, shown);
        test_support::ScreenRig rig;
        QVERIFY(rig.start(QSize(1000, 700)));
        Json admin = test_support::demoAdminRecord();
        admin["permissions"] = Json::array({"Manage-supplier"});
        // A super administrator is granted every permission asked for, so the flag must be off or
        // the row without the permission would show the button as well.
        admin["is_super"] = false;
        rig.fx.server.setAdmin(u"a@korvane.test"_s, u"pw"_s, admin);
        awaitTask(rig.auth->login(u"a@korvane.test"_s, u"pw"_s));
        QVERIFY(rig.auth->admin());
        rig.fx.server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':[]}")));
        auto *chip = new QPushButton(u"عليهم مستحقات"_s);
        auto *frame = new ListFrame(*rig.services,
                                    {.title = u"الموردون"_s,
                                     .path = u"/p"_s,
                                     .columns = {nameColumn()},
                                     .actions = [chip] { return QList<QWidget *>{chip}; },
                                     .create = ListFrame::Create{.label = u"مورد جديد"_s,
                                                                 .name = u"newSupplier"_s,
                                                                 .permission = permission,
                                                                 .page = [] { return new SubPage({.title = u"مورد جديد"_s}); }}});
        rig.open(frame);
        QTRY_VERIFY(frame->header());
        QCOMPARE(bool(frame->createButton()), shown);
        if (!shown) {
            // Comparing the full list proves that the button is absent from the header, beyond
            // createButton() returning null.
            QCOMPARE(frame->header()->actions(), (QList<QWidget *>{frame->refreshButton(), chip}));
            return;
        }
        QCOMPARE(frame->header()->actions(), (QList<QWidget *>{frame->refreshButton(), chip, frame->createButton()}));
        QCOMPARE(frame->createButton()->objectName(), u"newSupplier"_s);
        QCOMPARE(frame->createButton()->text(), u"مورد جديد"_s);
        // Taken before the click, because the rig may already have pages below this one; what
        // counts is that one more is pushed.
        const int depth = rig.stack->depth();
        frame->createButton()->click();
        QTRY_COMPARE(rig.stack->depth(), depth + 1);
        QCOMPARE(qobject_cast<SubPage *>(rig.stack->top())->title(), u"مورد جديد"_s);
    }

    void frameErrorOffersARetry_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("icon");
        QTest::newRow("refused by the server") << false << u"خطأ في الخادم"_s << u"error_outline"_s;
        QTest::newRow("offline with no saved copy")
            << true << QString::fromUtf16(PanelData::notCachedMessage) << u"cloud_off"_s;
    }

    void frameErrorOffersARetry()
    {
        QFETCH(bool, offline);
        QFETCH(QString, message);
        QFETCH(QString, icon);
        const FixtureReply rows = FixtureReply::json(j("{'data':[{'name':'أ'}]}"));
        if (offline) {
            m_fx->server.route("GET", u"/p"_s).reply(rows);
            // The server stops before the first load, so no copy has ever been saved and the frame
            // has nothing to fall back on.
            m_fx->server.stop();
        } else {
            // The first load gets the refusal with status 500, the retry gets the rows.
            m_fx->server.route("GET", u"/p"_s).replies({FixtureReply::json(j("{'message':'خطأ في الخادم'}"), 500), rows});
        }
        auto *frame = new ListFrame(*m_services->services, {.title = u"قائمة"_s, .path = u"/p"_s, .columns = {nameColumn()}});
        m_stack->replaceAll(frame);
        QSignalSpy settled(frame->view(), &ApiView::settled);
        QVERIFY(settled.wait(10000));
        ErrorState *error = frame->view()->errorState();
        QVERIFY(error);
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), message);
        QCOMPARE(error->iconName(), icon);
        // The error stands in place of the page: no table is built until a load succeeds.
        QVERIFY(!frame->table());
        if (offline)
            QVERIFY(m_fx->server.start());
        QVERIFY(error->retryButton());
        error->retryButton()->click();
        QVERIFY(settled.wait(10000));
        // After a good retry the error widget may be either removed or hidden, and both are
        // accepted.
        QVERIFY(!frame->view()->errorState() || !frame->view()->errorState()->isVisible());
        QCOMPARE(frame->table()->lineCount(), 1);
        QCOMPARE(frame->header()->title(), u"قائمة"_s);
    }

    void frameShowsASavedCopyWhenOffline()
    {
        m_fx->server.route("GET", u"/p"_s).reply(FixtureReply::json(j("{'data':{'data':[{'name':'أ'}],'current_page':1,'last_page':3}}")));
        auto *frame = new ListFrame(*m_services->services, {.title = u"قائمة"_s, .path = u"/p"_s, .columns = {nameColumn()}});
        m_stack->replaceAll(frame);
        QSignalSpy settled(frame->view(), &ApiView::settled);
        QVERIFY(settled.wait(10000));
        // No banner after a live answer. The one found after the refresh therefore belongs to the
        // saved copy.
        QVERIFY(!frame->view()->banner());
        ZvTable *table = frame->table();
        m_fx->server.stop();
        frame->refreshButton()->click();
        QVERIFY(settled.wait(10000));
        QVERIFY(frame->view()->banner());
        // Compares the beginning alone, so the banner may add more after the fixed message.
        QVERIFY(frame->view()->banner()->text().startsWith(QString::fromUtf16(OfflineCopyBanner::message)));
        // Falling back to the saved copy refills the existing table, and the page numbers come
        // from the copy as well: page 1 of 3.
        QCOMPARE(frame->table(), table);
        QCOMPARE(frame->table()->lineCount(), 1);
        QCOMPARE(frame->pager()->text(), u"صفحة 1 من 3"_s);
    }

    void rowConfirmationIsWordedFromItsRow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("question");
        QTest::newRow("worded from the row") << 1 << u"سيُحذف مخزن «الفرعي» نهائياً."_s;
        QTest::newRow("nothing to ask: runs at once") << 0 << QString();
    }

    // The action sets both a fixed question and confirmText. The wording made from the row takes
    // precedence, and when it comes out empty the handler runs without any question, although the
    // fixed one is there.
    void rowConfirmationIsWordedFromItsRow()
    {
        QFETCH(int, row);
        QFETCH(QString, question);
        m_fx->server.route("GET", u"/admin/warehouses"_s)
            .reply(FixtureReply::json(j("{'data':[{'id':4,'name':'الرئيسي','empty':false},{'id':9,'name':'الفرعي','empty':true}]}")));
        QList<Json> reached;
        ResourceList *list = make({
            .title = u"المخازن"_s,
            .path = u"/admin/warehouses"_s,
            .columns = {nameColumn()},
            .rowActions = {{.label = u"حذف"_s, .icon = u"delete"_s,
                            .onTap = [&reached](QWidget *, Json tapped) -> QCoro::Task<> {
                                reached << tapped;
                                co_return;
                            },
                            .danger = true,
                            .confirm = u"يُحذف المخزن."_s,
                            .confirmText = [](const Json &tapped) {
                                // A row without the member counts as not empty. With these rows,
                                // id 9 gets its name in the question, while id 4 gives an empty
                                // text and so no question.
                                return JsonRead::isOn(tapped.value("empty", Json(false)))
                                           ? u"سيُحذف مخزن «"_s + JsonRead::str(tapped, "name") + u"» نهائياً."_s
                                           : QString();
                            }}},
        });
        QVERIFY(settle(*list));
        list->table()->trailingCell(row)->findChild<QToolButton *>()->click();
        if (question.isEmpty()) {
            QTRY_COMPARE(reached.size(), 1);
            // The handler has already run at this point, so a dialog found now would mean that the
            // question had not held it back.
            QVERIFY(ConfirmDialog::openIn(list).isEmpty());
        } else {
            QTRY_COMPARE(ConfirmDialog::openIn(list).size(), 1);
            ConfirmDialog *dialog = ConfirmDialog::openIn(list).first();
            QCOMPARE(dialog->message(), question);
            // While the question is open the handler must not have started; it runs after the
            // answer.
            QVERIFY(reached.isEmpty());
            dialog->answer(true);
            QTRY_COMPARE(reached.size(), 1);
        }
        QCOMPARE(JsonRead::str(reached.first(), "id"), row == 1 ? u"9"_s : u"4"_s);
    }

private:
    // Puts a list on the shared stack as its only page, which starts the first load. Routes must
    // be set before the call, and callers settle the list before reading its table or pager. The
    // returned pointer is not theirs to delete.
    ResourceList *make(ResourceList::Config config)
    {
        auto *list = new ResourceList(*m_services->services, std::move(config));
        m_stack->replaceAll(list);
        return list;
    }

    // Declared before the stack. Members are destroyed in reverse order, so even without cleanup()
    // the pages would go before the services they refer to.
    std::unique_ptr<ServicesRig> m_services;
    PanelFixture *m_fx = nullptr;
    std::unique_ptr<PageStack> m_stack;
};

QTEST_MAIN(TestResourceList)
#include "test_resource_list.moc"
