// The rules of the purchase invoice form as plain values: what it totals, which
// lines it sends, the exact request, the preselection from the create data, a
// draft put into the form and where a refusal shows.
#include <functional>

#include <QtTest>

#include "json_text.h"
#include "models/invoice_draft.h"
#include "screens/purchasing/invoice_form.h"
#include "services/api_exception.h"

using namespace Qt::StringLiterals;
using test_support::j;
using purchasing::InvoiceFormState;
using purchasing::PLine;

using Edit = std::function<void(InvoiceFormState &)>;
// QVariant carries the columns of a data table, so each type used in addColumn and QFETCH that Qt
// does not register itself is declared here. The macro has to stand at global scope, ahead of the
// first use.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(FieldErrors)
Q_DECLARE_METATYPE(QList<PLine>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Gives both sides of a body comparison as text, so a failing QCOMPARE prints the two requests
// instead of only saying that they differ.
QByteArray dump(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// Mixes the shapes a reply may take: ids as numbers and as text, null names and codes, a paged
// warehouse list beside plain lists, and is_base as a boolean, a number and text. The tests index
// into it, so the order of products and units matters: products[0] is id 11, products[1] is id
// '12', products[2] has a null code and no units.
const char *createData =
    "{'companyId':7,'canCreateSupplier':true,'canCreateProduct':true,"
    "'suppliers':[{'id':3,'name':'مؤسسة النور'},{'id':'4','name':null}],"
    "'warehouses':{'data':[{'id':1,'name':'الرئيسي'},{'id':2,'name':'جدة'}],'current_page':1},"
    "'products':[{'id':11,'name':'سكر','product_code':'SG-1','barcode':'629A','base_unit_code':'KG','cost_price':'4.5',"
    "'units':[{'unit_code':'KG','is_base':true},{'unit_code':'BAG','is_base':0},{'unit_code':'CTN','is_base':'1'},"
    "{'unit_code':'BOX','is_base':1},{'unit_code':null}]},"
    "{'id':'12','name':'أرز','product_code':'RC-2','base_unit_code':'BAG','units':[]},"
    "{'id':13,'name':'زيت','product_code':null,'base_unit_code':null}]}";

// Leaves product and new name unset. That is enough for totals, but validLines() drops such a line
// until the caller gives it one or the other.
PLine line(const char *qty, const char *price, const char *discount = "")
{
    PLine out;
    out.qty = QString::fromUtf8(qty);
    out.price = QString::fromUtf8(price);
    out.discount = QString::fromUtf8(discount);
    return out;
}

// A form that may be sent: supplier, warehouse, number, one product line.
InvoiceFormState ready()
{
    InvoiceFormState state;
    // Must run before the products are used below, because it fills state.products. With two
    // warehouses in the data it chooses none, so the warehouse is set by hand.
    state.takeCreateData(j(createData));
    state.supplier = u"3"_s;
    state.warehouseId = u"2"_s;
    // The spaces around the number, and around the quantity below, are deliberate: the body tests
    // expect 'INV-9' and '2', which shows that sent values are trimmed.
    state.invoiceNumber = u" INV-9 "_s;
    state.invoiceDate = QDate(2025, 3, 4);
    // A new state already holds one line, so lines[0] exists without a call to addLine().
    state.lines[0].product = state.products[0];
    state.lines[0].unit = u"KG"_s;
    state.lines[0].qty = u" 2 "_s;
    state.lines[0].price = u"4.5"_s;
    return state;
}

// A line carries either a product id or a new product name, not both: the name is filled only when
// productId is empty. Price, description and hint are fixed so that appliesADraft() can check them
// in one loop.
DraftLine draftLine(std::optional<qint64> productId, const char *unit, const char *qty = "1")
{
    DraftLine out;
    out.productId = productId;
    out.description = u"وصف"_s;
    out.qty = QString::fromUtf8(qty);
    out.unitPrice = u"3"_s;
    out.unit = QString::fromUtf8(unit);
    out.newProductName = productId ? QString() : u"صنف جديد"_s;
    out.hint = u"ملاحظة"_s;
    return out;
}

} // namespace

// Qt Test pairs each slot with the slot of the same name plus _data and runs it once per row. Rows
// holding an Edit start from a fresh ready() form and change only what the row is about, so a
// change to ready() shifts the expected values of many rows.
class TestInvoiceForm : public QObject {
    Q_OBJECT
private slots:
    // The column names and types must match the QFETCH calls in totals(), since they are looked up
    // by name at run time.
    void totals_data()
    {
        QTest::addColumn<QList<PLine>>("lines");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<double>("expected");
        // 2 × 10.5 − 1 = 20: the line discount is an amount taken off once, neither a percentage
        // nor a sum per unit.
        QTest::newRow("quantity times price less discount") << QList<PLine>{line("2", "10.5", "1")} << QString() << 20.0;
        // 20 from the first line plus 3 × 2 from the second is 26, less the invoice discount of 5
        // gives 21. The spaces around the 3 do not spoil the number.
        QTest::newRow("lines summed, invoice discount taken off")
            << QList<PLine>{line("2", "10.5", "1"), line(" 3 ", "2")} << u"5"_s << 21.0;
        QTest::newRow("letters count as zero") << QList<PLine>{line("abc", "10"), line("2", "x1")} << u"z"_s << 0.0;
        QTest::newRow("empty fields count as zero") << QList<PLine>{line("", ""), line("1", "", "")} << QString() << 0.0;
        // Qt's number parsing accepts "nan" and "inf", and 1e999 overflows a double. One of them
        // let through would turn the whole total into nan or infinity, so each has to count as 0.
        QTest::newRow("non-finite texts count as zero")
            << QList<PLine>{line("nan", "5"), line("inf", "2"), line("2", "1e999")} << u"-inf"_s << 0.0;
        // Neither "1,5" nor the Arabic-Indic two is read as a number, not even in part, so only
        // the last line counts: 2 × 3 = 6.
        QTest::newRow("comma and Arabic-Indic digits count as zero")
            << QList<PLine>{line("1,5", "2"), line("٢", "3"), line("2", "3")} << QString() << 6.0;
        // 10 − 25.5 = −15.5: the total is not held at zero.
        QTest::newRow("a discount above the sum gives a negative total")
            << QList<PLine>{line("1", "10")} << u"25.5"_s << -15.5;
        // The discount is taken off even when quantity and price are empty: 0 × 0 − 4 = −4.
        QTest::newRow("line discount alone") << QList<PLine>{line("", "", "4")} << QString() << -4.0;
    }

    // The total comes from the lines and the invoice discount alone, so no create data is loaded.
    // QCOMPARE compares doubles with a small relative tolerance.
    void totals()
    {
        QFETCH(QList<PLine>, lines);
        QFETCH(QString, discount);
        QFETCH(double, expected);
        InvoiceFormState state;
        state.lines = lines;
        state.discount = discount;
        QCOMPARE(state._total(), expected);
    }

    // Each row checks two separate answers: which lines would be sent, and whether the form as a
    // whole may be sent. A missing header field makes the form incomplete but leaves the line list
    // as it is.
    void validLines_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QStringList>("sentQuantities");
        QTest::addColumn<bool>("complete");
        QTest::newRow("product and quantity") << Edit([](InvoiceFormState &) {}) << QStringList{u"2"_s} << true;
        // The only line drops out, and a form with no line to send is not complete even though its
        // header is filled.
        QTest::newRow("product without quantity is left out")
            << Edit([](InvoiceFormState &s) { s.lines[0].qty = u"  "_s; }) << QStringList{} << false;
        // A new name stands in for a product, and the empty price does not keep the line out.
        QTest::newRow("new name and quantity") << Edit([](InvoiceFormState &s) {
            s.lines.append(line("5", ""));
            s.lines.last().newName = u" جديد "_s;
        }) << QStringList{u"2"_s, u"5"_s} << true;
        // Spaces are no name, so the second line is dropped. The form stays complete because the
        // first line is still valid.
        QTest::newRow("blank new name is left out") << Edit([](InvoiceFormState &s) {
            s.lines.append(line("5", "1"));
            s.lines.last().newName = u"   "_s;
        }) << QStringList{u"2"_s} << true;
        QTest::newRow("no warehouse") << Edit([](InvoiceFormState &s) { s.warehouseId.clear(); }) << QStringList{u"2"_s}
                                      << false;
        QTest::newRow("blank number") << Edit([](InvoiceFormState &s) { s.invoiceNumber = u" "_s; })
                                      << QStringList{u"2"_s} << false;
        QTest::newRow("no supplier, blank new supplier") << Edit([](InvoiceFormState &s) {
            s.supplier.clear();
            s.newSupplierName = u"  "_s;
        }) << QStringList{u"2"_s} << false;
        QTest::newRow("new supplier named") << Edit([](InvoiceFormState &s) {
            s.supplier.clear();
            s.newSupplierName = u"مورد"_s;
        }) << QStringList{u"2"_s} << true;
    }

    void validLines()
    {
        QFETCH(Edit, edit);
        QFETCH(QStringList, sentQuantities);
        QFETCH(bool, complete);
        InvoiceFormState state = ready();
        edit(state);
        QStringList quantities;
        // Trimmed because ready() types the quantity as " 2 " while the rows list the bare number.
        for (const PLine &sent : state.validLines())
            quantities << sent.qty.trimmed();
        QCOMPARE(quantities, sentQuantities);
        QCOMPARE(state.complete(), complete);
    }

    void buildsTheExactBody_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QByteArray>("expected");
        // The lines travel as parallel arrays: entry i of every array belongs to the same line.
        // Empty values are sent as '' and not left out, otherwise later entries would slide onto
        // the wrong line.
        const QByteArray lines = "'product_id':[11],'new_product_name':[''],'unit_code':['KG'],'entered_qty':['2'],"
                                 "'unit_price':['4.5'],'line_discount':[''],'source_description':['']";
        // The amount decides whether a payment is sent. With only spaces in it, the method and
        // reference stay out of the body and just post_now remains.
        QTest::newRow("post now without an amount") << Edit([](InvoiceFormState &s) {
            s.payNowMethod = u"bank"_s;
            s.payNowReference = u"TR-1"_s;
            s.payNowAmount = u"  "_s;
        }) << "{'company_id':7,'supplier_id':'3','warehouse_id':'2','invoice_number':'INV-9','invoice_date':'2025-03-04',"
              "'terms':'cash','discount':'','notes':''," + lines + ",'post_now':1}";
        QTest::newRow("post now with an amount") << Edit([](InvoiceFormState &s) {
            s.payNowAmount = u" 100 "_s;
            s.payNowMethod = u"cheque"_s;
            s.payNowReference = u" CH-7 "_s;
            s.discount = u" 3 "_s;
            s.notes = u" ملاحظة "_s;
        }) << "{'company_id':7,'supplier_id':'3','warehouse_id':'2','invoice_number':'INV-9','invoice_date':'2025-03-04',"
              "'terms':'cash','discount':'3','notes':'ملاحظة'," + lines
                  + ",'post_now':1,'pay_now_amount':'100','pay_now_method':'cheque','pay_now_reference':'CH-7'}";
        // With postNow off, post_now and the pay_now_ keys are all absent, even though an amount
        // is still in the form.
        QTest::newRow("post now off, whatever was typed") << Edit([](InvoiceFormState &s) {
            s.postNow = false;
            s.payNowAmount = u"100"_s;
        }) << "{'company_id':7,'supplier_id':'3','warehouse_id':'2','invoice_number':'INV-9','invoice_date':'2025-03-04',"
              "'terms':'cash','discount':'','notes':''," + lines + "}";
        // A due date is sent whenever one is set; cash terms do not hold it back.
        QTest::newRow("due date picked, terms back to cash") << Edit([](InvoiceFormState &s) {
            s.terms = u"cash"_s;
            s.dueDate = QDate(2025, 6, 1);
            s.postNow = false;
        }) << "{'company_id':7,'supplier_id':'3','warehouse_id':'2','invoice_number':'INV-9','invoice_date':'2025-03-04',"
              "'terms':'cash','due_date':'2025-06-01','discount':'','notes':''," + lines + "}";
        // The dropped middle line must leave no gap: each array has two entries, for the first and
        // third lines. The new product sends '' as its product_id and its trimmed name, while
        // source_description keeps its spaces as read.
        QTest::newRow("new supplier, an invalid middle line, a new product, raw extraction")
            << Edit([](InvoiceFormState &s) {
                   s.supplier.clear();
                   s.newSupplierName = u" مورد جديد "_s;
                   s.terms = u"credit"_s;
                   s.postNow = false;
                   s.rawExtraction = u"{}"_s;
                   s.lines.append(line("", "9"));
                   // With a product set, the empty quantity is the only reason this line is
                   // dropped.
                   s.lines.last().product = s.products[1];
                   PLine fresh = line(" 4 ", " 2.5 ", " 1 ");
                   fresh.newName = u" صنف "_s;
                   fresh.unit = u"PCS"_s;
                   fresh.description = u" كما قُرئ "_s;
                   s.lines.append(fresh);
               })
            << QByteArray("{'company_id':7,'new_supplier_name':'مورد جديد','warehouse_id':'2','invoice_number':'INV-9',"
                          "'invoice_date':'2025-03-04','terms':'credit','discount':'','notes':'',"
                          "'product_id':[11,''],'new_product_name':['','صنف'],'unit_code':['KG','PCS'],"
                          "'entered_qty':['2','4'],'unit_price':['4.5','2.5'],'line_discount':['','1'],"
                          "'source_description':['',' كما قُرئ '],'raw_extraction':'{}'}");
        // The id of this product is text in the create data and goes out as '12', while product 11
        // goes out as a number: the id is passed on without conversion.
        QTest::newRow("product id as the server sent it") << Edit([](InvoiceFormState &s) {
            s.postNow = false;
            s.lines[0].product = s.products[1];
            s.lines[0].unit = u"BAG"_s;
        }) << QByteArray("{'company_id':7,'supplier_id':'3','warehouse_id':'2','invoice_number':'INV-9',"
                         "'invoice_date':'2025-03-04','terms':'cash','discount':'','notes':'','product_id':['12'],"
                         "'new_product_name':[''],'unit_code':['BAG'],'entered_qty':['2'],'unit_price':['4.5'],"
                         "'line_discount':[''],'source_description':['']}");
    }

    void buildsTheExactBody()
    {
        QFETCH(Edit, edit);
        QFETCH(QByteArray, expected);
        InvoiceFormState state = ready();
        edit(state);
        // The expected text is parsed and dumped again, so spacing and quote style in the rows do
        // not matter, but a number in place of text does.
        QCOMPARE(dump(state.body()), dump(j(expected)));
        // No row changes the invoice number, so one label fits them all. The number is trimmed and
        // wrapped in U+2066 and U+2069, which isolate it as left-to-right text inside the Arabic
        // label.
        QCOMPARE(state.label(), u"فاتورة شراء \u2066INV-9\u2069"_s);
    }

    // Each part name takes its index from the list position. A path listed twice is sent twice
    // here; repeats are filtered out earlier, when a draft is applied.
    void attachmentsArePartsInOrder()
    {
        InvoiceFormState state = ready();
        QVERIFY(state.uploadFiles().isEmpty());
        state.files = {u"/a/scan.png"_s, u"/b/doc.pdf"_s, u"/a/scan.png"_s};
        const UploadFiles expected{{u"files[0]"_s, u"/a/scan.png"_s},
                                   {u"files[1]"_s, u"/b/doc.pdf"_s},
                                   {u"files[2]"_s, u"/a/scan.png"_s}};
        QCOMPARE(state.uploadFiles(), expected);
    }

    // An empty opened value means the form was started without a supplier.
    void readsTheCreateData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<std::optional<qint64>>("opened");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("warehouse");
        // A warehouse is preselected only when there is exactly one to choose from.
        QTest::newRow("one warehouse is chosen") << QByteArray("{'warehouses':[{'id':5,'name':'وحيد'}]}")
                                                 << std::optional<qint64>() << QString() << u"5"_s;
        QTest::newRow("two warehouses choose none")
            << QByteArray("{'warehouses':[{'id':5},{'id':6}]}") << std::optional<qint64>() << QString() << QString();
        QTest::newRow("paged warehouses count their rows")
            << QByteArray("{'warehouses':{'data':[{'id':'8'}],'last_page':1}}") << std::optional<qint64>() << QString()
            << u"8"_s;
        QTest::newRow("selected supplier when none is chosen")
            << QByteArray("{'selectedSupplier':4}") << std::optional<qint64>() << u"4"_s << QString();
        QTest::newRow("selected supplier as text") << QByteArray("{'selectedSupplier':'9'}") << std::optional<qint64>()
                                                   << u"9"_s << QString();
        // Zero and null both mean that no supplier was selected; the field must stay empty and not
        // become the text "0".
        QTest::newRow("selected supplier 0 chooses none")
            << QByteArray("{'selectedSupplier':0}") << std::optional<qint64>() << QString() << QString();
        QTest::newRow("selected supplier null chooses none")
            << QByteArray("{'selectedSupplier':null}") << std::optional<qint64>() << QString() << QString();
        // The form was opened for supplier 12, so the 4 from the server does not replace it.
        QTest::newRow("the opening supplier stays")
            << QByteArray("{'selectedSupplier':4}") << std::optional<qint64>(12) << u"12"_s << QString();
        // Text or a number where a list belongs reads as an empty list, so nothing is preselected
        // and nothing throws.
        QTest::newRow("lists missing") << QByteArray("{'warehouses':'none','products':7}") << std::optional<qint64>()
                                       << QString() << QString();
    }

    void readsTheCreateData()
    {
        QFETCH(QByteArray, data);
        QFETCH(std::optional<qint64>, opened);
        QFETCH(QString, supplier);
        QFETCH(QString, warehouse);
        InvoiceFormState state(opened);
        state.takeCreateData(j(data));
        QCOMPARE(state.supplier, supplier);
        QCOMPARE(state.warehouseId, warehouse);
    }

    void readsChoicesFlagsAndUnits()
    {
        InvoiceFormState state;
        state.takeCreateData(j(createData));
        // Ids become text whether they came as 3 or '4', and a null name becomes an empty label;
        // the entry itself is kept.
        const QList<Opt> suppliers{{u"3"_s, u"مؤسسة النور"_s}, {u"4"_s, QString()}};
        QCOMPARE(state.supplierChoices(), suppliers);
        const QList<Opt> warehouses{{u"1"_s, u"الرئيسي"_s}, {u"2"_s, u"جدة"_s}};
        QCOMPARE(state.warehouseChoices(), warehouses);
        QCOMPARE(state.products.size(), 3);
        QVERIFY(state.canCreateSupplier());
        QVERIFY(state.canCreateProduct());
        // The base unit KG comes first, then the units not marked as base. CTN and BOX are skipped
        // because '1' and 1 count as base just like true, and the null code becomes an empty
        // string. Without units or a base code, the list is still one empty entry.
        QCOMPARE(purchasing::invoice_form::unitsOf(state.products[0]), (QStringList{u"KG"_s, u"BAG"_s, QString()}));
        QCOMPARE(purchasing::invoice_form::unitsOf(state.products[2]), QStringList{QString()});
        QCOMPARE(purchasing::invoice_form::productLabel(state.products[0]), u"سكر · SG-1"_s);
        QCOMPARE(purchasing::invoice_form::productLabel(state.products[2]), u"زيت · "_s);

        // Only a JSON true grants the right to create. The number 1 and the text 'true' do not,
        // unlike is_base above, which is read loosely.
        for (const char *flag : {"1", "'true'", "null", "false"}) {
            InvoiceFormState other;
            other.takeCreateData(j(QByteArray("{'canCreateSupplier':") + flag + ",'canCreateProduct':" + flag + "}"));
            QVERIFY2(!other.canCreateSupplier() && !other.canCreateProduct(), flag);
        }
    }

    // Starts from a form that is already filled in, so the checks show both what a draft replaces
    // and what it leaves alone.
    void appliesADraft()
    {
        InvoiceFormState state = ready();
        state.newSupplierName = u"قديم"_s;
        state.notes = u"تبقى"_s;
        state.dueDate = QDate(2025, 9, 1);
        state.postNow = false;
        state.payNowAmount = u"50"_s;
        state.files = {u"/x/old.pdf"_s};
        state.lines.append(line("9", "9"));

        InvoiceDraft draft;
        draft.invoiceNumber = u"R-77"_s;
        // Late in the evening in UTC on purpose: converted to a zone even half an hour ahead, this
        // moment would fall on 2 May, while the form must show 1 May.
        draft.invoiceDate = QDateTime::fromString(u"2024-05-01T23:30:00Z"_s, Qt::ISODate);
        draft.discount = u"2"_s;
        draft.terms = u"credit"_s;
        draft.newSupplierName = u"مورد المسح"_s;
        draft.rawJson = u"{\"raw\":1}"_s;
        // One line per case: a unit the product has, a unit it lacks, a product whose id is text,
        // an id not in the list, and no id at all.
        draft.lines = {draftLine(11, "BAG"), draftLine(11, "TON"), draftLine(12, "BAG"), draftLine(99, "KG"),
                       draftLine(std::nullopt, "")};
        const quint64 before = state.lastLineId;
        // The last argument allows new products. old.pdf is already attached, so of the two paths
        // only new.png is added.
        state._apply(draft, {u"/x/old.pdf"_s, u"/x/new.png"_s}, state.products, true);

        // The draft names a new supplier and has no supplier id, so the earlier choice of supplier
        // 3 has to go; the two are alternatives in the request.
        QCOMPARE(state.supplier, QString());
        QCOMPARE(state.newSupplierName, u"مورد المسح"_s);
        QCOMPARE(state.invoiceNumber, u"R-77"_s);
        QCOMPARE(state.invoiceDate, QDate(2024, 5, 1));
        QCOMPARE(state.discount, u"2"_s);
        QCOMPARE(state.terms, u"credit"_s);
        // The draft sets neither notes, due date nor payment, so what the user entered there must
        // survive.
        QCOMPARE(state.notes, u"تبقى"_s);
        QCOMPARE(state.dueDate, std::optional<QDate>(QDate(2025, 9, 1)));
        QVERIFY(!state.postNow);
        QCOMPARE(state.payNowAmount, u"50"_s);
        QCOMPARE(state.files, (QStringList{u"/x/old.pdf"_s, u"/x/new.png"_s}));
        QCOMPARE(state.rawExtraction, u"{\"raw\":1}"_s);

        QCOMPARE(state.lines.size(), 5);
        // The draft replaces both old lines, and the new ones take ids above the last one used. An
        // id kept from before therefore cannot point at a new line by mistake.
        for (const PLine &applied : state.lines)
            QVERIFY(applied.id > before);
        QCOMPARE(productId(state.lines[0]), u"11"_s);
        QCOMPARE(state.lines[0].unit, u"BAG"_s);
        QCOMPARE(state.lines[1].unit, u"KG"_s);   // a unit the product lacks: its base unit
        QCOMPARE(productId(state.lines[2]), u"12"_s);   // an id sent as text still matches
        QVERIFY(!state.lines[3].product);                 // not among the products: neither product nor name
        QCOMPARE(state.lines[3].newName, QString());
        QVERIFY(!state.lines[4].product);
        // Differs from the line above it in the list: there an id was given but is unknown, here
        // there is no id and new products are allowed, so the name is taken over.
        QCOMPARE(state.lines[4].newName, u"صنف جديد"_s);
        for (const PLine &applied : state.lines) {
            QCOMPARE(applied.qty, u"1"_s);
            QCOMPARE(applied.price, u"3"_s);
            QCOMPARE(applied.discount, QString());
            QCOMPARE(applied.description, u"وصف"_s);
            QCOMPARE(applied.hint, u"ملاحظة"_s);
        }
    }

    void appliesAnEmptyDraft()
    {
        InvoiceFormState state = ready();
        state.terms = u"credit"_s;
        InvoiceDraft draft;
        draft.supplierId = 4;
        // Not a value the form accepts, so the credit set above stays.
        draft.terms = u"monthly"_s;
        state._apply(draft, {}, state.products, false);
        QCOMPARE(state.supplier, u"4"_s);
        QCOMPARE(state.newSupplierName, QString());
        // An empty draft value does not overwrite the field, and the typed text keeps its spaces.
        QCOMPARE(state.invoiceNumber, u" INV-9 "_s);
        QCOMPARE(state.invoiceDate, QDate(2025, 3, 4));
        QCOMPARE(state.terms, u"credit"_s);
        // A draft without lines still replaces the old ones, leaving one blank line, so the form
        // is never without a line to type in.
        QCOMPARE(state.lines.size(), 1);
        QVERIFY(!state.lines[0].product);
        QCOMPARE(state.lines[0].qty, QString());

        // Without new products a line the server did not match stays unnamed.
        draft.lines = {draftLine(std::nullopt, "")};
        state._apply(draft, {}, state.products, false);
        QCOMPARE(state.lines[0].newName, QString());
    }

    void removesOnlyWhileMoreThanOneLine()
    {
        InvoiceFormState state;
        QVERIFY(!state.removeLine(0));
        state.addLine();
        state.addLine();
        const quint64 last = state.lines[2].id;
        QVERIFY(!state.removeLine(3));
        QVERIFY(state.removeLine(1));
        QCOMPARE(state.lines.size(), 2);
        QCOMPARE(state.lines[1].id, last);
        QCOMPARE(state.indexOf(last), 1);
    }

    void showsARefusal_data()
    {
        QTest::addColumn<FieldErrors>("errors");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("underSupplier");
        QTest::addColumn<QString>("underNumber");
        QTest::newRow("no field errors: the message") << FieldErrors{} << u"رفض الخادم"_s << QString() << QString();
        // The notes error has no place of its own on the form and is not shown here, because two
        // other errors are already placed under their fields.
        QTest::newRow("placed errors under their fields")
            << FieldErrors{{u"supplier_id"_s, u"المورد مطلوب"_s}, {u"invoice_number"_s, u"الرقم مكرر"_s},
                           {u"notes"_s, u"طويل"_s}}
            << QString() << u"المورد مطلوب"_s << u"الرقم مكرر"_s;
        // Neither key has a place on the form, so the first error goes on the common line;
        // otherwise the user would see no reason for the refusal.
        QTest::newRow("no placed error: the first one on the line")
            << FieldErrors{{u"entered_qty.0"_s, u"الكمية غير صحيحة"_s}, {u"notes"_s, u"طويل"_s}}
            << u"الكمية غير صحيحة"_s << QString() << QString();
    }

    void showsARefusal()
    {
        QFETCH(FieldErrors, errors);
        QFETCH(QString, line);
        QFETCH(QString, underSupplier);
        QFETCH(QString, underNumber);
        InvoiceFormState state = ready();
        // An older message that refuse() must replace or clear: the row with placed errors expects
        // an empty line.
        state.error = u"قديم"_s;
        state.refuse(ApiException(422, u"رفض الخادم"_s, errors));
        QCOMPARE(state.error.value_or(QString()), line);
        QCOMPARE(state.fieldError(u"supplier_id"), underSupplier);
        QCOMPARE(state.fieldError(u"invoice_number"), underNumber);
        QCOMPARE(state.fieldError(u"warehouse_id"), QString());
        // Stays empty even in the rows that carry a notes error, since only placed fields report
        // one.
        QCOMPARE(state.fieldError(u"notes"), QString());
    }

private:
    // Reads the id as text in either form the server uses, and gives an empty string for a line
    // without a product. It sits outside the private slots, so Qt Test does not run it as a test.
    static QString productId(const PLine &line)
    {
        if (!line.product)
            return {};
        const Json &id = (*line.product)["id"];
        return id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString::number(id.get<qint64>());
    }
};

// The form state is plain values, so no GUI application or display is needed. The moc include
// below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestInvoiceForm)
#include "test_invoice_form.moc"
