/*
 * Runs the inventory overview, audit and custody pages against a scripted fixture server and
 * checks both what they show and what they ask for. The page tests follow one path: register the
 * routes, create the page, put it on the rig's stack, wait until its view has settled, then read
 * the widgets. Further steps go through the page's own buttons, drop-downs and date picker and are
 * judged by the raw query of the last recorded request. The rig is shared state that is set up and
 * torn down around each test, so routes and recorded requests belong to one test alone.
 */
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "await_task.h"
#include "json_text.h"
#include "screenshots.h"
#include "screen_test.h"
#include "platform/app_assets.h"
#include "screens/inventory/audit_custody_pages.h"
#include "screens/inventory/inventory_overview_page.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/date_picker.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_stack.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace inventory;

namespace {

// Counts only signals that arrive after the spy is built, so call it directly after the step that
// starts the load; a load that settled earlier would end in a timeout after 10 seconds and return
// false.
bool settle(ApiView *view)
{
    QSignalSpy settled(view, &ApiView::settled);
    return settled.wait(10000);
}

// Keeps the column order, so comparing the result checks the order of the headings as well as
// their texts.
QStringList headings(const ZvTable *table)
{
    QStringList labels;
    for (const ZvColumn &column : table->columns())
        labels << column.label;
    return labels;
}

// Strips the Unicode isolates U+2066 and U+2069 that keep a left-to-right text in order inside
// right-to-left text. The parameter is a copy because remove() edits the string in place.
QString bare(QString text)
{
    return text.remove(QChar(0x2066)).remove(QChar(0x2069));
}

} // namespace

