#include <QtTest>

#include "models/json_read.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/widgets.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;

namespace {

ZvColumn textColumn(const char *key, const QString &label, int flex = 1, bool numeric = false)
{
    return {.label = label,
            .cell = [key](const Json &row) -> QWidget * { return widgets::cellText(JsonRead::str(row, key)); },
            .flex = flex,
            .numeric = numeric};
}

QRect inTable(QWidget *widget, ZvTable *table)
{
    return QRect(widget->mapTo(table, QPoint(0, 0)), widget->size());
}

} // namespace

class TestZvTable : public QObject {
    Q_OBJECT
private:
    // Lays the table out at a known width in a right-to-left window, inside a
    // scrolling page as screens hold it.
    std::unique_ptr<QWidget> host(ZvTable *table, int width = 800)
    {
        auto window = std::make_unique<QScrollArea>();
        window->setFrameShape(QFrame::NoFrame);
        window->setWidgetResizable(true);
        window->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(table);
        column->addStretch();
        window->setWidget(page);
        window->resize(width, 900);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase() { AppTheme::light().apply(*qApp); }

    void withoutRowsOnlyTheEmptyTextShows()
    {
        auto *table = new ZvTable({.columns = {textColumn("name", u"الاسم"_s)}});
        auto window = host(table);
        QVERIFY(window);
        QVERIFY(table->emptyLabel()->isVisible());
        QCOMPARE(table->emptyLabel()->text(), u"لا توجد بيانات"_s);
        // One 16/24 line with 48 pixels of space around it.
        QCOMPARE(table->emptyLabel()->height(), 24 + 2 * 48);
        QCOMPARE(table->emptyLabel()->textStyle().size, 16.0);
        QVERIFY(!table->header());
        QCOMPARE(table->lineCount(), 0);
        table->setEmptyText(u"لا توجد موردون بعد"_s);
        QCOMPARE(table->emptyLabel()->text(), u"لا توجد موردون بعد"_s);
        table->setRows({Json{{"name", "أ"}}});
        QVERIFY(!table->emptyLabel()->isVisible());
        QVERIFY(table->header());
        table->setRows({});
        QVERIFY(table->emptyLabel()->isVisible());
        QVERIFY(!table->header());
    }

    void numericColumnsSitAtTheEndSide()
    {
        auto *table = new ZvTable({
            .columns = {textColumn("name", u"الاسم"_s, 2), textColumn("total", u"الإجمالي"_s, 1, true)},
            .rows = {Json{{"name", "حليب"}, {"total", "1,234.5"}}, Json{{"name", "خبز"}, {"total", "-12"}}},
        });
        auto window = host(table, 800);
        QVERIFY(window);
        QTRY_VERIFY(table->cell(0, 1)->width() > 0);
        // Line content runs from 16 px inside the card's 1-px border on each side;
        // right to left, the numeric (second) column is the leftmost third.
        const int left = 1 + 16;
        const int right = 800 - 1 - 16;
        const int third = left + (right - left) / 3;
        for (int row = 0; row < 2; ++row) {
            const QRect figure = inTable(table->cell(row, 1), table);
            QCOMPARE(figure.left(), left + 6);
            QVERIFY(figure.right() < third);
            const QRect name = inTable(table->cell(row, 0), table);
            QCOMPARE(name.right(), right - 6 - 1);
            QVERIFY(name.left() > third);
        }
        QCOMPARE(inTable(table->headerCell(1), table).left(), left + 6);
        QCOMPARE(inTable(table->headerCell(0), table).right(), right - 6 - 1);

        // And the figures are drawn there: dark pixels in the left part of the cell.
        const QImage image = table->line(0)->grab().toImage();
        const QRect cell = table->cell(0, 1)->geometry();
        int darkest = 255;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x < cell.left() + 20; ++x)
                darkest = qMin(darkest, qGray(image.pixel(x, y)));
        QVERIFY(darkest < 128);
    }

    void theTrailingCellTakesItsWidthAtTheEnd()
    {
        auto *table = new ZvTable({
            .columns = {textColumn("name", u"الاسم"_s), textColumn("qty", u"الكمية"_s, 1, true)},
            .rows = {Json{{"name", "أ"}, {"qty", "3"}}, Json{{"name", "ب"}, {"qty", "4"}}},
            .trailingWidth = 104,
            .trailing = [](const Json &) -> QWidget * {
                auto *actions = new QWidget;
                actions->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
                actions->setFixedHeight(40);
                return actions;
            },
        });
        auto window = host(table, 700);
        QVERIFY(window);
        const int left = 1 + 16;
        for (int row = 0; row < 2; ++row) {
            const QRect trailing = inTable(table->trailingCell(row), table);
            QCOMPARE(trailing.left(), left);
            QCOMPARE(trailing.width(), 104);
            // The numeric column now ends where the trailing cell begins.
            QCOMPARE(inTable(table->cell(row, 1), table).left(), left + 104 + 6);
        }
        QCOMPARE(inTable(table->headerCell(1), table).left(), left + 104 + 6);
    }

