/*
 * Tests the product list and the product form of the inventory screens, from the low-stock rule up
 * to the exact bytes of queries and request bodies. The list tests load a canned answer, change
 * filters or press row buttons and then compare recorded requests, cells and alerts. The form
 * tests push a form over another page, edit its widgets, save, and compare the body sent, the
 * messages shown and the depth of the stack, which drops back to one when the form closes. Routes
 * must be registered before the page opens, and the offline tests stop the server only after the
 * page has loaded.
 */
#include <memory>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "models/text_format.h"
#include "screen_test.h"
#include "json_text.h"
#include "models/json_read.h"
#include "platform/app_assets.h"
#include "screens/inventory/product_form_page.h"
#include "screens/inventory/products_page.h"
#include "screenshots.h"
#include "test_files.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "typing.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/field_box.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_header.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/overlays/guarded.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;
using test_support::dumped;
using test_support::j;
using namespace inventory;
using test_support::ScreenRig;

namespace {

// The full set of permissions that init() starts the rig with; permissions() starts a second rig
// with smaller sets.
const QStringList everything{u"View-catalog"_s, u"Manage-catalog"_s, u"Export-inventory"_s};

// A list of three products: 5 under its minimum, 6 without quantities, 7 with an id that is no integer.
const char *listAnswer =
    "{'data':{'companyId':7,'canCost':true,"
    "'products':[{'id':5,'name':'أرز','product_code':'R-5','category':{'name':'غذائية'},'sale_price':'45.5',"
    "'cost_price':'38','min_qty':'20','is_active':1},"
    "{'id':6,'name':'زيت','product_code':'O-6','category':null,'sale_price':18,'min_qty':3,'is_active':'0'},"
    "{'id':'7a','name':'سكر','product_code':'S-7','min_qty':0,'is_active':true}],"
    "'quantities':{'available':{'5':'8','7':'abc'},'custody':{'5':3}}}}";

// The form answer of product 5: two extra units (one of them the base unit marked "1"), two warehouses.
const char *editAnswer =
    "{'data':{'companyId':7,'canCost':true,'hasOpening':false,"
    "'product':{'id':5,'name':'أرز','product_code':'R-5','barcode':'628','sale_price':'45.5','cost_price':'38',"
    "'base_unit_code':'كيس','category':{'name':'غذائية'},'min_qty':20,'supplier_name':'الحصاد',"
    "'supplier_phone':'050','notes':'جاف','is_active':1,"
    "'units':[{'unit_code':'كيس','conversion_rate':1,'sale_price':'45.5','is_base':'1'},"
    "{'unit_code':'كرتون','conversion_rate':4,'sale_price':'176','is_base':0},"
    "{'unit_code':'طبلية','conversion_rate':null,'sale_price':null,'is_base':false}]},"
    "'categories':[{'name':'غذائية'},{'name':'زيوت'}],"
    "'warehouses':[{'id':1,'name':'الرئيسي'},{'id':2,'name':'جدة'}]}}";

// The categories hold the cases for the suggestions: two names that differ in case, a bare number
// that is no category, and a name that is itself a number. The single warehouse lets the form
// choose it without being asked.
const char *createAnswer =
    "{'data':{'companyId':7,'canCost':true,'hasOpening':false,'product':{},"
    "'categories':[{'name':'مواد غذائية'},{'name':'زيوت'},{'name':'Snacks'},{'name':'snacks bar'},5,{'name':7}],"
    "'warehouses':[{'id':3,'name':'الرئيسي'}]}}";

// The name=value pairs a JSON body travels as in a multipart form.
void flatten(const QString &prefix, const Json &value, QStringList &out)
{
    // Members of a nested object are written in brackets after the outer name, so {'a':{'b':1}}
    // gives "a[b]=1". At the top level the prefix is empty and the name stands alone.
    if (value.is_object()) {
        for (const auto &[name, member] : value.items())
            flatten(prefix.isEmpty() ? QString::fromStdString(name) : prefix + u'[' + QString::fromStdString(name) + u']',
                    member, out);
    } else if (value.is_array()) {
        // List entries take their index: 'extra_rate':['4',''] gives "extra_rate[0]=4" and
        // "extra_rate[1]=". An empty list yields no pair at all, as the loop never runs.
        for (std::size_t i = 0; i < value.size(); ++i)
            flatten(prefix + u'[' + QString::number(i) + u']', value[i], out);
    } else if (!value.is_null()) {
        // A null is left out, while an empty text still gives a pair with nothing after the equals
        // sign.
        out << prefix + u'=' + JsonRead::text(value);
    }
}

// Writes a file as "name:file" and a plain value as "name=value", so one cannot pass for the
// other. The parts keep the order of the request, so a comparison covers the order too; the
// content of a file is not compared.
QStringList partsOf(const FixtureRequest &request)
{
    QStringList out;
    for (const FixturePart &part : request.parts)
        out << (part.hasFileName ? part.name + u":"_s + part.fileName : part.name + u'=' + QString::fromUtf8(part.data));
    return out;
}

} // namespace