class TestOverviewAuditCustody : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again for each data row, so no row sees the
    // routes or requests of another.
    void init() { QVERIFY(startRig(QSize(1000, 700))); }

    void cleanup() { endRig(); }

    void overviewWithoutSummaryShowsZeros_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no summary") << QByteArray("{'data':{}}");
        // A text where a number belongs, objects where lists belong and a bare number as a list:
        // 'abc' has to show as 0, and the object under low_stock must not become a table row.
        QTest::newRow("summary of the wrong kind, lists as objects")
            << QByteArray("{'data':{'summary':{'products':'abc','low_stock':{'name':'x'},'recent':{},'top_custody':5}}}");
    }

    void overviewWithoutSummaryShowsZeros()
    {
        QFETCH(QByteArray, answer);
        m_rig->fx.server.route("GET", u"/admin/inventory"_s).reply(FixtureReply::json(j(answer.constData())));
        auto *page = new InventoryOverviewPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        // Checked before the loop, since a loop over an empty list would pass without comparing
        // anything.
        QCOMPARE(page->tiles().size(), 6);
        for (StatTile *tile : page->tiles())
            QCOMPARE(tile->value(), u"0"_s);
        // The low-stock table has an empty text of its own, while the recent table shows the
        // general one.
        QCOMPARE(page->lowStockTable()->emptyText(), u"لا توجد أصناف تحت الحد الأدنى"_s);
        QCOMPARE(page->lowStockTable()->lineCount(), 0);
        QCOMPARE(page->topCustodyTable()->lineCount(), 0);
        QCOMPARE(page->recentTable()->lineCount(), 0);
        QCOMPARE(page->recentTable()->emptyText(), u"لا توجد بيانات"_s);
    }

    void overviewShowsTheSummary()
    {
        // Numbers come both as JSON numbers and as texts and have to be shown alike: 1250 becomes
        // "1,250" and '1234.5' becomes "1,234.5". The count '3' differs from the two rows in
        // low_stock on purpose of the check: the tile shows the count sent, not the length of the
        // list.
        m_rig->fx.server.route("GET", u"/admin/inventory"_s)
            .reply(FixtureReply::json(j(
                "{'data':{'summary':{'products':1250,'low_stock_count':'3','orders_waiting':4,'orders_ready':2.5,"
                "'representatives':7,'custody_qty':'1234.5',"
                "'low_stock':[{'name':'سكر','code':'SG','available':'20','min':50},{'name':'زيت','code':'OL','available':900,'min':10}],"
                "'top_custody':[{'name':'خالد','qty':'340'}],"
                "'recent':[{'number':'HO-1','type':'handover','representative':'خالد','status':'posted','created_at':'2025-03-02T09:15:42Z'},"
                "{'number':'RC-2','type':'receipt','status':'draft','created_at':'2025-03-04'}]}}}")));
        // The width is set before the page is built, so the tile widths below are measured for
        // 1280; the narrow layout is tried at the end.
        m_rig->root->resize(1280, 800);
        auto *page = new InventoryOverviewPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        // Labels, values and colours are gathered in one pass, so the same index means the same
        // tile in all three comparisons.
        QStringList labels, values;
        QList<QColor> colors;
        for (StatTile *tile : page->tiles()) {
            labels << tile->label();
            values << tile->value();
            colors << tile->color();
        }
        QCOMPARE(labels, (QStringList{u"الأصناف"_s, u"تحت الحد الأدنى"_s, u"طلبيات بانتظار التجهيز"_s,
                                      u"طلبيات جاهزة"_s, u"المناديب"_s, u"كمية العهد"_s}));
        QCOMPARE(values, (QStringList{u"1,250"_s, u"3"_s, u"4"_s, u"2.5"_s, u"7"_s, u"1,234.5"_s}));
        // fromRgba reads the number as alpha, red, green, blue; the leading FF makes the colour
        // opaque, and without it the comparison would fail on alpha.
        QCOMPARE(colors, (QList<QColor>{QColor::fromRgba(0xFF0051D5u), QColor::fromRgba(0xFFD97706u),
                                        QColor::fromRgba(0xFFD97706u), QColor::fromRgba(0xFF059669u),
                                        QColor::fromRgba(0xFF0051D5u), QColor::fromRgba(0xFF0051D5u)}));
        // The tiles share the row: each as wide as the others (give or take the
        // pixel left over by the division), none under 250.
        for (StatTile *tile : page->tiles()) {
            QVERIFY(tile->width() >= 250);
            QVERIFY(qAbs(tile->width() - page->tiles().first()->width()) <= 1);
        }
        ZvTable *low = page->lowStockTable();
        QCOMPARE(headings(low), (QStringList{u"الصنف"_s, u"الكود"_s, u"المتاح"_s, u"الحد الأدنى"_s}));
        // Every available quantity in red, whatever the numbers.
        for (int row = 0; row < 2; ++row) {
            // The cast gives null for any other kind of cell, so the check has to come before the
            // style is read.
            auto *available = qobject_cast<ElidedLabel *>(low->cell(row, 2));
            QVERIFY(available);
            QCOMPARE(available->textStyle().color, QColor::fromRgba(0xFFBA1A1Au));
        }
        // This row has 900 available against a minimum of 10, yet the loop above found it red as
        // well.
        QCOMPARE(qobject_cast<ElidedLabel *>(low->cell(1, 2))->text(), u"900"_s);
        ZvTable *recent = page->recentTable();
        // The type is shown as the server sent it, a missing representative becomes a dash, and
        // the time is neither shortened nor converted.
        QCOMPARE(recent->cellText(0, 1), u"handover"_s);
        QCOMPARE(recent->cellText(1, 2), u"—"_s);
        QCOMPARE(recent->cellText(0, 4), u"2025-03-02T09:15:42Z"_s);
        // The cell may be the chip itself or a widget around it, so the cast is tried first and
        // the children are searched second.
        auto chipOf = [recent](int row) {
            QWidget *cell = recent->cell(row, 3);
            auto *chip = qobject_cast<StatusChip *>(cell);
            return chip ? chip : cell->findChild<StatusChip *>();
        };
        QCOMPARE(chipOf(0)->tone(), Tone::positive);
        QCOMPARE(chipOf(1)->tone(), Tone::pending);
        QCOMPARE(chipOf(1)->label(), u"مسودة"_s);
        test_support::screenshot(m_rig->root.get(), u"overview-1280"_s);
        m_rig->root->resize(1000, 640);
        // The layout follows the resize through the event loop, so the wrap is polled for: the
        // fourth tile has wrapped once it lies lower than the first.
        QTRY_VERIFY(page->tiles()[3]->y() > page->tiles()[0]->y());
        test_support::screenshot(m_rig->root.get(), u"overview-1000"_s);
    }

    // One page goes through five states in turn: no dates, a start, a start and an end, a
    // dismissed picker, and everything cleared. Each step builds on the dates left by the one
    // before, so the order matters.
    void auditQueryFollowsTheDates()
    {
        m_rig->fx.server.route("GET", u"/admin/inventory/audit"_s)
            .reply(FixtureReply::json(j("{'data':{'events':[{'at':'2025-03-02 09:15','action':'ترحيل','ref':'HO-1',"
                                        "'actor':'سارة','detail':'ترحيل تسليم'}]}}")));
        auto *page = new AuditPage(m_rig->services->data());
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        QVERIFY(!m_rig->fx.server.lastRequest().hasQuery);
        QCOMPARE(page->fromButton()->text(), u"من تاريخ"_s);
        QCOMPARE(page->toButton()->text(), u"إلى تاريخ"_s);
        // The accessor returns null while no date is chosen, so the button's existence is itself
        // the check.
        QVERIFY(!page->clearButton());
        QCOMPARE(headings(page->table()),
                 (QStringList{u"الوقت"_s, u"الإجراء"_s, u"المرجع"_s, u"المنفّذ"_s, u"التفاصيل"_s}));
        QCOMPARE(page->table()->cellText(0, 2), u"HO-1"_s);

        page->fromButton()->click();
        QTRY_COMPARE(DatePickerDialog::openIn(page).size(), 1);
        DatePickerDialog *picker = DatePickerDialog::openIn(page).first();
        // The range runs from the first day of 2024 to tomorrow, and today is preselected as long
        // as no date was chosen.
        QCOMPARE(picker->minimum(), QDate(2024, 1, 1));
        QCOMPARE(picker->maximum(), QDate::currentDate().addDays(1));
        QCOMPARE(picker->selected(), QDate::currentDate());
        picker->answer(QDate(2025, 3, 1));
        QVERIFY(settle(page->view()));
        QCOMPARE(m_rig->fx.server.lastRequest().rawQuery, QByteArray("from=2025-03-01"));
        // A chosen date carries isolates in the button text, hence bare(); the placeholder texts
        // are compared as they are.
        QCOMPARE(bare(page->fromButton()->text()), u"2025-03-01"_s);
        QVERIFY(page->clearButton());

        page->toButton()->click();
        QTRY_COMPARE(DatePickerDialog::openIn(page).size(), 1);
        // A day out of range is clamped; a start after the end is sent as chosen.
        DatePickerDialog::openIn(page).first()->answer(QDate(2023, 5, 5));
        QVERIFY(settle(page->view()));
        // 2023-05-05 lies before the minimum and becomes 2024-01-01. That is earlier than the
        // start 2025-03-01, and the two are neither swapped nor held back.
        QCOMPARE(m_rig->fx.server.lastRequest().rawQuery, QByteArray("from=2025-03-01&to=2024-01-01"));
        test_support::screenshot(m_rig->root.get(), u"audit"_s);

        page->toButton()->click();
        QTRY_COMPARE(DatePickerDialog::openIn(page).size(), 1);
        // The count is taken before the picker is dismissed with no value. The short wait gives a
        // wrongly started request time to show up, and the end date must survive: dismissing is
        // not clearing.
        const int before = m_rig->fx.server.requestCount();
        DatePickerDialog::openIn(page).first()->answer(std::nullopt);
        QVERIFY(m_rig->noRequestWithin(50));
        QCOMPARE(m_rig->fx.server.requestCount(), before);
        QCOMPARE(*page->toDate(), QDate(2024, 1, 1));

        // One click drops both dates, so the next request has no query and the button removes
        // itself.
        page->clearButton()->click();
        QVERIFY(settle(page->view()));
        QVERIFY(!m_rig->fx.server.lastRequest().hasQuery);
        QVERIFY(!page->clearButton());
        QCOMPARE(page->fromButton()->text(), u"من تاريخ"_s);
    }

    void auditFormatsDates_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("padded") << QDate(2025, 3, 1) << u"2025-03-01"_s;
        // A default QDate is invalid and must give an empty text. The missing optional is a second
        // form of "no date"; it does not fit the QDate column, so the test body checks it
        // directly.
        QTest::newRow("invalid") << QDate() << QString();
    }

    void auditFormatsDates()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(AuditPage::_fmt(date), text);
        QCOMPARE(AuditPage::_fmt(std::nullopt), QString());
    }

    void custodySelectorAndColumns_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("columns");
        // The row carries total_cost 20 and canCost is 1, but only a JSON true adds the cost
        // column.
        QTest::newRow("one representative: no selector; cost only for true")
            << QByteArray("{'rows':[{'representative_id':11,'product_id':1,'on_hand':'5','total_cost':20}],"
                          "'representatives':{'11':'خالد'},'products':{'1':'سكر'},'canCost':1}")
            << QStringList{} << QStringList{u"المندوب"_s, u"الصنف"_s, u"الكمية"_s};
        // The ids 11 and '11' count as one representative, and 12 has no name, so its id is its
        // label. With the item for all of them that makes three.
        QTest::newRow("two representatives, one without a name: three items")
            << QByteArray("{'rows':[{'representative_id':11,'product_id':1,'on_hand':5},{'representative_id':'12','product_id':9,'on_hand':2},"
                          "{'representative_id':'11','product_id':2,'on_hand':1}],'representatives':{'11':'خالد'},"
                          "'products':{'1':'سكر'},'canCost':true}")
            << QStringList{u"كل المناديب"_s, u"خالد"_s, u"12"_s}
            << QStringList{u"المندوب"_s, u"الصنف"_s, u"الكمية"_s, u"التكلفة"_s};
    }

    void custodySelectorAndColumns()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, items);
        QFETCH(QStringList, columns);
        m_rig->fx.server.route("GET", u"/admin/inventory/custody"_s)
            .reply(FixtureReply::json(j(("{'data':" + answer + "}").constData())));
        auto *page = new CustodyPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        QCOMPARE(headings(page->table()), columns);
        // isVisibleTo() answers for the selector relative to the page, whether or not the window
        // itself is on screen.
        QCOMPARE(page->selector()->isVisibleTo(page), !items.isEmpty());
        if (items.isEmpty())
            return;
        QStringList shown;
        for (int index = 0; index < page->selector()->count(); ++index)
            shown << page->selector()->itemText(index);
        QCOMPARE(shown, items);
        QCOMPARE(page->selector()->objectName(), u"custody-rep-filter"_s);
        QCOMPARE(page->table()->lineCount(), 3);
        QCOMPARE(page->table()->cellText(1, 1), u"9"_s);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so
        // the signal is sent by hand. Of the three rows two belong to 11, one with a number and
        // one with a text as id.
        page->selector()->setCurrentIndex(1);
        emit page->selector()->activated(1);
        QCOMPARE(page->selectedRep(), u"11"_s);
        QCOMPARE(page->table()->lineCount(), 2);
        test_support::screenshot(m_rig->root.get(), u"custody"_s);
    }

    void custodyDropsAStaleChoiceAndExportsTheCompanyOnly()
    {
        // The answers are used in turn: the first load offers 11 and 12, the reload 12 and 13.
        // Choosing 11 therefore leaves a choice that no longer exists after the reload.
        m_rig->fx.server.route("GET", u"/admin/inventory/custody"_s)
            .replies({FixtureReply::json(j("{'data':{'rows':[{'representative_id':11},{'representative_id':12}],'companyId':12}}")),
                      FixtureReply::json(j("{'data':{'rows':[{'representative_id':12},{'representative_id':13}],'companyId':12}}"))});
        m_rig->fx.server.route("GET", u"/admin/inventory/export/custody"_s)
            .reply(FixtureReply::text("PK", "application/octet-stream"));
        auto *page = new CustodyPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(settle(page->view()));
        page->selector()->setCurrentIndex(1);
        emit page->selector()->activated(1);
        QCOMPARE(page->table()->lineCount(), 1);
        QTemporaryDir dir;
        // The answer for the save dialog has to be in place before the click that opens it.
        m_rig->dialogs->answer(dir.filePath(u"custody.xlsx"_s));
        page->exportButton()->click();
        QTRY_VERIFY(QFile::exists(dir.filePath(u"custody.xlsx"_s)));
        // Representative 11 is selected at this point, but the query names only the company.
        QCOMPARE(m_rig->fx.server.lastRequest().rawQuery, QByteArray("company_id=12"));

        page->view()->reload();
        QVERIFY(settle(page->view()));
        QCOMPARE(page->selectedRep(), QString());
        QCOMPARE(page->selector()->currentIndex(), 0);
        QCOMPARE(page->table()->lineCount(), 2);
    }

    // The export names the company of the page shown: not offered before an
    // answer, nor while only a failure is shown.
    void custodyExportWaitsForAnAnswer()
    {
        // The delay of 200 ms leaves time to look at the button before any answer is there; the
        // second reply waits for the retry.
        m_rig->fx.server.route("GET", u"/admin/inventory/custody"_s)
            .replies({FixtureReply::json(j("{'message':'الخدمة غير متاحة'}"), 503).after(200),
                      FixtureReply::json(j("{'data':{'rows':[],'companyId':12}}"))});
        m_rig->fx.server.route("GET", u"/admin/inventory/export/custody"_s)
            .reply(FixtureReply::text("PK", "application/octet-stream"));
        auto *page = new CustodyPage(*m_rig->services);
        m_stack->replaceAll(page);
        QVERIFY(!page->exportButton()->isEnabled());
        QVERIFY(settle(page->view()));
        QVERIFY(page->view()->errorState());
        QVERIFY(!page->exportButton()->isEnabled());
        // click() on a disabled button does nothing, which the missing export request confirms.
        page->exportButton()->click();
        QVERIFY(m_rig->noRequestWithin(50, "GET", u"/admin/inventory/export/custody"_s));
        QCOMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/inventory/export/custody"_s).size(), 0);
        page->view()->errorState()->retryButton()->click();
        QVERIFY(settle(page->view()));
        // The second answer has no rows at all; knowing the company is enough to offer the export.
        QVERIFY(page->exportButton()->isEnabled());
    }

};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here for the test to link.
QTEST_MAIN(TestOverviewAuditCustody)
#include "test_overview_audit_custody.moc"
