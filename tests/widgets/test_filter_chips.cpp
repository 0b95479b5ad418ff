/*
 * Checks a row of filter chips through clicks, the toggled signal and the ticked set. A small list
 * of days supplies the choices; tests press chips by key or replace the whole set with setTicked,
 * then compare the keys read back. Keys come back in the order of the chips, not of the presses.
 */
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "widgets/controls/filter_chips.h"

using namespace Qt::StringLiterals;

namespace {

QList<FilterChips::Choice> days()
{
    return {{u"0"_s, u"الأحد"_s}, {u"1"_s, u"الاثنين"_s}, {u"2"_s, u"الثلاثاء"_s}, {u"6"_s, u"السبت"_s}};
}

} // namespace

class TestFilterChips : public QObject {
    Q_OBJECT
private slots:
    void tickedKeysFollowTheChipsOrder_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("ticked");
        QTest::newRow("picked backwards") << QStringList{u"6"_s, u"1"_s, u"0"_s} << QStringList{u"0"_s, u"1"_s, u"6"_s};
        QTest::newRow("a second press clears") << QStringList{u"2"_s, u"0"_s, u"2"_s} << QStringList{u"0"_s};
        QTest::newRow("all cleared again") << QStringList{u"1"_s, u"1"_s} << QStringList{};
    }

    void tickedKeysFollowTheChipsOrder()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, ticked);
        FilterChips chips(days());
        chips.show();
        QSignalSpy toggled(&chips, &FilterChips::toggled);
        for (const QString &key : clicks)
            chips.button(key)->click();
        QCOMPARE(chips.ticked().values(), ticked);
        QCOMPARE(toggled.size(), clicks.size());
        // The signal carries the key and its new state: after 2, 0, 2 the last one is 2 with
        // false.
        QCOMPARE(toggled.last()[0].toString(), clicks.last());
        QCOMPARE(toggled.last()[1].toBool(), ticked.contains(clicks.last()));
    }

    void setTickedIsQuietAndIgnoresUnknownKeys()
    {
        FilterChips chips(days(), {u"2"_s});
        QVERIFY(chips.isTicked(u"2"_s));
        QSignalSpy toggled(&chips, &FilterChips::toggled);
        // The set replaces 2 rather than adding to it, drops 9 for lack of a chip and emits no
        // signal.
        chips.setTicked({u"6"_s, u"9"_s, u"0"_s});
        QCOMPARE(chips.ticked().values(), (QStringList{u"0"_s, u"6"_s}));
        QVERIFY(!chips.isTicked(u"2"_s));
        QVERIFY(!chips.isTicked(u"9"_s));
        QVERIFY(!chips.button(u"9"_s));
        QCOMPARE(toggled.size(), 0);
    }
};

QTEST_MAIN(TestFilterChips)
#include "test_filter_chips.moc"
