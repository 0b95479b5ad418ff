/*
 * Checks the form logic that runs without widgets: building a FormState from field specs and
 * initial JSON, collecting the request body and files from it, validating a field, reading option
 * lists and wording file names and messages. The body tests follow the path a form takes:
 * initialState fills the state, an edit function changes texts, values, ticked or files as a user
 * would, and collectValues turns the result into JSON. Bodies are compared as dumped text, so key
 * order and the difference between 4 and '4' count.
 */
#include <functional>

#include <QtTest>

#include "widgets/forms/form_kit.h"

using namespace Qt::StringLiterals;

using Fields = QList<FieldSpec>;
using Edit = std::function<void(FormState &)>;
// Table columns pass through QTest as meta-types, so the types used in addColumn and QFETCH are
// declared here.
Q_DECLARE_METATYPE(Fields)
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(FieldSpec)
Q_DECLARE_METATYPE(Opt)

namespace {

// The label defaults to the key; tests that check a message set a readable label afterwards.
FieldSpec field(const QString &key, FieldType type, bool required = false)
{
    FieldSpec spec;
    spec.key = key;
    spec.label = key;
    spec.type = type;
    spec.required = required;
    return spec;
}

// JSON written with single quotes, which keeps the tables readable.
QByteArray j(const char *text)
{
    // Replaces each single quote, so a table text cannot contain an apostrophe of its own.
    return QByteArray(text).replace('\'', '"');
}

const Edit untouched = [](FormState &) {};

} // namespace

class TestFormKit : public QObject {
    Q_OBJECT
private slots:
    void collectsBody_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QByteArray>("initial");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QByteArray>("expected");

        const Fields text{field(u"name"_s, FieldType::text)};
        QTest::newRow("text is trimmed")
            << text << j("{}") << Edit([](FormState &s) { s.texts[u"name"_s] = u"  علي  "_s; })
            << j("{'name':'علي'}");
        QTest::newRow("empty optional text is sent empty") << text << j("{}") << untouched
                                                           << j("{'name':''}");
        // Spaces can be part of a password, so it is not trimmed like a plain text.
        QTest::newRow("password is sent as typed")
            << Fields{field(u"password"_s, FieldType::password)} << j("{}")
            << Edit([](FormState &s) { s.texts[u"password"_s] = u" pa ss "_s; })
            << j("{'password':' pa ss '}");
        // Numbers go out as text: the integer 5 becomes '5' and 2.5 becomes '2.5', without padding
        // or rounding.
        QTest::newRow("number initial integer as text")
            << Fields{field(u"qty"_s, FieldType::number)} << j("{'qty':5}") << untouched
            << j("{'qty':'5'}");
        QTest::newRow("number initial real as text")
            << Fields{field(u"qty"_s, FieldType::number)} << j("{'qty':2.5}") << untouched
            << j("{'qty':'2.5'}");
        // An object given to a text field is returned whole, not turned into a string.
        QTest::newRow("text initial object goes back as it came")
            << text << j("{'name':{'a':1}}") << untouched << j("{'name':{'a':1}}");
        // A type cast from the number 7 behaves like a text field, including the trim.
        QTest::newRow("unlisted type number 7 is a text")
            << Fields{field(u"extra"_s, FieldType(7))} << j("{'extra':' x '}") << untouched
            << j("{'extra':'x'}");

        const Fields toggle{field(u"active"_s, FieldType::toggle)};
        // Off is expressed by leaving the key out, not by 0 or false; on is the number 1.
        QTest::newRow("toggle off is absent") << toggle << j("{}") << untouched << j("{}");
        QTest::newRow("toggle switched on is 1")
            << toggle << j("{}") << Edit([](FormState &s) { s.values["active"] = true; })
            << j("{'active':1}");
        QTest::newRow("toggle switched off is absent")
            << toggle << j("{'active':1}") << Edit([](FormState &s) { s.values["active"] = false; })
            << j("{}");
        QTest::newRow("toggle initial 1") << toggle << j("{'active':1}") << untouched
                                          << j("{'active':1}");
        QTest::newRow("toggle initial text 1") << toggle << j("{'active':'1'}") << untouched
                                               << j("{'active':1}");
        QTest::newRow("toggle initial true") << toggle << j("{'active':true}") << untouched
                                             << j("{'active':1}");
        QTest::newRow("toggle initial 0") << toggle << j("{'active':0}") << untouched
                                          << j("{}");
        // 1, '1' and true switch the toggle on, but the text 'true' does not.
        QTest::newRow("toggle initial text true is off") << toggle << j("{'active':'true'}")
                                                         << untouched << j("{}");

