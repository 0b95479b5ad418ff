/*
 * Drives forms from load to save against a fixture server: a canned answer fills the form, signals
 * and keystrokes edit it, and the request recorded on submit is compared with the expected body.
 * init() sets up a fresh rig, a home page and the reply to the save; tests that load a form add
 * their GET route before they push the page. pushPage() returns a task that gives true after a
 * save and no value when the page is left, so each test awaits it after the action that closes the
 * page. form() stays null until the form has been made, which is why the tests wait for it first.
 */
#include <functional>
#include <memory>

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "await_task.h"
#include "json_text.h"
#include "models/json_read.h"
#include "platform/app_assets.h"
#include "look_check.h"
#include "screenshots.h"
#include "screen_test.h"
#include "theme/ds/app_theme.h"
#include "typing.h"
#include "widgets/controls/busy_indicator.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/field_editors.h"
#include "widgets/forms/server_form.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/resource_list.h"

using namespace Qt::StringLiterals;
using test_support::j;
using test_support::awaitTask;

using Fill = std::function<void(FormPanel &)>;
// Registers the function type with Qt's meta type system, so that a data row can carry the steps
// that fill a form. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Fill)

namespace {

// The order matters: the tests choose by position, so index 2 must stay "cheque".
const QList<Opt> methods{{u"cash"_s, u"نقدي"_s}, {u"bank"_s, u"تحويل بنكي"_s}, {u"cheque"_s, u"شيك"_s}};

// The example server-loaded form: choices and defaults from the create answer.
ServerForm *paymentForm(PanelData &data)
{
    return new ServerForm(data, {
        .title = u"تسجيل سداد"_s,
        .path = u"/admin/purchasing/payments/create"_s,
        .fields = [](const Json &data) -> QList<FieldSpec> {
            // Runs again when the data is reloaded, which is how a new supplier reaches an open
            // form. The payment methods are fixed, and the last allowed day is worked out afresh
            // on each run as tomorrow.
            return {
                {.key = u"supplier_id"_s, .label = u"المورد"_s, .type = FieldType::searchSelect, .required = true,
                 .options = form_kit::options(data.value("suppliers", Json())), .hint = u"ابحث باسم المورد"_s},
                {.key = u"amount"_s, .label = u"المبلغ"_s, .type = FieldType::money, .required = true},
                {.key = u"method"_s, .label = u"طريقة السداد"_s, .type = FieldType::select, .options = methods},
                {.key = u"paid_at"_s, .label = u"تاريخ السداد"_s, .type = FieldType::date, .required = true,
                 .lastDate = QDate::currentDate().addDays(1)},
                {.key = u"installments"_s, .label = u"عدد الدفعات"_s, .type = FieldType::integer},
                {.key = u"reference"_s, .label = u"مرجع (رقم شيك / تحويل)"_s},
            };
        },
        .initial = [](const Json &data) { return JsonRead::obj(data, "defaults"); },
        .submit = {.path = u"/admin/purchasing/payments"_s, .label = u"تسجيل سداد مورد"_s},
    });
}

// The callbacks above read "suppliers" and "defaults" directly, so what they receive is the
// content of "data", not the whole answer.
const char *createAnswer = "{'data':{'suppliers':[{'id':4,'name':'مؤسسة النور للتجارة'},{'id':9,'name':'شركة الأمل'}],"
                           "'defaults':{'method':'cash','paid_at':'2025-03-05'}}}";

// Picks a day the way a user would, through the dialog. The size check guards open[0]: if no
// dialog opened, the function returns before indexing. The last line waits, because the form may
// take up the day only after the click has returned.
void pickDay(FormPanel &form, const QString &key, QDate day)
{
    form.dateButton(key)->click();
    const QList<DatePickerDialog *> open = DatePickerDialog::openIn(&form);
    QCOMPARE(open.size(), 1);
    open[0]->calendar()->setSelectedDate(day);
    open[0]->chooseButton()->click();
    QTRY_COMPARE(form.dateText(key), form_kit::dateText(day));
}

} // namespace

