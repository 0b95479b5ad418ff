/*
 * Checks how table columns turn a JSON row into cell text and cell widgets. A column is built by a
 * factory for one key or a list of paths, then its functions are called with a row, with no table
 * involved. Rows are short JSON texts read through j(). Cells come back as raw pointers, so each
 * is put in a unique_ptr at once, and a null cell is a valid answer that means nothing is shown.
 */
#include <QtTest>

#include "json_text.h"
#include "widget_rig.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/tables/columns.h"

using namespace Qt::StringLiterals;
using test_support::j;

namespace {

// Lets a data row name its factory as text. A kind that matches none of the tests falls through to
// a date column, so a misspelt kind would be checked as a date.
ZvColumn make(const QString &kind, const QString &key)
{
    if (kind == u"text")
        return column::text(key, u"ع"_s);
    if (kind == u"code")
        return column::code(key, u"ع"_s);
    if (kind == u"number")
        return column::number(key, u"ع"_s);
    if (kind == u"money")
        return column::money(key, u"ع"_s);
    if (kind == u"qty")
        return column::qty(key, u"ع"_s);
    return column::date(key, u"ع"_s);
}

} // namespace

class TestColumns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void plainCells_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("numeric");
        // These two characters isolate a run as left-to-right, so a code or number keeps its order
        // inside Arabic text. Plain text cells don't get them, and neither does an empty date.
        const QString ltrOpen = u"\u2066"_s;
        const QString ltrClose = u"\u2069"_s;
        QTest::newRow("text") << u"text"_s << u"name"_s << QByteArray("{'name':'مخزن <b>1</b>'}")
                              << u"مخزن <b>1</b>"_s << false;
        QTest::newRow("text of a number") << u"text"_s << u"name"_s << QByteArray("{'name':12}") << u"12"_s << false;
        QTest::newRow("missing member is empty") << u"text"_s << u"name"_s << QByteArray("{}") << QString() << false;
        // An object with language members gives its Arabic text, even when another language comes
        // first.
        QTest::newRow("a translation shows its arabic")
            << u"text"_s << u"name"_s << QByteArray("{'name':{'en':'y','ar':'x'}}") << u"x"_s << false;
        QTest::newRow("an object is not shown as JSON")
            << u"text"_s << u"name"_s << QByteArray("{'name':{'t':'x'}}") << QString() << false;
        // A dot in the key steps into a nested object; the next row shows that a null on the way
        // gives an empty text, not an error.
        QTest::newRow("nested member") << u"text"_s << u"supplier.name"_s
                                       << QByteArray("{'supplier':{'name':'النور'}}") << u"النور"_s << false;
        QTest::newRow("nested through null") << u"text"_s << u"supplier.name"_s << QByteArray("{'supplier':null}")
                                             << QString() << false;
        QTest::newRow("code keeps its order") << u"code"_s << u"code"_s << QByteArray("{'code':'WH-01'}")
                                              << ltrOpen + u"WH-01"_s + ltrClose << false;
        // A number sent as text is still read as a number, so the trailing zero goes: 2.50 shows
        // as 2.5.
        QTest::newRow("number as text") << u"number"_s << u"n"_s << QByteArray("{'n':'2.50'}")
                                        << ltrOpen + u"2.5"_s + ltrClose << true;
        QTest::newRow("money as text") << u"money"_s << u"total"_s << QByteArray("{'total':'12500.5'}")
                                       << ltrOpen + u"12,500.5"_s + ltrClose << true;
        // A left-to-right mark stands before the minus, so the sign stays on the left of the
        // digits.
        QTest::newRow("negative money") << u"money"_s << u"total"_s << QByteArray("{'total':-320}")
                                        << ltrOpen + u"\u200E-320"_s + ltrClose << true;
        // Text that can't be read as an amount shows as 0, not as a blank cell.
        QTest::newRow("unreadable money is 0") << u"money"_s << u"total"_s << QByteArray("{'total':'abc'}")
                                               << ltrOpen + u"0"_s + ltrClose << true;
        // A quantity is rounded to six decimals: 0.1234567 becomes 0.123457.
        QTest::newRow("qty") << u"qty"_s << u"q"_s << QByteArray("{'q':0.1234567}") << ltrOpen + u"0.123457"_s + ltrClose
                             << true;
        // Only the date part is kept. Dates and codes are isolated like numbers but don't count as
        // numeric columns.
        QTest::newRow("date of a date-time") << u"date"_s << u"at"_s << QByteArray("{'at':'2024-05-01T10:20:30Z'}")
                                             << ltrOpen + u"2024-05-01"_s + ltrClose << false;
        QTest::newRow("no date") << u"date"_s << u"at"_s << QByteArray("{'at':null}") << QString() << false;
    }

    void plainCells()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QByteArray, row);
        QFETCH(QString, expected);
        QFETCH(bool, numeric);
        const ZvColumn column = make(kind, key);
        QCOMPARE(column.label, u"ع"_s);
        QCOMPARE(column.numeric, numeric);
        // Both members are functions that may be unset, so they are checked before they are
        // called.
        QVERIFY(column.text);
        QVERIFY(column.cell);
        const Json data = j(row.constData());
        QCOMPARE(column.text(data), expected);
        // The widget cell shows the same text, as plain text.
        std::unique_ptr<QWidget> cell(column.cell(data));
        // The cast gives null for any other widget type, and the next check then fails instead of
        // reading a wrong object.
        auto *label = qobject_cast<ElidedLabel *>(cell.get());
        QVERIFY(label);
        QCOMPARE(label->text(), expected);
    }

    void chips_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("tone");
        QTest::newRow("known status") << QByteArray("{'status':'paid'}") << u"مدفوعة"_s << int(Tone::positive);
        QTest::newRow("unknown status as sent, neutral") << QByteArray("{'status':'on_hold'}") << u"on_hold"_s
                                                         << int(Tone::neutral);
        // The status is compared as text, so the number 2 finds the label stored under "2".
        QTest::newRow("number status as text") << QByteArray("{'status':2}") << u"ملغاة"_s << int(Tone::critical);
        // A tone of -1 stands for no cell at all; the tone travels as an int to leave room for it.
        QTest::newRow("no status: empty cell") << QByteArray("{}") << QString() << -1;
    }

    void chips()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, label);
        QFETCH(int, tone);
        const ZvColumn column = column::chip(u"status"_s, u"الحالة"_s,
                                             {{u"paid"_s, u"مدفوعة"_s, Tone::positive},
                                              {u"2"_s, u"ملغاة"_s, Tone::critical}});
        // A chip column has no text function, so code that reads a column's text must test for it
        // first.
        QVERIFY(!column.text);
        std::unique_ptr<QWidget> cell(column.cell(j(row.constData())));
        // With no status there is no chip to inspect, so the slot ends here.
        if (tone < 0) {
            QVERIFY(!cell);
            return;
        }
        auto *chip = qobject_cast<StatusChip *>(cell.get());
        QVERIFY(chip);
        QCOMPARE(chip->label(), label);
        QCOMPARE(int(chip->tone()), tone);
    }

    // The first path that is there and not null gives the cell; none gives the
    // absent text.
    void fallbackPaths_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first path") << QByteArray("{'product_name':'قلم','product':{'name':'ممحاة'}}") << u"قلم"_s;
        QTest::newRow("null falls back") << QByteArray("{'product_name':null,'product':{'name':'ممحاة'}}")
                                         << u"ممحاة"_s;
        QTest::newRow("missing falls back") << QByteArray("{'product':{'name':'ممحاة'}}") << u"ممحاة"_s;
        // An empty text counts as present and stops the search; only null or a missing member
        // moves on to the next path.
        QTest::newRow("an empty text is there") << QByteArray("{'product_name':'','product':{'name':'ممحاة'}}")
                                                << QString();
        QTest::newRow("a number as text") << QByteArray("{'product_name':42}") << u"42"_s;
        QTest::newRow("none: the absent text") << QByteArray("{'product':null}") << u"—"_s;
        // An array has no members, so neither path is found and the absent text is shown.
        QTest::newRow("a row that is no object") << QByteArray("[1,2]") << u"—"_s;
        QTest::newRow("markup stays text") << QByteArray("{'product_name':'<b>x</b>'}") << u"<b>x</b>"_s;
    }

    void fallbackPaths()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, expected);
        const Json data = j(row.constData());
        const QStringList paths{u"product_name"_s, u"product.name"_s};
        const ZvColumn plain = column::firstOf(paths, u"اسم المنتج"_s, 3, u"—"_s);
        QCOMPARE(plain.flex, 3);
        QCOMPARE(plain.text(data), expected);
        // The strong variant must choose the same text; it is read from the widget, while the
        // plain one is read from its text function.
        const ZvColumn strong = column::strongFirstOf(paths, u"اسم المنتج"_s, 3, u"—"_s);
        std::unique_ptr<QWidget> cell(strong.cell(data));
        auto *label = qobject_cast<ElidedLabel *>(cell.get());
        QVERIFY(label);
        QCOMPARE(label->text(), expected);
    }

    void flagChips_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("withOff");
        QTest::addColumn<QString>("label");   // empty: no chip
        QTest::newRow("true") << QByteArray("{'is_gift':true}") << false << u"هدية"_s;
        QTest::newRow("one") << QByteArray("{'is_gift':1}") << false << u"هدية"_s;
        QTest::newRow("text one") << QByteArray("{'is_gift':'1'}") << false << u"هدية"_s;
        // True, 1 and the text "1" set the flag; the word "true" sent as text does not.
        QTest::newRow("text true is not set") << QByteArray("{'is_gift':'true'}") << false << QString();
        QTest::newRow("false, no off chip") << QByteArray("{'is_gift':false}") << false << QString();
        // When an off label is given, a missing flag gets the off chip just as 0 does; without one
        // the cell has no chip.
        QTest::newRow("missing, off chip") << QByteArray("{}") << true << u"متوقف"_s;
        QTest::newRow("zero, off chip") << QByteArray("{'is_gift':0}") << true << u"متوقف"_s;
    }

    void flagChips()
    {
        QFETCH(QByteArray, row);
        QFETCH(bool, withOff);
        QFETCH(QString, label);
        const column::StatusLabel on{u"1"_s, u"هدية"_s, Tone::positive};
        // Having no off label is a case of its own, passed as an empty optional and not as a label
        // with no text.
        const std::optional<column::StatusLabel> off =
            withOff ? std::optional(column::StatusLabel{u"0"_s, u"متوقف"_s, Tone::neutral}) : std::nullopt;
        const ZvColumn column = column::flagChip(u"is_gift"_s, u"هدية"_s, on, off);
        std::unique_ptr<QWidget> cell(column.cell(j(row.constData())));
        auto *chip = qobject_cast<StatusChip *>(cell.get());
        // A missing chip reads as an empty label, so one comparison covers both outcomes.
        QCOMPARE(chip ? chip->label() : QString(), label);
        if (chip)
            QCOMPARE(chip->tone(), label == u"هدية" ? Tone::positive : Tone::neutral);
    }
};

QTEST_MAIN(TestColumns)
#include "test_columns.moc"
