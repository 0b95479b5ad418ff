/*
 * Drives the purchasing invoice list, invoice details and purchase return pages against a fixture
 * server, and checks what they show, send and print. A new rig with demo data is made before each
 * test row and ended after it, so a changed route, alert or queued action does not reach the next
 * one. The first group mostly feeds small JSON answers to plain functions. The page tests share
 * one path: replace a route where the demo answer does not fit, open the page, wait until its
 * answer has built the widgets, then press something. What follows is read from the server's
 * request log, the alerts, the page stack or the recorded print jobs. A route has to be set before
 * the load that should meet it.
 */
#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "models/record_id.h"
#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "models/json_read.h"
#include "pdf_inspect.h"
#include "platform/app_assets.h"
#include "recording_print_service.h"
#include "screens/purchasing/invoice_details_page.h"
#include "screens/purchasing/invoice_form_page.h"
#include "screens/purchasing/invoices_page.h"
#include "screens/purchasing/purchase_return_page.h"
#include "screens/purchasing/supplier_pages.h"
#include "screenshots.h"
#include "screen_test.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "typing.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/form_kit.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/page_stack.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/overlays/guarded.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"

// Test data columns are kept by meta-type, so Opt must be declared before supplierChoices_data
// adds a column of it; QList<Opt> then follows by itself. The macro specialises a Qt template and
// therefore stands at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Opt)

using namespace Qt::StringLiterals;
using test_support::dumped;
using test_support::j;
using namespace purchasing;
using test_support::awaitTask;
using test_support::choose;

namespace {

// A details answer of the given status with one posted and one cancelled return.
Json detailsOf(const QString &status)
{
    // The order of the two returns matters: tests reach the posted one as row 0 and the cancelled
    // one as row 1, and returnRowWithoutIntegerIdSendsNothing overwrites the id of row 0.
    Json data = j("{'invoice':{'id':1,'invoice_number':'PI-1','supplier':{'name':'النور'},'status':''},"
                  "'lines':[],'returns':[{'id':61,'number':'PR-61','status':'posted','total':'450'},"
                  "{'id':58,'number':'PR-58','status':'cancelled','total':'180'}]}");
    data["invoice"]["status"] = status.toStdString();
    // The server's answers carry their content under "data". printData and printWithoutInvoice
    // call invoiceReport directly and so pass the inner object without this wrapper.
    return Json{{"data", data}};
}

// The print service failing as a report without its fonts does.
class BrokenPrintService : public RecordingPrintService {
public:
    QCoro::Task<bool> print(QString, Paint) override
    {
        // printFailureIsShown compares the alert with this very text, so the two must change
        // together.
        throw PdfReportError(u"تعذّر قراءة خط التقرير، فلم يُنشأ الملف."_s);
        // Not reached, yet needed: a co_ keyword is what makes the function a coroutine, so the
        // exception is kept in the task and comes out where the task is awaited. Without it the
        // throw would leave print() itself, before there is a task.
        co_return false;
    }
};

} // namespace

