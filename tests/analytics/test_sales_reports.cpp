/*
 * Checks the invoices, customers, transactions and visits reports of one subscription, along with
 * the dialogs and detail page they open. Each test gives a fixture route a small answer, opens the
 * page on the rig's stack and reads the table cells, info rows or recorded requests. Many answers
 * are deliberately uneven, with numbers as text, missing members or wrong types, to pin down how
 * each value is read. Routes must be set before open(), since the page loads as soon as it is
 * shown. Columns are addressed by position, so moving a column in a report means changing the
 * numbers here.
 */
#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "models/record_id.h"
#include "alert_log.h"
#include "platform/app_assets.h"
#include "screens/analytics/kit/kit.h"
#include "screens/analytics/kit/details_dialog.h"
#include "screens/analytics/kit/report_filter_bar.h"
#include "screens/analytics/kit/report_page.h"
#include "screens/analytics/kit/section_card.h"
#include "screens/analytics/kit/server_table.h"
#include "screens/analytics/receipt_dialog.h"
#include "screens/analytics/sales_reports.h"
#include "screens/analytics/subscriber_reports.h"
#include "report_probe.h"
#include "screenshots.h"
#include "screen_test.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/page_stack.h"
#include "widgets/images/picture_view.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using namespace analytics;
using namespace test_support::report_probe;

namespace {

// The 7 in this path is the same id that is passed to each page; the two must agree or the routes
// would not match.
const QString base = u"/admin/subscriptions/7/analytics"_s;

// A click on a text cell of the row, as the user taps it.
void tapRow(ZvTable *table, int row)
{
    // Column 2 holds plain text in the tables tapped here, so the click acts on the row and not on
    // a button inside a cell.
    tapCell(table, row, 2);
}

} // namespace

