/*
 * Drives a ReportPage with its filter bar, server table and pager against a fixture server, and
 * checks the exact query strings requested, the widgets shown and what survives a reload. A test
 * sets the route's replies first, then calls open(), which builds the page and waits for its
 * header. From there it acts through the real widgets, waits for ApiView::settled or
 * ReportPage::itemsBuilt, and compares requests() with the expected list. Answers are written as
 * single-quoted text that j() turns into JSON. Widgets are looked up again in page->items() after
 * a reload, because the page keeps some of them and replaces others.
 */
#include <memory>

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "models/json_read.h"
#include "platform/app_assets.h"
#include "screens/analytics/kit/base64_thumb.h"
#include "screens/analytics/kit/json_fetch.h"
#include "screens/analytics/kit/report_columns.h"
#include "screens/analytics/kit/report_filter_bar.h"
#include "screens/analytics/kit/report_page.h"
#include "screens/analytics/kit/server_table.h"
#include "look_check.h"
#include "screenshots.h"
#include "screen_rig.h"
#include "theme/ds/app_theme.h"
#include "typing.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/form_kit.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_header.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace analytics;
// The report's bar, not the lists' one of the same name.
using ReportFilterBar = analytics::FilterBar;
using test_support::awaitTask;

namespace {

// The page, the fixture route and requests() share this path, so traffic to the notes or chart
// paths never enters the counted requests.
const QString reportPath = u"/admin/subscriptions/7/analytics/invoices"_s;

// Three pages of invoices and the statuses the choice offers.
const char *firstAnswer =
    "{'data':{'statuses':['paid','unpaid'],"
    "'invoices':{'data':[{'invoice_number':'A-1'},{'invoice_number':'A-2'}],'current_page':1,'last_page':3}}}";
// Differs from firstAnswer in what the tests look at: one status instead of two, three rows
// instead of two, page 2 instead of 1. A line count of 3 therefore proves that this answer is the
// one shown.
const char *secondAnswer =
    "{'data':{'statuses':['paid'],"
    "'invoices':{'data':[{'invoice_number':'B-1'},{'invoice_number':'B-2'},{'invoice_number':'B-3'}],'current_page':2,'last_page':3}}}";

// An invoices report as the report pages declare one: a number, a date, a
// status whose options come from the answer, and the table under them.
QList<QWidget *> invoicesItems(QWidget *, const Json &json, const ReportQuery &query)
{
    // The order of this list is the order of the parameters in the query string, whatever order
    // the user filled the fields in. The json passed in is the content of the answer's 'data'
    // member.
    const QList<FilterField> fields = {
        {.key = u"invoice_number"_s, .label = u"رقم الفاتورة"_s, .kind = FilterKind::text},
        {.key = u"date"_s, .label = u"التاريخ"_s, .kind = FilterKind::date},
        {.key = u"status"_s, .label = u"الحالة"_s, .kind = FilterKind::choice,
         .options = filter::names(JsonRead::at(json, u"statuses"_s))},
    };
    // Each call makes new widgets. The page then decides what to keep:
    // statefulItemsOutliveAReload() expects the earlier bar to stay and the table to be the new
    // one.
    return {new ReportFilterBar(fields, query),
            new ServerTable(JsonRead::at(json, u"invoices"_s), query,
                            {column::text(u"invoice_number"_s, u"رقم الفاتورة"_s)}, u"لا توجد نتائج"_s)};
}

} // namespace

