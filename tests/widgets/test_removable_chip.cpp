// A chip of a list the user built: a plain caption and a close button.
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include "widget_rig.h"
#include "widgets/controls/removable_chip.h"

using namespace Qt::StringLiterals;

// Shows that the chip announces a wish to be removed and leaves the removal to its owner: after
// the click it still exists and keeps its caption.
class TestRemovableChip : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void closeAsksToBeRemoved()
    {
        RemovableChip chip(u"فاتورة.png"_s);
        QSignalSpy removed(&chip, &RemovableChip::removeRequested);
        chip.closeButton()->click();
        QCOMPARE(removed.size(), 1);
        QCOMPARE(chip.caption(), u"فاتورة.png"_s);
        QCOMPARE(chip.closeButton()->toolTip(), QString::fromUtf16(RemovableChip::removeLabel));
    }

    void longCaptionsStayNarrow()
    {
        // 300 letters force the caption to be shortened on screen, while caption() must still
        // return the whole text, with the markup signs as plain characters. The width check leaves
        // 60 pixels beyond the caption's limit.
        RemovableChip chip(QString(300, u'ب') + u"<b>.pdf</b>"_s);
        QVERIFY(chip.sizeHint().width() <= RemovableChip::maxCaptionWidth + 60);
        QVERIFY(chip.sizeHint().height() < 40);
        QCOMPARE(chip.caption(), QString(300, u'ب') + u"<b>.pdf</b>"_s);
    }
};

QTEST_MAIN(TestRemovableChip)
#include "test_removable_chip.moc"
