// The rules that the blocks keep for every page built on them, tried on every
// page that has the control: a drop-down whose chosen value a reload drops, a
// row action or a page's own action pressed again while its change is on its
// way, a save whose answer's wording is a warning.
#include <atomic>
#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "await_task.h"
#include "json_text.h"
#include "screen_test.h"
#include "typing.h"
#include "screens/admin/company_pages.h"
#include "screens/admin/platform_pages.h"
#include "screens/inventory/audit_custody_pages.h"
#include "screens/inventory/document_form_page.h"
#include "screens/inventory/document_pages.h"
#include "screens/inventory/order_transfer_pages.h"
#include "screens/inventory/products_page.h"
#include "screens/inventory/imports_page.h"
#include "screens/inventory/lines_editor.h"
#include "screens/inventory/product_form_page.h"
#include "screens/inventory/rep_send_page.h"
#include "screens/inventory/stocktake_pages.h"
#include "screens/purchasing/accounting_pages.h"
#include "screens/purchasing/invoice_details_page.h"
#include "screens/purchasing/invoice_form_page.h"
#include "screens/purchasing/invoice_line_row.h"
#include "screens/purchasing/payment_pages.h"
#include "screens/purchasing/supplier_pages.h"
#include "widgets/forms/product_field.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::awaitTask;
using test_support::dumped;
using test_support::j;

namespace {

// One drop-down of one page: the answers before and after a reload that drops
// the chosen value, and what the page then holds and sends.
struct DropCase {
    // Called once in a run with the rig's services; the page it returns goes straight onto the
    // page stack.
    std::function<QWidget *(AppServices &)> make;
    QString path;                                   // the page's load
    QByteArray before;                              // its answers, as JSON with single quotes
    QByteArray after;
    // A function and not a pointer, because a reload may build the box again. It may give null
    // until the page has loaded.
    std::function<QComboBox *(QWidget *)> box;
    QString pick;                                   // the value chosen before the reload
    QString kept;                                   // what the page holds after it
    // Reads the page's own state, apart from what the box displays. Both are compared, since a
    // value that is gone from the screen but still held could be sent.
    std::function<QString(QWidget *)> held;
    // Runs right after the page is pushed, before its load has ended, so it has to do its own
    // waiting. When it is empty the drop-down must appear by itself.
    std::function<void(QWidget *)> prepare{};       // what shows the drop-down
    // A row that sets this must also set the method, path and key below, because the test reads
    // all three once it has pressed the button.
    std::function<void(QWidget *)> send{};          // presses the page's send, when it has one
    QByteArray sendMethod{};
    QString sendPath{};
    const char *sendKey = nullptr;                  // the body member of the choice
};

// Gives null for a page of another type, and the rows use the result without a check, so a row's
// functions must name the same type that its make builds.
template<typename Page>
Page *as(QWidget *page)
{
    return qobject_cast<Page *>(page);
}

// Both arguments are pasted into the text as they are, so each must be a complete JSON array; "[]"
// stands for a form without representatives.
QByteArray documentAnswer(const char *warehouses, const char *representatives)
{
    return QByteArray("{'data':{'companyId':7,'warehouses':") + warehouses + ",'representatives':" + representatives
           + ",'products':[{'id':1,'name':'سكر','product_code':'SG','base_unit_code':'KG'}],'available':{}}}";
}

// The batch is pending and has the id 12, which is why the commit is expected at imports/12/commit
// wherever this answer is used.
QByteArray importsAnswer(const char *warehouses)
{
    return QByteArray("{'data':{'companyId':7,'warehouses':") + warehouses
           + ",'batch':{'id':12,'status':'pending','rows':[{'row_number':2,'action':'إضافة','message':'صنف جديد'}]}}}";
}

// Takes the ids as a comma-separated text and makes one custody row for each. All three names stay
// in the answer whatever the ids, so with "12,13" representative 11 loses his rows but is still
// named: the filter has to follow the rows.
QByteArray custodyAnswer(const char *reps)
{
    QByteArray rows = "[";
    for (const QByteArray &id : QByteArray(reps).split(',')) {
        // The text starts as "[" with size 1, so the comma goes before every object but the first.
        if (rows.size() > 1)
            rows += ',';
        rows += "{'representative_id':" + id + ",'product_id':1,'on_hand':3}";
    }
    return "{'data':{'rows':" + rows + "],'representatives':{'11':'خالد','12':'فهد','13':'سالم'},'products':{'1':'سكر'}}}";
}

const char *twoWarehouses = "[{'id':1,'name':'الرئيسي'},{'id':2,'name':'جدة'}]";
// Shares warehouse 2 with the list above and drops 1. Two entries remain on purpose: with a single
// one left the stock document form would choose it by itself, which another row tests.
const char *otherWarehouses = "[{'id':2,'name':'جدة'},{'id':3,'name':'الدمام'}]";
const char *reps = "[{'id':11,'name':'خالد'},{'id':12,'name':'فهد'}]";

// One sending row action of one list: the list's answer, where the row's
// button is, whether it asks first, and the change it sends.
struct HoldCase {
    // As in DropCase, called once in a run to build the page.
    std::function<QWidget *(AppServices &)> make;
    QString path;                                   // the list's load
    QByteArray answer;
    // Looked up anew before each use, since a reload during the change may replace the button; the
    // test has to see the one that is drawn now.
    std::function<QAbstractButton *(QWidget *)> button;   // the action's button on the row, as drawn now
    // True when the press opens a confirmation that must be answered before anything is sent.
    bool asks = false;
    QByteArray method = "POST";
    QString sent;                                   // the change's path
    // A neighbour that would conflict with the running change and so must be disabled along with
    // it; when left empty, nothing more is checked.
    std::function<QAbstractButton *(QWidget *)> other{};  // another button of the row
};

// The first row's button in the trailing cell of the page's table named `table` (any table when empty).
std::function<QAbstractButton *(QWidget *)> trailingButton(int line, const QString &tooltip = {},
                                                           const QString &table = {})
{
    // Captures by value, because the returned function is stored in a test row and called long
    // after the arguments are gone.
    return [=](QWidget *page) -> QAbstractButton * {
        for (ZvTable *shown : page->findChildren<ZvTable *>()) {
            if (!table.isEmpty() && shown->objectName() != table)
                continue;
            // A page may have several tables. One without this line is passed over, so on the
            // transfers page the empty list does not hide the incoming one.
            if (shown->lineCount() <= line)
                continue;
            QWidget *cell = shown->trailingCell(line);
            if (!cell)
                continue;
            // When the cell is itself the button it is the row's one action, and the tooltip is
            // not compared.
            if (auto *button = qobject_cast<QAbstractButton *>(cell))
                return button;
            // Otherwise the first button with this tooltip or text is taken, or simply the first
            // one when no tooltip was given.
            for (QAbstractButton *button : cell->findChildren<QAbstractButton *>())
                if (tooltip.isEmpty() || button->toolTip() == tooltip || button->text() == tooltip)
                    return button;
        }
        // Null while the page is still loading, which lets the test poll until the row is there.
        return nullptr;
    };
}

// The page's button named `name` (its object name, else its text) as drawn now:
// a reload may have drawn it again, and the one it replaced may not be gone yet.
std::function<QAbstractButton *(QWidget *)> pageButton(const QString &name)
{
    return [name](QWidget *page) -> QAbstractButton * {
        // The search goes on after a match and keeps the last one that is visible. When an old
        // button still waits for its deletion beside its replacement, the later child is the one
        // on screen.
        QAbstractButton *found = nullptr;
        for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
            if (button->objectName() != name && button->text() != name)
                continue;
            if (button->isVisibleTo(page))
                found = button;
        }
        return found;
    };
}

