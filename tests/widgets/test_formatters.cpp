/*
 * Feeds numbers, texts, dates and markup to the text_format functions and compares the exact
 * strings they return. The number and date tests are tables: a slot ending in _data fills rows of
 * input and expected output, and the slot of the same name runs once for each row. An Arabic
 * default locale, set before the first test, stays in force throughout, so output that followed it
 * would no longer match. The later tests cover text direction, placing isolated values inside
 * Arabic lines, and then tooltip markup.
 */
#include <cmath>
#include <limits>

#include <QtTest>

#include "models/json.h"
#include "models/text_format.h"
#include "visual_order.h"

// Lets a Json be a table column: addColumn and QFETCH need the type known to the meta-type system.
// It stands at global scope, ahead of the first use in the class.
Q_DECLARE_METATYPE(Json)

using namespace Qt::StringLiterals;

namespace {
const QString lri = QString(QChar(0x2066));
const QString pdi = QString(QChar(0x2069));
} // namespace

class TestFormatters : public QObject {
    Q_OBJECT
private slots:
    // Runs once, ahead of the tables. In this locale Qt writes Arabic-Indic digits and other
    // separators, so a formatter using the default would turn 1,234.5 into something no row
    // expects.
    void initTestCase()
    {
        // The formatters must not follow the system locale.
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    }

