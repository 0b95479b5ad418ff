/*
 * Checks a keyed store of cell texts and the numeric line editor bound to one of its keys. The
 * store is first tried alone, for key order and stored text; then an editor fills itself from the
 * store and writes accepted typing back.
 */
#include <QLineEdit>
#include <QtTest>

#include "typing.h"
#include "widgets/tables/editable_cells.h"

using namespace Qt::StringLiterals;

class TestEditableCells : public QObject {
    Q_OBJECT
private slots:
    void keysKeepTheirFirstOrderAndText()
    {
        EditableTexts texts;
        texts.add(u"3"_s, u"5"_s);
        texts.add(u"1"_s, QString());
        // Adding a key again changes neither its place nor its text: "3" stays first with "5", not
        // "9".
        texts.add(u"3"_s, u"9"_s);
        QCOMPARE(texts.keys(), (QStringList{u"3"_s, u"1"_s}));
        QCOMPARE(texts.text(u"3"_s), u"5"_s);
        // Setting an unknown key appends it.
        texts.setText(u"7"_s, u"2"_s);
        QCOMPARE(texts.keys(), (QStringList{u"3"_s, u"1"_s, u"7"_s}));
    }

    void editorWritesBackAndOutlivesNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("digits and a point") << u"12.5"_s << u"512.5"_s;
        // Refused characters are dropped singly: "5" plus "a,1" gives "51".
        QTest::newRow("letters and commas refused") << u"a,1"_s << u"51"_s;
    }

    void editorWritesBackAndOutlivesNothing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        EditableTexts texts;
        texts.add(u"k"_s, u"5"_s);
        {
            std::unique_ptr<QLineEdit> edit(editable_cells::numericEditor(texts, u"k"_s));
            QCOMPARE(edit->text(), u"5"_s);
            edit->setCursorPosition(1);
            test_support::typeText(edit.get(), typed);
        }
        // Read after the editor is destroyed.
        QCOMPARE(texts.text(u"k"_s), kept);
        // A new editor of the same key, as a rebuilt table makes, shows what was typed.
        std::unique_ptr<QLineEdit> again(editable_cells::numericEditor(texts, u"k"_s));
        QCOMPARE(again->text(), kept);
    }
};

QTEST_MAIN(TestEditableCells)
#include "test_editable_cells.moc"