// The warehouse id is pasted in as JSON: "4" gives an order with its own warehouse, "null" one
// without. That difference decides what the page falls back to when a picked warehouse is dropped.
QByteArray orderAnswer(const char *warehouseId, const char *warehouses)
{
    return QByteArray("{'data':{'canAct':true,'order':{'id':31,'number':'O-31','status':'requested','warehouse_id':")
           + warehouseId + ",'lines':[{'id':1,'product_id':1,'requested_qty':2}]},'warehouses':" + warehouses
           + ",'available':{}}}";
}

QByteArray invoiceCreateAnswer(const char *suppliers)
{
    return QByteArray("{'data':{'companyId':7,'suppliers':") + suppliers
           + ",'products':[],'warehouses':[{'id':1,'name':'الرئيسي'}]}}";
}

// One product that has not been counted yet, on a stocktake still in counting, so both the save
// and the approval are on offer.
const char *stocktakeSheet = "{'data':{'stocktake':{'number':'ST-9','status':'counting'},'warehouseName':'جدة',"
                             "'rows':[{'index':0,'name':'سكر','code':'SG','snapshot':5,'counted':null}]}}";

QByteArray documentsAnswer()
{
    return "{'data':{'documents':{'data':[{'id':5,'number':'D-5','status':'draft','lines':[{}]},"
           "{'id':6,'number':'D-6','status':'posted','lines':[{}]}],'current_page':1,'last_page':1},'companyId':12}}";
}

// One page that saves: what it loads, what the user fills in and presses, and
// the change it sends.
struct SaveCase {
    // As above, called once in a run to build the page.
    std::function<QWidget *(AppServices &)> make;
    // Each pair becomes a GET route before the page is built, so its first load already finds its
    // answer.
    QList<std::pair<QString, QByteArray>> loads;    // path and answer
    // Called when the page has finished loading, and may do nothing for a page whose loaded values
    // can be saved as they are.
    std::function<void(QWidget *)> fill;
    std::function<void(QWidget *)> press;
    QString path;                                   // the change, sent with POST
    QByteArray method = "POST";
};

// Picks the first product offered for `typed` on a stock line, and types its quantity.
void fillLine(inventory::LineRow *row, const QString &typed, const QString &qty)
{
    // The field needs the focus before text is typed into it, as the list of offers opens from
    // typing.
    row->productField()->setFocus();
    test_support::typeText(row->productField(), typed);
    // The offers may take a moment to open. If they do not, this macro leaves only this helper, so
    // the test checks for a recorded failure after the fill.
    QTRY_VERIFY(row->productField()->popupOpen());
    row->productField()->pickShown(0);
    test_support::typeText(row->qtyEdit(), qty);
}

// A single product, so the first offer for its name can be no other.
const char *sugar = "[{'id':1,'name':'سكر','product_code':'SG','base_unit_code':'KG'}]";

} // namespace

// Lets test data carry these structs as column values. The macros must stand outside any namespace
// and after the types are complete, hence their place here.
Q_DECLARE_METATYPE(DropCase)
Q_DECLARE_METATYPE(SaveCase)
Q_DECLARE_METATYPE(HoldCase)

class TestBlockRules : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    // Runs before each data row, so every row has its own rig, page stack and server log.
    void init()
    {
        QVERIFY(startOverPlainPage(QSize(1280, 800)));
        QVERIFY(m_rig->signIn({}, true));
        // Signing in has sent requests of its own; without this they would be in the log that the
        // tests count.
        m_rig->fx.server.clearRequests();
    }

    void cleanup() { endRig(); }

private:
    // A change sent from another page, which raises the gateway's revision.
    void changeElsewhere()
    {
        // The route is set here so that the change succeeds without any test having to prepare it.
        m_rig->fx.server.route("POST", u"/elsewhere"_s).reply(FixtureReply::json(j("{}")));
        // Goes through the same gateway as the pages and waits for the answer. The reloads it sets
        // off may still be running when this returns, so callers wait for the next GET themselves.
        awaitTask(m_rig->fx.data->submit(u"POST"_s, u"/elsewhere"_s, u"أخرى"_s, j("{}")));
    }

