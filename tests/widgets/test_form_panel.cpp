/*
 * Drives the form panel as a user would and checks what reaches the server, the screen and the
 * caller. init starts a fixture server with a default answer, an empty window and scripted file
 * dialogs; make builds a form wired to them and records finished submissions in m_done. A test
 * then types, ticks, picks or clicks, waits for submit and compares the request, the alert card
 * and m_done. Tests that need other callbacks, supplied inputs or no server build a FormPanel
 * themselves. cleanup tears the shared objects down in a fixed order.
 */
#include <QCalendarWidget>
#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "await_task.h"
#include "json_text.h"
#include "typing.h"
#include "panel_fixture.h"
#include "widget_rig.h"
#include "widgets/overlays/overlay_layer.h"
#include "look_check.h"
#include "screenshots.h"
#include "scripted_file_dialogs.h"
#include "services_rig.h"
#include "tile_server.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/form_panel.h"
#include "widgets/controls/elided_label.h"
#include "widgets/map/location_picker.h"
#include "widgets/map/tile_map.h"
#include "widgets/forms/zv_switch.h"

using namespace Qt::StringLiterals;
using test_support::j;
using test_support::awaitTask;

using Fields = QList<FieldSpec>;
using Interaction = std::function<void(FormPanel &)>;
// Lets these types serve as table columns, so rows can carry whole field lists and interaction
// functions.
Q_DECLARE_METATYPE(Fields)
Q_DECLARE_METATYPE(Interaction)
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(FieldType)
Q_DECLARE_METATYPE(Opt)

