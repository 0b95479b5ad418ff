// The purchase invoice form against the fixture server: the exact requests it
// sends, how it shows refusals, the lines and product fields, and reading an
// invoice from scans through a scripted reader (offline parking and retry too).
#include <chrono>
#include <functional>
#include <memory>

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QQueue>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <QCoroSignal>
#include <QCoroTimer>

#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "models/text_format.h"
#include "platform/app_assets.h"
#include "screens/purchasing/invoice_form_page.h"
#include "screens/purchasing/invoice_line_row.h"
#include "screens/purchasing/reading_dialog.h"
#include "look_check.h"
#include "screenshots.h"
#include "services/invoice_reader.h"
#include "screen_rig.h"
#include "theme/ds/app_theme.h"
#include "typing.h"
#include "widgets/controls/removable_chip.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/field_box.h"
#include "widgets/forms/product_field.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/tables/resource_list.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace std::chrono_literals;
using purchasing::InvoiceFormPage;
using purchasing::InvoiceLineRow;
using test_support::awaitTask;

using Fill = std::function<void(InvoiceFormPage &)>;
Q_DECLARE_METATYPE(Fill)

namespace {

QByteArray dump(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// Twenty-five products; the third one's label and barcode hold capitals.
Json products(int count = 25)
{
    Json rows = Json::array();
    for (int i = 0; i < count; ++i) {
        Json units = Json::array({Json{{"unit_code", "KG"}, {"is_base", true}}, Json{{"unit_code", "BAG"}, {"is_base", 0}}});
        rows.push_back({{"id", i == 1 ? Json("101") : Json(100 + i)},
                        {"name", i == 2 ? std::string("Rice ABC") : "صنف " + std::to_string(i)},
                        {"product_code", "P-" + std::to_string(i)},
                        {"barcode", i == 4 ? std::string("XYZABC9") : "62" + std::to_string(1000 + i)},
                        {"base_unit_code", "KG"},
                        {"cost_price", i == 0 ? Json("4.5") : Json(2.25)},
                        {"units", units}});
    }
    return rows;
}

Json createData()
{
    Json data = j("{'companyId':7,'canCreateSupplier':true,'canCreateProduct':true,'selectedSupplier':null,"
                  "'suppliers':[{'id':3,'name':'مؤسسة النور'},{'id':'4','name':'شركة الأمل'}],"
                  "'warehouses':[{'id':1,'name':'الرئيسي'},{'id':2,'name':'جدة'}]}");
    data["products"] = products();
    return Json{{"data", data}};
}

const char *analysis = "{'invoice':{'invoice_number':'10452','invoice_date':'2024-05-01T23:30:00Z','discount':'5'},"
                       "'supplier':{'matched':true,'id':4,'name':'شركة الأمل','terms':'credit'},"
                       "'lines':[{'product_id':101,'description':'سكر','qty':'12','unit_price':'45.5','unit':'BAG'},"
                       "{'product_id':null,'description':'أرز ياسمين','qty':'3','unit_price':'9',"
                       "'suggestions':[{'name':'صنف 5'}]}],'warnings':[]}";

// Stands in for the web page reader: each call waits for its scripted outcome.
class ScriptedReader : public QObject, public InvoiceReader {
    Q_OBJECT
public:
    struct Outcome {
        QList<Json> words;
        std::optional<QString> failure;
        bool unexpected = false;
    };

    void answer(Outcome outcome)
    {
        outcomes.enqueue(std::move(outcome));
        emit scripted();
    }

    QCoro::Task<QList<Json>> readWords(QStringList paths, ReadProgress onProgress) override
    {
        calls << paths;
        onProgress(u"الصفحة 1 من 2"_s, 0.5);
        emit started();
        while (outcomes.isEmpty())
            co_await qCoro(this, &ScriptedReader::scripted);
        co_await QCoro::sleepFor(0ms);
        const Outcome outcome = outcomes.dequeue();
        if (outcome.failure)
            throw InvoiceReadException(*outcome.failure);
        if (outcome.unexpected)
            throw std::runtime_error("engine gone");
        co_return outcome.words;
    }

    QQueue<Outcome> outcomes;
    QList<QStringList> calls;

signals:
    void scripted();
    void started();
};

QList<Json> someWords()
{
    return {j("{'text':'فاتورة','line_text':'فاتورة شراء'}"), j("{'text':'10452','line_text':'رقم 10452'}")};
}

} // namespace

class TestInvoiceFormPage : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_rig = std::make_unique<test_support::ScreenRig>();
        QVERIFY(m_rig->start(QSize(1000, 700)));
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
        m_reader = std::make_unique<ScriptedReader>();
        m_stack = m_rig->stack;
        m_home = new SubPage({.title = u"فواتير الشراء"_s});
        m_stack->replaceAll(m_home);
        m_alerts = m_rig->alerts.get();
        server().route("GET", u"/admin/purchasing/invoices/create"_s).reply(FixtureReply::json(createData()));
        server().route("POST", u"/admin/purchasing/invoices"_s)
            .reply(FixtureReply::json(j("{'data':{'id':31},'flash':{'success':'تم حفظ الفاتورة'}}")));
        server().route("POST", u"/admin/purchasing/invoices/read"_s).reply(FixtureReply::json(j(analysis)));
    }

    void cleanup()
    {
        m_closed.reset();
        m_rig.reset();
        m_reader.reset();
        m_files.reset();
    }

    // ---------------------------------------------------------------- saving

    void sendsTheExactRequest_data()
    {
        QTest::addColumn<Fill>("more");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QStringList>("files");
        const QByteArray lines = "'product_id':[100,''],'new_product_name':['','صنف جديد'],'unit_code':['KG',''],"
                                 "'entered_qty':['2','1'],'unit_price':['4.5','5'],'line_discount':['',''],"
                                 "'source_description':['','']";
        QTest::newRow("as JSON, post now without an amount")
            << Fill([](InvoiceFormPage &) {})
            << "{'company_id':7,'supplier_id':'3','warehouse_id':'2','invoice_number':'INV-1','invoice_date':'2025-03-04',"
               "'terms':'cash','discount':'','notes':''," + lines + ",'post_now':1}"
            << QStringList();
        QTest::newRow("credit with a due date, paid in part, notes") << Fill([this](InvoiceFormPage &page) {
            emit page.comboBox(u"terms"_s)->activated(1);
            QVERIFY(page.dueDateButton());
            pickDay(page, page.dueDateButton(), QDate(2025, 6, 30));
            test_support::typeText(page.lineEdit(u"pay_now_amount"_s), u" 50 "_s);
            emit page.comboBox(u"pay_now_method"_s)->activated(1);
            test_support::typeText(page.lineEdit(u"pay_now_reference"_s), u"TR-9"_s);
            test_support::typeText(page.lineEdit(u"notes"_s), u" عاجل "_s);
            test_support::typeText(page.lineEdit(u"discount"_s), u"1.5"_s);
        }) << "{'company_id':7,'supplier_id':'3','warehouse_id':'2','invoice_number':'INV-1','invoice_date':'2025-03-04',"
              "'terms':'credit','due_date':'2025-06-30','discount':'1.5','notes':'عاجل'," + lines
                  + ",'post_now':1,'pay_now_amount':'50','pay_now_method':'bank','pay_now_reference':'TR-9'}"
           << QStringList();
        QTest::newRow("a draft with a file attached twice") << Fill([this](InvoiceFormPage &page) {
            page.postNowSwitch()->click();
            attachFiles(page, {path(u"scan.png"_s), path(u"page2.pdf"_s)});
            attachFiles(page, {path(u"scan.png"_s)});
        }) << "{'company_id':7,'supplier_id':'3','warehouse_id':'2','invoice_number':'INV-1','invoice_date':'2025-03-04',"
              "'terms':'cash','discount':'','notes':''," + lines + "}"
           << QStringList{u"scan.png"_s, u"page2.pdf"_s, u"scan.png"_s};
    }

    void sendsTheExactRequest()
    {
        QFETCH(Fill, more);
        QFETCH(QByteArray, expected);
        QFETCH(QStringList, files);
        InvoiceFormPage *page = open();
        QVERIFY(page);
        fillMinimal(*page);
        more(*page);
        if (QTest::currentTestFailed())
            return;
        page->saveButton()->click();
        QCOMPARE(awaitTask(std::move(*m_closed)), std::optional<bool>(true));
        const QList<FixtureRequest> sent = server().requestsTo("POST", u"/admin/purchasing/invoices"_s);
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent[0].hasHeader("Idempotency-Key"));
        QCOMPARE(m_alerts->last().message, u"تم حفظ الفاتورة"_s);
        QCOMPARE(m_alerts->last().kind, AlertKind::success);
        if (files.isEmpty()) {
            QCOMPARE(dump(sent[0].json()), dump(j(expected)));
            return;
        }
        // Multipart: the body flattened, then the attachments in the order added.
        QStringList fileParts;
        for (const QString &name : sent[0].partNames())
            if (name.startsWith(u"files["))
                fileParts << name;
        QCOMPARE(fileParts, (QStringList{u"files[0]"_s, u"files[1]"_s, u"files[2]"_s}));
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(sent[0].part(u"files[%1]"_s.arg(i))->fileName, files[i]);
        QCOMPARE(sent[0].part(u"product_id[0]")->data, QByteArray("100"));
        QCOMPARE(sent[0].part(u"new_product_name[1]")->data, u"صنف جديد"_s.toUtf8());
        QCOMPARE(sent[0].part(u"invoice_number")->data, QByteArray("INV-1"));
        QVERIFY(!sent[0].part(u"post_now"));
    }

    void anIncompleteFormSendsNothing()
    {
        InvoiceFormPage *page = open();
        QVERIFY(page);
        fillMinimal(*page);
        // A product without a quantity is no line.
        page->rows()[0]->qtyEdit()->clear();
        page->rows()[1]->qtyEdit()->clear();
        page->saveButton()->click();
        QTRY_COMPARE(page->errorText(), QString::fromUtf16(purchasing::InvoiceFormState::incompleteMessage));
        QVERIFY(server().requestsTo("POST", u"/admin/purchasing/invoices"_s).isEmpty());
        QVERIFY(page->saveButton()->isEnabled());
    }

    void showsARefusalWhereItBelongs_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("underSupplier");
        QTest::addColumn<QString>("underWarehouse");
        QTest::addColumn<QString>("line");
        QTest::newRow("under the supplier and the warehouse")
            << QByteArray("{'message':'البيانات غير صحيحة','errors':{'supplier_id':['المورد موقوف'],"
                          "'warehouse_id':['المخزن مغلق'],'notes':['طويلة']}}")
            << u"المورد موقوف"_s << u"المخزن مغلق"_s << QString();
        QTest::newRow("no field of the form: the first message on the line")
            << QByteArray("{'message':'البيانات غير صحيحة','errors':{'entered_qty.1':['الكمية غير صحيحة'],"
                          "'unit_price.0':['السعر مطلوب']}}")
            << QString() << QString() << u"الكمية غير صحيحة"_s;
        QTest::newRow("no field errors: the message") << QByteArray("{'message':'رقم الفاتورة مكرر لهذا المورد'}")
                                                       << QString() << QString() << u"رقم الفاتورة مكرر لهذا المورد"_s;
    }

    void showsARefusalWhereItBelongs()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, underSupplier);
        QFETCH(QString, underWarehouse);
        QFETCH(QString, line);
        server().route("POST", u"/admin/purchasing/invoices"_s).reply(FixtureReply::json(j(answer), 422));
        InvoiceFormPage *page = open();
        QVERIFY(page);
        fillMinimal(*page);
        QSignalSpy ended(page, &InvoiceFormPage::saveEnded);
        page->saveButton()->click();
        QVERIFY(ended.size() || ended.wait());
        QCOMPARE(page->field(u"supplier_id"_s)->error(), underSupplier);
        QCOMPARE(page->field(u"warehouse_id"_s)->error(), underWarehouse);
        QCOMPARE(page->field(u"notes"_s)->error(), QString());
        QCOMPARE(page->errorText(), line);
        // Nothing typed is lost, and the form may be sent again.
        QCOMPARE(page->lineEdit(u"invoice_number"_s)->text(), u" INV-1 "_s);
        QCOMPARE(page->comboBox(u"supplier_id"_s)->currentText(), u"مؤسسة النور"_s);
        QCOMPARE(page->comboBox(u"warehouse_id"_s)->currentText(), u"جدة"_s);
        QCOMPARE(page->rows()[1]->productField()->text(), u"صنف جديد"_s);
        QVERIFY(page->saveButton()->isEnabled());
        QCOMPARE(m_stack->top(), page);
        if (!underSupplier.isEmpty()) {
            m_rig->picture(u"invoice_form_supplier_error"_s);
        }

        // The next refusal replaces the marks of the last.
        server().route("POST", u"/admin/purchasing/invoices"_s)
            .reply(FixtureReply::json(j("{'message':'خطأ','errors':{'invoice_number':['مكرر']}}"), 422));
        ended.clear();
        page->saveButton()->click();
        QVERIFY(ended.size() || ended.wait());
        QCOMPARE(page->field(u"supplier_id"_s)->error(), QString());
        QCOMPARE(page->field(u"invoice_number"_s)->error(), u"مكرر"_s);
        QCOMPARE(page->errorText(), QString());
    }

    void aMovedAttachmentShowsTheClientsMessage()
    {
        InvoiceFormPage *page = open();
        QVERIFY(page);
        fillMinimal(*page);
        attachFiles(*page, {path(u"gone.png"_s)});
        QVERIFY(QFile::remove(m_files->filePath(u"gone.png"_s)));
        QSignalSpy ended(page, &InvoiceFormPage::saveEnded);
        page->saveButton()->click();
        QVERIFY(ended.size() || ended.wait());
        QCOMPARE(page->errorText(), QString::fromUtf16(ApiClient::missingFilePrefix) + u"gone.png"_s);
        QVERIFY(server().requestsTo("POST", u"/admin/purchasing/invoices"_s).isEmpty());
        QCOMPARE(page->chips().size(), 1);
    }

    void anInvoiceSavedOfflineIsQueued()
    {
        InvoiceFormPage *page = open();
        QVERIFY(page);
        fillMinimal(*page);
        server().stop();
        page->saveButton()->click();
        QCOMPARE(awaitTask(std::move(*m_closed)), std::optional<bool>(true));
        QCOMPARE(m_alerts->last().message, QString::fromUtf16(InvoiceFormPage::queuedMessage));
        QCOMPARE(m_alerts->last().kind, AlertKind::offline);
        QCOMPARE(m_rig->fx.data->pending(), 1);
    }

    // ---------------------------------------------------------- the fields

    void choosesWhatTheCreateDataNames()
    {
        Json data = createData();
        data["data"]["warehouses"] = j("{'data':[{'id':'9','name':'الوحيد'}],'current_page':1}");
        data["data"]["selectedSupplier"] = 3;
        server().route("GET", u"/admin/purchasing/invoices/create"_s).reply(FixtureReply::json(data));
        InvoiceFormPage *page = open();
        QVERIFY(page);
        QCOMPARE(page->comboBox(u"warehouse_id"_s)->currentText(), u"الوحيد"_s);
        QCOMPARE(page->comboBox(u"supplier_id"_s)->currentText(), u"مؤسسة النور"_s);
        QVERIFY(!page->lineEdit(u"new_supplier_name"_s)->isEnabled());
    }

    void opensWithTheGivenSupplier()
    {
        InvoiceFormPage *page = open(4);
        QVERIFY(page);
        QCOMPARE(page->comboBox(u"supplier_id"_s)->currentText(), u"شركة الأمل"_s);
        QVERIFY(!page->lineEdit(u"new_supplier_name"_s)->isEnabled());
        QCOMPARE(page->comboBox(u"warehouse_id"_s)->currentIndex(), -1);
        // Choosing leaves the new supplier's name alone.
        QCOMPARE(page->state().supplier, u"4"_s);
    }

    // A supplier the list does not hold is shown by its id, whoever named it:
    // the user sees whom the invoice goes to, and that is what is sent.
    void anUnlistedSupplierIsShownByItsId_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<QByteArray>("selected");
        QTest::newRow("given by the opening page") << 17 << QByteArray("null");
        QTest::newRow("named by the create data") << 0 << QByteArray("17");
    }

    void anUnlistedSupplierIsShownByItsId()
    {
        QFETCH(int, given);
        QFETCH(QByteArray, selected);
        Json data = createData();
        data["data"]["selectedSupplier"] = j(selected);
        server().route("GET", u"/admin/purchasing/invoices/create"_s).reply(FixtureReply::json(data));
        InvoiceFormPage *page = open(given ? std::optional<qint64>(given) : std::nullopt);
        QVERIFY(page);
        QComboBox *supplier = page->comboBox(u"supplier_id"_s);
        QCOMPARE(supplier->currentText(), u"17"_s);
        QCOMPARE(supplier->count(), 3);
        QCOMPARE(page->state().supplier, u"17"_s);
        // Choosing a listed one takes its place for good.
        choose(supplier, 0);
        QCOMPARE(page->state().supplier, u"3"_s);
        awaitTask(page->view()->reload());
        QCOMPARE(supplier->count(), 2);
        QCOMPARE(supplier->currentText(), u"مؤسسة النور"_s);
    }

    // Quantity first, then the product: its price fills the field and the total follows.
    void theTotalFollowsAProductPick()
    {
        InvoiceFormPage *page = open();
        QVERIFY(page);
        InvoiceLineRow *row = page->rows()[0];
        test_support::typeText(row->qtyEdit(), u"2"_s);
        QCOMPARE(page->totalText(), u"الإجمالي التقريبي: "_s + text_format::ltr(text_format::money(Json(0))));
        row->productField()->setFocus();
        test_support::typeText(row->productField(), u"صنف 0"_s);
        row->productField()->pickShown(0);
        QCOMPARE(row->priceEdit()->text(), u"4.5"_s);
        QCOMPARE(page->totalText(), u"الإجمالي التقريبي: "_s + text_format::ltr(text_format::money(Json(9))));
    }

    // A reading whose supplier is not matched empties the supplier the create
    // data named; a later reload does not choose it again behind the user's back.
    void aReadingKeepsTheSupplierItEmptied()
    {
        Json data = createData();
        data["data"]["selectedSupplier"] = 3;
        server().route("GET", u"/admin/purchasing/invoices/create"_s).reply(FixtureReply::json(data));
        server().route("POST", u"/admin/purchasing/invoices/read"_s)
            .reply(FixtureReply::json(j("{'invoice':{'invoice_number':'77'},'supplier':{'matched':false,'name':'مورد الفاتورة'},"
                                        "'lines':[{'product_id':100,'description':'صنف','qty':'2','unit_price':'3'}],"
                                        "'warnings':[]}")));
        InvoiceFormPage *page = open();
        QVERIFY(page);
        QCOMPARE(page->state().supplier, u"3"_s);
        m_rig->dialogs->answer(QStringList{path(u"scan.png"_s)});
        m_reader->answer({someWords()});
        QSignalSpy ended(page, &InvoiceFormPage::readingEnded);
        page->readButton()->click();
        QVERIFY(ended.wait());
        QCOMPARE(page->state().supplier, QString());
        QCOMPARE(page->lineEdit(u"new_supplier_name"_s)->text(), u"مورد الفاتورة"_s);
        awaitTask(page->view()->reload());
        QCOMPARE(page->state().supplier, QString());
        QCOMPARE(page->comboBox(u"supplier_id"_s)->currentIndex(), -1);
        choose(page->comboBox(u"warehouse_id"_s), 1);
        page->saveButton()->click();
        QCOMPARE(awaitTask(std::move(*m_closed)), std::optional<bool>(true));
        const QList<FixtureRequest> sent = server().requestsTo("POST", u"/admin/purchasing/invoices"_s);
        QCOMPARE(sent.size(), 1);
        // The scan goes with it: the body is sent as parts.
        QVERIFY(!sent[0].part(u"supplier_id"));
        QVERIFY(sent[0].part(u"new_supplier_name"));
        QCOMPARE(sent[0].part(u"new_supplier_name")->data, u"مورد الفاتورة"_s.toUtf8());
    }

    void aReloadKeepsWhatWasTyped()
    {
        InvoiceFormPage *page = open();
        QVERIFY(page);
        fillMinimal(*page);
        attachFiles(*page, {path(u"scan.png"_s)});
        Json data = createData();
        data["data"]["suppliers"].push_back(j("{'id':8,'name':'مورد جديد في القائمة'}"));
        data["data"]["canCreateSupplier"] = 1;
        data["data"]["products"] = products(30);
        server().route("GET", u"/admin/purchasing/invoices/create"_s).reply(FixtureReply::json(data));
        QWidget *form = page->form();
        awaitTask(page->view()->reload());
        QCOMPARE(page->form(), form);
        QCOMPARE(page->comboBox(u"supplier_id"_s)->count(), 3);
        QCOMPARE(page->comboBox(u"supplier_id"_s)->currentText(), u"مؤسسة النور"_s);
        QCOMPARE(page->comboBox(u"warehouse_id"_s)->currentText(), u"جدة"_s);
        QCOMPARE(page->lineEdit(u"invoice_number"_s)->text(), u" INV-1 "_s);
        QVERIFY(!page->field(u"new_supplier_name"_s)->isVisibleTo(page));
        QCOMPARE(page->rows().size(), 2);
        QCOMPARE(page->rows()[0]->productField()->text(), u"صنف 0 · P-0"_s);
        QCOMPARE(page->rows()[0]->qtyEdit()->text(), u"2"_s);
        QCOMPARE(page->chips().size(), 1);
        QCOMPARE(page->rows()[0]->productField()->choices()->size(), 30);
    }

    void productFieldFillsUnitAndPrice()
    {
        InvoiceFormPage *page = open();
        QVERIFY(page);
        InvoiceLineRow *row = page->rows()[0];
        ProductField *field = row->productField();
        field->setFocus();
        field->showSuggestions();
        QCOMPARE(field->shownSuggestions().size(), 20);
        QCOMPARE(field->shownSuggestions().first(), u"صنف 0 · P-0"_s);
        // Capitals on both sides: the label "Rice ABC" and the barcode "XYZABC9".
        test_support::typeText(field, u"abc"_s);
        QCOMPARE(field->shownSuggestions(), (QStringList{u"Rice ABC · P-2"_s, u"صنف 4 · P-4"_s}));
        field->pickShown(0);
        QCOMPARE(row->unitBox()->currentText(), u"KG"_s);
        QCOMPARE(row->unitBox()->count(), 2);
        QCOMPARE(row->priceEdit()->text(), u"2.25"_s);
        emit row->unitBox()->activated(1);
        QCOMPARE(page->state().lines[0].unit, u"BAG"_s);

        // A typed price stays when another product is chosen.
        row->priceEdit()->setText(u"7"_s);
        field->clear();
        test_support::typeText(field, u"صنف 1"_s);
        field->pickShown(0);
        QCOMPARE(row->priceEdit()->text(), u"7"_s);
        QCOMPARE(page->state().lines[0].unit, u"KG"_s);

        // An edit that leaves the label drops the product and keeps the unit.
        test_support::typeText(field, u"x"_s);
        QVERIFY(!page->state().lines[0].product);
        QCOMPARE(page->state().lines[0].unit, u"KG"_s);
        QCOMPARE(page->state().lines[0].newName, u"صنف 1 · P-1x"_s);
        QCOMPARE(row->unitBox()->count(), 0);
        QCOMPARE(row->note(), QString::fromUtf16(InvoiceLineRow::newProductNote));
    }

    // The unit of a line never changes under a wheel that scrolls the page; it
    // takes the wheel once it has the focus.
    void aClosedUnitChoiceIgnoresTheWheel()
    {
        InvoiceFormPage *page = open();
        QVERIFY(page);
        m_rig->root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_rig->root.get()));
        InvoiceLineRow *row = page->rows()[0];
        row->productField()->setFocus();
        test_support::typeText(row->productField(), u"abc"_s);
        row->productField()->pickShown(0);
        QComboBox *unit = row->unitBox();
        QCOMPARE(unit->count(), 2);
        QCOMPARE(unit->currentText(), u"KG"_s);
        row->priceEdit()->setFocus();
        QTRY_VERIFY(!unit->hasFocus());
        const auto wheel = [unit] {
            const QPointF centre = QRectF(unit->rect()).center();
            QWheelEvent event(centre, unit->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(unit, &event);
            return event.isAccepted();
        };
        QVERIFY(!wheel());
        QCOMPARE(unit->currentText(), u"KG"_s);
        QCOMPARE(page->state().lines[0].unit, u"KG"_s);
        QVERIFY(!unit->hasFocus());
        unit->setFocus();
        QTRY_VERIFY(unit->hasFocus());
        wheel();
        QCOMPARE(unit->currentText(), u"BAG"_s);
    }

    void removingAMiddleLineKeepsTheOthers()
    {
        InvoiceFormPage *page = open();
        QVERIFY(page);
        QVERIFY(!page->rows()[0]->removeButton()->isEnabled());
        page->addLineButton()->click();
        page->addLineButton()->click();
        QCOMPARE(page->rows().size(), 3);
        for (int i = 0; i < 3; ++i) {
            InvoiceLineRow *row = page->rows()[i];
            QVERIFY(row->removeButton()->isEnabled());
            row->productField()->setFocus();
            test_support::typeText(row->productField(), u"صنف %1"_s.arg(i + 10));
            if (i != 1)
                row->productField()->pickShown(0);
            test_support::typeText(row->qtyEdit(), QString::number(i + 1));
            test_support::typeText(row->priceEdit(), u"0"_s);
            test_support::typeText(row->discountEdit(), QString::number(i));
        }
        InvoiceLineRow *first = page->rows()[0];
        InvoiceLineRow *last = page->rows()[2];
        page->rows()[1]->removeButton()->click();
        QCOMPARE(page->rows().size(), 2);
        QCOMPARE(page->rows()[0], first);
        QCOMPARE(page->rows()[1], last);
        QCOMPARE(last->productField()->text(), u"صنف 12 · P-12"_s);
        QCOMPARE(last->qtyEdit()->text(), u"3"_s);
        QCOMPARE(last->priceEdit()->text(), u"2.250"_s);
        QCOMPARE(last->discountEdit()->text(), u"2"_s);
        QCOMPARE(page->state().lines[1].qty, u"3"_s);
        QCOMPARE(page->totalText(), u"الإجمالي التقريبي: "_s + text_format::ltr(text_format::money(Json(1 * 2.25 + 3 * 2.25 - 2))));
        first->removeButton()->click();
        QCOMPARE(page->rows().size(), 1);
        QVERIFY(!last->removeButton()->isEnabled());
    }

    void datesAndPostingNow()
    {
        InvoiceFormPage *page = open();
        QVERIFY(page);
        QVERIFY(!page->dueDateButton());
        pickDay(*page, page->invoiceDateButton(), QDate(2024, 2, 29));
        QCOMPARE(page->invoiceDateButton()->text(), u"التاريخ "_s + text_format::ltr(u"2024-02-29"_s));
        // A cancelled picker changes nothing.
        page->invoiceDateButton()->click();
        QList<DatePickerDialog *> open = DatePickerDialog::openIn(page);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open[0]->minimum(), QDate(2020, 1, 1));
        QCOMPARE(open[0]->maximum(), QDate::currentDate().addDays(365));
        QCOMPARE(open[0]->selected(), QDate(2024, 2, 29));
        open[0]->cancelButton()->click();
        QTRY_VERIFY(DatePickerDialog::openIn(page).isEmpty());
        QCOMPARE(page->state().invoiceDate, QDate(2024, 2, 29));

        emit page->comboBox(u"terms"_s)->activated(1);
        QVERIFY(page->dueDateButton());
        QCOMPARE(page->dueDateButton()->text(), u"تاريخ الاستحقاق"_s);
        QCOMPARE(page->field(u"pay_now_amount"_s)->note(), QString());
        page->dueDateButton()->click();
        open = DatePickerDialog::openIn(page);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open[0]->selected(), QDate(2024, 2, 29));
        QCOMPARE(open[0]->maximum(), QDate::currentDate().addDays(1500));
        open[0]->cancelButton()->click();
        emit page->comboBox(u"terms"_s)->activated(0);
        QCOMPARE(page->field(u"pay_now_amount"_s)->note(), u"اتركه فارغاً لسداد كامل المبلغ"_s);

        QVERIFY(page->payNowPanel()->isVisibleTo(page));
        QCOMPARE(page->saveButton()->text(), u"حفظ واعتماد"_s);
        page->postNowSwitch()->click();
        QVERIFY(!page->payNowPanel()->isVisibleTo(page));
        QCOMPARE(page->saveButton()->text(), u"حفظ كمسودة"_s);
    }

    void oddCreateDataBuildsTheForm()
    {
        server().route("GET", u"/admin/purchasing/invoices/create"_s)
            .reply(FixtureReply::json(j("{'data':{'companyId':'7','canCreateSupplier':'true','canCreateProduct':1,"
                                        "'selectedSupplier':0,'suppliers':{'data':[{'id':'3','name':null},'x']},"
                                        "'warehouses':'none','products':{'data':[{'id':'5','name':'بلا وحدات',"
                                        "'base_unit_code':null,'units':'none'},7]}}}")));
        InvoiceFormPage *page = open();
        QVERIFY(page);
        QVERIFY(!page->field(u"new_supplier_name"_s)->isVisibleTo(page));
        QCOMPARE(page->comboBox(u"supplier_id"_s)->count(), 1);
        QCOMPARE(page->comboBox(u"supplier_id"_s)->currentIndex(), -1);
        QCOMPARE(page->comboBox(u"warehouse_id"_s)->count(), 0);
        InvoiceLineRow *row = page->rows()[0];
        QCOMPARE(row->note(), QString());
        row->productField()->setFocus();
        test_support::typeText(row->productField(), u"بلا"_s);
        row->productField()->pickShown(0);
        QCOMPARE(row->unitBox()->count(), 1);
        QCOMPARE(page->state().lines[0].unit, QString());
        // Without new products a typed name is not kept.
        test_support::typeText(row->productField(), u"ب"_s);
        QCOMPARE(page->state().lines[0].newName, QString());
        test_support::typeText(row->qtyEdit(), u"abc"_s);
        QCOMPARE(page->totalText(), u"الإجمالي التقريبي: "_s + text_format::ltr(u"0"_s));
    }

    // -------------------------------------------------------------- reading

    void aCancelledPickLeavesTheFormAlone()
    {
        InvoiceFormPage *page = open();
        QVERIFY(page);
        m_rig->dialogs->cancel();
        awaitTask(page->_readFromFile());
        QVERIFY(m_reader->calls.isEmpty());
        QVERIFY(m_alerts->isEmpty());
        QVERIFY(readingDialogs(page).isEmpty());
        QVERIFY(page->readButton()->isEnabled());
    }

    void readsTheInvoiceAndFillsTheForm()
    {
        InvoiceFormPage *page = open(3);
        QVERIFY(page);
        test_support::typeText(page->lineEdit(u"notes"_s), u"تبقى"_s);
        page->rows()[0]->qtyEdit()->setText(u"99"_s);
        const QString scan = path(u"scan.png"_s);
        m_rig->dialogs->answer(QStringList{scan});
        m_reader->answer({someWords()});
        QSignalSpy ended(page, &InvoiceFormPage::readingEnded);
        QSignalSpy started(m_reader.get(), &ScriptedReader::started);
        page->readButton()->click();
        QVERIFY(started.wait());
        QVERIFY(!page->readButton()->isEnabled());
        const QList<purchasing::ReadingDialog *> dialogs = readingDialogs(page);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0]->label(), u"جارٍ قراءة الصفحة 1 من 2"_s);
        QCOMPARE(dialogs[0]->fraction(), std::optional<double>(0.5));
        test_support::screenshot(m_rig->root.get(), u"invoice_form_reading_dialog"_s);
        QVERIFY(ended.size() || ended.wait());

        const QList<FixtureRequest> sent = server().requestsTo("POST", u"/admin/purchasing/invoices/read"_s);
        QCOMPARE(sent.size(), 1);
        Json expected = j("{'company_id':7}");
        expected["words"] = Json::array({someWords()[0], someWords()[1]});
        QCOMPARE(dump(sent[0].json()), dump(expected));
        QVERIFY(!sent[0].hasHeader("Idempotency-Key"));

        QCOMPARE(m_alerts->last().title, QString::fromUtf16(InvoiceFormPage::readTitle));
        QCOMPARE(m_alerts->last().message, QString::fromUtf16(InvoiceFormPage::readMessage));
        QCOMPARE(m_alerts->last().kind, AlertKind::success);
        QVERIFY(readingDialogs(page).isEmpty());
        QVERIFY(page->readButton()->isEnabled());

        QCOMPARE(page->comboBox(u"supplier_id"_s)->currentText(), u"شركة الأمل"_s);
        QCOMPARE(page->lineEdit(u"invoice_number"_s)->text(), u"10452"_s);
        QCOMPARE(page->invoiceDateButton()->text(), u"التاريخ "_s + text_format::ltr(u"2024-05-01"_s));
        QCOMPARE(page->lineEdit(u"discount"_s)->text(), u"5"_s);
        QCOMPARE(page->comboBox(u"terms"_s)->currentText(), u"آجل"_s);
        QVERIFY(page->dueDateButton());
        QCOMPARE(page->lineEdit(u"notes"_s)->text(), u"تبقى"_s);
        QCOMPARE(page->rows().size(), 2);
        QCOMPARE(page->rows()[0]->productField()->text(), u"صنف 1 · P-1"_s);
        QCOMPARE(page->rows()[0]->unitBox()->currentText(), u"BAG"_s);
        QCOMPARE(page->rows()[0]->qtyEdit()->text(), u"12"_s);
        QCOMPARE(page->rows()[1]->productField()->text(), u"أرز ياسمين"_s);
        QCOMPARE(page->rows()[1]->note(), u"اقتراحات: صنف 5"_s);
        QCOMPARE(page->chips().size(), 1);
        QCOMPARE(page->chips()[0]->caption(), u"scan.png"_s);
        QCOMPARE(page->totalText(),
                 u"الإجمالي التقريبي: "_s + text_format::ltr(text_format::money(Json(12 * 45.5 + 3 * 9 - 5))));
        if (OverlayRoute *alert = alert_popup::currentRoute())
            alert->removeNow();
        m_rig->picture(u"invoice_form_after_draft"_s);

        // The same file read again is attached once.
        m_rig->dialogs->answer(QStringList{scan});
        m_reader->answer({someWords()});
        ended.clear();
        page->readButton()->click();
        QVERIFY(ended.size() || ended.wait());
        QCOMPARE(page->state().files, QStringList{scan});
    }

    void readingOutcomesThatChangeNothing_data()
    {
        QTest::addColumn<int>("outcome");   // 0 no words, 1 reader failure, 2 refusal, 3 malformed answer, 4 unexpected
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<AlertKind>("kind");
        QTest::newRow("no words") << 0 << QString::fromUtf16(InvoiceFormPage::noWordsMessage)
                                  << AlertKind(AlertKind::warning).defaultTitle() << AlertKind(AlertKind::warning);
        QTest::newRow("reader failed") << 1 << u"الملف a.png أكبر من 15 ميغابايت."_s
                                       << QString::fromUtf16(InvoiceFormPage::readFailedTitle)
                                       << AlertKind(AlertKind::error);
        QTest::newRow("server refused") << 2 << u"تعذّر تحليل الفاتورة"_s << AlertKind(AlertKind::error).defaultTitle()
                                        << AlertKind(AlertKind::error);
        QTest::newRow("malformed answer") << 3 << QString() << QString::fromUtf16(InvoiceFormPage::readFailedTitle)
                                          << AlertKind(AlertKind::error);
        QTest::newRow("engine failed") << 4 << QString::fromUtf16(form_kit::unexpectedMessage)
                                       << AlertKind(AlertKind::error).defaultTitle() << AlertKind(AlertKind::error);
    }

    void readingOutcomesThatChangeNothing()
    {
        QFETCH(int, outcome);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(AlertKind, kind);
        if (outcome == 2)
            server().route("POST", u"/admin/purchasing/invoices/read"_s)
                .reply(FixtureReply::json(j("{'message':'تعذّر تحليل الفاتورة'}"), 422));
        if (outcome == 3)
            server().route("POST", u"/admin/purchasing/invoices/read"_s)
                .reply(FixtureReply::json(j("{'warnings':'تحذير','lines':[{'product_id':'7'}]}")));
        InvoiceFormPage *page = open();
        QVERIFY(page);
        fillMinimal(*page);
        m_rig->dialogs->answer(QStringList{path(u"a.png"_s)});
        ScriptedReader::Outcome scripted{outcome == 0 ? QList<Json>() : someWords()};
        if (outcome == 1)
            scripted.failure = message;
        scripted.unexpected = outcome == 4;
        m_reader->answer(scripted);
        awaitTask(page->_readFromFile());
        QCOMPARE(m_alerts->size(), 1);
        if (!message.isEmpty())
            QCOMPARE(m_alerts->last().message, message);
        QCOMPARE(m_alerts->last().title, title);
        QCOMPARE(m_alerts->last().kind, kind);
        QVERIFY(readingDialogs(page).isEmpty());
        QVERIFY(page->readButton()->isEnabled());
        QVERIFY(page->state().files.isEmpty());
        QVERIFY(!page->state().pendingWords);
        QCOMPARE(page->lineEdit(u"invoice_number"_s)->text(), u" INV-1 "_s);
        QCOMPARE(page->rows().size(), 2);
    }

    void offlineWordsWaitForTheServer()
    {
        InvoiceFormPage *page = open();
        QVERIFY(page);
        awaitTask(m_rig->monitor->check());
        QVERIFY(m_rig->monitor->online());
        server().stop();
        const QString scan = path(u"scan.png"_s);
        m_rig->dialogs->answer(QStringList{scan});
        m_reader->answer({someWords()});
        awaitTask(page->_readFromFile());
        QCOMPARE(m_alerts->last().message, QString::fromUtf16(InvoiceFormPage::parkedMessage));
        QCOMPARE(m_alerts->last().title, QString::fromUtf16(InvoiceFormPage::parkedTitle));
        QCOMPARE(m_alerts->last().kind, AlertKind::offline);
        QVERIFY(page->state().pendingWords);
        QCOMPARE(page->state().files, QStringList{scan});
        QCOMPARE(page->chips().size(), 1);

        // The monitor stays online: the next check that reaches the server retries.
        QVERIFY(server().start());
        QSignalSpy analysed(page, &InvoiceFormPage::analysisEnded);
        awaitTask(m_rig->monitor->check());
        QVERIFY(analysed.size() || analysed.wait());
        QVERIFY(!page->state().pendingWords);
        QCOMPARE(page->lineEdit(u"invoice_number"_s)->text(), u"10452"_s);
        QCOMPARE(m_alerts->last().title, QString::fromUtf16(InvoiceFormPage::readTitle));
        QCOMPARE(page->state().files, QStringList{scan});
    }

    void aRefusedRetryKeepsTheWordsForTheNextReturn()
    {
        InvoiceFormPage *page = open();
        QVERIFY(page);
        QVERIFY(!m_rig->monitor->online());
        server().stop();
        m_rig->dialogs->answer(QStringList{path(u"scan.png"_s)});
        m_reader->answer({someWords()});
        awaitTask(page->_readFromFile());
        QVERIFY(page->state().pendingWords);

        // Back, but refusing: one retry when the flag turns, then none at the checks.
        QVERIFY(server().start());
        server().route("POST", u"/admin/purchasing/invoices/read"_s)
            .reply(FixtureReply::json(j("{'message':'الخدمة مشغولة'}"), 503));
        QSignalSpy analysed(page, &InvoiceFormPage::analysisEnded);
        awaitTask(m_rig->monitor->check());
        QVERIFY(analysed.size() || analysed.wait());
        QCOMPARE(m_alerts->last().message, u"الخدمة مشغولة"_s);
        QVERIFY(page->state().pendingWords);
        awaitTask(m_rig->monitor->check());
        QVERIFY(m_rig->noRequestWithin(50, "POST", u"/admin/purchasing/invoices/read"_s));
        QCOMPARE(server().requestsTo("POST", u"/admin/purchasing/invoices/read"_s).size(), 1);

        // The connection goes and comes back: the words are analysed.
        server().route("POST", u"/admin/purchasing/invoices/read"_s).reply(FixtureReply::json(j(analysis)));
        m_rig->reachable = false;
        awaitTask(m_rig->monitor->check());
        QVERIFY(!m_rig->monitor->online());
        m_rig->reachable = true;
        analysed.clear();
        awaitTask(m_rig->monitor->check());
        QVERIFY(analysed.size() || analysed.wait());
        QVERIFY(!page->state().pendingWords);
        QCOMPARE(page->lineEdit(u"invoice_number"_s)->text(), u"10452"_s);
    }

    void closedMidAnalysisShowsNothing()
    {
        server().route("POST", u"/admin/purchasing/invoices/read"_s).reply(FixtureReply::json(j(analysis)).after(300));
        InvoiceFormPage *page = open();
        QVERIFY(page);
        QPointer<InvoiceFormPage> guard(page);
        m_rig->dialogs->answer(QStringList{path(u"scan.png"_s)});
        m_reader->answer({someWords()});
        auto reading = page->_readFromFile();
        QTRY_VERIFY(!server().requestsTo("POST", u"/admin/purchasing/invoices/read"_s).isEmpty());
        page->closePage();
        QTRY_VERIFY(!guard);
        awaitTask(std::move(reading));
        // Past the answer's delay: whatever the closed page would show on it has shown by now.
        QTest::qWait(400);
        QVERIFY(m_alerts->isEmpty());
        QVERIFY(readingDialogs(m_rig->root.get()).isEmpty());
    }

    void appliesALongDraft()
    {
        Json answer = j("{'invoice':{'invoice_number':'L-1'},'supplier':{},'warnings':['تحقق من السطر 3','الخصم غير واضح']}");
        answer["lines"] = Json::array();
        for (int i = 0; i < 500; ++i)
            answer["lines"].push_back({{"product_id", 100 + i % 30}, {"qty", std::to_string(i)}, {"unit_price", "1"}});
        server().route("POST", u"/admin/purchasing/invoices/read"_s).reply(FixtureReply::json(answer));
        InvoiceFormPage *page = open();
        QVERIFY(page);
        m_rig->dialogs->answer(QStringList{path(u"scan.png"_s)});
        m_reader->answer({someWords()});
        QSignalSpy built(page, &InvoiceFormPage::rowsBuilt);
        awaitTask(page->_readFromFile());
        // The first screenful at once, the rest over the next turns.
        QCOMPARE(page->rows().size(), qsizetype(InvoiceFormPage::firstRows));
        // Generous: a loaded machine builds the rows slowly, and only the outcome counts.
        QVERIFY(built.wait(60000));
        QCOMPARE(page->rows().size(), 500);
        for (int i = 0; i < 500; i += 37)
            QCOMPARE(page->rows()[i]->lineId(), page->state().lines[i].id);
        QCOMPARE(m_alerts->last().kind, AlertKind::warning);
        QCOMPARE(m_alerts->last().message, u"تمت القراءة مع ملاحظات: تحقق من السطر 3 — الخصم غير واضح"_s);
        QVERIFY(!page->rows()[27]->productField()->hasProduct());
        QCOMPARE(page->rows()[499]->qtyEdit()->text(), u"499"_s);
    }

    void looksRightToLeft()
    {
        InvoiceFormPage *page = open();
        QVERIFY(page);
        for (const QSize size : {QSize(1280, 800), QSize(1000, 640)}) {
            m_rig->root->resize(size);
            QVERIFY(m_rig->settle());
            const QImage image =
                test_support::screenshot(m_rig->root.get(), u"invoice_form_empty_%1"_s.arg(size.width()));
            VERIFY_NOTHING_CUT(m_rig->root.get());
            QCOMPARE(image.size(), size * image.devicePixelRatio());
            // The reader card's button sits at the left end, its title at the right.
            const QPoint button = page->readButton()->mapTo(m_rig->root.get(), QPoint(0, 0));
            QVERIFY(button.x() < size.width() / 2);
            QVERIFY(page->readButton()->width() <= page->readButton()->sizeHint().width() + 4);
        }
        page->invoiceDateButton()->click();
        QTRY_COMPARE(DatePickerDialog::openIn(page).size(), 1);
        VERIFY_LOOKS_RIGHT(m_rig->root.get(), u"invoice_form_picker"_s);
        DatePickerDialog::openIn(page)[0]->cancelButton()->click();
    }