private slots:

    // Every drop-down over a server's options: a reload whose options no
    // longer hold the chosen value clears it in what the page holds and on
    // screen (or runs the page's preselection again), and nothing sends it.
    void aDroppedChoiceIsCleared_data()
    {
        QTest::addColumn<DropCase>("drop");
        // The inner function keeps just the pointer to the type, which is enough because the
        // callers pass string literals.
        const auto documentForm = [](const char *type) {
            return [type](AppServices &services) -> QWidget * {
                return new inventory::DocumentFormPage(services, QString::fromUtf8(type));
            };
        };
        // Warehouse 1 disappears while 2 and 3 remain. With two to choose from the form must not
        // guess, so the held value becomes empty.
        QTest::newRow("stock document form: warehouse")
            << DropCase{.make = documentForm("receipt"), .path = u"/admin/inventory/receipts"_s,
                        .before = documentAnswer(twoWarehouses, "[]"), .after = documentAnswer(otherWarehouses, "[]"),
                        .box = [](QWidget *page) { return as<inventory::DocumentFormPage>(page)->warehouseBox(); },
                        .pick = u"1"_s, .kept = QString(),
                        .held = [](QWidget *page) { return as<inventory::DocumentFormPage>(page)->draft().warehouseId; }};
        // The same pick of 1, but now 2 is the sole warehouse left, so the form moves to it
        // instead of staying empty.
        QTest::newRow("stock document form: the only warehouse left is chosen")
            << DropCase{.make = documentForm("receipt"), .path = u"/admin/inventory/receipts"_s,
                        .before = documentAnswer(twoWarehouses, "[]"),
                        .after = documentAnswer("[{'id':2,'name':'جدة'}]", "[]"),
                        .box = [](QWidget *page) { return as<inventory::DocumentFormPage>(page)->warehouseBox(); },
                        .pick = u"1"_s, .kept = u"2"_s,
                        .held = [](QWidget *page) { return as<inventory::DocumentFormPage>(page)->draft().warehouseId; }};
        // The warehouses are the same before and after, so a change in the held value can come
        // from the representatives alone.
        QTest::newRow("handover form: representative")
            << DropCase{.make = documentForm("handover"), .path = u"/admin/inventory/handovers"_s,
                        .before = documentAnswer(twoWarehouses, reps),
                        .after = documentAnswer(twoWarehouses, "[{'id':12,'name':'فهد'},{'id':13,'name':'سالم'}]"),
                        .box = [](QWidget *page) { return as<inventory::DocumentFormPage>(page)->representativeBox(); },
                        .pick = u"11"_s, .kept = QString(),
                        .held = [](QWidget *page) {
                            return as<inventory::DocumentFormPage>(page)->draft().representativeId;
                        }};
        // This page preselects the first warehouse in the list. When 4 is dropped the list starts
        // with 2, so 2 is held, shown and sent with the commit.
        QTest::newRow("product imports: the first listed warehouse again")
            << DropCase{.make = [](AppServices &services) { return new inventory::ImportsPage(services); }, .path = u"/admin/inventory/imports"_s,
                        .before = importsAnswer("[{'id':4,'name':'جدة'},{'id':2,'name':'الرياض'}]"),
                        .after = importsAnswer("[{'id':2,'name':'الرياض'},{'id':9,'name':'الدمام'}]"),
                        .box = [](QWidget *page) { return as<inventory::ImportsPage>(page)->warehouseBox(); },
                        .pick = u"4"_s, .kept = u"2"_s,
                        .held = [](QWidget *page) { return as<inventory::ImportsPage>(page)->warehouseId(); },
                        .prepare = [](QWidget *page) {
                            // Two waits are needed: the switch exists after the load, and the
                            // drop-down only after the switch has been turned on.
                            QTRY_VERIFY(as<inventory::ImportsPage>(page)->postOpeningSwitch());
                            as<inventory::ImportsPage>(page)->postOpeningSwitch()->click();
                            QTRY_VERIFY(as<inventory::ImportsPage>(page)->warehouseBox());
                        },
                        .send = [](QWidget *page) { as<inventory::ImportsPage>(page)->commitButton()->click(); },
                        .sendMethod = "POST", .sendPath = u"/admin/inventory/imports/12/commit"_s,
                        .sendKey = "warehouse_id"};
        // Nothing is chosen again here, so pressing start after the reload must send no request at
        // all.
        QTest::newRow("stocktakes: the start's warehouse")
            << DropCase{.make = [](AppServices &services) { return new inventory::StocktakesPage(services); }, .path = u"/admin/inventory/stocktakes"_s,
                        .before = "{'data':{'companyId':7,'warehouses':[{'id':4,'name':'جدة'},{'id':5,'name':'الرياض'}],"
                                  "'stocktakes':[]}}",
                        .after = "{'data':{'companyId':7,'warehouses':[{'id':5,'name':'الرياض'},{'id':6,'name':'الدمام'}],"
                                 "'stocktakes':[]}}",
                        .box = [](QWidget *page) { return as<inventory::StocktakesPage>(page)->warehouseBox(); },
                        .pick = u"4"_s, .kept = QString(),
                        .held = [](QWidget *page) { return as<inventory::StocktakesPage>(page)->startWarehouse(); },
                        .send = [](QWidget *page) { as<inventory::StocktakesPage>(page)->startButton()->click(); },
                        .sendMethod = "POST", .sendPath = u"/admin/inventory/stocktakes/start"_s,
                        .sendKey = "warehouse_id"};
        QTest::newRow("send stock: warehouse")
            << DropCase{.make = [](AppServices &services) { return new inventory::RepSendPage(services, 11); },
                        .path = u"/admin/inventory/representatives/11/send"_s,
                        .before = QByteArray("{'data':{'warehouses':") + twoWarehouses + ",'products':[]}}",
                        .after = QByteArray("{'data':{'warehouses':") + otherWarehouses + ",'products':[]}}",
                        .box = [](QWidget *page) { return as<inventory::RepSendPage>(page)->warehouseBox(); },
                        .pick = u"1"_s, .kept = QString(),
                        .held = [](QWidget *page) { return as<inventory::RepSendPage>(page)->warehouseId(); }};
        // The warehouse belongs to the opening balance and is shown once that switch is on, so the
        // row turns it on before it looks for the box.
        QTest::newRow("product form: opening balance's warehouse")
            << DropCase{.make = [](AppServices &services) { return new inventory::ProductFormPage(services); },
                        .path = u"/admin/inventory/products/create"_s,
                        .before = QByteArray("{'data':{'companyId':7,'warehouses':") + twoWarehouses + "}}",
                        .after = QByteArray("{'data':{'companyId':7,'warehouses':") + otherWarehouses + "}}",
                        .box = [](QWidget *page) { return as<inventory::ProductFormPage>(page)->warehouseBox(); },
                        .pick = u"1"_s, .kept = QString(),
                        .held = [](QWidget *page) {
                            return as<inventory::ProductFormPage>(page)->state().openingWarehouse;
                        },
                        .prepare = [](QWidget *page) {
                            QTRY_VERIFY(as<inventory::ProductFormPage>(page)->openingSwitch());
                            as<inventory::ProductFormPage>(page)->openingSwitch()->click();
                            QTRY_VERIFY(as<inventory::ProductFormPage>(page)->warehouseBox());
                        }};
        // Supplier 9 is the only one left and still is not chosen: unlike a sole warehouse on the
        // stock document form, a supplier has to be picked by the user.
        QTest::newRow("payment form: supplier")
            << DropCase{.make = [](AppServices &services) { return new purchasing::PaymentFormPage(services.data()); },
                        .path = u"/admin/purchasing/payments/create"_s,
                        .before = "{'data':{'suppliers':[{'id':4,'name':'النور'},{'id':9,'name':'الأمل'}],'open':[]}}",
                        .after = "{'data':{'suppliers':[{'id':9,'name':'الأمل'}],'open':[]}}",
                        .box = [](QWidget *page) { return as<purchasing::PaymentFormPage>(page)->supplierBox(); },
                        .pick = u"4"_s, .kept = QString(),
                        .held = [](QWidget *page) { return as<purchasing::PaymentFormPage>(page)->state().supplier; }};
        // This form gives out its boxes by field name, so the same call with another name finds
        // the supplier box in the rows further down.
        QTest::newRow("purchase invoice form: warehouse")
            << DropCase{.make = [](AppServices &services) { return new purchasing::InvoiceFormPage(services); },
                        .path = u"/admin/purchasing/invoices/create"_s,
                        .before = QByteArray("{'data':{'companyId':7,'suppliers':[],'products':[],'warehouses':")
                                  + twoWarehouses + "}}",
                        .after = QByteArray("{'data':{'companyId':7,'suppliers':[],'products':[],'warehouses':")
                                 + otherWarehouses + "}}",
                        .box = [](QWidget *page) {
                            return as<purchasing::InvoiceFormPage>(page)->comboBox(u"warehouse_id"_s);
                        },
                        .pick = u"1"_s, .kept = QString(),
                        .held = [](QWidget *page) { return as<purchasing::InvoiceFormPage>(page)->state().warehouseId; }};
        // The order has no warehouse of its own, so once the user's pick of 5 is dropped there is
        // nothing to fall back to and the preparation must not be sent.
        QTest::newRow("order details: a warehouse the user picked")
            << DropCase{.make = [](AppServices &services) { return new inventory::OrderDetailsPage(services.data(), 31); },
                        .path = u"/admin/inventory/orders/31"_s,
                        .before = orderAnswer("null", "[{'id':4,'name':'جدة'},{'id':5,'name':'الرياض'}]"),
                        .after = orderAnswer("null", "[{'id':4,'name':'جدة'},{'id':6,'name':'الدمام'}]"),
                        .box = [](QWidget *page) { return as<inventory::OrderDetailsPage>(page)->warehouseBox(); },
                        .pick = u"5"_s, .kept = QString(),
                        .held = [](QWidget *page) { return as<inventory::OrderDetailsPage>(page)->preparingWarehouse(); },
                        .send = [](QWidget *page) { as<inventory::OrderDetailsPage>(page)->prepareButton()->click(); },
                        .sendMethod = "POST", .sendPath = u"/admin/inventory/orders/31/prepare"_s,
                        .sendKey = "warehouse_id"};
        // The pick of 5 is dropped and the order's own 4 is taken again, although the new list
        // offers just 6. The order decides here, not the list, and 4 is what goes out.
        QTest::newRow("order details: a picked warehouse dropped, the order's own taken again")
            << DropCase{.make = [](AppServices &services) { return new inventory::OrderDetailsPage(services.data(), 31); },
                        .path = u"/admin/inventory/orders/31"_s,
                        .before = orderAnswer("4", "[{'id':4,'name':'جدة'},{'id':5,'name':'الرياض'}]"),
                        .after = orderAnswer("4", "[{'id':6,'name':'الدمام'}]"),
                        .box = [](QWidget *page) { return as<inventory::OrderDetailsPage>(page)->warehouseBox(); },
                        .pick = u"5"_s, .kept = u"4"_s,
                        .held = [](QWidget *page) { return as<inventory::OrderDetailsPage>(page)->preparingWarehouse(); },
                        .send = [](QWidget *page) { as<inventory::OrderDetailsPage>(page)->prepareButton()->click(); },
                        .sendMethod = "POST", .sendPath = u"/admin/inventory/orders/31/prepare"_s,
                        .sendKey = "warehouse_id"};
        // Here 5 is the order's own warehouse, so it survives a list without it. The box must
        // still have an item with the value 5, which the check of its current data proves.
        QTest::newRow("order details: the order's own warehouse stays, shown by its id")
            << DropCase{.make = [](AppServices &services) { return new inventory::OrderDetailsPage(services.data(), 31); },
                        .path = u"/admin/inventory/orders/31"_s,
                        .before = orderAnswer("5", "[{'id':4,'name':'جدة'},{'id':5,'name':'الرياض'}]"),
                        .after = orderAnswer("5", "[{'id':4,'name':'جدة'}]"),
                        .box = [](QWidget *page) { return as<inventory::OrderDetailsPage>(page)->warehouseBox(); },
                        .pick = u"5"_s, .kept = u"5"_s,
                        .held = [](QWidget *page) { return as<inventory::OrderDetailsPage>(page)->preparingWarehouse(); },
                        .send = [](QWidget *page) { as<inventory::OrderDetailsPage>(page)->prepareButton()->click(); },
                        .sendMethod = "POST", .sendPath = u"/admin/inventory/orders/31/prepare"_s,
                        .sendKey = "warehouse_id"};
        // The supplier was picked by hand in a form opened without one, so the reload that drops 3
        // clears it. The next row has the same answers and differs only in where the 3 came from.
        QTest::newRow("purchase invoice form: a supplier the user picked")
            << DropCase{.make = [](AppServices &services) { return new purchasing::InvoiceFormPage(services); },
                        .path = u"/admin/purchasing/invoices/create"_s,
                        .before = invoiceCreateAnswer("[{'id':3,'name':'النور'},{'id':4,'name':'الأمل'}]"),
                        .after = invoiceCreateAnswer("[{'id':4,'name':'الأمل'}]"),
                        .box = [](QWidget *page) {
                            return as<purchasing::InvoiceFormPage>(page)->comboBox(u"supplier_id"_s);
                        },
                        .pick = u"3"_s, .kept = QString(),
                        .held = [](QWidget *page) { return as<purchasing::InvoiceFormPage>(page)->state().supplier; }};
        // The 3 is passed to the constructor. It counts as given and not as a choice from the
        // list, so it stays held and shown when the list no longer has it.
        QTest::newRow("purchase invoice form: the supplier the opening page handed in stays")
            << DropCase{.make = [](AppServices &services) { return new purchasing::InvoiceFormPage(services, 3); },
                        .path = u"/admin/purchasing/invoices/create"_s,
                        .before = invoiceCreateAnswer("[{'id':3,'name':'النور'},{'id':4,'name':'الأمل'}]"),
                        .after = invoiceCreateAnswer("[{'id':4,'name':'الأمل'}]"),
                        .box = [](QWidget *page) {
                            return as<purchasing::InvoiceFormPage>(page)->comboBox(u"supplier_id"_s);
                        },
                        .pick = u"3"_s, .kept = u"3"_s,
                        .held = [](QWidget *page) { return as<purchasing::InvoiceFormPage>(page)->state().supplier; }};
        // An empty value is the filter's "all", so the box may show an item here while the page
        // holds no representative.
        QTest::newRow("custody: representative filter")
            << DropCase{.make = [](AppServices &services) { return new inventory::CustodyPage(services); }, .path = u"/admin/inventory/custody"_s,
                        .before = custodyAnswer("11,12,13"), .after = custodyAnswer("12,13"),
                        .box = [](QWidget *page) { return as<inventory::CustodyPage>(page)->selector(); },
                        .pick = u"11"_s, .kept = QString(),
                        .held = [](QWidget *page) { return as<inventory::CustodyPage>(page)->selectedRep(); }};
    }

    void aDroppedChoiceIsCleared()
    {
        QFETCH(DropCase, drop);
        // Shared with the route's handler, which may still exist after this function has returned.
        // It is atomic so that the handler can read it from whichever thread answers.
        auto dropped = std::make_shared<std::atomic<bool>>(false);
        const Json before = j(drop.before.constData());
        const Json after = j(drop.after.constData());
        // The answer is chosen when a request comes in, so loads before the flag is set still get
        // the old options, even repeated ones.
        m_rig->fx.server.route("GET", drop.path).handle([dropped, before, after](const FixtureRequest &) {
            return FixtureReply::json(*dropped ? after : before);
        });
        if (!drop.sendPath.isEmpty())
            m_rig->fx.server.route(drop.sendMethod, drop.sendPath).reply(FixtureReply::json(j("{}")));
        QWidget *page = drop.make(*m_rig->services);
        m_stack->push(page);
        // With a prepare step this is true at once and that step does the waiting; without one it
        // waits until the load has built the drop-down.
        QTRY_VERIFY(drop.prepare || drop.box(page));
        if (drop.prepare)
            drop.prepare(page);
        // A failed wait inside the step returns from the step alone, so the test has to stop here
        // by itself.
        QVERIFY(!QTest::currentTestFailed());
        QComboBox *box = drop.box(page);
        QVERIFY(box);
        // The pick is given as a value and turned into an index here, so the rows do not depend on
        // the order of the items.
        test_support::choose(box, box->findData(drop.pick));
        QCOMPARE(drop.held(page), drop.pick);
        // What the pick loads (a supplier's open invoices) comes first.
        QVERIFY(m_rig->settle());
        QCOMPARE(drop.held(page), drop.pick);

        // A change saved elsewhere: every open view loads again.
        *dropped = true;
        // Counted just before the change, because the page may have loaded more than once by now.
        const int loads = int(m_rig->sent("GET", drop.path).size());
        changeElsewhere();
        // Settling alone could return before the reload has started, so the new request is waited
        // for first and its effects after that.
        QTRY_VERIFY(m_rig->sent("GET", drop.path).size() > loads);
        QVERIFY(m_rig->settle());
        QTRY_COMPARE(drop.held(page), drop.kept);
        // Looked up again, since the reload may have replaced the box that was used above.
        box = drop.box(page);
        QVERIFY(box);
        // Shown as held: nothing (or an item whose value is empty, such as a filter's "all").
        QCOMPARE(box->currentData().toString(), drop.kept);
        // A dropped value is no longer found and gives index -1, and an empty box is at -1 as
        // well, so comparing the two alone would reject a properly cleared box. The first half
        // accepts that case; the second covers a box that now shows another item.
        if (drop.kept != drop.pick)
            QVERIFY(box->currentIndex() < 0 || box->currentIndex() != box->findData(drop.pick));
        if (!drop.send)
            return;
        drop.send(page);
        // With nothing held, the press has to be without effect. This is an absence, so it is
        // watched for 300 ms.
        if (drop.kept.isEmpty()) {
            QVERIFY(m_rig->noRequestWithin(300, drop.sendMethod, drop.sendPath));
            return;
        }
        QTRY_COMPARE(m_rig->sent(drop.sendMethod, drop.sendPath).size(), 1);
        // Compared as JSON text, which also fixes the type: the id must go out as the string "2",
        // not the number 2. A missing member reads as null and fails.
        QCOMPARE(dumped(m_rig->sent(drop.sendMethod, drop.sendPath).first().json().value(drop.sendKey, Json())),
                 dumped(Json(drop.kept.toStdString())));
    }

    // Every list whose row sends a change: while it is on its way (its
    // question included) every button of that row is disabled, also when a
    // reload draws the row again, so a second press neither asks again nor
    // sends twice; the row is free again once the answer came.
    void aRowIsHeldWhileItsChangeRuns_data()
    {
        QTest::addColumn<HoldCase>("hold");
        // The paths come from the page's own table of routes, so these rows follow it if a path is
        // changed there.
        const QString receipts = inventory::document_pages::_routes(u"receipt"_s).listPath;
        const QString posts = inventory::document_pages::_routes(u"receipt"_s).postBase;
        QTest::newRow("stock documents: post")
            << HoldCase{.make = [](AppServices &services) { return new inventory::DocumentsPage(services, u"receipt"_s); }, .path = receipts,
                        .answer = documentsAnswer(), .button = trailingButton(0, u"ترحيل"_s), .asks = true,
                        .sent = posts + u"/5/post"_s};
        QTest::newRow("stock documents: reverse")
            << HoldCase{.make = [](AppServices &services) { return new inventory::DocumentsPage(services, u"receipt"_s); }, .path = receipts,
                        .answer = documentsAnswer(), .button = trailingButton(1, u"عكس"_s), .asks = true,
                        .sent = u"/admin/inventory/documents/6/reverse"_s};
        const QByteArray transfers = "{'data':{'incoming':[{'id':21,'number':'TR-21','warehouse_id':2,'lines':[{}]}],"
                                     "'transfers':[],'fromWarehouses':[],'toWarehouses':[],'companyId':12}}";
        // Accepting sends at once without a question. Rejecting the same transfer meanwhile would
        // contradict it, so that button is checked as the neighbour; the next row swaps the two.
        QTest::newRow("transfers: accept")
            << HoldCase{.make = [](AppServices &services) { return new inventory::TransfersPage(services); }, .path = u"/admin/inventory/transfers"_s,
                        .answer = transfers, .button = trailingButton(0, u"قبول"_s),
                        .sent = u"/admin/inventory/transfers/21/accept"_s, .other = trailingButton(0, u"رفض"_s)};
        QTest::newRow("transfers: reject")
            << HoldCase{.make = [](AppServices &services) { return new inventory::TransfersPage(services); }, .path = u"/admin/inventory/transfers"_s,
                        .answer = transfers, .button = trailingButton(0, u"رفض"_s),
                        .sent = u"/admin/inventory/transfers/21/reject"_s, .other = trailingButton(0, u"قبول"_s)};
        // No tooltip is given, so the first button in the row's last cell is taken.
        QTest::newRow("products: archive")
            << HoldCase{.make = [](AppServices &services) { return new inventory::ProductsPage(services); }, .path = u"/admin/inventory/products"_s,
                        .answer = "{'data':{'companyId':7,'products':[{'id':5,'name':'أرز','product_code':'R-5',"
                                  "'is_active':1}]}}",
                        .button = trailingButton(0), .asks = true, .sent = u"/admin/inventory/products/5/archive"_s};
        QTest::newRow("supplier payments: cancel")
            << HoldCase{.make = [](AppServices &services) { return new purchasing::PaymentsPage(services); }, .path = u"/admin/purchasing/payments"_s,
                        .answer = "{'data':{'payments':[{'id':94,'number':'PAY-94','supplier_id':4,'amount':'300',"
                                  "'status':'posted'}],'suppliers':{'4':'النور'}}}",
                        .button = trailingButton(0), .asks = true, .sent = u"/admin/purchasing/payments/94/cancel"_s};
        // Sent at once without a question, so the press itself has to hold the row.
        QTest::newRow("chart of accounts: switch")
            << HoldCase{.make = [](AppServices &services) { return new purchasing::AccountsPage(services.data()); }, .path = u"/admin/accounting/accounts"_s,
                        .answer = "{'data':{'accounts':[{'id':7,'code':'1101','name':'الصندوق','type':'asset',"
                                  "'is_group':0,'is_active':1}],'types':{'asset':'الأصول'},'used':{},'companyId':3}}",
                        .button = trailingButton(0), .sent = u"/admin/accounting/accounts/7/toggle"_s};
        // The one row here that sends a DELETE, so it sets the method that the others leave at
        // POST.
        QTest::newRow("notifications: delete")
            << HoldCase{.make = [](AppServices &services) { return new admin::NotificationsPage(services); }, .path = u"/admin/notifications"_s,
                        .answer = "{'data':{'data':[{'id':4,'title':'تحديث'}]}}", .button = trailingButton(0),
                        .asks = true, .method = "DELETE", .sent = u"/admin/notifications/4"_s};
    }

    void aRowIsHeldWhileItsChangeRuns()
    {
        QFETCH(HoldCase, hold);
        checkHeld(hold);
    }

    // Every page action that sends a change (a header's, a footer's, a card's):
    // from the press (its question included) to the answer it and the siblings
    // that would conflict with it are disabled, also when a reload draws them
    // again, so a second press neither asks again nor sends twice.
    void aPageActionIsHeldWhileItsChangeRuns_data()
    {
        QTest::addColumn<HoldCase>("hold");
        const auto sheet = [](AppServices &services) -> QWidget * {
            return new inventory::StocktakeDetailsPage(services, 9);
        };
        // Saving and approving act on the same sheet, so each must block the other; this row and
        // the next press one and check the other.
        QTest::newRow("stocktake sheet: save the counts")
            << HoldCase{.make = sheet, .path = u"/admin/inventory/stocktakes/9"_s, .answer = stocktakeSheet,
                        .button = pageButton(u"حفظ العدّ"_s), .sent = u"/admin/inventory/stocktakes/9/count"_s,
                        .other = pageButton(u"اعتماد"_s)};
        QTest::newRow("stocktake sheet: approve")
            << HoldCase{.make = sheet, .path = u"/admin/inventory/stocktakes/9"_s, .answer = stocktakeSheet,
                        .button = pageButton(u"اعتماد"_s), .asks = true,
                        .sent = u"/admin/inventory/stocktakes/9/approve"_s, .other = pageButton(u"حفظ العدّ"_s)};
        // The row picks no warehouse, yet one request has to go out, so the page must take the
        // only warehouse by itself.
        QTest::newRow("stocktakes: start")
            << HoldCase{.make = [](AppServices &services) { return new inventory::StocktakesPage(services); },
                        .path = u"/admin/inventory/stocktakes"_s,
                        .answer = "{'data':{'companyId':7,'warehouses':[{'id':4,'name':'جدة'}],'stocktakes':[]}}",
                        .button = pageButton(u"بدء جرد"_s), .sent = u"/admin/inventory/stocktakes/start"_s};
        const auto order = [](AppServices &services) -> QWidget * {
            return new inventory::OrderDetailsPage(services.data(), 31);
        };
        // The order brings its own warehouse 4, so the preparation can be sent without a pick.
        QTest::newRow("order details: prepare")
            << HoldCase{.make = order, .path = u"/admin/inventory/orders/31"_s,
                        .answer = orderAnswer("4", "[{'id':4,'name':'جدة'}]"), .button = pageButton(u"بدء التجهيز"_s),
                        .sent = u"/admin/inventory/orders/31/prepare"_s, .other = pageButton(u"رفض الطلبية"_s)};
        QTest::newRow("order details: ready")
            << HoldCase{.make = order, .path = u"/admin/inventory/orders/31"_s,
                        .answer = orderAnswer("4", "[{'id':4,'name':'جدة'}]"), .button = pageButton(u"تم التجهيز"_s),
                        .sent = u"/admin/inventory/orders/31/ready"_s, .other = pageButton(u"بدء التجهيز"_s)};
        const auto invoice = [](AppServices &services) -> QWidget * {
            return new purchasing::InvoiceDetailsPage(services, 1);
        };
        // A draft offers both posting and cancelling. Both ask first and both end the draft, so
        // the next two rows check each against the other.
        const QByteArray draft = "{'data':{'invoice':{'id':1,'invoice_number':'INV-1','status':'draft','lines':[]}}}";
        QTest::newRow("purchase invoice: post")
            << HoldCase{.make = invoice, .path = u"/admin/purchasing/invoices/1"_s, .answer = draft,
                        .button = pageButton(u"postInvoice"_s), .asks = true,
                        .sent = u"/admin/purchasing/invoices/1/post"_s, .other = pageButton(u"cancelInvoice"_s)};
        QTest::newRow("purchase invoice: cancel")
            << HoldCase{.make = invoice, .path = u"/admin/purchasing/invoices/1"_s, .answer = draft,
                        .button = pageButton(u"cancelInvoice"_s), .asks = true,
                        .sent = u"/admin/purchasing/invoices/1/cancel"_s, .other = pageButton(u"postInvoice"_s)};
        QTest::newRow("supplier: suspend")
            << HoldCase{.make = [](AppServices &services) { return new purchasing::SupplierDetailsPage(services, 4); },
                        .path = u"/admin/purchasing/suppliers/4"_s,
                        .answer = "{'data':{'supplier':{'id':4,'name':'النور','status':'active'}}}",
                        .button = pageButton(u"supplierStatus"_s), .sent = u"/admin/purchasing/suppliers/4/suspend"_s};
        // The button to seed the chart is looked for on an empty list of accounts; the row test
        // above uses the same page with one account.
        QTest::newRow("chart of accounts: seed")
            << HoldCase{.make = [](AppServices &services) { return new purchasing::AccountsPage(services.data()); },
                        .path = u"/admin/accounting/accounts"_s,
                        .answer = "{'data':{'accounts':[],'types':{},'used':{},'companyId':3}}",
                        .button = pageButton(u"seedChart"_s), .sent = u"/admin/accounting/accounts/seed"_s};
        // The switch for opening balances stays off, so no warehouse is involved and the commit is
        // sent as loaded.
        QTest::newRow("product imports: commit")
            << HoldCase{.make = [](AppServices &services) { return new inventory::ImportsPage(services); },
                        .path = u"/admin/inventory/imports"_s, .answer = importsAnswer("[{'id':4,'name':'جدة'}]"),
                        .button = pageButton(u"importsCommit"_s), .sent = u"/admin/inventory/imports/12/commit"_s};
        // The page gets the company as JSON and takes its id 5 for the paths; 8 is the active
        // subscription that the change ends.
        QTest::newRow("company subscriptions: cancel the active one")
            << HoldCase{.make = [](AppServices &services) {
                            return new admin::CompanySubscriptionsPage(services, j("{'id':5,'name':'الشركة'}"));
                        },
                        .path = u"/admin/companies/5/subscriptions"_s,
                        .answer = "{'data':{'activeSubscription':{'id':8,'package':{'name':'أساسية'},'price':'100'},"
                                  "'inactiveSubscriptions':[],'packages':[]}}",
                        .button = pageButton(u"cancelSubscription"_s), .asks = true,
                        .sent = u"/admin/companies/5/subscriptions/deactivate/8"_s};
    }

    void aPageActionIsHeldWhileItsChangeRuns()
    {
        QFETCH(HoldCase, hold);
        checkHeld(hold);
    }

