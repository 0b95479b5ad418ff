/*
 * Checks the accounting screens at two levels: plain functions in `accounting` are called with
 * small JSON values, and whole pages are opened in a test window against a fixture server. The
 * plain tests are mostly table driven, with a `_data` slot filling the rows that the slot of the
 * same name reads. A page test sets its server replies first, then calls `open`, waits with the
 * QTRY macros until the answer has been drawn, works the widgets and compares the requests the
 * server recorded. The rig, the page stack and the alert log come from the base class and are set
 * up anew around each run.
 */
#include <memory>

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "models/bidi_text.h"
#include "models/record_id.h"
#include "alert_log.h"
#include "json_text.h"
#include "models/json_read.h"
#include "platform/app_assets.h"
#include "screens/purchasing/accounting_pages.h"
#include "screenshots.h"
#include "screen_test.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "typing.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::dumped;
using test_support::j;
using namespace purchasing;

namespace {

// Keeps the order of the fields, so a comparison with this list checks the order of the form as
// well as which fields it has.
QStringList keysOf(const QList<FieldSpec> &fields)
{
    QStringList keys;
    for (const FieldSpec &field : fields)
        keys << field.key;
    return keys;
}

// Joins id and name into one text, so a single comparison covers the value that is sent, the label
// that is shown and the order. The account with id 1 reads as "1=1 · الأصول".
QStringList optionTexts(const QList<Opt> &options)
{
    QStringList texts;
    for (const Opt &option : options)
        texts << option.id + u'=' + option.name;
    return texts;
}

// The four rows mix the shapes an answer may use: ids as number, digits and the unusable 'x9',
// flags as boolean, number and text. Tests address rows by index, so their order matters: 0 is an
// active group, 1 an active plain account, 2 a suspended group, 3 has no flags and a type missing
// from 'types'. That map lists liability before asset, so that a form which keeps its order can be
// told from one that sorts.
const char *chart = "{'data':{'accounts':[{'id':1,'code':'1','name':'الأصول','type':'asset','is_group':true,'is_active':true},"
                    "{'id':'7','code':'1101','name':'الصندوق','type':'asset','is_group':0,'is_active':'1'},"
                    "{'id':8,'code':'2101','name':'الموردون','type':'liability','is_group':'1','is_active':false},"
                    "{'id':'x9','code':'9','name':'بلا رقم','type':'odd'}],"
                    "'types':{'liability':'الخصوم','asset':'الأصول'},'used':{'1101':3},'companyId':3}}";

} // namespace

