/*
 * Tests product search in two layers. ProductChoices holds JSON rows, makes their labels and
 * returns the matches of a query as list indexes. ProductField is a line edit that suggests those
 * matches, remembers the chosen product and settles what its text becomes when editing ends. Most
 * tests use one generated catalogue whose ids start at 1 while its indexes start at 0, so
 * product(4) has id 5.
 */
#include <QAbstractItemView>
#include <QCompleter>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "typing.h"
#include "widget_rig.h"
#include "widgets/forms/product_field.h"

using namespace Qt::StringLiterals;

namespace {

Json product(int id, const QString &name, const QString &code, const Json &barcode = Json())
{
    Json row = {{"id", id}, {"name", name.toStdString()}, {"product_code", code.toStdString()}};
    // A row without a barcode lacks the key altogether instead of holding a null.
    if (!barcode.is_null())
        row["barcode"] = barcode;
    return row;
}

// 40 products: 30 named "زيت ..." and 10 "sugar ...", barcodes "AB<id>" on the sugars.
std::shared_ptr<const ProductChoices> catalogue()
{
    QList<Json> rows;
    // Product 7 alone has its barcode as a JSON number, while the sugars have strings, so both
    // kinds go through the search.
    for (int id = 1; id <= 30; ++id)
        rows << product(id, u"زيت زيتون %1"_s.arg(id), u"OL-%1"_s.arg(id), id == 7 ? Json(62810007) : Json());
    for (int id = 31; id <= 40; ++id)
        rows << product(id, u"Sugar %1"_s.arg(id), u"SG-%1"_s.arg(id), Json(u"AB%1x"_s.arg(id).toStdString()));
    return std::make_shared<const ProductChoices>(rows);
}

// Turns indexes into product ids, which keeps the expected values readable. The order is kept,
// since the tests compare it too.
QList<int> ids(const ProductChoices &choices, const QList<qsizetype> &indexes)
{
    QList<int> found;
    for (const qsizetype index : indexes)
        found << choices.product(index)["id"].get<int>();
    return found;
}

} // namespace

