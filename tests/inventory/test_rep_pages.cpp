/*
 * Drives the representative screens of the inventory section (list, details, edit form, stock
 * sending, route assignment and statement) against a fixture server, then checks the text shown,
 * the requests that went out and the depth of the page stack. A test first overrides the server
 * routes it cares about, then creates the page, waits for its content and works it through clicks
 * and typing. The rig, the page stack and the alert log are set up anew around each data row,
 * while the temporary folder is shared by the whole run. Requests are checked by their exact JSON
 * body or query, and a finished action usually shows as the stack going back from depth 2 to depth
 * 1. The functions ending in _data feed rows to the test of the same name, and the private open
 * helpers push a page and wait until it can be used.
 */
#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "widgets/widgets.h"
#include "pdf_inspect.h"
#include "platform/app_assets.h"
#include "recording_print_service.h"
#include "screens/inventory/lines_editor.h"
#include "screens/inventory/rep_pages.h"
#include "screens/inventory/rep_send_page.h"
#include "screens/inventory/rep_statement_page.h"
#include "screenshots.h"
#include "screen_test.h"
#include "test_files.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "typing.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/filter_chips.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/product_field.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::dumped;
using test_support::j;
using namespace inventory;
using test_support::awaitTask;
using test_support::choose;

namespace {

// Base of the request paths: tests append an id and an action, so u"/11"_s and u"/send"_s give
// /admin/inventory/representatives/11/send.
const QString repsPath = u"/admin/inventory/representatives"_s;

// Keeps the order of the widgets, so a comparison also checks the order of the actions. Widgets
// that are not push buttons are skipped, which can make the result shorter than the input.
QStringList texts(const QList<QWidget *> &widgets)
{
    QStringList out;
    for (QWidget *widget : widgets)
        if (auto *button = qobject_cast<QPushButton *>(widget))
            out << button->text();
    return out;
}

// Reads a cell the way a user sees it: first the text the table draws itself, then the text of a
// label widget, then that of a chip. An empty result means blank text or a widget of some other
// kind.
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

// Clicks inside the first column, because a click elsewhere could land on a widget that sits in
// another cell. The point is taken from the cell's rectangle and handed to the line's own widget.
void tap(ZvTable *table, int row)
{
    QTest::mouseClick(table->line(row), Qt::LeftButton, {}, table->cellRect(row, 0).center());
}

// The PDF's words run together: the extractor may split Arabic words.
QString squeezed(const QString &text)
{
    // Only the plain space is removed. The expected phrase has to go through here as well, since a
    // phrase of two words could not be found in text without spaces.
    QString out = text;
    out.remove(u' ');
    return out;
}

// Chooses a product as a user would: focus, clear, type, wait for the popup, take the first entry.
// The typed text therefore has to bring the wanted product to the top of the list. The field is
// cleared first so that a row that already holds a product can be used again.
void pick(LineRow *row, const QString &typed)
{
    row->productField()->setFocus();
    row->productField()->clear();
    test_support::typeText(row->productField(), typed);
    QTRY_VERIFY(row->productField()->popupOpen());
    row->productField()->pickShown(0);
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs each with its _data slot
// by name. The helpers at the end stand under plain private, because as slots they would be run as
// tests.
class TestRepPages : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row. The rig has to exist before the demo data is loaded
    // and before anyone signs in, and a failed check here skips the row.
    void init()
    {
        QVERIFY(startRig());
        QVERIFY(m_rig->loadDemo());
        // The user may both view and dispatch custody, so tests about fewer rights sign in again.
        // The company title is the one statementPrintsWhatIsShown looks for in the printed page.
        signInAs(j("{'id':5,'name':'أمين المخزن','permissions':['View-custody','Dispatch-custody'],"
                   "'company':{'title':'شركة الريان للتوزيع'}}"));
        // Leaves one blank page at the bottom, so the stack has depth 1. A page pushed on top
        // makes it 2, and the tests read a return to 1 as the page having closed.
        m_stack->replaceAll(new QWidget);
    }

    // Runs after each data row, also after one that failed, so the next init does not meet the old
    // rig.
    void cleanup() { endRig(); }

    // ---- shared rules -------------------------------------------------------------------

    void listName_data()
    {
        // The account's name stands in only when the representative has no name member, or is
        // missing altogether. A name that is present wins even when it is empty or null, and then
        // nothing is shown. The last row has text where the object belongs and no account, which
        // also gives an empty name.
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("name");
        QTest::newRow("own name") << QByteArray("{'representative':{'name':'فهد'},'subscription':{'name':'حساب'}}") << u"فهد"_s;
        QTest::newRow("no name member: the account's") << QByteArray("{'representative':{'id':1},'subscription':{'name':'حساب'}}")
                                                       << u"حساب"_s;
        QTest::newRow("an empty name stays empty") << QByteArray("{'representative':{'name':''},'subscription':{'name':'حساب'}}")
                                                   << QString();
        QTest::newRow("a null name stays empty") << QByteArray("{'representative':{'name':null},'subscription':{'name':'حساب'}}")
                                                 << QString();
        QTest::newRow("no representative object") << QByteArray("{'subscription':{'name':'حساب'}}") << u"حساب"_s;
        QTest::newRow("nothing at all") << QByteArray("{'representative':'x'}") << QString();
    }

    void listName()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, name);
        QCOMPARE(rep_pages::listName(j(row.constData())), name);
    }

    void pendingDaysAsReceived_data()
    {
        // Pending days are shown in the order received. Whole numbers from 0 (Sunday) to 6
        // (Saturday) become day names, so [6,0,3] reads Saturday, Sunday, Wednesday. Numbers
        // outside that range, such as 9 and -1, and texts inside the list appear as sent.
        QTest::addColumn<QByteArray>("days");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text as it stands") << QByteArray("'السبت والثلاثاء'") << u"السبت والثلاثاء"_s;
        QTest::newRow("numbers by their names") << QByteArray("[6,0,3]") << u"السبت، الأحد، الأربعاء"_s;
        QTest::newRow("other elements as sent") << QByteArray("[1,9,'كل يوم',-1]") << u"الاثنين، 9، كل يوم، -1"_s;
        QTest::newRow("missing") << QByteArray("null") << QString();
    }

    void pendingDaysAsReceived()
    {
        QFETCH(QByteArray, days);
        QFETCH(QString, shown);
        QCOMPARE(rep_pages::pendingDays(j(days.constData())), shown);
    }

    void routeRequestSortsTheDays()
    {
        // The days {6, 1, 0, 1} go out as [0,1,6]: ascending, with the repeated 1 sent once.
        const auto request = rep_pages::routeRequest(Json(11), u"m-1"_s, {6, 1, 0, 1});
        QVERIFY(request);
        QCOMPARE(request->path, u"/admin/inventory/representatives/11/route"_s);
        QCOMPARE(request->label, u"تعيين تاجر لمندوب"_s);
        QCOMPARE(dumped(request->body), dumped(j("{'merchant_key':'m-1','days':[0,1,6]}")));
        // The id becomes a segment of the path, so one that is not a whole number gives no request
        // at all. The text '1/2' would otherwise add a segment of its own.
        QVERIFY(!rep_pages::routeRequest(j("'1/2'"), u"m"_s, {1}));
        QVERIFY(!rep_pages::routeRequest(j("1.5"), u"m"_s, {1}));
        // Unlike pendingDays, daysText sorts: {4, 0, 2} reads Sunday, Tuesday, Thursday.
        QCOMPARE(rep_pages::daysText({4, 0, 2}), u"الأحد، الثلاثاء، الخميس"_s);
    }

    // ---- list ------------------------------------------------------------------------------

    void listOnTheDemoData()
    {
        auto *page = new RepresentativesPage(*m_rig->services);
        m_stack->replaceAll(page);
        // The table is there only once the answer has been handled, so the pointer is fetched
        // after this wait and not before it.
        QTRY_VERIFY(page->table());
        ZvTable *table = page->table();
        QCOMPARE(table->lineCount(), 3);
        QCOMPARE(cell(table, 0, 0), u"فهد القحطاني"_s);
        QCOMPARE(cell(table, 1, 0), u"ماجد الدوسري"_s);
        QVERIFY(cell(table, 2, 1).contains(u"0557778899"_s));
        // What the custody list holds for each of them.
        QCOMPARE(cell(table, 0, 3), u"192"_s);
        QCOMPARE(cell(table, 1, 3), u"35.5"_s);
        QCOMPARE(cell(table, 2, 3), u"42"_s);
        // The expected chip of each row in table order: a working representative has the positive
        // tone, a stopped one the neutral tone.
        const QList<std::pair<QString, Tone>> chips = {
            {u"فعّال"_s, Tone::positive}, {u"موقوف"_s, Tone::neutral}, {u"فعّال"_s, Tone::positive}};
        for (int row = 0; row < 3; ++row) {
            auto *chip = qobject_cast<StatusChip *>(table->cell(row, 5));
            QVERIFY(chip);
            QCOMPARE(chip->label(), chips[row].first);
            QCOMPARE(chip->tone(), chips[row].second);
        }
        shot(u"representatives-list"_s);
        // The second row is representative 12, so the page that opens must have its id from the
        // row's data and not from the row's position.
        tap(table, 1);
        QTRY_COMPARE(m_stack->depth(), 2);
        auto *details = qobject_cast<RepresentativeDetailsPage *>(m_stack->top());
        QVERIFY(details);
        QCOMPARE(details->representativeId(), 12);
    }

    // A representative the server sends without a name of their own, a phone or a
    // last sign-in (the demo's have all three).
    void missingValuesShowTheAccountAndDashes()
    {
        // The reply is set before the page is created, so it is the first answer the page gets.
        // Flags and counts come as text here ('0'), which the list has to accept.
        m_rig->fx.server.route("GET", repsPath).reply(FixtureReply::json(
            j("{'data':{'rows':[{'representative':{'id':12,'is_active':'0'},'subscription':{'name':'ماجد الدوسري'},"
              "'custody_lines':'0','custody_qty':0}]}}")));
        auto *page = new RepresentativesPage(*m_rig->services);
        m_stack->replaceAll(page);
        QTRY_VERIFY(page->table());
        QCOMPARE(cell(page->table(), 0, 0), u"ماجد الدوسري"_s);
        // Column 1 is the phone and column 4 the last sign-in; both show a dash in place of an
        // empty cell.
        QCOMPARE(cell(page->table(), 0, 1), u"—"_s);
        QCOMPARE(cell(page->table(), 0, 4), u"—"_s);
    }

    void aRowWithoutAnIntegerIdOpensNothing()
    {
        // The id '12a' begins with digits but is not a whole number, and the second row has no id.
        // Both rows are still listed, and only opening them is refused.
        m_rig->fx.server.route("GET", repsPath).reply(FixtureReply::json(
            j("{'data':{'rows':[{'representative':{'id':'12a','name':'أ'}},{'representative':{'name':'ب'}}]}}")));
        auto *page = new RepresentativesPage(*m_rig->services);
        m_stack->replaceAll(page);
        QTRY_VERIFY(page->table());
        for (int row = 0; row < 2; ++row) {
            tap(page->table(), row);
            // Each tap adds one error alert, so the log holds row + 1 entries after it: 1 after
            // the first tap and 2 after the second.
            QTRY_COMPARE(m_alerts->size(), row + 1);
            QCOMPARE(m_alerts->last().kind, AlertKind::error);
        }
        // The short wait gives a request started by the taps time to reach the server. The list
        // replaced the whole stack, so depth 1 means that no details page was opened.
        QVERIFY(m_rig->noRequestWithin(50));
        QCOMPARE(m_stack->depth(), 1);
    }

    void badListAnswers_data()
    {
        // The rows may come as a plain list or inside a paging envelope with its own data member.
        // Anything else counts as an empty list rather than an error, and the table is still built
        // with its empty text.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("rows");
        QTest::newRow("rows missing") << QByteArray("{'data':{}}") << 0;
        QTest::newRow("rows paged") << QByteArray("{'data':{'rows':{'data':[{'representative':{'id':1,'name':'أ'},"
                                                  "'custody_qty':'abc'}],'current_page':1,'last_page':1}}}")
                                    << 1;
        QTest::newRow("not a list") << QByteArray("{'data':{'rows':'x'}}") << 0;
        // The list has no pager: of an envelope over several pages only the rows received show.
        QTest::newRow("rows paged over three pages") << QByteArray("{'data':{'rows':{'data':[{'representative':{'id':1,'name':'أ'},"
                                                                   "'custody_qty':'abc'}],'current_page':1,'last_page':3}}}")
                                                     << 1;
    }

    void badListAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, rows);
        m_rig->fx.server.route("GET", repsPath).reply(FixtureReply::json(j(answer.constData())));
        auto *page = new RepresentativesPage(*m_rig->services);
        m_stack->replaceAll(page);
        QTRY_VERIFY(page->table());
        QCOMPARE(page->table()->lineCount(), rows);
        // The table may have no pager at all or a hidden one; either is accepted. The empty query
        // below shows that the envelope's page numbers did not turn into a page parameter.
        QVERIFY(!page->pager() || !page->pager()->isVisibleTo(page));
        QCOMPARE(page->query(), Query{});
        // The received row has 'abc' as its quantity, and a quantity that cannot be read shows as
        // 0.
        if (rows)
            QCOMPARE(cell(page->table(), 0, 3), u"0"_s);
        else
            QCOMPARE(page->table()->emptyText(), u"لا يوجد مناديب"_s);
    }

    // ---- details ------------------------------------------------------------------------

    void detailsActionsByPermission_data()
    {
        // Editing and handing over stock need the dispatch permission, while the statement is open
        // to a viewer. Assigning needs both that permission and at least one merchant to assign,
        // which of the two demo representatives only 11 has. So one of the four rows expects the
        // assign button.
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("assign");
        const QStringList all{u"كشف الحساب"_s, u"تعديل"_s, u"تسليم بضاعة"_s};
        QTest::newRow("dispatcher, merchants to assign") << QByteArray("['View-custody','Dispatch-custody']") << 11 << all << true;
        QTest::newRow("dispatcher, no merchants") << QByteArray("['View-custody','Dispatch-custody']") << 12 << all << false;
        QTest::newRow("viewer, merchants to assign") << QByteArray("['View-custody']") << 11
                                                     << QStringList{u"كشف الحساب"_s} << false;
        QTest::newRow("viewer, no merchants") << QByteArray("['View-custody']") << 12 << QStringList{u"كشف الحساب"_s} << false;
    }

    void detailsActionsByPermission()
    {
        QFETCH(QByteArray, permissions);
        QFETCH(int, id);
        QFETCH(QStringList, actions);
        QFETCH(bool, assign);
        // Signing in again replaces the user from init, and it has to happen before the page is
        // opened, since the buttons are built for the user of that moment.
        Json admin = j("{'id':6,'name':'موظف'}");
        admin["permissions"] = j(permissions.constData());
        signInAs(admin);
        auto *page = openDetails(id);
        QCOMPARE(texts(page->actions()), actions);
        // Looks for the button by its object name. A missing right or an empty merchant list means
        // the button does not exist, not that it is hidden.
        QCOMPARE(bool(page->findChild<QPushButton *>(u"assignButton"_s)), assign);
        QCOMPARE(page->title(), id == 11 ? u"فهد القحطاني"_s : u"ماجد الدوسري"_s);
        QCOMPARE(page->subtitle(), id == 11 ? u"خط الشمال · V-204 · أ ب ج 1234"_s : u"خط جدة الجنوبي · ر س ع 5521"_s);
    }

    void detailsTables_data()
    {
        // Costs are shown for the JSON value true alone. The number 1 and the text '1' do not
        // count as true here, in contrast to is_active in the edit form. The last row's empty
        // bytes leave the member out of the answer.
        QTest::addColumn<QByteArray>("canCost");
        QTest::addColumn<bool>("costShown");
        QTest::newRow("true shows the cost") << QByteArray("true") << true;
        QTest::newRow("1 hides it") << QByteArray("1") << false;
        QTest::newRow("'1' hides it") << QByteArray("'1'") << false;
        QTest::newRow("missing hides it") << QByteArray() << false;
    }

    void detailsTables()
    {
        QFETCH(QByteArray, canCost);
        QFETCH(bool, costShown);
        // One answer that mixes the forms a value can take: a product id as number and as text,
        // quantities as text, a product missing from the name map, a paged merchant list and a
        // status the page does not know. The object is left open at the end so that canCost can be
        // added.
        QByteArray answer = "{'data':{'representative':{'id':11,'name':null},'products':{'1':'سكر'},"
                            "'custody':[{'product_id':1,'on_hand':'2.5','total_cost':'10'},{'product_id':'77','on_hand':'abc',"
                            "'total_cost':'abc'}],"
                            "'routeMerchants':{'data':[{'key':'m','name':'ن'}]},'routePending':[{'name':'بقالة','days':[0,6],"
                            "'status':'معلّق'}],'documents':[{'number':'D-1','type':'handover','status':'posted',"
                            "'created_at':'2026-12-14T09:00:00'},{'number':'D-2','type':'return','status':'odd'}]";
        if (!canCost.isEmpty())
            answer += ",'canCost':" + canCost;
        answer += "}}";
        m_rig->fx.server.route("GET", repsPath + u"/11"_s).reply(FixtureReply::json(j(answer.constData())));
        auto *page = openDetails(11);
        QCOMPARE(page->title(), QString());
        auto *custody = page->findChild<ZvTable *>(u"custodyTable"_s);
        // Without the right to see costs the whole column is absent, so the table has two columns
        // instead of three and the other column numbers stay the same.
        QCOMPARE(custody->columns().size(), costShown ? 3 : 2);
        QCOMPARE(cell(custody, 0, 0), u"سكر"_s);
        // Product 77 has no entry in the products map, so its id stands in for the name, and its
        // quantity 'abc' shows as 0.
        QCOMPARE(cell(custody, 1, 0), u"77"_s);
        QCOMPARE(cell(custody, 1, 1), u"0"_s);
        if (costShown)
            QCOMPARE(cell(custody, 0, 2), u"10"_s);
        // A paged routeMerchants still offers the assignment.
        QVERIFY(page->findChild<QPushButton *>(u"assignButton"_s));
        auto *route = page->findChild<ZvTable *>(u"routeTable"_s);
        // The days [0,6] appear as names, and the status is shown exactly as the server sent it.
        QCOMPARE(cell(route, 0, 1), u"الأحد، السبت"_s);
        QCOMPARE(cell(route, 0, 2), u"معلّق"_s);
        auto *documents = page->findChild<ZvTable *>(u"documentsTable"_s);
        // The document types are translated: handover and return each have an Arabic word.
        QCOMPARE(cell(documents, 0, 1), u"تسليم"_s);
        QCOMPARE(cell(documents, 1, 1), u"مرتجع"_s);
        auto *posted = qobject_cast<StatusChip *>(documents->cell(0, 2));
        auto *odd = qobject_cast<StatusChip *>(documents->cell(1, 2));
        QCOMPARE(posted->tone(), Tone::positive);
        // An unknown status keeps its own text as the label and takes the pending tone, so a new
        // status on the server still shows up.
        QCOMPARE(odd->label(), u"odd"_s);
        QCOMPARE(odd->tone(), Tone::pending);
        // Only the date part of 2026-12-14T09:00:00 remains. The characters U+2066 and U+2069
        // around it isolate it as left-to-right text, so the digits keep their order inside a
        // right-to-left line; a comparison without them fails.
        QCOMPARE(cell(documents, 0, 3), u"\u20662026-12-14\u2069"_s);
    }

    void detailsOfBadAnswers()
    {
        // Each member has the wrong shape or is missing: products is a list, custody a text,
        // documents a paged envelope without rows. The page still opens and shows its empty texts.
        // The signed-in user may dispatch, so the assign button is absent here because there are
        // no merchants.
        m_rig->fx.server.route("GET", repsPath + u"/11"_s)
            .reply(FixtureReply::json(j("{'data':{'products':[1,2],'custody':'x','documents':{'data':[]}}}")));
        auto *page = openDetails(11);
        QCOMPARE(page->title(), QString());
        QCOMPARE(page->findChild<ZvTable *>(u"custodyTable"_s)->emptyText(), u"لا توجد عهدة بحوزة المندوب"_s);
        QCOMPARE(page->findChild<ZvTable *>(u"routeTable"_s)->emptyText(), u"لم تُعيَّن تجار لهذا المندوب"_s);
        QCOMPARE(page->findChild<ZvTable *>(u"documentsTable"_s)->lineCount(), 0);
        QVERIFY(!page->findChild<QPushButton *>(u"assignButton"_s));
    }

    void detailsPushTheirPages()
    {
        auto *page = openDetails(11);
        shot(u"representative-details"_s);
        // The details page sits at depth 2, so a page opened from it brings the stack to 3. On a
        // timeout the result is null, the cast then gives null too, and the check after it fails.
        auto pushed = [&](const QString &button) -> QWidget * {
            page->findChild<QPushButton *>(button)->click();
            if (!QTest::qWaitFor([&] { return m_stack->depth() == 3; }, 5000))
                return nullptr;
            return m_stack->top();
        };
        // Has to run before the next button is pressed: with the stack still at depth 3 the wait
        // in pushed would end at once, without showing that a new page came.
        auto back = [&] {
            m_stack->close(m_stack->top());
            return QTest::qWaitFor([&] { return m_stack->depth() == 2; }, 5000);
        };
        auto *statement = qobject_cast<RepStatementPage *>(pushed(u"statementButton"_s));
        QVERIFY(statement);
        QCOMPARE(statement->representativeId(), 11);
        QCOMPARE(statement->representativeName(), u"فهد القحطاني"_s);
        QVERIFY(back());
        auto *form = qobject_cast<RepFormPage *>(pushed(u"editButton"_s));
        QVERIFY(form);
        // The form gets the representative and the warehouses that the details page has already
        // loaded, so these checks cover what is handed over from page to page.
        QCOMPARE(JsonRead::str(form->representative(), "plate_number"), u"أ ب ج 1234"_s);
        QCOMPARE(form->warehouses().size(), 2);
        QVERIFY(back());
        auto *send = qobject_cast<RepSendPage *>(pushed(u"sendButton"_s));
        QVERIFY(send);
        QCOMPARE(send->representativeId(), 11);
        QVERIFY(back());
        auto *route = qobject_cast<RouteAssignPage *>(pushed(u"assignButton"_s));
        QVERIFY(route);
        QCOMPARE(route->representativeId(), 11);
        // All three merchants of the details answer are passed on in their order, which makes the
        // third one m-1003.
        QCOMPARE(route->routeMerchants().size(), 3);
        QCOMPARE(JsonRead::str(route->routeMerchants()[2], "key"), u"m-1003"_s);
    }

    void backWhileLoadingAndOnError_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("fails");
        QTest::newRow("details loading") << u"details"_s << false;
        QTest::newRow("details failed") << u"details"_s << true;
        QTest::newRow("statement loading") << u"statement"_s << false;
        QTest::newRow("statement failed") << u"statement"_s << true;
    }

    void backWhileLoadingAndOnError()
    {
        QFETCH(QString, which);
        QFETCH(bool, fails);
        const QString path = which == u"details"_s ? repsPath + u"/11"_s : repsPath + u"/11/statement"_s;
        // A held reply leaves the request without an answer, which keeps the page in its loading
        // state for the whole row. The failing rows answer with status 500 instead.
        m_rig->fx.server.route("GET", path)
            .reply(fails ? FixtureReply::json(j("{'message':'خطأ في الخادم'}"), 500) : FixtureReply::held());
        // The two branches create pointers to different classes, which the conditional operator
        // cannot combine by itself. With the first cast to SubPage, the second converts to it.
        SubPage *page = which == u"details"_s ? static_cast<SubPage *>(new RepresentativeDetailsPage(*m_rig->services, 11))
                                              : new RepStatementPage(*m_rig->services, 11, u"فهد"_s);
        m_stack->push(page);
        QTRY_COMPARE(m_stack->depth(), 2);
        // Waits for the error to be on screen, so that the back button is tried in that state and
        // not while the page is still loading.
        if (fails) {
            auto *view = page->findChild<ApiView *>();
            QTRY_VERIFY(view->errorState());
        }
        // With no data there is nothing to export or print, so those buttons are off. The range
        // buttons stay on, since choosing another range does not depend on an answer, and the
        // title is made from the name given to the constructor.
        if (auto *statement = qobject_cast<RepStatementPage *>(page)) {
            QCOMPARE(statement->title(), u"كشف فهد"_s);
            QVERIFY(statement->fromButton()->isEnabled());
            QVERIFY(!statement->excelButton()->isEnabled());
            QVERIFY(!statement->printButton()->isEnabled());
        }
        QVERIFY(page->backButton()->isVisible());
        page->backButton()->click();
        QTRY_COMPARE(m_stack->depth(), 1);
    }

    // ---- edit form --------------------------------------------------------------------------

    void formStartsFromTheRepresentative_data()
    {
        // The body column holds what an untouched form sends. The name is trimmed, fields that are
        // missing go out as empty text, and the warehouse id is sent as text even when it came as
        // a number. is_active is sent as 1 when it is on and left out when it is off: 1 and '1'
        // switch it on, while 0, '0', false and a missing member leave it off.
        QTest::addColumn<QByteArray>("representative");
        QTest::addColumn<QString>("warehouseShown");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("numeric warehouse, active 1")
            << QByteArray("{'id':11,'name':' فهد ','route_name':'خط الشمال','warehouse_id':2,'is_active':1}") << u"مخزن جدة"_s
            << true
            << QByteArray("{'name':'فهد','route_name':'خط الشمال','vehicle_number':'','plate_number':'','warehouse_id':'2','is_active':1}");
        QTest::newRow("no warehouse, is_active '0'")
            << QByteArray("{'id':11,'name':'فهد','is_active':'0'}") << QString() << false
            << QByteArray("{'name':'فهد','route_name':'','vehicle_number':'','plate_number':'','warehouse_id':''}");
        // Warehouse 9 is not among those offered, so the box shows nothing, yet the id goes back
        // unchanged. Saving some other field thus does not clear the stored warehouse.
        QTest::newRow("unknown warehouse sent back, is_active false")
            << QByteArray("{'id':'11','name':'فهد','warehouse_id':'9','is_active':false}") << QString() << false
            << QByteArray("{'name':'فهد','route_name':'','vehicle_number':'','plate_number':'','warehouse_id':'9'}");
        QTest::newRow("is_active 0") << QByteArray("{'id':11,'name':'فهد','warehouse_id':'1','is_active':0}")
                                     << u"المخزن الرئيسي"_s << false
                                     << QByteArray("{'name':'فهد','route_name':'','vehicle_number':'','plate_number':'','warehouse_id':'1'}");
        QTest::newRow("is_active missing") << QByteArray("{'id':11,'name':'فهد','warehouse_id':'1'}") << u"المخزن الرئيسي"_s
                                           << false
                                           << QByteArray("{'name':'فهد','route_name':'','vehicle_number':'','plate_number':'','warehouse_id':'1'}");
        QTest::newRow("is_active '1'") << QByteArray("{'id':11,'name':'فهد','is_active':'1'}") << QString() << true
                                       << QByteArray("{'name':'فهد','route_name':'','vehicle_number':'','plate_number':'','warehouse_id':'','is_active':1}");
    }

    void formStartsFromTheRepresentative()
    {
        QFETCH(QByteArray, representative);
        QFETCH(QString, warehouseShown);
        QFETCH(bool, active);
        QFETCH(QByteArray, body);
        // The offered warehouses have one id as a number and one as text, and the first data row
        // still finds its number 2 under the text '2'. The third warehouse has no name.
        auto *page = new RepFormPage(m_rig->services->data(), j(representative.constData()),
                                     {j("{'id':1,'name':'المخزن الرئيسي'}"), j("{'id':'2','name':'مخزن جدة'}"), j("{'id':3}")});
        m_stack->push(page);
        QTRY_VERIFY(page->panel());
        FormPanel *panel = page->panel();
        QCOMPARE(panel->comboBox(u"warehouse_id"_s)->currentText(), warehouseShown);
        QCOMPARE(panel->toggle(u"is_active"_s)->isChecked(), active);
        // The literal makes this a comparison of QByteArray with text, which looks at the
        // characters. Two plain char pointers would be compared by address. One picture is enough,
        // so only the first row takes it.
        if (QTest::currentDataTag() == QByteArrayLiteral("numeric warehouse, active 1"))
            shot(u"representative-form"_s);
        // Submits without touching a field, so the body shows how the starting values were read.
        panel->submitButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", repsPath + u"/11"_s).size(), 1);
        QCOMPARE(dumped(m_rig->fx.server.requestsTo("POST", repsPath + u"/11"_s).first().json()), dumped(j(body.constData())));
        QTRY_COMPARE(m_stack->depth(), 1);
        QCOMPARE(m_alerts->lastMessage(), u"تم حفظ بيانات المندوب."_s);
    }

    void formQueuesOffline()
    {
        // The form gets its data through the constructor, so an empty warehouse list does not stop
        // it from being built.
        auto *page = new RepFormPage(m_rig->services->data(), j("{'id':12,'name':'ماجد'}"), {});
        m_stack->push(page);
        QTRY_VERIFY(page->panel());
        // An empty name is refused with an error on the field, and the form stays open for the
        // correction that follows.
        page->panel()->lineEdit(u"name"_s)->clear();
        page->panel()->submitButton()->click();
        QTRY_VERIFY(!page->panel()->errorText(u"name"_s).isEmpty());
        test_support::typeText(page->panel()->lineEdit(u"name"_s), u"ماجد الدوسري"_s);
        // The server stops only now, so the valid submit is the step that meets the lost
        // connection. The form then closes as it does after a save, and the change waits in the
        // store with its label and path.
        m_rig->fx.server.stop();
        page->panel()->submitButton()->click();
        QTRY_COMPARE(m_stack->depth(), 1);
        const auto queued = awaitTask(m_rig->fx.store->pending());
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].label, u"تعديل مندوب"_s);
        QCOMPARE(queued[0].path, u"/admin/inventory/representatives/12"_s);
    }

    // ---- sending stock ------------------------------------------------------------------------

    void sendPreselectsTheOnlyWarehouse_data()
    {
        // In the demo data representative 12 has one warehouse and 11 has two. A single one is
        // chosen without asking, while two leave the box at index -1 and the id empty.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("warehouse");
        QTest::newRow("one warehouse") << 12 << u"2"_s;
        QTest::newRow("two warehouses") << 11 << QString();
    }

    void sendPreselectsTheOnlyWarehouse()
    {
        QFETCH(int, id);
        QFETCH(QString, warehouse);
        RepSendPage *page = openSend(id);
        QCOMPARE(page->warehouseId(), warehouse);
        QCOMPARE(page->warehouseBox()->currentIndex(), warehouse.isEmpty() ? -1 : 0);
        // An equal minimum and maximum make the width fixed, so a long warehouse name cannot
        // stretch the box.
        QCOMPARE(page->warehouseBox()->minimumWidth(), 320);
        QCOMPARE(page->warehouseBox()->maximumWidth(), 320);
        // The button gets its width when the layout runs, which can be after the page is built,
        // hence the retry.
        QTRY_COMPARE(page->sendButton()->width(), 200);
    }

    // A reload whose answer drops the chosen warehouse clears the choice: the
    // drop-down is empty and the send asks for a warehouse instead of sending
    // the old id. Offering a single warehouse then chooses it, as at first.
    void sendClearsAWarehouseNoLongerOffered_data()
    {
        QTest::addColumn<QByteArray>("warehouses");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("another one left: none chosen") << QByteArray("[{'id':1,'name':'الرئيسي'},{'id':3,'name':'الدمام'}]")
                                                       << QString();
        QTest::newRow("the only one left: chosen") << QByteArray("[{'id':1,'name':'الرئيسي'}]") << u"1"_s;
    }

    void sendClearsAWarehouseNoLongerOffered()
    {
        QFETCH(QByteArray, warehouses);
        QFETCH(QString, chosen);
        // Both answers list the same product, so the entered line stays valid over the reload and
        // the warehouse is the only thing that changes.
        const QByteArray products = "'products':[{'id':1,'name':'سكر','product_code':'SG','base_unit_code':'BAG'}]";
        // The replies are used in turn: the first fills the page when it opens, the second answers
        // the reload.
        m_rig->fx.server.route("GET", repsPath + u"/11/send"_s)
            .replies({FixtureReply::json(j("{'data':{'warehouses':[{'id':1,'name':'الرئيسي'},{'id':2,'name':'جدة'}],"
                                           + products + "}}")),
                      FixtureReply::json(j("{'data':{'warehouses':" + warehouses + "," + products + "}}"))});
        RepSendPage *page = openSend(11);
        // Index 1 is warehouse 2, the one missing from both versions of the second answer. With 1
        // and 3 left nothing is chosen; with 1 alone the box goes to index 0 and the id becomes 1.
        choose(page->warehouseBox(), 1);
        QCOMPARE(page->warehouseId(), u"2"_s);
        pick(page->linesEditor()->row(0), u"سكر"_s);
        test_support::typeText(page->linesEditor()->row(0)->qtyEdit(), u"4"_s);
        awaitTask(page->view()->reload());
        QCOMPARE(page->warehouseId(), chosen);
        QCOMPARE(page->warehouseBox()->currentIndex(), chosen.isEmpty() ? -1 : 0);
        page->sendButton()->click();
        if (chosen.isEmpty()) {
            QTRY_COMPARE(page->errorText(), u"اختر المخزن وأضف صنفاً واحداً على الأقل."_s);
            // Waits a moment for a late request, then the count below makes sure that none went
            // out during the test.
            QVERIFY(m_rig->noRequestWithin(50, "POST", repsPath + u"/11/send"_s));
            QCOMPARE(m_rig->fx.server.requestsTo("POST", repsPath + u"/11/send"_s).size(), 0);
            return;
        }
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", repsPath + u"/11/send"_s).size(), 1);
        // The server gave the id as a number, and it goes back as text, hence the quotes inside
        // the expected value.
        QCOMPARE(dumped(m_rig->fx.server.requestsTo("POST", repsPath + u"/11/send"_s).first().json().value("warehouse_id", Json())),
                 QByteArray("\"1\""));
    }

    void sendChecksAndSendsTheExactBody()
    {
        RepSendPage *page = openSend(11);
        LinesEditor *editor = page->linesEditor();
        // The first line is complete from the start, so the refusal that follows comes from the
        // missing warehouse.
        pick(editor->row(0), u"سكر"_s);
        test_support::typeText(editor->row(0)->qtyEdit(), u" 4.50 "_s);
        page->sendButton()->click();
        QTRY_COMPARE(page->errorText(), u"اختر المخزن وأضف صنفاً واحداً على الأقل."_s);
        choose(page->warehouseBox(), 0);
        editor->addButton()->click();
        pick(editor->row(1), u"rc-10"_s);   // no quantity: left out
        editor->addButton()->click();
        pick(editor->row(2), u"زيت"_s);
        // The second unit of the first product is chosen here, while the third line keeps the unit
        // it was given when its product was picked. The body therefore shows both a chosen and a
        // preset unit.
        choose(editor->row(0)->unitBox(), 1);
        test_support::typeText(editor->row(2)->qtyEdit(), u"12"_s);
        page->sendButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", repsPath + u"/11/send"_s).size(), 1);
        // Three lines on screen give two in the body, because the one without a quantity is
        // dropped. The quantity typed as " 4.50 " is trimmed but stays text, so its last zero is
        // kept; a number would turn it into 4.5.
        QCOMPARE(dumped(m_rig->fx.server.requestsTo("POST", repsPath + u"/11/send"_s).first().json()),
                 dumped(j("{'warehouse_id':'1','lines':[{'product_id':1,'qty':'4.50','unit_code':'كرتونة'},"
                          "{'product_id':2,'qty':'12','unit_code':'زجاجة'}]}")));
        QTRY_COMPARE(m_stack->depth(), 1);
        QCOMPARE(m_alerts->lastMessage(), u"تم تسليم البضاعة للمندوب."_s);
    }

    void sendWithoutQuantitiesSendsNothing()
    {
        // Representative 12 has its only warehouse chosen already, so the quantity is all that is
        // missing. One made of spaces counts as none, which leaves no line to send.
        RepSendPage *page = openSend(12);
        pick(page->linesEditor()->row(0), u"سكر"_s);
        test_support::typeText(page->linesEditor()->row(0)->qtyEdit(), u"   "_s);
        page->sendButton()->click();
        QTRY_COMPARE(page->errorText(), u"اختر المخزن وأضف صنفاً واحداً على الأقل."_s);
        QVERIFY(m_rig->noRequestWithin(50, "POST", repsPath + u"/12/send"_s));
        QCOMPARE(m_rig->fx.server.requestsTo("POST", repsPath + u"/12/send"_s).size(), 0);
    }

    void sendOutcomes_data()
    {
        // When field errors come with a message, only the field errors are shown, one to a line. A
        // refusal without field errors shows its message. An answer without a flash falls back on
        // the page's own text, and a lost connection says that the delivery will be sent later.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("shown");
        QTest::newRow("field errors") << u"fields"_s << u"الكمية أكبر من المتاح.\nالمخزن مغلق."_s;
        QTest::newRow("a message") << u"message"_s << u"المندوب موقوف."_s;
        QTest::newRow("queued offline") << u"offline"_s << u"لا يوجد اتصال: سيُرسل التسليم عند عودة الإنترنت."_s;
        QTest::newRow("sent without flash") << u"plain"_s << u"تم التسليم."_s;
    }

    void sendOutcomes()
    {
        QFETCH(QString, how);
        QFETCH(QString, shown);
        auto &route = m_rig->fx.server.route("POST", repsPath + u"/12/send"_s);
        if (how == u"fields"_s)
            route.reply(FixtureReply::json(
                j("{'message':'بيانات غير صالحة','errors':{'lines.0.qty':['الكمية أكبر من المتاح.'],'warehouse_id':['المخزن مغلق.']}}"), 422));
        else if (how == u"message"_s)
            route.reply(FixtureReply::json(j("{'message':'المندوب موقوف.'}"), 422));
        else
            route.reply(FixtureReply::json(j("{}")));
        RepSendPage *page = openSend(12);
        pick(page->linesEditor()->row(0), u"زيت"_s);
        test_support::typeText(page->linesEditor()->row(0)->qtyEdit(), u"3"_s);
        // Stopped after the page is loaded and filled in, because the page needs the server to
        // open.
        if (how == u"offline"_s)
            m_rig->fx.server.stop();
        page->sendButton()->click();
        // A refusal leaves the page on top with the typed quantity and a working button, so the
        // user can correct it and send again. Success and queueing both close the page, and their
        // text goes to the alert log instead.
        if (how == u"fields"_s || how == u"message"_s) {
            QTRY_COMPARE(page->errorText(), shown);
            QVERIFY(page->sendButton()->isEnabled());
            QCOMPARE(page->linesEditor()->row(0)->qtyEdit()->text(), u"3"_s);
            QCOMPARE(m_stack->top(), static_cast<QWidget *>(page));
            return;
        }
        QTRY_COMPARE(m_stack->depth(), 1);
        QCOMPARE(m_alerts->lastMessage(), shown);
        if (how == u"offline"_s) {
            const auto queued = awaitTask(m_rig->fx.store->pending());
            QCOMPARE(queued.size(), 1);
            QCOMPARE(queued[0].label, u"تسليم بضاعة لمندوب"_s);
        }
    }

    void availableFollowsTheWarehouse()
    {
        RepSendPage *page = openSend(11);
        LinesEditor *editor = page->linesEditor();
        pick(editor->row(0), u"سكر"_s);
        // With no warehouse chosen the product shows 180. The first warehouse has an entry of 120,
        // and the second has none, which empties the label rather than showing 0. The label
        // follows each change of the box without the product being picked again.
        QCOMPARE(editor->row(0)->availableLabel()->text(), u"المتاح: \u2066180\u2069"_s);
        choose(page->warehouseBox(), 0);
        QCOMPARE(editor->row(0)->availableLabel()->text(), u"المتاح: \u2066120\u2069"_s);
        choose(page->warehouseBox(), 1);   // no entry for this one
        QCOMPARE(editor->row(0)->availableLabel()->text(), QString());
        choose(page->warehouseBox(), 0);
        test_support::typeText(editor->row(0)->qtyEdit(), u"12.5"_s);
        editor->addButton()->click();
        pick(editor->row(1), u"زيت"_s);
        shot(u"representative-send"_s);
    }

    void importNeedsAWarehouse()
    {
        RepSendPage *page = openSend(11);
        // Representative 11 has two warehouses and none is chosen yet. The check comes before the
        // file dialog, so the user is not asked for a file that could not be sent.
        page->importButton()->click();
        QTRY_VERIFY(!m_alerts->isEmpty());
        QCOMPARE(m_alerts->last().message, u"اختر المخزن أولاً."_s);
        QCOMPARE(m_rig->dialogs->calls().size(), 0);
    }

    void importReplacesTheLines_data()
    {
        // The first row returns two lines, of which product 404 is not on the page's list: it is
        // left out and named ahead of the file's own errors, so one line remains. Of the seven row
        // errors five are shown. An import that yields no line still leaves one empty line to type
        // in.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("error");
        QTest::newRow("seven errors show five, an unknown product reported")
            << QByteArray("{'data':{'lines':[{'product_id':1,'qty':2},{'product_id':404,'qty':1}],'rowErrors':["
                          "{'row':1,'message':'a'},{'row':2,'message':'b'},{'row':3,'message':'c'},{'row':4,'message':'d'},"
                          "{'row':5,'message':'e'},{'row':6,'message':'f'},{'row':7,'message':'g'}]}}")
            << 1
            << u"لم يُضف 1 من أسطر الملف لأن أصنافها ليست في قائمة الأصناف: 404 — سطر 1: a — سطر 2: b — سطر 3: c — سطر 4: d — سطر 5: e"_s;
        QTest::newRow("nothing usable leaves one empty line") << QByteArray("{'data':{'lines':[]}}") << 1 << QString();
        QTest::newRow("no errors clear the line") << QByteArray("{'data':{'lines':[{'product_id':'3','qty':'7'},"
                                                                "{'product_id':2,'qty':1}]}}")
                                                  << 2 << QString();
    }

    void importReplacesTheLines()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, lines);
        QFETCH(QString, error);
        m_rig->fx.server.route("POST", repsPath + u"/12/send/import"_s).reply(FixtureReply::json(j(reply.constData())));
        RepSendPage *page = openSend(12);
        // Sending with nothing filled in puts an error on the page, and the next step types a
        // quantity of 8. Both have to be gone after the import, which replaces the lines and the
        // error text.
        page->sendButton()->click();   // an error line from before
        QTRY_VERIFY(!page->errorText().isEmpty());
        test_support::typeText(page->linesEditor()->row(0)->qtyEdit(), u"8"_s);
        // The dialog's answer is set before the click, since the click is what opens the dialog.
        m_rig->dialogs->answer(sheet());
        page->importButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", repsPath + u"/12/send/import"_s).size(), 1);
        // The button is enabled again when the import is over. The request reaching the server
        // only shows that it began, and the lines may not have been replaced at that point.
        QTRY_VERIFY(page->importButton()->isEnabled());
        QTRY_COMPARE(page->errorText(), error);
        QCOMPARE(page->lines().size(), qsizetype(lines));
        const FixtureRequest sent = m_rig->fx.server.requestsTo("POST", repsPath + u"/12/send/import"_s).first();
        // The warehouse part has to come before the file part. Its value 2 is the one chosen by
        // itself for representative 12.
        QCOMPARE(sent.partNames(), (QStringList{u"warehouse_id"_s, u"file"_s}));
        QCOMPARE(sent.part(u"warehouse_id")->data, QByteArray("2"));
        // Without a product this is the empty line left by an import with no lines, and the 8
        // typed before must not be in it. In the other rows the first line is product 1 or product
        // 3, whose id came as text.
        if (page->lines()[0].product.is_null())
            QCOMPARE(page->linesEditor()->row(0)->qtyEdit()->text(), QString());
        else
            QVERIFY(page->linesEditor()->row(0)->productField()->text().startsWith(u"سكر"_s)
                    || page->linesEditor()->row(0)->productField()->text().startsWith(u"أرز"_s));
    }

    void templateDownload()
    {
        RepSendPage *page = openSend(11);
        // No other test writes a file of this name, so finding it shows that this download saved
        // it.
        m_rig->dialogs->answer(m_files.filePath(u"template.xlsx"_s));
        page->templateButton()->click();
        QTRY_VERIFY(QFile::exists(m_files.filePath(u"template.xlsx"_s)));
        QCOMPARE(m_rig->fx.server.requestsTo("GET", repsPath + u"/11/send/template"_s).size(), 1);
    }

    // ---- route assignment -------------------------------------------------------------------

    void routeSendsTheDaysAscending()
    {
        RouteAssignPage *page = openRoute();
        QComboBox *box = page->merchantBox();
        QCOMPARE(box->currentIndex(), -1);
        // A merchant without a phone keeps the separator with nothing after it.
        QCOMPARE(box->itemText(1), u"تموينات السلام · "_s);
        QCOMPARE(box->itemText(2), u"سوبرماركت الريان · "_s + text_format::ltr(u"0531234567"_s));
        // Whether an entry can be chosen is stored on the model's item and not on the box, hence
        // the cast. The entry without a key stays in the list but is disabled, as there would be
        // nothing to send for it.
        auto *model = qobject_cast<QStandardItemModel *>(box->model());
        QVERIFY(!model->item(3)->isEnabled());   // no key: not choosable
        QVERIFY(model->item(0)->isEnabled());
        QPushButton *assign = page->assignButton();
        QTRY_COMPARE(assign->width(), 200);
        QVERIFY(!assign->isEnabled());
        // A merchant alone is not enough: the button needs at least one day as well.
        choose(box, 2);
        QVERIFY(!assign->isEnabled());
        // The three passes switch the same days on, off and on again, and the button follows each
        // time. A chip's key is the day number as text. The last pass leaves 6, 1 and 0 on,
        // clicked in that order, and the body has them as [0,1,6].
        for (const char *day : {"6", "1", "0"})
            page->dayChips()->button(QString::fromLatin1(day))->click();
        QVERIFY(assign->isEnabled());
        for (const char *day : {"6", "1", "0"})
            page->dayChips()->button(QString::fromLatin1(day))->click();
        QVERIFY(!assign->isEnabled());
        for (const char *day : {"6", "1", "0"})
            page->dayChips()->button(QString::fromLatin1(day))->click();
        shot(u"route-assign"_s);
        // The answer is delayed so that the button can be seen disabled while the request is under
        // way. An immediate answer could close the page before that check.
        m_rig->fx.server.route("POST", repsPath + u"/11/route"_s)
            .reply(FixtureReply::json(j("{'flash':{'success':'تم التعيين.'}}")).after(200));
        assign->click();
        QTRY_VERIFY(!assign->isEnabled());
        QTRY_COMPARE(m_stack->depth(), 1);
        const auto sent = m_rig->fx.server.requestsTo("POST", repsPath + u"/11/route"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(dumped(sent[0].json()), dumped(j("{'merchant_key':'m-1003','days':[0,1,6]}")));
        QCOMPARE(m_alerts->lastMessage(), u"تم التعيين."_s);
    }

    void routeOutcomes_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("queued closes") << true;
        QTest::newRow("a refusal keeps the choices") << false;
    }

    void routeOutcomes()
    {
        QFETCH(bool, offline);
        // Set for both rows, but with the server stopped the offline row does not get this
        // refusal: its request is queued and the page closes.
        m_rig->fx.server.route("POST", repsPath + u"/11/route"_s)
            .reply(FixtureReply::json(j("{'message':'التاجر معيّن لمندوب آخر.'}"), 422));
        RouteAssignPage *page = openRoute();
        choose(page->merchantBox(), 0);
        page->dayChips()->button(u"3"_s)->click();
        if (offline)
            m_rig->fx.server.stop();
        page->assignButton()->click();
        if (offline) {
            QTRY_COMPARE(m_stack->depth(), 1);
            const auto queued = awaitTask(m_rig->fx.store->pending());
            QCOMPARE(queued.size(), 1);
            QCOMPARE(queued[0].label, u"تعيين تاجر لمندوب"_s);
            return;
        }
        QTRY_COMPARE(m_alerts->lastMessage(), u"التاجر معيّن لمندوب آخر."_s);
        QCOMPARE(m_alerts->last().kind, AlertKind::error);
        // The button is off while the request runs and has to come back after the refusal, with
        // the merchant and the day still chosen.
        QTRY_VERIFY(page->assignButton()->isEnabled());
        QCOMPARE(page->merchantKey(), u"m-1001"_s);
        QCOMPARE(page->days(), QList<int>{3});
        QCOMPARE(m_stack->top(), static_cast<QWidget *>(page));
    }

    // ---- statement ---------------------------------------------------------------------------

    void statementQueries_data()
    {
        // A bound that is not set is left out of the query. A start after the end is neither
        // swapped nor refused: 2026-12-10 to 2026-03-05 goes out just as chosen.
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("no range") << QDate() << QDate() << QByteArray();
        QTest::newRow("end only") << QDate() << QDate(2026, 12, 1) << QByteArray("to=2026-12-01");
        QTest::newRow("start after end, sent unchanged") << QDate(2026, 12, 10) << QDate(2026, 3, 5)
                                                         << QByteArray("from=2026-12-10&to=2026-03-05");
    }

    void statementQueries()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QByteArray, query);
        const QString path = repsPath + u"/11/statement"_s;
        RepStatementPage *page = openStatement();
        // Goes through both bounds in the same way, the start first, and skips those that the row
        // leaves invalid.
        for (const auto &[isFrom, day] : {std::pair{true, from}, std::pair{false, to}}) {
            if (!day.isValid())
                continue;
            (isFrom ? page->fromButton() : page->toButton())->click();
            QList<DatePickerDialog *> pickers;
            // The assignment sits inside the macro, so each retry looks again and the list holds
            // the picker that was finally found.
            QTRY_COMPARE((pickers = DatePickerDialog::openIn(page)).size(), 1);
            QCOMPARE(pickers[0]->minimum(), QDate(2020, 1, 1));
            // The latest day on offer is the date 86400 seconds from now. The bound has no date
            // yet, so the picker starts on today.
            QCOMPARE(pickers[0]->maximum(), QDateTime::currentDateTime().addSecs(86400).date());
            QCOMPARE(pickers[0]->selected(), QDate::currentDate());
            pickers[0]->answer(day);
            // Waits for the request with this day before going on. The second picker would
            // otherwise be opened while the first change was still on its way.
            QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", path).last().rawQuery.contains(day.toString(Qt::ISODate).toLatin1()), true);
        }
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", path).last().rawQuery, query);
        QTRY_VERIFY(page->excelButton()->isEnabled());
        if (to.isValid())
            QCOMPARE(page->toButton()->text(), u"\u2066"_s + to.toString(Qt::ISODate) + u"\u2069"_s);
        else
            QCOMPARE(page->toButton()->text(), u"إلى"_s);
        // Each row writes its own sheet: the one an earlier row saved proves nothing.
        QFile::remove(m_files.filePath(u"statement.xlsx"_s));
        m_rig->dialogs->answer(m_files.filePath(u"statement.xlsx"_s));
        page->excelButton()->click();
        // The export asks the same path with the same range and puts export=1 in front, so without
        // a range the query is export=1 alone.
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", path).last().rawQuery,
                     query.isEmpty() ? QByteArray("export=1") : "export=1&" + query);
        QTRY_VERIFY(QFile::exists(m_files.filePath(u"statement.xlsx"_s)));
        if (from.isValid() && to.isValid())
            shot(u"representative-statement"_s);
    }

    void statementTable()
    {
        RepStatementPage *page = openStatement();
        // The table is tested before its lines are counted, since && stops at a null pointer.
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 3);
        // The statement is the custody: what each holds now is the custody's quantity.
        QCOMPARE(cell(page->table(), 0, 2), u"136"_s);
        QCOMPARE(cell(page->table(), 0, 4), u"120"_s);
        QCOMPARE(cell(page->table(), 1, 4), u"24"_s);
        // Money is shown with a thousands separator, and without decimals when there are none.
        QCOMPARE(cell(page->table(), 0, 5), u"1,350"_s);
        // An answer without a rows member still builds the table, which then shows its empty text.
        m_rig->fx.server.route("GET", repsPath + u"/12/statement"_s).reply(FixtureReply::json(j("{'data':{}}")));
        auto *empty = new RepStatementPage(*m_rig->services, 12, u"ماجد"_s);
        m_stack->push(empty);
        QTRY_VERIFY(empty->table());
        QCOMPARE(empty->table()->emptyText(), u"لا توجد حركات في هذه الفترة"_s);
    }

    void statementPrintData()
    {
        // The rows mix text and numbers. 'abc' and missing amounts print as 0, a missing code or
        // name as empty text, and '1350.5' as 1,350.5.
        const Json data = j("{'rows':[{'code':'SG','name':'سكر','delivered':'60','returned':'abc','current':2.5,'sold_total':'1350.5'},"
                            "{'delivered':1}]}");
        const PdfReportData report = rep_statement::report(data, u"فهد"_s, u"2026-01-01"_s, QString(), u"شركة"_s);
        QCOMPARE(report.title, u"كشف مندوب"_s);
        QCOMPARE(report.header.value_or(QString()), u"شركة"_s);
        QCOMPARE(report.subtitle.value_or(QString()), u"فهد"_s);
        // Only the start was given, so the report has one range entry; the empty end adds none.
        QCOMPARE(report.meta, (QList<PdfReportData::Pair>{{u"من"_s, u"2026-01-01"_s}}));
        QCOMPARE(report.columns.size(), 6);
        QCOMPARE(report.rows[0], (QStringList{u"SG"_s, u"سكر"_s, u"60"_s, u"0"_s, u"2.5"_s, u"1,350.5"_s}));
        QCOMPARE(report.rows[1], (QStringList{QString(), QString(), u"1"_s, u"0"_s, u"0"_s, u"0"_s}));
        QVERIFY(report.totals.isEmpty());
        // The columns from delivered to sold total are marked as numeric, counted from 0; the code
        // and the name are not.
        QCOMPARE(report.numericColumns, (QSet<int>{2, 3, 4, 5}));
        // A thousand rows have to run over several pages. Leaving out both dates and the company
        // name must not stop the PDF from being built.
        Json many = Json::object();
        many["rows"] = Json::array();
        for (int i = 0; i < 1000; ++i)
            many["rows"].push_back(j("{'code':'C','name':'صنف','delivered':1,'returned':0,'current':1,'sold_total':5}"));
        const QByteArray pdf = pdf_report::buildReportPdf(rep_statement::report(many, u"فهد"_s, {}, {}, std::nullopt));
        QVERIFY(pdf_inspect::pageCount(pdf) > 5);
    }

    void statementPrintsWhatIsShown_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("printed and logged") << false;
        QTest::newRow("cancelled, nothing logged") << true;
    }

    void statementPrintsWhatIsShown()
    {
        QFETCH(bool, cancel);
        QStringList logged;
        // The hook is shared by the whole program and holds a reference to the local list. The
        // guard is declared after the list, so it is destroyed first and clears the hook while the
        // list still exists, also when a check ends the test early.
        pdf_report::onReportPrinted = [&logged](const QString &title) { logged.append(title); };
        const auto reset = qScopeGuard([] { pdf_report::onReportPrinted = nullptr; });
        m_rig->prints->setAnswer(cancel ? RecordingPrintService::Answer::cancel : RecordingPrintService::Answer::print);
        m_rig->fx.server.route("GET", repsPath + u"/12/statement"_s).reply(FixtureReply::json(j("{'data':{'rows':[]}}")));
        auto *page = new RepStatementPage(*m_rig->services, 12, u"ماجد الدوسري"_s);
        m_stack->push(page);
        QTRY_VERIFY(page->printButton()->isEnabled());
        page->toButton()->click();
        QList<DatePickerDialog *> pickers;
        QTRY_COMPARE((pickers = DatePickerDialog::openIn(page)).size(), 1);
        pickers[0]->answer(QDate(2026, 12, 1));
        QTRY_COMPARE(page->toDate(), u"2026-12-01"_s);
        // Choosing a date loads the statement again and disables the button meanwhile, so the test
        // waits a second time.
        QTRY_VERIFY(page->printButton()->isEnabled());
        awaitTask(page->print());
        // A cancelled print still reaches the print service, so there is one job in both rows.
        // Only the log tells them apart.
        QCOMPARE(m_rig->prints->jobs().size(), 1);
        QCOMPARE(m_rig->prints->jobs()[0].name, u"كشف مندوب"_s);
        QCOMPARE(logged, cancel ? QStringList() : QStringList{u"كشف مندوب"_s});
        if (cancel)
            return;
        const QString text = squeezed(pdf_inspect::normalised(pdf_inspect::text(m_rig->prints->jobs()[0].pdf, 0)));
        for (const QString &part : {u"شركة الريان للتوزيع"_s, u"كشف مندوب"_s, u"ماجد الدوسري"_s, u"إلى"_s, u"2026-12-01"_s,
                                    u"الكود"_s})
            QVERIFY2(text.contains(squeezed(part)), qPrintable(part + u" in "_s + text.left(300)));
        // The answer for this representative has no rows, so no product code may turn up on the
        // page.
        QVERIFY(!text.contains(u"SG-5"_s));
    }

    // The print and the spreadsheet follow the range on the buttons: while the
    // new range loads, and when it cannot be had offline, they are not offered
    // over the previous range's rows.
    void statementPrintsOnlyTheRangeShown_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("a delayed answer") << false;
        QTest::newRow("offline, no copy of the new range") << true;
    }

    void statementPrintsOnlyTheRangeShown()
    {
        QFETCH(bool, offline);
        const QString path = repsPath + u"/12/statement"_s;
        // The query decides the answer: without a range the old row comes at once, with one the
        // new row comes after 400 ms. That delay is the time in which the checks on the disabled
        // buttons run.
        m_rig->fx.server.route("GET", path).handle([](const FixtureRequest &request) {
            if (request.rawQuery.isEmpty())
                return FixtureReply::json(j("{'data':{'rows':[{'code':'OLD-1','name':'سكر','delivered':5}]}}"));
            return FixtureReply::json(j("{'data':{'rows':[{'code':'NEW-2','name':'أرز','delivered':7}]}}")).after(400);
        });
        auto *page = new RepStatementPage(*m_rig->services, 12, u"ماجد الدوسري"_s);
        m_stack->push(page);
        QTRY_VERIFY(page->printButton()->isEnabled());
        QVERIFY(page->excelButton()->isEnabled());
        // Stopped after the first load, so the old rows are on screen and the new range has no
        // answer to show.
        if (offline)
            m_rig->fx.server.stop();
        page->fromButton()->click();
        QList<DatePickerDialog *> pickers;
        QTRY_COMPARE((pickers = DatePickerDialog::openIn(page)).size(), 1);
        // The spy is connected before the date is chosen, since a signal sent earlier than that
        // would be missed.
        QSignalSpy settled(page->view(), &ApiView::settled);
        pickers[0]->answer(QDate(2026, 3, 5));
        QTRY_COMPARE(page->fromDate(), u"2026-03-05"_s);
        QVERIFY(!page->printButton()->isEnabled());
        QVERIFY(!page->excelButton()->isEnabled());
        // Calls print directly, past the disabled button: the page itself has to refuse while its
        // rows do not belong to the chosen range.
        awaitTask(page->print());
        QVERIFY(m_rig->prints->jobs().isEmpty());
        // The signal may have come during the steps above, so the spy is checked first. Its wait
        // sees only later signals and would run into the timeout.
        QVERIFY(!settled.isEmpty() || settled.wait(5000));
        if (offline) {
            // The old rows stay on screen under the new date: nothing to print from them.
            QVERIFY(cell(page->table(), 0, 0).contains(u"OLD-1"_s));
            QVERIFY(!page->printButton()->isEnabled());
            QVERIFY(!page->excelButton()->isEnabled());
            awaitTask(page->print());
            QVERIFY(m_rig->prints->jobs().isEmpty());
            return;
        }
        QVERIFY(page->printButton()->isEnabled());
        QVERIFY(page->excelButton()->isEnabled());
        awaitTask(page->print());
        // The one job is this last print, which confirms that the earlier call added none.
        QCOMPARE(m_rig->prints->jobs().size(), 1);
        const QString text = pdf_inspect::normalised(pdf_inspect::text(m_rig->prints->jobs()[0].pdf, 0));
        QVERIFY2(text.contains(u"NEW-2"_s) && text.contains(u"2026-03-05"_s), qPrintable(text.left(300)));
        QVERIFY(!text.contains(u"OLD-1"_s));
    }

    void printoutLooksRight()
    {
        RepStatementPage *page = openStatement();
        QTRY_VERIFY(page->printButton()->isEnabled());
        awaitTask(page->print());
        QCOMPARE(m_rig->prints->jobs().size(), 1);
        const QByteArray pdf = m_rig->prints->jobs()[0].pdf;
        const QString text = pdf_inspect::normalised(pdf_inspect::text(pdf, 0));
        QVERIFY2(text.contains(u"RICE-5"_s) && text.contains(u"1,350"_s), qPrintable(text.left(300)));
        // Draws the first page as an image, so a PDF that has text but cannot be rendered fails
        // here.
        const QImage image = pdf_inspect::render(pdf, 0, 96, true);
        QVERIFY(!image.isNull());
        // The picture is written only when the variable names a folder. Saving does not create the
        // folder, and the test does not depend on the result.
        const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
        if (!folder.isEmpty())
            image.save(QDir(folder).filePath(u"representative-statement-print.png"_s));
    }

