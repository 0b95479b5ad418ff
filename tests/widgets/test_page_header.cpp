/*
 * Checks where a page header puts its title, subtitle and action buttons in a right-to-left
 * layout, with the title at the right edge and the actions at the left. The tests give the header
 * the height that heightForWidth() returns for their width and then read the geometry of its
 * parts.
 */
#include <QtTest>

#include "widget_rig.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/frames/page_header.h"

using namespace Qt::StringLiterals;

namespace {

// No parent is passed to the buttons; the header they are handed to takes them over.
QList<QWidget *> someActions(int count)
{
    QList<QWidget *> actions;
    for (int i = 0; i < count; ++i)
        actions << buttons::outlined(u"إجراء رقم "_s + QString::number(i + 1));
    return actions;
}

} // namespace

class TestPageHeader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void titleAndSubtitle()
    {
        // The tags in the title must come back from text() unchanged.
        PageHeader header(u"<b>الموردون</b>"_s, u"كل الموردين"_s);
        header.resize(800, header.heightForWidth(800));
        header.show();
        QCOMPARE(header.titleLabel()->text(), u"<b>الموردون</b>"_s);
        QCOMPARE(header.titleLabel()->textStyle().size, 22.0);
        QVERIFY(header.subtitleLabel()->isVisible());
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge
        // and 4 is the gap below it.
        QCOMPARE(header.subtitleLabel()->y(), header.titleLabel()->geometry().bottom() + 1 + 4);
        header.setSubtitle(QString());
        QVERIFY(!header.subtitleLabel()->isVisible());
        QVERIFY(!header.actionGroup()->isVisible());
        // 24 at the start, end and top.
        QCOMPARE(header.titleLabel()->y(), 24);
        // right() is inclusive as well: 800 - 24 - 1 = 775.
        QCOMPARE(header.titleLabel()->geometry().right(), 800 - 24 - 1);
    }

    void actionsSitAtTheEndSide()
    {
        PageHeader header(u"المنتجات"_s, {}, someActions(2));
        header.resize(1000, header.heightForWidth(1000));
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        const QRect group = header.actionGroup()->geometry();
        QCOMPARE(group.left(), 24);
        QVERIFY(group.right() < header.titleLabel()->geometry().left());
        // Both fit on one row.
        QCOMPARE(header.actions().at(0)->y(), header.actions().at(1)->y());
        // The first action is nearest the title.
        QVERIFY(header.actions().at(0)->x() > header.actions().at(1)->x());
    }

    void aNarrowHeaderWrapsItsActions()
    {
        PageHeader header(u"المنتجات"_s, {}, someActions(6));
        const int width = 520;
        header.resize(width, header.heightForWidth(width));
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        const QRect group = header.actionGroup()->geometry();
        // At width 520 the space between the two margins of 24 is 472, and the actions may take
        // three quarters of it, 354.
        QVERIFY(group.width() <= (width - 48) * 3 / 4);
        QVERIFY(group.height() > 2 * 44);
        QCOMPARE(header.height(), header.heightForWidth(width));
        QVERIFY(header.heightForWidth(width) > header.heightForWidth(1600));
        // An action's geometry is relative to the group, so it is moved by the group's corner
        // before being compared in the header's coordinates.
        for (QWidget *action : header.actions())
            QVERIFY(group.contains(action->geometry().translated(group.topLeft())));
    }

    void replacedActionsAreDeletedLater()
    {
        PageHeader header(u"المنتجات"_s, {}, someActions(2));
        QPointer<QWidget> old = header.actions().constFirst();
        header.setActions(someActions(1));
        QCOMPARE(header.actions().size(), 1);
        // The old button must survive setActions() itself and go only from the event loop, so an
        // action can replace the actions from its own click handler.
        QVERIFY(old);
        QTRY_VERIFY(!old);
    }
};

QTEST_MAIN(TestPageHeader)
#include "test_page_header.moc"