    void aTapOnALineCallsTheActionWithItsRow()
    {
        QList<Json> tapped;
        int buttonClicks = 0;
        auto *table = new ZvTable({
            .columns = {textColumn("name", u"الاسم"_s)},
            .rows = {Json{{"id", 1}, {"name", "أ"}}, Json{{"id", 2}, {"name", "ب"}}},
            .onRowTap = [&](const Json &row) { tapped << row; },
            .trailing = [&](const Json &) -> QWidget * {
                auto *button = buttons::icon(u"edit"_s, u"تعديل"_s);
                QObject::connect(button, &QToolButton::clicked, button, [&] { ++buttonClicks; });
                return button;
            },
        });
        auto window = host(table);
        QVERIFY(window);
        QTest::mouseClick(table->cell(1, 0), Qt::LeftButton);
        QCOMPARE(tapped.size(), 1);
        QCOMPARE(tapped.constFirst()["id"], Json(2));
        QCOMPARE(table->line(1)->cursor().shape(), Qt::PointingHandCursor);
        // A control in a cell takes its own click.
        QTest::mouseClick(table->trailingCell(0), Qt::LeftButton);
        QCOMPARE(buttonClicks, 1);
        QCOMPARE(tapped.size(), 1);
    }

    void withoutAnActionLinesAreInert()
    {
        auto *table = new ZvTable({.columns = {textColumn("name", u"الاسم"_s)}, .rows = {Json{{"name", "أ"}}}});
        auto window = host(table);
        QVERIFY(window);
        QSignalSpy taps(table, &ZvTable::rowTapped);
        QTest::mouseClick(table->cell(0, 0), Qt::LeftButton);
        QCOMPARE(taps.count(), 0);
        QCOMPARE(table->line(0)->cursor().shape(), Qt::ArrowCursor);
    }

    void aCellMayReplaceTheRowsFromItsOwnClick()
    {
        ZvTable *table = nullptr;
        table = new ZvTable({
            .columns = {{.label = u"إجراء"_s, .cell = [&table](const Json &) -> QWidget * {
                             auto *button = buttons::text(u"حذف"_s);
                             QObject::connect(button, &QPushButton::clicked, button, [&table] { table->setRows({}); });
                             return button;
                         }}},
            .rows = {Json::object()},
        });
        auto window = host(table);
        QVERIFY(window);
        QPointer<QWidget> button = table->cell(0, 0);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(table->emptyLabel()->isVisible());
        QTRY_VERIFY(!button);
    }

    void oddRowsAndLongCellsLayOut()
    {
        const QString huge(100000, QLatin1Char('x'));
        QList<Json> rows{Json::object(), Json(), Json::array({1, 2}), Json("نص"), Json{{"name", huge.toStdString()}},
                         Json{{"name", 42}}, Json{{"other", "لا مفتاح الاسم"}}};
        auto *table = new ZvTable({.columns = {textColumn("name", u"الاسم"_s), textColumn("qty", u"الكمية"_s, 1, true)},
                                   .rows = rows});
        auto window = host(table, 500);
        QVERIFY(window);
        QCOMPARE(table->lineCount(), rows.size());
        // The long cell is cut to two lines of 20 px.
        QVERIFY(table->line(4)->height() <= 2 * 20 + 24 + 1);
        auto *label = qobject_cast<ElidedLabel *>(table->cell(4, 0));
        QVERIFY(label);
        QVERIFY(label->isElided(label->width()));
        QCOMPARE(label->visibleLines(label->width()).size(), 2);
        QVERIFY(!table->grab().isNull());
    }

    void thousandsOfRows()
    {
        QList<Json> rows;
        for (int i = 0; i < 3000; ++i)
            rows << Json{{"name", "منتج " + std::to_string(i)}, {"qty", i * 1.5}};
        QElapsedTimer clock;
        clock.start();
        auto *table = new ZvTable({.columns = {textColumn("name", u"الاسم"_s, 3),
                                               {.label = u"الكمية"_s, .cell = [](const Json &row) -> QWidget * {
                                                    return widgets::cellText(widgets::qty(row["qty"]));
                                                }, .numeric = true}},
                                   .rows = rows});
        auto window = host(table, 900);
        QVERIFY(window);
        QCOMPARE(table->lineCount(), 3000);
        QCOMPARE(qobject_cast<ElidedLabel *>(table->cell(2999, 1))->text(), u"4,498.5"_s);
        qInfo("3000 rows built and laid out in %lld ms", qlonglong(clock.elapsed()));
    }
};

QTEST_MAIN(TestZvTable)
#include "test_zv_table.moc"