private:
    // Shared by the row actions and the page actions. It presses the button up to four times: at
    // the start, while the question is open, while the change is on its way, and after a reload in
    // between. Just the first press may have an effect, so one question at most and exactly one
    // change are expected.
    void checkHeld(const HoldCase &hold)
    {
        // The list's answer stays the same throughout, so the action is still offered after the
        // change and its button can be seen to become free again.
        m_rig->fx.server.route("GET", hold.path).reply(FixtureReply::json(j(hold.answer.constData())));
        m_rig->fx.server.route(hold.method, hold.sent)
            // Slow enough that the reload below lands while the change is on
            // its way, also on a loaded machine.
            .reply(FixtureReply::json(j("{'flash':{'success':'تم.'}}")).after(3000));
        QWidget *page = hold.make(*m_rig->services);
        m_stack->push(page);
        // The button appears with the loaded data; a press before it is enabled would do nothing
        // and the test would wait in vain.
        QTRY_VERIFY(hold.button(page) && hold.button(page)->isEnabled());
        hold.button(page)->click();
        if (hold.asks) {
            QTRY_COMPARE(ConfirmDialog::openIn(page).size(), 1);
            // Asked once: a second press while the question is open asks nothing more.
            QVERIFY(!hold.button(page)->isEnabled());
            // A click on a disabled button has no effect, which is the very point: were the button
            // free, this would open a second question.
            hold.button(page)->click();
            QTest::qWait(50);   // an absence: a second question would be open by now
            QCOMPARE(ConfirmDialog::openIn(page).size(), 1);
            // The action must stay held from the question over to the request, without a moment
            // between them in which it is free.
            ConfirmDialog::openIn(page).first()->answer(true);
        }
        // The request has reached the server, and its answer is held back for three seconds. All
        // checks down to the last wait take place in that time.
        QTRY_COMPARE(m_rig->sent(hold.method, hold.sent).size(), 1);
        QVERIFY(!hold.button(page)->isEnabled());
        hold.button(page)->click();
        // Drawn again by a reload while the change is on its way: still held.
        const int loads = int(m_rig->sent("GET", hold.path).size());
        // Another page's change makes this page load again, which may replace the button. The hold
        // therefore has to be kept by the page and not by the button.
        changeElsewhere();
        QTRY_VERIFY(m_rig->sent("GET", hold.path).size() > loads);
        QVERIFY(m_rig->settle());
        // The redrawn button may appear a little later than the answer that brings it, so it is
        // waited for before its state is read.
        QTRY_VERIFY(hold.button(page));
        QVERIFY(!hold.button(page)->isEnabled());
        if (hold.other)
            QVERIFY(!hold.other(page)->isEnabled());
        // The press on the redrawn button must neither open a question nor send anything; the next
        // check covers the question, the last one the request.
        hold.button(page)->click();
        QCOMPARE(ConfirmDialog::openIn(page).size(), 0);
        // Free again once the answer came; one change went out.
        QTRY_VERIFY_WITH_TIMEOUT(hold.button(page) && hold.button(page)->isEnabled(), 10000);
        // Counted after the button is free again, so a second change from one of the extra presses
        // would be in the log by now.
        QCOMPARE(m_rig->sent(hold.method, hold.sent).size(), 1);
    }

