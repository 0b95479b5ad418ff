/*
 * Runs bidi_text::valueAround over a table of texts and checks which stretch it returns for the
 * word a double-click landed on. Qt Test calls a slot once for each row built by the slot of the
 * same name plus _data. The first table compares the text that the returned run covers, the second
 * the run's own numbers when the word does not fit the text.
 */
#include <QtTest>

#include "models/bidi_text.h"

using namespace Qt::Literals::StringLiterals;

// The value a double-click selects and copies: the toolkit's word stops at a
// hyphen, a point or a space, so a password or a phone number copied that way
// works nowhere it is pasted.
class TestBidiText : public QObject {
    Q_OBJECT
private slots:
    void valueAround_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");       // what the toolkit selected (its first place in the text)
        QTest::addColumn<QString>("expected");   // the value selected instead
        // An isolate opens with U+2066 and closes with U+2069. Both marks stay out of the expected
        // values, while the U+200E inside an isolate is part of the value.
        const QString lri = u"\u2066"_s;
        const QString pdi = u"\u2069"_s;
        QTest::newRow("password alone") << u"Kv-48271"_s << u"48271"_s << u"Kv-48271"_s;
        QTest::newRow("password, its start") << u"Kv-48271"_s << u"Kv"_s << u"Kv-48271"_s;
        QTest::newRow("code in a sentence") << u"الصنف WH-RYD-1001، في المخزن"_s << u"RYD"_s << u"WH-RYD-1001"_s;
        QTest::newRow("amount in an isolate") << u"مصروف · "_s + lri + u"\u200E-320.5"_s + pdi << u"320"_s
                                             << u"\u200E-320.5"_s;
        QTest::newRow("phone with spaces in an isolate") << u"الهاتف "_s + lri + u"+966 50 123 4567"_s + pdi + u" للتواصل"_s
                                                        << u"123"_s << u"+966 50 123 4567"_s;
        QTest::newRow("phone with spaces, bare") << u"+966 50 123 4567"_s << u"50"_s << u"+966 50 123 4567"_s;
        QTest::newRow("grouped amount") << u"19,800.50"_s << u"800"_s << u"19,800.50"_s;
        // The last point ends the sentence and is dropped; the point and comma inside 1,250.5
        // stay.
        QTest::newRow("amount ends a sentence") << u"المبلغ 1,250.5."_s << u"250"_s << u"1,250.5"_s;
        QTest::newRow("code in brackets") << u"(PI-2026/07)"_s << u"2026"_s << u"PI-2026/07"_s;
        QTest::newRow("e-mail") << u"البريد: admin@korvane.test"_s << u"korvane"_s << u"admin@korvane.test"_s;
        QTest::newRow("a label's break helpers stay inside")
            << u"AB\u200BCD-1\u2060234"_s << u"CD"_s << u"AB\u200BCD-1\u2060234"_s;
        QTest::newRow("an Arabic word stays a word") << u"تم الحفظ، شكراً"_s << u"الحفظ"_s << u"الحفظ"_s;
        // Spaces join the digit groups of a phone number, but here a word stands between 5 and 10,
        // so the 5 stays alone.
        QTest::newRow("numbers apart are not joined") << u"من 5 إلى 10"_s << u"5"_s << u"5"_s;
        QTest::newRow("a number beside a word is not joined") << u"3 عمليات"_s << u"3"_s << u"3"_s;
        QTest::newRow("the isolate, not the line") << u"الرمز "_s + lri + u"A-1"_s + pdi + u"-x"_s << u"1"_s
                                                  << u"A-1"_s;
    }

    void valueAround()
    {
        QFETCH(QString, text);
        QFETCH(QString, word);
        QFETCH(QString, expected);
        const qsizetype at = text.indexOf(word);
        QVERIFY(at >= 0);
        const bidi_text::Run value = bidi_text::valueAround(text, {at, word.size()});
        QCOMPARE(text.mid(value.start, value.length), expected);
    }

    void valueAroundAWordOutsideTheText_data()
    {
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<qsizetype>("length");
        QTest::newRow("negative") << qsizetype(-1) << qsizetype(2);
        // The text has 6 characters and this run would end at 12, although its start is inside.
        QTest::newRow("past the end") << qsizetype(3) << qsizetype(9);
        QTest::newRow("empty") << qsizetype(1) << qsizetype(0);
    }

    void valueAroundAWordOutsideTheText()
    {
        QFETCH(qsizetype, start);
        QFETCH(qsizetype, length);
        const bidi_text::Run value = bidi_text::valueAround(u"Kv-482"_s, {start, length});
        // Both numbers must come back unchanged. Comparing the covered text would hide a change,
        // because mid() clamps to the text.
        QCOMPARE(value.start, start);
        QCOMPARE(value.length, length);
    }
};

QTEST_GUILESS_MAIN(TestBidiText)
#include "test_bidi_text.moc"