// m_rig and m_stack come from the ScreenTest base. QtTest calls init() and cleanup() around each
// data row, and the request counts in the tests rely on that fresh start.
class TestServerForm : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(startRig(QSize(1000, 700)));
        m_home = new SubPage({.title = u"مدفوعات الموردين"_s});
        m_stack->replaceAll(m_home);
        // Shared by all tests that save: each form here submits to this path, so one success reply
        // is enough.
        m_rig->fx.server.route("POST", u"/admin/purchasing/payments"_s)
            .reply(FixtureReply::json(j("{'flash':{'success':'تم تسجيل السداد'}}")));
    }

    void cleanup() { endRig(); }

    void sendsTheExactBody_data()
    {
        QTest::addColumn<Fill>("fill");
        QTest::addColumn<QByteArray>("expected");
        // Only the two fields without a default are filled. The body shows the rules: an id goes
        // out as text ('4' for 4), outer spaces are trimmed ("  750" becomes '750'), and untouched
        // fields are sent as empty strings, not left out.
        QTest::newRow("defaults kept") << Fill([](FormPanel &f) {
            // activated is the signal a combo box sends for a user's choice; setCurrentIndex()
            // would not send it. Index 0 is the first supplier of the answer, with id 4.
            emit f.comboBox(u"supplier_id"_s)->activated(0);
            test_support::typeText(f.lineEdit(u"amount"_s), u"  750"_s);
        }) << QByteArray("{'supplier_id':'4','amount':'750','method':'cash','paid_at':'2025-03-05',"
                         "'installments':'','reference':''}");
        QTest::newRow("everything chosen") << Fill([](FormPanel &f) {
            emit f.comboBox(u"supplier_id"_s)->activated(1);
            test_support::typeText(f.lineEdit(u"amount"_s), u"1250.50"_s);
            emit f.comboBox(u"method"_s)->activated(2);
            // One day before the default of 2025-03-05, so a form that kept its default would fail
            // the comparison.
            pickDay(f, u"paid_at"_s, QDate(2025, 3, 4));
            test_support::typeText(f.lineEdit(u"installments"_s), u"3"_s);
            test_support::typeText(f.lineEdit(u"reference"_s), u" CHQ-77 "_s);
        }) << QByteArray("{'supplier_id':'9','amount':'1250.50','method':'cheque','paid_at':'2025-03-04',"
                         "'installments':'3','reference':'CHQ-77'}");
    }

    void sendsTheExactBody()
    {
        QFETCH(Fill, fill);
        QFETCH(QByteArray, expected);
        m_rig->fx.server.route("GET", u"/admin/purchasing/payments/create"_s).reply(FixtureReply::json(j(createAnswer)));
        ServerForm *page = paymentForm(*m_rig->fx.data);
        auto closed = resource_list::pushPage<bool>(m_home, page);
        // The form exists only after the GET has been answered; before that there is nothing to
        // fill.
        QTRY_VERIFY(page->form());
        fill(*page->form());
        page->form()->submitButton()->click();
        QCOMPARE(awaitTask(std::move(closed)), std::optional<bool>(true));
        const QList<FixtureRequest> sent = m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/payments"_s);
        QCOMPARE(sent.size(), 1);
        // Both sides are parsed and dumped again, so spacing and quote style do not count. Types
        // still do: '4' and 4 stay different.
        QCOMPARE(QByteArray::fromStdString(sent[0].json().dump()), QByteArray::fromStdString(j(expected).dump()));
        // The load must go out without a query string.
        QCOMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/payments/create"_s)[0].rawQuery, QByteArray());
    }

    void keepsWhatWasTypedAcrossARevisionReload()
    {
        // The replies are used in order: the first for the opening load, the second for the
        // reload. The second adds a supplier and changes the defaults, so that any value wrongly
        // taken from it would show up in the body.
        m_rig->fx.server.route("GET", u"/admin/purchasing/payments/create"_s)
            .replies({FixtureReply::json(j(createAnswer)),
                      FixtureReply::json(j("{'data':{'suppliers':[{'id':4,'name':'مؤسسة النور للتجارة'},"
                                           "{'id':9,'name':'شركة الأمل'},{'id':12,'name':'مصنع الشرق'}],"
                                           "'defaults':{'method':'bank','paid_at':'2025-01-01','amount':'99'}}}"))});
        m_rig->fx.server.route("POST", u"/admin/other"_s).reply(FixtureReply::json(j("{}")));
        ServerForm *page = paymentForm(*m_rig->fx.data);
        auto closed = resource_list::pushPage<bool>(m_home, page);
        QTRY_VERIFY(page->form());
        // Becomes null if the form is deleted, so the later comparison with page->form() holds
        // only if the reload kept the very same form.
        QPointer<FormPanel> form = page->form();
        emit form->comboBox(u"supplier_id"_s)->activated(1);
        test_support::typeText(form->lineEdit(u"amount"_s), u"1250"_s);
        QSignalSpy settled(page->view(), &ApiView::settled);
        // A write to an unrelated path makes the open page load again; the form itself is not
        // submitted. The count of two GET requests below confirms it.
        awaitTask(m_rig->fx.data->submit(u"POST"_s, u"/admin/other"_s, u"تغيير"_s, j("{}")));
        QVERIFY(settled.wait(10000));
        QCOMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/payments/create"_s).size(), 2);
        QCOMPARE(page->form(), form.data());
        // The choices follow the new answer while the selection stays: three suppliers now, with
        // the second still chosen.
        QCOMPARE(form->comboBox(u"supplier_id"_s)->count(), 3);
        QCOMPARE(form->comboBox(u"supplier_id"_s)->currentText(), u"شركة الأمل"_s);
        // Fields the user never touched keep their first defaults as well: method stays 'cash'
        // though the reload said 'bank', and the typed 1250 is not replaced by 99.
        QCOMPARE(form->values(), j("{'supplier_id':'9','amount':'1250','method':'cash','paid_at':'2025-03-05',"
                                   "'installments':'','reference':''}"));
        // Leaving without a save ends the task with no value, which callers can tell from the true
        // of a save.
        page->closePage();
        QCOMPARE(awaitTask(std::move(closed)), std::nullopt);
    }

    // A value longer than its field can edit is shown by its start, read only,
    // and goes out whole and unchanged when the form is saved.
    void sendsAValueTooLongToEditWhole_data()
    {
        // The field type travels as an int, which needs no meta type registration, and is cast
        // back where the field is built.
        QTest::addColumn<int>("type");
        QTest::newRow("line") << int(FieldType::text);
        QTest::newRow("box") << int(FieldType::multiline);
    }

    void sendsAValueTooLongToEditWhole()
    {
        QFETCH(int, type);
        QString whole;
        // Numbered pieces make each stretch of the text different, so a lost or repeated part
        // would be noticed. The loop passes 100000 characters, the cut leaves 99999, and the full
        // stop makes exactly 100000 with an ending of its own.
        for (int i = 0; whole.size() < 100000; ++i)
            whole += u"سطر %1 من ملاحظة طويلة، "_s.arg(i);
        whole.truncate(100000 - 1);
        whole += u'.';
        Json answer = Json::object();
        // operator[] on an empty object creates the missing levels, giving data, defaults and note
        // in one step.
        answer["data"]["defaults"]["note"] = whole.toStdString();
        m_rig->fx.server.route("GET", u"/admin/purchasing/payments/create"_s).reply(FixtureReply::json(answer));
        ServerForm *page = new ServerForm(*m_rig->fx.data, {
            .title = u"ملاحظة"_s,
            .path = u"/admin/purchasing/payments/create"_s,
            .fields = [type](const Json &) -> QList<FieldSpec> {
                return {{.key = u"title"_s, .label = u"العنوان"_s},
                        {.key = u"note"_s, .label = u"الملاحظة"_s, .type = FieldType(type)}};
            },
            .initial = [](const Json &data) { return JsonRead::obj(data, "defaults"); },
            .submit = {.path = u"/admin/purchasing/payments"_s, .label = u"حفظ"_s},
        });
        auto closed = resource_list::pushPage<bool>(m_home, page);
        QTRY_VERIFY(page->form());
        FormPanel *form = page->form();
        // One of the two is null, depending on the type: the "line" row has a line edit and the
        // "box" row a text edit.
        QLineEdit *line = form->lineEdit(u"note"_s);
        QPlainTextEdit *box = form->textEdit(u"note"_s);
        const QString shown = line ? line->text() : box->toPlainText();
        QVERIFY(shown.size() < 20000);
        // The last shown character is left out of the comparison, so it alone may differ from the
        // value, as a mark for the cut would.
        QVERIFY(whole.startsWith(shown.chopped(1)));
        QVERIFY(line ? line->isReadOnly() : box->isReadOnly());
        const QList<QLabel *> notes = form->fieldBox(u"note"_s)->findChildren<QLabel *>();
        // isVisibleTo() asks whether the label would show once its window does, so the check does
        // not depend on the window being on screen.
        QVERIFY(std::any_of(notes.begin(), notes.end(), [](QLabel *label) {
            return label->text() == QString::fromUtf16(FieldEditor::tooLongNote) && label->isVisibleTo(label->window());
        }));
        // Edits the other field, so the save carries a real change while the long note is left as
        // loaded.
        test_support::typeText(form->lineEdit(u"title"_s), u"عنوان"_s);
        form->submitButton()->click();
        QCOMPARE(awaitTask(std::move(closed)), std::optional<bool>(true));
        const QList<FixtureRequest> sent = m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/payments"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QString::fromStdString(sent[0].json().value("title", std::string())), u"عنوان"_s);
        QCOMPARE(QString::fromStdString(sent[0].json().value("note", std::string())), whole);
    }

    // A text field the server seeds with an object or a list shows the text it
    // reads as (a translation's Arabic, else nothing), never JSON, and a save
    // sends the value back as it came unless the user changed the text.
    void sendsASeededObjectBackUnchanged_data()
    {
        QTest::addColumn<QByteArray>("seed");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typed");      // null: the field is left alone
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("sent");    // the body's "note"
        // Left alone, the whole object must come back, English part included, though only the
        // Arabic was on screen.
        const QByteArray translation("{'en':'Main store','ar':'المخزن الرئيسي'}");
        QTest::newRow("translation left alone") << translation << int(FieldType::text) << QString()
                                                << u"المخزن الرئيسي"_s << translation;
        QTest::newRow("translation in a box left alone") << translation << int(FieldType::multiline) << QString()
                                                         << u"المخزن الرئيسي"_s << translation;
        // Once the text is changed, the plain string replaces the whole object, so the English
        // part is not sent.
        QTest::newRow("translation changed") << translation << int(FieldType::text) << u"مخزن جدة"_s
                                             << u"المخزن الرئيسي"_s << QByteArray("'مخزن جدة'");
        // With no Arabic present, the English text is shown.
        QTest::newRow("english only left alone") << QByteArray("{'en':'Main store'}") << int(FieldType::text)
                                                 << QString() << u"Main store"_s << QByteArray("{'en':'Main store'}");
        QTest::newRow("plain object left alone") << QByteArray("{'t':'x','n':2}") << int(FieldType::text) << QString()
                                                 << QString() << QByteArray("{'t':'x','n':2}");
        // The field starts out empty here, and the typed text goes out without its outer spaces.
        QTest::newRow("plain object typed over") << QByteArray("{'t':'x'}") << int(FieldType::text) << u" نص "_s
                                                 << QString() << QByteArray("'نص'");
        // A list in a number field is shown as nothing, and must not be sent as an empty string.
        QTest::newRow("list left alone") << QByteArray("['a',1]") << int(FieldType::decimal) << QString() << QString()
                                         << QByteArray("['a',1]");
        // The ordinary case for contrast: a plain string goes in and comes out as one.
        QTest::newRow("a text stays a text") << QByteArray("'ملاحظة'") << int(FieldType::text) << QString()
                                             << u"ملاحظة"_s << QByteArray("'ملاحظة'");
    }

    void sendsASeededObjectBackUnchanged()
    {
        QFETCH(QByteArray, seed);
        QFETCH(int, type);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QByteArray, sent);
        Json answer = Json::object();
        answer["data"]["defaults"]["note"] = j(seed.constData());
        m_rig->fx.server.route("GET", u"/admin/purchasing/payments/create"_s).reply(FixtureReply::json(answer));
        ServerForm *page = new ServerForm(*m_rig->fx.data, {
            .title = u"ملاحظة"_s,
            .path = u"/admin/purchasing/payments/create"_s,
            .fields = [type](const Json &) -> QList<FieldSpec> {
                return {{.key = u"note"_s, .label = u"الملاحظة"_s, .type = FieldType(type)}};
            },
            .initial = [](const Json &data) { return JsonRead::obj(data, "defaults"); },
            .submit = {.path = u"/admin/purchasing/payments"_s, .label = u"حفظ"_s},
        });
        auto closed = resource_list::pushPage<bool>(m_home, page);
        QTRY_VERIFY(page->form());
        FormPanel *form = page->form();
        QLineEdit *line = form->lineEdit(u"note"_s);
        QPlainTextEdit *box = form->textEdit(u"note"_s);
        QVERIFY(line || box);
        QCOMPARE(line ? line->text() : box->toPlainText(), shown);
        // Null and not merely empty, so a row could also ask for an empty text to be typed.
        if (!typed.isNull()) {
            if (line) {
                // Selecting first makes the typing replace the shown text; otherwise it would be
                // inserted into it.
                line->selectAll();
                test_support::typeText(line, typed);
            } else {
                box->selectAll();
                QTest::keyClicks(box, typed);
            }
        }
        form->submitButton()->click();
        QCOMPARE(awaitTask(std::move(closed)), std::optional<bool>(true));
        const QList<FixtureRequest> requests = m_rig->fx.server.requestsTo("POST", u"/admin/purchasing/payments"_s);
        QCOMPARE(requests.size(), 1);
        // Compares the entire body, so "note" must be its only key as well as having the right
        // value.
        QCOMPARE(QByteArray::fromStdString(requests[0].json().dump()),
                 QByteArray::fromStdString(Json{{"note", j(sent.constData())}}.dump()));
    }

    void backButtonWhileLoadingAndAfterAFailure_data()
    {
        QTest::addColumn<int>("status");   // 0: the answer never comes
        QTest::newRow("loading") << 0;
        QTest::newRow("server error") << 500;
    }

    void backButtonWhileLoadingAndAfterAFailure()
    {
        QFETCH(int, status);
        auto &route = m_rig->fx.server.route("GET", u"/admin/purchasing/payments/create"_s);
        // A held reply keeps the page in its loading state for as long as the test needs it.
        if (status == 0)
            route.reply(FixtureReply::held());
        else
            route.reply(FixtureReply::json(j("{'message':'تعذر تحميل النموذج'}"), status));
        ServerForm *page = paymentForm(*m_rig->fx.data);
        auto closed = resource_list::pushPage<bool>(m_home, page);
        if (status == 0) {
            // Waits until the request has reached the server, so that the page is really loading
            // when its progress is checked.
            QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", u"/admin/purchasing/payments/create"_s).size(), 1);
            QVERIFY(page->view()->progress() && page->view()->progress()->isVisibleTo(page));
        } else {
            QTRY_VERIFY(page->view()->errorState());
            QVERIFY(page->view()->errorState()->isVisibleTo(page));
        }
        QVERIFY(!page->form());
        QVERIFY(page->backButton()->isVisibleTo(page));
        // The way out must work without a form, and must end the task even while the answer is
        // still pending.
        page->backButton()->click();
        QCOMPARE(awaitTask(std::move(closed)), std::nullopt);
    }

    void formWithoutALoadIsMadeAtOnce()
    {
        // No path and no initial values: the form needs nothing from the server, so the page has
        // no view for a load, and the save is the only request.
        ServerForm *page = new ServerForm(*m_rig->fx.data, {
            .title = u"مورد جديد"_s,
            .fields = [](const Json &) -> QList<FieldSpec> { return {{.key = u"name"_s, .label = u"الاسم"_s}}; },
            .submit = {.path = u"/admin/purchasing/payments"_s, .label = u"إضافة"_s},
        });
        auto closed = resource_list::pushPage<bool>(m_home, page);
        QTRY_VERIFY(page->form());
        QVERIFY(!page->view());
        test_support::typeText(page->form()->lineEdit(u"name"_s), u"مورد"_s);
        page->form()->submitButton()->click();
        QCOMPARE(awaitTask(std::move(closed)), std::optional<bool>(true));
        QCOMPARE(m_rig->fx.server.lastRequest().json(), j("{'name':'مورد'}"));
    }

    void looksRightToLeftAndAligned()
    {
        m_rig->fx.server.route("GET", u"/admin/purchasing/payments/create"_s).reply(FixtureReply::json(j(createAnswer)));
        // Sized before the page is pushed, so the form is wide enough for two columns.
        m_rig->root->resize(1280, 800);
        ServerForm *page = paymentForm(*m_rig->fx.data);
        auto closed = resource_list::pushPage<bool>(m_home, page);
        QTRY_VERIFY(page->form());
        FormPanel *form = page->form();
        emit form->comboBox(u"supplier_id"_s)->activated(1);
        test_support::typeText(form->lineEdit(u"amount"_s), u"1250.50"_s);
        // The columns follow from the form's width, which settles only after layout, so this waits
        // before the picture is checked.
        QTRY_VERIFY(form->twoColumns());
        VERIFY_LOOKS_RIGHT(m_rig->root.get(), u"server_form"_s);
        // Right to left: the first field of a line on the right, the back button on the right of the bar.
        QWidget *supplier = form->fieldBox(u"supplier_id"_s);
        QWidget *amount = form->fieldBox(u"amount"_s);
        // An equal y shows that the two fields share a line; only then does comparing their x tell
        // which comes first.
        QCOMPARE(supplier->y(), amount->y());
        QVERIFY(supplier->x() > amount->x());
        QCOMPARE(supplier->width(), amount->width());
        // mapTo() turns the button's own corner into page coordinates, since x() would be relative
        // to its direct parent. On a page 1280 wide it must lie beyond 640.
        QVERIFY(page->backButton()->mapTo(page, QPoint()).x() > page->width() / 2);
        form->dateButton(u"paid_at"_s)->click();
        QCOMPARE(DatePickerDialog::openIn(page).size(), 1);
        VERIFY_LOOKS_RIGHT(m_rig->root.get(), u"server_form_date_picker"_s);
        // Closed before the resize, so the next picture shows the form without the dialog.
        DatePickerDialog::openIn(page)[0]->cancelButton()->click();
        m_rig->root->resize(1000, 640);
        // Accepts either layout at this size, but two columns only while the form is wider than
        // the threshold.
        QTRY_VERIFY(!form->twoColumns() || form->width() > FormPanel::twoColumnsAbove);
        VERIFY_LOOKS_RIGHT(m_rig->root.get(), u"server_form_1000"_s);
        page->closePage();
        QCOMPARE(awaitTask(std::move(closed)), std::nullopt);
    }

private:
    // The page that the tests push their forms onto. init() makes a new one for each row and hands
    // it to the stack; nothing here deletes it.
    SubPage *m_home = nullptr;
};

QTEST_MAIN(TestServerForm)
#include "test_server_form.moc"
