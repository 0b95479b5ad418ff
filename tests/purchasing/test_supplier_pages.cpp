/*
 * Checks the purchasing screens at two levels: the rules behind payments, supplier lists and
 * statements as plain function calls, then the pages themselves against a fixture server. A page
 * test opens a page on the rig, waits for its answer, works the widgets, and then reads back what
 * is shown and which requests the server received. Tests that need a particular answer replace a
 * demo route before they open the page, and those about working offline stop the server after the
 * first load. Signals and requests arrive through the event loop, so waiting checks stand where an
 * answer is due and immediate ones where the page must react at once.
 */
#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "models/json_read.h"
#include "pdf_inspect.h"
#include "platform/app_assets.h"
#include "platform/print_service.h"
#include "recording_print_service.h"
#include "screens/purchasing/payment_pages.h"
#include "screens/purchasing/supplier_pages.h"
#include "screenshots.h"
#include "screen_test.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "typing.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/form_panel.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/page_stack.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::dumped;
using test_support::j;
using namespace purchasing;
using test_support::awaitTask;

namespace {

// The ids come as a number and as text, so both must match the text keys of an allocation. The
// third invoice has no id and so cannot be allocated to.
const char *openA = "{'open':[{'id':11,'number':'A-1'},{'id':'12','number':'A-2'},{'number':'no id'}]}";
const char *openB = "{'open':[{'id':21,'number':'B-1'}]}";

} // namespace

