/*
 * Checks the editor of document lines from its plain functions up to its widgets and its file
 * import. The functions that build the payload, list units, apply a picked product and read an
 * import answer run on compact JSON without any widget. The widget tests hand the editor a list
 * that it edits in place, so they act on a row and then read the result from that same list; the
 * list is declared first to outlive the editor. The import tests use a services rig with a fixture
 * server, and each ends with either the imported lines, one alert, or no request at all.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QPushButton>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "screen_rig.h"
#include "typing.h"
#include "platform/app_assets.h"
#include "screens/inventory/lines_editor.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/elided_label.h"
#include "widgets/forms/product_field.h"
#include "widgets/overlays/overlay_layer.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace inventory;
using test_support::awaitTask;

namespace {

// Lines from a compact description: [{"product": ..., "unit", "qty", "cost"}].
QList<DocLine> linesOf(const Json &description)
{
    QList<DocLine> lines;
    for (const Json &item : description) {
        DocLine line;
        // A missing product becomes a null value, which is how a line without a chosen product
        // looks to the code under test.
        line.product = item.value("product", Json());
        line.unitCode = QString::fromStdString(item.value("unit", std::string()));
        // The fallback is a std::string, so the descriptions must write quantities and costs as
        // quoted text; a bare number would not convert.
        line.qty = QString::fromStdString(item.value("qty", std::string()));
        line.cost = QString::fromStdString(item.value("cost", std::string()));
        lines << line;
    }
    return lines;
}

// The three products differ on purpose. The first has a numeric id and cost and a second unit, the
// second has its id and cost as text and no units list, and the third has neither a base unit nor
// a cost.
QList<Json> products()
{
    return {j("{'id':1,'name':'سكر','product_code':'SG','base_unit_code':'KG','cost_price':12.5,"
              "'units':[{'unit_code':'KG','is_base':true},{'unit_code':'BAG','is_base':0}]}"),
            j("{'id':'2','name':'زيت','product_code':'OL','base_unit_code':'L','cost_price':'30'}"),
            j("{'id':3,'name':'أرز','product_code':'RC'}")};
}

} // namespace

// Only the import tests need a server, so each of them builds its own rig and there is no per-test
// setup.
class TestLinesEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test_support::prepareScreens(); }

    void linesPayloadKeepsLinesWithProductAndQuantity_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("withCost");
        QTest::addColumn<QByteArray>("expected");
        // Ids keep the JSON type they arrived with, so 4 stays a number and '9' stays text. A
        // quantity of '0' is not blank and its line is kept.
        QTest::newRow("ids as received, quantity trimmed")
            << QByteArray("[{'product':{'id':4},'unit':'KG','qty':' 5 '},{'product':{'id':'9'},'qty':'0'}]") << false
            << QByteArray("{'product_id':[4,'9'],'unit_code':['KG',''],'entered_qty':['5','0']}");
        // The lists are parallel: position n in each belongs to the same line, so a skipped line
        // must be missing from all of them. A lone point is not blank and goes through for the
        // server to judge.
        QTest::newRow("no product or a blank quantity: left out")
            << QByteArray("[{'qty':'3'},{'product':{'id':4},'qty':'  '},{'product':{'id':5},'qty':'.'}]") << false
            << QByteArray("{'product_id':[5],'unit_code':[''],'entered_qty':['.']}");
        // A blank cost becomes '0' rather than an empty text, while a blank unit stays empty.
        QTest::newRow("with cost: trimmed, 0 when blank")
            << QByteArray("[{'product':{'id':4},'qty':'2','cost':' 7.5'},{'product':{'id':5},'qty':'1','cost':' '}]")
            << true
            << QByteArray("{'product_id':[4,5],'unit_code':['',''],'entered_qty':['2','1'],'unit_cost':['7.5','0']}");
        // The keys stay present with empty lists, and unit_cost appears because costs were asked
        // for.
        QTest::newRow("nothing kept: empty lists") << QByteArray("[{}]") << true
                                                   << QByteArray("{'product_id':[],'unit_code':[],'entered_qty':[],'unit_cost':[]}");
    }

    void linesPayloadKeepsLinesWithProductAndQuantity()
    {
        QFETCH(QByteArray, lines);
        QFETCH(bool, withCost);
        QFETCH(QByteArray, expected);
        const Json body = lines_editor::linesPayload(linesOf(j(lines.constData())), withCost);
        // Comparing the dumped texts makes a number differ from the same digits as text, which
        // matters for the ids.
        QCOMPARE(QString::fromStdString(body.dump()), QString::fromStdString(j(expected.constData()).dump()));
    }

    // The base unit comes from base_unit_code, never from the units list, and opens the result.
    void unitsOfAProduct_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<QStringList>("units");
        QTest::newRow("base first, then the others in order")
            << QByteArray("{'base_unit_code':'KG','units':[{'unit_code':'BAG'},{'unit_code':'BOX','is_base':false}]}")
            << QStringList{u"KG"_s, u"BAG"_s, u"BOX"_s};
        // G, T and LB are flagged as base in three spellings, so they are skipped and KG alone
        // stands for the base. The text '0' means not base, so BAG stays.
        QTest::newRow("is_base true, 1 and '1' are the base")
            << QByteArray("{'base_unit_code':'KG','units':[{'unit_code':'G','is_base':true},{'unit_code':'T','is_base':1},"
                          "{'unit_code':'LB','is_base':'1'},{'unit_code':'BAG','is_base':'0'}]}")
            << QStringList{u"KG"_s, u"BAG"_s};
        // KG is not flagged here and is dropped only because it repeats the base unit already in
        // the list.
        QTest::newRow("repeats keep the first")
            << QByteArray("{'base_unit_code':'KG','units':[{'unit_code':'KG','is_base':0},{'unit_code':'BAG'},{'unit_code':'BAG'}]}")
            << QStringList{u"KG"_s, u"BAG"_s};
        // An entry without a code and one that is not even an object are both passed over without
        // stopping the rest.
        QTest::newRow("numeric codes as text, empty ones out")
            << QByteArray("{'base_unit_code':5,'units':[{'unit_code':12},{},'x']}") << QStringList{u"5"_s, u"12"_s};
        QTest::newRow("no product") << QByteArray("null") << QStringList{};
        QTest::newRow("units not a list") << QByteArray("{'base_unit_code':'KG','units':'BAG'}") << QStringList{u"KG"_s};
    }

    void unitsOfAProduct()
    {
        QFETCH(QByteArray, product);
        QFETCH(QStringList, units);
        QCOMPARE(lines_editor::_unitsOf(j(product.constData())), units);
    }

    // Picking replaces the product and its unit each time but writes the cost only while it is
    // empty, so a cost already in the line survives a change of product.
    void pickSetsUnitAndFillsAnEmptyCost()
    {
        DocLine line;
        lines_editor::_pick(line, products()[0], true);
        QCOMPARE(line.unitCode, u"KG"_s);
        QCOMPARE(line.cost, u"12.5"_s);
        lines_editor::_pick(line, products()[1], true);
        QCOMPARE(line.product["id"], Json("2"));
        QCOMPARE(line.unitCode, u"L"_s);
        // The second product costs 30, yet the 12.5 from the first pick stays because the cost was
        // no longer empty.
        QCOMPARE(line.cost, u"12.5"_s);
        DocLine plain;
        // A product without a base unit leaves the unit empty. With the last argument false no
        // cost is to be filled.
        lines_editor::_pick(plain, products()[2], false);
        QCOMPARE(plain.unitCode, QString());
        QCOMPARE(plain.cost, QString());
    }

    // Expected lines are written as [product id, unit, quantity, cost]. An empty message means
    // there is nothing to report.
    void importMapsRowsOntoTheProducts_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("lines");   // [product id, unit, qty, cost]
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("message");
        // The first row shows the number clean-up, '3.50' to '3.5' and 9 to '9'. The second has no
        // unit, so it takes L from its product, but its cost stays empty although the product has
        // one. In the third, qty is null, so entered_qty supplies the 2, and its product has no
        // base unit to fall back on.
        QTest::newRow("inside data: unit fallback, qty else entered_qty")
            << QByteArray("{'data':{'lines':[{'product_id':1,'unit_code':'BAG','qty':'3.50','unit_cost':9},"
                          "{'product_id':'2','entered_qty':4},{'product_id':3,'unit_code':'','qty':null,'entered_qty':'2'}]}}")
            << QByteArray("[[1,'BAG','3.5','9'],['2','L','4',''],[3,'','2','']]") << QStringList{} << QString();
        // Three rows are unknown but only two ids are named: 77 and '77' are the same product,
        // listed once, while the count is per row. The known row with quantity 'abc' is kept with
        // an empty quantity, so the user can fill it in.
        QTest::newRow("without data, unknown products reported with their ids")
            << QByteArray("{'lines':[{'product_id':77,'qty':1},{'product_id':1,'qty':'abc'},{'product_id':'77','qty':2},"
                          "{'product_id':88,'qty':1}]}")
            << QByteArray("[[1,'KG','','']]") << QStringList{}
            << u"لم يُضف 3 من أسطر الملف لأن أصنافها ليست في قائمة الأصناف: 77، 88"_s;
        // All seven errors are kept in rowErrors; only the message stops after five. A missing row
        // number or text leaves its place empty, which is why two spaces follow the error of row
        // 4.
        QTest::newRow("row errors, missing parts empty; five shown of seven")
            << QByteArray("{'data':{'rowErrors':[{'row':2,'message':'كمية غير صالحة'},{'message':'صنف مفقود'},{'row':'4'},"
                          "{'row':5,'message':'e5'},{'row':6,'message':'e6'},{'row':7,'message':'e7'},{'row':8,'message':'e8'}]}}")
            << QByteArray("[]")
            << QStringList{u"سطر 2: كمية غير صالحة"_s, u"سطر : صنف مفقود"_s, u"سطر 4: "_s, u"سطر 5: e5"_s,
                           u"سطر 6: e6"_s, u"سطر 7: e7"_s, u"سطر 8: e8"_s}
            << u"سطر 2: كمية غير صالحة — سطر : صنف مفقود — سطر 4:  — سطر 5: e5 — سطر 6: e6"_s;
        QTest::newRow("no lines, data not an object") << QByteArray("{'data':[1,2]}") << QByteArray("[]")
                                                       << QStringList{} << QString();
        // Parts of the wrong type count as absent, so the result is empty and no error is raised.
        QTest::newRow("lines not a list") << QByteArray("{'data':{'lines':'x','rowErrors':{}}}") << QByteArray("[]")
                                          << QStringList{} << QString();
    }

    void importMapsRowsOntoTheProducts()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, errors);
        QFETCH(QString, message);
        const ImportedLines imported = lines_editor::readImport(j(answer.constData()), products());
        const Json expected = j(lines.constData());
        // A failed QCOMPARE returns from the test, so this check also keeps the indexing below in
        // range.
        QCOMPARE(imported.lines.size(), qsizetype(expected.size()));
        for (std::size_t index = 0; index < expected.size(); ++index) {
            const DocLine &line = imported.lines[qsizetype(index)];
            // The id is the one in the products list, with its own type, because the line takes
            // the whole product and not just the id from the file.
            QCOMPARE(line.product["id"], expected[index][0]);
            QCOMPARE(line.unitCode, QString::fromStdString(expected[index][1].get<std::string>()));
            QCOMPARE(line.qty, QString::fromStdString(expected[index][2].get<std::string>()));
            QCOMPARE(line.cost, QString::fromStdString(expected[index][3].get<std::string>()));
        }
        QCOMPARE(imported.rowErrors, errors);
        QCOMPARE(lines_editor::importMessage(imported), message);
    }

    // When both kinds of problem exist, the skipped rows come before the row errors, joined by the
    // same dash that separates the errors.
    void unknownRowsComeFirstInTheMessage()
    {
        ImportedLines imported;
        imported.unknownRows = 1;
        imported.unknownProducts = {u"9"_s};
        imported.rowErrors = {u"سطر 3: خطأ"_s};
        QCOMPARE(lines_editor::importMessage(imported),
                 u"لم يُضف 1 من أسطر الملف لأن أصنافها ليست في قائمة الأصناف: 9 — سطر 3: خطأ"_s);
    }

    // The editor never drops below one line: the remove button of a lone row is disabled, and
    // comes back as soon as a second line exists.
    void removeNeedsASecondLine()
    {
        QList<DocLine> lines{DocLine()};
        LinesEditor editor(lines, {.products = products()});
        editor.show();
        QVERIFY(!editor.row(0)->removeButton()->isEnabled());
        editor.addButton()->click();
        QCOMPARE(lines.size(), 2);
        QVERIFY(editor.row(0)->removeButton()->isEnabled());
        QVERIFY(editor.row(1)->removeButton()->isEnabled());
        editor.row(0)->removeButton()->click();
        QCOMPARE(lines.size(), 1);
        QVERIFY(!editor.row(0)->removeButton()->isEnabled());
        // A click on the disabled button must change nothing in the list.
        editor.row(0)->removeButton()->click();
        QCOMPARE(lines.size(), 1);
    }

    // Each row is bound to its line and not to its position, so removing the first line must move
    // the other rows up without mixing their contents.
    void rowsKeepTheirOwnLineAcrossRemovals()
    {
        QList<DocLine> lines = linesOf(j("[{'qty':'1'},{'qty':'2'},{'qty':'3'}]"));
        lines[1].product = products()[1];
        lines[1].unitCode = u"L"_s;
        lines[2].product = products()[0];
        lines[2].unitCode = u"BAG"_s;
        LinesEditor editor(lines, {.products = products(), .withCost = true});
        editor.resize(900, 400);
        editor.show();
        // QPointer turns null if the editor deletes the row, so a rebuilt row fails the comparison
        // below instead of leaving a dangling pointer.
        QPointer<LineRow> second = editor.row(1);
        QPointer<LineRow> third = editor.row(2);
        // Typed before the removal, so the 4 has to travel with the third line both in its widget
        // and in the list.
        test_support::typeText(third->costEdit(), u"4"_s);
        editor.row(0)->removeButton()->click();
        // The row count is awaited because the removed row need not disappear within the click.
        QTRY_COMPARE(editor.builtRowCount(), 2);
        // The rows below were moved, not refilled: same widgets, same texts.
        QCOMPARE(editor.row(0), second.data());
        QCOMPARE(editor.row(1), third.data());
        QCOMPARE(second->qtyEdit()->text(), u"2"_s);
        QCOMPARE(second->productField()->text(), u"زيت · OL"_s);
        QCOMPARE(third->unitBox()->currentText(), u"BAG"_s);
        QCOMPARE(third->costEdit()->text(), u"4"_s);
        // The former third line now sits at index 1.
        QCOMPARE(lines[1].cost, u"4"_s);
        // At index 1 the row starts exactly one row height from the top.
        QCOMPARE(third->y(), editor.rowHeight());
    }

    // Typing is filtered key by key: a refused character is dropped and the rest goes on, so "1,5"
    // becomes 15 and "-3" becomes 3.
    void quantityTakesDigitsAndPoint_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("digits and a point") << u"12.5"_s << u"12.5"_s;
        QTest::newRow("a point alone is sent for the server to judge") << u"."_s << u"."_s;
        QTest::newRow("letters refused") << u"abc"_s << QString();
        QTest::newRow("a comma refused") << u"1,5"_s << u"15"_s;
        QTest::newRow("a minus refused") << u"-3"_s << u"3"_s;
    }

    void quantityTakesDigitsAndPoint()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QList<DocLine> lines{DocLine()};
        LinesEditor editor(lines, {.products = products(), .withCost = true});
        editor.show();
        test_support::typeText(editor.row(0)->qtyEdit(), typed);
        // The cost field follows the same rule as the quantity, so one set of rows covers both.
        test_support::typeText(editor.row(0)->costEdit(), typed);
        QCOMPARE(lines[0].qty, kept);
        QCOMPARE(lines[0].cost, kept);
    }

    // Inserted text is judged as a whole, unlike typed keys: "1,5" is refused entirely and does
    // not turn into 15.
    void pastingRefusedTextLeavesTheQuantity()
    {
        QList<DocLine> lines{DocLine()};
        lines[0].qty = u"7"_s;
        LinesEditor editor(lines, {});
        editor.show();
        QLineEdit *qty = editor.row(0)->qtyEdit();
        for (const QString &pasted : {u"1,5"_s, u"abc"_s}) {
            // With everything selected an accepted insert would replace the 7, so the 7 surviving
            // shows that a refusal does not delete the selection either.
            qty->selectAll();
            qty->insert(pasted);
            QCOMPARE(qty->text(), u"7"_s);
        }
        QCOMPARE(lines[0].qty, u"7"_s);
    }

    // Follows one row from empty to filled, then checks that new stock figures and a new product
    // list reach it without replacing the widget.
    void choosingAProductFillsTheRow()
    {
        QList<DocLine> lines{DocLine()};
        // The available quantities are keyed by product id as text, even for product 1 whose own
        // id is a number, and a value may be text or a number.
        LinesEditor editor(lines, {.products = products(),
                                   .available = j("{'1':'14.5','2':3}"),
                                   .showAvailable = true,
                                   .withCost = true});
        editor.show();
        LineRow *row = editor.row(0);
        QCOMPARE(row->unitBox()->count(), 0);
        QCOMPARE(row->availableLabel()->text(), QString());
        row->productField()->setFocus();
        // The search text is the product code, not the name; the pick then takes the first product
        // shown.
        test_support::typeText(row->productField(), u"SG"_s);
        QTRY_VERIFY(row->productField()->popupOpen());
        row->productField()->pickShown(0);
        QCOMPARE(lines[0].product["id"], Json(1));
        QCOMPARE(lines[0].unitCode, u"KG"_s);
        QCOMPARE(row->unitBox()->count(), 2);
        QCOMPARE(row->unitBox()->currentText(), u"KG"_s);
        QCOMPARE(row->costEdit()->text(), u"12.5"_s);
        // The characters U+2066 and U+2069 isolate the number as left-to-right text, so its digits
        // and point keep their order inside the Arabic label.
        QCOMPARE(row->availableLabel()->text(), u"المتاح: \u206614.5\u2069"_s);

        // Index 1 is BAG, since the base unit KG comes first. Calling the signal acts as a user's
        // choice.
        row->unitBox()->activated(1);
        QCOMPARE(lines[0].unitCode, u"BAG"_s);

        // New answers update the row in place.
        editor.setAvailable(j("{'1':20}"), true);
        QCOMPARE(row->availableLabel()->text(), u"المتاح: \u206620\u2069"_s);
        // The same figures with false as the second argument blank the label, so having a value is
        // not enough to show it.
        editor.setAvailable(j("{'1':20}"), false);
        QCOMPARE(row->availableLabel()->text(), QString());
        // The new list no longer holds the chosen product. The row still shows it, and is still
        // the same widget, because the choice belongs to the line.
        editor.setProducts({products()[2]});
        QCOMPARE(row->productField()->text(), u"سكر · SG"_s);
        QCOMPARE(editor.row(0), row);
    }

    // The box cannot show a unit that the product does not list, so it has no selection, but
    // showing the row must not overwrite the stored unit.
    void aUnitNotOfTheProductStaysInTheLine()
    {
        QList<DocLine> lines{DocLine()};
        lines[0].product = products()[0];
        lines[0].unitCode = u"CRATE"_s;
        LinesEditor editor(lines, {.products = products()});
        editor.show();
        QCOMPARE(editor.row(0)->unitBox()->currentIndex(), -1);
        // Without a quantity the payload would leave the line out and there would be no unit to
        // compare.
        lines[0].qty = u"1"_s;
        QCOMPARE(lines_editor::linesPayload(lines, false)["unit_code"], j("['CRATE']"));
    }

    // With 500 lines, widgets are created just for the rows near the visible part, while the
    // editor is as tall as all of them together.
    void onlyTheRowsInViewAreBuilt()
    {
        QList<DocLine> lines;
        for (int index = 0; index < 500; ++index) {
            DocLine line;
            line.product = products()[index % 3];
            // The quantity equals the index, so the text of a row tells which line it shows.
            line.qty = QString::number(index);
            lines << line;
        }
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        // Created on the heap because QScrollArea::setWidget() takes ownership. The list is
        // declared before the scroll area and so outlives the editor.
        auto *editor = new LinesEditor(lines, {.products = products(), .withCost = true});
        scroll.setWidget(editor);
        scroll.resize(1000, 640);
        scroll.show();
        // What gets built depends on the visible area, which is settled only once the window is
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
        QTRY_VERIFY(editor->builtRowCount() > 0);
        QVERIFY2(editor->builtRowCount() < 60, qPrintable(QString::number(editor->builtRowCount())));
        // The full height gives the scroll bar its whole range, so rows that are not built yet can
        // still be reached.
        QVERIFY(editor->height() >= 500 * editor->rowHeight());
        scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
        // A built row is looked up by the id of its line, not by its index.
        QTRY_VERIFY(editor->builtRow(lines[499].id));
        QCOMPARE(editor->builtRow(lines[499].id)->qtyEdit()->text(), u"499"_s);
        // The limit is looser than before scrolling, yet far below 500, so a jump to the end must
        // not build the rows in between.
        QVERIFY(editor->builtRowCount() < 120);
    }

    void importUploadsFieldsThenTheFile()
    {
        ServicesRig rig;
        QVERIFY(rig.start());
        QTemporaryDir dir;
        const QString file = dir.filePath(u"lines.xlsx"_s);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("PK-sheet");
        // Closing flushes the buffered content to disk before the import reads the file.
        out.close();
        rig.fx.server.route("POST", u"/admin/inventory/receipts/import"_s)
            .reply(FixtureReply::json(j("{'data':{'lines':[{'product_id':2,'qty':5}],'rowErrors':[{'row':3,'message':'x'}]}}")));
        // Set before the import starts, since picking the file is its first step.
        rig.dialogs->answer(file);
        const auto imported = awaitTask(lines_editor::importLinesFromExcel(
            rig.root.get(), rig.services->fileDialogs(), rig.services->data().online(), j("{'company_id':12,'warehouse_id':'4'}"), u"/admin/inventory/receipts/import"_s, products()));
        QVERIFY(imported);
        QCOMPARE(imported->lines.size(), 1);
        // The answer names product 2 as a number while the list has '2' as text; they match, and
        // the line carries the id from the list.
        QCOMPARE(imported->lines[0].product["id"], Json("2"));
        QCOMPARE(imported->lines[0].qty, u"5"_s);
        QCOMPARE(rig.dialogs->calls()[0].extensions, (QStringList{u"xlsx"_s, u"xls"_s}));
        const FixtureRequest request = rig.fx.server.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        // The fields come before the file, in the order expected here. The number 12 and the text
        // '4' both arrive as plain text.
        QCOMPARE(request.partNames(), (QStringList{u"company_id"_s, u"warehouse_id"_s, u"file"_s}));
        QCOMPARE(request.part(u"company_id")->data, QByteArray("12"));
        QCOMPARE(request.part(u"warehouse_id")->data, QByteArray("4"));
        QCOMPARE(request.part(u"file")->data, QByteArray("PK-sheet"));
        // The import goes out without an idempotency key and leaves nothing pending, so it is not
        // handled as a queued write.
        QVERIFY(!request.hasHeader("Idempotency-Key"));
        QCOMPARE(rig.fx.data->pending(), 0);
    }

    // The kind separates a refused file, an error, from a missing connection, a warning. Field
    // errors are joined with a dash into one alert and replace the general message.
    void importFailuresAreReported_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        QTest::newRow("flashed error") << u"flash"_s << u"الملف لا يطابق القالب"_s << int(AlertKind::error);
        QTest::newRow("field errors joined") << u"fields"_s << u"الملف مطلوب — المخزن غير صالح"_s << int(AlertKind::error);
        QTest::newRow("refusal message") << u"message"_s << u"غير مسموح"_s << int(AlertKind::error);
        QTest::newRow("offline") << u"offline"_s << QString::fromUtf16(lines_editor::offlineImportMessage)
                                 << int(AlertKind::warning);
    }

    void importFailuresAreReported()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        QFETCH(int, kind);
        ServicesRig rig;
        QVERIFY(rig.start());
        // Attached to the same root widget that the import receives, and before it runs, so its
        // alert is recorded.
        AlertLog alerts(rig.root.get());
        QTemporaryDir dir;
        const QString file = dir.filePath(u"lines.xls"_s);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.close();
        auto &route = rig.fx.server.route("POST", u"/import"_s);
        // The flashed answer also carries a usable line. The error must win, so no lines come back
        // even though the status is a success.
        if (how == u"flash"_s)
            route.reply(FixtureReply::json(j("{'flash':{'error':'الملف لا يطابق القالب'},'data':{'lines':[{'product_id':1,'qty':1}]}}")));
        else if (how == u"fields"_s)
            route.reply(FixtureReply::json(j("{'message':'بيانات غير صالحة','errors':{'file':['الملف مطلوب'],'warehouse_id':['المخزن غير صالح']}}"), 422));
        else if (how == u"message"_s)
            route.reply(FixtureReply::json(j("{'message':'غير مسموح'}"), 403));
        else
            rig.fx.server.stop();
        rig.dialogs->answer(file);
        const auto imported = awaitTask(
            lines_editor::importLinesFromExcel(rig.root.get(), rig.services->fileDialogs(), rig.services->data().online(), Json::object(), u"/import"_s, products()));
        QVERIFY(!imported);
        // Exactly one alert: a failure must not be announced twice.
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts.last().message, message);
        QCOMPARE(int(alerts.last().kind), kind);
        // Holds for the offline case too: the import is dropped and not kept for later, so the
        // user has to start it again.
        QCOMPARE(rig.fx.data->pending(), 0);
    }

    // Cancelling the dialog gives the same empty result as a failure, but nothing has reached the
    // server.
    void cancelledPickSendsNothing()
    {
        ServicesRig rig;
        QVERIFY(rig.start());
        rig.dialogs->cancel();
        const auto imported =
            awaitTask(lines_editor::importLinesFromExcel(rig.root.get(), rig.services->fileDialogs(), rig.services->data().online(), Json::object(), u"/import"_s, products()));
        QVERIFY(!imported);
        // Counts requests to any path, so the import may not contact the server at all before a
        // file is chosen.
        QCOMPARE(rig.fx.server.requestCount(), 0);
    }
};

QTEST_MAIN(TestLinesEditor)
#include "test_lines_editor.moc"
