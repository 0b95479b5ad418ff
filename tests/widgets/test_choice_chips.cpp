/*
 * Presses and relabels a row of chips, checking that the selected key, the checked button and the
 * reported signal agree. Chips are addressed by key, so a label can change without touching the
 * selection.
 */
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "widgets/controls/choice_chips.h"

using namespace Qt::StringLiterals;

class TestChoiceChips : public QObject {
    Q_OBJECT
private slots:
    void oneSelectedAndEveryPressReported()
    {
        ChoiceChips chips({{QString(), u"الكل"_s}, {u"new"_s, u"جديدة"_s}, {u"ready"_s, u"جاهزة"_s}});
        chips.show();
        // No selection is given, so the empty key is selected, which is the first chip's own key.
        QCOMPARE(chips.selected(), QString());
        QVERIFY(chips.buttons()[0]->isChecked());
        QSignalSpy chosen(&chips, &ChoiceChips::chosen);
        chips.button(u"ready"_s)->click();
        QCOMPARE(chips.selected(), u"ready"_s);
        QVERIFY(chips.button(u"ready"_s)->isChecked());
        QVERIFY(!chips.buttons()[0]->isChecked());
        // Pressed again: still selected, and reported.
        chips.button(u"ready"_s)->click();
        QVERIFY(chips.button(u"ready"_s)->isChecked());
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen[1][0].toString(), u"ready"_s);
    }

    void labelsChangeInPlace()
    {
        ChoiceChips chips({{u"new"_s, u"جديدة"_s}, {u"ready"_s, u"جاهزة"_s}}, u"new"_s);
        QPushButton *before = chips.button(u"new"_s);
        chips.setLabel(u"new"_s, u"جديدة (4)"_s);
        // An unknown key is ignored; the existing buttons stay as they are.
        chips.setLabel(u"gone"_s, u"x"_s);
        QCOMPARE(chips.button(u"new"_s), before);
        QCOMPARE(before->text(), u"جديدة (4)"_s);
        QVERIFY(before->isChecked());
        // Selecting an unknown key clears the selection: the key reads empty and the old chip is
        // released.
        chips.setSelected(u"unknown"_s);
        QCOMPARE(chips.selected(), QString());
        QVERIFY(!before->isChecked());
    }
};

QTEST_MAIN(TestChoiceChips)
#include "test_choice_chips.moc"
