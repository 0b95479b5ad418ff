/*
 * Checks the small helpers that turn loosely typed JSON into labels, tones and numbers for the
 * analytics screens, and the year and month pickers built on a combo box. Most tests are tables: a
 * row holds JSON as text, j() parses it, and the result is compared with the expected label or
 * list. The picker tests pass in a fixed date or value and look at the entries, the shown text,
 * the callback and the wheel. Nothing is shared between the tests; each builds what it needs.
 */
#include <QtTest>

#include <QApplication>
#include <QLineEdit>
#include <QWheelEvent>

#include "json_text.h"
#include "models/dashboard_data.h"
#include "screens/analytics/kit/kit.h"
#include "screens/analytics/kit/pickers.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace analytics;

// Lets Tone be a column of a test table.
Q_DECLARE_METATYPE(Tone)

namespace {

// Reads the data behind the entries, not their text. An entry without a number would appear as 0,
// the same value that stands for all months.
QList<int> entryValues(const QComboBox &box)
{
    QList<int> values;
    for (int i = 0; i < box.count(); ++i)
        values << box.itemData(i).toInt();
    return values;
}

QStringList entryTexts(const QComboBox &box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    return texts;
}

} // namespace

class TestKit : public QObject {
    Q_OBJECT
private slots:
    // Known codes get their Arabic label, while unknown text, numbers and booleans are shown as
    // they are. Null, lists and objects without a translation become a dash.
    void paymentLabels_data()
    {
        QTest::addColumn<QString>("value");   // JSON text
        QTest::addColumn<QString>("label");
        QTest::newRow("cash") << u"'cash'"_s << u"نقدي"_s;
        QTest::newRow("credit") << u"'credit'"_s << u"آجل"_s;
        QTest::newRow("debt") << u"'debt'"_s << u"مديونية"_s;
        QTest::newRow("transfer") << u"'transfer'"_s << u"تحويل"_s;
        QTest::newRow("check") << u"'check'"_s << u"شيك"_s;
        QTest::newRow("null") << u"null"_s << u"—"_s;
        QTest::newRow("the text null") << u"'null'"_s << u"—"_s;
        // The case counts: 'Cash' is not the code 'cash', so it is kept as unknown text.
        QTest::newRow("compared exactly") << u"'Cash'"_s << u"Cash"_s;
        QTest::newRow("unknown kept") << u"'bank'"_s << u"bank"_s;
        QTest::newRow("integer") << u"2"_s << u"2"_s;
        QTest::newRow("real") << u"2.5"_s << u"2.5"_s;
        QTest::newRow("boolean") << u"true"_s << u"true"_s;
        QTest::newRow("markup stays text") << u"'<b>x</b>'"_s << u"<b>x</b>"_s;
        // An object with language keys counts as translated text and gives its Arabic entry; the
        // object in the next row has no such key.
        QTest::newRow("translated") << u"{'en':'Bank','ar':'بنك'}"_s << u"بنك"_s;
        QTest::newRow("an object of data") << u"{'t':'bank'}"_s << u"—"_s;
        QTest::newRow("a list") << u"['bank']"_s << u"—"_s;
    }

    void paymentLabels()
    {
        QFETCH(QString, value);
        QFETCH(QString, label);
        // The byte array from toUtf8() is a temporary that lives until the end of the full
        // expression, so the pointer is valid while j() reads it.
        QCOMPARE(kit::paymentLabel(j(value.toUtf8().constData())), label);
    }