class TestProductsPages : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    // Runs once before all tests. The image written here is picked by the form tests through the
    // file dialog, so the folder has to outlive each of them.
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QVERIFY(!test_support::writeFile(m_files, u"photo.png"_s, "\x89PNG-bytes").isEmpty());
    }

    // Builds the rig here instead of through startRig(), because the permissions have to be passed
    // when it starts.
    void init()
    {
        m_rig = std::make_unique<test_support::ScreenRig>();
        QVERIFY(m_rig->start(everything));
    }

    void cleanup() { endRig(); }

    // ---- the list's rules ----------------------------------------------------------

    void lowStockRule_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<QByteArray>("available");   // a JSON value
        QTest::addColumn<bool>("low");
        // Together the rows fix the rule: low means a minimum above zero and an available quantity
        // strictly under it. Here 8 is under 20.
        QTest::newRow("under the minimum") << QByteArray("{'min_qty':20}") << QByteArray("8") << true;
        // Both sides come as texts and are compared by value; 8 against 8 is not under.
        QTest::newRow("equal is not low") << QByteArray("{'min_qty':'8'}") << QByteArray("'8'") << false;
        QTest::newRow("above") << QByteArray("{'min_qty':5}") << QByteArray("'12.5'") << false;
        // Null counts as 0, and 0 is under 5.
        QTest::newRow("nothing available, positive minimum") << QByteArray("{'min_qty':'5'}") << QByteArray("null") << true;
        QTest::newRow("unreadable quantity counts as 0") << QByteArray("{'min_qty':1}") << QByteArray("'abc'") << true;
        QTest::newRow("minimum 0") << QByteArray("{'min_qty':0}") << QByteArray("null") << false;
        QTest::newRow("minimum missing") << QByteArray("{}") << QByteArray("0") << false;
        // -10 is under -5, yet a minimum that is not positive switches the mark off.
        QTest::newRow("minimum negative") << QByteArray("{'min_qty':-5}") << QByteArray("-10") << false;
        // An unreadable minimum behaves like a missing one, so nothing is ever low against it.
        QTest::newRow("minimum unreadable") << QByteArray("{'min_qty':'abc'}") << QByteArray("0") << false;
        // 2.25 is under 2.5; cutting both down to 2 would lose the difference.
        QTest::newRow("fractions") << QByteArray("{'min_qty':'2.5'}") << QByteArray("'2.25'") << true;
    }

    void lowStockRule()
    {
        QFETCH(QByteArray, product);
        QFETCH(QByteArray, available);
        QFETCH(bool, low);
        QCOMPARE(products::lowStock(j(product), j(available)), low);
    }

    // The request the list sends for what was searched and chosen: blanks are
    // no search, the state comes first, "+" stays a plus.
    void listQueries_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("state");      // index in the drop-down
        QTest::addColumn<QByteArray>("query");
        // Index 0 stands for all products and sends nothing. Together with the export rows below
        // the indexes are 1 active, 2 inactive, 3 low and 4 deleted, so reordering the drop-down
        // breaks these rows.
        QTest::newRow("a state") << QString() << 3 << QByteArray("state=low");
        // The blanks are cut off first, then each Arabic letter is sent as its two UTF-8 bytes,
        // percent-encoded.
        QTest::newRow("a trimmed search") << u"  أرز "_s << 0 << QByteArray("q=%D8%A3%D8%B1%D8%B2");
        // In a form-encoded query a bare plus means a space, so the typed plus has to travel as
        // %2B while the space becomes a plus.
        QTest::newRow("a plus and a space") << u"+20 قلم"_s << 0 << QByteArray("q=%2B20+%D9%82%D9%84%D9%85");
        QTest::newRow("both, state first") << u"R-5"_s << 2 << QByteArray("state=inactive&q=R-5");
        QTest::newRow("deleted") << QString() << 4 << QByteArray("state=deleted");
    }

    void listQueries()
    {
        QFETCH(QString, search);
        QFETCH(int, state);
        QFETCH(QByteArray, query);
        route("GET", "/admin/inventory/products", listAnswer);
        ProductsPage *page = openList();
        QTRY_VERIFY(page->table());
        // The first load must come without any query, not with empty parameters.
        const FixtureRequest first = m_rig->sent("GET", u"/admin/inventory/products"_s).first();
        QVERIFY(!first.hasQuery);
        // Index 0 is already selected, so rows without a state leave the drop-down alone.
        if (state) {
            page->stateBox()->setCurrentIndex(state);
            emit page->stateBox()->activated(state);
        }
        if (!search.isEmpty()) {
            page->searchBox()->setText(search);
            QTest::keyClick(page->searchBox(), Qt::Key_Return);
        }
        // Choosing a state and searching can each start a request, so only the last one is
        // compared and it is polled for until both parts are in it.
        QTRY_COMPARE(m_rig->sent("GET", u"/admin/inventory/products"_s).last().rawQuery, query);
        // Back to all products: the search of blanks removes q, the first item removes state.
        page->searchBox()->setText(u"   "_s);
        QTest::keyClick(page->searchBox(), Qt::Key_Return);
        page->stateBox()->setCurrentIndex(0);
        emit page->stateBox()->activated(0);
        // Two clearing steps were made, and the request after the first may still carry the state;
        // polling waits for the one after the second.
        QTRY_VERIFY(!m_rig->sent("GET", u"/admin/inventory/products"_s).last().hasQuery);
        QCOMPARE(page->searchText(), QString());
        QCOMPARE(page->stateFilter(), QString());
    }

    void exportQueries_data()
    {
        QTest::addColumn<QByteArray>("company");   // the answer's companyId, a JSON value; empty: missing
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("company alone") << QByteArray("7") << QString() << 0 << QByteArray("company_id=7");
        // A company id sent as text gives the same query as the number. The order is fixed:
        // company, state, search.
        QTest::newRow("company as text, state and search")
            << QByteArray("'7'") << u"+1"_s << 3 << QByteArray("company_id=7&state=low&q=%2B1");
        // Without a companyId the parameter keeps its name but loses the equals sign and the
        // value; it is not dropped.
        QTest::newRow("no company") << QByteArray() << QString() << 1 << QByteArray("company_id&state=active");
    }

    void exportQueries()
    {
        QFETCH(QByteArray, company);
        QFETCH(QString, search);
        QFETCH(int, state);
        QFETCH(QByteArray, query);
        // The canned answer is parsed into a copy of its own, so one member can be changed for the
        // row without touching the shared text.
        Json answer = j(listAnswer);
        // An empty column value means that the key is missing, which differs from a null stored
        // under it.
        if (company.isEmpty())
            answer["data"].erase("companyId");
        else
            answer["data"]["companyId"] = j(company);
        m_rig->fx.server.route("GET", u"/admin/inventory/products"_s).reply(FixtureReply::json(answer));
        m_rig->fx.server.route("GET", u"/admin/inventory/export/products"_s)
            .reply(FixtureReply::text("PK", "application/octet-stream")
                       .withHeader("Content-Disposition", "attachment; filename=\"products.xlsx\""));
        ProductsPage *page = openList();
        QTRY_VERIFY(page->table());
        if (state) {
            page->stateBox()->setCurrentIndex(state);
            emit page->stateBox()->activated(state);
        }
        if (!search.isEmpty()) {
            page->searchBox()->setText(search);
            QTest::keyClick(page->searchBox(), Qt::Key_Return);
        }
        QVERIFY(page->exportButton());
        if (state || !search.isEmpty())
            QVERIFY(!page->exportButton()->isEnabled());   // the rows of the new filter are not there yet
        // The button comes back once the rows of the new filter have arrived; clicking earlier
        // would do nothing, as click() ignores a disabled button.
        QTRY_VERIFY(page->exportButton()->isEnabled());
        // The dialog's answer is queued before the click, as the click is what asks for a file
        // name.
        m_rig->dialogs->answer(m_files.filePath(u"products.xlsx"_s));
        page->exportButton()->click();
        QTRY_COMPARE(m_rig->sent("GET", u"/admin/inventory/export/products"_s).size(), 1);
        QCOMPARE(m_rig->sent("GET", u"/admin/inventory/export/products"_s)[0].rawQuery, query);
    }

    // ---- the list on screen --------------------------------------------------------

    void columnsFollowCanCost_data()
    {
        QTest::addColumn<QByteArray>("canCost");
        QTest::addColumn<bool>("cost");
        // Only a JSON true counts. The number 1 and the text '1' both leave the cost column out,
        // although they are often read as true elsewhere.
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("1") << QByteArray("1") << false;
        QTest::newRow("'1'") << QByteArray("'1'") << false;
        QTest::newRow("false") << QByteArray("false") << false;
    }

    void columnsFollowCanCost()
    {
        QFETCH(QByteArray, canCost);
        QFETCH(bool, cost);
        Json answer = j(listAnswer);
        answer["data"]["canCost"] = j(canCost);
        m_rig->fx.server.route("GET", u"/admin/inventory/products"_s).reply(FixtureReply::json(answer));
        ProductsPage *page = openList();
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 3);
        QStringList labels;
        for (const ZvColumn &column : page->table()->columns())
            labels << column.label;
        // The cost column goes between the sale price and the available quantity, so with it there
        // are eight columns and the later ones move by one.
        QStringList expected{u"الصنف"_s, u"الكود"_s, u"التصنيف"_s, u"سعر البيع"_s};
        if (cost)
            expected << u"التكلفة"_s;
        expected << u"المتاح"_s << u"عند المناديب"_s << u"الحالة"_s;
        QCOMPARE(labels, expected);
    }

    // The cells of the three rows: category fallback, quantities from the
    // answer's maps (0 when missing or unreadable), the low-stock mark, the state chip.
    void cellsOfTheRows()
    {
        route("GET", "/admin/inventory/products", listAnswer);
        ProductsPage *page = openList();
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 3);
        ZvTable *table = page->table();
        QCOMPARE(page->header()->subtitle(), u"3 صنف"_s);
        // These positions hold only because listAnswer has canCost true; without the cost column
        // the last three would each be one lower.
        const int category = 2, sale = 3, cost = 4, available = 5, custody = 6, state = 7;
        QCOMPARE(table->cellText(0, category), u"غذائية"_s);
        // The category of this product is null, which shows as a dash.
        QCOMPARE(table->cellText(1, category), u"—"_s);
        QCOMPARE(table->cellText(0, sale), text_format::ltr(u"45.5"_s));
        // This product has no cost_price at all, and the cell shows 0 instead of staying empty.
        QCOMPARE(table->cellText(1, cost), text_format::ltr(u"0"_s));
        QCOMPARE(table->cellText(0, custody), text_format::ltr(u"3"_s));
        QCOMPARE(table->cellText(1, custody), text_format::ltr(u"0"_s));
        // Row, shown quantity and low mark. Row 0 has 8 under a minimum of 20. Row 1 is missing
        // from the map and counts as 0 under 3. Row 2 has 'abc', also 0, but its minimum is 0, so
        // it is not marked.
        const QList<std::tuple<int, QString, bool>> quantities{
            {0, u"8"_s, true}, {1, u"0"_s, true}, {2, u"0"_s, false}};
        for (const auto &[row, shown, low] : quantities) {
            auto *cell = qobject_cast<ElidedLabel *>(table->cell(row, available));
            QVERIFY(cell);
            QCOMPARE(cell->text(), text_format::ltr(shown));
            QCOMPARE(cell->textStyle().color == ZV::error, low);
            // 400 is the regular font weight, so a low quantity has to be heavier as well as red.
            QCOMPARE(cell->textStyle().weight > 400, low);
        }
        // The three rows carry the flag as 1, '0' and true, so the chip has to read a number, a
        // text and a boolean.
        QCOMPARE(qobject_cast<StatusChip *>(table->cell(0, state))->label(), u"مفعّل"_s);
        QCOMPARE(qobject_cast<StatusChip *>(table->cell(1, state))->label(), u"موقوف"_s);
        QCOMPARE(qobject_cast<StatusChip *>(table->cell(2, state))->label(), u"مفعّل"_s);
    }

    void oddListAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("no products") << QByteArray("{'data':{'canCost':true}}") << u"0 صنف"_s;
        // A paged answer wraps the rows in an object. The subtitle counts the two rows received,
        // not the total of 50.
        QTest::newRow("paged, the rows only")
            << QByteArray("{'data':{'products':{'data':[{'id':1,'name':'أ'},{'id':2,'name':'ب'}],'total':50,'last_page':25}}}")
            << u"2 صنف"_s;
        // The quantities come as a list instead of an object; the product must still be listed.
        QTest::newRow("quantities of the wrong shape")
            << QByteArray("{'data':{'products':[{'id':1,'name':'أ','min_qty':'5'}],'quantities':[1,2]}}") << u"1 صنف"_s;
    }

    void oddListAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, subtitle);
        route("GET", "/admin/inventory/products", answer.constData());
        ProductsPage *page = openList();
        QTRY_VERIFY(page->table());
        QCOMPARE(page->header()->subtitle(), subtitle);
        // Only the answer without products leaves the table empty, so the text for that case is
        // looked at only then.
        if (page->table()->lineCount() == 0)
            QCOMPARE(page->table()->emptyLabel()->text(), u"لا توجد أصناف مطابقة"_s);
    }

    // What each administrator may do: View-catalog alone reads.
    void permissions_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("exports");
        QTest::addColumn<bool>("manages");
        QTest::newRow("everything") << everything << true << true;
        QTest::newRow("view only") << QStringList{u"View-catalog"_s} << false << false;
        QTest::newRow("view and export") << QStringList{u"View-catalog"_s, u"Export-inventory"_s} << true << false;
        // Exporting and managing do not depend on each other: each is tried without the other.
        QTest::newRow("view and manage") << QStringList{u"View-catalog"_s, u"Manage-catalog"_s} << false << true;
    }

    void permissions()
    {
        QFETCH(QStringList, permissions);
        QFETCH(bool, exports);
        QFETCH(bool, manages);
        // Replaces the rig that init() started with every permission, since a rig gets its
        // permissions at the start. Routes therefore have to be registered after this line.
        m_rig = std::make_unique<test_support::ScreenRig>();
        QVERIFY(m_rig->start(permissions));
        route("GET", "/admin/inventory/products", listAnswer);
        route("GET", "/admin/inventory/products/5/edit", editAnswer);
        ProductsPage *page = openList();
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 3);
        // The accessors return null for what the administrator may not do, so the button is absent
        // and not just disabled.
        QCOMPARE(bool(page->exportButton()), exports);
        QCOMPARE(bool(page->newButton()), manages);
        QCOMPARE(bool(page->table()->trailingCell(0)), manages);
        // A row with an id that is no integer never has the button.
        QVERIFY(!page->table()->trailingCell(2) || !page->table()->trailingCell(2)->findChild<QToolButton *>());
        // Tapping a row opens the form only for those who manage. The other branch waits a moment,
        // so that a form opening late would still be noticed by its request.
        tap(page->table(), 0);
        if (manages) {
            QTRY_COMPARE(m_rig->stack->depth(), 2);
            QVERIFY(qobject_cast<ProductFormPage *>(m_rig->stack->top()));
            QCOMPARE(qobject_cast<ProductFormPage *>(m_rig->stack->top())->productId().value_or(0), 5);
        } else {
            QVERIFY(m_rig->noRequestWithin(100));
            QCOMPARE(m_rig->stack->depth(), 1);
        }
    }

    void rowWithoutAnIntegerIdOpensNothing()
    {
        route("GET", "/admin/inventory/products", listAnswer);
        ProductsPage *page = openList();
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 3);
        // Row 2 has the id '7a'. The tap raises an error alert, and the single recorded request is
        // the list's own load.
        tap(page->table(), 2);
        QTRY_VERIFY(!m_rig->alerts->isEmpty() && m_rig->alerts->last().kind == AlertKind::error);
        QCOMPARE(m_rig->stack->depth(), 1);
        QCOMPARE(m_rig->fx.server.requestCount(), 1);
    }

    void newButtonOpensAnEmptyForm()
    {
        route("GET", "/admin/inventory/products", listAnswer);
        route("GET", "/admin/inventory/products/create", createAnswer);
        ProductsPage *page = openList();
        QTRY_VERIFY(page->newButton());
        page->newButton()->click();
        QTRY_COMPARE(m_rig->stack->depth(), 2);
        auto *form = qobject_cast<ProductFormPage *>(m_rig->stack->top());
        QVERIFY(form);
        // A form without a product id is the one for a new product; the title follows from that.
        QVERIFY(!form->productId());
        QCOMPARE(form->title(), u"صنف جديد"_s);
    }

    // The archive asks first (danger), then sends no body under its label; the
    // button stays grey while the change runs.
    void archive_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("toast");
        QTest::newRow("flash") << true << QByteArray("{'flash':{'success':'أُوقف الصنف'}}") << u"أُوقف الصنف"_s;
        // Without a flash message in the answer the page falls back to a short text of its own.
        QTest::newRow("no flash") << true << QByteArray("{}") << u"تم."_s;
        // The offline row needs no answer, because no archive route is registered for it and the
        // server is stopped.
        QTest::newRow("offline") << false << QByteArray() << u"سيُنفَّذ عند عودة الإنترنت."_s;
    }

    void archive()
    {
        QFETCH(bool, online);
        QFETCH(QByteArray, answer);
        QFETCH(QString, toast);
        route("GET", "/admin/inventory/products", listAnswer);
        // The delay of 300 ms keeps the request under way long enough to see the busy state and
        // the disabled button.
        if (online)
            m_rig->fx.server.route("POST", u"/admin/inventory/products/{id}/archive"_s)
                .reply(FixtureReply::json(j(answer)).after(300));
        ProductsPage *page = openList();
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 3);
        // The server is stopped only now, since the list and its button had to be loaded from it
        // first.
        if (!online)
            m_rig->fx.server.stop();
        auto *button = page->table()->trailingCell(0)->findChild<QToolButton *>();
        QVERIFY(button);
        QCOMPARE(button->toolTip(), u"إيقاف وإخفاء"_s);
        button->click();
        ConfirmDialog *dialog = m_rig->dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"إيقاف الصنف"_s);
        QCOMPARE(dialog->message(), u"سيُخفى \"أرز\" من القوائم."_s);
        QCOMPARE(dialog->confirmButton()->text(), u"إيقاف"_s);
        QVERIFY(dialog->danger());
        dialog->answer(true);
        if (online) {
            // Products being archived are looked up by the id as text, hence "5" and not 5.
            QTRY_VERIFY(page->archiving(u"5"_s));
            QVERIFY(!page->table()->trailingCell(0)->findChild<QToolButton *>()->isEnabled());
        }
        QTRY_COMPARE(m_rig->alerts->lastMessage(), toast);
        // The busy state has to end offline too: once the change is queued, the row is free again.
        QTRY_VERIFY(!page->archiving(u"5"_s));
        if (online) {
            const QList<FixtureRequest> sent = m_rig->sent("POST", u"/admin/inventory/products/5/archive"_s);
            QCOMPARE(sent.size(), 1);
            QVERIFY(sent[0].body.isEmpty());
        } else {
            // Offline the change ends up in the store with its readable label and path, and
            // without a body, like the request sent online.
            const auto queued = test_support::awaitTask(m_rig->fx.store->pending());
            QCOMPARE(queued.size(), 1);
            QCOMPARE(queued[0].label, u"إيقاف أرز"_s);
            QCOMPARE(queued[0].path, u"/admin/inventory/products/5/archive"_s);
            QVERIFY(!queued[0].body);
        }
    }

    // Uses row 1, product 6, which is inactive already and still offers the button. Declining must
    // leave no trace, neither a request nor a queued change.
    void archiveDeclinedSendsNothing()
    {
        route("GET", "/admin/inventory/products", listAnswer);
        ProductsPage *page = openList();
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 3);
        page->table()->trailingCell(1)->findChild<QToolButton *>()->click();
        ConfirmDialog *dialog = m_rig->dialog();
        QVERIFY(dialog);
        dialog->answer(false);
        QVERIFY(m_rig->noRequestWithin(100, "POST", u"/admin/inventory/products/6/archive"_s));
        QCOMPARE(m_rig->sent("POST", u"/admin/inventory/products/6/archive"_s).size(), 0);
        QCOMPARE(m_rig->fx.data->pending(), 0);
    }

    // An answer of 422 is a refusal by the server, so its message appears as an error instead of
    // the change being queued for later.
    void archiveRefusedIsAnError()
    {
        route("GET", "/admin/inventory/products", listAnswer);
        m_rig->fx.server.route("POST", u"/admin/inventory/products/{id}/archive"_s)
            .reply(FixtureReply::json(j("{'message':'الصنف مستخدم في مستندات مفتوحة'}"), 422));
        ProductsPage *page = openList();
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 3);
        page->table()->trailingCell(0)->findChild<QToolButton *>()->click();
        ConfirmDialog *dialog = m_rig->dialog();
        QVERIFY(dialog);
        dialog->answer(true);
        QTRY_COMPARE(m_rig->alerts->lastMessage(), u"الصنف مستخدم في مستندات مفتوحة"_s);
        QCOMPARE(m_rig->alerts->last().kind, AlertKind::error);
        // The button is looked up anew at every try, so the check does not hold on to a cell that
        // was rebuilt in between.
        QTRY_VERIFY(page->table()->trailingCell(0)->findChild<QToolButton *>()->isEnabled());
    }

    void demoList()
    {
        QVERIFY(m_rig->loadDemo());
        ProductsPage *page = openList();
        QTRY_VERIFY(page->table() && page->table()->lineCount() >= 8);
        QVERIFY(!page->view()->errorState());
        shot(u"products-list"_s);
        page->stateBox()->setCurrentIndex(3);
        emit page->stateBox()->activated(3);
        QTRY_COMPARE(m_rig->sent("GET", u"/admin/inventory/products"_s).last().rawQuery, QByteArray("state=low"));
        // At least eight rows were there before, so fewer than eight but more than none shows that
        // the table really changed to the filtered rows.
        QTRY_VERIFY(page->table()->lineCount() > 0 && page->table()->lineCount() < 8);
    }

    // ---- the form --------------------------------------------------------------------

    void newProductDefaults_data()
    {
        QTest::addColumn<QByteArray>("hasOpening");
        QTest::addColumn<QByteArray>("canCost");
        QTest::addColumn<bool>("openingCard");
        QTest::addColumn<bool>("costField");
        QTest::newRow("plain") << QByteArray("false") << QByteArray("true") << true << true;
        // Only a JSON true counts as an opening already made and removes the card; the rows with 1
        // and '1' keep it. The same values of canCost hide the cost field, as that one needs true
        // as well.
        QTest::newRow("hasOpening true") << QByteArray("true") << QByteArray("true") << false << true;
        QTest::newRow("hasOpening 1") << QByteArray("1") << QByteArray("1") << true << false;
        QTest::newRow("hasOpening '1'") << QByteArray("'1'") << QByteArray("'1'") << true << false;
    }

    void newProductDefaults()
    {
        QFETCH(QByteArray, hasOpening);
        QFETCH(QByteArray, canCost);
        QFETCH(bool, openingCard);
        QFETCH(bool, costField);
        Json answer = j(createAnswer);
        answer["data"]["hasOpening"] = j(hasOpening);
        answer["data"]["canCost"] = j(canCost);
        m_rig->fx.server.route("GET", u"/admin/inventory/products/create"_s).reply(FixtureReply::json(answer));
        ProductFormPage *form = openForm(std::nullopt);
        QCOMPARE(form->title(), u"صنف جديد"_s);
        // A new product starts with a base unit filled in and the switch for active on.
        QCOMPARE(form->lineEdit(u"base_unit"_s)->text(), u"قطعة"_s);
        QVERIFY(form->activeSwitch()->isChecked());
        // extraEdit() returns null for a row that does not exist, which here means that a new form
        // has no extra units.
        QVERIFY(!form->extraEdit(0, 0));
        QCOMPARE(form->imageText(), u"بدون تغيير"_s);
        QCOMPARE(bool(form->openingCard()), openingCard);
        if (openingCard) {
            // The card starts switched off, and the warehouse box exists only after it is switched
            // on.
            QVERIFY(!form->openingSwitch()->isChecked());
            QVERIFY(!form->warehouseBox());
        }
        // The cost field is created in either case and then hidden, so its visibility is checked
        // and not its existence. isHidden() looks at the widget's own state, not at that of its
        // parents.
        QCOMPARE(!form->fieldBox(u"cost_price"_s)->isHidden(), costField);
    }

    void editFillsTheForm()
    {
        route("GET", "/admin/inventory/products/5/edit", editAnswer);
        ProductFormPage *form = openForm(5);
        QCOMPARE(form->title(), u"تعديل صنف"_s);
        // Some fields take their text from another name or place in the answer: base_unit from
        // base_unit_code and category_name from the name inside category. The minimum comes as the
        // number 20 and shows as text.
        const QList<std::pair<QString, QString>> texts{
            {u"name"_s, u"أرز"_s},          {u"product_code"_s, u"R-5"_s}, {u"barcode"_s, u"628"_s},
            {u"sale_price"_s, u"45.5"_s},   {u"cost_price"_s, u"38"_s},    {u"base_unit"_s, u"كيس"_s},
            {u"category_name"_s, u"غذائية"_s}, {u"min_qty"_s, u"20"_s},    {u"supplier_name"_s, u"الحصاد"_s},
            {u"supplier_phone"_s, u"050"_s}};
        for (const auto &[key, text] : texts)
            QCOMPARE(form->lineEdit(key)->text(), text);
        QCOMPARE(form->notesEdit()->toPlainText(), u"جاف"_s);
        QVERIFY(form->activeSwitch()->isChecked());
        // The base unit marked "1" is not an extra row; a null rate is an empty text.
        QCOMPARE(form->extraEdit(0, 0)->text(), u"كرتون"_s);
        QCOMPARE(form->extraEdit(0, 1)->text(), u"4"_s);
        QCOMPARE(form->extraEdit(1, 0)->text(), u"طبلية"_s);
        QCOMPARE(form->extraEdit(1, 1)->text(), QString());
        // Three units came, and with the base unit left out rows 0 and 1 remain, so row 2 must not
        // exist.
        QVERIFY(!form->extraEdit(2, 0));
        // Two warehouses: none chosen.
        form->openingSwitch()->click();
        QTRY_VERIFY(form->warehouseBox());
        // With more than one warehouse the user has to choose; a preselected one could be saved
        // unnoticed.
        QCOMPARE(form->warehouseBox()->currentIndex(), -1);
    }

    // The exact body for what was typed and chosen, sent as JSON, or as a
    // multipart form when an image was picked.
    void saveBodies_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("changes");   // what the user does, see save()
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("image");

        // The start of the expected body is the same in each edit row, so it is written once and
        // joined in.
        const QByteArray editText = "'name':'أرز','product_code':'R-5','barcode':'628','sale_price':'45.5'";
        // Nothing is changed, and still the kinds change: the minimum 20 goes back as '20', and
        // the null rate and price of the last unit as empty texts. The three extra lists stay
        // equally long, one entry for each row.
        QTest::newRow("edit as it came")
            << QByteArray(editAnswer) << QByteArray("{}") << u"/admin/inventory/products/5"_s
            << QByteArray("{'company_id':7," + editText
                          + ",'cost_price':'38','base_unit':'كيس','category_name':'غذائية','min_qty':'20',"
                            "'supplier_name':'الحصاد','supplier_phone':'050','notes':'جاف','is_active':1,"
                            "'extra_unit':['كرتون','طبلية'],'extra_rate':['4',''],'extra_price':['176','']}")
            << false;
        // Texts that came as objects show as text and go back as they came,
        // unless they were typed over.
        QTest::newRow("edit whose texts came as objects")
            << QByteArray(QByteArray(editAnswer)
                              .replace("'الحصاد'", "{'en':'Harvest','ar':'الحصاد'}")
                              .replace("'جاف'", "{'t':'جاف'}")
                              .replace("'050'", "['050']"))
            << QByteArray("{'type':{'supplier_phone':'051'}}") << u"/admin/inventory/products/5"_s
            << QByteArray("{'company_id':7," + editText
                          + ",'cost_price':'38','base_unit':'كيس','category_name':'غذائية','min_qty':'20',"
                            "'supplier_name':{'en':'Harvest','ar':'الحصاد'},'supplier_phone':'051','notes':{'t':'جاف'},"
                            "'is_active':1,'extra_unit':['كرتون','طبلية'],'extra_rate':['4',''],'extra_price':['176','']}")
            << false;
        // With canCost 1 the cost is left out of the body entirely. An inactive product sends no
        // is_active, not a 0. Removing row 0 leaves one unit, and the untouched new row adds an
        // empty text to each of the three lists.
        QTest::newRow("edit without canCost, inactive, a row removed, a blank row added")
            << QByteArray(QByteArray(editAnswer).replace("'canCost':true", "'canCost':1"))
            << QByteArray("{'active':false,'remove':0,'add':1}") << u"/admin/inventory/products/5"_s
            << QByteArray("{'company_id':7," + editText
                          + ",'base_unit':'كيس','category_name':'غذائية','min_qty':'20',"
                            "'supplier_name':'الحصاد','supplier_phone':'050','notes':'جاف',"
                            "'extra_unit':['طبلية',''],'extra_rate':['',''],'extra_price':['','']}")
            << false;
        // The blanks around the name and the quantity are cut off. There are two warehouses and
        // none is chosen, so warehouse_id is sent as an empty text and not left out.
        QTest::newRow("new with opening and no warehouse chosen")
            << QByteArray(QByteArray(createAnswer).replace("[{'id':3,'name':'الرئيسي'}]", "[{'id':3,'name':'أ'},{'id':4,'name':'ب'}]"))
            << QByteArray("{'type':{'name':' قلم ','product_code':'P-1','sale_price':'2'},'opening':true,'openingQty':' 40 '}")
            << u"/admin/inventory/products"_s
            << QByteArray("{'company_id':7,'name':'قلم','product_code':'P-1','barcode':'','sale_price':'2','cost_price':'',"
                          "'base_unit':'قطعة','category_name':'','min_qty':'','supplier_name':'','supplier_phone':'',"
                          "'notes':'','is_active':1,'extra_unit':[],'extra_rate':[],'extra_price':[],"
                          "'post_opening':1,'opening_qty':'40','warehouse_id':''}")
            << false;
        // The only warehouse is taken without a choice and sent as the text '3', although its id
        // came as a number. The opening quantity was left blank and still travels as an empty
        // text.
        QTest::newRow("new with the only warehouse and a typed extra row")
            << QByteArray(createAnswer)
            << QByteArray("{'type':{'name':'قلم','product_code':'P-1','sale_price':'2'},'opening':true,'add':1,"
                          "'extra':[' علبة ','12','20']}")
            << u"/admin/inventory/products"_s
            << QByteArray("{'company_id':7,'name':'قلم','product_code':'P-1','barcode':'','sale_price':'2','cost_price':'',"
                          "'base_unit':'قطعة','category_name':'','min_qty':'','supplier_name':'','supplier_phone':'',"
                          "'notes':'','is_active':1,'extra_unit':['علبة'],'extra_rate':['12'],'extra_price':['20'],"
                          "'post_opening':1,'opening_qty':'','warehouse_id':'3'}")
            << false;
        // Switching off again removes all three opening keys from the body, post_opening included.
        QTest::newRow("opening turned on then off sends none of it")
            << QByteArray(createAnswer)
            << QByteArray("{'type':{'name':'قلم','product_code':'P-1','sale_price':'2'},'opening':true,'openingOff':true}")
            << u"/admin/inventory/products"_s
            << QByteArray("{'company_id':7,'name':'قلم','product_code':'P-1','barcode':'','sale_price':'2','cost_price':'',"
                          "'base_unit':'قطعة','category_name':'','min_qty':'','supplier_name':'','supplier_phone':'',"
                          "'notes':'','is_active':1,'extra_unit':[],'extra_rate':[],'extra_price':[]}")
            << false;
        // The picked image changes only the way the body travels: the fields stay those of the
        // untouched edit and become parts of a multipart form. As hasOpening is true, no opening
        // keys appear.
        QTest::newRow("edit with an image, hasOpening")
            << QByteArray(QByteArray(editAnswer).replace("'hasOpening':false", "'hasOpening':true"))
            << QByteArray("{'image':true}") << u"/admin/inventory/products/5"_s
            << QByteArray("{'company_id':7," + editText
                          + ",'cost_price':'38','base_unit':'كيس','category_name':'غذائية','min_qty':'20',"
                            "'supplier_name':'الحصاد','supplier_phone':'050','notes':'جاف','is_active':1,"
                            "'extra_unit':['كرتون','طبلية'],'extra_rate':['4',''],'extra_price':['176','']}")
            << true;
    }

    void saveBodies()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, changes);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, image);
        const Json data = j(answer);
        const Json steps = j(changes);
        // The answer decides which form is opened: a product with an id is edited under 5, an
        // empty product means a new one.
        const bool edit = JsonRead::obj(JsonRead::obj(data, "data"), "product").contains("id");
        route("GET", edit ? "/admin/inventory/products/5/edit" : "/admin/inventory/products/create", answer.constData());
        m_rig->fx.server.route("POST", path).reply(FixtureReply::json(j("{'flash':{'success':'تم حفظ الصنف'}}")));
        ProductFormPage *form = openForm(edit ? std::optional<qint64>(5) : std::nullopt);

        // Rows without 'type' give nothing to loop over, so no field is touched.
        const Json typed = JsonRead::obj(steps, "type");
        for (const auto &[key, text] : typed.items())
            form->lineEdit(QString::fromStdString(key))->setText(JsonRead::text(text));
        // The presence of the key is what counts, not its value: the switch starts on, and one
        // click turns it off.
        if (steps.contains("active"))
            form->activeSwitch()->click();
        if (steps.contains("remove")) {
            // The form starts with two extra rows, so the removal is done once row 1 has
            // disappeared. The new row below is added only after that.
            form->extraRemoveButton(steps["remove"].get<int>())->click();
            QTRY_VERIFY(!form->extraEdit(1, 0));
        }
        if (steps.contains("add")) {
            // The count before the click is the index of the row to come: 1 after a removal from
            // the edit form, 0 in a new form.
            const int before = int(form->state().extraUnits.size());
            form->addExtraButton()->click();
            QTRY_VERIFY(form->extraEdit(before, 0));
            if (steps.contains("extra"))
                for (int part = 0; part < 3; ++part)
                    form->extraEdit(before, part)->setText(JsonRead::text(steps["extra"][part]));
        }
        if (steps.contains("opening")) {
            form->openingSwitch()->click();
            QTRY_VERIFY(form->warehouseBox());
            if (steps.contains("openingQty"))
                form->lineEdit(u"opening_qty"_s)->setText(JsonRead::text(steps["openingQty"]));
            // The card is first really switched on, with its box on screen, and then off again, so
            // that leftovers of it would show in the body.
            if (steps.contains("openingOff")) {
                form->openingSwitch()->click();
                QTRY_VERIFY(!form->warehouseBox());
            }
        }
        if (steps.contains("image")) {
            m_rig->dialogs->answer(m_files.filePath(u"photo.png"_s));
            form->imageButton()->click();
            QTRY_COMPARE(form->imageText(), u"photo.png"_s);
            // The dialog must be limited to these four image types, in this order.
            QCOMPARE(m_rig->dialogs->calls().last().extensions,
                     (QStringList{u"png"_s, u"jpg"_s, u"jpeg"_s, u"webp"_s}));
        }
        form->saveButton()->click();
        QTRY_COMPARE(m_rig->sent("POST", path).size(), 1);
        const FixtureRequest sent = m_rig->sent("POST", path)[0];
        if (image) {
            // The expected parts are the flattened body followed by the file, so the image has to
            // be the last part of the request.
            QStringList expected;
            flatten(QString(), j(body), expected);
            expected << u"image:photo.png"_s;
            QCOMPARE(partsOf(sent), expected);
        } else {
            // Without an image the request is plain JSON. Both sides are dumped to text first, so
            // a failure prints the two bodies.
            QVERIFY(sent.parts.isEmpty());
            QCOMPARE(dumped(sent.json()), dumped(j(body)));
        }
        QTRY_COMPARE(m_rig->alerts->lastMessage(), u"تم حفظ الصنف"_s);
        // A successful save closes the form and leaves the page below it.
        QTRY_COMPARE(m_rig->stack->depth(), 1);
    }

    void requiredFieldsStopTheSave()
    {
        route("GET", "/admin/inventory/products/create", createAnswer);
        ProductFormPage *form = openForm(std::nullopt);
        // Blanks count as empty, so this replaces the prefilled unit with a missing one. The
        // barcode gets a value but is not required either way.
        form->lineEdit(u"base_unit"_s)->setText(u"  "_s);
        form->lineEdit(u"barcode"_s)->setText(u"1"_s);
        form->saveButton()->click();
        QVERIFY(m_rig->noRequestWithin(100, "POST", u"/admin/inventory/products"_s));
        QCOMPARE(m_rig->sent("POST", u"/admin/inventory/products"_s).size(), 0);
        // Each required field shows a message of its own, all in one attempt. The last two pairs
        // expect none, since a barcode and a minimum may be left out.
        const QList<std::pair<QString, QString>> errors{{u"name"_s, u"أدخل اسم الصنف"_s},
                                                        {u"product_code"_s, u"أدخل كود الصنف"_s},
                                                        {u"sale_price"_s, u"أدخل سعر البيع"_s},
                                                        {u"base_unit"_s, u"أدخل الوحدة الأساسية"_s},
                                                        {u"barcode"_s, QString()},
                                                        {u"min_qty"_s, QString()}};
        for (const auto &[key, message] : errors)
            QCOMPARE(form->fieldBox(key)->error(), message);
        // Messages under the fields are enough; the error line stays empty.
        QCOMPARE(form->errorLine(), QString());
    }

    // A refusal: messages of fields on screen under them, every other one in
    // the error line; the message itself only when there are no field errors.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("refusal");
        QTest::addColumn<bool>("opening");
        QTest::addColumn<QByteArray>("underFields");   // key -> message
        QTest::addColumn<QString>("line");
        QTest::newRow("a shown field") << QByteArray("{'message':'بيانات غير صالحة','errors':{'name':['الاسم مستخدم']}}")
                                       << false << QByteArray("{'name':'الاسم مستخدم'}") << QString();
        // The texts are joined with line breaks in the order of the answer. category_name is a
        // field on screen, yet its message goes to the line like the unknown ones.
        QTest::newRow("keys without a field")
            << QByteArray("{'message':'بيانات غير صالحة','errors':{'image':['الصورة كبيرة'],'extra_unit.0':['وحدة مجهولة'],"
                          "'category_name':['تصنيف طويل'],'foo':['غريب']}}")
            << false << QByteArray("{}") << u"الصورة كبيرة\nوحدة مجهولة\nتصنيف طويل\nغريب"_s;
        // With the card open the warehouse box is on screen, but its message still goes to the
        // line; only the price is marked at its field.
        QTest::newRow("both kinds")
            << QByteArray("{'message':'x','errors':{'sale_price':['رقم غير صالح'],'warehouse_id':['اختر المخزن']}}") << true
            << QByteArray("{'sale_price':'رقم غير صالح'}") << u"اختر المخزن"_s;
        // The same refusal as in the next row; what decides the place of the message is whether
        // the card is open.
        QTest::newRow("the opening quantity while shown")
            << QByteArray("{'message':'x','errors':{'opening_qty':['كمية غير صالحة']}}") << true
            << QByteArray("{'opening_qty':'كمية غير صالحة'}") << QString();
        QTest::newRow("the opening quantity while hidden")
            << QByteArray("{'message':'x','errors':{'opening_qty':['كمية غير صالحة']}}") << false << QByteArray("{}")
            << u"كمية غير صالحة"_s;
        // The test body loads the form with canCost 1, so a message under the cost field would not
        // be seen and has to go to the line.
        QTest::newRow("a hidden cost") << QByteArray("{'message':'x','errors':{'cost_price':['التكلفة مطلوبة']}}") << false
                                       << QByteArray("{}") << u"التكلفة مطلوبة"_s;
        QTest::newRow("no field errors") << QByteArray("{'message':'الخادم مشغول'}") << false << QByteArray("{}")
                                         << u"الخادم مشغول"_s;
    }

    void refusals()
    {
        QFETCH(QByteArray, refusal);
        QFETCH(bool, opening);
        QFETCH(QByteArray, underFields);
        QFETCH(QString, line);
        // The cost field is hidden: canCost is 1.
        route("GET", "/admin/inventory/products/5/edit",
              QByteArray(editAnswer).replace("'canCost':true", "'canCost':1").constData());
        // The status follows from the text of the refusal: 422 when it contains field errors, 500
        // for the bare message.
        m_rig->fx.server.route("POST", u"/admin/inventory/products/5"_s)
            .reply(FixtureReply::json(j(refusal), refusal.contains("errors") ? 422 : 500));
        ProductFormPage *form = openForm(5);
        if (opening) {
            form->openingSwitch()->click();
            QTRY_VERIFY(form->warehouseBox());
        }
        form->saveButton()->click();
        // Waits for both, the one request and the end of saving; a request alone does not mean
        // that its answer has been handled.
        QTRY_VERIFY(m_rig->sent("POST", u"/admin/inventory/products/5"_s).size() == 1 && !form->state().saving);
        QTRY_COMPARE(form->errorLine(), line);
        const Json expected = j(underFields);
        // Goes through each text field and not only the marked ones. A key missing from the
        // expected object reads as an empty text, so a message under a wrong field fails too.
        for (const QString &key : product_form::textKeys() + QStringList{u"opening_qty"_s}) {
            const QString message = JsonRead::str(expected, key.toStdString());
            QCOMPARE(form->fieldBox(key)->error(), message);
        }
        // After a refusal the form has to stay open with its texts and a working button, so that
        // the user can correct and send again.
        QVERIFY(form->saveButton()->isEnabled());
        QCOMPARE(m_rig->stack->depth(), 2);
        QCOMPARE(form->lineEdit(u"name"_s)->text(), u"أرز"_s);
    }

    // A reload after typing (a change saved elsewhere) brings new choices and
    // keeps every edit.
    void reloadKeepsTheEdits()
    {
        route("GET", "/admin/inventory/products/5/edit", editAnswer);
        ProductFormPage *form = openForm(5);
        // One edit for each kind of input: a line, the category, the notes, an extra row, a
        // switch, the warehouse and the opening quantity. All of them have to survive the reload.
        form->lineEdit(u"name"_s)->setText(u"أرز مصري"_s);
        form->lineEdit(u"category_name"_s)->setText(u"حبوب"_s);
        form->notesEdit()->setPlainText(u"يُحفظ بعيداً عن الرطوبة"_s);
        form->extraEdit(0, 2)->setText(u"180"_s);
        form->activeSwitch()->click();
        form->openingSwitch()->click();
        QTRY_VERIFY(form->warehouseBox());
        // The signal carries the choice: index 1 is the warehouse with id 2, whose name is
        // expected in the box after the reload.
        emit form->warehouseBox()->activated(1);
        form->lineEdit(u"opening_qty"_s)->setText(u"12"_s);

        Json changed = j(editAnswer);
        // The server now has another name and no units. Taking over either would overwrite the
        // typed name or remove both extra rows.
        changed["data"]["product"]["name"] = "اسم من الخادم";
        changed["data"]["product"]["units"] = Json::array();
        changed["data"]["categories"].push_back({{"name", "حبوب"}});
        changed["data"]["warehouses"].push_back({{"id", 9}, {"name", "الدمام"}});
        // Registering the route again replaces the answer for the reload; the first load has
        // already used the old one.
        m_rig->fx.server.route("GET", u"/admin/inventory/products/5/edit"_s).reply(FixtureReply::json(changed));
        test_support::awaitTask(form->view()->reload());

        QCOMPARE(form->lineEdit(u"name"_s)->text(), u"أرز مصري"_s);
        QCOMPARE(form->lineEdit(u"category_name"_s)->text(), u"حبوب"_s);
        QCOMPARE(form->notesEdit()->toPlainText(), u"يُحفظ بعيداً عن الرطوبة"_s);
        QCOMPARE(form->extraEdit(0, 2)->text(), u"180"_s);
        QVERIFY(form->extraEdit(1, 0));
        QVERIFY(!form->activeSwitch()->isChecked());
        QVERIFY(form->warehouseBox());
        // Two warehouses and the added one: the choices are renewed while the chosen one stays
        // selected by what it is.
        QCOMPARE(form->warehouseBox()->count(), 3);
        QCOMPARE(form->warehouseBox()->currentText(), u"جدة"_s);
        QCOMPARE(form->lineEdit(u"opening_qty"_s)->text(), u"12"_s);
        // The new category has to reach the completer's list, although the field's own text was
        // left alone.
        auto *names = qobject_cast<QStringListModel *>(form->categoryCompleter()->model());
        QVERIFY(names && names->stringList().contains(u"حبوب"_s));
    }

    // A reload whose answer drops the opening warehouse chosen clears it: the
    // drop-down shows nothing and the save sends no hidden id.
    void openingWarehouseDroppedByAReloadIsNotSent()
    {
        route("GET", "/admin/inventory/products/5/edit", editAnswer);
        m_rig->fx.server.route("POST", u"/admin/inventory/products/5"_s).reply(FixtureReply::json(j("{}")));
        ProductFormPage *form = openForm(5);
        form->openingSwitch()->click();
        QTRY_VERIFY(form->warehouseBox());
        // Sets the index and then sends activated() by hand, as setCurrentIndex() alone does not
        // report a user's choice.
        form->warehouseBox()->setCurrentIndex(1);
        emit form->warehouseBox()->activated(1);
        QCOMPARE(form->state().openingWarehouse, u"2"_s);
        Json changed = j(editAnswer);
        // Warehouse 2 is replaced by 9 at the same position. Keeping the index 1 would silently
        // choose another warehouse, so the choice has to be matched by id.
        changed["data"]["warehouses"] = j("[{'id':1,'name':'الرئيسي'},{'id':9,'name':'الدمام'}]");
        m_rig->fx.server.route("GET", u"/admin/inventory/products/5/edit"_s).reply(FixtureReply::json(changed));
        test_support::awaitTask(form->view()->reload());
        QCOMPARE(form->warehouseBox()->currentIndex(), -1);
        QCOMPARE(form->state().openingWarehouse, QString());
        form->saveButton()->click();
        QTRY_COMPARE(m_rig->sent("POST", u"/admin/inventory/products/5"_s).size(), 1);
        // A missing key would give the null default and dump as null, so this comparison tells an
        // empty id from one that was left out.
        QCOMPARE(dumped(m_rig->sent("POST", u"/admin/inventory/products/5"_s)[0].json().value("warehouse_id", Json())),
                 QByteArray("\"\""));
    }

    // Every category name containing the typed text, case-sensitive; all for an empty field.
    void categorySuggestions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("a piece in the middle") << u"غذا"_s << QStringList{u"مواد غذائية"_s};
        // The capital letter occurs only in "Snacks"; "snacks bar" would be offered as well if
        // case were ignored.
        QTest::newRow("case counts") << u"S"_s << QStringList{u"Snacks"_s};
        QTest::newRow("in both cases") << u"nack"_s << QStringList{u"Snacks"_s, u"snacks bar"_s};
        QTest::newRow("nothing matches") << u"xyz"_s << QStringList{};
    }

    void categorySuggestions()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, offered);
        route("GET", "/admin/inventory/products/create", createAnswer);
        ProductFormPage *form = openForm(std::nullopt);
        QLineEdit *field = form->lineEdit(u"category_name"_s);
        // A widget gets the keyboard focus only in an active window, and the focus is what opens
        // the list of suggestions.
        m_rig->root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_rig->root.get()));
        field->setFocus();
        QTRY_VERIFY(form->categoryCompleter()->popup()->isVisible());
        // The empty field offers all usable names in the order of the answer. The bare 5 is
        // dropped because it has no name, while the name 7 is shown as text.
        QCOMPARE(shown(form->categoryCompleter()),
                 (QStringList{u"مواد غذائية"_s, u"زيوت"_s, u"Snacks"_s, u"snacks bar"_s, u"7"_s}));
        // Real key presses are needed: a completer follows textEdited, which setText() does not
        // emit.
        test_support::typeText(field, typed);
        QCOMPARE(form->state().text(u"category_name"_s), typed);
        if (offered.isEmpty()) {
            // With nothing to offer the popup may close or stay open empty; either is accepted.
            QTRY_VERIFY(!form->categoryCompleter()->popup()->isVisible() || shown(form->categoryCompleter()).isEmpty());
            return;
        }
        QTRY_COMPARE(shown(form->categoryCompleter()), offered);
        // Picking the first one writes it into the field and the body.
        QAbstractItemView *popup = form->categoryCompleter()->popup();
        // The index comes from completionModel(), the filtered list that the popup shows. Row 0 of
        // the full list could be another category.
        popup->setCurrentIndex(form->categoryCompleter()->completionModel()->index(0, 0));
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_COMPARE(field->text(), offered.first());
        QCOMPARE(form->state().text(u"category_name"_s), offered.first());
    }

    void offlineSaveIsQueued()
    {
        route("GET", "/admin/inventory/products/5/edit", editAnswer);
        ProductFormPage *form = openForm(5);
        // The form has been loaded by now, so only the save meets the missing connection.
        m_rig->fx.server.stop();
        m_rig->dialogs->answer(m_files.filePath(u"photo.png"_s));
        form->imageButton()->click();
        QTRY_COMPARE(form->imageText(), u"photo.png"_s);
        form->saveButton()->click();
        QTRY_COMPARE(m_rig->alerts->lastMessage(), u"لا يوجد اتصال: سيُرسل الصنف عند عودة الإنترنت."_s);
        // The form closes as it does after a save online, since the change is kept in the store.
        QTRY_COMPARE(m_rig->stack->depth(), 1);
        const auto queued = test_support::awaitTask(m_rig->fx.store->pending());
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].label, u"تعديل صنف"_s);
        QCOMPARE(queued[0].path, u"/admin/inventory/products/5"_s);
        // The picked image has to be kept with the queued body, under the key "__files"; without
        // it the later request would lose the picture.
        QVERIFY(queued[0].body && queued[0].body->contains(u"__files"_s));
    }

    void saveButtonWaitsForTheAnswer()
    {
        route("GET", "/admin/inventory/products/5/edit", editAnswer);
        // The delay of 400 ms holds the save open, so that the disabled button and the second
        // click fall into it.
        m_rig->fx.server.route("POST", u"/admin/inventory/products/5"_s).reply(FixtureReply::json(j("{}")).after(400));
        ProductFormPage *form = openForm(5);
        form->saveButton()->click();
        QTRY_VERIFY(form->state().saving);
        QVERIFY(!form->saveButton()->isEnabled());
        // This click on the disabled button must not start a second save; the count after the
        // final message shows a single request.
        form->saveButton()->click();
        QTRY_COMPARE(m_rig->alerts->lastMessage(), u"تم الحفظ."_s);
        QCOMPARE(m_rig->sent("POST", u"/admin/inventory/products/5"_s).size(), 1);
    }

    void oddFormAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no product, no lists") << QByteArray("{'data':{}}");
        QTest::newRow("product without units") << QByteArray("{'data':{'product':{'id':5,'name':'أ','is_active':'0'}}}");
        // Each list has a wrong kind: a text for the units, an object for the categories and a
        // number for the warehouses. The form must open with none of them instead of showing an
        // error.
        QTest::newRow("lists of the wrong kind")
            << QByteArray("{'data':{'product':{'id':5,'units':'x','category':'نص'},'categories':{'a':1},'warehouses':7}}");
    }

    void oddFormAnswers()
    {
        QFETCH(QByteArray, answer);
        route("GET", "/admin/inventory/products/5/edit", answer.constData());
        ProductFormPage *form = openForm(5);
        QVERIFY(!form->view()->errorState());
        QVERIFY(!form->extraEdit(0, 0));
        // The category is a plain text in one row, not an object with a name, and is not taken
        // over.
        QCOMPARE(form->lineEdit(u"category_name"_s)->text(), QString());
        // Without a product the switch is on as in a new form. With a product it follows the flag,
        // so '0' and a missing is_active both turn it off.
        QCOMPARE(form->activeSwitch()->isChecked(), !j(answer)["data"].contains("product"));
    }

    void demoForms()
    {
        QVERIFY(m_rig->loadDemo());
        ProductFormPage *form = openForm(std::nullopt);
        form->openingSwitch()->click();
        QTRY_VERIFY(form->warehouseBox());
        shot(u"product-form-new"_s);
        // Leaves a single bare page on the stack, so openForm() pushes the next form over it
        // without opening a base page of its own.
        m_rig->stack->replaceAll(new QWidget);
        form = openForm(2);
        QVERIFY(form->extraEdit(0, 0));
        // The demo data has an opening for product 2, so its form has no card; product 4 further
        // down still has one.
        QVERIFY(!form->openingCard());
        // Puts a refusal in place of the demo answer for this one save, to show a message at a
        // field and one in the line in the same picture.
        m_rig->fx.server.route("POST", u"/admin/inventory/products/2"_s)
            .reply(FixtureReply::json(
                j("{'message':'x','errors':{'product_code':['الكود مستخدم لصنف آخر'],'extra_unit.1':['الوحدة مكررة']}}"), 422));
        form->saveButton()->click();
        QTRY_COMPARE(form->errorLine(), u"الوحدة مكررة"_s);
        QCOMPARE(form->fieldBox(u"product_code"_s)->error(), u"الكود مستخدم لصنف آخر"_s);
        shot(u"product-form-edit"_s);
        auto *scroll = form->findChild<QScrollArea *>();
        QVERIFY(scroll);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shot(u"product-form-edit-bottom"_s);
        m_rig->stack->replaceAll(new QWidget);
        form = openForm(4);
        QVERIFY(form->openingCard());
        form->openingSwitch()->click();
        QTRY_VERIFY(form->warehouseBox());
        form->addExtraButton()->click();
        QTRY_VERIFY(form->extraEdit(0, 0));
        // The new row makes the content longer, so the rig settles before the scroll bar's maximum
        // is read; an earlier value would stop short of the bottom.
        QVERIFY(m_rig->settle());
        form->findChild<QScrollArea *>()->verticalScrollBar()->setValue(form->findChild<QScrollArea *>()->verticalScrollBar()->maximum());
        shot(u"product-form-edit-opening"_s);
    }