namespace {

FieldSpec field(const QString &key, const QString &label, FieldType type, bool required = false)
{
    FieldSpec spec;
    spec.key = key;
    spec.label = label;
    spec.type = type;
    spec.required = required;
    return spec;
}

FieldSpec choice(const QString &key, const QString &label, FieldType type, QList<Opt> options)
{
    FieldSpec spec = field(key, label, type);
    spec.options = std::move(options);
    return spec;
}

// Order matters, as tests choose by index: in stores index 0 is id 2 and index 1 is id 4, and the
// boxes of roles stand for 3, 5 and 7.
const QList<Opt> stores{{u"2"_s, u"مخزن 2"_s}, {u"4"_s, u"مخزن 4"_s}};
const QList<Opt> roles{{u"3"_s, u"مدير"_s}, {u"5"_s, u"محاسب"_s}, {u"7"_s, u"أمين مخزن"_s}};

void type(QWidget *input, const QString &text)
{
    test_support::typeText(input, text);
}

// index counts the boxes in option order. A click reverses the box, so ticking one that is already
// on clears it.
void tick(FormPanel &form, const QString &key, int index)
{
    form.checkBoxes(key)[index]->click();
}

const Interaction nothing = [](FormPanel &) {};

// Opens the field's date picker and answers it: a day, or none for "إلغاء".
void pickDay(FormPanel &form, const QString &key, std::optional<QDate> day)
{
    // The click opens the picker before it returns, so openIn can be read without waiting.
    form.dateButton(key)->click();
    const QList<DatePickerDialog *> open = DatePickerDialog::openIn(&form);
    // By default a failed check returns from this helper alone; the calling test goes on with its
    // next step.
    QCOMPARE(open.size(), 1);
    const QString before = form.dateText(key);
    if (day) {
        open[0]->calendar()->setSelectedDate(*day);
        open[0]->chooseButton()->click();
        // The field takes the answer once the picker's wait resumes.
        QTRY_COMPARE(form.dateText(key), form_kit::dateText(*day));
    } else {
        open[0]->cancelButton()->click();
        QTRY_VERIFY(DatePickerDialog::openIn(&form).isEmpty());
        // A closed dialog does not yet mean the form has resumed, so pending events run first;
        // otherwise the comparison could pass before a wrong value was written.
        QCoreApplication::processEvents();
        QCOMPARE(form.dateText(key), before);
    }
}

QString labelOf(FormPanel &form, const QString &key)
{
    // Takes the first label inside the field's box as its caption, so it depends on the caption
    // coming first among the labels there.
    const QList<QLabel *> labels = form.fieldBox(key)->findChildren<QLabel *>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}

// A wheel turn down over the widget; whether the widget took it.
bool sendWheel(QWidget *widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    QWheelEvent wheel(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    return wheel.isAccepted();
}

} // namespace

class TestFormPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(test_support::prepareWidgets());
        // Alerts are read once an operation has ended: at the toolkit's own
        // pace an auto-closing card is still open then.
        OverlayLayer::setTimeScale(1);
    }

    // Runs before each test function and again for each data row, so requests and results do not
    // carry over between rows.
    void init()
    {
        m_fx = std::make_unique<PanelFixture>();
        QVERIFY(m_fx->start());
        // The default answer for submissions. A test that needs another one sets a reply on the
        // same route before it submits.
        m_fx->server.route("POST", u"/admin/things"_s).reply(FixtureReply::json(j("{'flash':{'success':'تم حفظ السجل'}}")));
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 700);
        // Tests add their forms to this layout, which makes the window their parent and so their
        // owner.
        m_window->setLayout(new QVBoxLayout);
        m_window->show();
        m_dialogs = std::make_unique<ScriptedFileDialogs>();
        m_done.clear();
    }

    void cleanup()
    {
        // The order counts: forms in the window hold raw pointers to the fixture's data and to the
        // dialogs, so the window has to go before both.
        m_window.reset();
        m_fx.reset();
        m_dialogs.reset();
        test_support::endWaits();
    }

    void sendsTheExactBody_data()
    {
        QTest::addColumn<Fields>("fields");
        // The JSON columns use single quotes for readability; j turns them into JSON.
        QTest::addColumn<QByteArray>("initial");
        QTest::addColumn<Interaction>("interaction");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("text trimmed")
            << Fields{field(u"name"_s, u"الاسم"_s, FieldType::text)} << QByteArray("{}")
            << Interaction([](FormPanel &f) { type(f.lineEdit(u"name"_s), u"  علي  "_s); })
            << QByteArray("{'name':'علي'}");
        QTest::newRow("empty optional text sent")
            << Fields{field(u"name"_s, u"الاسم"_s, FieldType::text)} << QByteArray("{}") << nothing
            << QByteArray("{'name':''}");
        QTest::newRow("email trimmed")
            << Fields{field(u"email"_s, u"البريد"_s, FieldType::email)} << QByteArray("{'email':' a@b.co '}") << nothing
            << QByteArray("{'email':'a@b.co'}");
        QTest::newRow("password as typed")
            << Fields{field(u"password"_s, u"كلمة المرور"_s, FieldType::password)} << QByteArray("{}")
            << Interaction([](FormPanel &f) { type(f.lineEdit(u"password"_s), u" p w "_s); })
            << QByteArray("{'password':' p w '}");
        // From -1a2,.5e the letters and the comma are refused while the sign, digits and point
        // stay, which leaves -12.5.
        QTest::newRow("number takes only digits point and minus")
            << Fields{field(u"qty"_s, u"الكمية"_s, FieldType::number)} << QByteArray("{}")
            << Interaction([](FormPanel &f) { type(f.lineEdit(u"qty"_s), u"-1a2,.5e"_s); })
            << QByteArray("{'qty':'-12.5'}");
        QTest::newRow("number initial real as text")
            << Fields{field(u"qty"_s, u"الكمية"_s, FieldType::number)} << QByteArray("{'qty':2.5}") << nothing
            << QByteArray("{'qty':'2.5'}");
        // The trim takes the outer line breaks and spaces; the break between the two lines stays.
        QTest::newRow("multiline keeps inner lines")
            << Fields{field(u"note"_s, u"ملاحظة"_s, FieldType::multiline)} << QByteArray("{}")
            << Interaction([](FormPanel &f) { f.textEdit(u"note"_s)->setPlainText(u"\n سطر أول\nسطر ثان \n"_s); })
            << QByteArray("{'note':'سطر أول\\nسطر ثان'}");
        QTest::newRow("select untouched keeps the integer")
            << Fields{choice(u"warehouse_id"_s, u"المخزن"_s, FieldType::select, stores)}
            << QByteArray("{'warehouse_id':4}") << nothing << QByteArray("{'warehouse_id':4}");
        // The initial 4 sits at index 1, so one press of Up moves to index 0, whose id is sent as
        // the text '2'.
        QTest::newRow("select chosen is the id text")
            << Fields{choice(u"warehouse_id"_s, u"المخزن"_s, FieldType::select, stores)}
            << QByteArray("{'warehouse_id':4}") << Interaction([](FormPanel &f) {
                   QComboBox *combo = f.comboBox(u"warehouse_id"_s);
                   combo->setFocus();
                   QTest::keyClick(combo, Qt::Key_Up);
               })
            << QByteArray("{'warehouse_id':'2'}");
        // 99 is not offered, yet an untouched field sends it back unchanged instead of losing it.
        QTest::newRow("select unknown initial kept")
            << Fields{choice(u"warehouse_id"_s, u"المخزن"_s, FieldType::select, stores)}
            << QByteArray("{'warehouse_id':99}") << nothing << QByteArray("{'warehouse_id':99}");
        QTest::newRow("toggle off is absent")
            << Fields{field(u"active"_s, u"مفعّل"_s, FieldType::toggle)} << QByteArray("{}") << nothing
            << QByteArray("{}");
        QTest::newRow("toggle switched on is 1")
            << Fields{field(u"active"_s, u"مفعّل"_s, FieldType::toggle)} << QByteArray("{}")
            << Interaction([](FormPanel &f) { f.toggle(u"active"_s)->click(); }) << QByteArray("{'active':1}");
        QTest::newRow("toggle initial text 1 untouched")
            << Fields{field(u"active"_s, u"مفعّل"_s, FieldType::toggle)} << QByteArray("{'active':'1'}") << nothing
            << QByteArray("{'active':1}");
        QTest::newRow("toggle initial true switched off")
            << Fields{field(u"active"_s, u"مفعّل"_s, FieldType::toggle)} << QByteArray("{'active':true}")
            << Interaction([](FormPanel &f) { f.toggle(u"active"_s)->click(); }) << QByteArray("{}");
        QTest::newRow("multi initial in order")
            << Fields{choice(u"roles"_s, u"الأدوار"_s, FieldType::multi, roles)} << QByteArray("{'roles':[3,5]}")
            << nothing << QByteArray("{'roles':['3','5']}");
        // Index 2 adds 7 to give 3, 5, 7; index 0 then clears 3, leaving 5, 7.
        QTest::newRow("multi in order of ticking")
            << Fields{choice(u"roles"_s, u"الأدوار"_s, FieldType::multi, roles)} << QByteArray("{'roles':[3,5]}")
            << Interaction([](FormPanel &f) {
                   tick(f, u"roles"_s, 2);
                   tick(f, u"roles"_s, 0);
               })
            << QByteArray("{'roles':['5','7']}");
        // An object is not searched for ids; the field starts with nothing ticked and sends an
        // empty list.
        QTest::newRow("multi initial not a list")
            << Fields{choice(u"roles"_s, u"الأدوار"_s, FieldType::multi, roles)} << QByteArray("{'roles':{'a':3}}")
            << nothing << QByteArray("{'roles':[]}");
        // The time part is cut off, so the field sends 2025-03-05 even when untouched.
        QTest::newRow("date initial date-time sent as its day")
            << Fields{field(u"paid_at"_s, u"التاريخ"_s, FieldType::date)} << QByteArray("{'paid_at':'2025-03-05 14:07:00'}")
            << nothing << QByteArray("{'paid_at':'2025-03-05'}");
        // A text that is no date is not sent back, unlike an unknown select id: it becomes empty.
        QTest::newRow("date none is the empty text")
            << Fields{field(u"paid_at"_s, u"التاريخ"_s, FieldType::date)} << QByteArray("{'paid_at':'not a date'}")
            << nothing << QByteArray("{'paid_at':''}");
        QTest::newRow("date picked")
            << Fields{field(u"paid_at"_s, u"التاريخ"_s, FieldType::date)} << QByteArray("{}")
            << Interaction([](FormPanel &f) { pickDay(f, u"paid_at"_s, QDate(2025, 3, 5)); })
            << QByteArray("{'paid_at':'2025-03-05'}");
        QTest::newRow("date picker cancelled changes nothing")
            << Fields{field(u"paid_at"_s, u"التاريخ"_s, FieldType::date)} << QByteArray("{'paid_at':'2025-01-02'}")
            << Interaction([](FormPanel &f) { pickDay(f, u"paid_at"_s, std::nullopt); })
            << QByteArray("{'paid_at':'2025-01-02'}");
        QTest::newRow("date cleared")
            << Fields{field(u"paid_at"_s, u"التاريخ"_s, FieldType::date)} << QByteArray("{'paid_at':'2025-01-02'}")
            << Interaction([](FormPanel &f) { f.clearButton(u"paid_at"_s)->click(); })
            << QByteArray("{'paid_at':''}");
        // The comma is refused, then the third decimal and the letter: 1,250.505x ends as 1250.50.
        // The trailing zero survives because the value travels as text.
        QTest::newRow("money takes two decimals, sent as text")
            << Fields{field(u"amount"_s, u"المبلغ"_s, FieldType::money)} << QByteArray("{}")
            << Interaction([](FormPanel &f) { type(f.lineEdit(u"amount"_s), u"1,250.505x"_s); })
            << QByteArray("{'amount':'1250.50'}");
        // An initial number is not padded to two decimals: 1250.5 stays 1250.5.
        QTest::newRow("money initial number as text")
            << Fields{field(u"amount"_s, u"المبلغ"_s, FieldType::money)} << QByteArray("{'amount':1250.5}") << nothing
            << QByteArray("{'amount':'1250.5'}");
        // The second point is refused, so -3.2.5a becomes -3.25.
        QTest::newRow("decimal takes a sign and a fraction")
            << Fields{field(u"rate"_s, u"النسبة"_s, FieldType::decimal)} << QByteArray("{}")
            << Interaction([](FormPanel &f) { type(f.lineEdit(u"rate"_s), u"-3.2.5a"_s); })
            << QByteArray("{'rate':'-3.25'}");
        // Without sign and point the digits close up: 1-2.5 becomes 125.
        QTest::newRow("integer takes digits only")
            << Fields{field(u"months"_s, u"المدة"_s, FieldType::integer)} << QByteArray("{}")
            << Interaction([](FormPanel &f) { type(f.lineEdit(u"months"_s), u"1-2.5"_s); })
            << QByteArray("{'months':'125'}");
        QTest::newRow("searchable select untouched keeps the integer")
            << Fields{choice(u"supplier_id"_s, u"المورد"_s, FieldType::searchSelect, stores)}
            << QByteArray("{'supplier_id':4}") << nothing << QByteArray("{'supplier_id':4}");
        // The form takes a choice from the activated signal, so emitting it stands for picking
        // entry 0.
        QTest::newRow("searchable select chosen is the id text")
            << Fields{choice(u"supplier_id"_s, u"المورد"_s, FieldType::searchSelect, stores)}
            << QByteArray("{'supplier_id':4}")
            << Interaction([](FormPanel &f) { emit f.comboBox(u"supplier_id"_s)->activated(0); })
            << QByteArray("{'supplier_id':'2'}");
        // Clearing keeps the key in the body with an empty text, so the request still names the
        // field.
        QTest::newRow("select cleared is the empty text")
            << Fields{choice(u"warehouse_id"_s, u"المخزن"_s, FieldType::select, stores)}
            << QByteArray("{'warehouse_id':4}")
            << Interaction([](FormPanel &f) { f.clearButton(u"warehouse_id"_s)->click(); })
            << QByteArray("{'warehouse_id':''}");
        // The body follows the field list, not the initial object, and each type converts its
        // value: 5 becomes '5' while the toggle stays 1.
        QTest::newRow("fields in their order")
            << Fields{field(u"b"_s, u"ب"_s, FieldType::text), field(u"a"_s, u"أ"_s, FieldType::toggle),
                      choice(u"c"_s, u"ج"_s, FieldType::select, stores)}
            << QByteArray("{'c':'2','a':1,'b':5}") << nothing << QByteArray("{'b':'5','a':1,'c':'2'}");
    }

    void sendsTheExactBody()
    {
        QFETCH(Fields, fields);
        QFETCH(QByteArray, initial);
        QFETCH(Interaction, interaction);
        QFETCH(QByteArray, expected);
        FormPanel *form = make(fields, j(initial.constData()));
        interaction(*form);
        // Waits until the whole submission has ended, so the request, the alert and m_done can be
        // read without polling.
        awaitTask(form->submit());
        const QList<FixtureRequest> sent = m_fx->server.requestsTo("POST", u"/admin/things"_s);
        QCOMPARE(sent.size(), 1);
        // Compared as dumped text, so key order matters as well as values and types.
        QCOMPARE(QByteArray::fromStdString(sent[0].json().dump()), QByteArray::fromStdString(j(expected.constData()).dump()));
        QCOMPARE(m_done.size(), 1);
    }

    void filesTravelApart()
    {
        QTemporaryDir scans;
        const QString path = scans.filePath(u"bill.png"_s);
        QFile png(path);
        QVERIFY(png.open(QIODevice::WriteOnly));
        // The hex escape ends at P, which is not a hex digit, so exactly four bytes are written:
        // 0x89, P, N, G.
        png.write("\x89PNG");
        png.close();

        FormPanel *form = make({field(u"name"_s, u"الاسم"_s, FieldType::text), field(u"image"_s, u"الصورة"_s, FieldType::file)},
                               j("{'name':'x','image':'old.png'}"), true);
        // The initial old.png does not count as a chosen file; the field starts empty.
        QCOMPARE(form->fileText(u"image"_s), u"لم يُختر ملف"_s);
        m_dialogs->answer(path);
        form->fileButton(u"image"_s)->click();
        QTRY_COMPARE(form->fileText(u"image"_s), u"bill.png"_s);
        QCOMPARE(form->fileButton(u"image"_s)->text(), u"تغيير الملف"_s);
        // These are the extensions offered when the test sets none in the spec.
        QCOMPARE(m_dialogs->calls()[0].extensions, (QStringList{u"png"_s, u"jpg"_s, u"jpeg"_s, u"webp"_s}));
        awaitTask(form->submit());
        const FixtureRequest request = m_fx->server.lastRequest();
        // With a file the request goes out in parts: the plain values first, then the file under
        // its field key.
        QCOMPARE(request.partNames(), (QStringList{u"name"_s, u"image"_s}));
        QCOMPARE(request.part(u"name")->data, QByteArray("x"));
        QCOMPARE(request.part(u"image")->fileName, u"bill.png"_s);
        QCOMPARE(request.part(u"image")->data, QByteArray("\x89PNG"));
    }

    void noChosenFileMeansAnEmptyFileMap()
    {
        // Starts with an entry, so the final check proves that the handler ran and received an
        // empty map.
        UploadFiles received{{u"x"_s, u"y"_s}};
        FormPanel *form = new FormPanel({.fields = {field(u"image"_s, u"الصورة"_s, FieldType::file)},
                                         .onSubmitWithFiles = [&received](Json, UploadFiles files) -> QCoro::Task<SubmitResult> {
                                             received = files;
                                             co_return SubmitResult{};
                                         }});
        m_window->layout()->addWidget(form);
        awaitTask(form->submit());
        QVERIFY(received.isEmpty());
    }

    void shownFileNameAndClear()
    {
        FormPanel *form = make({field(u"image"_s, u"الصورة"_s, FieldType::file)}, j("{}"), true);
        // The path need not exist: nothing is submitted, and the form shows the part after the
        // last backslash while files() keeps the full path.
        m_dialogs->answer(u"C:\\scans\\bill.png"_s);
        form->fileButton(u"image"_s)->click();
        QTRY_COMPARE(form->fileText(u"image"_s), u"bill.png"_s);
        QCOMPARE(form->files(), (UploadFiles{{u"image"_s, u"C:\\scans\\bill.png"_s}}));
        QVERIFY(form->fileClearButton(u"image"_s));
        form->fileClearButton(u"image"_s)->click();
        QCOMPARE(form->fileText(u"image"_s), u"لم يُختر ملف"_s);
        QCOMPARE(form->fileButton(u"image"_s)->text(), u"اختيار ملف"_s);
        // Clearing removes the entry itself rather than leaving an empty path.
        QVERIFY(form->files().isEmpty());
        m_dialogs->cancel();
        form->fileButton(u"image"_s)->click();
        QTRY_COMPARE(m_dialogs->open(), 0);
        QVERIFY(form->files().isEmpty());
    }

    void validatesBeforeSending()
    {
        FormPanel *form = make({field(u"name"_s, u"الاسم"_s, FieldType::text, true),
                                [] {
                                    // Built in place by a lambda called at once, since choice has
                                    // no parameter for required.
                                    FieldSpec spec = choice(u"warehouse_id"_s, u"المخزن"_s, FieldType::select, stores);
                                    spec.required = true;
                                    return spec;
                                }(),
                                field(u"note"_s, u"ملاحظة"_s, FieldType::text)},
                               j("{'name':'   '}"));
        // submit ends without sending: the failed checks set the error texts, the form is idle
        // again and onDone is not called.
        awaitTask(form->submit());
        QCOMPARE(form->errorText(u"name"_s), u"أدخل الاسم"_s);
        QCOMPARE(form->errorText(u"warehouse_id"_s), u"اختر المخزن"_s);
        QCOMPARE(form->errorText(u"note"_s), QString());
        QCOMPARE(m_fx->server.requestCount(), 0);
        QVERIFY(!form->busy());
        QVERIFY(m_done.isEmpty());

        type(form->lineEdit(u"name"_s), u"علي"_s);
        QCOMPARE(form->errorText(u"name"_s), u"أدخل الاسم"_s);   // checked only on submit
        // setCurrentIndex changes what is shown but does not emit activated; the form learns of
        // the choice from the signal below.
        form->comboBox(u"warehouse_id"_s)->setCurrentIndex(1);
        emit form->comboBox(u"warehouse_id"_s)->activated(1);
        awaitTask(form->submit());
        QCOMPARE(form->errorText(u"name"_s), QString());
        QCOMPARE(m_fx->server.requestCount(), 1);
    }

    void serverFieldErrorsMarkTheirFields()
    {
        // Replaces the default answer. name has two messages, phone one, and ghost belongs to no
        // field of this form.
        m_fx->server.route("POST", u"/admin/things"_s)
            .reply(FixtureReply::json(j("{'message':'The given data was invalid.','errors':{'name':['الاسم مستخدم','ثانية'],"
                                        "'phone':['الهاتف غير صحيح'],'ghost':['حقل غير موجود في النموذج']}}"),
                                      422));
        FormPanel *form = make({field(u"name"_s, u"الاسم"_s, FieldType::text), field(u"phone"_s, u"الهاتف"_s, FieldType::text)},
                               j("{'name':'علي','phone':'0100'}"));
        awaitTask(form->submit());
        // Of several messages for a field the first is shown.
        QCOMPARE(form->errorText(u"name"_s), u"الاسم مستخدم"_s);
        QCOMPARE(form->errorText(u"phone"_s), u"الهاتف غير صحيح"_s);
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card);
        QCOMPARE(card->kind(), AlertKind(AlertKind::warning));
        // The card repeats the first message, then adds the ghost error on its own line because no
        // field can show it. The phone error appears under its field and not here.
        QCOMPARE(card->message(), u"راجع الحقول المظلّلة: الاسم مستخدم\nحقل غير موجود في النموذج"_s);
        QVERIFY(m_done.isEmpty());
        QCOMPARE(form->lineEdit(u"name"_s)->text(), u"علي"_s);
        QVERIFY(!form->busy());
    }

    void refusalWithoutFieldErrorsIsAnError()
    {
        m_fx->server.route("POST", u"/admin/things"_s).reply(FixtureReply::json(j("{'message':'<b>مرفوض</b>'}"), 409));
        FormPanel *form = make({field(u"name"_s, u"الاسم"_s, FieldType::text)}, j("{}"));
        awaitTask(form->submit());
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card);
        // Without an errors object the card is an error, where marked fields give a warning.
        QCOMPARE(card->kind(), AlertKind(AlertKind::error));
        // The tags reach the card unchanged as part of the message.
        QCOMPARE(card->message(), u"<b>مرفوض</b>"_s);
        QVERIFY(m_done.isEmpty());
    }

    void outcomeWordings_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("message");
        QTest::addColumn<AlertKind>("kind");
        // The answer plays no part here: the server is stopped before the submission, which is
        // then stored for later.
        QTest::newRow("queued") << QByteArray("{}") << true
                                << u"لا يوجد اتصال: حُفظ الطلب على الجهاز وسيُرسل تلقائياً عند عودة الإنترنت."_s
                                << AlertKind(AlertKind::offline);
        QTest::newRow("server message") << QByteArray("{'flash':{'success':'تم حفظ المورد'}}") << false
                                        << u"تم حفظ المورد"_s << AlertKind(AlertKind::success);
        // A success without a flash message falls back to the form's own wording.
        QTest::newRow("no message") << QByteArray("{'data':{'id':3}}") << false << u"تم الحفظ."_s
                                    << AlertKind(AlertKind::success);
    }

    void outcomeWordings()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, offline);
        QFETCH(QString, message);
        QFETCH(AlertKind, kind);
        m_fx->server.route("POST", u"/admin/things"_s).reply(FixtureReply::json(j(answer.constData())));
        // Stopped after the route is set and before the form submits, so the request cannot be
        // delivered.
        if (offline)
            m_fx->server.stop();
        FormPanel *form = make({field(u"name"_s, u"الاسم"_s, FieldType::text)}, j("{'name':'x'}"));
        awaitTask(form->submit());
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card);
        QCOMPARE(card->message(), message);
        QCOMPARE(card->kind(), kind);
        // A queued submission counts as done: onDone runs and tells the cases apart by the queued
        // flag.
        QCOMPARE(m_done.size(), 1);
        QCOMPARE(m_done[0].queued, offline);
        QCOMPARE(m_fx->data->pending(), offline ? 1 : 0);
    }

    void completionWordingHook_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("replacement");   // empty: the wording is dropped
        QTest::addColumn<QString>("shown");
        // With the form's wording dropped, the alert raised inside onSubmit remains the current
        // card.
        QTest::newRow("dropped: the submit function's alert stays") << false << QString() << u"تنبيه من الشاشة"_s;
        QTest::newRow("dropped while queued") << true << QString() << u"تنبيه من الشاشة"_s;
        QTest::newRow("replaced") << false << u"حُفظ بطريقة أخرى"_s << u"حُفظ بطريقة أخرى"_s;
    }

    void completionWordingHook()
    {
        QFETCH(bool, offline);
        QFETCH(QString, replacement);
        QFETCH(QString, shown);
        m_fx->server.route("POST", u"/admin/things"_s).reply(FixtureReply::json(j("{'flash':{'success':'تم حفظ المورد'}}")));
        if (offline)
            m_fx->server.stop();
        QList<bool> asked;
        PanelData *data = m_fx->data;
        QWidget *window = m_window.get();
        FormPanel::Config config{.fields = {field(u"name"_s, u"الاسم"_s, FieldType::text)}, .initial = j("{'name':'x'}")};
        // The captures live in the closure, not in the coroutine, so the closure must outlive the
        // submission; window is read after the co_await.
        config.onSubmit = [data, window](Json values) -> QCoro::Task<SubmitResult> {
            // Named locals are stored in the coroutine's frame and so outlast the suspension,
            // whichever of them submit takes by reference.
            const QString method = u"POST"_s;
            const QString path = u"/admin/things"_s;
            const QString label = u"حفظ"_s;
            const std::optional<Json> body = std::move(values);
            const UploadFiles none;
            auto sending = data->submit(method, path, label, body, none);
            SubmitResult result = co_await std::move(sending);
            // Raised before the coroutine returns, so the form's own completion alert, if there is
            // one, comes afterwards and replaces this card.
            alert_popup::showAlert(window, u"تنبيه من الشاشة"_s, AlertKind::error);
            co_return result;
        };
        config.completionWording = [&asked, replacement](const SubmitResult &result) -> std::optional<QString> {
            // Each call is recorded, to show that the hook is asked once per submission, also when
            // the request was queued.
            asked << result.queued;
            // No value tells the form to show no completion message; an empty string in the table
            // stands for this case.
            if (replacement.isEmpty())
                return std::nullopt;
            return replacement;
        };
        // onDone is independent of the wording: m_done gets its entry in the dropped cases too.
        config.onDone = [this](const SubmitResult &result) { m_done << result; };
        auto *form = new FormPanel(std::move(config));
        m_window->layout()->addWidget(form);
        awaitTask(form->submit());
        QCOMPARE(asked, QList<bool>{offline});
        QCOMPARE(m_done.size(), 1);
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card);
        QCOMPARE(card->message(), shown);
    }

    void busyWhileSending()
    {
        // The delayed answer keeps the request under way while the checks below run.
        m_fx->server.route("POST", u"/admin/things"_s).reply(FixtureReply::json(j("{}")).after(300));
        FormPanel *form = make({field(u"name"_s, u"الاسم"_s, FieldType::text)}, j("{}"));
        QSignalSpy busy(form, &FormPanel::busyChanged);
        form->submitButton()->click();
        QVERIFY(form->busy());
        QVERIFY(!form->submitButton()->isEnabled());
        // Text inputs stay usable while sending; the lock is on the button.
        QVERIFY(form->lineEdit(u"name"_s)->isEnabled());
        // click on a disabled button does nothing, so this must not lead to a second request.
        form->submitButton()->click();
        // The change to busy was signalled during the first click, so the wait is for the next
        // change, back to idle.
        QVERIFY(busy.wait(10000));
        QVERIFY(!form->busy());
        QVERIFY(form->submitButton()->isEnabled());
        QCOMPARE(m_fx->server.requestCount(), 1);
    }

    void closedFormIgnoresTheAnswer()
    {
        m_fx->server.route("POST", u"/admin/things"_s).reply(FixtureReply::json(j("{}")).after(200));
        QPointer<FormPanel> form = make({field(u"name"_s, u"الاسم"_s, FieldType::text)}, j("{}"));
        // The task outlives the form: it is held here while the request is still waiting for its
        // delayed answer.
        auto task = form->submit();
        // Deleted in the middle of submit. The coroutine has to notice this when it resumes and
        // touch no member of the form.
        delete form;
        // The task still has to finish, but without onDone and without an alert.
        awaitTask(std::move(task));
        QVERIFY(m_done.isEmpty());
        QVERIFY(!alert_popup::currentCard());
    }

    void failureOfAnotherKindEndsBusy()
    {
        FormPanel *form = new FormPanel({.fields = {field(u"name"_s, u"الاسم"_s, FieldType::text)},
                                         .onSubmit = [](Json) -> QCoro::Task<SubmitResult> {
                                             throw std::runtime_error("fault");
                                             // Not reached, but it makes the lambda a coroutine.
                                             // Without it the exception would leave the call
                                             // itself instead of being carried by the task.
                                             co_return SubmitResult{};
                                         }});
        m_window->layout()->addWidget(form);
        awaitTask(form->submit());
        QVERIFY(!form->busy());
        QVERIFY(alert_popup::currentCard());
        QCOMPARE(alert_popup::currentCard()->kind(), AlertKind(AlertKind::error));
    }

    void twoColumnsAbove640_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shareALine");
        // 641 is the first width with two columns; at 640 the fields stack.
        QTest::newRow("641") << 641 << true;
        QTest::newRow("640") << 640 << false;
    }

    void twoColumnsAbove640()
    {
        QFETCH(int, width);
        QFETCH(bool, shareALine);
        auto *form = new FormPanel({.fields = {field(u"a"_s, u"أ"_s, FieldType::text), field(u"b"_s, u"ب"_s, FieldType::text),
                                               [] {
                                                   FieldSpec spec = field(u"c"_s, u"ج"_s, FieldType::text);
                                                   // A field with fullWidth takes the whole line in
                                                   // both layouts.
                                                   spec.fullWidth = true;
                                                   return spec;
                                               }()},
                                    .onSubmit = [](Json) -> QCoro::Task<SubmitResult> { co_return SubmitResult{}; }});
        // The form stands alone as a window of its own, so its width is exactly the one asked for.
        form->resize(width, 500);
        form->show();
        // Polled, because the layout follows the resize and show events.
        QTRY_COMPARE(form->twoColumns(), shareALine);
        QTRY_COMPARE(form->fieldBox(u"a"_s)->y() == form->fieldBox(u"b"_s)->y(), shareALine);
        // Two columns share the width less a gap of 16: (641 - 16) / 2 is 312.5, and since widgets
        // have whole pixels the tolerance of 0.5 admits 312 and 313.
        if (shareALine)
            QTRY_VERIFY(qAbs(form->fieldBox(u"a"_s)->width() - (width - 16) / 2.0) <= 0.5);
        QTRY_COMPARE(form->fieldBox(u"c"_s)->width(), width);
        delete form;
    }

    void keptFieldsTakeTheirNewLabelHintAndOptions_data()
    {
        QTest::addColumn<FieldType>("type");
        QTest::newRow("select") << FieldType::select;
        QTest::newRow("searchable select") << FieldType::searchSelect;
        QTest::newRow("multi") << FieldType::multi;
    }

    void keptFieldsTakeTheirNewLabelHintAndOptions()
    {
        QFETCH(FieldType, type);
        // Starts with one option of the two, so the later count of 2 shows that the new list has
        // arrived.
        FieldSpec first = choice(u"k"_s, u"المخزن"_s, type, {stores[0]});
        FieldSpec name = field(u"name"_s, u"الاسم"_s, FieldType::text);
        name.hint = u"الاسم الكامل"_s;
        FormPanel *form = make({first, name}, j("{}"));
        QLineEdit *line = form->lineEdit(u"name"_s);
        FieldSpec second = choice(u"k"_s, u"المستودع"_s, type, stores);
        name.label = u"اسم المورد"_s;
        name.hint = u"كما في السجل"_s;
        form->setFields({second, name});
        // The same pointer: a field that keeps its key and type is updated in place, so pointers
        // to its input stay valid.
        QCOMPARE(form->lineEdit(u"name"_s), line);
        QCOMPARE(labelOf(*form, u"k"_s), u"المستودع"_s);
        QCOMPARE(labelOf(*form, u"name"_s), u"اسم المورد"_s);
        QCOMPARE(line->placeholderText(), u"كما في السجل"_s);
        const int shown = type == FieldType::multi ? int(form->checkBoxes(u"k"_s).size()) : form->comboBox(u"k"_s)->count();
        QCOMPARE(shown, 2);
        QCOMPARE(form->fields()[0].options, stores);
    }

    void keptChoiceStaysWhileStillOffered_data()
    {
        QTest::addColumn<bool>("throughSetOptions");
        QTest::addColumn<QByteArray>("initial");
        QTest::addColumn<QList<Opt>>("options");
        QTest::addColumn<Json>("expected");
        QTest::addColumn<int>("shownIndex");
        // Both ways of changing the options must give the same result, so each case is added once
        // for each of them.
        for (const bool direct : {false, true}) {
            const char *way = direct ? "setOptions: " : "setFields: ";
            // 4 is in both lists: it stays an integer and is shown at index 1.
            QTest::newRow((QByteArray(way) + "still offered").constData())
                << direct << QByteArray("{'k':4}") << QList<Opt>{{u"9"_s, u"مخزن 9"_s}, stores[1]} << Json(4) << 1;
            // 4 was offered before and is now gone, so the value becomes the empty text and
            // nothing is selected.
            QTest::newRow((QByteArray(way) + "no longer offered").constData())
                << direct << QByteArray("{'k':4}") << QList<Opt>{{u"9"_s, u"مخزن 9"_s}} << Json("") << -1;
            // 99 was in neither list. It did not lose its option through the change, so it stays
            // although nothing is selected.
            QTest::newRow((QByteArray(way) + "never offered stays").constData())
                << direct << QByteArray("{'k':99}") << QList<Opt>{{u"9"_s, u"مخزن 9"_s}} << Json(99) << -1;
        }
    }

    void keptChoiceStaysWhileStillOffered()
    {
        QFETCH(bool, throughSetOptions);
        QFETCH(QByteArray, initial);
        QFETCH(QList<Opt>, options);
        QFETCH(Json, expected);
        QFETCH(int, shownIndex);
        FormPanel *form = make({choice(u"k"_s, u"المخزن"_s, FieldType::select, stores)}, j(initial.constData()));
        if (throughSetOptions)
            form->setOptions(u"k"_s, options);
        else
            form->setFields({choice(u"k"_s, u"المخزن"_s, FieldType::select, options)});
        QCOMPARE(form->values()["k"], expected);
        QCOMPARE(form->comboBox(u"k"_s)->currentIndex(), shownIndex);
        QCOMPARE(form->comboBox(u"k"_s)->count(), int(options.size()));
    }

    void keptMultiDropsTicksNoLongerOffered()
    {
        FormPanel *form = make({choice(u"roles"_s, u"الأدوار"_s, FieldType::multi, roles)}, j("{'roles':[3,5,11]}"));
        // 3 loses its option and is dropped, 5 is still offered, and 11 was not offered before
        // either, so it stays like an unknown select value.
        form->setOptions(u"roles"_s, {roles[1], roles[2]});
        QCOMPARE(form->values(), j("{'roles':['5','11']}"));
        QCOMPARE(form->checkBoxes(u"roles"_s).size(), 2);
        QVERIFY(form->checkBoxes(u"roles"_s)[0]->isChecked());
    }

    void selectClearButtonShowsOnlyWithAChoice()
    {
        FormPanel *form = make({choice(u"k"_s, u"المخزن"_s, FieldType::select, stores)}, j("{}"));
        // clearButton returns null while there is no choice, so it must be asked for again after a
        // change.
        QCOMPARE(form->clearButton(u"k"_s), nullptr);
        emit form->comboBox(u"k"_s)->activated(1);
        QVERIFY(form->clearButton(u"k"_s));
        form->clearButton(u"k"_s)->click();
        QCOMPARE(form->comboBox(u"k"_s)->currentIndex(), -1);
        QCOMPARE(form->clearButton(u"k"_s), nullptr);
        QCOMPARE(form->values()["k"], Json(""));
    }

    void searchableSelectFiltersByWhatIsTyped()
    {
        const QList<Opt> suppliers{{u"1"_s, u"مؤسسة النور"_s}, {u"2"_s, u"شركة الأمل"_s}, {u"3"_s, u"النور للتجارة"_s}};
        FormPanel *form = make({choice(u"s"_s, u"المورد"_s, FieldType::searchSelect, suppliers)}, j("{'s':2}"));
        QComboBox *combo = form->comboBox(u"s"_s);
        QVERIFY(combo->isEditable());
        QCOMPARE(combo->currentText(), u"شركة الأمل"_s);
        combo->completer()->setCompletionPrefix(u"النور"_s);
        // Matching looks inside the name: one supplier starts with the typed word and another has
        // it as its second word. Matching at the start would find one.
        QCOMPARE(combo->completer()->completionCount(), 2);
        // Text left without a choice goes back to the chosen name; the value stays.
        combo->lineEdit()->setText(u"غير موجود"_s);
        // setText does not emit editingFinished, so leaving the line is imitated here.
        emit combo->lineEdit()->editingFinished();
        QCOMPARE(combo->currentText(), u"شركة الأمل"_s);
        // The value is still the integer 2 from the initial object, not the id text a fresh choice
        // would give.
        QCOMPARE(form->values()["s"], Json(2));
    }

    void datePickerKeepsToTheFieldsRange_data()
    {
        QTest::addColumn<QByteArray>("initial");
        QTest::addColumn<QDate>("shown");
        QTest::newRow("inside") << QByteArray("{'d':'2024-06-10'}") << QDate(2024, 6, 10);
        // A day outside the range opens the picker at the nearest end: 2019-06-10 gives the first
        // day, 2026-06-10 the last.
        QTest::newRow("before the first day") << QByteArray("{'d':'2019-06-10'}") << QDate(2024, 1, 1);
        QTest::newRow("after the last day") << QByteArray("{'d':'2026-06-10'}") << QDate(2024, 12, 31);
    }

    void datePickerKeepsToTheFieldsRange()
    {
        QFETCH(QByteArray, initial);
        QFETCH(QDate, shown);
        FieldSpec spec = field(u"d"_s, u"التاريخ"_s, FieldType::date);
        spec.firstDate = QDate(2024, 1, 1);
        spec.lastDate = QDate(2024, 12, 31);
        FormPanel *form = make({spec}, j(initial.constData()));
        form->dateButton(u"d"_s)->click();
        const QList<DatePickerDialog *> open = DatePickerDialog::openIn(form);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open[0]->selected(), shown);
        QCOMPARE(open[0]->minimum(), QDate(2024, 1, 1));
        QCOMPARE(open[0]->maximum(), QDate(2024, 12, 31));
        // The dialog takes its title from the field's label.
        QCOMPARE(open[0]->title(), u"التاريخ"_s);
        open[0]->cancelButton()->click();
    }

    void selectShowsTheInitialChoice()
    {
        FormPanel *form = make({choice(u"warehouse_id"_s, u"المخزن"_s, FieldType::select, stores),
                                choice(u"other"_s, u"آخر"_s, FieldType::select, stores)},
                               j("{'warehouse_id':4,'other':99}"));
        QCOMPARE(form->comboBox(u"warehouse_id"_s)->currentText(), u"مخزن 4"_s);
        // An id that is not offered selects nothing instead of falling back to the first entry.
        QCOMPARE(form->comboBox(u"other"_s)->currentIndex(), -1);
    }

    void wheelOverAnUnfocusedDropDownKeepsItsValue()
    {
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        FormPanel *form = new FormPanel({.fields = {choice(u"warehouse_id"_s, u"المخزن"_s, FieldType::select, stores),
                                                    field(u"name"_s, u"الاسم"_s, FieldType::text)},
                                         .initial = j("{'warehouse_id':2}"),
                                         .onSubmit = [](Json) -> QCoro::Task<SubmitResult> { co_return SubmitResult{}; }});
        // The scroll area takes ownership of the form, and the layout gives the scroll area to the
        // window.
        scroll->setWidget(form);
        m_window->layout()->addWidget(scroll);
        m_window->activateWindow();
        // hasFocus needs an active window, so the focus checks below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QComboBox *combo = form->comboBox(u"warehouse_id"_s);
        form->lineEdit(u"name"_s)->setFocus();
        QTRY_VERIFY(!combo->hasFocus());

        // Ignored, the wheel goes on to the scrolling form around the drop-down.
        QCOMPARE(sendWheel(combo), false);
        QCOMPARE(combo->currentText(), u"مخزن 2"_s);
        QCOMPARE(form->values()["warehouse_id"], Json(2));

        // The same wheel turn with the focus moves to the next entry, from 2 to 4, which shows
        // that the event itself works.
        combo->setFocus();
        QTRY_VERIFY(combo->hasFocus());
        sendWheel(combo);
        QCOMPARE(combo->currentText(), u"مخزن 4"_s);
    }

    // An open list shows all its entries when they are few, up to twelve, and
    // scrolls past that; none is cut and there are no scroll arrows.
    void dropDownListShowsItsEntries_data()
    {
        QTest::addColumn<int>("entries");
        for (const int entries : {2, 3, 7, 12, 20})
            QTest::addRow("%d entries", entries) << entries;
    }

    void dropDownListShowsItsEntries()
    {
        QFETCH(int, entries);
        m_window->resize(1000, 640);
        auto *combo = new FormComboBox;
        for (int i = 1; i <= entries; ++i)
            combo->addItem(i == 1 ? u"كيس"_s : u"شوال %1"_s.arg(i));
        m_window->layout()->addWidget(combo);
        m_window->layout()->setAlignment(combo, Qt::AlignTop);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        combo->showPopup();
        QAbstractItemView *list = combo->view();
        QTRY_VERIFY(list->isVisible());
        // With 3 entries the last visible one is index 2; with 20 it is the entry at
        // visibleEntries - 1.
        const int shown = qMin(entries, FormComboBox::visibleEntries);
        const QRect last = list->visualRect(list->model()->index(shown - 1, 0));
        // Coordinates are relative to the viewport, so an entry is whole when its top is at least
        // 0 and its bottom lies above the viewport's height.
        QVERIFY2(last.top() >= 0 && last.bottom() < list->viewport()->height(),
                 qPrintable(u"%1 in %2"_s.arg(last.bottom()).arg(list->viewport()->height())));
        QCOMPARE(list->verticalScrollBar()->isVisible(), entries > FormComboBox::visibleEntries);
        if (entries > FormComboBox::visibleEntries) {
            // The first entry past the limit has to reach below the viewport, so no extra entry is
            // fully shown.
            const QRect next = list->visualRect(list->model()->index(shown, 0));
            QVERIFY(next.bottom() >= list->viewport()->height());
        }
        if (entries == 3 || entries == 20)
            VERIFY_LOOKS_RIGHT(list->window(), u"drop-down-%1"_s.arg(entries));
        combo->hidePopup();
    }

    void fieldJoiningLaterStartsFromTheInitialValues()
    {
        QList<std::pair<QString, Json>> changes;
        FormPanel *form = new FormPanel({.fields = {choice(u"kind"_s, u"النوع"_s, FieldType::select, stores)},
                                         .initial = j("{'kind':'2','phone':'0100'}"),
                                         .onSubmit = [](Json) -> QCoro::Task<SubmitResult> { co_return SubmitResult{}; },
                                         .onChanged = [&changes](const QString &key, const Json &value) {
                                             changes.append({key, value});
                                         }});
        m_window->layout()->addWidget(form);
        // Index 1 is id 4, a change from the initial '2'; onChanged reports the id as text.
        emit form->comboBox(u"kind"_s)->activated(1);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].first, u"kind"_s);
        QCOMPARE(changes[0].second, Json("4"));
        // kind keeps the choice '4', while phone, new to the form, is filled from the initial
        // object.
        form->setFields({choice(u"kind"_s, u"النوع"_s, FieldType::select, stores),
                         field(u"phone"_s, u"الهاتف"_s, FieldType::text)});
        QCOMPARE(form->lineEdit(u"phone"_s)->text(), u"0100"_s);
        QCOMPARE(form->values(), j("{'kind':'4','phone':'0100'}"));
    }

    void callerSuppliedInputsKeepTheirText()
    {
        auto *latitude = new QLineEdit(u"30.044400"_s);
        QPointer<QLineEdit> watched(latitude);
        FormPanel *form = new FormPanel({.fields = {field(u"latitude"_s, u"خط العرض"_s, FieldType::number)},
                                         .initial = j("{'latitude':99}"),
                                         .onSubmit = [](Json) -> QCoro::Task<SubmitResult> { co_return SubmitResult{}; },
                                         .controllers = {{u"latitude"_s, latitude}}});
        m_window->layout()->addWidget(form);
        QCOMPARE(form->lineEdit(u"latitude"_s), latitude);
        // The caller's text wins over the initial 99.
        QCOMPARE(latitude->text(), u"30.044400"_s);
        latitude->setText(u"31.5"_s);
        // Text set by the caller later on is seen as well, and keeps its form: 31.5 is not padded
        // or rounded.
        QCOMPARE(form->values(), j("{'latitude':'31.5'}"));
        // The line had no parent: the form hands it back when it goes, and it is ours to delete.
        delete form;
        // Goes through the QPointer, which is null, and so a delete without effect, if the input
        // has already gone.
        delete watched.data();
    }

    void suppliedInputsAreHandedBack_data()
    {
        QTest::addColumn<bool>("multiline");
        QTest::addColumn<bool>("parented");
        QTest::addColumn<bool>("dropField");
        QTest::newRow("parented line, form goes") << false << true << false;
        QTest::newRow("parented line, field dropped") << false << true << true;
        QTest::newRow("parentless line, form goes") << false << false << false;
        QTest::newRow("parentless line, field dropped") << false << false << true;
        QTest::newRow("parented text edit, form goes") << true << true << false;
        QTest::newRow("parentless text edit, field dropped") << true << false << true;
    }

    void suppliedInputsAreHandedBack()
    {
        QFETCH(bool, multiline);
        QFETCH(bool, parented);
        QFETCH(bool, dropField);
        // home stands for the caller's widget: a parented input returns to it and is deleted with
        // it when the test ends.
        auto home = std::make_unique<QWidget>();
        QWidget *parent = parented ? home.get() : nullptr;
        // The cast gives both branches of the conditional one type, since neither input class
        // converts to the other.
        QWidget *input = multiline ? static_cast<QWidget *>(new QPlainTextEdit(u"  سطر أول\nسطر ثان "_s, parent))
                                   : new QLineEdit(u" نص المتصل "_s, parent);
        // The inputs hold outer spaces; the collected value is trimmed and the inner line break
        // kept.
        const QString expected = multiline ? u"سطر أول\nسطر ثان"_s : u"نص المتصل"_s;
        QPointer<QWidget> watched(input);
        const FieldSpec note = field(u"note"_s, u"ملاحظات"_s, multiline ? FieldType::multiline : FieldType::text);
        const FieldSpec name = field(u"name"_s, u"الاسم"_s, FieldType::text);
        QPointer<FormPanel> form = new FormPanel(
            {.fields = {note, name},
             .initial = j("{'note':'من القيم الأولى','name':'x'}"),
             .onSubmit = [](Json) -> QCoro::Task<SubmitResult> { co_return SubmitResult{}; },
             .controllers = {{u"note"_s, input}}});
        m_window->layout()->addWidget(form);
        if (multiline)
            QCOMPARE(form->textEdit(u"note"_s), input);
        else
            QCOMPARE(form->lineEdit(u"note"_s), input);
        QVERIFY(input->isVisibleTo(form));
        QVERIFY(form->isAncestorOf(input));
        QCOMPARE(form->values()["note"], Json(expected.toStdString()));

        if (dropField) {
            form->setFields({name});
            // deleteLater takes effect only when deferred deletes are processed. Forcing them here
            // makes a mistaken deletion of the input show in watched.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(watched);
            // Back to the parent it had before, or to none, and hidden so that it does not appear
            // there or as a window of its own.
            QCOMPARE(input->parentWidget(), parent);
            QVERIFY(input->isHidden());
            // The field coming back shows the same input, with what it held.
            form->setFields({note, name});
            QVERIFY(input->isVisibleTo(form));
            QVERIFY(form->isAncestorOf(input));
            QCOMPARE(form->values()["note"], Json(expected.toStdString()));
        }
        // The whole form going must hand the input back in the same way as one field going.
        delete form;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watched);
        QCOMPARE(input->parentWidget(), parent);
        QVERIFY(input->isHidden());
        // Without a parent the input belongs to the test again; with one, home deletes it.
        if (!parented)
            delete input;
    }

    void inputWhoseHomeWentGoesWithTheForm()
    {
        auto *home = new QWidget;
        // Made inside home, so the form would hand the input back there.
        QPointer<QLineEdit> input = new QLineEdit(home);
        FormPanel *form = new FormPanel({.fields = {field(u"phone"_s, u"الهاتف"_s, FieldType::text)},
                                         .onSubmit = [](Json) -> QCoro::Task<SubmitResult> { co_return SubmitResult{}; },
                                         .controllers = {{u"phone"_s, input.data()}}});
        m_window->layout()->addWidget(form);
        // The input now sits inside the form, so home's end does not take it along. From here
        // there is no parent to return it to.
        delete home;
        QVERIFY(input);
        delete form;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // With its home gone the form deletes the input instead of leaving it without an owner.
        QVERIFY(!input);
    }

    void inputDeletedByItsCallerReadsEmpty()
    {
        auto *input = new QLineEdit(u"0100"_s);
        FormPanel *form = new FormPanel({.fields = {field(u"phone"_s, u"الهاتف"_s, FieldType::text, true)},
                                         .initial = j("{'phone':'0200'}"),
                                         .onSubmit = [](Json) -> QCoro::Task<SubmitResult> { co_return SubmitResult{}; },
                                         .controllers = {{u"phone"_s, input}}});
        m_window->layout()->addWidget(form);
        // The caller may delete its input while the form still shows the field; the form must not
        // use the old pointer.
        delete input;
        QVERIFY(!form->lineEdit(u"phone"_s));
        // The field reads as empty and does not fall back to the initial 0200.
        QCOMPARE(form->values(), j("{'phone':''}"));
        // The empty value fails the required check, and the error is set before click returns.
        form->submitButton()->click();
        QCOMPARE(form->errorText(u"phone"_s), u"أدخل الهاتف"_s);
        // Coming back, the field gets an input of the form's own, from the initial values.
        form->setFields({});
        form->setFields({field(u"phone"_s, u"الهاتف"_s, FieldType::text, true)});
        QVERIFY(form->lineEdit(u"phone"_s));
        QCOMPARE(form->values(), j("{'phone':'0200'}"));
    }

    void locationPickerFollowsSuppliedFields()
    {
        // Tiles come from a local server and go to a temporary cache, so the test needs no outside
        // network.
        TileServer tiles;
        QVERIFY(tiles.start());
        QTemporaryDir cache;
        QVERIFY(cache.isValid());
        // Owned by the test. The form has to hand both back before these pointers go out of scope;
        // a form that kept them would lead to a second delete.
        auto latitude = std::make_unique<QLineEdit>();
        auto longitude = std::make_unique<QLineEdit>();
        // The picker and the form share the two line edits: the picker writes a picked point into
        // them and the form reads them.
        auto *picker = new LocationPicker(latitude.get(), longitude.get(),
                                          LocationPicker::Tiles{tiles.baseUrl(), cache.path()});
        QPointer<FormPanel> form = new FormPanel(
            {.fields = {field(u"name"_s, u"الاسم"_s, FieldType::text),
                        field(u"latitude"_s, u"خط العرض"_s, FieldType::number),
                        field(u"longitude"_s, u"خط الطول"_s, FieldType::number)},
             .initial = j("{'name':'فرع','latitude':1,'longitude':2}"),
             .onSubmit = [](Json) -> QCoro::Task<SubmitResult> { co_return SubmitResult{}; },
             .footer = picker,
             .controllers = {{u"latitude"_s, latitude.get()}, {u"longitude"_s, longitude.get()}}});
        m_window->layout()->addWidget(form);

        picker->pick({30.5, 31.25});
        // The picked point is written with six decimals, so 30.5 reads as '30.500000'; the initial
        // 1 and 2 do not appear.
        QCOMPARE(form->values(), j("{'name':'فرع','latitude':'30.500000','longitude':'31.250000'}"));

        // Cleared first, since typing would otherwise add to the text already there.
        form->lineEdit(u"latitude"_s)->clear();
        type(form->lineEdit(u"latitude"_s), u"29.9"_s);
        // The way back: a typed latitude moves the marker, and the longitude stays 31.25.
        QCOMPARE(picker->map().marker(), (web_mercator::GeoPoint{29.9, 31.25}));
        QCOMPARE(form->values()["latitude"], Json("29.9"));

        delete form;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // No parent again, so the unique_ptrs are the sole owners when the test ends.
        QCOMPARE(latitude->parentWidget(), nullptr);
        QCOMPARE(latitude->text(), u"29.9"_s);
        QCOMPARE(longitude->text(), u"31.250000"_s);
    }

    void fileFieldUsesThePanelsDialogs()
    {
        ServicesRig rig;
        QVERIFY(rig.start());
        FieldSpec logo = field(u"logo"_s, u"الشعار"_s, FieldType::file);
        // Uses the dialogs of the services rig, not m_dialogs, to see that the form asks the
        // object it was given.
        auto *form = new FormPanel({.fields = {logo},
                                    .onSubmit = [](Json) -> QCoro::Task<SubmitResult> { co_return SubmitResult{}; },
                                    .fileDialogs = &rig.services->fileDialogs()});
        rig.root->layout()->addWidget(form);
        form->fileButton(u"logo"_s)->click();
        QTRY_COMPARE(rig.dialogs->open(), 1);
        QCOMPARE(rig.dialogs->calls()[0].kind, ScriptedFileDialogs::Kind::open);
        QCOMPARE(rig.dialogs->calls()[0].extensions, (QStringList{u"png"_s, u"jpg"_s, u"jpeg"_s, u"webp"_s}));
        rig.dialogs->answer(u"/tmp/scans/bill.png"_s);
        QTRY_COMPARE(form->fileText(u"logo"_s), u"bill.png"_s);
        QCOMPARE(form->files(), (UploadFiles{{u"logo"_s, u"/tmp/scans/bill.png"_s}}));
    }

    // A form given no dialogs cannot choose a file: it says so and opens nothing.
    void fileFieldWithoutDialogsSaysSo()
    {
        ServicesRig rig;
        QVERIFY(rig.start());
        FieldSpec logo = field(u"logo"_s, u"الشعار"_s, FieldType::file);
        auto *form = new FormPanel({.fields = {logo},
                                    .onSubmit = [](Json) -> QCoro::Task<SubmitResult> { co_return SubmitResult{}; }});
        rig.root->layout()->addWidget(form);
        form->fileButton(u"logo"_s)->click();
        QTRY_VERIFY(alert_popup::currentCard());
        QCOMPARE(alert_popup::currentCard()->message(), QString::fromUtf16(form_kit::unexpectedMessage));
        QCOMPARE(alert_popup::currentCard()->kind(), AlertKind(AlertKind::error));
        QCOMPARE(rig.dialogs->open(), 0);
        QVERIFY(form->files().isEmpty());
    }

    void multiWithoutOptionsShowsItsHint()
    {
        FieldSpec hinted = field(u"icons"_s, u"الأيقونات"_s, FieldType::multi);
        hinted.hint = u"لا توجد أيقونات بعد"_s;
        // One field brings its own hint and the other has none, so both the hint and the general
        // text must appear.
        FormPanel *form = make({hinted, field(u"bare"_s, u"بلا خيارات"_s, FieldType::multi)}, j("{}"));
        QStringList texts;
        for (const auto *label : form->findChildren<ElidedLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(u"لا توجد أيقونات بعد"_s));
        QVERIFY(texts.contains(u"لا توجد خيارات"_s));
    }

    void runsAnAction_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<AlertKind>("kind");
        // Queued counts as success: the result is true although nothing has reached the server.
        QTest::newRow("queued") << QByteArray("{}") << 200 << true << true
                                << u"لا يوجد اتصال: سيُنفَّذ \"ترحيل المستند\" عند عودة الإنترنت."_s
                                << AlertKind(AlertKind::offline);
        QTest::newRow("server message") << QByteArray("{'flash':{'success':'تم الترحيل'}}") << 200 << false << true
                                        << u"تم الترحيل"_s << AlertKind(AlertKind::success);
        QTest::newRow("no message") << QByteArray("{}") << 200 << false << true << u"تم."_s
                                    << AlertKind(AlertKind::success);
        // There are no fields to mark here, so the errors object is passed over and the message is
        // shown as an error.
        QTest::newRow("refused") << QByteArray("{'message':'لا يمكن ترحيل مستند مرحّل','errors':{'x':['y']}}") << 422
                                 << false << false << u"لا يمكن ترحيل مستند مرحّل"_s << AlertKind(AlertKind::error);
        // Status 200 is not enough: a flashed error makes the action fail.
        QTest::newRow("flashed error") << QByteArray("{'flash':{'error':'المخزون لا يكفي'}}") << 200 << false << false
                                       << u"المخزون لا يكفي"_s << AlertKind(AlertKind::error);
    }

    void runsAnAction()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(bool, offline);
        QFETCH(bool, result);
        QFETCH(QString, message);
        QFETCH(AlertKind, kind);
        // The {id} part of the route matches the 12 in the path below.
        m_fx->server.route("POST", u"/admin/inventory/documents/{id}/post"_s)
            .reply(FixtureReply::json(j(answer.constData()), status));
        if (offline)
            m_fx->server.stop();
        // The label, path and body are temporaries that live until the end of this full
        // expression; waiting inside it keeps them alive for the whole action.
        const bool done = awaitTask(form_kit::runAction(m_window.get(), *m_fx->data,
                                                        {.label = u"ترحيل المستند"_s,
                                                         .path = u"/admin/inventory/documents/12/post"_s,
                                                         .body = j("{'note':' x '}")}));
        QCOMPARE(done, result);
        AlertCard *card = alert_popup::currentCard();
        QVERIFY(card);
        QCOMPARE(card->message(), message);
        QCOMPARE(card->kind(), kind);
        // The body goes out as given, spaces included: no form trims it.
        if (!offline)
            QCOMPARE(m_fx->server.lastRequest().json(), j("{'note':' x '}"));
    }

    void rendersEveryFieldType()
    {
        m_window->resize(900, 900);
        FieldSpec password = field(u"password"_s, u"كلمة المرور"_s, FieldType::password);
        FieldSpec note = field(u"note"_s, u"ملاحظات"_s, FieldType::multiline);
        note.fullWidth = true;
        note.hint = u"اكتب ملاحظة للمندوب"_s;
        FormPanel *form = make({field(u"name"_s, u"الاسم"_s, FieldType::text, true),
                                field(u"email"_s, u"البريد الإلكتروني"_s, FieldType::email), password,
                                field(u"qty"_s, u"الكمية"_s, FieldType::number),
                                choice(u"warehouse_id"_s, u"المخزن"_s, FieldType::select, stores),
                                field(u"active"_s, u"مفعّل"_s, FieldType::toggle),
                                choice(u"roles"_s, u"الأدوار"_s, FieldType::multi, roles), note,
                                field(u"image"_s, u"صورة المنتج"_s, FieldType::file)},
                               j("{'email':'sara@example.com','qty':12.5,'warehouse_id':4,'active':1,'roles':[5],"
                                 "'password':'secret'}"),
                               true);
        m_dialogs->answer(u"C:\\scans\\فاتورة مارس.png"_s);
        form->fileButton(u"image"_s)->click();
        QTRY_COMPARE(form->fileText(u"image"_s), u"فاتورة مارس.png"_s);
        form->setServerErrors({{u"email"_s, u"البريد مستخدم من قبل"_s}});
        awaitTask(form->submit());   // the empty required name fails locally
        QCOMPARE(form->errorText(u"name"_s), u"أدخل الاسم"_s);
        VERIFY_LOOKS_RIGHT(m_window.get(), u"form_panel"_s);
    }