private:
    // A failed QVERIFY returns without a value, which does not compile in a function that returns
    // a pointer. A timeout is therefore only a warning, and the page is returned anyway for the
    // caller's own checks to fail on.
    RepresentativeDetailsPage *openDetails(int id)
    {
        auto *page = new RepresentativeDetailsPage(*m_rig->services, id);
        m_stack->push(page);
        if (!QTest::qWaitFor([page] { return page->scrollBody() != nullptr; }, 10000))
            qWarning("the details did not load");
        return page;
    }

    RepSendPage *openSend(int id)
    {
        auto *page = new RepSendPage(*m_rig->services, id);
        m_stack->push(page);
        // The send button exists once the answer has been turned into a form, so it marks the page
        // as ready for the warehouse box and the line editor.
        if (!QTest::qWaitFor([page] { return page->sendButton() != nullptr; }, 10000))
            qWarning("the send page did not load");
        return page;
    }

    RouteAssignPage *openRoute()
    {
        // Four merchants cover the cases of the drop-down: two complete ones, one without a phone
        // and one without a key. Their positions matter, since the tests choose them by index.
        auto *page = new RouteAssignPage(m_rig->services->data(), 11, {j("{'key':'m-1001','name':'بقالة الحي','phone':'0509876543'}"),
                                              j("{'key':'m-1002','name':'تموينات السلام'}"),
                                              j("{'key':'m-1003','name':'سوبرماركت الريان','phone':'0531234567'}"),
                                              j("{'name':'بلا مفتاح','phone':'0500'}")});
        m_stack->push(page);
        if (!QTest::qWaitFor([page] { return page->assignButton() != nullptr; }, 10000))
            qWarning("the route page was not built");
        return page;
    }

    RepStatementPage *openStatement()
    {
        auto *page = new RepStatementPage(*m_rig->services, 11, u"فهد القحطاني"_s);
        m_stack->push(page);
        // Waits for the table only. Tests that need the rows or the print button wait for those
        // themselves.
        if (!QTest::qWaitFor([page] { return page->table() != nullptr; }, 10000))
            qWarning("the statement did not load");
        return page;
    }

    // The content is just two letters and not a real workbook. That is enough because the import
    // route answers with a fixed reply, whatever the file holds.
    QString sheet() { return test_support::writeFile(m_files, u"lines.xlsx"_s, "PK"); }

    // Lives as long as the test object, so files stay from one data row to the next. A test that
    // checks for a new file needs a name of its own or has to remove the old file first.
    QTemporaryDir m_files;
};

// Builds main with the application object that widgets need and runs the class. The class is
// declared in a source file, so the code moc generates for it is included below.
QTEST_MAIN(TestRepPages)
#include "test_rep_pages.moc"