// QtTest calls init() and cleanup() around each test function and each data row, so replies,
// recorded requests and alerts do not carry over from one row to the next.
class TestReportPage : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_rig = std::make_unique<test_support::ScreenRig>();
        QVERIFY(m_rig->start(QSize(1280, 800)));
        m_alerts = m_rig->alerts.get();
        m_route = &m_rig->fx.server.route("GET", reportPath);
        // The default for tests that need no special answer. Calling replies() again before open()
        // replaces this list, which is how other tests choose what the first load gets.
        m_route->replies({FixtureReply::json(j(firstAnswer))});
    }

    void cleanup()
    {
        m_rig.reset();
    }

    // ---- the query the main request carries -------------------------------------------

    // Steps: "type:key=text", "pick:key=value", "apply", "enter:key", "reset",
    // "next" (the pager), "refresh". A step ending in "!" must send nothing; every
    // row ends with a step that sends, so a request it should not have sent shows.
    void sendsTheAppliedQuery_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<QByteArray>>("sent");
        // The letter U+0628 is two bytes in UTF-8, D8 A8, and each byte takes three characters
        // when percent-encoded, so 500 letters become 3000 characters.
        const QByteArray arabic500 = QByteArray("%D8%A8").repeated(500);
        // The leading empty entry in every row is the request that open() itself causes.
        QTest::newRow("no values, no query string") << QStringList{} << QList<QByteArray>{""};
        // Status is picked before the number is typed, yet the number goes first. " 15 " is
        // trimmed to 15, and the untouched date leaves no empty "date=" behind.
        QTest::newRow("fields in bar order, empties dropped")
            << QStringList{u"pick:status=paid"_s, u"type:invoice_number= 15 "_s, u"apply"_s}
            << QList<QByteArray>{"", "invoice_number=15&status=paid"};
        // Three spaces trim to nothing, which equals the query already loaded, so apply is silent.
        // The refresh repeats that empty query and gives the second entry.
        QTest::newRow("blank text is no value, as reset")
            << QStringList{u"type:invoice_number=   "_s, u"apply!"_s, u"refresh"_s} << QList<QByteArray>{"", ""};
        QTest::newRow("reset sends no query string")
            << QStringList{u"type:invoice_number=9"_s, u"enter:invoice_number"_s, u"reset"_s}
            << QList<QByteArray>{"", "invoice_number=9", ""};
        // The answer says page 1 of 3, so the next button asks for page 2 and the applied status
        // stays in front of it.
        QTest::newRow("paging keeps the filters and adds page last")
            << QStringList{u"pick:status=paid"_s, u"apply"_s, u"next"_s}
            << QList<QByteArray>{"", "status=paid", "status=paid&page=2"};
        // A page number belongs to the filter it was reached with. Keeping page=2 here could ask
        // for a page that the narrower result does not have.
        QTest::newRow("apply after paging drops the page")
            << QStringList{u"next"_s, u"type:invoice_number=4"_s, u"apply"_s}
            << QList<QByteArray>{"", "page=2", "invoice_number=4"};
        // Neither the button nor the Enter key repeats a query that is already loaded. The final
        // pick changes the values, so exactly one more request follows.
        QTest::newRow("the same values again send nothing")
            << QStringList{u"type:invoice_number=4"_s, u"apply"_s, u"apply!"_s, u"enter:invoice_number!"_s,
                           u"pick:status=unpaid"_s, u"apply"_s}
            << QList<QByteArray>{"", "invoice_number=4", "invoice_number=4&status=unpaid"};
        // Unencoded, the typed ampersand would start a second parameter named status, and the plus
        // would commonly be read as a space.
        QTest::newRow("ampersand, plus, equals and arabic are encoded")
            << QStringList{u"type:invoice_number=1&status=paid+ب"_s, u"apply"_s}
            << QList<QByteArray>{"", "invoice_number=1%26status%3Dpaid%2B%D8%A8"};
        QTest::newRow("500 characters go whole")
            << QStringList{u"type:invoice_number="_s + QString(500, QChar(0x628)), u"apply"_s}
            << QList<QByteArray>{"", "invoice_number=" + arabic500};
    }

    // Plays the steps of a row one by one on a single page, then compares all the raw queries at
    // once.
    void sendsTheAppliedQuery()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<QByteArray>, sent);
        ReportPage *page = open();
        ReportFilterBar *bar = filterBar(page);
        QVERIFY(bar);
        // Each step is a copy, so chopping off the "!" leaves the fetched list as it was.
        for (QString step : steps) {
            const bool silent = step.endsWith(u'!');
            if (silent)
                step.chop(1);
            const int before = int(requests().size());
            // QSignalSpy::wait() reports only a signal that comes while it is waiting. That works
            // here because a reply arrives through the event loop, after the click has returned.
            QSignalSpy settled(page->view(), &ApiView::settled);
            // "type:invoice_number=1&status=paid" splits at the first colon and then at the first
            // equals sign, so the value keeps its own "=" and reads "1&status=paid". A step
            // without a colon, such as "apply", leaves key and value empty.
            const QString verb = step.section(u':', 0, 0);
            const QString arg = step.section(u':', 1);
            const QString key = arg.section(u'=', 0, 0);
            const QString value = arg.section(u'=', 1);
            if (verb == u"type") {
                // The field may still hold text from an earlier step, and typing would add to it.
                bar->textInput(key)->clear();
                test_support::typeText(bar->textInput(key), value);
            } else if (verb == u"pick") {
                QComboBox *combo = bar->choiceInput(key);
                const int index = combo->findData(value);
                // Refuses -1, which findData() returns for a value not offered, as well as the
                // first entry, which is not one of the answer's options.
                QVERIFY(index > 0);
                combo->setCurrentIndex(index);
                // setCurrentIndex() does not emit activated, which Qt keeps for a choice made by
                // the user, so the test emits it itself.
                emit combo->activated(index);
            } else if (verb == u"apply") {
                bar->applyButton()->click();
            } else if (verb == u"enter") {
                QTest::keyClick(bar->textInput(key), Qt::Key_Return);
            } else if (verb == u"reset") {
                bar->resetButton()->click();
            } else if (verb == u"next") {
                auto *table = serverTable(page);
                // A table without further pages has no pager, so both pointers are checked before
                // the click.
                QVERIFY(table && table->pager());
                table->pager()->nextButton()->click();
            } else if (verb == u"refresh") {
                page->refreshButton()->click();
            }
            // Typing and picking send nothing by themselves, so there is no answer to wait for. A
            // request sent by a silent step would upset the count of the next sending step or the
            // final list.
            if (verb == u"type" || verb == u"pick" || silent)
                continue;
            QVERIFY2(settled.wait(10000), qPrintable(step));
            QCOMPARE(requests().size(), before + 1);
        }
        // The raw form is compared, still percent-encoded, so that both the encoding and the order
        // of parameters are checked.
        QList<QByteArray> raw;
        for (const FixtureRequest &request : requests())
            raw << request.rawQuery;
        QCOMPARE(raw, sent);
    }

    // A held choice that the options do not offer shows "all" and is still
    // what apply sends, also when a later answer drops the option held.
    void heldChoiceMissingFromTheOptionsIsStillSent()
    {
        // The initial load offers paid and unpaid; the load after apply offers paid alone.
        m_route->replies({FixtureReply::json(j(firstAnswer)), FixtureReply::json(j(secondAnswer))});
        ReportPage *page = open();
        ReportFilterBar *bar = filterBar(page);
        QComboBox *status = bar->choiceInput(u"status"_s);
        // The two statuses plus the "all" entry.
        QCOMPARE(status->count(), 3);
        status->setCurrentIndex(status->findData(u"unpaid"_s));
        emit status->activated(status->currentIndex());
        QSignalSpy built(page, &ReportPage::itemsBuilt);
        bar->applyButton()->click();
        // itemsBuilt is awaited rather than settled, since the checks below need the options of
        // the second answer to be in place.
        QVERIFY(built.wait(10000));
        // The same bar, now offering "paid" only.
        QCOMPARE(filterBar(page), bar);
        // The combo box pointer taken before the reload is still usable because the bar was kept
        // and only its options changed.
        QCOMPARE(status->count(), 2);
        QCOMPARE(status->currentText(), u"الكل"_s);
        // current() lists each field in bar order, empty ones included; empties are dropped when
        // the query is sent. Status still holds "unpaid" although the box displays "all".
        QCOMPARE(bar->current(), (Query{{u"invoice_number"_s, u""_s}, {u"date"_s, u""_s}, {u"status"_s, u"unpaid"_s}}));
    }

    // The calendar of a date filter opens on today whatever the field holds;
    // the picked day fills the field and nothing is sent until apply.
    void pickedDateWaitsForApply()
    {
        ReportPage *page = open();
        ReportFilterBar *bar = filterBar(page);
        QLineEdit *date = bar->textInput(u"date"_s);
        // The field cannot be typed into; a click on it opens the calendar.
        QVERIFY(date->isReadOnly());
        const QDate today = QDate::currentDate();
        // In the second round the field already holds 2025-03-07, which shows that the calendar
        // ignores it and that the new day replaces the old one.
        for (const QDate &day : {QDate(2025, 3, 7), QDate(2024, 12, 31)}) {
            QTest::mouseClick(date, Qt::LeftButton);
            // Inside the loop this name hides the open() method, which has done its work by now.
            QList<DatePickerDialog *> open;
            // QTRY_COMPARE evaluates the assignment again on each try, so the list is fresh when
            // the size matches. In the second round a size of 1 also means that the first dialog
            // is gone.
            QTRY_COMPARE((open = DatePickerDialog::openIn(bar)).size(), 1);
            QCOMPARE(open[0]->selected(), today);
            QCOMPARE(open[0]->minimum(), QDate(2020, 1, 1));
            // The upper limit moves with the clock: on any day of 2026 it is 1 January 2027. The
            // lower limit is fixed.
            QCOMPARE(open[0]->maximum(), QDate(today.year() + 1, 1, 1));
            open[0]->answer(day);
            QTRY_COMPARE(date->text(), day.toString(u"yyyy-MM-dd"_s));
        }
        // Still just the request made by open(), after two picked days.
        QCOMPARE(requests().size(), 1);
        QSignalSpy settled(page->view(), &ApiView::settled);
        bar->applyButton()->click();
        QVERIFY(settled.wait(10000));
        QCOMPARE(requests().last().rawQuery, QByteArray("date=2024-12-31"));
    }

    // ---- the table and its pager --------------------------------------------------------

    void tableAndPager_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("pager");   // its text, empty: no pager
        // A pager is expected only when last_page is above 1. The text is built from the numbers
        // in the answer, here 1 and 3.
        QTest::newRow("first of three") << QByteArray("{'data':[{'n':1},{'n':2}],'current_page':1,'last_page':3}") << 2
                                        << u"صفحة 1 من 3"_s;
        // Without last_page the answer counts as a single page.
        QTest::newRow("last page missing") << QByteArray("{'data':[{'n':1}],'current_page':1}") << 1 << QString();
        QTest::newRow("one page") << QByteArray("{'data':[{'n':1}],'current_page':1,'last_page':1}") << 1 << QString();
        // Page numbers sent as digits in a text are read as numbers.
        QTest::newRow("last page as text") << QByteArray("{'data':[{'n':1}],'current_page':'2','last_page':'4'}") << 1
                                           << u"صفحة 2 من 4"_s;
        // A bare array is accepted as the rows themselves, with no paging data around it.
        QTest::newRow("plain list") << QByteArray("[{'n':1},{'n':2},{'n':3}]") << 3 << QString();
        // The numbers are shown as sent, 5 of 3, without being pulled into range, and the pager
        // stays although there are no rows.
        QTest::newRow("past the last page") << QByteArray("{'data':[],'current_page':5,'last_page':3}") << 0
                                            << u"صفحة 5 من 3"_s;
        QTest::newRow("missing") << QByteArray("null") << 0 << QString();
        QTest::newRow("a text") << QByteArray("'rows'") << 0 << QString();
        // Only objects count as rows: 1, 'x' and null are skipped, which leaves one.
        QTest::newRow("items that are not rows") << QByteArray("[1,'x',null,{'n':1}]") << 1 << QString();
    }

    void tableAndPager()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, rows);
        QFETCH(QString, pager);
        // The table needs a shown window, because isVisible() is false for any widget whose window
        // is hidden. The window lives on the stack and deletes its layout and table at the end of
        // the test.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *table = new ServerTable(j(json.constData()), {}, {column::text(u"n"_s, u"رقم"_s)}, u"لا توجد نتائج"_s);
        layout->addWidget(table);
        window.resize(800, 500);
        window.show();
        QCOMPARE(table->table()->lineCount(), rows);
        // The empty label shows exactly when there are no rows, while its text is set in either
        // case.
        QCOMPARE(table->table()->emptyLabel()->isVisible(), rows == 0);
        QCOMPARE(table->table()->emptyText(), u"لا توجد نتائج"_s);
        // A missing pager is read as an empty string, so one comparison covers rows with and
        // without a pager.
        QCOMPARE(table->pager() ? table->pager()->text() : QString(), pager);
        if (table->pager())
            QVERIFY(table->pager()->isVisible());
    }

    // A picture column shows the thumbnail of the nested member, 40 pixels
    // square, and the placeholder for anything that is no picture.
    void thumbnailColumn_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QByteArray>("blob");
        // The picture is encoded in memory, so the test needs no image file. The buffer must be
        // open for writing before save() can put the PNG bytes into the array.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QTest::newRow("a picture") << true << png.toBase64();
        // The "@" character is not part of the Base64 alphabet.
        QTest::newRow("not base64") << false << QByteArray("@@@");
        QTest::newRow("empty") << false << QByteArray();
    }

    void thumbnailColumn()
    {
        QFETCH(bool, picture);
        QFETCH(QByteArray, blob);
        // The dot in the key steps into a nested object: the cell reads image_blob inside the
        // row's product member.
        const ZvColumn column = thumbColumn(u"product.image_blob"_s, u"الصورة"_s);
        Json row = Json::object();
        row["product"] = {{"image_blob", blob.toStdString()}};
        // The cell is created without a parent here, so the test has to delete it.
        std::unique_ptr<QWidget> cell(column.cell(row));
        auto *thumb = qobject_cast<Base64Thumb *>(cell.get());
        QVERIFY(thumb);
        QCOMPARE(thumb->side(), 40);
        QCOMPARE(thumb->showsImage(), picture);
    }

    // ---- slots across answers ------------------------------------------------------------

    // A change elsewhere reloads the report: the filter bar stays with what was
    // typed and picked, the table takes the new rows, the scroll position stays.
    void statefulItemsOutliveAReload()
    {
        m_route->replies({FixtureReply::json(j(firstAnswer)), FixtureReply::json(j(secondAnswer))});
        m_rig->fx.server.route("POST", u"/admin/notes"_s).reply(FixtureReply::json(j("{'flash':{'success':'ok'}}")));
        // A height of 260 makes the content taller than the window. Without overflow the scroll
        // maximum would be 0 and the scroll check would prove nothing.
        m_rig->root->resize(1000, 260);
        ReportPage *page = open();
        ReportFilterBar *bar = filterBar(page);
        // A QPointer becomes null when its widget is deleted, which is how the test later sees
        // that the old table is gone.
        QPointer<ServerTable> table = serverTable(page);
        test_support::typeText(bar->textInput(u"invoice_number"_s), u"رقم 12"_s);
        QScrollBar *scroll = page->list()->verticalScrollBar();
        // Waits for the layout to give enough range; a smaller maximum would clamp the 20 set
        // below.
        QTRY_VERIFY(scroll->maximum() > 20);
        scroll->setValue(20);

        QSignalSpy built(page, &ReportPage::itemsBuilt);
        // The submit goes through the shared data object and does not touch the page, which must
        // notice the change and reload by itself.
        awaitTask(m_rig->fx.data->submit(u"POST"_s, u"/admin/notes"_s, u"ملاحظة"_s, j("{'a':1}")));
        QVERIFY(built.wait(10000));
        QCOMPARE(requests().size(), 2);
        // The typed number was not applied, so the automatic reload must not send it.
        QCOMPARE(requests().last().rawQuery, QByteArray());
        QCOMPARE(filterBar(page), bar);
        QCOMPARE(bar->textInput(u"invoice_number"_s)->text(), u"رقم 12"_s);
        // The old table may be deleted a little after itemsBuilt, hence the retrying check.
        QTRY_VERIFY(!table);
        QCOMPARE(serverTable(page)->table()->lineCount(), 3);
        // The request carried no page, so the 2 comes from the answer.
        QCOMPARE(serverTable(page)->pager()->text(), u"صفحة 2 من 3"_s);
        QCOMPARE(scroll->value(), 20);

        // The same answer once more: nothing is rebuilt.
        QPointer<ServerTable> second = serverTable(page);
        // This is the third request while two replies were queued, so the route goes on giving the
        // last one.
        awaitTask(page->refresh());
        QCOMPARE(requests().size(), 3);
        QCOMPARE(serverTable(page), second.data());
    }

    // ---- failures of reloads ----------------------------------------------------------

    void userReloadFailureShowsAnAlert_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("alert");
        QTest::newRow("apply") << u"apply"_s << true;
        QTest::newRow("reset") << u"reset"_s << true;
        QTest::newRow("pager") << u"next"_s << true;
        QTest::newRow("refresh") << u"refresh"_s << true;
        // A reload the user did not ask for fails silently. This step name matches no branch below
        // and falls through to the submit.
        QTest::newRow("a change elsewhere") << u"revision"_s << false;
    }

    void userReloadFailureShowsAnAlert()
    {
        QFETCH(QString, step);
        QFETCH(bool, alert);
        // The load in open() succeeds and the next one fails, so there is content on the page that
        // the failure could wrongly replace.
        m_route->replies({FixtureReply::json(j(firstAnswer)),
                          FixtureReply::json(j("{'message':'الخادم مشغول'}"), 500)});
        m_rig->fx.server.route("POST", u"/admin/notes"_s).reply(FixtureReply::json(j("{'flash':{'success':'ok'}}")));
        // Starting from status=paid makes reset a real change. From an empty query it would lead
        // to the same query, and equal values send nothing.
        ReportPage *page = open(Query{{u"status"_s, u"paid"_s}});
        ReportFilterBar *bar = filterBar(page);
        // Typed but not applied before the failing step, to show that a failed reload does not
        // clear the field.
        test_support::typeText(bar->textInput(u"invoice_number"_s), u"77"_s);
        QSignalSpy settled(page->view(), &ApiView::settled);
        if (step == u"apply")
            bar->applyButton()->click();
        else if (step == u"reset")
            bar->resetButton()->click();
        else if (step == u"next")
            serverTable(page)->pager()->nextButton()->click();
        else if (step == u"refresh")
            page->refreshButton()->click();
        else
            awaitTask(m_rig->fx.data->submit(u"POST"_s, u"/admin/notes"_s, u"ملاحظة"_s, j("{'a':1}")));
        QVERIFY(settled.wait(10000));
        QCOMPARE(requests().size(), 2);
        if (alert)
            QTRY_COMPARE(m_alerts->lastMessage(), u"الخادم مشغول"_s);
        else
            QTest::qWait(50);   // the time an alert of the failed reload would take to show
        QCOMPARE(m_alerts->isEmpty(), !alert);
        // What was shown and typed stays.
        QCOMPARE(filterBar(page), bar);
        // Reset empties the field when pressed, and the failed load does not bring the text back.
        // After the other steps it still reads 77.
        QCOMPARE(bar->textInput(u"invoice_number"_s)->text(), step == u"reset" ? QString() : u"77"_s);
        QCOMPARE(serverTable(page)->table()->lineCount(), 2);
        // The full error view belongs to a page that has nothing to show yet, as
        // firstFailureShowsTheErrorWithoutHeader() checks.
        QVERIFY(!page->view()->errorState());
    }

    // An apply whose load failed is not sent again by the same values (the
    // query asked for is the same), only by the refresh button; the pager
    // under the old rows pages the filter those rows were loaded with.
    void failedApplyIsAskedAgainByRefresh()
    {
        const FixtureReply busy = FixtureReply::json(j("{'message':'الخدمة غير متاحة'}"), 503);
        // In the order of use: the load in open(), the apply and the refresh that both fail, the
        // pager click, and the last apply.
        m_route->replies({FixtureReply::json(j(firstAnswer)), busy, busy, FixtureReply::json(j(secondAnswer)),
                          FixtureReply::json(j(firstAnswer))});
        ReportPage *page = open();
        ReportFilterBar *bar = filterBar(page);
        test_support::typeText(bar->textInput(u"invoice_number"_s), u"4"_s);
        // Returns the result instead of checking it, because QVERIFY leaves only the function it
        // stands in, which would be this lambda and not the test.
        const auto step = [&](const std::function<void()> &act) {
            QSignalSpy settled(page->view(), &ApiView::settled);
            act();
            return settled.wait(10000);
        };
        QVERIFY(step([&] { bar->applyButton()->click(); }));
        QTRY_COMPARE(m_alerts->lastMessage(), u"الخدمة غير متاحة"_s);
        // values() is the query of the rows on display, not the one last asked for, so after the
        // failed apply it is still empty.
        QCOMPARE(page->values(), Query{});
        // The same values again: nothing is sent.
        QTest::keyClick(bar->textInput(u"invoice_number"_s), Qt::Key_Return);
        bar->applyButton()->click();
        // That nothing was sent can only be shown by waiting, here for 300 ms, before the count is
        // compared.
        QVERIFY(m_rig->noRequestWithin(300, "GET", reportPath));
        QCOMPARE(requests().size(), 2);
        // The refresh asks for them again.
        QVERIFY(step([&] { page->refreshButton()->click(); }));
        // The rows shown were loaded with no filter, so the pager asks for page=2 alone and leaves
        // out the failed invoice_number=4.
        QVERIFY(step([&] { serverTable(page)->pager()->nextButton()->click(); }));
        QList<QByteArray> raw;
        for (const FixtureRequest &request : requests())
            raw << request.rawQuery;
        QCOMPARE(raw, (QList<QByteArray>{"", "invoice_number=4", "invoice_number=4", "page=2"}));
        QCOMPARE(page->values(), (Query{{u"page"_s, u"2"_s}}));
        QCOMPARE(serverTable(page)->table()->lineCount(), 3);
        // Now the typed filter is new again: apply sends it.
        QVERIFY(step([&] { bar->applyButton()->click(); }));
        // The loaded query is now page=2, so the number still standing in the field counts as a
        // change, and applying it drops the page.
        QCOMPARE(requests().last().rawQuery, QByteArray("invoice_number=4"));
    }

    // The refresh button reloads the main JSON only: a side section that
    // failed keeps its failure text and is not asked again.
    void refreshReloadsTheMainJsonOnly()
    {
        const QString chartPath = u"/admin/subscriptions/7/analytics/chart"_s;
        // The reference is kept so that the reply can be changed while the page is open.
        FixtureRoute &chart = m_rig->fx.server.route("GET", chartPath);
        chart.reply(FixtureReply::json(j("{'message':'تعذّر'}"), 500));
        // The two answers differ in v, because a refresh that brings an equal answer builds
        // nothing and itemsBuilt would not be seen.
        m_route->replies({FixtureReply::json(j("{'data':{'v':1}}")), FixtureReply::json(j("{'data':{'v':2}}"))});
        auto builder = [this, chartPath](QWidget *, const Json &, const ReportQuery &) -> QList<QWidget *> {
            return {new JsonFetch(m_rig->data(), chartPath, {{u"year"_s, u"2026"_s}},
                                  [](const Json &) { return new QWidget; })};
        };
        auto *page = new ReportPage(m_rig->data(), u"تقرير"_s, reportPath, builder);
        m_rig->open(page);
        QTRY_COMPARE(page->items().size(), 1);
        auto *fetch = qobject_cast<JsonFetch *>(page->items().first());
        QVERIFY(fetch);
        QTRY_VERIFY(fetch->failed());
        // From here on the chart would load, so a section that asked again would stop being
        // failed.
        chart.reply(FixtureReply::json(j("{'ok':true}")));
        QSignalSpy built(page, &ReportPage::itemsBuilt);
        page->refreshButton()->click();
        QVERIFY(built.wait(10000));
        QCOMPARE(requests().size(), 2);
        QVERIFY(m_rig->noRequestWithin(300, "GET", chartPath));
        QCOMPARE(m_rig->fx.server.requestsTo("GET", chartPath).size(), 1);
        // The builder makes another JsonFetch for the second answer, but the page keeps the first
        // one, and the extra one must not send a request of its own.
        QCOMPARE(page->items().first(), fetch);
        QVERIFY(fetch->failed());
    }

    void firstFailureShowsTheErrorWithoutHeader()
    {
        m_route->replies({FixtureReply::json(j("{'message':'غير متاح'}"), 500), FixtureReply::json(j(firstAnswer))});
        // Built by hand, since open() waits for a header and this first load does not produce one.
        auto *page = new ReportPage(m_rig->data(), u"الفواتير"_s, reportPath, invoicesItems);
        m_rig->open(page);
        QTRY_VERIFY(page->view()->errorState());
        QCOMPARE(page->view()->errorState()->text(), u"غير متاح"_s);
        QVERIFY(!page->header());
        // The error view already carries the server's message, so no alert repeats it.
        QVERIFY(m_alerts->isEmpty());
        // Retry takes the second reply of the route, and the header appears with that first good
        // answer.
        page->view()->errorState()->retryButton()->click();
        QTRY_VERIFY(page->header());
        QCOMPARE(page->header()->title(), u"الفواتير"_s);
        QCOMPARE(page->refreshButton()->toolTip(), u"تحديث"_s);
        QVERIFY(filterBar(page));
    }

    // Items with a key keep their slot when an item before them comes and goes.
    void keyedItemsKeepTheirSlot()
    {
        m_route->replies({FixtureReply::json(j("{'data':{'extra':true}}")), FixtureReply::json(j("{'data':{}}")),
                          FixtureReply::json(j("{'data':{'extra':true}}"))});
        auto builder = [](QWidget *, const Json &json, const ReportQuery &query) -> QList<QWidget *> {
            QList<QWidget *> items;
            if (json.contains("extra"))
                items << new ReportFilterBar({{.key = u"a"_s, .label = u"أ"_s}}, query);
            auto *keyed = new ReportFilterBar({{.key = u"b"_s, .label = u"ب"_s}}, query);
            // Both bars have the same type. Without a key, the second one moving from place 1 to
            // place 0 could be taken for the bar that was there before.
            ReportPage::setSlotKey(keyed, u"b"_s);
            items << keyed;
            return items;
        };
        auto *page = new ReportPage(m_rig->data(), u"تقرير"_s, reportPath, builder);
        m_rig->open(page);
        QTRY_COMPARE(page->items().size(), 2);
        auto *keyed = qobject_cast<ReportFilterBar *>(page->items().at(1));
        // The typed text shows that the widget itself survives, not a new one built like it.
        test_support::typeText(keyed->textInput(u"b"_s), u"محفوظ"_s);
        // The second answer lacks 'extra' and gives one item, the third has it again and gives
        // two. The keyed bar comes last both times.
        for (int size : {1, 2}) {
            QSignalSpy built(page, &ReportPage::itemsBuilt);
            page->refreshButton()->click();
            QVERIFY(built.wait(10000));
            QCOMPARE(page->items().size(), size);
            QCOMPARE(page->items().last(), keyed);
            QCOMPARE(keyed->textInput(u"b"_s)->text(), u"محفوظ"_s);
        }
    }

    void looksRightToLeft()
    {
        ReportPage *page = open();
        test_support::typeText(filterBar(page)->textInput(u"invoice_number"_s), u"A-1"_s);
        QVERIFY(m_rig->settle());
        const QImage image = test_support::screenshot(m_rig->root.get(), u"report-frame"_s);
        VERIFY_NOTHING_CUT(m_rig->root.get());
        QVERIFY(!image.isNull());
        // Right to left: the filter bar's first field sits at the right.
        ReportFilterBar *bar = filterBar(page);
        // mapTo() gives the left edge of the field, so a value beyond the middle puts the whole
        // field in the right half.
        QVERIFY(bar->textInput(u"invoice_number"_s)->mapTo(bar, QPoint()).x() > bar->width() / 2);
    }