private:
    // Builds a form that posts to the default route. The window owns it through its layout, so the
    // returned pointer is borrowed and ends with the window at the latest.
    FormPanel *make(Fields fields, Json initial, bool withFiles = false)
    {
        FormPanel::Config config{.fields = std::move(fields), .initial = std::move(initial)};
        PanelData *data = m_fx->data;
        // One of the two submit callbacks is set. With files the values and the file map arrive
        // separately; without, the values alone are submitted.
        if (withFiles) {
            config.onSubmitWithFiles = [data](Json values, UploadFiles files) {
                return data->submit(u"POST"_s, u"/admin/things"_s, u"حفظ"_s, std::move(values), std::move(files));
            };
        } else {
            config.onSubmit = [data](Json values) {
                return data->submit(u"POST"_s, u"/admin/things"_s, u"حفظ"_s, std::move(values));
            };
        }
        config.onDone = [this](const SubmitResult &result) { m_done << result; };
        config.fileDialogs = m_dialogs.get();
        auto *form = new FormPanel(std::move(config));
        m_window->layout()->addWidget(form);
        return form;
    }

    // Left to the destructor, these would go in reverse order, the dialogs before the window whose
    // forms point to them; cleanup resets them explicitly instead.
    std::unique_ptr<PanelFixture> m_fx;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ScriptedFileDialogs> m_dialogs;
    // One entry for each onDone call, cleared in init.
    QList<SubmitResult> m_done;
};

QTEST_MAIN(TestFormPanel)
#include "test_form_panel.moc"
