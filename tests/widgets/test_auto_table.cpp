/*
 * These Qt tests cover a table that works out its own columns from JSON rows. JSON text is parsed
 * into a Paged, an AutoTable is built from it, and the checks read the ZvTable inside. The first
 * tests call the static steps (key choice, headings, cell text) on data rows, and the later ones
 * build whole tables and feed them new answers. Two tests put the table in a scrolling page over a
 * fixture server: routes are set before the view is shown, the settled signal is awaited, and only
 * then are widgets looked up and measured.
 */
#include <QScrollBar>
#include <QScrollArea>
#include <QtTest>

#include "await_task.h"
#include "json_text.h"
#include "models/text_format.h"
#include "panel_fixture.h"
#include "widget_rig.h"
#include "look_check.h"
#include "screenshots.h"
#include "models/paged.h"
#include "widgets/frames/api_view.h"
#include "widgets/tables/auto_table.h"
#include "widgets/controls/elided_label.h"
#include "widgets/widgets.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::j;

namespace {

// JSON written with single quotes, which keeps the tables readable.
QList<Json> rowsOf(const char *text)
{
    return Paged::from(j(text)).rows;
}

QString cellText(const ZvTable *table, int row, int column)
{
    return table->cellText(row, column);
}

// A list answer of `count` rows: id, name, status, price, a date-time.
Json listAnswer(int count, const std::string &renamed = {})
{
    Json rows = Json::array();
    for (int i = 0; i < count; ++i) {
        std::string name = "صنف رقم " + std::to_string(i);
        // Rows 0, 6, 12 and so on get a name long enough to wrap, so the row heights in the page
        // are not all equal.
        if (i % 6 == 0)
            name += " بوصف أطول يلتف على سطرين في عمود الاسم من الجدول العام";
        // Row 7 is not a multiple of 6, so without a new name it keeps the short one that the
        // reload test expects. An empty `renamed` makes two calls with the same count give equal
        // answers.
        if (i == 7 && !renamed.empty())
            name = renamed;
        // The password is there to be left out of the columns. The price runs from 12.5 to 101.5
        // and starts again at row 90.
        rows.push_back({{"id", i + 1},
                        {"name", name},
                        {"status", i % 3 ? "active" : "pending"},
                        {"price", 12.5 + i % 90},
                        {"created_at", "2024-05-01T10:20:30.000000Z"},
                        {"password", "never shown"}});
    }
    // The outer "data" is the envelope and the inner one holds the rows. Page 1 of 1 makes this
    // the whole list.
    return {{"data", {{"data", rows}, {"current_page", 1}, {"last_page", 1}}}};
}

} // namespace