private:
    // Clicks into column 1 and so stays clear of the archive button at the end of the row, which
    // has an action of its own.
    static void tap(ZvTable *table, int row)
    {
        QTest::mouseClick(table->line(row), Qt::LeftButton, {}, table->cellRect(row, 1).center());
    }

    // Reads completionModel(), which holds only the matches for the current text, and not the full
    // list behind the completer.
    static QStringList shown(QCompleter *completer)
    {
        QStringList out;
        QAbstractItemModel *model = completer->completionModel();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString();
        return out;
    }

    // The page starts loading once it is open, so the routes have to be registered before this
    // call.
    ProductsPage *openList() { return m_rig->open(new ProductsPage(*m_rig->services)); }

    // A form pushed over a list page, once its content is there.
    ProductFormPage *openForm(std::optional<qint64> id)
    {
        // A form needs a page below it to return to. With this base the form sits at depth 2, and
        // the tests recognise its closing by depth 1.
        if (m_rig->stack->depth() == 0)
            m_rig->open(new QWidget);
        auto *form = new ProductFormPage(*m_rig->services, id);
        guarded::start(m_rig->stack->top(), [context = QPointer<QWidget>(m_rig->stack->top()),
                                                         form]() -> QCoro::Task<> {
            // The QPointer turns null if the page below is destroyed before the coroutine runs,
            // and then nothing is pushed.
            if (context)
                co_await resource_list::pushPage(context, form);
        });
        // The macro returns without a value on failure, which does not compile in a function that
        // returns a pointer; the lambda gives it a void function to leave. The save button appears
        // with the loaded content, so it marks the end of loading.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(form->saveButton(), 10000); }();
        return form;
    }

    // Holds the image to upload and the exported files; the folder is deleted together with the
    // test object.
    QTemporaryDir m_files;
};

// Supplies main() with the application object that widgets need; the moc file follows because the
// test class is declared in this source file.
QTEST_MAIN(TestProductsPages)
#include "test_products_pages.moc"
