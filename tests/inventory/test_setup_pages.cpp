/*
 * Checks the list pages and add forms of three inventory kinds, warehouse, branch and location, at
 * two levels. The earlier tests call the setup functions directly with small JSON answers and
 * compare columns, cells, form fields and the company of a new entry. The later ones put a
 * SetupPage on the page stack, let it load from a fixture server or demo data, and then read its
 * header and table or follow the add form through to the request it sends. Qt Test runs init and
 * cleanup around every data row, so no row sees the pages or requests of another.
 */
#include <memory>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "alert_log.h"
#include "json_text.h"
#include "models/json_read.h"
#include "platform/app_assets.h"
#include "screens/inventory/setup_pages.h"
#include "screenshots.h"
#include "screen_test.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "typing.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_panel.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::dumped;
using test_support::j;
using namespace inventory;

namespace {

QStringList labelsOf(const QList<ZvColumn> &columns)
{
    QStringList labels;
    for (const ZvColumn &column : columns)
        labels << column.label;
    return labels;
}

// The texts of one row's cells, column by column.
QStringList cellsOf(const QList<ZvColumn> &columns, const Json &row)
{
    QStringList cells;
    for (const ZvColumn &column : columns) {
        // A text function wins over a cell builder. The builder is called without a check, so a
        // column must have at least one of the two.
        if (column.text) {
            cells << column.text(row);
            continue;
        }
        // A chip's label, or a bold label's text.
        std::unique_ptr<QWidget> cell(column.cell(row));
        // qobject_cast gives null for another widget class, so the chain ends in an empty string.
        // That keeps one entry per column and the list lined up with the labels. The unique_ptr
        // deletes the built widget at the end of each turn.
        if (auto *chip = qobject_cast<StatusChip *>(cell.get()))
            cells << chip->label();
        else if (auto *label = qobject_cast<ElidedLabel *>(cell.get()))
            cells << label->text();
        else
            cells << QString();
    }
    return cells;
}

// Packs each field into one string so that a whole form can be compared at once, in order. A
// required select with the key type becomes "type*:select", an optional plain field stays "zone".
QStringList fieldsOf(const QList<FieldSpec> &fields)
{
    QStringList keys;
    for (const FieldSpec &field : fields)
        keys << field.key + (field.required ? u"*"_s : QString()) + (field.type == FieldType::select ? u":select"_s : QString());
    return keys;
}

// Ids come both as numbers and as text, the third branch has no name, and the second row's
// is_active is the text '0'. The chip check in showsTheListWithItsTitle depends on that second
// row, and the save of a warehouse depends on the order of the branches.
const char *warehouses = "{'data':{'title':'المخازن','canCreate':true,'companyId':7,"
                         "'branches':[{'id':1,'name':'فرع الرياض'},{'id':'2','name':'فرع جدة'},{'id':4}],"
                         "'rows':[{'id':1,'name':'الرئيسي','code':'W1','type':'main','branch_id':1,'is_active':1},"
                         "{'id':2,'name':'العبور','code':'W2','type':'transit','branch_id':'2','is_active':'0'}]}}";

} // namespace

