/*
 * Tests a pager with a previous and a next button and a text giving the page and the page count. A
 * click passes the wanted page number to the callback, while the page shown stays as it is until
 * setPage() is called. Page numbers start at 1.
 */
#include <QtTest>

#include "widget_rig.h"
#include "widgets/tables/pager.h"

using namespace Qt::StringLiterals;

class TestPager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void onePageOrFewerShowsNothing_data()
    {
        QTest::addColumn<int>("pages");
        QTest::newRow("one") << 1;
        QTest::newRow("none") << 0;
        QTest::newRow("negative") << -3;
    }

    void onePageOrFewerShowsNothing()
    {
        QFETCH(int, pages);
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *pager = new Pager(1, pages, {});
        column->addWidget(pager);
        host.show();
        // isVisibleTo() asks whether the pager hides itself within its host, so the answer does
        // not depend on the host being on screen yet.
        QVERIFY(!pager->isVisibleTo(&host));
        // Visibility is worked out again on each setPage(): two pages bring the pager back, and
        // the old count hides it again.
        pager->setPage(1, 2);
        QVERIFY(pager->isVisibleTo(&host));
        pager->setPage(1, pages);
        QVERIFY(!pager->isVisibleTo(&host));
    }

    void buttonsFollowThePage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::addColumn<QString>("text");
        QTest::newRow("first of three") << 1 << 3 << false << true << u"صفحة 1 من 3"_s;
        QTest::newRow("middle") << 2 << 5 << true << true << u"صفحة 2 من 5"_s;
        QTest::newRow("last of three") << 3 << 3 << true << false << u"صفحة 3 من 3"_s;
    }

    void buttonsFollowThePage()
    {
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        QFETCH(QString, text);
        Pager pager(page, pages, {});
        QCOMPARE(pager.previousButton()->isEnabled(), previous);
        QCOMPARE(pager.nextButton()->isEnabled(), next);
        QCOMPARE(pager.text(), text);
        QCOMPARE(pager.previousButton()->toolTip(), u"السابق"_s);
        QCOMPARE(pager.nextButton()->toolTip(), u"التالي"_s);
    }

    void asksForTheNeighbourWithoutChangingThePage()
    {
        // Declared before the pager because the callback writes into it by reference.
        QList<int> asked;
        Pager pager(2, 5, [&](int page) { asked << page; });
        pager.resize(400, 80);
        pager.show();
        QTest::mouseClick(pager.nextButton(), Qt::LeftButton);
        QTest::mouseClick(pager.previousButton(), Qt::LeftButton);
        // From page 2, next asks for 3 and previous for 1. Had the first click moved the pager to
        // 3, the second would have asked for 2.
        QCOMPARE(asked, (QList<int>{3, 1}));
        QCOMPARE(pager.page(), 2);
        QCOMPARE(pager.text(), u"صفحة 2 من 5"_s);
    }

    void previousFromPastTheLastGoesToTheLast()
    {
        QList<int> asked;
        // A pager can stand past the end, for example when the list has shrunk. Here 7 - 1 = 6
        // does not exist either, so previous asks for 3, the last page there is.
        Pager pager(7, 3, [&](int page) { asked << page; });
        pager.resize(400, 80);
        pager.show();
        QVERIFY(!pager.nextButton()->isEnabled());
        QTest::mouseClick(pager.previousButton(), Qt::LeftButton);
        QCOMPARE(asked, QList<int>{3});
    }

    void previousLiesOnTheStartSide()
    {
        Pager pager(2, 5, {});
        pager.resize(400, 80);
        pager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pager));
        // In a right-to-left layout the start side is the right, so previous has the larger x.
        QVERIFY(pager.previousButton()->x() > pager.nextButton()->x());
    }
};

QTEST_MAIN(TestPager)
#include "test_pager.moc"