private:
    // Opens the invoices report, with an initial query if one is given, and waits up to 10 seconds
    // for the header. On a timeout it warns and still returns the page, because QVERIFY cannot be
    // used in a function that returns a value; the caller's own checks then fail.
    ReportPage *open(Query initial = {})
    {
        auto *page = new ReportPage(m_rig->data(), u"الفواتير"_s, reportPath, invoicesItems, {}, std::move(initial));
        m_rig->open(page);
        if (!QTest::qWaitFor([page] { return page->header() != nullptr; }, 10000))
            qWarning("the report did not load");
        return page;
    }

    // Takes a new list from the server on each call, so a count stored earlier does not grow by
    // itself.
    QList<FixtureRequest> requests() const { return m_rig->fx.server.requestsTo("GET", reportPath); }

    // Returns the first filter bar among the items, or null if there is none.
    static ReportFilterBar *filterBar(ReportPage *page)
    {
        for (QWidget *item : page->items()) {
            if (auto *bar = qobject_cast<ReportFilterBar *>(item))
                return bar;
        }
        return nullptr;
    }

    // Call it again after each reload instead of keeping the pointer, because a new answer
    // replaces the table.
    static ServerTable *serverTable(ReportPage *page)
    {
        for (QWidget *item : page->items()) {
            if (auto *table = qobject_cast<ServerTable *>(item))
                return table;
        }
        return nullptr;
    }

    std::unique_ptr<test_support::ScreenRig> m_rig;
    // Both pointers below refer to objects reached through m_rig and are valid from init() until
    // cleanup() resets it.
    AlertLog *m_alerts = nullptr;
    FixtureRoute *m_route = nullptr;
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestReportPage)
#include "test_report_page.moc"