class TestSetupPages : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    void init() { QVERIFY(startRig()); }

    void cleanup() { endRig(); }

    void kindsAndPaths_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("path");
        QTest::newRow("warehouse") << u"warehouse"_s << u"warehouse"_s << u"/admin/inventory/warehouses"_s;
        QTest::newRow("branch") << u"branch"_s << u"branch"_s << u"/admin/inventory/branches"_s;
        QTest::newRow("location") << u"location"_s << u"location"_s << u"/admin/inventory/locations"_s;
        // The match is case-sensitive: "Branch" is not "branch" and falls back to the warehouse.
        QTest::newRow("unknown is a warehouse") << u"Branch"_s << u"warehouse"_s << u"/admin/inventory/warehouses"_s;
        QTest::newRow("empty is a warehouse") << QString() << u"warehouse"_s << u"/admin/inventory/warehouses"_s;
    }

    void kindsAndPaths()
    {
        QFETCH(QString, kind);
        QFETCH(QString, normal);
        QFETCH(QString, path);
        QCOMPARE(setup::normalKind(kind), normal);
        // listPath gets the raw kind, not the result of normalKind, so it has to apply the same
        // fallback itself.
        QCOMPARE(setup::listPath(kind), path);
    }

    // Here data is the list answer the columns are built from, and row is a single entry of it.
    // Names of branches and warehouses are looked up in the answer by the id in the row.
    void columnsAndCells_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("cells");
        const QStringList warehouseLabels{u"المخزن"_s, u"الكود"_s, u"النوع"_s, u"الفرع"_s, u"الحالة"_s};
        const QByteArray branches("{'branches':[{'id':1,'name':'فرع الرياض'},{'id':'3','name':'فرع الدمام'}]}");
        QTest::newRow("warehouse known type and branch")
            << u"warehouse"_s << branches << QByteArray("{'name':'م','code':'W1','type':'van','branch_id':1,'is_active':1}")
            << warehouseLabels << QStringList{u"م"_s, u"W1"_s, u"سيارة"_s, u"فرع الرياض"_s, u"مفعّل"_s};
        // A type without a known label shows its raw code, here transit. The text '0' counts as
        // inactive, just like a missing value.
        QTest::newRow("warehouse branch id as text, unknown type")
            << u"warehouse"_s << branches << QByteArray("{'name':'م','code':'W2','type':'transit','branch_id':'3','is_active':'0'}")
            << warehouseLabels << QStringList{u"م"_s, u"W2"_s, u"transit"_s, u"فرع الدمام"_s, u"موقوف"_s};
        // Branch 9 is not in the answer, so the cell shows a dash. A missing warehouse code stays
        // empty, whereas a missing branch code below becomes a dash.
        QTest::newRow("warehouse branch missing or unknown")
            << u"warehouse"_s << branches << QByteArray("{'name':'م','type':'quarantine','branch_id':9,'is_active':true}")
            << warehouseLabels << QStringList{u"م"_s, QString(), u"حجر"_s, u"—"_s, u"مفعّل"_s};
        // Branches that are not an array must be taken as no branches, without failing.
        QTest::newRow("warehouse without branches")
            << u"warehouse"_s << QByteArray("{'branches':'none'}") << QByteArray("{'name':'م','branch_id':null}")
            << warehouseLabels << QStringList{u"م"_s, QString(), QString(), u"—"_s, u"موقوف"_s};
        QTest::newRow("branch code missing")
            << u"branch"_s << QByteArray("{}") << QByteArray("{'name':'فرع أبها','is_active':1}")
            << QStringList{u"الفرع"_s, u"الكود"_s, u"الحالة"_s} << QStringList{u"فرع أبها"_s, u"—"_s, u"مفعّل"_s};
        // The row has a bin of '4', but the list has no column for it; bin appears in the form
        // only. The null rack shows a dash.
        QTest::newRow("location known warehouse, no bin column")
            << u"location"_s << QByteArray("{'warehouses':[{'id':1,'name':'الرئيسي'}]}")
            << QByteArray("{'code':'A-1','warehouse_id':1,'zone':'A','aisle':'01','rack':null,'bin':'4'}")
            << QStringList{u"الكود"_s, u"المخزن"_s, u"المنطقة"_s, u"الممر"_s, u"الرف"_s}
            << QStringList{u"A-1"_s, u"الرئيسي"_s, u"A"_s, u"01"_s, u"—"_s};
        // Unlike an unknown branch, an unknown warehouse keeps its id visible: 12 is shown as text
        // instead of a dash.
        QTest::newRow("location unknown warehouse shows its id")
            << u"location"_s << QByteArray("{'warehouses':[{'id':1,'name':'الرئيسي'}]}")
            << QByteArray("{'code':'X','warehouse_id':12}")
            << QStringList{u"الكود"_s, u"المخزن"_s, u"المنطقة"_s, u"الممر"_s, u"الرف"_s}
            << QStringList{u"X"_s, u"12"_s, u"—"_s, u"—"_s, u"—"_s};
    }

    void columnsAndCells()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, row);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, cells);
        // The columns are built once from the whole answer. Later calls pass just the row, so the
        // lookup by id must keep working after this statement.
        const QList<ZvColumn> columns = setup::columns(kind, j(data.constData()));
        QCOMPARE(labelsOf(columns), labels);
        QCOMPARE(cellsOf(columns, j(row.constData())), cells);
        for (const ZvColumn &column : columns)
            QVERIFY(!column.numeric);
    }

    void formFieldsPerKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("options");   // of the kind's select built from the answer
        // A branch without a name is still offered, as "4=", while the entries 'x' and 7, which
        // are not objects, are dropped.
        QTest::newRow("warehouse") << u"warehouse"_s
                                   << QStringList{u"name*"_s, u"code*"_s, u"type*:select"_s, u"branch_id:select"_s}
                                   << QStringList{u"1=فرع الرياض"_s, u"2=فرع جدة"_s, u"4="_s};
        QTest::newRow("branch") << u"branch"_s << QStringList{u"name*"_s, u"code"_s} << QStringList();
        // The warehouse without an id is left out, as there would be nothing to send for it.
        QTest::newRow("location") << u"location"_s
                                  << QStringList{u"warehouse_id*:select"_s, u"code*"_s, u"zone"_s, u"aisle"_s, u"rack"_s,
                                                 u"bin"_s}
                                  << QStringList{u"5=مخزن جدة"_s};
    }

    void formFieldsPerKind()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, options);
        const Json data = j("{'branches':[{'id':1,'name':'فرع الرياض'},{'id':'2','name':'فرع جدة'},{'id':4},'x',7],"
                            "'warehouses':[{'id':5,'name':'مخزن جدة'},{'name':'بلا رقم'}]}");
        const QList<FieldSpec> specs = setup::fields(kind, data);
        QCOMPARE(fieldsOf(specs), fields);
        QStringList got;
        // The type select is skipped because its options are a fixed list that does not come from
        // the answer; it is compared separately below.
        for (const FieldSpec &field : specs)
            if (field.type == FieldType::select && field.key != u"type"_s)
                for (const Opt &option : field.options)
                    got << option.id + u'=' + option.name;
        QCOMPARE(got, options);
        if (kind == u"warehouse"_s) {
            QStringList types;
            // Index 2 is the type field. The comparison of fieldsOf above leaves the function on a
            // mismatch, so this position is already confirmed here.
            for (const Opt &option : specs[2].options)
                types << option.id + u'=' + option.name;
            QCOMPARE(types, (QStringList{u"main=رئيسي"_s, u"branch=فرع"_s, u"returns=مرتجعات"_s, u"damaged=تالف"_s,
                                         u"van=سيارة"_s, u"quarantine=حجر"_s}));
        }
    }

    // A companyId that is not null wins; otherwise the id of the first company is taken, and
    // without a usable one the result is null. With a null companyId and companies 9 and 3, the
    // result is 9.
    void companyOfANewEntry_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("companyId") << QByteArray("{'companyId':7,'companies':[{'id':9}]}") << QByteArray("7");
        QTest::newRow("companyId as text stays text") << QByteArray("{'companyId':'7'}") << QByteArray("\"7\"");
        QTest::newRow("null companyId, first company") << QByteArray("{'companyId':null,'companies':[{'id':9},{'id':3}]}")
                                                       << QByteArray("9");
        QTest::newRow("no companyId, first company") << QByteArray("{'companies':[{'id':'9'}]}") << QByteArray("\"9\"");
        QTest::newRow("no companies") << QByteArray("{'companies':[]}") << QByteArray("null");
        QTest::newRow("nothing") << QByteArray("{}") << QByteArray("null");
        QTest::newRow("companies of non-objects") << QByteArray("{'companies':[5]}") << QByteArray("null");
    }

    void companyOfANewEntry()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, expected);
        // Comparing the dumped text tells the number 7 from the text "7", so a changed type fails
        // the test as well.
        QCOMPARE(dumped(setup::companyId(j(data.constData()))), expected);
    }

    // Only a JSON true shows the add button; 1 and '1' do not, although is_active accepts 1 as
    // active.
    void addButtonOnlyForTrue_data()
    {
        QTest::addColumn<QByteArray>("canCreate");
        QTest::addColumn<bool>("shown");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("one") << QByteArray("1") << false;
        QTest::newRow("text one") << QByteArray("'1'") << false;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("missing") << QByteArray() << false;
    }

    void addButtonOnlyForTrue()
    {
        QFETCH(QByteArray, canCreate);
        QFETCH(bool, shown);
        // An empty canCreate leaves the key out altogether, which is the "missing" case.
        const QByteArray answer = "{'data':{'title':'الفروع','rows':[{'id':1,'name':'فرع'}]"
                                  + (canCreate.isEmpty() ? QByteArray() : ",'canCreate':" + canCreate) + "}}";
        route("GET", "/admin/inventory/branches", answer.constData());
        auto *page = open(u"branch"_s);
        // Waiting for the loaded row comes first. Without it, the cases that expect no button
        // could pass simply because the answer had not arrived yet.
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 1);
        QCOMPARE(page->header()->findChild<QWidget *>(u"setupAdd"_s) != nullptr, shown);
        QVERIFY(page->header()->findChild<QWidget *>(u"setupRefresh"_s));
    }

    void showsTheListWithItsTitle()
    {
        route("GET", "/admin/inventory/warehouses", warehouses);
        auto *page = open(u"warehouse"_s);
        QTRY_VERIFY(page->table() && page->table()->lineCount() == 2);
        QCOMPARE(page->header()->title(), u"المخازن"_s);
        // Row 1, column 4 is the status of the second warehouse, whose is_active is the text '0'.
        auto *chip = qobject_cast<StatusChip *>(page->table()->cell(1, 4));
        QVERIFY(chip);
        QCOMPARE(chip->label(), u"موقوف"_s);
        const QList<FixtureRequest> sent = m_rig->fx.server.requestsTo("GET", u"/admin/inventory/warehouses"_s);
        // Opening the page must ask for the list exactly once, and without a query.
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent[0].rawQuery.isEmpty());
    }

    // Chosen ids are sent as text, such as '2', while company_id keeps the type it had in the
    // answer.
    void addsAnEntryWithTheCompany_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("warehouse") << u"warehouse"_s << QByteArray(warehouses)
                                   << QByteArray("{'name':'مخزن أبها','code':'W9','type':'returns','branch_id':'2','company_id':7}");
        // With no company to be found, company_id is still sent, as null.
        QTest::newRow("branch without a company")
            << u"branch"_s << QByteArray("{'data':{'title':'الفروع','canCreate':true,'companies':[],'rows':[]}}")
            << QByteArray("{'name':'مخزن أبها','code':'W9','company_id':null}");
        // Optional fields nobody filled in go out as empty strings, and the company is the first
        // of the list, 4.
        QTest::newRow("location of the first company")
            << u"location"_s
            << QByteArray("{'data':{'title':'المواقع','canCreate':true,'companies':[{'id':4}],'warehouses':[{'id':5,'name':'جدة'}],'rows':[]}}")
            << QByteArray("{'warehouse_id':'5','code':'W9','zone':'','aisle':'','rack':'','bin':'','company_id':4}");
    }

    void addsAnEntryWithTheCompany()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, body);
        const QString path = setup::listPath(kind);
        m_rig->fx.server.route("GET", path).reply(FixtureReply::json(j(answer.constData())));
        m_rig->fx.server.route("POST", path).reply(FixtureReply::json(j("{'flash':{'success':'تمت الإضافة'}}")));
        auto *page = open(kind);
        QTRY_VERIFY(page->header()->findChild<QPushButton *>(u"setupAdd"_s));
        page->header()->findChild<QPushButton *>(u"setupAdd"_s)->click();
        QTRY_COMPARE(m_stack->depth(), 2);
        auto *form = qobject_cast<SetupForm *>(m_stack->top());
        QVERIFY(form);
        QCOMPARE(form->title(), u"إضافة"_s);
        QTRY_VERIFY(form->panel());
        FormPanel *panel = form->panel();
        QCOMPARE(panel->submitButton()->text(), u"حفظ"_s);
        // Required fields first stop the save.
        panel->submitButton()->click();
        // A request would arrive a little later than the click, so the test waits 50 ms before it
        // concludes that none was sent.
        QVERIFY(m_rig->noRequestWithin(50, "POST", path));
        QCOMPARE(m_rig->fx.server.requestsTo("POST", path).size(), 0);
        if (kind == u"location"_s) {
            // QComboBox emits activated for a user's choice, not for setCurrentIndex, so the
            // signal is emitted by hand. Index 0 is warehouse 5.
            emit panel->comboBox(u"warehouse_id"_s)->activated(0);
        } else {
            // The spaces around the name are typed on purpose: the expected body holds the trimmed
            // name.
            test_support::typeText(panel->lineEdit(u"name"_s), u" مخزن أبها "_s);
        }
        test_support::typeText(panel->lineEdit(u"code"_s), u"W9"_s);
        if (kind == u"warehouse"_s) {
            // Index 2 of main, branch, returns is returns, and index 1 below is the second branch,
            // with id '2'. Reordering either list changes the expected body.
            emit panel->comboBox(u"type"_s)->activated(2);
            emit panel->comboBox(u"branch_id"_s)->activated(1);
        }
        shot(u"setup-form-"_s + kind);
        panel->submitButton()->click();
        QTRY_COMPARE(m_rig->fx.server.requestsTo("POST", path).size(), 1);
        QCOMPARE(dumped(m_rig->fx.server.requestsTo("POST", path)[0].json()), dumped(j(body.constData())));
        // A successful save closes the form and leads back to the list.
        QTRY_COMPARE(m_stack->depth(), 1);
    }

    void queuesAnEntryOffline()
    {
        route("GET", "/admin/inventory/branches", "{'data':{'title':'الفروع','canCreate':true,'companyId':7,'rows':[]}}");
        auto *page = open(u"branch"_s);
        QTRY_VERIFY(page->header()->findChild<QPushButton *>(u"setupAdd"_s));
        page->header()->findChild<QPushButton *>(u"setupAdd"_s)->click();
        QTRY_COMPARE(m_stack->depth(), 2);
        auto *form = qobject_cast<SetupForm *>(m_stack->top());
        QTRY_VERIFY(form->panel());
        test_support::typeText(form->panel()->lineEdit(u"name"_s), u"فرع تبوك"_s);
        // The server stops only after the list and the form are open, so the save is the step that
        // meets no connection. The code stays empty, which a branch allows.
        m_rig->fx.server.stop();
        form->panel()->submitButton()->click();
        // The entry must wait in the queue, and the form closes just as it does after a save that
        // reached the server.
        QTRY_COMPARE(m_rig->fx.data->pending(), 1);
        QTRY_COMPARE(m_stack->depth(), 1);
    }

    // The counts are those of the demo data that loadDemo brings in, so a change to its rows has
    // to be matched here.
    void demoPagesFilled_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rows");
        QTest::newRow("warehouse") << u"warehouse"_s << 7;
        QTest::newRow("branch") << u"branch"_s << 4;
        QTest::newRow("location") << u"location"_s << 5;
    }

    void demoPagesFilled()
    {
        QFETCH(QString, kind);
        QFETCH(int, rows);
        // The demo data has to be loaded before the page opens and asks for its list.
        QVERIFY(m_rig->loadDemo());
        auto *page = open(kind);
        QTRY_VERIFY(page->table() && page->table()->lineCount() == rows);
        QVERIFY(page->header()->findChild<QPushButton *>(u"setupAdd"_s));
        shot(u"setup-"_s + kind);
    }

private:
    // Replaces the whole stack, so the page sits at depth 1 and an opened form at depth 2, which
    // the form tests wait for. The returned pointer is for inspection; the tests do not delete it.
    SetupPage *open(const QString &kind)
    {
        auto *page = new SetupPage(m_rig->services->data(), kind);
        m_stack->replaceAll(page);
        return page;
    }
};

// QTEST_MAIN sets up the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file instead of a header.
QTEST_MAIN(TestSetupPages)
#include "test_setup_pages.moc"