private slots:
    // Every page that sends a change: the alert after it takes its kind from
    // the answer's wording, so a saved change that still wants something of the
    // user stays on screen as a warning instead of closing as a success.
    void aSavedMessageKeepsTheKindOfItsWording_data()
    {
        QTest::addColumn<SaveCase>("save");
        using inventory::DocumentFormPage;
        // Nothing is preset here, so the fill gives all that this save needs: the supplier, the
        // second warehouse, a number and one line.
        QTest::newRow("purchase invoice form")
            << SaveCase{.make = [](AppServices &services) { return new purchasing::InvoiceFormPage(services); },
                        .loads = {{u"/admin/purchasing/invoices/create"_s,
                                   "{'data':{'companyId':7,'canCreateSupplier':true,'canCreateProduct':true,"
                                   "'suppliers':[{'id':3,'name':'النور'}],'products':[],"
                                   "'warehouses':[{'id':1,'name':'الرئيسي'},{'id':2,'name':'جدة'}]}}"}},
                        .fill = [](QWidget *widget) {
                            auto *page = as<purchasing::InvoiceFormPage>(widget);
                            test_support::choose(page->comboBox(u"supplier_id"_s), 0);
                            test_support::choose(page->comboBox(u"warehouse_id"_s), 1);
                            test_support::typeText(page->lineEdit(u"invoice_number"_s), u"INV-1"_s);
                            purchasing::InvoiceLineRow *row = page->rows().first();
                            // The list of products is empty, so the name is typed as free text and
                            // no offer is picked, unlike in fillLine().
                            row->productField()->setFocus();
                            test_support::typeText(row->productField(), u"صنف جديد"_s);
                            test_support::typeText(row->qtyEdit(), u"1"_s);
                            test_support::typeText(row->priceEdit(), u"5"_s);
                        },
                        .press = [](QWidget *page) { as<purchasing::InvoiceFormPage>(page)->saveButton()->click(); },
                        .path = u"/admin/purchasing/invoices"_s};
        // Opened for supplier 4, so only the amount is missing; 300 stays below the 500 that are
        // outstanding.
        QTest::newRow("supplier payment form")
            << SaveCase{.make = [](AppServices &services) { return new purchasing::PaymentFormPage(services.data(), 4); },
                        .loads = {{u"/admin/purchasing/payments/create"_s,
                                   "{'data':{'suppliers':[{'id':4,'name':'النور'}],'open':[],'outstanding':'500'}}"}},
                        .fill = [](QWidget *page) {
                            test_support::typeText(as<purchasing::PaymentFormPage>(page)->amountEdit(), u"300"_s);
                        },
                        .press = [](QWidget *page) { as<purchasing::PaymentFormPage>(page)->saveButton()->click(); },
                        .path = u"/admin/purchasing/payments"_s};
        // The receipts are loaded from and saved to the same path; the method tells the two routes
        // apart.
        const QString receipts = inventory::document_pages::_routes(u"receipt"_s).listPath;
        // With a single warehouse the form chooses it by itself, as the row on dropped choices
        // shows, so filling one line is enough.
        QTest::newRow("stock document form")
            << SaveCase{.make = [](AppServices &services) { return new DocumentFormPage(services, u"receipt"_s); },
                        .loads = {{receipts, "{'data':{'companyId':7,'warehouses':[{'id':1,'name':'الرئيسي'}],"
                                             "'representatives':[],'products':" + QByteArray(sugar) + ",'available':{}}}"}},
                        .fill = [](QWidget *page) {
                            fillLine(as<DocumentFormPage>(page)->linesEditor()->row(0), u"سكر"_s, u"4"_s);
                        },
                        .press = [](QWidget *page) { as<DocumentFormPage>(page)->saveButton()->click(); },
                        .path = receipts};
        // Here too one path serves the load and the save, and the only warehouse is not picked by
        // the fill.
        QTest::newRow("send stock")
            << SaveCase{.make = [](AppServices &services) { return new inventory::RepSendPage(services, 11); },
                        .loads = {{u"/admin/inventory/representatives/11/send"_s,
                                   "{'data':{'warehouses':[{'id':1,'name':'الرئيسي'}],'products':" + QByteArray(sugar)
                                       + "}}"}},
                        .fill = [](QWidget *page) {
                            fillLine(as<inventory::RepSendPage>(page)->linesEditor()->row(0), u"سكر"_s, u"4"_s);
                        },
                        .press = [](QWidget *page) { as<inventory::RepSendPage>(page)->sendButton()->click(); },
                        .path = u"/admin/inventory/representatives/11/send"_s};
        // An existing product comes with its values loaded, so it can be saved unchanged and the
        // fill is empty.
        QTest::newRow("product form")
            << SaveCase{.make = [](AppServices &services) { return new inventory::ProductFormPage(services, 5); },
                        .loads = {{u"/admin/inventory/products/5/edit"_s,
                                   "{'data':{'companyId':7,'product':{'id':5,'name':'أرز','product_code':'R-5',"
                                   "'barcode':'628','sale_price':'45.5','base_unit':'كيس'},'warehouses':[]}}"}},
                        .fill = [](QWidget *) {},
                        .press = [](QWidget *page) { as<inventory::ProductFormPage>(page)->saveButton()->click(); },
                        .path = u"/admin/inventory/products/5"_s};
        // The pending batch can be committed as it was loaded, so there is nothing to fill in.
        QTest::newRow("product imports: commit")
            << SaveCase{.make = [](AppServices &services) { return new inventory::ImportsPage(services); },
                        .loads = {{u"/admin/inventory/imports"_s, importsAnswer("[{'id':4,'name':'جدة'}]")}},
                        .fill = [](QWidget *) {},
                        .press = [](QWidget *page) { as<inventory::ImportsPage>(page)->commitButton()->click(); },
                        .path = u"/admin/inventory/imports/12/commit"_s};
    }

    void aSavedMessageKeepsTheKindOfItsWording()
    {
        QFETCH(SaveCase, save);
        // The text says that the invoice was saved and has to be approved later. The server sends
        // it under "success", so an alert that took its kind from that key would come out wrong;
        // the kind has to come from the words.
        const QString warning = u"حُفظت الفاتورة، ويجب اعتمادها لاحقاً"_s;
        for (const auto &[path, answer] : save.loads)
            m_rig->fx.server.route("GET", path).reply(FixtureReply::json(j(answer.constData())));
        m_rig->fx.server.route(save.method, save.path)
            .reply(FixtureReply::json({{"flash", {{"success", warning.toStdString()}}}}));
        QWidget *page = save.make(*m_rig->services);
        m_stack->push(page);
        // The load has to be over before the fill, or a late answer could draw the form again over
        // what was typed.
        QVERIFY(m_rig->settle());
        save.fill(page);
        // The fill uses macros that return only from their own function, so a failure there is
        // caught here before anything is pressed.
        QVERIFY(!QTest::currentTestFailed());
        save.press(page);
        QTRY_COMPARE(m_rig->sent(save.method, save.path).size(), 1);
        // The alert comes after the answer and not with the request, so it is waited for
        // separately.
        QTRY_COMPARE(m_alerts->lastMessage(), warning);
        QCOMPARE(m_alerts->last().kind, AlertKind::warning);
        // A success may close by itself, but a warning asks something of the user and has to wait
        // until it is dismissed.
        QVERIFY(!m_alerts->last().autoCloses);
    }
};

// Supplies main() with an application object and runs the private slots. The include after it is
// needed because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestBlockRules)
#include "test_block_rules.moc"
