/*
 * Feeds small JSON objects to the JsonRead readers and to JsonTranslated::tr and compares what
 * comes back with a written expectation. Qt Test calls a slot ending in _data first to fill a
 * table, then runs the slot of the same name once per row, where QFETCH picks the columns by name
 * and type. rowsReadsListAnswers has no table and checks one object directly. The class has no
 * fields, so the slots share no state and can run alone or in any order. The inputs are JSON text,
 * so differences such as 3 against 3.0 and the order of members reach the readers intact.
 */
#include <QtTest>

#include "models/json_member.h"
#include "models/json_read.h"

using namespace Qt::Literals::StringLiterals;

namespace {
// Json::parse throws on malformed text, so the table texts must be valid JSON. The tables vary the
// shape and kind of a value, never the syntax.
Json json(const QByteArray &text) { return Json::parse(text.toStdString()); }
}

// The readers turn whatever the server sends into a usable value; a wrong
// reading shows up as a wrong figure or a wrong switch on screen.
class TestJsonRead : public QObject {
    Q_OBJECT
private slots:
    // The fallback is for a missing member, a null, or a value that is not an object at all.
    // Whatever else is there gives its own text, even when it is zero, false or empty.
    void str_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero is 0, not the fallback") << QByteArray(R"({"v": 0})") << u"-"_s << u"0"_s;
        QTest::newRow("missing gives fallback") << QByteArray(R"({})") << u"-"_s << u"-"_s;
        QTest::newRow("null gives fallback") << QByteArray(R"({"v": null})") << u"-"_s << u"-"_s;
        QTest::newRow("missing without fallback") << QByteArray(R"({})") << QString() << QString();
        // QString compares a null and an empty string as equal, so this row proves that the result
        // is empty instead of "-", not which of the two kinds it is.
        QTest::newRow("empty text stays empty") << QByteArray(R"({"v": ""})") << u"-"_s << QString();
        QTest::newRow("whole real keeps .0") << QByteArray(R"({"v": 3.0})") << QString() << u"3.0"_s;
        QTest::newRow("real") << QByteArray(R"({"v": 12.5})") << QString() << u"12.5"_s;
        // 0.1 has no exact binary form. The expected text is the shortest one that reads back to
        // the same double, not a long tail of digits.
        QTest::newRow("shortest round trip") << QByteArray(R"({"v": 0.1})") << QString() << u"0.1"_s;
        // A general format with six significant digits would turn this into 1e+06, so the row pins
        // the plain notation together with its .0.
        QTest::newRow("large whole real") << QByteArray(R"({"v": 1000000.0})") << QString() << u"1000000.0"_s;
        QTest::newRow("negative real") << QByteArray(R"({"v": -2.75})") << QString() << u"-2.75"_s;
        QTest::newRow("integer has no .0") << QByteArray(R"({"v": 3})") << QString() << u"3"_s;
        QTest::newRow("negative integer") << QByteArray(R"({"v": -40})") << QString() << u"-40"_s;
        // This is 2^64 - 1. Going through a signed 64-bit integer would lose the value, and going
        // through a double would round it to 2^64, so the reader has to keep unsigned integers
        // apart.
        QTest::newRow("big unsigned") << QByteArray(R"({"v": 18446744073709551615})") << QString()
                                      << u"18446744073709551615"_s;
        QTest::newRow("true") << QByteArray(R"({"v": true})") << QString() << u"true"_s;
        QTest::newRow("false") << QByteArray(R"({"v": false})") << QString() << u"false"_s;
        QTest::newRow("arabic text") << QByteArray(R"({"v": "مرحبا"})") << QString() << u"مرحبا"_s;
        // str writes a list as compact JSON, without the blank after the comma. The same input in
        // shown_data gives the fallback, which is the difference between the two readers.
        QTest::newRow("array as json") << QByteArray(R"({"v": [1, "a"]})") << QString() << uR"([1,"a"])"_s;
        // Looking up a text key in a JSON array with operator[] throws, so the reader has to
        // notice the wrong kind of container before it looks for "v".
        QTest::newRow("not an object") << QByteArray(R"([1])") << u"-"_s << u"-"_s;
    }
    void str()
    {
        QFETCH(QByteArray, object);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(JsonRead::str(json(object), "v", fallback), expected);
    }

    // A value put where a text goes never shows as JSON: a translation shows
    // its Arabic, else its English; everything else reads as str reads it.
    void shown_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << QByteArray(R"({"v": "مورد"})") << u"-"_s << u"مورد"_s;
        QTest::newRow("number") << QByteArray(R"({"v": 12})") << u"-"_s << u"12"_s;
        QTest::newRow("zero is 0") << QByteArray(R"({"v": 0})") << u"-"_s << u"0"_s;
        QTest::newRow("missing gives fallback") << QByteArray(R"({})") << u"-"_s << u"-"_s;
        QTest::newRow("null gives fallback") << QByteArray(R"({"v": null})") << u"-"_s << u"-"_s;
        // "en" stands before "ar" in the text, so a reader that simply took the first member would
        // return Milk and fail here.
        QTest::newRow("translation: arabic first") << QByteArray(R"({"v": {"en": "Milk", "ar": "حليب"}})") << u"-"_s
                                                   << u"حليب"_s;
        QTest::newRow("translation: only english") << QByteArray(R"({"v": {"en": "Milk"}})") << u"-"_s << u"Milk"_s;
        QTest::newRow("translation: null arabic") << QByteArray(R"({"v": {"ar": null, "en": "Milk"}})") << u"-"_s
                                                  << u"Milk"_s;
        // An empty Arabic text inside a translation counts as absent and the English is taken. An
        // empty text that is itself the value is kept, as the row "empty text stays empty" below
        // shows.
        QTest::newRow("translation: empty arabic") << QByteArray(R"({"v": {"ar": "", "en": "Milk"}})") << u"-"_s
                                                   << u"Milk"_s;
        // The reader does not descend into an object found under "ar". It moves on to "en" as if
        // there were no Arabic.
        QTest::newRow("translation: arabic an object") << QByteArray(R"({"v": {"ar": {"t": "حليب"}, "en": "Milk"}})")
                                                       << u"-"_s << u"Milk"_s;
        // The list under "ar" is refused and there is no "en" to turn to, so the result is "-".
        QTest::newRow("translation: arabic a list") << QByteArray(R"({"v": {"ar": ["حليب"]}})") << u"-"_s << u"-"_s;
        // Only objects and lists are refused inside a translation. A number there still reads as
        // its text.
        QTest::newRow("translation: number") << QByteArray(R"({"v": {"ar": 7}})") << u"-"_s << u"7"_s;
        QTest::newRow("translation: neither gives fallback") << QByteArray(R"({"v": {"fr": "Lait"}})") << u"-"_s
                                                             << u"-"_s;
        QTest::newRow("plain object gives fallback") << QByteArray(R"({"v": {"t": "حليب"}})") << u"-"_s << u"-"_s;
        // Without a fallback the result is an empty string. The object's JSON must not appear even
        // when nothing else can be shown.
        QTest::newRow("plain object without fallback") << QByteArray(R"({"v": {"rows": 3, "errors": 1}})") << QString()
                                                       << QString();
        QTest::newRow("list gives fallback") << QByteArray(R"({"v": [1, "a"]})") << u"-"_s << u"-"_s;
        QTest::newRow("list of translations gives fallback") << QByteArray(R"({"v": [{"ar": "حليب"}]})") << u"-"_s
                                                             << u"-"_s;
        QTest::newRow("empty object gives fallback") << QByteArray(R"({"v": {}})") << u"-"_s << u"-"_s;
        QTest::newRow("empty text stays empty") << QByteArray(R"({"v": ""})") << u"-"_s << QString();
        QTest::newRow("boolean") << QByteArray(R"({"v": false})") << u"-"_s << u"false"_s;
        QTest::newRow("not an object") << QByteArray(R"([1])") << u"-"_s << u"-"_s;
    }
    void shown()
    {
        QFETCH(QByteArray, object);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(JsonRead::shown(json(object), "v", fallback), expected);
        // The same table also covers the two-step way, where member finds the value and shownText
        // reads it. For {} and [1] this means that what member hands back for "nothing found" must
        // lead shownText to the fallback.
        QCOMPARE(JsonRead::shownText(JsonRead::member(json(object), "v"), fallback), expected);
    }

    // On means true, the number 1 as an integer or a real, or the text "1". This is not general
    // truthiness: the number 2 and the text "true" both read as off, so widening the rule breaks
    // rows here.
    void flag_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray(R"({"v": true})") << true;
        QTest::newRow("1") << QByteArray(R"({"v": 1})") << true;
        QTest::newRow("1.0") << QByteArray(R"({"v": 1.0})") << true;
        QTest::newRow("text 1") << QByteArray(R"({"v": "1"})") << true;
        QTest::newRow("text true") << QByteArray(R"({"v": "true"})") << false;
        QTest::newRow("0") << QByteArray(R"({"v": 0})") << false;
        QTest::newRow("text 0") << QByteArray(R"({"v": "0"})") << false;
        QTest::newRow("2") << QByteArray(R"({"v": 2})") << false;
        QTest::newRow("false") << QByteArray(R"({"v": false})") << false;
        QTest::newRow("null") << QByteArray(R"({"v": null})") << false;
        QTest::newRow("missing") << QByteArray(R"({})") << false;
    }
    void flag()
    {
        QFETCH(QByteArray, object);
        QFETCH(bool, expected);
        QCOMPARE(JsonRead::flag(json(object), "v"), expected);
    }

    // The reader must hand back a number for every input, with integer 0 for what it cannot read.
    // Text is read as a number when all of it, apart from blanks around it, is one.
    void number_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QByteArray>("expected");   // the result as JSON, so integer and real stay apart
        QTest::newRow("integer stays integer") << QByteArray(R"({"v": 7})") << QByteArray("7");
        QTest::newRow("real stays real") << QByteArray(R"({"v": 7.0})") << QByteArray("7.0");
        QTest::newRow("text with fraction") << QByteArray(R"({"v": "12.5"})") << QByteArray("12.5");
        // Text without a fraction or exponent becomes an integer, so the expected dump is 12 and
        // not 12.0.
        QTest::newRow("whole text is integer") << QByteArray(R"({"v": "12"})") << QByteArray("12");
        QTest::newRow("spaces around") << QByteArray(R"({"v": "  2.5 "})") << QByteArray("2.5");
        QTest::newRow("negative text") << QByteArray(R"({"v": "-3"})") << QByteArray("-3");
        // An exponent makes the result real even when the value is whole: "1e3" gives 1000.0, not
        // 1000.
        QTest::newRow("exponent text") << QByteArray(R"({"v": "1e3"})") << QByteArray("1000.0");
        QTest::newRow("letters") << QByteArray(R"({"v": "abc"})") << QByteArray("0");
        QTest::newRow("missing") << QByteArray(R"({})") << QByteArray("0");
        QTest::newRow("null") << QByteArray(R"({"v": null})") << QByteArray("0");
        // A boolean is not converted, so true gives 0 here and not 1, although flag reads the same
        // value as on.
        QTest::newRow("true") << QByteArray(R"({"v": true})") << QByteArray("0");
        // Common text-to-double routines accept nan and inf. JSON has no such numbers and dump()
        // would write them as null, so they have to become 0 before they leave the reader.
        QTest::newRow("nan text") << QByteArray(R"({"v": "nan"})") << QByteArray("0");
        QTest::newRow("inf text") << QByteArray(R"({"v": "inf"})") << QByteArray("0");
        QTest::newRow("Infinity text") << QByteArray(R"({"v": "-Infinity"})") << QByteArray("0");
        // 1e400 is past the largest double, about 1.8e308, and would overflow to infinity. It
        // gives 0, not the largest value.
        QTest::newRow("overflowing text") << QByteArray(R"({"v": "1e400"})") << QByteArray("0");
        QTest::newRow("hex text") << QByteArray(R"({"v": "0x10"})") << QByteArray("0");
        // The comma spoils the whole text. Neither 1, from stopping at the comma, nor 1000, from
        // skipping it, is accepted.
        QTest::newRow("grouped digits") << QByteArray(R"({"v": "1,000"})") << QByteArray("0");
        QTest::newRow("arabic-indic digits") << QByteArray(R"({"v": "١٢"})") << QByteArray("0");
        QTest::newRow("sign only") << QByteArray(R"({"v": "-"})") << QByteArray("0");
        QTest::newRow("empty text") << QByteArray(R"({"v": ""})") << QByteArray("0");
        QTest::newRow("array") << QByteArray(R"({"v": [5]})") << QByteArray("0");
    }
    void number()
    {
        QFETCH(QByteArray, object);
        QFETCH(QByteArray, expected);
        const Json value = JsonRead::number(json(object), "v");
        QVERIFY(value.is_number());
        // Comparing dumps is stricter than comparing Json values, where 7 and 7.0 are equal. It
        // catches an integer that turned into a real.
        QCOMPARE(QByteArray::fromStdString(value.dump()), expected);
    }

    void obj_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QByteArray>("expected");
        // "b" precedes "a" on both sides, so a copy that passed through a container sorted by key
        // would fail.
        QTest::newRow("object is copied in order") << QByteArray(R"({"v": {"b": 1, "a": 2}})")
                                                   << QByteArray(R"({"b":1,"a":2})");
        // A value of the wrong kind gives {} instead of null, so a caller can look up members in
        // the result without checking its kind first.
        QTest::newRow("array gives empty object") << QByteArray(R"({"v": [1]})") << QByteArray("{}");
        QTest::newRow("missing gives empty object") << QByteArray(R"({})") << QByteArray("{}");
        QTest::newRow("text gives empty object") << QByteArray(R"({"v": "x"})") << QByteArray("{}");
    }
    void obj()
    {
        QFETCH(QByteArray, object);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray::fromStdString(JsonRead::obj(json(object), "v").dump()), expected);
    }

    // A dotted path steps through members; a step that finds nothing (or a
    // value that is not an object) ends in null.
    void at_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("member") << u"name"_s << QByteArray(R"("x")");
        QTest::newRow("nested member") << u"supplier.name"_s << QByteArray(R"("y")");
        QTest::newRow("arabic key") << u"الاسم"_s << QByteArray(R"("z")");
        QTest::newRow("nested arabic key") << u"supplier.الاسم"_s << QByteArray(R"("w")");
        // An empty path is one step with an empty key. It finds the member named "", which is 1,
        // and does not return the whole object.
        QTest::newRow("empty key") << QString() << QByteArray("1");
        // The trailing dot adds a last step with an empty key, so the path goes to supplier and
        // then to its "" member, which is 2. Dropping empty parts when splitting would return the
        // supplier object instead.
        QTest::newRow("empty last step") << u"supplier."_s << QByteArray("2");
        QTest::newRow("missing member") << u"nothing"_s << QByteArray("null");
        // "name" holds the text "x", which has no members, so the step "first" ends in null
        // instead of throwing.
        QTest::newRow("through a text") << u"name.first"_s << QByteArray("null");
    }
    void at()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, expected);
        // The values differ from one another, so a result tells which member was reached. With
        // both "name" and "supplier.name" giving "x", a path that ignored its first step could go
        // unnoticed.
        const Json object = json(R"({"name": "x", "": 1, "الاسم": "z",
                                     "supplier": {"name": "y", "الاسم": "w", "": 2}})");
        QCOMPARE(QByteArray::fromStdString(JsonRead::at(object, path).dump()), expected);
    }

    void rowsReadsListAnswers()
    {
        // "v" wraps its list in a "data" member, and rows has to look inside it. The bare 2 is not
        // an object and is left out, so the row with id 3 moves up to index 1.
        const Json object = json(R"({"v": {"data": [{"id": 1}, 2, {"id": 3}]}, "w": "x"})");
        const QList<Json> rows = JsonRead::rows(object, "v");
        // QCOMPARE leaves the slot when it fails, so rows[1] below is reached only when there are
        // two rows.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1]["id"].get<int>(), 3);
        QVERIFY(JsonRead::rows(object, "w").isEmpty());
        QVERIFY(JsonRead::rows(object, "missing").isEmpty());
    }

    // tr takes no key: it reads the "title" member itself. The order is Arabic, then English, then
    // the fallback, and a plain text or number under "title" is used as it is.
    void tr_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QString>("expected");
        QTest::newRow("arabic first") << QByteArray(R"({"title": {"en": "Milk", "ar": "حليب"}})") << u"حليب"_s;
        QTest::newRow("only english") << QByteArray(R"({"title": {"en": "Milk"}})") << u"Milk"_s;
        QTest::newRow("null arabic falls to english") << QByteArray(R"({"title": {"ar": null, "en": "Milk"}})")
                                                      << u"Milk"_s;
        QTest::newRow("neither gives fallback") << QByteArray(R"({"title": {"fr": "Lait"}})") << u"؟"_s;
        QTest::newRow("plain text") << QByteArray(R"({"title": "حليب"})") << u"حليب"_s;
        QTest::newRow("number as text") << QByteArray(R"({"title": 5})") << u"5"_s;
        QTest::newRow("null gives fallback") << QByteArray(R"({"title": null})") << u"؟"_s;
        QTest::newRow("missing gives fallback") << QByteArray(R"({})") << u"؟"_s;
        QTest::newRow("list title gives fallback") << QByteArray(R"({"title": ["حليب"]})") << u"؟"_s;
        // The object under "ar" is refused and there is no English, so the fallback is used and no
        // JSON reaches the screen.
        QTest::newRow("object translation gives fallback") << QByteArray(R"({"title": {"ar": {"v": 1}}})") << u"؟"_s;
    }
    void tr()
    {
        QFETCH(QByteArray, object);
        QFETCH(QString, expected);
        QCOMPARE(JsonTranslated::tr(json(object), u"؟"_s), expected);
    }
};

// The guiless main creates a QCoreApplication only, so the test runs without a display. The moc
// include has to stay after the class, because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestJsonRead)
#include "test_json_read.moc"