        const Fields multi{field(u"roles"_s, FieldType::multi)};
        QTest::newRow("multi initial as texts in order")
            << multi << j("{'roles':[3,5]}") << untouched << j("{'roles':['3','5']}");
        // Starting from 3, 5, adding 7 gives 3, 5, 7 and removing 3 leaves 5, 7.
        QTest::newRow("multi ticked in order of ticking")
            << multi << j("{'roles':[3,5]}") << Edit([](FormState &s) {
                   s.ticked[u"roles"_s].insert(u"7"_s);
                   s.ticked[u"roles"_s].remove(u"3"_s);
               })
            << j("{'roles':['5','7']}");
        // Removing 3 loses its place: 3, 5 becomes 5, and inserting 3 again gives 5, 3.
        QTest::newRow("multi retick goes last")
            << multi << j("{'roles':[3,5]}") << Edit([](FormState &s) {
                   s.ticked[u"roles"_s].remove(u"3"_s);
                   s.ticked[u"roles"_s].insert(u"3"_s);
               })
            << j("{'roles':['5','3']}");
        QTest::newRow("multi initial of another type is empty")
            << multi << j("{'roles':'3,5'}") << untouched << j("{'roles':[]}");

        const Fields select{field(u"warehouse_id"_s, FieldType::select)};
        // An untouched select returns the initial JSON value with its type; a choice made later is
        // the option's id as text.
        QTest::newRow("select untouched keeps an integer")
            << select << j("{'warehouse_id':4}") << untouched << j("{'warehouse_id':4}");
        QTest::newRow("select chosen is the id text")
            << select << j("{'warehouse_id':4}")
            << Edit([](FormState &s) { s.values["warehouse_id"] = "2"; }) << j("{'warehouse_id':'2'}");
        // Unlike a toggle, a select without a value keeps its key and sends an empty text.
        QTest::newRow("select without value is empty text") << select << j("{}") << untouched
                                                            << j("{'warehouse_id':''}");