private:
    FixtureServer &server() { return m_rig->fx.server; }

    static QList<purchasing::ReadingDialog *> readingDialogs(QWidget *context)
    {
        return purchasing::ReadingDialog::openIn(context);
    }

    QString path(const QString &name)
    {
        const QString file = m_files->filePath(name);
        QFile out(file);
        if (!out.exists() && out.open(QIODevice::WriteOnly))
            out.write("x");
        return file;
    }

    // Pushes the page and waits for its form; null when it did not come.
    InvoiceFormPage *open(std::optional<qint64> supplier = std::nullopt)
    {
        auto *page = new InvoiceFormPage(*m_rig->services, supplier, m_reader.get());
        m_closed.emplace(resource_list::pushPage<bool>(m_home, page));
        if (!QTest::qWaitFor([page] { return page->form() != nullptr; }, 5000))
            return nullptr;
        return page;
    }

    void pickDay(InvoiceFormPage &page, QPushButton *button, QDate day)
    {
        button->click();
        const QList<DatePickerDialog *> open = DatePickerDialog::openIn(&page);
        QCOMPARE(open.size(), 1);
        open[0]->calendar()->setSelectedDate(day);
        open[0]->chooseButton()->click();
        QTRY_VERIFY(button->text().contains(day.toString(u"yyyy-MM-dd"_s)));
    }

    void attachFiles(InvoiceFormPage &page, const QStringList &paths)
    {
        const int before = int(page.chips().size());
        m_rig->dialogs->answer(paths);
        page.attachButton()->click();
        QTRY_COMPARE(page.chips().size(), before + paths.size());
    }

    // What a click on a drop-down's entry does.
    static void choose(QComboBox *combo, int index)
    {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // Supplier 3, warehouse 2, number, day 2025-03-04, a product line and a new one.
    void fillMinimal(InvoiceFormPage &page)
    {
        choose(page.comboBox(u"supplier_id"_s), 0);
        choose(page.comboBox(u"warehouse_id"_s), 1);
        test_support::typeText(page.lineEdit(u"invoice_number"_s), u" INV-1 "_s);
        pickDay(page, page.invoiceDateButton(), QDate(2025, 3, 4));
        InvoiceLineRow *row = page.rows()[0];
        row->productField()->setFocus();
        test_support::typeText(row->productField(), u"صنف 0"_s);
        row->productField()->pickShown(0);
        test_support::typeText(row->qtyEdit(), u"2"_s);
        page.addLineButton()->click();
        row = page.rows()[1];
        row->productField()->setFocus();
        test_support::typeText(row->productField(), u"صنف جديد"_s);
        test_support::typeText(row->qtyEdit(), u"1"_s);
        test_support::typeText(row->priceEdit(), u"5"_s);
    }

    std::unique_ptr<test_support::ScreenRig> m_rig;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<ScriptedReader> m_reader;
    AlertLog *m_alerts = nullptr;
    std::optional<QCoro::Task<std::optional<bool>>> m_closed;
    PageStack *m_stack = nullptr;
    SubPage *m_home = nullptr;
};

QTEST_MAIN(TestInvoiceFormPage)
#include "test_invoice_form_page.moc"