// Each slot builds its own fixture or table, so no state passes between tests. A slot ending in
// _data fills the rows that the slot of the same name fetches.
class TestAutoTable : public QObject {
    Q_OBJECT
private:
    // The generic table as a stand-in page holds it: in a scrolling page, fed by
    // a server-backed view that updates it with every later answer.
    struct StandIn {
        // The view owns the widget tree. The two raw pointers stay null until a test finds the
        // widgets after the first answer, and they are good only while the view lives.
        std::unique_ptr<ApiView> view;
        QScrollArea *scroll = nullptr;
        AutoTable *table = nullptr;
    };
    // The view is built over *fx.data, so callers declare the fixture before the page, which makes
    // it outlive the page.
    StandIn standIn(PanelFixture &fx, const QString &path)
    {
        StandIn page;
        page.view = std::make_unique<ApiView>(
            *fx.data, ApiView::Config{.path = path,
                                      .build = [](const Json &content, ApiView &) -> QWidget * {
                                          auto *scroll = new QScrollArea;
                                          // The holder follows the width of the viewport, so the
                                          // table is laid out to the page and not to its own size
                                          // hint.
                                          scroll->setWidgetResizable(true);
                                          scroll->setFrameShape(QFrame::NoFrame);
                                          auto *holder = new QWidget;
                                          auto *column = new QVBoxLayout(holder);
                                          column->setContentsMargins(24, 0, 24, 24);
                                          column->addWidget(new AutoTable(Paged::from(content)));
                                          // The stretch takes the spare height, which keeps a
                                          // short table at the top.
                                          column->addStretch(1);
                                          // QScrollArea wants the layout in place before
                                          // setWidget(), and it takes ownership of the holder.
                                          scroll->setWidget(holder);
                                          return scroll;
                                      },
                                      .update = [](QWidget *content, const Json &data) {
                                          // findChild() searches the whole tree, so it reaches the
                                          // table inside the holder. The same AutoTable gets the
                                          // new rows and the scroll area is not rebuilt, which is
                                          // what lets the scroll position survive a reload.
                                          content->findChild<AutoTable *>()->setPaged(Paged::from(data));
                                      }});
        page.view->resize(1280, 800);
        page.view->show();
        return page;
    }

private slots:
    // When this check fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void choosesKeys_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("secrets are hidden") << QByteArray("[{'id':5,'name':'x','password':'p','is_active':true}]")
                                            << QStringList{u"id"_s, u"name"_s, u"is_active"_s};
        // All the values are 1, so the keys can only be told apart by name. Eight of the nine are
        // hidden and `code` is left.
        QTest::newRow("every hidden key")
            << QByteArray("[{'password':1,'remember_token':1,'updated_at':1,'deleted_at':1,'fcm_token':1,"
                          "'token':1,'guard_name':1,'pivot':1,'code':1}]")
            << QStringList{u"code"_s};
        QTest::newRow("id goes first") << QByteArray("[{'name':'a','id':1}]") << QStringList{u"id"_s, u"name"_s};
        // `a` and `b` hold only objects or lists in the rows that have them, so one scalar `c` in
        // the first row is the only column.
        QTest::newRow("objects and lists give no column")
            << QByteArray("[{'a':{},'b':[1],'c':1},{'a':{'x':1},'b':[]},{'a':{}},{'a':{}},{'a':{}}]")
            << QStringList{u"c"_s};
        QTest::newRow("null counts as scalar") << QByteArray("[{'note':null}]") << QStringList{u"note"_s};
        // Keys are gathered from the first five rows, so `late` in the sixth comes too late.
        QTest::newRow("a key of the sixth row only is not seen")
            << QByteArray("[{'a':1},{'a':1},{'a':1},{'a':1},{'a':1},{'late':3}]") << QStringList{u"a"_s};
        // Order follows first sight: `b` stands before `a` in the second row, but `a` was already
        // met in the first. `c` is an object and drops out.
        QTest::newRow("keys of later rows in order")
            << QByteArray("[{'a':1},{'b':1,'a':2},{'c':{},'d':'x'}]") << QStringList{u"a"_s, u"b"_s, u"d"_s};
        // `id` stands seventh here and still moves to the front. It does not use up one of the
        // seven other places, so `k7` after it fits and `k8` onwards are dropped.
        QTest::newRow("id and the first seven others")
            << QByteArray("[{'k1':1,'k2':1,'k3':1,'k4':1,'k5':1,'k6':1,'id':9,'k7':1,'k8':1,'k9':1,'k10':1,'k11':1,"
                          "'k12':1}]")
            << QStringList{u"id"_s, u"k1"_s, u"k2"_s, u"k3"_s, u"k4"_s, u"k5"_s, u"k6"_s, u"k7"_s};
        // Without `id` the limit stays at seven; its place does not go to `k8`.
        QTest::newRow("seven others without id")
            << QByteArray("[{'k1':1,'k2':1,'k3':1,'k4':1,'k5':1,'k6':1,'k7':1,'k8':1,'k9':1}]")
            << QStringList{u"k1"_s, u"k2"_s, u"k3"_s, u"k4"_s, u"k5"_s, u"k6"_s, u"k7"_s};
    }

    void choosesKeys()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QStringList, expected);
        // The lists are compared in order, so a right set of keys in the wrong order fails too.
        QCOMPARE(AutoTable::chooseKeys(rowsOf(rows.constData())), expected);
    }

    void headsColumns_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("id") << u"id"_s << u"الرقم"_s;
        QTest::newRow("number shares the id heading") << u"number"_s << u"الرقم"_s;
        QTest::newRow("is_active") << u"is_active"_s << u"مفعّل"_s;
        QTest::newRow("created_at") << u"created_at"_s << u"تاريخ الإنشاء"_s;
        QTest::newRow("company") << u"company"_s << u"الشركة"_s;
        // A key with no heading of its own is shown as it is, with spaces for underscores.
        QTest::newRow("unknown key with underscores") << u"unit_price"_s << u"unit price"_s;
    }

    void headsColumns()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(AutoTable::heading(key), expected);
    }

    void formatsCells_data()
    {
        // The value is JSON text, so the quotes decide the type: 5 is a number and '5' a string.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << QByteArray("null") << u"—"_s;
        QTest::newRow("true") << QByteArray("true") << u"نعم"_s;
        QTest::newRow("false") << QByteArray("false") << u"لا"_s;
        // Rounded to two decimals and grouped by thousands: 1234.567 becomes 1,234.57.
        QTest::newRow("money") << QByteArray("1234.567") << u"1,234.57"_s;
        QTest::newRow("integer") << QByteArray("5") << u"5"_s;
        QTest::newRow("date-time") << QByteArray("'2024-05-01T10:20:30Z'") << u"2024-05-01 10:20"_s;
        // Seconds and fractions are cut off, and the hour stays as sent.
        QTest::newRow("date-time with micros") << QByteArray("'2024-05-01T10:20:30.000000Z'") << u"2024-05-01 10:20"_s;
        QTest::newRow("date only") << QByteArray("'2024-05-01'") << u"2024-05-01"_s;
        // At 26 letters this is longer than a date-time, so length alone must not make a text a
        // date.
        QTest::newRow("long text without T") << QByteArray("'abcdefghijklmnopqrstuvwxyz'")
                                             << u"abcdefghijklmnopqrstuvwxyz"_s;
        QTest::newRow("numeric text stays text") << QByteArray("'1234.5'") << u"1234.5"_s;
    }

    void formatsCells()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        QCOMPARE(AutoTable::scalar(j(value.constData())), expected);
    }

    void buildsColumnsFromTheRows()
    {
        // `total` is a number in the first row and a string in the second, to show how a mixed
        // column behaves.
        const Paged paged =
            Paged::from(j("[{'id':5,'name':'<b>x</b>','password':'p','is_active':true,'total':12.5},"
                          "{'id':6,'name':'y','is_active':false,'total':'3'}]"));
        AutoTable table(paged);
        const ZvTable *zv = table.table();
        QCOMPARE(zv->columns().size(), 4);
        QStringList labels;
        for (const ZvColumn &column : zv->columns())
            labels << column.label;
        QCOMPARE(labels, (QStringList{u"الرقم"_s, u"الاسم"_s, u"مفعّل"_s, u"الإجمالي"_s}));
        QCOMPARE(zv->columns()[0].flex, 1);
        // The id holds numbers, yet its column does not count as numeric; `total` does, in spite
        // of the string in its second row.
        QVERIFY(!zv->columns()[0].numeric);
        QCOMPARE(zv->columns()[1].flex, 2);
        QVERIFY(!zv->columns()[2].numeric);
        QVERIFY(zv->columns()[3].numeric);
        QCOMPARE(zv->lineCount(), 2);
        // Numbers come wrapped by ltr(). The wrapping goes by the value and not the column: the
        // string '3' under `total` comes back bare below.
        QCOMPARE(cellText(zv, 0, 0), text_format::ltr(u"5"_s));
        // Markup in a value stays literal text.
        QCOMPARE(cellText(zv, 0, 1), u"<b>x</b>"_s);
        QCOMPARE(cellText(zv, 0, 2), u"نعم"_s);
        QCOMPARE(cellText(zv, 0, 3), text_format::ltr(u"12.5"_s));
        QCOMPARE(cellText(zv, 1, 2), u"لا"_s);
        QCOMPARE(cellText(zv, 1, 3), u"3"_s);
    }

    void showsAllRows()
    {
        // Twelve rows are more than the five read for keys, so that limit must not cut the lines.
        Json rows = Json::array();
        for (int i = 0; i < 12; ++i)
            rows.push_back({{"id", i}});
        AutoTable table(Paged::from(rows));
        QCOMPARE(table.table()->lineCount(), 12);
    }

    // Cells are text the table draws: no widget per cell.
    void drawsItsCells()
    {
        AutoTable table(Paged::from(j("[{'id':5,'name':'x'}]")));
        QVERIFY(table.table()->columns()[1].text);
        QVERIFY(!table.table()->cell(0, 1));
        QCOMPARE(cellText(table.table(), 0, 1), u"x"_s);
    }

    // An answer of the same shape keeps the columns, and equal rows the lines;
    // another shape brings new columns.
    void sameShapeKeepsTheColumns()
    {
        const Paged paged = Paged::from(j("[{'id':5,'name':'x','total':1.5},{'id':6,'name':'y','total':2}]"));
        AutoTable table(paged);
        // A QPointer turns null when its widget is destroyed, so it tells a kept widget from a
        // replaced one without dangling.
        QPointer<QWidget> header = table.table()->header();
        QPointer<QWidget> line = table.table()->line(1);
        table.setPaged(Paged::from(j("[{'id':5,'name':'x','total':1.5},{'id':6,'name':'y','total':2}]")));
        // Deletions put off with deleteLater() wait for the event loop, which this test does not
        // return to. Sending them by hand makes a replaced widget really go before the pointers
        // are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(header && line);
        QCOMPARE(table.table()->header(), header.data());
        QCOMPARE(table.table()->line(1), line.data());

        // The keys are the same, but `total` is now a string. That turns the column from numeric
        // to text, which counts as another shape.
        table.setPaged(Paged::from(j("[{'id':5,'name':'x','total':'1.5'}]")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!header);
        QVERIFY(!table.table()->columns()[2].numeric);
        QCOMPARE(cellText(table.table(), 0, 2), u"1.5"_s);
    }

    // Over the fixture server, a saved change reloads the view: equal rows keep
    // every line and the scroll position, a renamed row shows its new name with
    // the view where it was.
    void aReloadKeepsTheRowsInView_data()
    {
        QTest::addColumn<QString>("renamed");
        QTest::newRow("equal rows") << QString();
        QTest::newRow("a row renamed") << u"اسم جديد"_s;
    }
    void aReloadKeepsTheRowsInView()
    {
        QFETCH(QString, renamed);
        PanelFixture fx;
        QVERIFY(fx.start());
        // The replies are used in order: the first load gets the plain rows and the reload gets
        // the second list.
        fx.server.route("GET", u"/admin/logs"_s)
            .replies({FixtureReply::json(listAnswer(3000)), FixtureReply::json(listAnswer(3000, renamed.toStdString()))});
        fx.server.route("POST", u"/admin/logs"_s).reply(FixtureReply::json(j("{}")));
        StandIn page = standIn(fx, u"/admin/logs"_s);
        QSignalSpy settled(page.view.get(), &ApiView::settled);
        QVERIFY(settled.wait(10000));
        page.scroll = page.view->findChild<QScrollArea *>();
        page.table = page.view->findChild<AutoTable *>();
        QVERIFY(page.scroll && page.table);
        // Pending layout work has to run first, or the line positions read below would be out of
        // date.
        QCoreApplication::processEvents();
        ZvTable *table = page.table->table();
        QScrollBar *bar = page.scroll->verticalScrollBar();
        // Row 7 at the top of the view.
        bar->setValue(table->line(7)->mapTo(page.scroll->widget(), QPoint(0, 0)).y());
        QCoreApplication::processEvents();
        // Read back from the bar, because setValue() clamps to the range.
        const int value = bar->value();
        QCOMPARE(table->rowAt(table->mapFrom(page.scroll->viewport(), QPoint(100, 1))), 7);
        // Row 8 is the same in both answers, so its line shows what happens to rows that did not
        // change.
        QPointer<QWidget> line = table->line(8);

        test_support::awaitTask(fx.data->submit(u"POST"_s, u"/admin/logs"_s, u"حفظ"_s, j("{'x':1}")));
        QVERIFY(settled.wait(10000));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(bar->value(), value);
        QCOMPARE(table->rowAt(table->mapFrom(page.scroll->viewport(), QPoint(100, 1))), 7);
        // With equal rows the line survives. After the rename it is gone although its own row is
        // equal, so a line pointer must not be kept over an update.
        QCOMPARE(bool(line), renamed.isEmpty());
        QCOMPARE(cellText(table, 7, 1), renamed.isEmpty() ? u"صنف رقم 7"_s : renamed);
        // Only a small part of the 3,000 lines exists as widgets; lineCount() counts rows,
        // builtLineCount() the lines built.
        QVERIFY(table->builtLineCount() < 60);
    }

    // 5,000 rows at the top and in the middle: the look of the table, every cell
    // in line with its heading.
    void rendersFiveThousandRows()
    {
        PanelFixture fx;
        QVERIFY(fx.start());
        fx.server.route("GET", u"/admin/logs"_s).reply(FixtureReply::json(listAnswer(5000)));
        StandIn page = standIn(fx, u"/admin/logs"_s);
        QSignalSpy settled(page.view.get(), &ApiView::settled);
        QVERIFY(settled.wait(10000));
        page.scroll = page.view->findChild<QScrollArea *>();
        ZvTable *table = page.view->findChild<AutoTable *>()->table();
        QCoreApplication::processEvents();
        for (const char *where : {"top", "middle"}) {
            // The view compares the characters; comparing the two char pointers would compare
            // addresses.
            if (QByteArrayView(where) == "middle") {
                page.scroll->verticalScrollBar()->setValue(page.scroll->verticalScrollBar()->maximum() / 2);
                QCoreApplication::processEvents();
            }
            const QImage shot = test_support::screenshot(page.view.get(), u"auto_table_5000_"_s + QLatin1String(where));
            VERIFY_NOTHING_CUT(page.view.get());
            QVERIFY(!shot.isNull());
            // rowAt() can give a negative number where there is no row, so the result is checked
            // before it is used as an index.
            const int first = table->rowAt(table->mapFrom(page.scroll->viewport(), QPoint(100, 60)));
            QVERIFY(first >= 0);
            for (int row = first; row < first + 5; ++row) {
                for (int column = 0; column < table->columns().size(); ++column) {
                    const QRect heading(table->headerCell(column)->mapTo(table, QPoint(0, 0)),
                                        table->headerCell(column)->size());
                    // cellRect() is relative to its line, so the cell goes through the line into
                    // table coordinates, where the heading already is.
                    const QRect cell = table->cellRect(row, column);
                    const QRect drawn(table->line(row)->mapTo(table, cell.topLeft()), cell.size());
                    // Right to left: text at the right edge of its column, figures at the left.
                    if (table->columns()[column].numeric)
                        QCOMPARE(drawn.left(), heading.left());
                    else
                        QCOMPARE(drawn.right(), heading.right());
                }
            }
        }
        QCOMPARE(table->lineCount(), 5000);
        QVERIFY(table->builtLineCount() < 100);
    }

    void emptyRowsShowTheEmptyText()
    {
        // A "data" that is not a list gives no rows, and without rows there are no columns, only
        // the label.
        AutoTable table(Paged::from(j("{'data':'not a list'}")));
        QVERIFY(table.table()->columns().isEmpty());
        QCOMPARE(table.table()->lineCount(), 0);
        QVERIFY(table.table()->emptyLabel());
        QCOMPARE(table.table()->emptyLabel()->text(), u"لا توجد بيانات"_s);
    }
};

// Supplies main() with the application object that widgets need. The moc include must follow
// because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestAutoTable)
#include "test_auto_table.moc"