class TestProductField : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void labelJoinsNameAndCode_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("label");
        QTest::newRow("both") << QByteArray(R"({"name":"سكر","product_code":"SG-1"})") << u"سكر · SG-1"_s;
        QTest::newRow("numeric code") << QByteArray(R"({"name":"سكر","product_code":12})") << u"سكر · 12"_s;
        // The separator stays when a part is missing, and a row that is not even an object gives
        // the bare separator instead of an exception.
        QTest::newRow("no code") << QByteArray(R"({"name":"سكر"})") << u"سكر · "_s;
        QTest::newRow("nothing") << QByteArray(R"({})") << u" · "_s;
        QTest::newRow("not an object") << QByteArray(R"("x")") << u" · "_s;
    }

    void labelJoinsNameAndCode()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, label);
        QCOMPARE(ProductChoices::label(Json::parse(row.toStdString())), label);
    }

    void matchesInListOrder_data()
    {
        QTest::addColumn<QString>("query");
        // emptyCount limits the result only when nothing is left of the query after trimming.
        // Other queries have their own limit, which the test sets to 20.
        QTest::addColumn<int>("emptyCount");
        QTest::addColumn<bool>("foldBarcodes");
        QTest::addColumn<QList<int>>("expected");
        QList<int> first12, first20, olives20;
        for (int id = 1; id <= 12; ++id)
            first12 << id;
        for (int id = 1; id <= 20; ++id)
            first20 << id;
        olives20 = first20;
        QTest::newRow("empty query: the first 12") << u""_s << 12 << true << first12;
        QTest::newRow("blank query: the first 20 where 20 are asked") << u"   "_s << 20 << true << first20;
        QTest::newRow("30 matches give the first 20") << u"زيت"_s << 12 << true << olives20;
        // Trimming matters here: with its spaces the query would match no label. Trimmed, it is
        // found in the names numbered 2 and 20 to 29, but not in 12, where the digit 1 follows the
        // space.
        QTest::newRow("trimmed") << u"  زيتون 2 "_s << 12 << true << QList<int>{2, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
        QTest::newRow("capitals in the query match small letters") << u"SUGAR 3"_s << 12 << true
                                                                   << QList<int>{31, 32, 33, 34, 35, 36, 37, 38, 39};
        QTest::newRow("the code is part of the label") << u"sg-40"_s << 12 << true << QList<int>{40};
        // These digits appear in no label, only at the start of product 7's numeric barcode, so
        // the number must have been turned into text.
        QTest::newRow("a numeric barcode as text") << u"6281"_s << 12 << true << QList<int>{7};
        QTest::newRow("barcode folded: small query, capital barcode") << u"ab35"_s << 12 << true << QList<int>{35};
        QTest::newRow("barcode as sent when not folded") << u"ab35"_s << 12 << false << QList<int>{};
        // The query is put into small letters whether or not barcodes are folded. It becomes ab35
        // and misses the barcode AB35x, although it was typed in the same capitals.
        QTest::newRow("a capital query folds even then") << u"AB35"_s << 12 << false << QList<int>{};
        QTest::newRow("no match") << u"قمح"_s << 12 << true << QList<int>{};
    }

    void matchesInListOrder()
    {
        QFETCH(QString, query);
        QFETCH(int, emptyCount);
        QFETCH(bool, foldBarcodes);
        QFETCH(QList<int>, expected);
        const auto choices = catalogue();
        QCOMPARE(ids(*choices, choices->matches(query, emptyCount, 20, foldBarcodes)), expected);
    }

    void typingOpensTheSuggestionsAndKeepsTheText()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new ProductField(catalogue(), {}, &window);
        auto *other = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        test_support::typeText(field, u"sugar 4"_s);
        QTRY_VERIFY(field->popupOpen());
        // Only Sugar 40 has a 4 right after the space; the other sugars are 31 to 39.
        QCOMPARE(field->shownSuggestions(), QStringList{u"Sugar 40 · SG-40"_s});
        // Opening the popup is no end of editing: the typed text stays.
        QCOMPARE(field->text(), u"sugar 4"_s);
        // A single suggestion that fits is still no choice: the field has no product until one is
        // picked.
        QVERIFY(!field->hasProduct());
    }

    void pickIsNoEdit()
    {
        ProductField field(catalogue(), {});
        field.show();
        QSignalSpy edited(&field, &QLineEdit::textEdited);
        QList<Json> picked;
        connect(&field, &ProductField::picked, &field, [&picked](const Json &chosen) { picked << chosen; });
        field.setFocus();
        test_support::typeText(&field, u"زيتون 3"_s);
        QTRY_VERIFY(field.popupOpen());
        // Taken after the typing, so that a later rise could only come from the pick writing its
        // label into the field.
        const int edits = int(edited.size());
        // Rows count from 0. The query matches products 3 and 30, so row 1 is product 30.
        field.pickShown(1);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked[0]["id"], Json(30));
        QCOMPARE(field.product()["id"], Json(30));
        QCOMPARE(field.text(), u"زيت زيتون 30 · OL-30"_s);
        QCOMPARE(edited.size(), edits);
        QVERIFY(!field.popupOpen());
        // A row outside the list chooses nothing.
        field.pickShown(9);
        QCOMPARE(picked.size(), 1);
    }

    void editingEndsWithTheProductShown_data()
    {
        QTest::addColumn<bool>("withProduct");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the chosen product's label comes back") << true << u"زيت زيتون 5 · OL-5"_s;
        QTest::newRow("without a product the text empties") << false << u""_s;
    }

    void editingEndsWithTheProductShown()
    {
        QFETCH(bool, withProduct);
        QFETCH(QString, expected);
        const auto choices = catalogue();
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new ProductField(choices, {}, &window);
        // A second widget that can take the focus, needed to leave the field.
        auto *other = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (withProduct)
            field->setProduct(choices->product(4));
        field->setFocus();
        // The catalogue has its sugars in Latin letters, so this word matches nothing and no popup
        // stands between the field and the Enter key.
        test_support::typeText(field, u"سكر"_s);
        // Only the end is compared, because with a product set the typed word follows that
        // product's label.
        QVERIFY(field->text().endsWith(u"سكر"_s));
        // Enter ends the edit as leaving the field does.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), expected);
        QCOMPARE(field->hasProduct(), withProduct);

        // A text that opens the suggestions: leaving closes them and the label comes back.
        field->clear();
        test_support::typeText(field, u"ab3"_s);
        QTRY_VERIFY(field->popupOpen());
        // Keys go to the open popup, as they do for the user.
        QTest::keyClick(field->suggestionCompleter()->popup(), Qt::Key_Escape);
        QVERIFY(!field->popupOpen());
        // Escape closes the popup but does not end the edit, so the label must not be back yet.
        QCOMPARE(field->text(), u"ab3"_s);
        other->setFocus();
        QTRY_COMPARE(field->text(), expected);
    }

    void clearRuleDropsTheProductOnEveryEdit()
    {
        const auto choices = catalogue();
        // This rule differs from the default: the first edit drops the product instead of keeping
        // it to restore its label later.
        ProductField field(choices, {.emptySuggestions = 20, .editRule = ProductField::EditRule::clearProduct});
        field.show();
        QSignalSpy cleared(&field, &ProductField::productCleared);
        field.setProduct(choices->product(0));
        field.setFocus();
        test_support::typeText(&field, u"z"_s);
        QCOMPARE(cleared.size(), 1);
        QVERIFY(!field.hasProduct());
        test_support::typeText(&field, u"z"_s);
        // The second letter finds no product to drop, so the signal is not sent again.
        QCOMPARE(cleared.size(), 1);
        // The text typed stays: that rule never writes into the field.
        QCOMPARE(field.text(), u"زيت زيتون 1 · OL-1zz"_s);
        field.clear();
        // An empty text offers as many products as emptySuggestions says, here 20.
        QCOMPARE(field.suggestions().size(), 20);
    }

    void newChoicesKeepProductAndText()
    {
        const auto choices = catalogue();
        ProductField field(choices, {});
        field.setProduct(choices->product(2));
        // The new list does not contain product 3. The field must keep it all the same, so a
        // refreshed list cannot undo a choice already made.
        field.setChoices(std::make_shared<const ProductChoices>(QList<Json>{product(99, u"ملح"_s, u"SL"_s)}));
        QCOMPARE(field.product()["id"], Json(3));
        QCOMPARE(field.text(), u"زيت زيتون 3 · OL-3"_s);
        field.setText(QString());
        // Suggestions now come from the new list, whose single row has index 0.
        QCOMPARE(field.suggestions(), QList<qsizetype>{0});
        // A null list is allowed and means that there is nothing to suggest.
        field.setChoices(nullptr);
        QVERIFY(field.suggestions().isEmpty());
    }
};

QTEST_MAIN(TestProductField)
#include "test_product_field.moc"