// Qt Test finds the tests through the private slots, so a test moved out of that section would no
// longer run.
class TestAccountingPages : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    // A failed check here makes Qt Test skip the test itself, so no test works on a rig that did
    // not start. It runs before each data row too, not just once for each slot.
    void init() { QVERIFY(startRig(QSize(1280, 800))); }

    // Qt Test calls this after a failed check as well, so a test that returns early still has its
    // rig ended.
    void cleanup() { endRig(); }

    // ---- rules without a window ----------------------------------------------------

    void idsGoIntoPathsOnlyAsWholeNumbers_data()
    {
        // The id is kept as raw JSON text, which lets the rows tell the number 7 from the text
        // "42". An empty segment means that the id is refused.
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("segment");
        QTest::newRow("integer") << QByteArray("7") << u"7"_s;
        QTest::newRow("digits") << QByteArray("\"42\"") << u"42"_s;
        // Put into a path as it stands, this text would point to another address, so digits at
        // both ends are not enough.
        QTest::newRow("path in a text") << QByteArray("\"1/../2\"") << QString();
        QTest::newRow("fraction") << QByteArray("7.5") << QString();
        QTest::newRow("signed text") << QByteArray("\"-3\"") << QString();
        QTest::newRow("empty") << QByteArray("\"\"") << QString();
        QTest::newRow("null") << QByteArray("null") << QString();
        QTest::newRow("object") << QByteArray("{}") << QString();
    }

    // An id that cannot be read becomes an empty text here, so one column states both the accepted
    // and the refused cases.
    void idsGoIntoPathsOnlyAsWholeNumbers()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, segment);
        const std::optional<RecordId> read = RecordId::fromJson(Json::parse(id.toStdString()));
        QCOMPARE(read ? read->pathSegment() : QString(), segment);
    }

    // True and the text '1' count as active; a missing flag, 'yes' and 2 count as suspended. The
    // button names the change it would make, so it is the opposite of the state beside it.
    void accountCells_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("button");
        QTest::newRow("active text one") << QByteArray("{'type':'asset','is_active':'1'}") << u"الأصول"_s
                                         << u"فعّال"_s << u"إيقاف"_s;
        QTest::newRow("active true") << QByteArray("{'type':'liability','is_active':true}") << u"الخصوم"_s
                                     << u"فعّال"_s << u"إيقاف"_s;
        QTest::newRow("suspended") << QByteArray("{'type':'asset','is_active':false}") << u"الأصول"_s << u"موقوف"_s
                                   << u"تفعيل"_s;
        // A type that is not in the map is shown by its own key, so 'adjust' stays readable
        // instead of leaving an empty cell.
        QTest::newRow("missing state, unknown type") << QByteArray("{'type':'adjust'}") << u"adjust"_s << u"موقوف"_s
                                                     << u"تفعيل"_s;
        QTest::newRow("yes is not a flag") << QByteArray("{'type':'asset','is_active':'yes'}") << u"الأصول"_s
                                           << u"موقوف"_s << u"تفعيل"_s;
        // With no type at all there is no key to fall back on, and the label is empty.
        QTest::newRow("two is not a flag") << QByteArray("{'is_active':2}") << QString() << u"موقوف"_s << u"تفعيل"_s;
    }

    void accountCells()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, type);
        QFETCH(QString, state);
        QFETCH(QString, button);
        const Json account = j(row.constData());
        const Json types = j("{'liability':'الخصوم','asset':'الأصول'}");
        QCOMPARE(accounting::typeLabel(types, JsonRead::str(account, "type")), type);
        QCOMPARE(accounting::stateLabel(account), state);
        // The tone has no column of its own: it follows from the expected state, positive for an
        // active account and neutral for a suspended one.
        QCOMPARE(accounting::stateTone(account), state == u"فعّال"_s ? Tone::positive : Tone::neutral);
        QCOMPARE(accounting::toggleLabel(account), button);
    }

    void usedNoteOnlyForAFilledObject_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("shown");
        QTest::newRow("object") << QByteArray("{'used':{'1101':3}}") << true;
        QTest::newRow("empty object") << QByteArray("{'used':{}}") << false;
        // The list is filled and still hides the note: what counts is an object with at least one
        // key, not just any value that is not empty.
        QTest::newRow("list") << QByteArray("{'used':['1101']}") << false;
        QTest::newRow("empty list") << QByteArray("{'used':[]}") << false;
        QTest::newRow("absent") << QByteArray("{}") << false;
    }

    void usedNoteOnlyForAFilledObject()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, shown);
        QCOMPARE(accounting::anyUsed(j(data.constData())), shown);
    }

    // A new account chooses its type (in the server's order) and parent (groups
    // only); an edit changes only the code, the name and the group switch.
    void accountFormFields()
    {
        const Json data = j(chart)["data"];
        const QList<FieldSpec> fresh = accounting::accountFields(data, false);
        // The order is checked first because the lines below pick the type by index 2 and the
        // parent by index 3.
        QCOMPARE(keysOf(fresh), (QStringList{u"code"_s, u"name"_s, u"type"_s, u"parent_id"_s, u"is_group"_s}));
        QCOMPARE(optionTexts(fresh[2].options), (QStringList{u"liability=الخصوم"_s, u"asset=الأصول"_s}));
        // Account 8 counts as a group through the text '1'. Account 7 with 0 and account 'x9'
        // without the flag are left out.
        QCOMPARE(optionTexts(fresh[3].options), (QStringList{u"1=1 · الأصول"_s, u"8=2101 · الموردون"_s}));
        QVERIFY(fresh[2].required && !fresh[3].required);
        QCOMPARE(keysOf(accounting::accountFields(data, true)), (QStringList{u"code"_s, u"name"_s, u"is_group"_s}));
        // A list in place of the types map gives a type field without options instead of an error.
        QVERIFY(accounting::accountFields(j("{'types':[1,2],'accounts':[]}"), false)[2].options.isEmpty());
        QVERIFY(accounting::accountFields(j("{'accounts':[{'id':1,'is_group':false}]}"), false)[3].options.isEmpty());
    }

    void accountFormTargets()
    {
        // A null account stands for a new one and leads to the collection path; an account with an
        // id gets that id as the last segment.
        QCOMPARE(accounting::accountPath(Json()).value_or(QString()), u"/admin/accounting/accounts"_s);
        QCOMPARE(accounting::accountPath(j("{'id':'12'}")).value_or(QString()), u"/admin/accounting/accounts/12"_s);
        // An id that is no whole number yields no path at all, so it is not mistaken for a new
        // account.
        QVERIFY(!accounting::accountPath(j("{'id':'a/b'}")));
        // The group flag is turned into a real boolean for the switch: '1' becomes true, and with
        // no account it starts as false.
        QCOMPARE(dumped(accounting::accountInitial(j("{'id':3,'code':'1','is_group':'1'}"))),
                 dumped(j("{'id':3,'code':'1','is_group':true}")));
        QCOMPARE(dumped(accounting::accountInitial(Json())), dumped(j("{'is_group':false}")));
        // The answer names the company 'companyId', the request body 'company_id'; its value is
        // carried over as it came.
        QCOMPARE(dumped(accounting::withCompany(j("{'code':'1'}"), j("{'companyId':3}"))),
                 dumped(j("{'code':'1','company_id':3}")));
    }

    void mapFormAndBody_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QByteArray>("body");
        // Form keys are the purpose with "map_" in front. The prefix is dropped in the body, and a
        // purpose with an empty choice is left out: 'map_tax' is '' here, so only 'cash' is sent.
        QTest::newRow("one of two chosen") << QByteArray("{'map_tax':'','map_cash':'1101'}")
                                           << QByteArray("{'company_id':3,'map':{'cash':'1101'}}");
        // With nothing chosen the map is still sent, as an empty object.
        QTest::newRow("none chosen") << QByteArray("{'map_tax':'','map_cash':''}")
                                     << QByteArray("{'company_id':3,'map':{}}");
        QTest::newRow("both, in purpose order") << QByteArray("{'map_tax':'2101','map_cash':'1101'}")
                                                << QByteArray("{'company_id':3,'map':{'tax':'2101','cash':'1101'}}");
    }

    void mapFormAndBody()
    {
        QFETCH(QByteArray, values);
        QFETCH(QByteArray, body);
        // Code 2101 is a number both in the saved choice and in the account list, while 1101 is
        // text, so the form has to bring both to text before they can match.
        const Json data = j("{'purposes':{'tax':'الضريبة','cash':'الصندوق'},'current':{'tax':2101},"
                            "'accounts':[{'code':'1101','name':'الصندوق'},{'code':2101,'name':'الموردون'}],'companyId':3}");
        const QList<FieldSpec> fields = accounting::mapFields(data);
        QCOMPARE(keysOf(fields), (QStringList{u"map_tax"_s, u"map_cash"_s}));
        QCOMPARE(optionTexts(fields[0].options), (QStringList{u"1101=1101 · الصندوق"_s, u"2101=2101 · الموردون"_s}));
        // A code sent as a number selects its text.
        QCOMPARE(dumped(accounting::mapInitial(data)), dumped(j("{'map_tax':'2101'}")));
        // The body needs the answer's data beside the form values, since the company id comes from
        // there.
        QCOMPARE(dumped(accounting::mapBody(j(values.constData()), data)), dumped(j(body.constData())));
        QVERIFY(accounting::mapFields(j("{'purposes':[],'accounts':[]}")).isEmpty());
        // A list in place of the saved choices selects nothing and gives an empty object.
        QCOMPARE(dumped(accounting::mapInitial(j("{'current':[1]}"))), dumped(Json::object()));
    }

    // One amount is shown in two ways: the journal leaves a zero cell empty, the balance puts a
    // dash there. A text that is no number and a missing amount are treated like zero in both.
    void journalCells_data()
    {
        QTest::addColumn<QByteArray>("amount");
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("balance");
        QTest::newRow("zero") << QByteArray("0") << QString() << u"—"_s;
        QTest::newRow("zero as text") << QByteArray("\"0.00\"") << QString() << u"—"_s;
        QTest::newRow("number") << QByteArray("250") << u"250"_s << u"250"_s;
        // Thousands are grouped, but the cents are not filled up to two digits: 15400.5 becomes
        // 15,400.5.
        QTest::newRow("text with cents") << QByteArray("\"15400.5\"") << u"15,400.5"_s << u"15,400.5"_s;
        QTest::newRow("not a number") << QByteArray("\"abc\"") << QString() << u"—"_s;
        QTest::newRow("absent") << QByteArray("null") << QString() << u"—"_s;
    }

    void journalCells()
    {
        QFETCH(QByteArray, amount);
        QFETCH(QString, journal);
        QFETCH(QString, balance);
        const Json value = Json::parse(amount.toStdString());
        QCOMPARE(accounting::journalAmount(value), journal);
        QCOMPARE(accounting::balanceAmount(value), balance);
    }

    void entryStatuses()
    {
        QCOMPARE(accounting::entryStatusLabel(u"posted"_s), u"مرحّل"_s);
        QCOMPARE(accounting::entryStatusTone(u"posted"_s), Tone::positive);
        QCOMPARE(accounting::entryStatusLabel(u"reversed"_s), u"معكوس"_s);
        QCOMPARE(accounting::entryStatusTone(u"reversed"_s), Tone::neutral);
        // A status without a label of its own is shown as it was sent, in the neutral tone.
        QCOMPARE(accounting::entryStatusLabel(u"pending"_s), u"pending"_s);
        QCOMPARE(accounting::entryStatusTone(u"pending"_s), Tone::neutral);
    }

    // The totals are compared as values: the number 1500 and the text "1500.00"
    // are one sum.
    void balanceChip_data()
    {
        QTest::addColumn<QByteArray>("totals");
        QTest::addColumn<bool>("even");
        QTest::newRow("equal texts") << QByteArray("{'debit':'1500.00','credit':'1500.00'}") << true;
        QTest::newRow("number and text") << QByteArray("{'debit':1500,'credit':'1500.00'}") << true;
        // The sums differ by 0.004, which is under half a cent and passes as even; the next row
        // differs by 0.01 and does not.
        QTest::newRow("within half a cent") << QByteArray("{'debit':1500.004,'credit':1500}") << true;
        QTest::newRow("a cent apart") << QByteArray("{'debit':1500.01,'credit':1500}") << false;
        // Two missing totals count as even, so an answer without sums does not raise the
        // unbalanced chip.
        QTest::newRow("missing") << QByteArray("{}") << true;
        QTest::newRow("one side text that is no number") << QByteArray("{'debit':'abc','credit':'10'}") << false;
    }

    void balanceChip()
    {
        QFETCH(QByteArray, totals);
        QFETCH(bool, even);
        QCOMPARE(accounting::balanced(j(totals.constData())), even);
    }

    void queries()
    {
        // The first page is asked for without a parameter, and an empty date is left out in the
        // same way, so a plain view sends no query at all.
        QCOMPARE(accounting::journalQuery(1), Query());
        QCOMPARE(accounting::journalQuery(2), (Query{{u"page"_s, u"2"_s}}));
        QCOMPARE(accounting::balanceQuery({}, {}), Query());
        QCOMPARE(accounting::balanceQuery({}, u"2026-12-01"_s), (Query{{u"to"_s, u"2026-12-01"_s}}));
        QCOMPARE(accounting::balanceQuery(u"2026-01-01"_s, u"2026-12-01"_s),
                 (Query{{u"from"_s, u"2026-01-01"_s}, {u"to"_s, u"2026-12-01"_s}}));
    }

    void settingsStartFromTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("initial");
        // Flags become booleans for the switches and rates become text for the line edits: the
        // number 10 turns into '10'.
        QTest::newRow("flags as text and number, rates as text and number")
            << QByteArray("{'tax_enabled':'1','prices_include_tax':1,'default_tax_rate':'15','price_alert_percent':10}")
            << QByteArray("{'tax_enabled':true,'prices_include_tax':true,'default_tax_rate':'15','price_alert_percent':'10'}");
        // An absent flag starts as off, but an absent rate gets no key.
        QTest::newRow("off and absent") << QByteArray("{'tax_enabled':false}")
                                        << QByteArray("{'tax_enabled':false,'prices_include_tax':false}");
    }

    void settingsStartFromTheAnswer()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, initial);
        Json data = Json::object();
        // The settings are nested because the function takes the whole data part of the answer and
        // looks them up itself.
        data["settings"] = j(settings.constData());
        QCOMPARE(dumped(accounting::settingsInitial(data)), dumped(j(initial.constData())));
    }

    // ---- pages on the fixture server ---------------------------------------------------

    void chartShowsItsAccountsAndNote()
    {
        // The route must exist before the page is opened, as opening it starts the load.
        route("GET", "/admin/accounting/accounts", chart);
        auto *page = open<AccountsPage>();
        // The table is missing until the answer has been read, so the pointer may be fetched only
        // after this wait.
        QTRY_VERIFY(page->table());
        ZvTable *table = page->table();
        QCOMPARE(table->lineCount(), 4);
        // The type 'odd' has no label in the answer and is shown by its key.
        QCOMPARE(table->cellText(3, 2), u"odd"_s);
        // Column 3 tells groups apart: row 1 sent 0 and shows a dash, row 2 sent the text '1' and
        // shows yes.
        QCOMPARE(table->cellText(1, 3), u"—"_s);
        QCOMPARE(table->cellText(2, 3), u"نعم"_s);
        auto *chip = qobject_cast<StatusChip *>(table->cell(2, 4));
        QVERIFY(chip);
        QCOMPARE(chip->label(), u"موقوف"_s);
        QCOMPARE(qobject_cast<QPushButton *>(table->trailingCell(1))->text(), u"إيقاف"_s);
        // Asked relative to the page, so the result does not depend on whether the window itself
        // is on screen.
        QVERIFY(page->note()->isVisibleTo(page));
        QVERIFY(!page->seedButton());
        shot(u"accounts-chart"_s);
    }

    // An empty chart offers the standard chart; once the answer lists accounts
    // the offer goes.
    void seedingAnEmptyChart()
    {
        // The replies are given out in turn: the first load finds an empty chart, and the load
        // after seeding finds four accounts. 'used' is an empty list here, which also keeps the
        // note hidden.
        m_rig->fx.server.route("GET", u"/admin/accounting/accounts"_s)
            .replies({FixtureReply::json(j("{'data':{'accounts':[],'types':{},'used':[],'companyId':3}}")),
                      FixtureReply::json(j(chart))});
        route("POST", "/admin/accounting/accounts/seed", "{'flash':{'success':'تم إنشاء الدليل'}}");
        auto *page = open<AccountsPage>();
        QTRY_VERIFY(page->seedButton());
        QCOMPARE(page->table()->lineCount(), 0);
        QCOMPARE(page->table()->emptyText(), QString::fromUtf16(AccountsPage::emptyText));
        QVERIFY(!page->note()->isVisibleTo(page));
        page->seedButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/accounting/accounts/seed"_s).size(), 1);
        QCOMPARE(dumped(m_rig->fx.server.requestsTo("POST", u"/admin/accounting/accounts/seed"_s)[0].json()),
                 dumped(j("{'company_id':3}")));
        // The test does not ask for a reload: the page loads again by itself once the seeding has
        // succeeded.
        QTRY_COMPARE(page->table()->lineCount(), 4);
        QVERIFY(!page->seedButton());
        QCOMPARE(m_alerts->lastMessage(), u"تم إنشاء الدليل"_s);
    }

    // A switch is sent at once, without a body, and cannot be sent twice while
    // the first is on its way; a row without a whole-number id sends nothing.
    void switchingAnAccount()
    {
        route("GET", "/admin/accounting/accounts", chart);
        FixtureReply slow = FixtureReply::json(j("{'flash':{'success':'تم'}}"));
        // The delay keeps the first request unanswered while the second click is made; with an
        // instant answer the lock might not be seen.
        slow.delayMs = 300;
        m_rig->fx.server.route("POST", u"/admin/accounting/accounts/{id}/toggle"_s).reply(slow);
        auto *page = open<AccountsPage>();
        QTRY_VERIFY(page->table());
        // Row 1 holds the account with id '7', which is why the requests are looked up under that
        // id.
        auto *button = qobject_cast<QPushButton *>(page->table()->trailingCell(1));
        button->click();
        // Checked without waiting: the button has to be locked within the click itself, before
        // control returns to the event loop.
        QVERIFY(!button->isEnabled());
        button->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/accounting/accounts/7/toggle"_s).size(), 1);
        const FixtureRequest sent = m_rig->fx.server.requestsTo("POST", u"/admin/accounting/accounts/7/toggle"_s)[0];
        QVERIFY(sent.body.isEmpty());
        QTRY_VERIFY(!m_alerts->isEmpty());
        // Counted again after the answer, because the wait above ends at the first request and
        // would miss a second one that came later.
        QCOMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/accounting/accounts/7/toggle"_s).size(), 1);

        // The count is taken across all paths, so a request sent to some other address because of
        // the bad id 'x9' would show as well.
        const int before = m_rig->fx.server.requestCount();
        qobject_cast<QPushButton *>(page->table()->trailingCell(3))->click();
        QTRY_COMPARE(m_alerts->lastMessage(), RecordId::invalidMessage());
        QCOMPARE(m_rig->fx.server.requestCount(), before);
    }

    void switchMadeOfflineIsQueued()
    {
        route("GET", "/admin/accounting/accounts", chart);
        auto *page = open<AccountsPage>();
        QTRY_VERIFY(page->table());
        // The server stops only after the table is there, since the page needs its first load to
        // have a row to switch.
        m_rig->fx.server.stop();
        qobject_cast<QPushButton *>(page->table()->trailingCell(2))->click();
        // The change is kept in the data service as pending instead of being lost with the
        // connection.
        QTRY_COMPARE(m_rig->fx.data->pending(), 1);
        // The alert names the queued change by account code. The code stands between direction
        // isolates (U+2066 and U+2069), which keep its digits in order inside the right-to-left
        // sentence.
        QTRY_VERIFY(m_alerts->lastMessage().contains(u"\"تغيير حالة حساب \u20662101\u2069\""_s));
    }

    void accountForm_data()
    {
        QTest::addColumn<int>("row");   // -1: a new account
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("switchGroup");
        QTest::addColumn<QByteArray>("body");
        // The switch starts off for a new account and is clicked on, which sends 'is_group' as the
        // number 1.
        QTest::newRow("new") << -1 << u"/admin/accounting/accounts"_s << true
                             << QByteArray("{'code':'1103','name':'صندوق الفرع','type':'asset','parent_id':'1',"
                                           "'is_group':1,'company_id':3}");
        // Account 7 is no group and its switch is left alone, so the body has no 'is_group' key.
        QTest::newRow("edit keeps no type or parent") << 1 << u"/admin/accounting/accounts/7"_s << false
                                                      << QByteArray("{'code':'1103','name':'صندوق الفرع','company_id':3}");
        // Account 8 starts as a group, so the click turns the switch off. Off is sent by leaving
        // the key out, which makes this body equal to the one above.
        QTest::newRow("edit of a group switched off") << 2 << u"/admin/accounting/accounts/8"_s << true
                                                      << QByteArray("{'code':'1103','name':'صندوق الفرع','company_id':3}");
    }

    void accountForm()
    {
        QFETCH(int, row);
        QFETCH(QString, path);
        QFETCH(bool, switchGroup);
        QFETCH(QByteArray, body);
        route("GET", "/admin/accounting/accounts", chart);
        // Both targets get an answer, so a form that posts to the wrong one fails at the request
        // count for the expected path.
        m_rig->fx.server.route("POST", u"/admin/accounting/accounts/{id}"_s).reply(FixtureReply::json(j("{}")));
        m_rig->fx.server.route("POST", u"/admin/accounting/accounts"_s).reply(FixtureReply::json(j("{}")));
        auto *page = open<AccountsPage>();
        QTRY_VERIFY(page->table());
        if (row < 0)
            page->newButton()->click();
        else
            QTest::mouseClick(page->table()->line(row), Qt::LeftButton);
        // The form is laid over the list, which stays below it in the stack.
        QTRY_COMPARE(m_stack->depth(), 2);
        auto *form = qobject_cast<AccountFormPage *>(m_stack->top());
        QVERIFY(form);
        QTRY_VERIFY(form->panel());
        FormPanel *panel = form->panel();
        QCOMPARE(form->title(), row < 0 ? u"حساب جديد"_s : u"تعديل حساب"_s);
        panel->lineEdit(u"code"_s)->clear();
        // The spaces around the code are typed on purpose: the expected body holds '1103' without
        // them.
        test_support::typeText(panel->lineEdit(u"code"_s), u" 1103 "_s);
        panel->lineEdit(u"name"_s)->clear();
        test_support::typeText(panel->lineEdit(u"name"_s), u"صندوق الفرع"_s);
        if (row < 0) {
            // The signal is emitted by hand because Qt sends `activated` only for a choice by the
            // user, not for an index set in code. Index 1 is 'asset', as the answer lists
            // liability first; index 0 of the parents is account 1.
            emit panel->comboBox(u"type"_s)->activated(1);
            emit panel->comboBox(u"parent_id"_s)->activated(0);
            shot(u"accounts-new-form"_s);
        } else {
            // A missing box is reported as null; an edit offers neither type nor parent, in line
            // with the shorter body it sends.
            QVERIFY(!panel->comboBox(u"type"_s));
            QVERIFY(!panel->comboBox(u"parent_id"_s));
        }
        if (switchGroup)
            panel->toggle(u"is_group"_s)->click();
        panel->submitButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", path).size(), 1);
        QCOMPARE(dumped(m_rig->fx.server.requestsTo("POST", path)[0].json()), dumped(j(body.constData())));
        // A successful save closes the form and brings the list back.
        QTRY_COMPARE(m_stack->depth(), 1);
    }

    // The map's choices survive a reload caused by a change elsewhere; a purpose
    // the server adds joins the form with its saved account.
    void mapKeepsChoicesAcrossReloads()
    {
        // The second answer differs from the first only by the purpose 'bank' and its saved
        // account, so what changes in the form can be traced to the reload.
        m_rig->fx.server.route("GET", u"/admin/accounting/map"_s)
            .replies({FixtureReply::json(j("{'data':{'purposes':{'tax':'الضريبة','cash':'الصندوق'},'current':{'cash':'1101'},"
                                           "'accounts':[{'code':'1101','name':'الصندوق'},{'code':'2101','name':'الموردون'}],"
                                           "'companyId':3}}")),
                      FixtureReply::json(j("{'data':{'purposes':{'tax':'الضريبة','cash':'الصندوق','bank':'البنك'},"
                                           "'current':{'cash':'1101','bank':'2101'},"
                                           "'accounts':[{'code':'1101','name':'الصندوق'},{'code':'2101','name':'الموردون'}],"
                                           "'companyId':3}}"))});
        route("POST", "/admin/accounting/map", "{'flash':{'success':'تم الحفظ'}}");
        route("POST", "/elsewhere", "{}");
        auto *page = open<AccountMapPage>();
        QTRY_VERIFY(page->form());
        FormPanel *form = page->form();
        // Index 1 is account 2101. The choice is not yet saved and exists only in the form, so a
        // form built anew would lose it.
        emit form->comboBox(u"map_tax"_s)->activated(1);
        shot(u"accounts-map"_s);
        // A change elsewhere raises the revision: the map loads again.
        const auto queued = m_rig->fx.data->submit(u"POST"_s, u"/elsewhere"_s, u"تجربة"_s, Json::object());
        QTRY_VERIFY(form->comboBox(u"map_bank"_s));
        // The same panel has to survive the reload: the new field is added to it, and the pointer
        // taken earlier stays valid.
        QCOMPARE(page->form(), form);
        form->submitButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/accounting/map"_s).size(), 1);
        // The three values have three sources: 'tax' was chosen by hand, 'cash' was saved in the
        // first answer and 'bank' arrived with the second.
        QCOMPARE(dumped(m_rig->fx.server.requestsTo("POST", u"/admin/accounting/map"_s)[0].json()),
                 dumped(j("{'company_id':3,'map':{'tax':'2101','cash':'1101','bank':'2101'}}")));
    }

    void journalPages()
    {
        // The page count and the amounts expected below belong to the demo data, so a change to
        // that data has to be carried over here.
        QVERIFY(m_rig->loadDemo());
        auto *page = open<JournalPage>();
        QTRY_VERIFY(page->pager() && page->view()->content());
        QCOMPARE(page->pager()->text(), u"صفحة 1 من 3"_s);
        const QList<FixtureRequest> first = m_rig->fx.server.requestsTo("GET", u"/admin/accounting/journal"_s);
        QCOMPARE(first.size(), 1);
        QVERIFY(!first[0].hasQuery);
        const auto debits = page->view()->content()->findChildren<QLabel *>(u"debit"_s);
        // Guards the indexes used next: reading past the end of a short list would stop the whole
        // program instead of failing one test.
        QVERIFY(debits.size() > 3);
        QCOMPARE(debits[0]->text(), u"13,391.3"_s);
        QCOMPARE(debits[2]->text(), QString());   // 0 leaves the cell empty
        shot(u"accounts-journal"_s);

        page->pager()->nextButton()->click();
        QTRY_COMPARE(page->pager()->text(), u"صفحة 2 من 3"_s);
        QCOMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/accounting/journal"_s).last().rawQuery, "page=2");
        page->pager()->previousButton()->click();
        QTRY_COMPARE(page->pager()->text(), u"صفحة 1 من 3"_s);
        // Going back to the first page drops the parameter again instead of sending page=1.
        QVERIFY(!m_rig->fx.server.requestsTo("GET", u"/admin/accounting/journal"_s).last().hasQuery);
    }

    // A description without spaces (comma-joined invoice numbers, thousands of
    // characters) wraps inside the window instead of widening the page and
    // pushing the amounts off screen; an ordinary one still wraps between words.
    void journalDescriptionWrapsInsideTheWindow_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QSize>("window");
        QStringList numbers;
        // Each number has 12 characters, so 250 of them with 249 commas make 3,249 characters
        // without a single space to break at.
        for (int i = 0; i < 250; ++i)
            numbers << u"PI-2026-"_s + QString::number(1000 + i);
        QTest::newRow("a 3,000 character run at the least window") << numbers.join(u',') << QSize(1000, 640);
        QTest::newRow("the same run at 1280") << numbers.join(u',') << QSize(1280, 800);
        QTest::newRow("a short run") << u"فاتورة شراء PI-2026-0425,PI-2026-0426"_s << QSize(1000, 640);
        QTest::newRow("words") << QStringList(40, u"قيد"_s).join(u' ') << QSize(1000, 640);
    }

    void journalDescriptionWrapsInsideTheWindow()
    {
        QFETCH(QString, description);
        QFETCH(QSize, window);
        // The window gets its size before the page is opened, so the text is laid out at that
        // width from the start.
        m_rig->root->resize(window);
        Json entry = j("{'number':5,'status':'posted','entry_date':'2025-01-31',"
                       "'lines':[{'account':{'code':'1101','name':'الصندوق'},'debit':'905','credit':0}]}");
        entry["description"] = description.toStdString();
        m_rig->fx.server.route("GET", u"/admin/accounting/journal"_s)
            .reply(FixtureReply::json(Json{{"data", {{"entries", Json::array({entry})}}}}));
        auto *page = open<JournalPage>();
        QTRY_VERIFY(page->view()->content());
        // Sizes are read below, so the layout has to come to rest first; content that exists may
        // not have its final width yet.
        QVERIFY(m_rig->settle());
        QLabel *shown = nullptr;
        // The label may hold places to break that are not part of the text.
        for (QLabel *label : page->view()->content()->findChildren<QLabel *>())
            if (bidi_text::withoutMarks(label->text()) == description)
                shown = label;
        QVERIFY2(shown, "the description is shown whole");
        QVERIFY2(shown->width() <= window.width(), qPrintable(QString::number(shown->width())));
        // At its actual width the label needs this height to show all its lines; a lower one would
        // cut the wrapped text off.
        QVERIFY(shown->height() >= shown->heightForWidth(shown->width()));
        const QLabel *debit = page->view()->content()->findChild<QLabel *>(u"debit"_s);
        QVERIFY(debit);
        // A label's own position is relative to its parent, so it is mapped to the root before
        // being compared with the window's edges.
        const QRect inWindow(debit->mapTo(m_rig->root.get(), QPoint(0, 0)), debit->size());
        QVERIFY2(m_rig->root->rect().contains(inWindow), "the amount is on screen");
        const QStringList problems = test_support::lookProblems(m_rig->root.get());
        // Only findings about too great a width count in this test; others in the list are passed
        // over.
        for (const QString &problem : problems)
            QVERIFY2(!problem.contains(u"pixels wide in a window"_s), qPrintable(problem));
    }

    void journalReadsBadEntriesLeniently()
    {
        // The first entry has a text for an account, an amount that is no number and a date with a
        // time. The second has no status or date and a text for its lines. The third is a bare
        // number.
        route("GET", "/admin/accounting/journal",
              "{'data':{'entries':[{'number':5,'status':'pending','entry_date':'2025-01-31T10:00:00',"
              "'lines':[{'account':'x','debit':'abc','credit':'0.00'}]},{'lines':'none'},3]}}");
        auto *page = open<JournalPage>();
        QTRY_VERIFY(page->view()->content());
        const auto chips = page->view()->content()->findChildren<StatusChip *>();
        // One chip for each entry that is an object; the number 3 is skipped without stopping the
        // page.
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips[0]->label(), u"pending"_s);
        const auto dates = page->view()->content()->findChildren<QLabel *>(u"entryDate"_s);
        // The time is cut off and the day is set between direction isolates. An entry without a
        // date gets an empty label.
        QCOMPARE(dates[0]->text(), u"\u20662025-01-31\u2069"_s);
        QCOMPARE(dates[1]->text(), QString());
        // The answer says nothing about pages, so the pager exists but stays hidden.
        QVERIFY(!page->pager()->isVisibleTo(page));
        QVERIFY(m_alerts->isEmpty());
    }

    // Choosing a start day narrows the balance; "مسح" shows only while a day is
    // chosen and takes the range away.
    void trialBalanceRange()
    {
        // The totals arrive as the number 1500 and the text '1500.00', so the chip reads balanced
        // only if they are compared as values.
        route("GET", "/admin/accounting/trial-balance",
              "{'data':{'report':{'rows':[{'code':'1101','name':'الصندوق','debit':'1500.00','credit':0},"
              "{'code':'2101','name':'الموردون','debit':0,'credit':1500}],"
              "'totals':{'debit':1500,'credit':'1500.00'}}}}");
        auto *page = open<TrialBalancePage>();
        QTRY_VERIFY(page->view()->content());
        auto *chip = page->view()->content()->findChild<StatusChip *>(u"balanceChip"_s);
        QCOMPARE(chip->label(), u"متوازن"_s);
        QVERIFY(!page->clearButton());
        shot(u"accounts-trial-balance"_s);

        page->fromButton()->click();
        QList<DatePickerDialog *> pickers;
        // The assignment inside the macro is repeated on each try, so once the wait is over the
        // list holds the dialog that has opened.
        QTRY_COMPARE((pickers = DatePickerDialog::openIn(page)).size(), 1);
        QCOMPARE(pickers[0]->minimum(), QDate(2020, 1, 1));
        // With no day chosen yet, the picker opens on today.
        QCOMPARE(pickers[0]->selected(), QDate::currentDate());
        pickers[0]->answer(QDate(2026, 3, 1));
        QTRY_COMPARE(page->from(), u"2026-03-01"_s);
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/accounting/trial-balance"_s).last().rawQuery,
                     "from=2026-03-01");
        QVERIFY(page->clearButton());
        QVERIFY(page->fromButton()->text().contains(u"2026-03-01"_s));

        page->toButton()->click();
        QTRY_COMPARE((pickers = DatePickerDialog::openIn(page)).size(), 1);
        // Closing the picker without an answer must leave the end day empty, and the start day
        // chosen before stays in force.
        pickers[0]->answer(std::nullopt);
        // No change is expected, so there is no condition to wait for; the pending events are run
        // first to give a wrong change time to show.
        QVERIFY(m_rig->settle());
        QCOMPARE(page->to(), QString());

        page->clearButton()->click();
        QTRY_VERIFY(!page->clearButton());
        QCOMPARE(page->from(), QString());
        // Clearing the range loads the balance once more, this time without a query.
        QTRY_VERIFY(!m_rig->fx.server.requestsTo("GET", u"/admin/accounting/trial-balance"_s).last().hasQuery);
    }

    void unbalancedTotals()
    {
        // The totals are a cent apart and there are no rows, which shows that the chip goes by the
        // totals sent, not by a sum over the table.
        route("GET", "/admin/accounting/trial-balance",
              "{'data':{'report':{'rows':[],'totals':{'debit':'1500.01','credit':'1500'}}}}");
        auto *page = open<TrialBalancePage>();
        QTRY_VERIFY(page->view()->content());
        auto *chip = page->view()->content()->findChild<StatusChip *>(u"balanceChip"_s);
        QCOMPARE(chip->label(), u"غير متوازن"_s);
        QCOMPARE(chip->tone(), Tone::critical);
        QCOMPARE(page->view()->content()->findChild<ZvTable *>()->emptyText(),
                 QString::fromUtf16(TrialBalancePage::emptyText));
        shot(u"accounts-trial-balance-unbalanced"_s);
    }

    // Both switches off: only the two rates and the company go; a switch that is
    // off is left out, as the server reads a missing key as off.
    void settingsSave()
    {
        // Both flags start as on, one as text and one as boolean, so one click on each switch
        // turns it off. The company id is a text here and goes back as '3', not as a number.
        route("GET", "/admin/purchasing/settings",
              "{'data':{'settings':{'tax_enabled':'1','prices_include_tax':true,'default_tax_rate':15,"
              "'price_alert_percent':'10'},'companyId':'3'}}");
        route("POST", "/admin/purchasing/settings", "{'flash':{'success':'تم حفظ الإعدادات'}}");
        auto *page = open<PurchasingSettingsPage>();
        QTRY_VERIFY(page->form());
        FormPanel *form = page->form();
        QVERIFY(form->toggle(u"tax_enabled"_s)->isChecked());
        QCOMPARE(form->lineEdit(u"default_tax_rate"_s)->text(), u"15"_s);
        shot(u"accounts-settings"_s);
        form->toggle(u"tax_enabled"_s)->click();
        form->toggle(u"prices_include_tax"_s)->click();
        form->submitButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/settings"_s).size(), 1);
        QCOMPARE(dumped(m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/settings"_s)[0].json()),
                 dumped(j("{'default_tax_rate':'15','price_alert_percent':'10','company_id':'3'}")));
        QTRY_COMPARE(m_alerts->lastMessage(), u"تم حفظ الإعدادات"_s);
        // Saving the settings leaves the page open, unlike the account form, which closes.
        QCOMPARE(m_stack->top(), page);
    }

private:
    // Puts the page on the stack as its only entry, so the depth is 1 afterwards and a form opened
    // from it makes 2. It returns before the answer has arrived, so callers wait for the content
    // before they touch it.
    template<typename Page>
    Page *open()
    {
        auto *page = new Page(m_rig->services->data());
        m_stack->replaceAll(page);
        return page;
    }
};

// Supplies the main function with the application object that widgets need. The class is declared
// in a source file, so its moc output has to be included below or the slots would not link.
QTEST_MAIN(TestAccountingPages)
#include "test_accounting_pages.moc"