        // Files live in their own part of the state, which collectFiles reads, so the body holds
        // just the name.
        QTest::newRow("file is not in the body")
            << Fields{field(u"name"_s, FieldType::text), field(u"image"_s, FieldType::file)} << j("{}")
            << Edit([](FormState &s) { s.files[u"image"_s] = u"/tmp/a.png"_s; }) << j("{'name':''}");
        // The initial object lists c, a, b, yet the body follows the field list: b, a, c.
        QTest::newRow("fields in field order")
            << Fields{field(u"b"_s, FieldType::text), field(u"a"_s, FieldType::select),
                      field(u"c"_s, FieldType::toggle)}
            << j("{'c':true,'a':1,'b':'x'}") << untouched << j("{'b':'x','a':1,'c':1}");
    }

    void collectsBody()
    {
        QFETCH(Fields, fields);
        QFETCH(QByteArray, initial);
        QFETCH(Edit, edit);
        QFETCH(QByteArray, expected);
        // initialState has to run first: the edits work on entries derived from the initial
        // values, such as removing 3 from the ticked ids.
        FormState state = form_kit::initialState(fields, Json::parse(initial.toStdString()));
        edit(state);
        QCOMPARE(QByteArray::fromStdString(form_kit::collectValues(fields, state).dump()), expected);
    }

    void validates_data()
    {
        QTest::addColumn<FieldSpec>("spec");
        QTest::addColumn<QByteArray>("initial");
        QTest::addColumn<QString>("expected");

        FieldSpec name = field(u"name"_s, FieldType::text, true);
        name.label = u"الاسم"_s;
        FieldSpec store = field(u"warehouse_id"_s, FieldType::select, true);
        store.label = u"المخزن"_s;
        FieldSpec password = field(u"password"_s, FieldType::password, true);
        password.label = u"كلمة المرور"_s;

        // Validation trims before it tests for emptiness, so spaces alone fail.
        QTest::newRow("required text of spaces") << name << j("{'name':'   '}") << u"أدخل الاسم"_s;
        QTest::newRow("required text filled") << name << j("{'name':'x'}") << QString();
        // Spaces alone fail here too, although a password is collected untrimmed.
        QTest::newRow("required password of spaces") << password << j("{'password':'  '}")
                                                     << u"أدخل كلمة المرور"_s;
        QTest::newRow("required select empty") << store << j("{}") << u"اختر المخزن"_s;
        // The number 0 is a choice; a check for a falsy value would wrongly reject it.
        QTest::newRow("required select zero is chosen") << store << j("{'warehouse_id':0}")
                                                        << QString();
        QTest::newRow("optional text empty") << field(u"note"_s, FieldType::multiline) << j("{}")
                                             << QString();
        // For toggle, multi and file the required flag has no effect in validate, even with
        // nothing set.
        QTest::newRow("required toggle has no check") << field(u"on"_s, FieldType::toggle, true)
                                                      << j("{}") << QString();
        QTest::newRow("required multi has no check") << field(u"ids"_s, FieldType::multi, true)
                                                     << j("{}") << QString();
        QTest::newRow("required file has no check") << field(u"image"_s, FieldType::file, true)
                                                    << j("{}") << QString();
        FieldSpec day = field(u"paid_at"_s, FieldType::date, true);
        day.label = u"التاريخ"_s;
        FieldSpec supplier = field(u"supplier_id"_s, FieldType::searchSelect, true);
        supplier.label = u"المورد"_s;
        FieldSpec amount = field(u"amount"_s, FieldType::money, true);
        amount.label = u"المبلغ"_s;
        // 'soon' is not a date, so the state starts without one and the required check fails.
        QTest::newRow("required date none") << day << j("{'paid_at':'soon'}") << u"اختر التاريخ"_s;
        QTest::newRow("required date chosen") << day << j("{'paid_at':'2025-03-05'}") << QString();
        QTest::newRow("required searchable select empty") << supplier << j("{}") << u"اختر المورد"_s;
        QTest::newRow("required money empty") << amount << j("{'amount':' '}") << u"أدخل المبلغ"_s;
    }

    void validates()
    {
        QFETCH(FieldSpec, spec);
        QFETCH(QByteArray, initial);
        QFETCH(QString, expected);
        const FormState state = form_kit::initialState({spec}, Json::parse(initial.toStdString()));
        // validate returns no value when the field passes; value_or maps that to the empty string
        // the tables use for a pass.
        QCOMPARE(form_kit::validate(spec, state).value_or(QString()), expected);
    }

    void readsOptionsFromAList_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("valueKey");
        QTest::addColumn<QByteArray>("labelKey");
        QTest::addColumn<QList<Opt>>("expected");
        // Ids become text whether they arrive as 4 or '7', and other keys such as x are ignored.
        QTest::newRow("objects by id and name")
            << j("[{'id':4,'name':'مخزن 4'},{'id':'7','name':'مخزن 7','x':1}]") << QByteArray("id")
            << QByteArray("name") << QList<Opt>{{u"4"_s, u"مخزن 4"_s}, {u"7"_s, u"مخزن 7"_s}};
        QTest::newRow("other keys") << j("[{'code':'cash','label':'نقدي'}]") << QByteArray("code")
                                    << QByteArray("label") << QList<Opt>{{u"cash"_s, u"نقدي"_s}};
        // Only {'id':2} survives: a missing name is allowed and gives an empty one, while a
        // missing or null id drops the item.
        QTest::newRow("items without an id or not objects are skipped")
            << j("[{'name':'بلا رقم'},3,null,{'id':null,'name':'x'},{'id':2}]") << QByteArray("id")
            << QByteArray("name") << QList<Opt>{{u"2"_s, QString()}};
        // The keys become ids and the values names, in the order written, so 3 stays ahead of 1.
        QTest::newRow("an object maps ids to names") << j("{'3':'النور','1':'الأمل'}") << QByteArray("id")
                                                     << QByteArray("name")
                                                     << QList<Opt>{{u"3"_s, u"النور"_s}, {u"1"_s, u"الأمل"_s}};
        QTest::newRow("anything else gives none") << j("'text'") << QByteArray("id") << QByteArray("name")
                                                  << QList<Opt>{};
    }

    void readsOptionsFromAList()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, valueKey);
        QFETCH(QByteArray, labelKey);
        QFETCH(QList<Opt>, expected);
        const Json parsed = Json::parse(list.toStdString());
        QCOMPARE(form_kit::options(parsed, valueKey.toStdString(), labelKey.toStdString()), expected);
    }

    void collectsChosenFilesInFieldOrder()
    {
        // a is set before b below, but the result follows the fields: b, then a. name is not a
        // file and c has no chosen path, so neither appears.
        const Fields fields{field(u"b"_s, FieldType::file), field(u"name"_s, FieldType::text),
                            field(u"a"_s, FieldType::file), field(u"c"_s, FieldType::file)};
        FormState state = form_kit::initialState(fields, Json::object());
        QVERIFY(form_kit::collectFiles(fields, state).isEmpty());
        state.files[u"a"_s] = u"/tmp/a.png"_s;
        state.files[u"b"_s] = u"C:\\scans\\b.png"_s;
        const FormFiles expected{{u"b"_s, u"C:\\scans\\b.png"_s}, {u"a"_s, u"/tmp/a.png"_s}};
        QCOMPARE(form_kit::collectFiles(fields, state), expected);
    }

    void namesFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Both separators end a directory name on either platform: in C:\a/b\c.jpg the last one, a
        // backslash, leaves c.jpg.
        QTest::newRow("windows path") << u"C:\\scans\\bill.png"_s << u"bill.png"_s;
        QTest::newRow("unix path") << u"/home/u/فاتورة.pdf"_s << u"فاتورة.pdf"_s;
        QTest::newRow("mixed separators") << u"C:\\a/b\\c.jpg"_s << u"c.jpg"_s;
        QTest::newRow("bare name") << u"a.png"_s << u"a.png"_s;
    }

    void namesFiles()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(form_kit::fileName(path), expected);
    }

    void quotesTheActionLabel()
    {
        QCOMPARE(form_kit::actionQueuedMessage(u"ترحيل المستند"_s),
                 u"لا يوجد اتصال: سيُنفَّذ \"ترحيل المستند\" عند عودة الإنترنت."_s);
    }
};

// Starts without a GUI application, so no widget may be created in these tests.
QTEST_GUILESS_MAIN(TestFormKit)
#include "test_form_kit.moc"