// The base class supplies the rig, the page stack and the start and end helpers; this class keeps
// no state of its own between tests.
class TestSalesReports : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    void init() { QVERIFY(startRig(QSize(1280, 800))); }

    void cleanup() { endRig(); }

    // Opens a page and waits for its first answer's items.
    ReportPage *open(QWidget *page) { return openReport(*m_stack, page); }

    // This helper and open() stand among the private slots, but QtTest runs as tests only slots
    // that take no parameters and return void. It gives null when the report has no server table.
    ZvTable *mainTable(ReportPage *report)
    {
        auto *server = item<ServerTable>(report);
        return server ? server->table() : nullptr;
    }

    // Steps: "key=text" types into a text field, "key:=value" picks a choice.
    void filtersAreSentExactlyEncoded_data()
    {
        // The report name selects the page to build and is also the last part of its path.
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("sent");
        // The typed ampersand and equals sign must stay inside the one value and not turn into a
        // status filter.
        QTest::newRow("invoice number with reserved characters")
            << u"invoices"_s << QStringList{u"invoice_number=1&status=paid"_s} << QByteArray("invoice_number=1%26status%3Dpaid");
        // The steps run in the opposite order to the result: the bar's order decides, and the
        // spaces around 15 are trimmed.
        QTest::newRow("number trimmed, status after it")
            << u"invoices"_s << QStringList{u"status:=unpaid"_s, u"invoice_number=  15 "_s}
            << QByteArray("invoice_number=15&status=unpaid");
        // The plus is sent as %2B, which keeps it from being read as a space.
        QTest::newRow("merchant search in arabic with a plus")
            << u"customers"_s << QStringList{u"q=أحمد+علي"_s} << QByteArray("q=%D8%A3%D8%AD%D9%85%D8%AF%2B%D8%B9%D9%84%D9%8A");
        // Picked as debt, type, governorate; sent as governorate, type, debt.
        QTest::newRow("merchant choices in bar order")
            << u"customers"_s << QStringList{u"debt:=due"_s, u"merchant_type_id:=3"_s, u"governorate:=الجيزة"_s}
            << QByteArray("governorate=%D8%A7%D9%84%D8%AC%D9%8A%D8%B2%D8%A9&merchant_type_id=3&debt=due");
        QTest::newRow("cash book type") << u"transactions"_s << QStringList{u"type:=expense"_s} << QByteArray("type=expense");
    }

    void filtersAreSentExactlyEncoded()
    {
        QFETCH(QString, report);
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, sent);
        const QString path = base + u'/' + report;
        // One answer serves all three reports: it carries the options of the customer filters and
        // an empty list under each report's own name. The merchant type id is the number 3 here
        // and is found below by the text "3".
        m_rig->fx.server.route("GET", path).reply(FixtureReply::json(
            j("{'data':{'options':{'governorates':['القاهرة','الجيزة'],'merchantTypes':[{'id':3,'name':'جملة'}]},"
              "'invoices':[],'customers':[],'transactions':[]}}")));
        // The customers report has a class of its own, while the other two are made by name. The
        // casts give both arms of the conditional the same type.
        QWidget *page = report == u"invoices" ? static_cast<QWidget *>(subscriber_reports::page(m_rig->data(), 7, u"invoicesReport"))
                        : report == u"customers" ? static_cast<QWidget *>(new CustomersReportPage(m_rig->data(), 7))
                                                 : subscriber_reports::page(m_rig->data(), 7, u"transactionsReport");
        ReportPage *shownReport = open(page);
        QVERIFY(shownReport);
        auto *bar = item<analytics::FilterBar>(shownReport);
        QVERIFY(bar);
        for (const QString &step : steps) {
            // The ":=" form is tested first because it contains "=" too. In "debt:=due" it is
            // found at 4, so the key is the first 4 characters and the value starts at 6.
            if (const qsizetype pick = step.indexOf(u":="); pick > 0) {
                QComboBox *combo = bar->choiceInput(step.left(pick));
                QVERIFY2(combo, qPrintable(step));
                const int index = combo->findData(step.mid(pick + 2));
                // Refuses a value that is not offered (-1) as well as the first entry of the list.
                QVERIFY2(index > 0, qPrintable(step));
                combo->setCurrentIndex(index);
                // Setting the index does not emit activated, so the user's choice has to be
                // signalled by hand.
                emit combo->activated(index);
            } else {
                // Splits at the first equals sign only: "invoice_number=1&status=paid" gives the
                // value "1&status=paid".
                const qsizetype equals = step.indexOf(u'=');
                QLineEdit *input = bar->textInput(step.left(equals));
                QVERIFY2(input, qPrintable(step));
                input->setText(step.mid(equals + 1));
            }
        }
        // The route repeats the same answer, but the query is new, so the items are expected to be
        // built again. The spy has to exist before apply() to see that.
        QSignalSpy built(shownReport, &ReportPage::itemsBuilt);
        bar->apply();
        QVERIFY(built.wait());
        // The first request was the load in open(); the last one carries the filters.
        QCOMPARE(m_rig->fx.server.requestsTo("GET", path).last().rawQuery, sent);
    }

    void vehicleOfTheAnswerOnEveryRow_data()
    {
        QTest::addColumn<QByteArray>("rep");
        QTest::addColumn<QString>("vehicle");
        QTest::addColumn<QString>("plate");
        // The fragment ends with a comma because it is placed in front of the 'invoices' member;
        // the row without a representative adds nothing.
        QTest::newRow("with a representative") << QByteArray("'rep':{'vehicle_number':'3741','plate_number':'ق ب ر'},")
                                               << u"3741"_s << u"ق ب ر"_s;
        QTest::newRow("without one") << QByteArray() << u"—"_s << u"—"_s;
    }

    void vehicleOfTheAnswerOnEveryRow()
    {
        QFETCH(QByteArray, rep);
        QFETCH(QString, vehicle);
        QFETCH(QString, plate);
        // The first invoice has a rep of its own with the number 'row', which must not show:
        // vehicle and plate come from the rep beside the list and are the same on each line.
        const QByteArray answer = "{'data':{" + rep +
                                  "'invoices':[{'id':1,'invoice_number':'A-1','total':'150','rep':{'vehicle_number':'row'}},"
                                  "{'id':2,'invoice_number':'A-2','customer':{'name':'<b>بقالة</b>'}}]}}";
        m_rig->fx.server.route("GET", base + u"/invoices"_s).reply(FixtureReply::json(j(answer.constData())));
        ReportPage *report = open(subscriber_reports::page(m_rig->data(), 7, u"invoicesReport"));
        QVERIFY(report);
        ZvTable *table = mainTable(report);
        QVERIFY(table);
        QCOMPARE(columnTexts(table, 7), QStringList({vehicle, vehicle}));
        QCOMPARE(columnTexts(table, 8), QStringList({plate, plate}));
        // An invoice without a customer shows a dash. The tags in the second name must appear as
        // typed, not be taken as formatting.
        QCOMPARE(columnTexts(table, 1), QStringList({u"—"_s, u"<b>بقالة</b>"_s}));
        QCOMPARE(shown(table, 0, 2), u"150"_s);
    }

    void onlyIntegerIdsOpenTheInvoice_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<bool>("opens");
        QTest::newRow("integer") << QByteArray("1001") << true;
        // Digits in a text are accepted like the number itself; both lead to the path ending in
        // 1001.
        QTest::newRow("text of digits") << QByteArray("'1001'") << true;
        QTest::newRow("text with a letter") << QByteArray("'1001a'") << false;
        QTest::newRow("negative") << QByteArray("-1001") << false;
        // Zero and negative numbers are integers but not valid record ids.
        QTest::newRow("zero") << QByteArray("0") << false;
        QTest::newRow("fraction") << QByteArray("10.5") << false;
        QTest::newRow("absent") << QByteArray("null") << false;
    }

    void onlyIntegerIdsOpenTheInvoice()
    {
        QFETCH(QByteArray, id);
        QFETCH(bool, opens);
        // The id is inserted as raw JSON, so each row sets its type as well as its value: 1001 is
        // a number, '1001' a text.
        const QByteArray answer = "{'data':{'invoices':[{'id':" + id + ",'invoice_number':'A-1'}]}}";
        m_rig->fx.server.route("GET", base + u"/invoices"_s).reply(FixtureReply::json(j(answer.constData())));
        m_rig->fx.server.route("GET", base + u"/invoices/1001"_s).reply(FixtureReply::json(j("{'data':{'invoice':{}}}")));
        ReportPage *report = open(subscriber_reports::page(m_rig->data(), 7, u"invoicesReport"));
        QVERIFY(report);
        // The log is created before the tap, so that it is there when the alert appears.
        AlertLog alerts(m_rig->root.get());
        tapRow(mainTable(report), 0);
        if (opens) {
            // The report is at depth 1 and the details page goes on top of it.
            QTRY_COMPARE(m_stack->depth(), 2);
            QVERIFY(qobject_cast<InvoiceDetailsPage *>(m_stack->top()));
            // Counting the request shows that the id reached the path unchanged and that the
            // invoice was asked for once.
            QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", base + u"/invoices/1001"_s).size(), 1);
            QVERIFY(alerts.isEmpty());
        } else {
            // Any other id opens nothing and says so, as in every report.
            QTRY_COMPARE(alerts.size(), 1);
            QCOMPARE(alerts.lastMessage(), RecordId::invalidMessage());
            QCOMPARE(m_stack->depth(), 1);
        }
    }

    void invoiceDetailsShowWhatItCarries_data()
    {
        QTest::addColumn<QByteArray>("invoice");
        QTest::addColumn<QString>("note");     // "<none>": no such row
        QTest::addColumn<QStringList>("gifts");
        QTest::addColumn<QStringList>("receipts");
        QTest::addColumn<QStringList>("products");
        // Gift flags true, 1 and '1' count; false and 0 do not. Receipts follow another rule: 0
        // and an empty text count as attached, while null and a missing member do not. A product
        // name is taken from product_name, then from product.name, and is otherwise empty.
        QTest::newRow("a note of one character, every kind of gift flag")
            << QByteArray("'note':'x','items':[{'product_name':'أرز','is_gift':true},{'product':{'name':'زيت'},'is_gift':1},"
                          "{'is_gift':'1'},{'is_gift':false},{'is_gift':0}],"
                          "'collections':[{'payment_receipt':0},{'payment_receipt':''},{'payment_receipt':null},{}]")
            << u"x"_s << QStringList{u"هدية"_s, u"هدية"_s, u"هدية"_s, {}, {}}
            << QStringList{u"مرفق"_s, u"مرفق"_s, u"—"_s, u"—"_s} << QStringList{u"أرز"_s, u"زيت"_s, {}, {}, {}};
        QTest::newRow("an empty note") << QByteArray("'note':''") << u"<none>"_s << QStringList{} << QStringList{}
                                       << QStringList{};
        QTest::newRow("no note") << QByteArray("'total':'150'") << u"<none>"_s << QStringList{} << QStringList{}
                                 << QStringList{};
        // A number is not turned into text: the row is left out, as for an empty or missing note.
        QTest::newRow("a note that is no text") << QByteArray("'note':5") << u"<none>"_s << QStringList{} << QStringList{}
                                                << QStringList{};
    }

    void invoiceDetailsShowWhatItCarries()
    {
        QFETCH(QByteArray, invoice);
        QFETCH(QString, note);
        QFETCH(QStringList, gifts);
        QFETCH(QStringList, receipts);
        QFETCH(QStringList, products);
        // The number and payment method are common to all rows, and the row's own members are
        // added to the same invoice object.
        const QByteArray answer = "{'data':{'invoice':{'invoice_number':'INV-9','payment_method':'check'," + invoice + "}}}";
        m_rig->fx.server.route("GET", base + u"/invoices/55"_s).reply(FixtureReply::json(j(answer.constData())));
        ReportPage *report = open(new InvoiceDetailsPage(m_rig->data(), 7, 55));
        QVERIFY(report);
        const QList<QWidget *> items = report->items();
        // The page has a fixed order of four items whatever the invoice carries; the checks below
        // rely on the head at 0, the products at 1 and the collections at 3.
        QCOMPARE(items.size(), 4);
        auto *head = qobject_cast<SectionCard *>(items[0]);
        // The two escapes are the Unicode left-to-right isolate and its closing mark. They keep
        // "INV-9" in its own order inside the right-to-left title.
        QCOMPARE(head->title(), u"رقم الفاتورة: \u2066INV-9\u2069"_s);
        QCOMPARE(infoValue(head, u"الملاحظة"_s), note);
        // The code 'check' is shown as its Arabic word.
        QCOMPARE(infoValue(head, u"طريقة الدفع"_s), u"شيك"_s);
        // The note is the one row that comes and goes: 10 labels with it, 9 without.
        QCOMPARE(infoLabels(head).size(), note == u"<none>" ? 9 : 10);
        if (invoice.contains("'total':'150'"))
            QCOMPARE(infoValue(head, u"الإجمالي"_s), u"150"_s);
        ZvTable *itemsTable = items[1]->findChild<ZvTable *>();
        // The invoices without items or collections give empty lists, so their tables must exist
        // and have no lines.
        QCOMPARE(columnTexts(itemsTable, 6), gifts);
        QCOMPARE(columnTexts(itemsTable, 1), products);
        QCOMPARE(columnTexts(items[3]->findChild<ZvTable *>(), 3), receipts);
        // Just one data row has gifts, so the set takes a single screenshot.
        if (!gifts.isEmpty())
            test_support::screenshot(m_rig->root.get(), u"analytics-invoice-details"_s);
    }

    void merchantSumsReadAmountsLeniently()
    {
        // The first merchant sums '150' + 100 = 250 sold, 100 + 'x' = 100 paid and '50' + null =
        // 50 owed: digits in a text count, and what cannot be read adds 0. The second merchant's
        // invoices are a text instead of a list, so all three sums are 0.
        m_rig->fx.server.route("GET", base + u"/customers"_s)
            .reply(FixtureReply::json(j("{'data':{'typesById':{'3':{'name':'جملة'}},'customers':{'data':["
                                        "{'name':'أ','merchant_type_id':3,'latitude':'30.1','longitude':31.2,"
                                        "'invoices':[{'total':'150','paid':100,'debt':'50'},{'total':100,'paid':'x','debt':null}]},"
                                        "{'name':'ب','merchant_type_id':9,'invoices':'none'}],'last_page':1}}}")));
        ReportPage *report = open(new CustomersReportPage(m_rig->data(), 7));
        QVERIFY(report);
        ZvTable *table = mainTable(report);
        QCOMPARE(columnTexts(table, 2), QStringList({u"250"_s, u"0"_s}));
        QCOMPARE(columnTexts(table, 3), QStringList({u"100"_s, u"0"_s}));
        QCOMPARE(columnTexts(table, 4), QStringList({u"50"_s, u"0"_s}));

        tapRow(table, 0);
        QTRY_COMPARE(DetailsDialog::openIn(m_rig->root.get()).size(), 1);
        DetailsDialog *dialog = DetailsDialog::openIn(m_rig->root.get()).first();
        QCOMPARE(dialog->title(), u"تفاصيل التاجر"_s);
        // The row holds only the id 3, and the name is looked up under that key in typesById.
        QCOMPARE(infoValue(dialog, u"نوع التاجر"_s), u"جملة"_s);
        QCOMPARE(infoValue(dialog, u"إجمالي المبيعات"_s), u"250"_s);
        // Both invoices are counted, including the one whose paid and debt values could not be
        // read.
        QCOMPARE(infoValue(dialog, u"عدد الفواتير"_s), u"2"_s);
        QVERIFY(infoValue(dialog, u"الموقع (الإحداثيات)"_s).contains(u"30.1 , 31.2"_s));
        test_support::screenshot(m_rig->root.get(), u"analytics-merchant-dialog"_s);
        dialog->close();
        tapRow(table, 1);
        QTRY_COMPARE(DetailsDialog::openIn(m_rig->root.get()).size(), 1);
        // Type 9 has no entry in typesById, so a dash is shown instead of the bare id.
        QCOMPARE(infoValue(DetailsDialog::openIn(m_rig->root.get()).first(), u"نوع التاجر"_s), u"—"_s);
    }

    void merchantLocation_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("location");
        QTest::newRow("numbers") << QByteArray("{'latitude':30.5,'longitude':31.2}") << u"30.5 , 31.2"_s;
        // A coordinate sent as text is accepted and printed like a number.
        QTest::newRow("numeric text") << QByteArray("{'latitude':'30.1','longitude':31.2}") << u"30.1 , 31.2"_s;
        // A latitude of 0 is treated as not set, the same as a missing or unreadable one, even
        // though the longitude is good.
        QTest::newRow("zero") << QByteArray("{'latitude':0,'longitude':31.2}") << u"غير محدد"_s;
        QTest::newRow("absent") << QByteArray("{'longitude':31.2}") << u"غير محدد"_s;
        QTest::newRow("unreadable") << QByteArray("{'latitude':'شمال','longitude':31.2}") << u"غير محدد"_s;
    }

    void merchantLocation()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, location);
        // location() is static and needs just the row, so no page or server route is set up here.
        QCOMPARE(CustomersReportPage::location(j(row.constData())), location);
    }

    void visitsGroupTheWeekByTheDaysText()
    {
        // The schedule mixes good and odd days. 0 and '0' both belong to Saturday and 6 to Friday;
        // 2.9 must not be cut down to 2, and 7, -1, 'x' and a missing day must not land in the
        // days checked below. The two visits carry their customer in different ways: nested in
        // one, directly on the visit in the other.
        m_rig->fx.server.route("GET", base + u"/routes-schedule"_s)
            .reply(FixtureReply::json(j(
                "{'data':{'visitStats':{'completionPercentage':87.5},"
                "'todayVisits':[{'visit_status':'positive','customer':{'name':'بقالة النور','invoices':[{'total':'100'},{'total':20}]}},"
                "{'visit_status':'closed','name':'كشك','phone':'0100','invoices':[{'total':5}]}],"
                "'routeSchedules':[{'day_of_week':0,'customer':{'name':'أ'}},{'day_of_week':'0','customer':{'name':'ب'}},"
                "{'day_of_week':2.9,'customer':{'name':'ج'}},{'day_of_week':7,'customer':{'name':'د'}},"
                "{'day_of_week':-1,'customer':{'name':'هـ'}},{'customer':{'name':'و'}},{'day_of_week':'x'},"
                "{'day_of_week':6}]}}")));
        ReportPage *report = open(new RoutesReportPage(m_rig->data(), 7));
        QVERIFY(report);
        const QList<QWidget *> items = report->items();
        QCOMPARE(items.size(), 3);
        QVERIFY(items[0]->findChildren<QWidget *>().size() > 0);
        bool percentShown = false;
        // The percentage may stand in any label of the card, so all are searched; the half must
        // not be rounded away.
        for (ElidedLabel *label : items[0]->findChildren<ElidedLabel *>())
            percentShown = percentShown || label->text().contains(u"87.5%"_s);
        QVERIFY(percentShown);

        ZvTable *today = items[1]->findChild<ZvTable *>();
        QVERIFY(today);
        // The name comes from the nested customer when there is one, otherwise from the visit
        // itself. The first visit has no phone and shows the "not set" text.
        QCOMPARE(columnTexts(today, 0), QStringList({u"بقالة النور"_s, u"كشك"_s}));
        QCOMPARE(columnTexts(today, 1), QStringList({u"غير محدد"_s, u"0100"_s}));
        QCOMPARE(columnTexts(today, 2), QStringList({u"تم البيع"_s, u"المحل مغلق"_s}));
        // The invoices are found in the same two places: '100' + 20 = 120 under the customer, 5 on
        // the visit.
        QCOMPARE(columnTexts(today, 3), QStringList({u"120"_s, u"5"_s}));

        // Days in order from Saturday, each with its rows or the empty text.
        QWidget *week = qobject_cast<SectionCard *>(items[2])->content();
        QStringList days;
        QList<QStringList> names;
        // Direct children only: a full search would also return the widgets inside each day's
        // table. A child without a label of its own is not a day block and is skipped.
        for (QWidget *block : week->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            const auto labels = block->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
            if (labels.isEmpty())
                continue;
            days << labels.first()->text();
            ZvTable *table = block->findChild<ZvTable *>();
            // A day with visits has a table; one without has a second label with the empty text.
            // value(1) gives null when that label is missing, where labels[1] would be out of
            // range.
            names << (table ? columnTexts(table, 0) : QStringList{labels.value(1) ? labels[1]->text() : QString()});
        }
        QCOMPARE(days, (QStringList{u"السبت"_s, u"الأحد"_s, u"الإثنين"_s, u"الثلاثاء"_s, u"الأربعاء"_s, u"الخميس"_s,
                                    u"الجمعة"_s}));
        QCOMPARE(names[0], QStringList({u"أ"_s, u"ب"_s}));
        // Monday is index 2 and stays empty, which shows that 2.9 was not counted there.
        QCOMPARE(names[2], QStringList({u"لا يوجد زيارات مجدولة"_s}));
        // The entry for day 6 has no customer, so its line is kept with the "not set" text.
        QCOMPARE(names[6], QStringList({u"غير محدد"_s}));
        QVERIFY(m_rig->settle());
        test_support::screenshot(m_rig->root.get(), u"analytics-visits"_s);
    }

    void noVisitsToday()
    {
        // Both visit lists and the statistics are missing, and the page must still build its
        // cards.
        m_rig->fx.server.route("GET", base + u"/routes-schedule"_s).reply(FixtureReply::json(j("{'data':{}}")));
        ReportPage *report = open(new RoutesReportPage(m_rig->data(), 7));
        QVERIFY(report);
        QWidget *today = qobject_cast<SectionCard *>(report->items()[1])->content();
        // The content could be the table itself or a widget around it, so both are ruled out.
        QVERIFY(!today->findChild<ZvTable *>() && !qobject_cast<ZvTable *>(today));
        QCOMPARE(qobject_cast<QLabel *>(today)->text(), u"لا توجد زيارات مجدولة لليوم"_s);
    }

    void receiptCells_data()
    {
        QTest::addColumn<QByteArray>("receipts");
        QTest::addColumn<QByteArray>("transaction");
        QTest::addColumn<QString>("cell");
        // The second receipt refers to its transaction by text, and the third matches transaction
        // 8 but has an id that is no integer.
        const QByteArray list = "[{'id':71,'local_transaction_id':5},{'id':72,'local_transaction_id':'6'},{'id':'x','local_transaction_id':8}]";
        QTest::newRow("match by number") << list << QByteArray("{'id':5,'receipt_path':'r/5.jpg'}") << u"إيصال"_s;
        QTest::newRow("match by text") << list << QByteArray("{'id':6,'receipt_path':'r/6.jpg'}") << u"إيصال"_s;
        // A transaction with a receipt path but no matching receipt is shown as not uploaded.
        QTest::newRow("no receipt yet") << list << QByteArray("{'id':7,'receipt_path':'r/7.jpg'}") << u"لم تُرفع"_s;
        QTest::newRow("a receipt id that is no integer") << list << QByteArray("{'id':8,'receipt_path':'r/8.jpg'}")
                                                         << u"لم تُرفع"_s;
        // Receipt 71 matches transaction 5, but without a receipt path the cell shows a dash: the
        // path is what says there is a receipt at all.
        QTest::newRow("no receipt path") << list << QByteArray("{'id':5}") << u"—"_s;
        // An object is read by its values, and the key 'k' plays no part.
        QTest::newRow("receipts as an object") << QByteArray("{'k':{'id':9,'local_transaction_id':'5'}}")
                                               << QByteArray("{'id':5,'receipt_path':'r'}") << u"إيصال"_s;
        // Receipts of another type count as none, so the path alone leads to "not uploaded".
        QTest::newRow("receipts as a number") << QByteArray("3") << QByteArray("{'id':5,'receipt_path':'r'}") << u"لم تُرفع"_s;
    }

    void receiptCells()
    {
        QFETCH(QByteArray, receipts);
        QFETCH(QByteArray, transaction);
        QFETCH(QString, cell);
        const QByteArray answer = "{'data':{'receipts':" + receipts + ",'transactions':[" + transaction + "]}}";
        m_rig->fx.server.route("GET", base + u"/transactions"_s).reply(FixtureReply::json(j(answer.constData())));
        ReportPage *report = open(subscriber_reports::page(m_rig->data(), 7, u"transactionsReport"));
        QVERIFY(report);
        ZvTable *table = mainTable(report);
        QCOMPARE(shown(table, 0, 7), cell);
        // The transaction carries no type, and this is the text the first column then shows.
        QCOMPARE(shown(table, 0, 0), u"مدفوعات"_s);
    }

    void cashBookLooksRight()
    {
        // Uses the rig's demo data instead of a route set up here, so the checks look for kinds of
        // cells and not for exact rows.
        QVERIFY(m_rig->loadDemo());
        ReportPage *report = open(subscriber_reports::page(m_rig->data(), 7, u"transactionsReport"));
        QVERIFY(report);
        ZvTable *table = mainTable(report);
        QStringList receipts = columnTexts(table, 7);
        QVERIFY(receipts.contains(u"إيصال"_s));
        QVERIFY(receipts.contains(u"لم تُرفع"_s));
        QVERIFY(m_rig->settle());
        test_support::screenshot(m_rig->root.get(), u"analytics-cash-book"_s);
        // The demo's receipts are photos the server holds.
        ReceiptButton *receipt = nullptr;
        // Stops at the first button that has a receipt to open. Cells of another kind in this
        // column give null from the cast and are passed over.
        for (int row = 0; row < table->lineCount() && !receipt; ++row) {
            auto *button = qobject_cast<ReceiptButton *>(table->cell(row, 7));
            if (button && button->opensReceipt())
                receipt = button;
        }
        QVERIFY(receipt);
        receipt->open();
        ReceiptDialog *dialog = nullptr;
        // The assignment runs again on each try: first the dialog has to appear, then its picture
        // has to load.
        QTRY_VERIFY((dialog = m_rig->root->findChild<ReceiptDialog *>()) && dialog->picture());
        QVERIFY(!dialog->failed());
        // The size of the whole photo, so the dialog has not been given a reduced copy.
        QCOMPARE(dialog->picture()->imageSize(), QSize(1200, 1600));
        QVERIFY(m_rig->settle());
        test_support::screenshot(m_rig->root.get(), u"analytics-cash-book-receipt"_s);
        dialog->close();
        // Waits until the dialog is really gone, so that it does not cover the next page in its
        // screenshot.
        QTRY_VERIFY(!m_rig->root->findChild<ReceiptDialog *>());
        ReportPage *invoices = open(subscriber_reports::page(m_rig->data(), 7, u"invoicesReport"));
        QVERIFY(invoices);
        QVERIFY(m_rig->settle());
        test_support::screenshot(m_rig->root.get(), u"analytics-invoices"_s);
    }

};

// QTEST_MAIN creates the application object before the test object, which widgets need in order to
// exist.
QTEST_MAIN(TestSalesReports)
#include "test_sales_reports.moc"