    // One input gives both results: money keeps at most two decimals, qty at most six. Both group
    // by thousands, drop trailing zeros, and answer "0" for a value that isn't a readable finite
    // number.
    void numbers_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("qty");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("real with a fraction") << Json(1234.5) << u"1,234.5"_s << u"1,234.5"_s;
        QTest::newRow("text with a fraction") << Json("1234.5") << u"1,234.5"_s << u"1,234.5"_s;
        QTest::newRow("whole thousand") << Json(1000) << u"1,000"_s << u"1,000"_s;
        QTest::newRow("text 12.5") << Json("12.5") << u"12.5"_s << u"12.5"_s;
        // 0.125 lies exactly between 0.12 and 0.13, and the tie goes to the even last digit, 2.
        // With six decimals available, qty has nothing to round.
        QTest::newRow("half-way rounds half-even") << Json(0.125) << u"0.12"_s << u"0.125"_s;
        // The sign is settled after rounding: two decimals leave 0.00, which must not print as
        // "-0", while qty still has a digit to show and keeps the minus.
        QTest::newRow("small negative is zero, not minus zero") << Json(-0.001) << u"0"_s << u"-0.001"_s;
        QTest::newRow("negative zero") << Json(-0.0) << u"0"_s << u"0"_s;
        QTest::newRow("tiny negative text") << Json("-0.0000001") << u"0"_s << u"0"_s;
        QTest::newRow("negative money") << Json(-1234.567) << u"-1,234.57"_s << u"-1,234.567"_s;
        // Digits outside ASCII aren't read as a number, and neither is the grouping that the
        // formatters write themselves: the next row gives "0", not 1234 or the 1 before its comma.
        QTest::newRow("arabic-indic digits") << Json("١٢٣") << u"0"_s << u"0"_s;
        QTest::newRow("grouped text") << Json("1,234") << u"0"_s << u"0"_s;
        QTest::newRow("letters") << Json("abc") << u"0"_s << u"0"_s;
        QTest::newRow("null") << Json() << u"0"_s << u"0"_s;
        QTest::newRow("empty text") << Json("") << u"0"_s << u"0"_s;
        QTest::newRow("white space around") << Json("  12.5\t") << u"12.5"_s << u"12.5"_s;
        QTest::newRow("exponent text") << Json("1e3") << u"1,000"_s << u"1,000"_s;
        QTest::newRow("text nan") << Json("nan") << u"0"_s << u"0"_s;
        QTest::newRow("text inf") << Json("inf") << u"0"_s << u"0"_s;
        QTest::newRow("boolean") << Json(true) << u"0"_s << u"0"_s;
        QTest::newRow("object") << Json{{"a", 1}} << u"0"_s << u"0"_s;
        QTest::newRow("array") << Json::array({1, 2}) << u"0"_s << u"0"_s;
        QTest::newRow("1e20") << Json(1e20) << u"100,000,000,000,000,000,000"_s << u"100,000,000,000,000,000,000"_s;
        // The nearest double to this integer is 18,446,744,073,709,551,616. The expected final 615
        // shows that integers are formatted without passing through a double.
        QTest::newRow("largest unsigned") << Json(std::numeric_limits<std::uint64_t>::max())
                                          << u"18,446,744,073,709,551,615"_s << u"18,446,744,073,709,551,615"_s;
        QTest::newRow("smallest integer") << Json(std::numeric_limits<std::int64_t>::min())
                                          << u"-9,223,372,036,854,775,808"_s << u"-9,223,372,036,854,775,808"_s;
        QTest::newRow("nan number") << Json(nan) << u"0"_s << u"0"_s;
        QTest::newRow("infinite number") << Json(inf) << u"0"_s << u"0"_s;
        QTest::newRow("quantity keeps six digits") << Json(0.1234567) << u"0.12"_s << u"0.123457"_s;
        QTest::newRow("whole quantity") << Json(3) << u"3"_s << u"3"_s;
        QTest::newRow("whole real") << Json(3.0) << u"3"_s << u"3"_s;
        // Rounded as ICU rounds: half to even on the shortest digits that read
        // back as the double (2.675 is stored a little below it, 1.005 too).
        QTest::newRow("shortest digits round up") << Json(2.675) << u"2.68"_s << u"2.675"_s;
        // The digits 1.005 tie between 1.00 and 1.01; the kept 0 is even, so it stays, and
        // dropping trailing zeros leaves "1".
        QTest::newRow("shortest digits round to even") << Json(1.005) << u"1"_s << u"1.005"_s;
        QTest::newRow("half-way to an even digit") << Json(0.145) << u"0.14"_s << u"0.145"_s;
        // The tie falls on an odd 9, so it rounds up and the carry runs through the whole number,
        // adding a digit and with it a second comma.
        QTest::newRow("carry through every digit") << Json(999999.995) << u"1,000,000"_s << u"999,999.995"_s;
        QTest::newRow("negative carry") << Json(-9.995) << u"-10"_s << u"-9.995"_s;
        // The sixth decimal ties between 1 and 2 and goes to the even 2. In the next row the tie
        // is between 0 and 1, so it goes to 0 and the sign is dropped.
        QTest::newRow("quantity rounds its sixth digit") << Json(0.0000015) << u"0"_s << u"0.000002"_s;
        QTest::newRow("tiny negative real is zero") << Json(-0.0000005) << u"0"_s << u"0"_s;
        QTest::newRow("sum with a binary tail") << Json(0.1 + 0.2) << u"0.3"_s << u"0.3"_s;
        QTest::newRow("cut at the pattern's digits") << Json(123456789.125) << u"123,456,789.12"_s << u"123,456,789.125"_s;
        // 1e15 + 0.25 is exact, and 1e15 + 0.2 is the shortest text that reads back as it.
        QTest::newRow("the shortest digits, not the exact ones") << Json(1e15 + 0.25) << u"1,000,000,000,000,000.2"_s
                                                                 << u"1,000,000,000,000,000.2"_s;
        QTest::newRow("1e22") << Json(1e22) << u"10,000,000,000,000,000,000,000"_s << u"10,000,000,000,000,000,000,000"_s;
        QTest::newRow("smallest double") << Json(5e-324) << u"0"_s << u"0"_s;
        // The literal has 17 digits, but 16 are enough to read back the same double, so its last 2
        // is gone and zeros fill the remaining places.
        QTest::newRow("large real by its shortest digits") << Json(-7.1073982370438922e19)
                                                           << u"-71,073,982,370,438,920,000"_s
                                                           << u"-71,073,982,370,438,920,000"_s;
        QTest::newRow("cents") << Json(-0.05) << u"-0.05"_s << u"-0.05"_s;
    }

    void numbers()
    {
        QFETCH(Json, value);
        QFETCH(QString, money);
        QFETCH(QString, qty);
        QCOMPARE(text_format::money(value), money);
        QCOMPARE(text_format::qty(value), qty);
    }

    void hugeValuesStayFinite()
    {
        const QString text = text_format::money(Json(1e300));
        QVERIFY(text.startsWith(u"1,000,000"_s));
        QVERIFY(!text.contains(u"inf"_s, Qt::CaseInsensitive));
        // 1e300 is a 1 followed by 300 zeros, and those zeros make 100 groups of three with a
        // comma before each.
        QCOMPARE(text.count(QLatin1Char(',')), 100);
        QCOMPARE(text_format::money(Json(std::numeric_limits<double>::max())).isEmpty(), false);
    }

    // plainNumber differs from money and qty in three ways: no grouping, no cut at six decimals
    // (1e-7 keeps its seventh), and empty text instead of "0" for what can't be read, so a missing
    // value and a zero stay distinct.
    void plainNumber_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole real") << Json(2.0) << u"2"_s;
        QTest::newRow("text with trailing zero") << Json("2.50") << u"2.5"_s;
        QTest::newRow("integer") << Json(3) << u"3"_s;
        QTest::newRow("negative fraction") << Json(-0.75) << u"-0.75"_s;
        QTest::newRow("no grouping") << Json(1234567.5) << u"1234567.5"_s;
        QTest::newRow("tenth") << Json(0.1) << u"0.1"_s;
        QTest::newRow("no exponent for small") << Json(1e-7) << u"0.0000001"_s;
        QTest::newRow("no exponent for large") << Json(1e20) << u"100000000000000000000"_s;
        QTest::newRow("negative zero") << Json(-0.0) << u"0"_s;
        QTest::newRow("largest unsigned") << Json(std::numeric_limits<std::uint64_t>::max()) << u"18446744073709551615"_s;
        QTest::newRow("empty text") << Json("") << QString();
        QTest::newRow("null") << Json() << QString();
        QTest::newRow("letters") << Json("abc") << QString();
        QTest::newRow("arabic-indic digits") << Json("١٢") << QString();
        QTest::newRow("grouped text") << Json("1,234") << QString();
        QTest::newRow("boolean") << Json(false) << QString();
        QTest::newRow("nan") << Json(std::numeric_limits<double>::quiet_NaN()) << QString();
        QTest::newRow("infinity") << Json(-std::numeric_limits<double>::infinity()) << QString();
    }

    void plainNumber()
    {
        QFETCH(Json, value);
        QFETCH(QString, expected);
        QCOMPARE(text_format::plainNumber(value), expected);
    }

    // The text is cut to its first ten UTF-16 units and isolated, without a check that they form a
    // date, as the "2024" row shows. Null, empty text, objects and lists give an empty string with
    // no marks around it.
    void dateOnly_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server date-time") << Json("2024-05-01T10:20:30.000000Z") << lri + u"2024-05-01"_s + pdi;
        QTest::newRow("exactly ten") << Json("2024-05-01") << lri + u"2024-05-01"_s + pdi;
        QTest::newRow("short text") << Json("2024") << lri + u"2024"_s + pdi;
        QTest::newRow("null") << Json() << QString();
        QTest::newRow("empty text") << Json("") << QString();
        QTest::newRow("an object shows nothing") << Json::parse(R"({"date": "2024-05-01"})") << QString();
        QTest::newRow("a list shows nothing") << Json::parse(R"(["2024-05-01"])") << QString();
        // The number becomes text first; its eleven digits then lose the last one, 3.
        QTest::newRow("a number's text") << Json(20240501123) << lri + u"2024050112"_s + pdi;
        // Ten code units would split the emoji's surrogate pair: keep nine.
        QTest::newRow("surrogate pair at the cut") << Json("2024-05-0\U0001F600x") << lri + u"2024-05-0"_s + pdi;
    }

    void dateOnly()
    {
        QFETCH(Json, value);
        QFETCH(QString, expected);
        QCOMPARE(text_format::dateOnly(value), expected);
    }

    void ltrIsolates()
    {
        QCOMPARE(text_format::ltr(QString()), QString());
        QCOMPARE(text_format::ltr(u"INV-12"_s), lri + u"INV-12"_s + pdi);
        QCOMPARE(text_format::ltr(u"INV-12"_s).front(), QChar(0x2066));
        QCOMPARE(text_format::ltr(u"INV-12"_s).back(), QChar(0x2069));
        // A neutral first character gets a left-to-right mark; a letter outside
        // the basic plane is read whole; a lone half of a pair is neutral.
        QCOMPARE(text_format::ltr(u"-3"_s), lri + QChar(0x200E) + u"-3"_s + pdi);
        QCOMPARE(text_format::ltr(u"\U0001D400x"_s), lri + u"\U0001D400x"_s + pdi);
        // D835 is the first half of the pair that encodes U+1D400, the letter used above. Without
        // its second half it gives no direction, so the mark is needed again.
        const QString lone = QString(QChar(0xD835)) + u"x"_s;
        QCOMPARE(text_format::ltr(lone), lri + QChar(0x200E) + lone + pdi);
    }

    // Whatever the isolated text opens with, it is drawn as written inside an
    // Arabic line; the marks stay at its two ends.
    void isolatedTextKeepsItsOrderInArabic_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("after");
        QTest::newRow("negative amount") << u"الرصيد "_s << text_format::money(-1234.5) << QString();
        QTest::newRow("signed amount amid a title") << u"مصروف · "_s << u"-320.5"_s << u" · وقود"_s;
        QTest::newRow("plus sign") << u"دخل · "_s << u"+320.5"_s << u" · نقدي"_s;
        QTest::newRow("phone number") << u"الهاتف "_s << u"+966 50 345 6789"_s << QString();
        QTest::newRow("bracketed count") << u"المرفقات "_s << u"(3)"_s << u" ملف"_s;
        QTest::newRow("date") << u"حتى "_s << u"2026-12-16"_s << QString();
        QTest::newRow("code") << u"فاتورة "_s << u"PI-2026-0425"_s << u" مدفوعة"_s;
        QTest::newRow("negative count") << u"الفرق "_s << text_format::qty(-3) << u" قطعة"_s;
    }

    void isolatedTextKeepsItsOrderInArabic()
    {
        QFETCH(QString, before);
        QFETCH(QString, value);
        QFETCH(QString, after);
        const QString isolated = text_format::ltr(value);
        QCOMPARE(isolated.front(), QChar(0x2066));
        QCOMPARE(isolated.back(), QChar(0x2069));
        // The value must survive as one unbroken run: marks may be added around it, not between
        // its characters.
        QVERIFY(isolated.contains(value));
        VERIFY_READS_LEFT_TO_RIGHT(before + isolated + after, value);
    }

    void plainToolTipShowsMarkupLiterally()
    {
        QTextDocument document;
        // Read as HTML, live tags would vanish from the plain text and leave only the x and an
        // image placeholder. Getting the same string back shows that they were escaped.
        document.setHtml(text_format::plainToolTip(u"<b>x</b><img src=a.png>"_s));
        QCOMPARE(document.toPlainText(), u"<b>x</b><img src=a.png>"_s);
        QVERIFY(document.toHtml().contains(u"&lt;b&gt;"_s));
    }
};

// Supplies main() with an application object. The .moc include that follows is needed because the
// Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestFormatters)
#include "test_formatters.moc"