// Qt Test finds its tests among the private slots by name: a slot ending in _data fills the rows,
// and the slot without that ending runs once for each row. init and cleanup run around each row,
// not once per function. The helpers at the end stand outside the slots section, so they are not
// run as tests.
class TestInvoicePages : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    void init()
    {
        m_rig = std::make_unique<test_support::ScreenRig>();
        // The service is swapped after the rig is made but before it starts and before a page is
        // given its services. The choice hangs on the slot's name as text: renaming
        // printFailureIsShown without changing this string would leave that test with the
        // recording service, which it does not want.
        if (QByteArray(QTest::currentTestFunction()) == "printFailureIsShown")
            m_rig->prints = std::make_shared<BrokenPrintService>();
        // A check that fails here keeps the test function from running, so the tests can take a
        // started rig with demo data for granted.
        QVERIFY(startRig(QSize(1280, 800)));
        QVERIFY(m_rig->loadDemoWithEdgeCases());
        // The user is not a super user, so the listed permissions decide. Post-purchase brings the
        // buttons that change something; tests of a missing right sign in again with View-supplier
        // alone. The company title is looked for later on the printed invoice.
        signInAs(j("{'id':1,'name':'مدير','is_super':false,'permissions':['View-supplier','Post-purchase'],"
                   "'company':{'id':3,'title':'شركة الريان التجارية'},'company_id':3}"));
    }

    void cleanup() { endRig(); }

    // ---- rules without a window ----------------------------------------------------

    void listQuery_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("terms");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<Query>("expected");
        // An empty text means no filter and has to leave its key out, not send it with an empty
        // value. The page relies on this to ask for the bare path when nothing is chosen.
        QTest::newRow("no filter") << QString() << QString() << QString() << Query();
        QTest::newRow("status") << u"draft"_s << QString() << QString() << Query{{u"status"_s, u"draft"_s}};
        QTest::newRow("terms") << QString() << u"credit"_s << QString() << Query{{u"terms"_s, u"credit"_s}};
        QTest::newRow("supplier") << QString() << QString() << u"9"_s << Query{{u"supplier_id"_s, u"9"_s}};
        QTest::newRow("all three in order")
            << u"posted"_s << u"cash"_s << u"4"_s
            << Query{{u"status"_s, u"posted"_s}, {u"terms"_s, u"cash"_s}, {u"supplier_id"_s, u"4"_s}};
    }

    void listQuery()
    {
        QFETCH(QString, status);
        QFETCH(QString, terms);
        QFETCH(QString, supplier);
        QFETCH(Query, expected);
        QCOMPARE(invoices::listQuery(status, terms, supplier), expected);
    }

    void supplierChoices_data()
    {
        QTest::addColumn<QByteArray>("suppliers");
        QTest::addColumn<Opt>("chosen");
        QTest::addColumn<QList<Opt>>("expected");
        // One id is a number and one is text, and both become text in the choices. The third
        // supplier has no id, so it could not be sent as a filter and is missing from each
        // expected list.
        const QByteArray two = "[{'id':4,'name':'النور'},{'id':'9','name':'الخليج'},{'name':'بلا رقم'}]";
        QTest::newRow("nothing chosen") << two << Opt{} << QList<Opt>{{u"4"_s, u"النور"_s}, {u"9"_s, u"الخليج"_s}};
        // When the chosen supplier is still listed, the answer's name wins over the name it was
        // chosen under, and it is not added a second time.
        QTest::newRow("chosen and listed") << two << Opt{u"9"_s, u"اسم قديم"_s}
                                           << QList<Opt>{{u"4"_s, u"النور"_s}, {u"9"_s, u"الخليج"_s}};
        // A chosen supplier the answer no longer lists is added at the end under its remembered
        // name, so the box can go on showing the filter in force. lostSupplierKeepsItsEntry
        // follows the same rule through the page.
        QTest::newRow("chosen, no longer listed") << two << Opt{u"12"_s, u"الأمل"_s}
                                                  << QList<Opt>{{u"4"_s, u"النور"_s}, {u"9"_s, u"الخليج"_s}, {u"12"_s, u"الأمل"_s}};
        QTest::newRow("empty list keeps the chosen one") << QByteArray("[]") << Opt{u"12"_s, u"الأمل"_s}
                                                         << QList<Opt>{{u"12"_s, u"الأمل"_s}};
    }

    void supplierChoices()
    {
        QFETCH(QByteArray, suppliers);
        QFETCH(Opt, chosen);
        QFETCH(QList<Opt>, expected);
        const Json list = j(suppliers.constData());
        QList<Json> rows;
        for (const Json &row : list)
            rows << row;
        QCOMPARE(invoices::supplierChoices(rows, chosen), expected);
    }

    void printData_data()
    {
        QTest::addColumn<QByteArray>("invoice");
        QTest::addColumn<QStringList>("meta");
        QTest::addColumn<QStringList>("totals");
        // Three meta labels and three totals are expected in each row. The due date is added as a
        // fourth meta entry when it holds something, and discount and tax come between subtotal
        // and total when they are not zero. Zero may arrive as 0 or as '0.00'; both leave the line
        // out.
        const QStringList three{u"التاريخ"_s, u"الشروط"_s, u"الحالة"_s};
        const QStringList withDue = three + QStringList{u"الاستحقاق"_s};
        const QStringList plain{u"المجموع"_s, u"الإجمالي"_s, u"المتبقي"_s};
        QTest::newRow("zero numbers, no due date")
            << QByteArray("{'discount':0,'tax_amount':0}") << three << plain;
        QTest::newRow("zero texts, a due date")
            << QByteArray("{'discount':'0.00','tax_amount':'0.00','due_date':'2026-12-18'}") << withDue << plain;
        QTest::newRow("discount 5")
            << QByteArray("{'discount':5,'tax_amount':'0.00','due_date':null}") << three
            << QStringList{u"المجموع"_s, u"الخصم"_s, u"الإجمالي"_s, u"المتبقي"_s};
        // A discount that is no number counts as zero, so 'abc' gives no discount line while the
        // tax '5' gives one: subtotal, tax, total, outstanding. An empty due date is treated like
        // null or a missing one.
        QTest::newRow("tax 5 as text, empty due date")
            << QByteArray("{'discount':'abc','tax_amount':'5','due_date':''}") << three
            << QStringList{u"المجموع"_s, u"الضريبة"_s, u"الإجمالي"_s, u"المتبقي"_s};
        QTest::newRow("both")
            << QByteArray("{'discount':'5.00','tax_amount':5,'due_date':'2027-01-09T00:00:00Z'}") << withDue
            << QStringList{u"المجموع"_s, u"الخصم"_s, u"الضريبة"_s, u"الإجمالي"_s, u"المتبقي"_s};
    }

    void printData()
    {
        QFETCH(QByteArray, invoice);
        QFETCH(QStringList, meta);
        QFETCH(QStringList, totals);
        // The base invoice has no discount, tax or due date of its own; each row brings those. The
        // product list knows 101 but not 12, and the second line lacks price, discount and total,
        // so one answer covers both the full and the fallback row.
        Json data = j("{'invoice':{'invoice_number':'PI-7','supplier':{'name':'النور'},'invoice_date':'2026-12-14T10:00:00',"
                      "'terms':'credit','status':'posted','subtotal':'1250.5','total':1245.5},"
                      "'products':{'101':{'name':'سكر'}},'outstanding':'300',"
                      "'lines':[{'product_id':101,'unit_code':'BAG','entered_qty':'2.5','unit_price':'500.2',"
                      "'discount':'0','line_total':'1250.5'},{'product_id':12,'unit_code':null,'entered_qty':3}]}");
        // Adds the row's keys to the invoice and leaves the others as they are. The invoice's
        // discount is separate from the discount of a line, which has its own column.
        data["invoice"].update(j(invoice.constData()));
        const PdfReportData report = invoices::invoiceReport(data, u"شركة الريان"_s);
        QCOMPARE(report.title, u"فاتورة شراء PI-7"_s);
        QCOMPARE(report.header.value_or(QString()), u"شركة الريان"_s);
        QCOMPARE(report.subtitle.value_or(QString()), u"المورد: النور"_s);
        QStringList metaLabels;
        for (const auto &pair : report.meta)
            metaLabels << pair.first;
        QCOMPARE(metaLabels, meta);
        // The time of day is cut off: 2026-12-14T10:00:00 becomes 2026-12-14. The marks U+2066 and
        // U+2069 isolate it as left-to-right text, so that its parts keep their order inside a
        // right-to-left line.
        QCOMPARE(report.meta[0].second, u"\u20662026-12-14\u2069"_s);
        QCOMPARE(report.meta[1].second, u"آجل"_s);
        QCOMPARE(report.meta[2].second, u"معتمدة"_s);
        QStringList totalLabels;
        for (const auto &pair : report.totals)
            totalLabels << pair.first;
        QCOMPARE(totalLabels, totals);
        // Amounts may come as text or number and are shown with a thousands separator and without
        // padded decimals: '1250.5' becomes 1,250.5. The last total comes from 'outstanding',
        // which lies beside the invoice and not in it.
        QCOMPARE(report.totals.first().second, u"1,250.5"_s);
        QCOMPARE(report.totals.last().second, u"300"_s);
        QCOMPARE(report.columns, (QStringList{u"الصنف"_s, u"الوحدة"_s, u"الكمية"_s, u"السعر"_s, u"الخصم"_s, u"الإجمالي"_s}));
        QCOMPARE(report.rows[0], (QStringList{u"سكر"_s, u"BAG"_s, u"2.5"_s, u"500.2"_s, u"0"_s, u"1,250.5"_s}));
        // The fallbacks of a sparse line: an unknown product is named by its id, a null unit is an
        // empty cell, and missing amounts read 0. The quantity 3 is there and stays 3.
        QCOMPARE(report.rows[1], (QStringList{u"صنف 12"_s, QString(), u"3"_s, u"0"_s, u"0"_s, u"0"_s}));
        QCOMPARE(report.numericColumns, (QSet<int>{2, 3, 4, 5}));
    }

    void printWithoutInvoice()
    {
        // No invoice at all, products as a list where an object keyed by id is expected, and the
        // product id as text. The report must still be made: the title and subtitle keep their
        // prefix with nothing after it, the status is empty, and the three fixed totals remain.
        const PdfReportData report = invoices::invoiceReport(j("{'products':[],'lines':[{'product_id':'101'}]}"), std::nullopt);
        QCOMPARE(report.title, u"فاتورة شراء "_s);
        // No company name means no header, which differs from a header with empty text.
        QVERIFY(!report.header);
        QCOMPARE(report.subtitle.value_or(QString()), u"المورد: "_s);
        QCOMPARE(report.meta[2].second, QString());
        QCOMPARE(report.rows[0][0], u"صنف 101"_s);
        QCOMPARE(report.totals.size(), 3);
    }

    void screenTexts_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("alerts");
        QTest::addColumn<QString>("product");
        // Five alerts give three texts. A message is taken from its object, a bare text is kept
        // with its tags untouched, and 12 becomes "12"; the null message and the null alert are
        // dropped.
        QTest::newRow("three alert shapes")
            << QByteArray("{'alerts':[{'message':'سعر مرتفع'},{'product_id':3,'message':null},'<b>نص</b>',12,null],"
                          "'products':{'12':{'name':'أرز'}}}")
            << QStringList{u"سعر مرتفع"_s, u"<b>نص</b>"_s, u"12"_s} << u"أرز"_s;
        // Both a message and an alert itself may be an object of translations, from which the
        // Arabic text is taken. {'rows':3} holds no such text, so that alert is dropped, as is the
        // one with nothing but a product id.
        QTest::newRow("translated alerts, an alert of data")
            << QByteArray("{'alerts':[{'message':{'en':'High','ar':'سعر مرتفع'}},{'en':'Check','ar':'راجع السعر'},"
                          "{'message':{'rows':3}},{'product_id':3}]}")
            << QStringList{u"سعر مرتفع"_s, u"راجع السعر"_s} << u"صنف 12"_s;
        // Alerts that are not a list give none, even with a message inside. A products list has no
        // ids as keys, so the name falls back to the id.
        QTest::newRow("alerts an object, products a list")
            << QByteArray("{'alerts':{'message':'x'},'products':[{'name':'أرز'}]}") << QStringList() << u"صنف 12"_s;
        QTest::newRow("product without a name")
            << QByteArray("{'products':{'12':{'name':null}}}") << QStringList() << u"صنف 12"_s;
        QTest::newRow("product entry not an object")
            << QByteArray("{'products':{'12':'أرز'}}") << QStringList() << u"صنف 12"_s;
    }

    void screenTexts()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, alerts);
        QFETCH(QString, product);
        const Json answer = j(data.constData());
        QCOMPARE(invoices::alertTexts(answer), alerts);
        // The line holds 12 as a number while the products are keyed by the text "12", so the
        // lookup has to go through the text form of the id.
        QCOMPARE(invoices::productName(JsonRead::at(answer, u"products"_s), j("{'product_id':12}")), product);
    }

    void invoiceActions_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("canPost");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("cancelCell");
        const QString print = QString::fromUtf16(InvoiceDetailsPage::printLabel);
        const QString post = QString::fromUtf16(InvoiceDetailsPage::postLabel);
        const QString cancel = QString::fromUtf16(InvoiceDetailsPage::cancelLabel);
        const QString ret = QString::fromUtf16(InvoiceDetailsPage::returnLabel);
        // The list is compared in order, so it fixes the order of the buttons as well as their
        // presence. The last column concerns the posted return alone: its cancel cell follows the
        // user's right and not the status of the invoice, which is why it is there even for a
        // cancelled invoice.
        QTest::newRow("draft") << u"draft"_s << true << QStringList{print, post, cancel} << true;
        QTest::newRow("posted") << u"posted"_s << true << QStringList{print, cancel, ret} << true;
        QTest::newRow("cancelled") << u"cancelled"_s << true << QStringList{print} << true;
        // A status the page does not know may still be cancelled, but neither posted nor returned.
        // answerWithoutInvoice expects the same of an empty status.
        QTest::newRow("unknown") << u"on_hold"_s << true << QStringList{print, cancel} << true;
        QTest::newRow("draft, no right") << u"draft"_s << false << QStringList{print} << false;
        QTest::newRow("posted, no right") << u"posted"_s << false << QStringList{print} << false;
        QTest::newRow("cancelled, no right") << u"cancelled"_s << false << QStringList{print} << false;
        QTest::newRow("unknown, no right") << u"on_hold"_s << false << QStringList{print} << false;
    }

    void invoiceActions()
    {
        QFETCH(QString, status);
        QFETCH(bool, canPost);
        QFETCH(QStringList, actions);
        QFETCH(bool, cancelCell);
        // Replaces the user signed in by init. This comes before the page is made, so that the
        // page is built for the user without the right.
        if (!canPost)
            signInAs(j("{'id':5,'name':'موظف','permissions':['View-supplier']}"));
        m_rig->fx.server.route("GET", u"/admin/purchasing/invoices/1"_s).reply(FixtureReply::json(detailsOf(status)));
        auto *page = open(new InvoiceDetailsPage(*m_rig->services, 1));
        // The returns table exists once the answer has been shown, and the actions come with it.
        // Reading the actions before this wait would find an empty list, as draftOnTheDemoData
        // shows.
        QTRY_VERIFY(page->returnsTable());
        QStringList shown;
        for (QWidget *action : page->actions())
            shown << qobject_cast<QPushButton *>(action)->text();
        QCOMPARE(shown, actions);
        ZvTable *returns = page->returnsTable();
        auto *posted = qobject_cast<QPushButton *>(returns->trailingCell(0));
        // qobject_cast gives null for a missing widget as well as for one of another class, so
        // this one comparison covers an empty cell and a cell with something else in it.
        QCOMPARE(bool(posted), cancelCell);
        if (posted)
            QCOMPARE(posted->text(), u"إلغاء"_s);
        QVERIFY(!qobject_cast<QPushButton *>(returns->trailingCell(1)));
        QCOMPARE(qobject_cast<StatusChip *>(returns->cell(1, 3))->label(), u"ملغى"_s);
        QCOMPARE(qobject_cast<StatusChip *>(returns->cell(0, 3))->label(), u"مسجّل"_s);
        auto *chip = page->findChild<StatusChip *>(u"invoiceStatus"_s);
        // The expected label comes from invoiceStatus, so the unknown status needs no text of its
        // own here.
        QCOMPARE(chip->label(), invoiceStatus(status).label);
    }

    void returnBody_data()
    {
        QTest::addColumn<QStringList>("typed");   // id=text pairs
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QByteArray>("qty");
        QTest::newRow("all empty") << QStringList{u"1="_s, u"2=  "_s} << QStringList{u"1"_s, u"2"_s} << QByteArray("{}");
        QTest::newRow("trimmed") << QStringList{u"1= 1.5 "_s} << QStringList{u"1"_s} << QByteArray("{'1':'1.5'}");
        // The ids decide the order of the rows, not the order of typing: typed as 3, 1, 2, they
        // come out as 2 and 3, with the blank row 1 left out. "1.2.3" goes out as typed, since the
        // body does not check that a quantity is a number.
        QTest::newRow("only filled rows, in row order")
            << QStringList{u"3=2"_s, u"1="_s, u"2=1.2.3"_s} << QStringList{u"1"_s, u"2"_s, u"3"_s}
            << QByteArray("{'2':'1.2.3','3':'2'}");
        QTest::newRow("a row no longer listed is not sent")
            << QStringList{u"1=4"_s, u"9=7"_s} << QStringList{u"1"_s} << QByteArray("{'1':'4'}");
    }

    void returnBody()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, ids);
        QFETCH(QByteArray, qty);
        EditableTexts texts;
        // Splits at the first equals sign: "1= 1.5 " gives the id "1" and the text " 1.5 ". The
        // spaces are kept on purpose, because trimming them is the work of returns::body.
        for (const QString &pair : typed)
            texts.setText(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        Json expected = j("{'return_date':'2026-03-05','reason':'تالف','qty':{}}");
        expected["qty"] = j(qty.constData());
        // Comparing dumped text also holds the kind of each value: with nothing typed, qty has to
        // be an empty object, and a null or an empty list would not match.
        QCOMPARE(dumped(returns::body(QDate(2026, 3, 5), u"  تالف "_s, texts, ids)), dumped(expected));
    }

    // ---- the list ---------------------------------------------------------------------

    void listOnTheDemoData()
    {
        auto *page = open(new InvoicesPage(*m_rig->services));
        // The table is null until the first answer has come, so the pointer is tested first in
        // each try. The line count is waited for too, because a table could be there before its
        // rows.
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 6);
        // With no filter chosen the request has no query string at all, rather than one with empty
        // values.
        QVERIFY(!m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/invoices"_s).last().hasQuery);
        ZvTable *table = page->table();
        QCOMPARE(table->emptyText(), QString::fromUtf16(InvoicesPage::emptyText));
        QCOMPARE(qobject_cast<ElidedLabel *>(table->cell(0, 0))->text(), u"PI-2026-0425"_s);
        QCOMPARE(table->cellText(1, 2), u"\u20662026-12-14\u2069"_s);
        QCOMPARE(table->cellText(1, 4), u"آجل"_s);
        QCOMPARE(table->cellText(0, 5), u"880"_s);
        QCOMPARE(table->cellText(5, 1), u"—"_s);   // supplier null
        QCOMPARE(table->cellText(5, 5), u"0"_s);   // total "abc"
        // A status without a label of its own is shown by its raw text, in the neutral tone,
        // instead of being left blank.
        QCOMPARE(qobject_cast<StatusChip *>(table->cell(4, 6))->label(), u"on_hold"_s);
        QCOMPARE(qobject_cast<StatusChip *>(table->cell(4, 6))->tone(), Tone::neutral);
        // Entry 0 stands for all suppliers, so five entries mean four suppliers to choose from.
        QCOMPARE(page->supplierBox()->count(), 5);
        QCOMPARE(page->supplierBox()->itemText(0), u"كل الموردين"_s);
        QVERIFY(page->newButton());
        page->newButton()->click();
        QTRY_VERIFY(qobject_cast<InvoiceFormPage *>(m_stack->top()));
    }

    void newInvoiceNeedsTheRight()
    {
        signInAs(j("{'id':5,'name':'موظف','permissions':['View-supplier']}"));
        auto *page = open(new InvoicesPage(*m_rig->services));
        QTRY_VERIFY(page->table());
        // The button is left out and not merely disabled for a user who may not post purchases.
        QVERIFY(!page->newButton());
        QCOMPARE(page->header()->actions().size(), 3);
    }

    void filtersSendTheirQuery_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("rows");
        // The last column is how many of the six demo invoices the server answers with for that
        // query, so a change to the demo data may change these counts.
        QTest::newRow("status") << u"invoiceStatusFilter"_s << u"draft"_s << QByteArray("status=draft") << 2;
        QTest::newRow("terms") << u"invoiceTermsFilter"_s << u"credit"_s << QByteArray("terms=credit") << 4;
        QTest::newRow("supplier") << u"invoiceSupplierFilter"_s << u"9"_s << QByteArray("supplier_id=9") << 1;
    }

    void filtersSendTheirQuery()
    {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QByteArray, query);
        QFETCH(int, rows);
        auto *page = open(new InvoicesPage(*m_rig->services));
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 6);
        auto *combo = page->findChild<QComboBox *>(box);
        // A lambda, so that each try of a waiting check reads the server's log afresh; a list
        // taken once would never show the newer request.
        const auto requests = [this] { return m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/invoices"_s); };
        // QComboBox emits activated when the user picks an entry, not when code changes the index.
        // Emitting it stands in for the pick and does not move the current index by itself.
        emit combo->activated(combo->findData(value));
        QTRY_COMPARE(requests().last().rawQuery, query);
        QTRY_COMPARE(page->table()->lineCount(), rows);
        // Another filter joins it; going back to the first entry removes only its key.
        auto *other = page->findChild<QComboBox *>(box == u"invoiceStatusFilter"_s ? u"invoiceTermsFilter"_s : u"invoiceStatusFilter"_s);
        emit other->activated(1);
        QTRY_VERIFY(requests().last().rawQuery.contains(query) && requests().last().rawQuery.contains('&'));
        // Kept so that the next wait can tell a new request from this one. Without it, the check
        // that the key has gone could read the old query and fail too early.
        const QByteArray both = requests().last().rawQuery;
        emit combo->activated(0);
        QTRY_VERIFY(requests().last().rawQuery != both);
        // Looks for the key with its equals sign: "status=draft" is cut to "status=". Searching
        // for the whole pair would miss a key that was sent with an empty value.
        QVERIFY(!requests().last().rawQuery.contains(query.left(query.indexOf('=') + 1)));
        QVERIFY(requests().last().hasQuery);
        emit other->activated(0);
        QTRY_VERIFY(!requests().last().hasQuery);
        // One row is enough for the picture, taken with all three filters set. The supplier box is
        // given the bare signal, so waiting for its index to leave 0 shows that the page moved it.
        if (box == u"invoiceStatusFilter"_s) {
            choose(combo, combo->findData(u"posted"_s));
            choose(page->findChild<QComboBox *>(u"invoiceTermsFilter"_s), 2);
            emit page->supplierBox()->activated(page->supplierBox()->findData(u"4"_s));
            QTRY_VERIFY(page->supplierBox()->currentIndex() > 0);
            shot(u"invoices-list-filtered"_s);
        }
    }

    void lostSupplierKeepsItsEntry()
    {
        auto *page = open(new InvoicesPage(*m_rig->services));
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 6);
        QComboBox *box = page->supplierBox();
        // Supplier 12 is in the box but has no demo invoices, so an empty table is the right
        // answer and shows the usual empty text.
        emit box->activated(box->findData(u"12"_s));
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/invoices"_s).last().rawQuery, "supplier_id=12");
        QTRY_COMPARE(page->table()->lineCount(), 0);
        QCOMPARE(page->table()->emptyLabel()->text(), QString::fromUtf16(InvoicesPage::emptyText));
        // The next answer lists other suppliers only.
        m_rig->fx.server.route("GET", u"/admin/purchasing/invoices"_s)
            .reply(FixtureReply::json(j("{'data':{'invoices':[],'suppliers':[{'id':4,'name':'النور'}]}}")));
        awaitTask(page->view()->reload());
        // Three entries: all suppliers, supplier 4 from the answer, and the kept supplier 12.
        // Entry 12 also has to stay current, or the box would show another filter than the one
        // being sent.
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->currentText(), u"شركة الأمل"_s);
        QCOMPARE(box->currentData().toString(), u"12"_s);
        // Another choice lets the old entry go.
        emit box->activated(box->findData(u"4"_s));
        awaitTask(page->view()->reload());
        // With 4 chosen, the remembered entry has no reason to stay: all suppliers and supplier 4
        // remain.
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentText(), u"النور"_s);
    }

    void rowOpensDetails_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<qint64>("opened");   // 0: nothing opens
        QTest::newRow("integer") << QByteArray("419") << qint64(419);
        QTest::newRow("digits as text") << QByteArray("'402'") << qint64(402);
        // An id is taken when it is a whole number or text made of digits. 12.5 is not cut to 12
        // and '12a' is not read as 12, since either would open a different invoice than the row
        // shows.
        QTest::newRow("a real") << QByteArray("12.5") << qint64(0);
        QTest::newRow("letters") << QByteArray("'12a'") << qint64(0);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
    }

    void rowOpensDetails()
    {
        QFETCH(QByteArray, id);
        QFETCH(qint64, opened);
        // The id is put into the JSON text as it stands, so its kind survives: 419 stays a number,
        // '402' a text and null a null.
        const QByteArray row = "{'data':{'invoices':[{'id':" + id + ",'invoice_number':'PI-X','status':'draft'}],'suppliers':[]}}";
        m_rig->fx.server.route("GET", u"/admin/purchasing/invoices"_s).reply(FixtureReply::json(j(row.constData())));
        auto *page = open(new InvoicesPage(*m_rig->services));
        // A row with an unusable id is still listed; it is refused when it is clicked, with an
        // alert and no new page.
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 1);
        QTest::mouseClick(page->table()->line(0), Qt::LeftButton);
        if (opened) {
            QTRY_COMPARE(m_stack->depth(), 2);
            auto *details = qobject_cast<InvoiceDetailsPage *>(m_stack->top());
            QVERIFY(details);
            QCOMPARE(details->id(), opened);
            QCOMPARE(details->view()->path(), u"/admin/purchasing/invoices/"_s + QString::number(opened));
        } else {
            QTRY_COMPARE(m_alerts->lastMessage(), RecordId::invalidMessage());
            QCOMPARE(m_alerts->last().kind, AlertKind::error);
            QCOMPARE(m_stack->depth(), 1);
        }
    }

    void supplierDetailsOpenTheirInvoices()
    {
        auto *page = open(new SupplierDetailsPage(*m_rig->services, 4));
        ZvTable *latest = nullptr;
        // The search runs again on each try, and the assignment keeps the table found by the try
        // that succeeded.
        QTRY_VERIFY((latest = page->findChild<ZvTable *>(u"latestInvoices"_s)));
        QTest::mouseClick(latest->line(1), Qt::LeftButton);   // id "411", as text
        QTRY_COMPARE(m_stack->depth(), 2);
        auto *details = qobject_cast<InvoiceDetailsPage *>(m_stack->top());
        QVERIFY(details);
        QCOMPARE(details->id(), qint64(411));
        // The depth changes as soon as the page is pushed, while the number in the title comes
        // with its answer, so this has to wait as well.
        QTRY_COMPARE(details->title(), u"فاتورة \u2066PI-2026-0411\u2069"_s);
    }

    // ---- the details ---------------------------------------------------------------------

    void draftOnTheDemoData()
    {
        auto *page = open(new InvoiceDetailsPage(*m_rig->services, 425));
        // The frame is there before the answer, without actions.
        QVERIFY(page->backButton());
        QVERIFY(page->actions().isEmpty());
        QTRY_VERIFY(page->linesTable());
        QCOMPARE(page->title(), u"فاتورة \u2066PI-2026-0425\u2069"_s);
        QCOMPARE(page->subtitle(), u"مؤسسة النور للتجارة"_s);
        // The rows are compared in order. The amounts agree with each other: 905 less a discount
        // of 25 plus a tax of 0 is 880, and all of it is still outstanding. A missing due date
        // shows a dash, while a tax of 0 is shown as 0.
        QCOMPARE(infoRows(page), (QStringList{u"تاريخ الفاتورة=2026-12-16"_s, u"الاستحقاق=—"_s, u"الشروط=نقدي"_s,
                                              u"المجموع=905"_s, u"الخصم=25"_s, u"الضريبة=0"_s, u"الإجمالي=880"_s,
                                              u"المتبقي=880"_s, u"ملاحظات=بانتظار مراجعة الأسعار مع المورد"_s}));
        QWidget *alerts = page->findChild<QWidget *>(u"priceAlerts"_s);
        QVERIFY(alerts);
        QStringList lines;
        for (QLabel *label : alerts->findChildren<QLabel *>()) {
            // Alert text comes from the server, and a label left to detect its format could read
            // tags in it as markup. Plain text shows them as written.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            // A long run of an alert holds invisible places to break.
            lines << label->text().remove(QChar(0x200B));
        }
        // An alert of data without a message shows nothing, never its JSON.
        QCOMPARE(lines.size(), 3);
        // The first label is the heading, so three labels mean two alerts.
        QCOMPARE(lines[0], u"تنبيهات الأسعار"_s);
        QVERIFY(lines[1].startsWith(u"سعر «أرز بسمتي»"_s));
        QCOMPARE(lines[2], u"الصنف 12 غير مسجّل في دليل الأصناف"_s);
        ZvTable *table = page->linesTable();
        QCOMPARE(qobject_cast<ElidedLabel *>(table->cell(2, 0))->text(), u"صنف 12"_s);
        QCOMPARE(table->cellText(2, 2), u"2.5"_s);
        // An invoice without payments or returns gets no such tables, rather than empty ones.
        // Other tests rely on this when they wait for returnsTable().
        QVERIFY(!page->findChild<ZvTable *>(u"invoicePayments"_s));
        QVERIFY(!page->returnsTable());
        shot(u"invoice-draft"_s);
    }

    void postedOnTheDemoData()
    {
        auto *page = open(new InvoiceDetailsPage(*m_rig->services, 419));
        QTRY_VERIFY(page->returnsTable());
        const QStringList rows = infoRows(page);
        QVERIFY(rows.contains(u"مستند المخزون=SD-2026-0311"_s));
        QVERIFY(rows.contains(u"القيد المحاسبي=JE-2026-0874"_s));
        QVERIFY(rows.contains(u"ملاحظات=—"_s));
        QVERIFY(!page->findChild<QWidget *>(u"priceAlerts"_s));
        auto *payments = page->findChild<ZvTable *>(u"invoicePayments"_s);
        QCOMPARE(payments->cellText(0, 2), u"شيك"_s);
        QCOMPARE(payments->cellText(1, 3), u"1,000"_s);
        ZvTable *returns = page->returnsTable();
        auto *cancel = qobject_cast<QPushButton *>(returns->trailingCell(0));
        QVERIFY(cancel);
        QCOMPARE(cancel->property("accent").toString(), u"error"_s);
        QVERIFY(!qobject_cast<QPushButton *>(returns->trailingCell(1)));
        // Scrolled to its end so that the picture shows the foot of this long page.
        QScrollBar *scroll = page->scrollBody()->verticalScrollBar();
        scroll->setValue(scroll->maximum());
        shot(u"invoice-posted"_s);
    }

    void answerWithoutInvoice()
    {
        // Each part has the wrong shape: no invoice, alerts as an object, products as a list, an
        // outstanding amount that is no number. The page must still be built, with its title cut
        // down to the prefix, no alert box, and 0 for the amount.
        m_rig->fx.server.route("GET", u"/admin/purchasing/invoices/7"_s)
            .reply(FixtureReply::json(j("{'data':{'alerts':{'message':'x'},'products':[],'lines':[{'product_id':12}],'outstanding':'abc'}}")));
        auto *page = open(new InvoiceDetailsPage(*m_rig->services, 7));
        QTRY_VERIFY(page->linesTable());
        QCOMPARE(page->title(), u"فاتورة "_s);
        QCOMPARE(page->subtitle(), QString());
        QVERIFY(!page->findChild<QWidget *>(u"priceAlerts"_s));
        QVERIFY(infoRows(page).contains(u"المتبقي=0"_s));
        QCOMPARE(qobject_cast<ElidedLabel *>(page->linesTable()->cell(0, 0))->text(), u"صنف 12"_s);
        // An empty status is not "cancelled": cancel is offered, nothing else.
        QVERIFY(page->actionButton(QString::fromUtf16(InvoiceDetailsPage::cancelLabel)));
        // The two are print, which invoiceActions_data expects in each status, and cancel.
        QCOMPARE(page->actions().size(), 2);
    }

    void confirmedActions_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("danger");
        QTest::addColumn<QString>("path");
        const QString post = QString::fromUtf16(InvoiceDetailsPage::postLabel);
        const QString cancel = QString::fromUtf16(InvoiceDetailsPage::cancelLabel);
        // The path is given for dismissed rows too, so that the test can check that nothing was
        // posted there.
        QTest::newRow("post confirmed") << u"draft"_s << post << true << u"اعتماد الفاتورة"_s << false << u"/post"_s;
        QTest::newRow("post dismissed") << u"draft"_s << post << false << u"اعتماد الفاتورة"_s << false << u"/post"_s;
        QTest::newRow("cancel confirmed") << u"posted"_s << cancel << true << u"إلغاء الفاتورة"_s << true << u"/cancel"_s;
        QTest::newRow("cancel dismissed") << u"draft"_s << cancel << false << u"إلغاء الفاتورة"_s << true << u"/cancel"_s;
    }

    void confirmedActions()
    {
        QFETCH(QString, status);
        QFETCH(QString, button);
        QFETCH(bool, confirm);
        QFETCH(QString, title);
        QFETCH(bool, danger);
        QFETCH(QString, path);
        m_rig->fx.server.route("GET", u"/admin/purchasing/invoices/1"_s).reply(FixtureReply::json(detailsOf(status)));
        const QString target = u"/admin/purchasing/invoices/1"_s + path;
        m_rig->fx.server.route("POST", target).reply(FixtureReply::json(j("{'flash':{'success':'تم'}}")));
        auto *page = open(new InvoiceDetailsPage(*m_rig->services, 1));
        QTRY_VERIFY(page->actionButton(button));
        // Counted before the press, so that the load after a confirmed action can be told from the
        // one that opened the page.
        const qsizetype loads = m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/invoices/1"_s).size();
        page->actionButton(button)->click();
        QList<ConfirmDialog *> dialogs;
        QTRY_COMPARE((dialogs = ConfirmDialog::openIn(page)).size(), 1);
        QCOMPARE(dialogs[0]->title(), title);
        QCOMPARE(dialogs[0]->danger(), danger);
        // A second press while the first is open asks nothing more.
        QVERIFY(!page->actionButton(button)->isEnabled());
        page->actionButton(button)->click();
        // A second dialog would need the event loop to appear, so the rig is left to settle before
        // the dialogs are counted again.
        QVERIFY(m_rig->settle());
        QCOMPARE(ConfirmDialog::openIn(page).size(), 1);
        (confirm ? dialogs[0]->confirmButton() : dialogs[0]->cancelButton())->click();
        if (confirm) {
            QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", target).size(), 1);
            const FixtureRequest sent = m_rig->fx.server.requestsTo("POST", target).first();
            // The path alone says what to do and to which invoice, so the request goes out without
            // a body.
            QVERIFY2(sent.body.isEmpty(), sent.body.constData());
            QTRY_COMPARE(m_alerts->lastMessage(), u"تم"_s);
            // Sent: the details load again.
            QTRY_VERIFY(m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/invoices/1"_s).size() > loads);
        }
        QTRY_VERIFY(!page->acting());
        // The button is looked up by its label on each try, since a new answer may replace the
        // buttons and leave an older pointer dangling. The route still gives the old status, so
        // the same action is offered again.
        QTRY_VERIFY(page->actionButton(button) && page->actionButton(button)->isEnabled());
        QCOMPARE(m_rig->fx.server.requestsTo("POST", target).size(), confirm ? 1 : 0);
    }

    void returnCancelSendsAtOnceAndOnce()
    {
        // The answer is held back by 300 ms, so the second press falls while the first request is
        // still under way.
        m_rig->fx.server.route("POST", u"/admin/purchasing/returns/61/cancel"_s)
            .reply(FixtureReply::json(j("{'flash':{'success':'تم إلغاء المرتجع'}}")).after(300));
        auto *page = open(new InvoiceDetailsPage(*m_rig->services, 419));
        QTRY_VERIFY(page->returnsTable());
        auto *cancel = qobject_cast<QPushButton *>(page->returnsTable()->trailingCell(0));
        cancel->click();
        cancel->click();
        QVERIFY(ConfirmDialog::openIn(page).isEmpty());
        // One acting state covers the whole page: while a return is being cancelled, the invoice's
        // own cancel button is disabled too.
        QVERIFY(!page->actionButton(QString::fromUtf16(InvoiceDetailsPage::cancelLabel))->isEnabled());
        QTRY_COMPARE(m_alerts->lastMessage(), u"تم إلغاء المرتجع"_s);
        QTRY_VERIFY(!page->acting());
        QCOMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/returns/61/cancel"_s).size(), 1);
        QVERIFY(m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/returns/61/cancel"_s).first().body.isEmpty());
    }

    void returnRowWithoutIntegerIdSendsNothing()
    {
        Json data = detailsOf(u"posted"_s);
        // Only the id is spoiled. The status stays posted, so the cancel button is still there to
        // be pressed, and the refusal has to come from the check of the id.
        data["data"]["returns"][0]["id"] = "61a";
        m_rig->fx.server.route("GET", u"/admin/purchasing/invoices/1"_s).reply(FixtureReply::json(data));
        auto *page = open(new InvoiceDetailsPage(*m_rig->services, 1));
        QTRY_VERIFY(page->returnsTable());
        qobject_cast<QPushButton *>(page->returnsTable()->trailingCell(0))->click();
        QTRY_COMPARE(m_alerts->lastMessage(), RecordId::invalidMessage());
        QVERIFY(!page->acting());
        // An absence cannot be waited for with a retrying check, so the test gives a stray request
        // some time to show up and then searches the whole log.
        QVERIFY(m_rig->noRequestWithin(50));
        for (const FixtureRequest &request : m_rig->fx.server.requests())
            QVERIFY2(!request.path.contains(u"/returns/"_s), qPrintable(request.path));
    }

    void offlineActionIsQueued()
    {
        auto *page = open(new InvoiceDetailsPage(*m_rig->services, 419));
        QTRY_VERIFY(page->returnsTable());
        // Kept for comparison: if the same table is still there at the end, the page has not
        // rebuilt its content for an action that was merely queued.
        ZvTable *before = page->returnsTable();
        // Stopped after the page has loaded, so that the action is what meets the missing server
        // and not the load.
        m_rig->fx.server.stop();
        qobject_cast<QPushButton *>(before->trailingCell(0))->click();
        QTRY_COMPARE(m_alerts->lastMessage(), form_kit::actionQueuedMessage(u"إلغاء مرتجع"_s));
        QTRY_VERIFY(!page->acting());
        QCOMPARE(m_rig->fx.data->pending(), 1);
        // Nothing changed on the page.
        QCOMPARE(page->returnsTable(), before);
        QVERIFY(qobject_cast<QPushButton *>(before->trailingCell(0))->isEnabled());
        QCOMPARE(m_stack->depth(), 1);
    }

    void printsTheInvoice()
    {
        QStringList logged;
        pdf_report::onReportPrinted = [&](const QString &title) { logged.append(title); };
        // The callback is global and refers to a local list, so it must be cleared before that
        // list goes. The guard does so even when a failing check returns early, and as it is
        // declared after the list, it runs before the list is destroyed.
        const auto reset = qScopeGuard([] { pdf_report::onReportPrinted = nullptr; });
        auto *page = open(new InvoiceDetailsPage(*m_rig->services, 425));
        QTRY_VERIFY(page->linesTable());
        page->actionButton(QString::fromUtf16(InvoiceDetailsPage::printLabel))->click();
        // A job can be recorded before its print has finished, so the flag is waited for as well
        // as the count; the PDF is read after that.
        QTRY_VERIFY(m_rig->prints->jobs().size() == 1 && m_rig->prints->jobs()[0].printed);
        const RecordingPrintService::Job job = m_rig->prints->jobs()[0];
        QCOMPARE(job.name, u"فاتورة شراء PI-2026-0425"_s);
        QTRY_COMPARE(logged, QStringList{job.name});
        if (!qEnvironmentVariable("KORVANE_SCREENSHOTS").isEmpty())
            pdf_inspect::render(job.pdf, 1, 110, true).save(qEnvironmentVariable("KORVANE_SCREENSHOTS") + u"/invoice-print.png"_s);
        const QString text = pdf_inspect::normalised(pdf_inspect::text(job.pdf, 1));
        QVERIFY2(text.contains(u"فاتورة شراء PI-2026-0425"_s), qPrintable(text.left(300)));
        // pdftotext may split a word at some joining letters: compare without spaces.
        QVERIFY2(QString(text).remove(u' ').contains(u"شركةالريانالتجارية"_s), qPrintable(text.left(400)));
        QVERIFY(productCell(job.pdf, 1, u"12"_s));
        // The discount heads a column and, being 25, has its total line too; the tax is 0.
        QCOMPARE(text.count(u"الخصم"_s), 2);
        // Tax has no column in the table, so its label could come only from a totals line, which a
        // tax of 0 does not get. The due date is missing in this invoice and leaves no label
        // either.
        QVERIFY(!text.contains(u"الضريبة"_s));
        QVERIFY(!text.contains(u"الاستحقاق"_s));
    }

    void longInvoicePrintsOnSeveralPages()
    {
        Json data = j("{'data':{'invoice':{'invoice_number':'PI-200','status':'posted','subtotal':1,'total':1},'products':{}}}");
        data["data"]["lines"] = Json::array();
        // The ids run from 1000 to 1199. As the products are empty, each line is named by its id,
        // so finding 1199 on the last page shows that the rows reach the end of the print.
        for (int i = 0; i < 200; ++i)
            data["data"]["lines"].push_back(Json{{"product_id", 1000 + i}, {"unit_code", "BAG"}, {"entered_qty", i}, {"line_total", "10.5"}});
        m_rig->fx.server.route("GET", u"/admin/purchasing/invoices/8"_s).reply(FixtureReply::json(data));
        auto *page = open(new InvoiceDetailsPage(*m_rig->services, 8));
        QTRY_VERIFY(page->linesTable());
        awaitTask(page->print());
        QCOMPARE(m_rig->prints->jobs().size(), 1);
        const QByteArray pdf = m_rig->prints->jobs()[0].pdf;
        const int pages = pdf_inspect::pageCount(pdf);
        QVERIFY(pages > 2);
        // PDF pages are counted from 1 here. Each one must carry its number and the total, such as
        // "2 / 5", so the total has to be known before the first page is finished.
        for (int p = 1; p <= pages; ++p) {
            const QString text = pdf_inspect::normalised(pdf_inspect::text(pdf, p));
            QVERIFY2(text.contains(QString::number(p) + u" / "_s + QString::number(pages)), qPrintable(text.right(80)));
        }
        QVERIFY(productCell(pdf, pages, u"1199"_s));
    }

    void printFailureIsShown()
    {
        auto *page = open(new InvoiceDetailsPage(*m_rig->services, 425));
        QTRY_VERIFY(page->linesTable());
        // BrokenPrintService throws from its task. The page is expected to turn that into an error
        // alert with the error's own message.
        awaitTask(page->print());
        QCOMPARE(m_alerts->lastMessage(), u"تعذّر قراءة خط التقرير، فلم يُنشأ الملف."_s);
        QCOMPARE(m_alerts->last().kind, AlertKind::error);
    }

    // ---- the return ----------------------------------------------------------------------

    void quantityAcceptsDigitsAndPoints_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a fraction") << u"1.5"_s << u"1.5"_s;
        // The field filters characters and does not judge the number, so several points pass.
        // Refused characters are dropped one at a time: "a2b" leaves 2 and "-4" leaves 4. An
        // Arabic digit is refused although it is a digit.
        QTest::newRow("several points pass") << u"1.2.3"_s << u"1.2.3"_s;
        QTest::newRow("letters refused") << u"a2b"_s << u"2"_s;
        QTest::newRow("spaces refused") << u" 3 0"_s << u"30"_s;
        QTest::newRow("arabic digits refused") << u"٣"_s << QString();
        QTest::newRow("minus refused") << u"-4"_s << u"4"_s;
    }

    void quantityAcceptsDigitsAndPoints()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        auto *page = open(new PurchaseReturnPage(m_rig->services->data(), 419));
        QTRY_VERIFY(page->quantityEdit(u"7001"_s));
        test_support::typeText(page->quantityEdit(u"7001"_s), typed);
        QCOMPARE(page->quantityEdit(u"7001"_s)->text(), shown);
        // The page keeps the typed texts by row id apart from the fields. Both must agree, since
        // the store is what outlives a field when the rows are rebuilt.
        QCOMPARE(page->quantities().text(u"7001"_s), shown);
    }

    void returnFromTheDetails()
    {
        auto *details = open(new InvoiceDetailsPage(*m_rig->services, 419));
        QTRY_VERIFY(details->actionButton(QString::fromUtf16(InvoiceDetailsPage::returnLabel)));
        details->actionButton(QString::fromUtf16(InvoiceDetailsPage::returnLabel))->click();
        QTRY_COMPARE(m_stack->depth(), 2);
        auto *page = qobject_cast<PurchaseReturnPage *>(m_stack->top());
        QVERIFY(page);
        QCOMPARE(page->title(), u"مرتجع مشتريات"_s);
        QVERIFY(page->actions().isEmpty());
        QTRY_VERIFY(page->quantityEdit(u"7002"_s));
        QCOMPARE(page->table()->cellText(2, 4), u"72.5"_s);
        QCOMPARE(page->dateButton()->text(), QDate::currentDate().toString(u"yyyy-MM-dd"_s));
        test_support::typeText(page->quantityEdit(u"7002"_s), u"4"_s);
        test_support::typeText(page->quantityEdit(u"7003"_s), u"2.5"_s);
        test_support::typeText(page->reasonEdit(), u" تالف في النقل "_s);
        page->dateButton()->click();
        QList<DatePickerDialog *> pickers;
        QTRY_COMPARE((pickers = DatePickerDialog::openIn(page)).size(), 1);
        QCOMPARE(pickers[0]->minimum(), QDate(2020, 1, 1));
        QCOMPARE(pickers[0]->maximum(), QDateTime::currentDateTime().addDays(1).date());
        // With a fixed date in place of today's, the body compared below does not depend on the
        // day of the run.
        pickers[0]->answer(QDate(2026, 12, 15));
        QTRY_COMPARE(page->dateButton()->text(), u"2026-12-15"_s);
        shot(u"purchase-return"_s);

        // Refused: the page stays with everything typed.
        m_rig->fx.server.route("POST", u"/admin/purchasing/invoices/419/return"_s)
            .replies({FixtureReply::json(j("{'message':'الكمية أكبر من القابل للإرجاع'}"), 422),
                      FixtureReply::json(j("{'flash':{'success':'تم تسجيل المرتجع'}}"))});
        page->submitButton()->click();
        QTRY_COMPARE(m_alerts->lastMessage(), u"الكمية أكبر من القابل للإرجاع"_s);
        // The button is disabled while a submit is under way, so this wait also makes sure that
        // the second press below is not lost.
        QTRY_VERIFY(page->submitButton()->isEnabled());
        QCOMPARE(m_stack->depth(), 2);
        QCOMPARE(page->quantityEdit(u"7002"_s)->text(), u"4"_s);
        // The field keeps its outer spaces although the body goes out trimmed, so a refusal does
        // not alter what was typed. Row 7001 was left blank and is therefore missing from the
        // body.
        QCOMPARE(page->reasonEdit()->text(), u" تالف في النقل "_s);
        const FixtureRequest sent = m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/invoices/419/return"_s).last();
        QCOMPARE(dumped(sent.json()),
                 dumped(j("{'return_date':'2026-12-15','reason':'تالف في النقل','qty':{'7002':'4','7003':'2.5'}}")));

        page->submitButton()->click();
        QTRY_COMPARE(m_stack->depth(), 1);
        QCOMPARE(m_alerts->lastMessage(), u"تم تسجيل المرتجع"_s);
        QCOMPARE(m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/invoices/419/return"_s).size(), 2);
        // The details page counts as acting while its return page is open. Once that has closed,
        // the button has to come back enabled; it is looked up anew, as the page may have loaded
        // again.
        QTRY_VERIFY(details->actionButton(QString::fromUtf16(InvoiceDetailsPage::returnLabel))
                    && details->actionButton(QString::fromUtf16(InvoiceDetailsPage::returnLabel))->isEnabled());
    }

    void emptyReturnIsSentOnceAndQueuedOffline()
    {
        // The delay keeps the first submit open while the second press arrives, so a single
        // request proves that the press was ignored.
        m_rig->fx.server.route("POST", u"/admin/purchasing/invoices/419/return"_s)
            .reply(FixtureReply::json(j("{'flash':{'success':'تم'}}")).after(300));
        PurchaseReturnPage *page = pushReturn(419);
        QTRY_VERIFY(page->submitButton());
        page->submitButton()->click();
        page->submitButton()->click();
        QVERIFY(page->submitting());
        QTRY_COMPARE(m_stack->depth(), 1);
        const QList<FixtureRequest> sent = m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/invoices/419/return"_s);
        QCOMPARE(sent.size(), 1);
        // Nothing is demanded before sending: with no quantities and no reason the body still
        // holds both keys, as an empty object and an empty text.
        QCOMPARE(dumped(sent[0].json()["qty"]), QByteArray("{}"));
        QCOMPARE(dumped(sent[0].json()["reason"]), QByteArray("\"\""));

        // Offline: queued under its label, and the page closes all the same.
        page = pushReturn(419);
        QTRY_VERIFY(page->submitButton());
        test_support::typeText(page->quantityEdit(u"7001"_s), u"1"_s);
        // The server stops after the rows are there, since without them there would be no quantity
        // field to type into.
        m_rig->fx.server.stop();
        page->submitButton()->click();
        // Depth 1 is the plain page that pushReturn put underneath, which the second push used
        // again.
        QTRY_COMPARE(m_stack->depth(), 1);
        QCOMPARE(m_alerts->lastMessage(), form_kit::actionQueuedMessage(u"مرتجع مشتريات"_s));
        QCOMPARE(m_rig->fx.data->pending(), 1);
    }

    void typedQuantitiesSurviveReloads()
    {
        QList<FixtureReply> answers{
            FixtureReply::json(j("{'data':{'rows':[{'id':1,'name':'سكر','returnable':'9'},{'id':'x-2','name':'بلا رقم'}]}}")),
        };
        // The same answer meets the first load and the first reload, which is what makes the rows
        // equal for the check of the kept field.
        m_rig->fx.server.route("GET", u"/admin/purchasing/invoices/5/return"_s).replies(answers);
        auto *page = open(new PurchaseReturnPage(m_rig->services->data(), 5));
        QTRY_VERIFY(page->quantityEdit(u"1"_s));
        QVERIFY(!page->table()->cell(1, 5));   // no integer id: no input
        QLineEdit *edit = page->quantityEdit(u"1"_s);
        // A widget reports focus only in the active window, so the window is made active before
        // the field asks for focus.
        QApplication::setActiveWindow(m_rig->root.get());
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        test_support::typeText(edit, u"3"_s);
        // Equal rows: the same field, still focused.
        awaitTask(page->view()->reload());
        // Compares the widget itself and not just its text: replacing the field on an equal answer
        // would take the cursor away while someone is typing.
        QCOMPARE(page->quantityEdit(u"1"_s), edit);
        QVERIFY(edit->hasFocus());
        // Changed rows: new fields, the typed text kept by id.
        m_rig->fx.server.route("GET", u"/admin/purchasing/invoices/5/return"_s)
            .reply(FixtureReply::json(j("{'data':{'rows':[{'id':2,'name':'أرز'},{'id':1,'name':'سكر','returnable':'6'}]}}")));
        awaitTask(page->view()->reload());
        QTRY_COMPARE(page->table()->cellText(1, 4), u"6"_s);
        QCOMPARE(page->quantityEdit(u"1"_s)->text(), u"3"_s);
        QCOMPARE(page->quantityEdit(u"2"_s)->text(), QString());
        QCOMPARE(dumped(page->body()["qty"]), QByteArray("{\"1\":\"3\"}"));
    }

private:
    // "صنف " + id in one cell of a page: the word just right of the id, on its
    // line. (Word boxes of Arabic runs are not reliable in pdftotext, those of
    // digits are.)
    static bool productCell(const QByteArray &pdf, int page, const QString &id)
    {
        for (const pdf_inspect::Word &number : pdf_inspect::words(pdf)) {
            // The same digits can stand elsewhere, such as in a quantity column, so a match
            // without the word beside it is passed over and the search goes on.
            if (number.page != page || number.text != id)
                continue;
            // In right-to-left text the word before a number stands to its right. The box starts
            // 1.5 past the number to leave it out, is 40 wide, and keeps the number's top and
            // height so that other lines stay outside. A number ending at 500 gives 501.5 to
            // 541.5.
            const QRectF beside(number.box.right() + 1.5, number.box.top(), 40, number.box.height());
            if (pdf_inspect::text(pdf, page, beside).trimmed() == u"صنف"_s)
                return true;
        }
        return false;
    }

    static QStringList infoRows(QWidget *page)
    {
        QStringList rows;
        // The card is built from the answer, so callers must first wait for something the answer
        // brings; before that the search gives null.
        for (InfoRow *row : page->findChild<QWidget *>(u"invoiceCard"_s)->findChildren<InfoRow *>())
            rows << row->label() + u'=' + row->shownValue();
        return rows;
    }

    // A return page pushed on a plain first page, so that it can close.
    PurchaseReturnPage *pushReturn(qint64 invoiceId)
    {
        // Opens the plain page just once per test: after the first return page has closed, the
        // stack still holds it, and a second call pushes on top of it.
        if (m_stack->depth() == 0)
            open(new QWidget);
        QWidget *base = m_stack->top();
        auto *page = new PurchaseReturnPage(m_rig->services->data(), invoiceId);
        // The push runs as a task tied to the plain page, and the QPointer turns null if that page
        // is destroyed before the task gets to run. The new page is returned without waiting for
        // the push, so callers wait for its widgets before using them.
        guarded::start(base, [base = QPointer<QWidget>(base), page]() -> QCoro::Task<> {
            if (base)
                co_await resource_list::pushPage(base, page);
        });
        return page;
    }
};

// Provides the main function and the QApplication that the widgets need. The .moc include has to
// follow because a class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestInvoicePages)
#include "test_invoice_pages.moc"