    // Unlike a payment label, an unknown status is not shown as it stands: it becomes a dash with
    // a neutral tone. Label and tone are checked on the same value, so they cannot drift apart.
    void visitOutcomes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label");
        QTest::addColumn<Tone>("tone");
        QTest::newRow("sold") << u"'positive'"_s << u"تم البيع"_s << Tone::positive;
        QTest::newRow("not needed") << u"'negative'"_s << u"لا يحتاج"_s << Tone::critical;
        QTest::newRow("shop closed") << u"'closed'"_s << u"المحل مغلق"_s << Tone::pending;
        QTest::newRow("absent") << u"null"_s << u"—"_s << Tone::neutral;
        QTest::newRow("unknown") << u"'visited'"_s << u"—"_s << Tone::neutral;
        QTest::newRow("other case") << u"'Positive'"_s << u"—"_s << Tone::neutral;
        QTest::newRow("number") << u"1"_s << u"—"_s << Tone::neutral;
    }

    void visitOutcomes()
    {
        QFETCH(QString, value);
        QFETCH(QString, label);
        QFETCH(Tone, tone);
        const Json read = j(value.toUtf8().constData());
        QCOMPARE(kit::visitStatusLabel(read), label);
        QCOMPARE(kit::visitTone(read), tone);
    }

    // An item that is no number becomes 0 and is not dropped, so the others keep their position
    // beside the chart's labels. A value that is no list gives an empty list.
    void numbers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<double>>("numbers");
        QTest::newRow("mixed items") << u"['1.5', 2, 'x', null]"_s << QList<double>{1.5, 2, 0, 0};
        QTest::newRow("map") << u"{'a': 1}"_s << QList<double>{};
        QTest::newRow("string") << u"'1,2,3'"_s << QList<double>{};
        QTest::newRow("null") << u"null"_s << QList<double>{};
        QTest::newRow("empty list") << u"[]"_s << QList<double>{};
        // Spaces around the text, a sign and an exponent are accepted: '-2.5e1' is -25.
        QTest::newRow("padded and signed text") << u"[' 7 ', '-2.5e1', '+3']"_s << QList<double>{7, -25, 3};
        QTest::newRow("grouped text is no number") << u"['1,000']"_s << QList<double>{0};
        QTest::newRow("flags and containers") << u"[true, [1], {'v': 1}]"_s << QList<double>{0, 0, 0};
        QTest::newRow("huge values") << u"[1e300, -1e300]"_s << QList<double>{1e300, -1e300};
        // 1e400 is more than a double can hold. Like 'nan' and 'inf' it becomes 0, so the list
        // holds finite values only.
        QTest::newRow("text beyond doubles") << u"['1e400', 'nan', 'inf']"_s << QList<double>{0, 0, 0};
    }

    void numbers()
    {
        QFETCH(QString, value);
        QFETCH(QList<double>, numbers);
        QCOMPARE(kit::numbers(j(value.toUtf8().constData())), numbers);
    }

    void manyNumbersKeepTheirOrder()
    {
        Json list = Json::array();
        // Even numbers are stored as text and odd ones as numbers, so 9998 below is read from text
        // and 9999 from a number.
        for (int i = 0; i < 10000; ++i)
            list.push_back(i % 2 ? Json(i) : Json(std::to_string(i)));
        const QList<double> read = kit::numbers(list);
        QCOMPARE(read.size(), 10000);
        QCOMPARE(read.first(), 0.0);
        QCOMPARE(read[9998], 9998.0);
        QCOMPARE(read.last(), 9999.0);
    }

    // The list runs from this year down to five years before it: 2026 to 2021. The first and the
    // last day of a year are used because a shift by one day would show there.
    void yearsEndWithThisYear_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QList<int>>("years");
        QTest::newRow("january") << QDate(2026, 1, 1) << QList<int>{2026, 2025, 2024, 2023, 2022, 2021};
        QTest::newRow("new year's eve") << QDate(2025, 12, 31) << QList<int>{2025, 2024, 2023, 2022, 2021, 2020};
    }

    void yearsEndWithThisYear()
    {
        QFETCH(QDate, today);
        QFETCH(QList<int>, years);
        QCOMPARE(kit::years(today), years);
        // The picker must offer the same list as kit::years. The empty braces are the callback,
        // which this test does not need.
        const YearPicker picker(today.year(), {}, u"yearly-year"_s, today);
        QCOMPARE(entryValues(picker), years);
        QCOMPARE(picker.currentText(), QString::number(today.year()));
        QCOMPARE(picker.objectName(), u"yearly-year"_s);
    }

    void yearPickerShowsAYearItDoesNotOffer()
    {
        // A page opened in December and still open in January keeps its pick.
        const YearPicker picker(2019, {}, u"y"_s, QDate(2026, 1, 2));
        QCOMPARE(picker.currentText(), u"2019"_s);
        QCOMPARE(picker.value(), 2019);
    }

    // The entry for all months has the value 0 and comes before January, which makes 13 entries
    // instead of 12.
    void monthPickerEntries_data()
    {
        QTest::addColumn<bool>("allMonths");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("entries");
        QTest::newRow("january") << false << 1 << u"يناير"_s << 12;
        QTest::newRow("december") << false << 12 << u"ديسمبر"_s << 12;
        QTest::newRow("all months") << true << 0 << u"جميع الأشهر"_s << 13;
        QTest::newRow("march after all months") << true << 3 << u"مارس"_s << 13;
    }

    void monthPickerEntries()
    {
        QFETCH(bool, allMonths);
        QFETCH(int, value);
        QFETCH(QString, shown);
        QFETCH(int, entries);
        const MonthPicker picker(value, {}, u"stats-month"_s, allMonths);
        QCOMPARE(picker.count(), entries);
        QCOMPARE(picker.currentText(), shown);
        // One list of names: the dashboard's month labels and the pickers' entries.
        QStringList names = entryTexts(picker);
        // With the first entry taken off, the rest must equal the dashboard's names. Index 2 is
        // then March, the month of 2025-03.
        if (allMonths)
            QCOMPARE(names.takeFirst(), u"جميع الأشهر"_s);
        QCOMPARE(names, dashboard_data::monthNames());
        QCOMPARE(dashboard_data::arabicMonth(u"2025-03"_s), names[2]);
    }

    void pickingCallsBackWithTheValue()
    {
        QList<int> picked;
        MonthPicker picker(0, [&picked](int value) { picked << value; }, u"m"_s, true);
        // The signal is emitted without changing the current entry, so the 3 in the callback has
        // to come from the signal's index. The call is direct, and no event loop is needed.
        picker.activated(picker.findData(3));
        picker.activated(picker.findData(0));
        QCOMPARE(picked, (QList<int>{3, 0}));
        QCOMPARE(picker.value(), 0);
    }

    void wheelChangesOnlyAFocusedPicker_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("changes");
        QTest::newRow("unfocused") << false << false;
        QTest::newRow("focused") << true << true;
    }

    void wheelChangesOnlyAFocusedPicker()
    {
        QFETCH(bool, focused);
        QFETCH(bool, changes);
        QWidget window;
        // Takes the focus in the unfocused row, so that the picker surely does not have it.
        auto *other = new QLineEdit(&window);
        auto *picker = new YearPicker(2026, {}, u"y"_s, QDate(2026, 5, 1), &window);
        picker->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        (focused ? static_cast<QWidget *>(picker) : other)->setFocus();
        // Focus depends on the window becoming active, which may take a few turns of the event
        // loop, so this polls.
        QTRY_COMPARE(picker->hasFocus(), focused);
        const QPoint at = picker->rect().center();
        // An angle of -120 is one notch down. The picker starts at index 0, its newest year, so
        // only a turn downwards can change it: from 2026 to 2025.
        QWheelEvent wheel(at, picker->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(picker, &wheel);
        QCOMPARE(picker->currentIndex() != 0, changes);
    }
};

// Creates the QApplication that the widgets need before it runs the tests.
QTEST_MAIN(TestKit)
#include "test_kit.moc"