// Qt Test calls the private slots in order, and a slot ending in _data fills the rows for the slot
// of the same name. The helpers at the end are private but not slots, so they are not run as
// tests.
class TestSupplierPages : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    // Runs before each test and again before each data row, so a stopped server or a replaced
    // route does not reach the next one. The default user is a super user with an empty permission
    // list; tests about rights sign in again before opening their page.
    void init()
    {
        QVERIFY(startRig(QSize(1280, 800)));
        QVERIFY(m_rig->loadDemo());
        signInAs(j("{'id':1,'name':'مدير','is_super':true,'permissions':[]}"));
    }

    void cleanup() { endRig(); }

    // ---- rules without a window ----------------------------------------------------

    void paymentBody_data()
    {
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("allocation");
        QTest::addColumn<QByteArray>("shownForA");   // an answer for supplier 1 shown earlier
        // The state holds blank text for 11, 300 for 12 and nothing for 21. Only 12 is both listed
        // and filled in, so it alone is sent.
        QTest::newRow("300 on the second") << u"1"_s << QByteArray(openA) << QByteArray("{'12':'300'}") << QByteArray();
        // The answer lists only 21, which has no amount, and the 300 typed against 12 belongs to
        // the other supplier's invoices. The allocation is therefore empty, but still present as
        // an object.
        QTest::newRow("another supplier's answer sends none of A's") << u"2"_s << QByteArray(openB) << QByteArray("{}") << QByteArray();
        QTest::newRow("back to A") << u"1"_s << QByteArray(openA) << QByteArray("{'12':'300'}") << QByteArray();
        // With no list and nothing kept from earlier, 12 cannot be tied to this supplier, so its
        // 300 stays out of the body.
        QTest::newRow("no answer for the supplier yet") << u"1"_s << QByteArray("{}") << QByteArray("{}") << QByteArray();
        // An invoice typed against stays in the body when a reload no longer lists it.
        QTest::newRow("a reload drops the invoice") << u"1"_s << QByteArray("{'open':[{'id':11,'number':'A-1'}]}")
                                                   << QByteArray("{'12':'300'}") << QByteArray(openA);
        QTest::newRow("a reload lists none") << u"1"_s << QByteArray("{'open':[]}") << QByteArray("{'12':'300'}") << QByteArray(openA);
        // An answer without any list counts like an empty one here: 12 is still known from the
        // earlier answer, so its amount is sent.
        QTest::newRow("A's answer not there yet") << u"1"_s << QByteArray("{}") << QByteArray("{'12':'300'}") << QByteArray(openA);
        // The invoices were kept under supplier 1 while the state now names supplier 2, so the
        // kept list does not apply.
        QTest::newRow("A's kept invoices never go with B") << u"2"_s << QByteArray(openB) << QByteArray("{}") << QByteArray(openA);
    }

    void paymentBody()
    {
        QFETCH(QString, supplier);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, allocation);
        payments::PaymentState state;
        state.supplier = supplier;
        state.amount = u" 750 "_s;
        state.paidAt = QDate(2025, 2, 1);
        // The three kinds of entry a form can hold: only spaces, an amount with a space before it,
        // and no text. The first and last count as empty, and the middle one is trimmed to 300 in
        // the body.
        state.allocation = {{u"11"_s, u"  "_s}, {u"12"_s, u" 300"_s}, {u"21"_s, QString()}};
        QFETCH(QByteArray, shownForA);
        // Must come before body(), which reads what was kept. The supplier is passed as 1 even
        // when the state names 2, as if the user had since changed the choice.
        if (!shownForA.isEmpty())
            payments::keepOpen(state, u"1"_s, j(shownForA.constData()));
        // Keeping invoices leaves the typed text as it was, space included; trimming happens only
        // when the body is built.
        QCOMPARE(state.allocation.value(u"12"_s), u" 300"_s);
        // The test sets neither method nor reference, so cash and the empty reference come from
        // the defaults of PaymentState.
        Json expected = j("{'supplier_id':'','amount':'750','method':'cash','paid_at':'2025-02-01','reference':''}");
        // The supplier id goes out as text, not as a number.
        expected["supplier_id"] = supplier.toStdString();
        expected["allocation"] = j(allocation.constData());
        QCOMPARE(dumped(payments::body(state, j(answer.constData()))), dumped(expected));
    }

    // check() returns a message when something is missing and nothing when the form may be sent.
    // The steps leave out the supplier, then give an amount of spaces only, then fill in both.
    void paymentNeedsSupplierAndAmount()
    {
        payments::PaymentState state;
        state.amount = u"5"_s;
        QCOMPARE(payments::check(state).value_or(QString()), QString::fromUtf16(payments::missingMessage));
        state.supplier = u"4"_s;
        state.amount = u"   "_s;
        QVERIFY(payments::check(state));
        state.amount = u"5"_s;
        QVERIFY(!payments::check(state));
    }

    // Names are looked up by the id as text, so the number 4 finds the key '4'. An id without a
    // name is shown itself.
    void paymentCells()
    {
        const Json suppliers = j("{'4':'النور'}");
        QCOMPARE(payments::supplierName(suppliers, j("{'supplier_id':4}")), u"النور"_s);
        QCOMPARE(payments::supplierName(suppliers, j("{'supplier_id':31}")), u"31"_s);
        // A list in place of the name map is accepted and names nobody, so the id is shown.
        QCOMPARE(payments::supplierName(j("[]"), j("{'supplier_id':'4'}")), u"4"_s);
        QCOMPARE(payments::status(j("{'status':'posted'}")).first, u"مسجّلة"_s);
        QCOMPARE(payments::status(j("{'status':'void'}")).first, u"ملغاة"_s);
    }

    // Blank search text and an unset debt filter add no parameter, so the plain list is asked for
    // without a query. When both are set, q comes before debt.
    void listQuery()
    {
        QCOMPARE(suppliers::listQuery(u"   "_s, false), Query());
        QCOMPARE(suppliers::listQuery({}, true), (Query{{u"debt"_s, u"1"_s}}));
        QCOMPARE(suppliers::listQuery(u" النور "_s, true), (Query{{u"q"_s, u"النور"_s}, {u"debt"_s, u"1"_s}}));
    }

    void supplierForm()
    {
        QList<FieldSpec> fresh = suppliers::formFields(true);
        // The opening balance sits second from the end and only in the form built with true; the
        // loop below makes sure the other form has no such field at all.
        QCOMPARE(fresh[fresh.size() - 2].key, u"opening_balance"_s);
        for (const FieldSpec &field : suppliers::formFields(false))
            QVERIFY(field.key != u"opening_balance"_s);
        QCOMPARE(dumped(suppliers::formInitial(Json())), dumped(j("{'default_terms':'cash'}")));
        // A null record means a new supplier and gives the collection's path; a record with an id
        // gives that supplier's own path.
        QCOMPARE(suppliers::formPath(Json()).value_or(QString()), u"/admin/purchasing/suppliers"_s);
        QCOMPARE(suppliers::formPath(j("{'id':4}")).value_or(QString()), u"/admin/purchasing/suppliers/4"_s);
        // An id that is not wholly a number gives no path, rather than one cut down to 4.
        QVERIFY(!suppliers::formPath(j("{'id':'4a'}")));
        QCOMPARE(suppliers::termsText(j("{'default_terms':'credit','credit_days':30}")), u"آجل (30 يوماً)"_s);
        // Credit terms without a number of days read as 0 days, while a record without terms reads
        // as cash.
        QCOMPARE(suppliers::termsText(j("{'default_terms':'credit'}")), u"آجل (0 يوماً)"_s);
        QCOMPARE(suppliers::termsText(j("{}")), u"نقدي"_s);
    }

    // The same value is worded in two ways: a plain amount shows 0 when there is nothing, a
    // statement cell shows a dash. Text and numbers are both accepted, and thousands are grouped
    // without padding the fraction, so 1250.5 becomes 1,250.5.
    void amounts_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("statement");
        QTest::newRow("text with a fraction") << QByteArray("{'v':'1250.5'}") << u"1,250.5"_s << u"1,250.5"_s;
        QTest::newRow("not a number") << QByteArray("{'v':'abc'}") << u"0"_s << u"—"_s;
        QTest::newRow("a million") << QByteArray("{'v':1000000}") << u"1,000,000"_s << u"1,000,000"_s;
        QTest::newRow("zero as text") << QByteArray("{'v':'0.00'}") << u"0"_s << u"—"_s;
        QTest::newRow("absent") << QByteArray("{}") << u"0"_s << u"—"_s;
    }

    void amounts()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, money);
        QFETCH(QString, statement);
        const Json object = j(value.constData());
        QCOMPARE(suppliers::amount(object, "v"), money);
        // Unlike amount(), this takes the value itself, so an absent key is handed over as null
        // Json and shows the dash.
        QCOMPARE(suppliers::statementAmount(object.value("v", Json())), statement);
    }

    // Builds the report data straight from an answer, with one row lacking a balance and the other
    // lacking a date, a number and a credit.
    void statementPrint()
    {
        const Json data = j("{'supplier':{'name':'النور'},'statement':{'opening':'5000','closing':'19800.00',"
                            "'rows':[{'date':'2026-12-14','description':'فاتورة','number':'PI-1','debit':'0.00','credit':'15400'},"
                            "{'description':'سداد','debit':2300,'balance':'11900'}]}}");
        const PdfReportData report = suppliers::statementReport(data, u"2025-03-05"_s, {}, u"شركة الريان"_s);
        QCOMPARE(report.title, u"كشف حساب مورد"_s);
        QCOMPARE(report.header.value_or(QString()), u"شركة الريان"_s);
        QCOMPARE(report.subtitle.value_or(QString()), u"النور"_s);
        // The end of the range is empty and adds no line, which leaves the start date and the
        // opening balance.
        QCOMPARE(report.meta, (QList<PdfReportData::Pair>{{u"من"_s, u"2025-03-05"_s}, {u"رصيد أول المدة"_s, u"5,000"_s}}));
        // A debit of 0.00 shows a dash, but the missing balance shows 0: a running balance of
        // nothing is still a figure.
        QCOMPARE(report.rows[0], (QStringList{u"2026-12-14"_s, u"فاتورة PI-1"_s, u"—"_s, u"15,400"_s, u"0"_s}));
        // The space between description and number stays even when there is no number, hence the
        // trailing space in the expected text.
        QCOMPARE(report.rows[1], (QStringList{QString(), u"سداد "_s, u"2,300"_s, u"—"_s, u"11,900"_s}));
        QCOMPARE(report.totals, (QList<PdfReportData::Pair>{{u"رصيد آخر المدة"_s, u"19,800"_s}}));
        // Columns count from 0, so these are debit, credit and balance.
        QCOMPARE(report.numericColumns, (QSet<int>{2, 3, 4}));
        // A statement of 2,000 rows prints over several pages.
        Json many = data;
        // Assigning a new array drops the two rows above, and changing the copy leaves data as it
        // was.
        many["statement"]["rows"] = Json::array();
        for (int i = 0; i < 2000; ++i)
            many["statement"]["rows"].push_back(j("{'date':'2026-01-01','description':'حركة','debit':1,'balance':1}"));
        const QByteArray pdf = pdf_report::buildReportPdf(suppliers::statementReport(many, {}, {}, std::nullopt));
        // The bound is loose on purpose of layout: 2,000 rows on ten pages would need 200 rows a
        // page, so passing shows real page breaks without fixing the row height.
        QVERIFY(pdf_inspect::pageCount(pdf) > 10);
    }

    // ---- pages on the demo data --------------------------------------------------------

    void dashboardOnTheDemoData()
    {
        // Needs no sign-in of its own: the super user from init() sees the whole dashboard.
        auto *page = open(new PurchasingDashboardPage(m_rig->services->data()));
        QTRY_VERIFY(page->view()->content());
        // The date keeps its order inside the Arabic line.
        QCOMPARE(page->header()->subtitle(), u"حتى \u20662026-12-15\u2069"_s);
        // What the suppliers' list owes, row by row.
        QCOMPARE(page->findChild<StatTile *>(u"kpi_outstanding"_s)->value(), u"48,250.75"_s);
        QCOMPARE(page->findChild<StatTile *>(u"kpi_due_next_30"_s)->value(), u"18,950.5"_s);
        auto *due = page->findChild<ZvTable *>(u"dueSoon"_s);
        QCOMPARE(due->lineCount(), 3);
        // Column 0 is drawn by a label widget and the others as text by the table, so the two are
        // read in different ways.
        QCOMPARE(widgetText(due->cell(1, 0)), u"PI-2026-0402"_s);
        QCOMPARE(due->cellText(1, 1), u"شركة الخليج للتوزيع"_s);
        // The two marks around the date are Unicode's left-to-right isolate and its end. They are
        // part of the cell text, so a comparison without them fails.
        QCOMPARE(due->cellText(1, 2), u"\u20662026-12-21\u2069"_s);
        QCOMPARE(due->cellText(2, 2), u"\u20662026-12-29\u2069"_s);
        shot(u"purchasing-dashboard"_s);
    }

    // An answer with no fields at all must still build the page: the six tiles stay, amounts fall
    // back to 0, and the table shows its own empty text.
    void emptyDashboard()
    {
        m_rig->fx.server.route("GET", u"/admin/purchasing"_s).reply(FixtureReply::json(j("{'data':{}}")));
        auto *page = open(new PurchasingDashboardPage(m_rig->services->data()));
        QTRY_VERIFY(page->view()->content());
        // Without a date the lead-in word remains with its space, and no isolate marks are added
        // around nothing.
        QCOMPARE(page->header()->subtitle(), u"حتى "_s);
        QCOMPARE(page->findChildren<StatTile *>().size(), 6);
        QCOMPARE(page->findChild<QLabel *>(u"aging_d90_plus"_s)->text(), u"0"_s);
        QCOMPARE(page->findChild<ZvTable *>(u"topPayable"_s)->emptyText(), u"لا توجد مستحقات"_s);
    }

    // The second user lacks two of the first one's rights. With them go two columns, the totals in
    // the subtitle and the button for a new supplier.
    void suppliersByPermission_data()
    {
        QTest::addColumn<QByteArray>("admin");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("subtitle");
        QTest::addColumn<bool>("create");
        QTest::newRow("amounts and management") << QByteArray("{'permissions':['View-supplier','View-supplier-account','Manage-supplier']}")
                                                << 7 << true << true;
        QTest::newRow("names only") << QByteArray("{'permissions':['View-supplier']}") << 5 << false << false;
    }

    void suppliersByPermission()
    {
        QFETCH(QByteArray, admin);
        QFETCH(int, columns);
        QFETCH(bool, subtitle);
        QFETCH(bool, create);
        Json record = j(admin.constData());
        // The rows give only permissions, so the id and name of the signed-in user are filled in
        // here. The user must be in place before the page is opened.
        record["id"] = 5;
        record["name"] = "موظف";
        signInAs(record);
        auto *page = open(new SuppliersPage(*m_rig->services));
        // Waiting for the five demo rows makes sure the answer has been drawn before columns and
        // cells are read.
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 5);
        QCOMPARE(page->table()->columns().size(), columns);
        QCOMPARE(!page->header()->subtitle().isEmpty(), subtitle);
        // The page returns no button at all, not a disabled one, when the user may not create
        // suppliers.
        QCOMPARE(bool(page->newButton()), create);
        if (subtitle) {
            QCOMPARE(page->header()->subtitle(), u"المستحق \u206648,250.75\u2069 · المتأخر \u206612,400\u2069"_s);
            // A chip in column 4 marks an amount above zero. Both 0.00 and a missing value leave
            // the cell without one; the cast gives null for another widget and for no widget
            // alike.
            QCOMPARE(qobject_cast<StatusChip *>(page->table()->cell(0, 4))->label(), u"4,400"_s);
            QVERIFY(!qobject_cast<StatusChip *>(page->table()->cell(2, 4)));   // "0.00"
            QVERIFY(!qobject_cast<StatusChip *>(page->table()->cell(4, 4)));   // missing
        }
        // The terms chip is checked for both users, since column 2 is there with or without the
        // amounts.
        QCOMPARE(qobject_cast<StatusChip *>(page->table()->cell(3, 2))->label(), u"نقدي"_s);
        // The row's tag becomes part of the picture's name, with hyphens for spaces, so the two
        // users do not overwrite each other's picture.
        shot(u"suppliers-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    void suppliersSearchAndChip()
    {
        auto *page = open(new SuppliersPage(*m_rig->services));
        QTRY_VERIFY(page->table());
        // Spaces alone must not become a search: the request that follows the chip carries only
        // debt=1.
        test_support::typeText(page->searchBox(), u"  "_s);
        QTest::keyClick(page->searchBox(), Qt::Key_Return);
        page->debtChip()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/suppliers"_s).last().rawQuery, "debt=1");
        QTRY_COMPARE(page->table()->lineCount(), 4);
        page->searchBox()->setText(u"النور"_s);
        QTest::keyClick(page->searchBox(), Qt::Key_Return);
        QTRY_COMPARE(page->search(), u"النور"_s);
        // The chip is still on, so debt follows in the query. Only the start is compared, as the
        // Arabic text is percent-encoded in a raw query.
        QTRY_VERIFY(m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/suppliers"_s).last().rawQuery.startsWith("q="));
    }

    // Follows one supplier from first load through a new start date to the printed statement, so
    // the later steps depend on the earlier ones.
    void supplierDetails()
    {
        RecordingPrintService *printer = m_rig->prints.get();
        auto *page = open(new SupplierDetailsPage(*m_rig->services, 4));
        QTRY_VERIFY(page->scrollBody());
        QCOMPARE(page->title(), u"مؤسسة النور للتجارة"_s);
        QCOMPARE(page->subtitle(), u"النور للمواد الغذائية"_s);
        QVERIFY(page->findChild<StatTile *>(u"stat_outstanding"_s));
        QCOMPARE(page->findChild<QLabel *>(u"aging_d1_30"_s)->text(), u"4,400"_s);
        QCOMPARE(page->findChild<ZvTable *>(u"statement"_s)->cellText(0, 2), u"—"_s);
        QCOMPARE(page->findChild<ZvTable *>(u"latestPayments"_s)->lineCount(), 3);
        shot(u"supplier-details"_s);

        page->findChild<QPushButton *>(u"statementFrom"_s)->click();
        QList<DatePickerDialog *> pickers;
        // The assignment inside the check runs again on each try, so pickers holds the list that
        // finally had one dialog and can be used right after.
        QTRY_COMPARE((pickers = DatePickerDialog::openIn(page)).size(), 1);
        pickers[0]->answer(QDate(2025, 3, 5));
        // Only the chosen start is sent; an end that was not picked adds no parameter.
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/suppliers/4"_s).last().rawQuery,
                     "from=2025-03-05");
        // The button is looked up anew on each try, so one rebuilt by the reload is found and no
        // old pointer is used.
        QTRY_VERIFY(page->findChild<QPushButton *>(u"statementFrom"_s)
                    && page->findChild<QPushButton *>(u"statementFrom"_s)->text().contains(u"2025-03-05"_s));

        // Printing is refused while the chosen range is still loading, so the button must be
        // enabled before print() is called.
        QTRY_VERIFY(page->findChild<QPushButton *>(u"printStatement"_s)->isEnabled());
        awaitTask(page->print());
        QCOMPARE(printer->jobs().size(), 1);
        QCOMPARE(printer->jobs()[0].name, u"كشف حساب مورد"_s);
        const QString text = pdf_inspect::normalised(pdf_inspect::text(printer->jobs()[0].pdf, 0));
        QVERIFY2(text.contains(u"مؤسسة النور للتجارة"_s) && text.contains(u"PI-2026-0371"_s), qPrintable(text.left(200)));
    }

    // The statement prints the range on its buttons only: not the previous
    // range's rows while the new one loads, nor when it cannot be had offline.
    void statementPrintsOnlyTheRangeShown_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("a delayed answer") << false;
        QTest::newRow("offline, no copy of the new range") << true;
    }

    void statementPrintsOnlyTheRangeShown()
    {
        QFETCH(bool, offline);
        RecordingPrintService *printer = m_rig->prints.get();
        // A request without a query is the first load and gets PI-OLD-1 at once. One with a range
        // gets PI-NEW-2 late, which leaves time to try printing in between.
        m_rig->fx.server.route("GET", u"/admin/purchasing/suppliers/4"_s).handle([](const FixtureRequest &request) {
            const QByteArray number = request.rawQuery.isEmpty() ? "PI-OLD-1" : "PI-NEW-2";
            const Json body = j("{'data':{'supplier':{'name':'مؤسسة النور','status':'active'},'statement':{'opening':0,"
                                "'closing':'50','rows':[{'date':'2025-03-06','description':'فاتورة','number':'"
                                + number + "','debit':'50','credit':0,'balance':'50'}]}}}");
            return request.rawQuery.isEmpty() ? FixtureReply::json(body) : FixtureReply::json(body).after(400);
        });
        auto *page = open(new SupplierDetailsPage(*m_rig->services, 4));
        QTRY_VERIFY(page->findChild<QPushButton *>(u"printStatement"_s)
                    && page->findChild<QPushButton *>(u"printStatement"_s)->isEnabled());
        // Stopped only after the first load, so the old range is on the page while the new one has
        // neither an answer nor a stored copy.
        if (offline)
            m_rig->fx.server.stop();
        page->findChild<QPushButton *>(u"statementFrom"_s)->click();
        QList<DatePickerDialog *> pickers;
        QTRY_COMPARE((pickers = DatePickerDialog::openIn(page)).size(), 1);
        // The spy must exist before the date is answered, or a view that settles quickly would be
        // missed.
        QSignalSpy settled(page->view(), &ApiView::settled);
        pickers[0]->answer(QDate(2025, 3, 5));
        // The page takes over the new start before its rows arrive. From here until the view
        // settles, the buttons and the rows disagree.
        QTRY_COMPARE(page->from(), u"2025-03-05"_s);
        QVERIFY(!page->findChild<QPushButton *>(u"printStatement"_s)->isEnabled());
        // Calls print() directly, because a disabled button alone would not stop another caller;
        // the page itself has to refuse.
        awaitTask(page->print());
        QVERIFY(printer->jobs().isEmpty());
        // The signal may already have come while the print call was awaited, so waiting is only
        // needed when the spy is empty.
        QVERIFY(!settled.isEmpty() || settled.wait(5000));
        QPushButton *print = page->findChild<QPushButton *>(u"printStatement"_s);
        if (offline) {
            // Offline the old rows stay on screen under the new start date. That is why printing
            // must remain blocked even though loading is over.
            QCOMPARE(page->findChild<ZvTable *>(u"statement"_s)->cellText(0, 1).contains(u"PI-OLD-1"_s), true);
            QVERIFY(!print->isEnabled());
            awaitTask(page->print());
            QVERIFY(printer->jobs().isEmpty());
            return;
        }
        QVERIFY(print->isEnabled());
        awaitTask(page->print());
        // Exactly one job also shows that the call refused earlier was not queued and printed
        // later.
        QCOMPARE(printer->jobs().size(), 1);
        const QString text = pdf_inspect::normalised(pdf_inspect::text(printer->jobs()[0].pdf, 0));
        QVERIFY2(text.contains(u"PI-NEW-2"_s) && !text.contains(u"PI-OLD-1"_s), qPrintable(text.left(300)));
    }

    // The same super user sees tiles and payments for supplier 4, so their absence here comes with
    // supplier 12 and not with the user's rights.
    void suspendedSupplierActivates()
    {
        auto *page = open(new SupplierDetailsPage(*m_rig->services, 12));
        QTRY_VERIFY(page->findChild<QPushButton *>(u"supplierStatus"_s));
        QVERIFY(!page->findChild<StatTile *>());
        QVERIFY(!page->findChild<QWidget *>(u"statementBar"_s));
        QVERIFY(!page->findChild<ZvTable *>(u"latestPayments"_s));
        QCOMPARE(page->findChild<ZvTable *>(u"latestInvoices"_s)->emptyText(), u"لا توجد فواتير"_s);
        QPushButton *status = page->findChild<QPushButton *>(u"supplierStatus"_s);
        QCOMPARE(status->text(), u"تفعيل"_s);
        // One click sends the request: no dialog is answered before the POST is expected.
        status->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/suppliers/12/activate"_s).size(), 1);
    }

    void onlyPaymentButtonWithPayRight()
    {
        // Replaces the super user, who could hide a missing check, with one who may only view and
        // pay. The single action left must then be the payment button.
        signInAs(j("{'id':5,'name':'محاسب','permissions':['View-supplier','Pay-supplier']}"));
        auto *page = open(new SupplierDetailsPage(*m_rig->services, 4));
        QTRY_VERIFY(page->scrollBody());
        QTRY_COMPARE(page->actions().size(), 1);
        QCOMPARE(qobject_cast<QPushButton *>(page->actions()[0])->text(), u"تسجيل سداد"_s);
    }

    // ---- payments --------------------------------------------------------------------

    void paymentCancel_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("dismissed") << false;
    }

    // Both rows take the same path up to the dialog and part only at its two buttons, so the
    // request count at the end shows what the choice did.
    void paymentCancel()
    {
        QFETCH(bool, confirm);
        auto *page = open(new PaymentsPage(*m_rig->services));
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 5);
        QCOMPARE(page->table()->cellText(3, 1), u"مصنع الريان للأغذية"_s);
        // Row 4 is an already cancelled payment. Its last cell may be empty or hold some other
        // widget, but neither that widget nor anything inside it may be a button.
        QWidget *cancelled = page->table()->trailingCell(4);
        QVERIFY(!cancelled || (!qobject_cast<QPushButton *>(cancelled) && !cancelled->findChild<QPushButton *>()));
        shot(u"payments-list"_s);
        // The cell's widget may be the button itself or a container around it, so both are tried.
        auto *cancel = qobject_cast<QPushButton *>(page->table()->trailingCell(0));
        if (!cancel)
            cancel = page->table()->trailingCell(0)->findChild<QPushButton *>();
        QVERIFY(cancel);
        cancel->click();
        QList<ConfirmDialog *> dialogs;
        QTRY_COMPARE((dialogs = ConfirmDialog::openIn(page)).size(), 1);
        // The button is off while the dialog is open, which keeps a second click from opening
        // another.
        QVERIFY(!cancel->isEnabled());
        (confirm ? dialogs[0]->confirmButton() : dialogs[0]->cancelButton())->click();
        // Confirming is over once the request has arrived; dismissing is over once the button can
        // be used again.
        if (confirm)
            QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/payments/94/cancel"_s).size(), 1);
        else
            QTRY_VERIFY(cancel->isEnabled());
        // Watches a little longer, so a second request after confirming, or a late one after
        // dismissing, would be noticed before the count is taken.
        QVERIFY(m_rig->noRequestWithin(50, "POST", u"/admin/purchasing/payments/94/cancel"_s));
        QCOMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/payments/94/cancel"_s).size(), confirm ? 1 : 0);
    }

    // A payment to a supplier the answer does not name shows the supplier's id
    // (the demo's payments name theirs).
    void paymentOfAnUnnamedSupplierShowsItsId()
    {
        // The name map holds supplier 4 while the payment is for 31, so the lookup is bound to
        // fail and the cell must read 31.
        m_rig->fx.server.route("GET", u"/admin/purchasing/payments"_s)
            .reply(FixtureReply::json(j("{'data':{'suppliers':{'4':'مؤسسة النور للتجارة'},'payments':{'data':["
                                        "{'id':83,'number':'PAY-0083','supplier_id':31,'paid_at':'2026-11-18',"
                                        "'method':'bank','amount':'450','status':'posted'}],'current_page':1,'last_page':1}}}")));
        auto *page = open(new PaymentsPage(*m_rig->services));
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 1);
        QCOMPARE(page->table()->cellText(0, 1), u"31"_s);
    }

    // Switches from supplier 4 to 9 and back before saving, to show which typed values survive the
    // switch and which of them are sent.
    void paymentFromASupplier()
    {
        auto *page = new PaymentFormPage(m_rig->services->data(), 4);
        open(page);
        QTRY_VERIFY(page->saveButton() && page->allocationEdit(u"398"_s));
        // The supplier given to the page goes into its first request, so the answer already holds
        // that supplier's due amount and open invoices.
        QCOMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/payments/create"_s).last().rawQuery, "supplier=4");
        QCOMPARE(page->supplierBox()->currentText(), u"مؤسسة النور للتجارة"_s);
        QCOMPARE(page->amountField()->note(), u"المستحق: \u206619,800\u2069"_s);
        test_support::typeText(page->amountEdit(), u"6000"_s);
        test_support::typeText(page->allocationEdit(u"398"_s), u"300"_s);
        // Another supplier: its open invoices, the typed amount kept.
        emit page->supplierBox()->activated(page->supplierBox()->findData(u"9"_s));
        QTRY_VERIFY(page->allocationEdit(u"402"_s));
        QCOMPARE(page->amountEdit()->text(), u"6000"_s);
        // QComboBox sends activated only when a user chooses, so the test emits it with the index
        // of the wanted supplier.
        emit page->supplierBox()->activated(page->supplierBox()->findData(u"4"_s));
        QTRY_VERIFY(page->allocationEdit(u"398"_s));
        // The 300 was typed before the switch. It is kept with its invoice and comes back once the
        // invoice is listed again.
        QCOMPARE(page->allocationEdit(u"398"_s)->text(), u"300"_s);
        shot(u"payment-form"_s);

        // Set up only now, so that the 422 answers the save below; its error names a field of the
        // form.
        m_rig->fx.server.route("POST", u"/admin/purchasing/payments"_s)
            .reply(FixtureReply::json(j("{'message':'بيانات غير صحيحة','errors':{'supplier_id':['المورد موقوف']}}"), 422));
        page->saveButton()->click();
        QTRY_COMPARE(page->supplierField()->error(), u"المورد موقوف"_s);
        // The error belongs to a field and is shown there, so the general line stays hidden.
        // isVisibleTo asks about the line relative to the page, whether or not the page itself is
        // on screen.
        QVERIFY(!page->errorLine()->isVisibleTo(page));
        shot(u"payment-form-error"_s);
        const FixtureRequest sent = m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/payments"_s).last();
        // Invoice 402 was listed for a while but never filled in, so only 398 goes out.
        QCOMPARE(dumped(sent.json()["allocation"]), dumped(j("{'398':'300'}")));
        // A refused save must leave the form usable, so the user can correct it and send again.
        QVERIFY(page->saveButton()->isEnabled());
    }

    // Choosing another supplier clears the previous one's due amount and open
    // invoices at once; they make room for the new ones, or, offline without
    // a copy, for a note that there are none to show.
    void paymentShowsOnlyTheChosenSuppliersInvoices_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("a delayed answer") << false;
        QTest::newRow("offline, no copy for the new supplier") << true;
    }

    void paymentShowsOnlyTheChosenSuppliersInvoices()
    {
        QFETCH(bool, offline);
        // Supplier 1 is answered at once and any other request late, which leaves a gap between
        // the choice and the new invoices. The due amounts, 500 and 70, tell the two answers
        // apart.
        m_rig->fx.server.route("GET", u"/admin/purchasing/payments/create"_s).handle([](const FixtureRequest &request) {
            const bool a = request.rawQuery == "supplier=1";
            Json body = j(a ? openA : openB);
            body["suppliers"] = j("[{'id':1,'name':'أ'},{'id':2,'name':'ب'}]");
            body["outstanding"] = a ? "500" : "70";
            return a ? FixtureReply::json(Json{{"data", body}}) : FixtureReply::json(Json{{"data", body}}).after(400);
        });
        auto *page = new PaymentFormPage(m_rig->services->data(), 1);
        open(page);
        QTRY_VERIFY(page->saveButton() && page->allocationEdit(u"12"_s));
        QCOMPARE(page->amountField()->note(), u"المستحق: \u2066500\u2069"_s);
        test_support::typeText(page->amountEdit(), u"100"_s);
        test_support::typeText(page->allocationEdit(u"12"_s), u"40"_s);
        if (offline)
            m_rig->fx.server.stop();
        QSignalSpy settled(page->view(), &ApiView::settled);
        // Setting the index does not send activated, so the signal follows by hand. The index is
        // set as well because the box's text is read later.
        page->supplierBox()->setCurrentIndex(page->supplierBox()->findData(u"2"_s));
        emit page->supplierBox()->activated(page->supplierBox()->currentIndex());
        // These checks do not wait: the old invoice and due amount must be gone before the event
        // loop runs again, not only when the new answer arrives.
        QVERIFY(!page->allocationEdit(u"12"_s));
        QVERIFY(page->amountField()->note().isEmpty());
        QCOMPARE(page->allocationStateText(), QString::fromUtf16(PaymentFormPage::loadingInvoicesMessage));
        QVERIFY(!settled.isEmpty() || settled.wait(5000));
        if (offline) {
            // Neither supplier's invoices may be offered: the old ones are wrong for this choice
            // and the new ones are unknown.
            QVERIFY(!page->allocationEdit(u"12"_s) && !page->allocationEdit(u"21"_s));
            QVERIFY(page->amountField()->note().isEmpty());
            QCOMPARE(page->allocationStateText(), QString::fromUtf16(PaymentFormPage::noCopyMessage));
            // The failed load does not put the box back to the earlier supplier.
            QCOMPARE(page->supplierBox()->currentText(), u"ب"_s);
            return;
        }
        // No wait is needed here, as the view has settled and the new rows are already built.
        QVERIFY(page->allocationEdit(u"21"_s));
        QVERIFY(!page->allocationEdit(u"12"_s));
        QCOMPARE(page->amountField()->note(), u"المستحق: \u206670\u2069"_s);
        QVERIFY(page->allocationStateText().isEmpty());
    }

    // An amount typed against an invoice that a reload no longer lists stays
    // on the form under its number and goes with the save.
    void paymentKeepsAnAllocationAReloadDrops()
    {
        // The handler holds a reference to this flag and reads it at each request, so setting it
        // later changes the next answer without a new route.
        bool dropped = false;
        m_rig->fx.server.route("GET", u"/admin/purchasing/payments/create"_s).handle([&dropped](const FixtureRequest &) {
            Json body = j(dropped ? "{'open':[{'id':11,'number':'A-1'}]}" : openA);
            // Gives A-2 a remainder of 100 in the first answer. Without it, the 0 expected after
            // the reload could not be told from a value that was never there.
            if (!dropped)
                body["open"][1]["outstanding"] = "100";
            body["suppliers"] = j("[{'id':1,'name':'أ'}]");
            body["outstanding"] = "500";
            return FixtureReply::json(Json{{"data", body}});
        });
        m_rig->fx.server.route("POST", u"/admin/purchasing/payments"_s).reply(FixtureReply::json(j("{'message':'تم'}")));
        auto *page = new PaymentFormPage(m_rig->services->data(), 1);
        open(page);
        QTRY_VERIFY(page->saveButton() && page->allocationEdit(u"12"_s));
        test_support::typeText(page->amountEdit(), u"500"_s);
        test_support::typeText(page->allocationEdit(u"12"_s), u"300"_s);
        dropped = true;
        // Counted before the reload, so the check after it proves that the server was asked again
        // and the page did not just redraw.
        const int loads = m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/payments/create"_s).size();
        awaitTask(page->view()->reload());
        QVERIFY(m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/payments/create"_s).size() > loads);
        // Lets the redraw finish whether the edit is gone or back; the next line then insists that
        // it is back.
        QTRY_VERIFY(!page->allocationEdit(u"12"_s) || tableTexts(page, 0).size() == 2);
        QTRY_VERIFY(page->allocationEdit(u"12"_s));
        QCOMPARE(page->allocationEdit(u"12"_s)->text(), u"300"_s);
        QVERIFY(page->allocationEdit(u"11"_s));
        const QStringList numbers = tableTexts(page, 0);
        QVERIFY2(numbers.contains(u"A-2"_s), qPrintable(numbers.join(u',')));
        // No longer open, so shown as settled: nothing left on it, not its old remainder.
        const QStringList left = tableTexts(page, 2);
        // With equal lengths, the position of A-2 among the numbers is also its row in this
        // column.
        QCOMPARE(left.size(), numbers.size());
        QCOMPARE(left.at(numbers.indexOf(u"A-2"_s)), u"0"_s);
        page->saveButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/payments"_s).size(), 1);
        const FixtureRequest sent = m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/payments"_s).last();
        // Invoice 11 is still open but was left empty, so it is not sent; 12 is no longer open,
        // yet its typed 300 is.
        QCOMPARE(dumped(sent.json()["allocation"]), dumped(j("{'12':'300'}")));
    }

    // Goes from the list to the form and back, first saving an empty form and then saving a filled
    // one with the server stopped.
    void paymentFromTheListQueuesOffline()
    {
        auto *list = open(new PaymentsPage(*m_rig->services));
        QTRY_VERIFY(list->newButton());
        list->newButton()->click();
        QTRY_COMPARE(m_stack->depth(), 2);
        // The list's button puts the form on the same page stack, so the form is taken from the
        // top once the depth is 2.
        auto *page = qobject_cast<PaymentFormPage *>(m_stack->top());
        QTRY_VERIFY(page->saveButton());
        // Opened without a supplier, the form asks with no query at all, and so has no due amount
        // to note.
        QVERIFY(!m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/payments/create"_s).last().hasQuery);
        QVERIFY(page->amountField()->note().isEmpty());
        // Nothing is filled in yet, so the form's own check answers with its message while the
        // server is still running.
        page->saveButton()->click();
        QTRY_COMPARE(page->errorLine()->text(), QString::fromUtf16(payments::missingMessage));
        emit page->supplierBox()->activated(page->supplierBox()->findData(u"11"_s));
        test_support::typeText(page->amountEdit(), u"100"_s);
        // Stopped after the form has loaded and been filled in, so only the save meets the missing
        // connection.
        m_rig->fx.server.stop();
        page->saveButton()->click();
        // A queued payment closes the form just as a sent one would; the pending count and the
        // message show that it is waiting.
        QTRY_COMPARE(m_stack->depth(), 1);
        QCOMPARE(m_rig->fx.data->pending(), 1);
        QCOMPARE(m_alerts->lastMessage(), QString::fromUtf16(PaymentFormPage::queuedMessage));
    }

private:
    // The texts of a column of the page's allocation table, one per row.
    static QStringList tableTexts(QWidget *page, int column)
    {
        QStringList texts;
        // Tables are read one after another into a single list, so an index equals a row number
        // only while one table is visible.
        for (const ZvTable *table : page->findChildren<ZvTable *>()) {
            // Hidden tables are passed over, or their rows would shift the positions that the
            // caller compares between columns.
            if (!table->isVisibleTo(page))
                continue;
            for (int row = 0; row < table->rows().size(); ++row) {
                // A text column is drawn by the table itself, not by a widget.
                const QString shown = widgetText(table->cell(row, column));
                // An empty widget text, or no widget at all, falls back to the text the table
                // draws itself, so each row adds exactly one entry.
                texts << (shown.isEmpty() ? table->cellText(row, column) : shown);
            }
        }
        return texts;
    }

    // Reads only an ElidedLabel. A null widget or one of another kind gives an empty string, which
    // tableTexts takes as a sign to ask the table.
    static QString widgetText(QWidget *widget)
    {
        if (auto *label = qobject_cast<ElidedLabel *>(widget))
            return label->text();
        return {};
    }
};

// Supplies main() for this test program. The class is declared in a .cpp file, so the moc output
// has to be included after it.
QTEST_MAIN(TestSupplierPages)
#include "test_supplier_pages.moc"
