/*
 * Exercises the chart view in a window that is really shown, because plot size, bar width and grid
 * lines only settle after layout and paint events. A new right-to-left window holding one view is
 * built before each test row and destroyed after it, so nothing carries over between rows. Sizes
 * are changed first and then polled with the QTRY macros until the events have been handled. The
 * legend and the empty-chart text are checked on their own, without that window.
 */
#include <QtTest>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QValueAxis>
#include <QVBoxLayout>

#include "widget_rig.h"
#include "screenshots.h"
#include "theme/ds/zv.h"
#include "widgets/charts/chart_legend.h"
#include "widgets/charts/chart_view.h"
#include "widgets/charts/empty_chart.h"
#include "widgets/controls/elided_label.h"

using namespace Qt::StringLiterals;

class TestChartView : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the rest; if it fails, QtTest runs none of the tests.
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void init()
    {
        m_window = std::make_unique<QWidget>();
        // The window is right-to-left on purpose: a child widget takes its parent's direction
        // unless it sets its own.
        m_window->setLayoutDirection(Qt::RightToLeft);
        m_window->setLayout(new QVBoxLayout);
        // With no margins the view fills the window, so the tests can treat the window's 600 x 300
        // as the view's size.
        m_window->layout()->setContentsMargins(0, 0, 0, 0);
        m_view = new ChartView(m_window.get());
        m_window->layout()->addWidget(m_view);
        m_window->resize(600, 300);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    void plotKeepsItsLabelStripsWhenResized_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 600;
        QTest::newRow("narrow") << 380;
    }

    void plotKeepsItsLabelStripsWhenResized()
    {
        QFETCH(int, width);
        m_view->setLabelStrips(QMargins(64, 8, 8, 28));
        m_window->resize(width, 300);
        QTRY_COMPARE(m_view->width(), width);
        // The strips take 64 + 8 = 72 from the width and 8 + 28 = 36 from the height: at 600 the
        // plot is 528 x 264, at 380 it is 308 x 264.
        QTRY_COMPARE(m_view->plotArea(), QRectF(64, 8, width - 72, 300 - 36));
    }

    // Report charts are built whole, strips and axes included, before their
    // view has a size: once it is laid out, the grid must span the plot it got,
    // not the one of the default size it was built at.
    void gridFollowsThePlotOnceTheViewHasItsSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wider than built") << 1000;
        QTest::newRow("narrower than built") << 420;
    }

    void gridFollowsThePlotOnceTheViewHasItsSize()
    {
        QFETCH(int, width);
        // Uses its own window, because the view from init() already has a size. The view made here
        // has no parent until the layout takes it, after the chart is complete; the window then
        // deletes it.
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *view = new ChartView;
        auto *series = new QBarSeries;
        auto *set = new QBarSet(u"x"_s);
        *set << 2 << 5;
        series->append(set);
        view->chart()->addSeries(series);
        view->addStyledAxis(new QBarCategoryAxis, Qt::AlignBottom);
        auto *values = new QValueAxis;
        view->addStyledAxis(values, Qt::AlignLeft);
        values->setRange(0, 10);
        // Three ticks over 0 to 10 put grid lines at 0, 5 and 10: the bottom, middle and top of
        // the plot.
        values->setTickCount(3);
        // Red can be told apart in the picture. It is set after addStyledAxis() so that this pen
        // has the last word.
        values->setGridLinePen(QPen(Qt::red, 1));
        view->setLabelStrips(QMargins(56, 8, 8, 22));
        view->setFixedHeight(260);
        column->addWidget(view);
        window.resize(width, 260);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(view->width(), width);
        const QRectF plot = view->plotArea();
        QCOMPARE(plot, QRectF(56, 8, width - 64, 260 - 30));
        // Looks one pixel above and below as well, since a line on a pixel border may be drawn on
        // either side. The loose colour limits allow for blending.
        const auto redAround = [](const QImage &image, int x, int y) {
            for (int dy = -1; dy <= 1; ++dy) {
                const QColor pixel = image.pixelColor(x, y + dy);
                if (pixel.red() > 200 && pixel.green() < 120 && pixel.blue() < 120)
                    return true;
            }
            return false;
        };
        // The top and middle grid lines reach the plot's right edge.
        const int right = int(plot.right()) - 3;
        // Each try grabs a new picture, because the grid may be redrawn after the plot has its
        // size.
        QTRY_VERIFY(redAround(view->grab().toImage(), right, int(plot.top())));
        const QImage image = view->grab().toImage();
        QVERIFY(redAround(image, right, int(plot.center().y())));
        // Twenty pixels below the top line there must be no red, which shows that the probe finds
        // lines and not a red area.
        QVERIFY(!redAround(image, right, int(plot.top()) + 20));
    }

    void staysLeftToRightInARightToLeftWindow()
    {
        QCOMPARE(m_window->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(m_view->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(m_view->chart()->layoutDirection(), Qt::LeftToRight);
        QVERIFY(!m_view->chart()->legend()->isVisible());
        QCOMPARE(m_view->chart()->animationDuration(), 150);
        QCOMPARE(m_view->chart()->animationEasingCurve().type(), QEasingCurve::Linear);
    }

    void barsKeepTheirPixelWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("at 600") << 600;
        QTest::newRow("after a resize to 900") << 900;
        QTest::newRow("after a resize to 420") << 420;
    }

    void barsKeepTheirPixelWidth()
    {
        QFETCH(int, width);
        auto *series = new QBarSeries;
        auto *set = new QBarSet(u"x"_s);
        for (int i = 0; i < 12; ++i)
            *set << i;
        series->append(set);
        m_view->chart()->addSeries(series);
        m_view->setLabelStrips(QMargins(64, 8, 8, 28));
        // Set before the resize, so the ratio has to be worked out again when the plot changes.
        m_view->keepBarWidth(series, 18, 12);
        m_window->resize(width, 300);
        QTRY_COMPARE(m_view->width(), width);
        // A bar's width is stored as a share of its category. At 600 a category is 528 / 12 = 44
        // px and the share about 0.41; at 420 it is 29 px and about 0.62. Both draw 18 px.
        QTRY_VERIFY(qAbs(series->barWidth() * m_view->plotArea().width() / 12 - 18) < 0.01);
    }

    void axesTakeTheLabelStyleAndOnlyHorizontalGrid()
    {
        // The theme brings its own fonts, lines and grid, so the checks below show that the axis
        // style wins over it.
        m_view->chart()->setTheme(QChart::ChartThemeDark);
        auto *bottom = new QBarCategoryAxis;
        auto *left = new QValueAxis;
        m_view->addStyledAxis(bottom, Qt::AlignBottom);
        m_view->addStyledAxis(left, Qt::AlignLeft);
        for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(bottom), static_cast<QAbstractAxis *>(left)}) {
            QCOMPARE(axis->labelsFont().family(), ZV::labelMd().font().family());
            QCOMPARE(axis->labelsFont().pixelSize(), ZV::labelMd().font().pixelSize());
            QVERIFY(!axis->isLineVisible());
        }
        // The bottom axis would draw the vertical grid lines, the left one draws the horizontal
        // ones.
        QVERIFY(!bottom->isGridLineVisible());
        QVERIFY(left->isGridLineVisible());
    }

    void tooltipIsKeptInsideTheView_data()
    {
        QTest::addColumn<QPoint>("anchor");
        // The anchors lie 2 to 4 px from an edge of the 600 x 300 view, so a tooltip centred on
        // them or placed above would stick out.
        QTest::newRow("near the left edge") << QPoint(2, 200);
        QTest::newRow("near the right edge") << QPoint(598, 200);
        QTest::newRow("near the top") << QPoint(300, 4);
    }

    void tooltipIsKeptInsideTheView()
    {
        QFETCH(QPoint, anchor);
        m_view->showTooltip({u"مايو"_s, u"نقدي 1,000"_s, u"آجل 0"_s, u"الإجمالي 1,000"_s}, anchor);
        ChartTooltip *tip = m_view->tooltip();
        QVERIFY(tip->isVisible());
        QVERIFY(m_view->rect().contains(tip->geometry()));
        m_view->hideTooltip();
        QVERIFY(!tip->isVisible());
    }

    void legendAndEmptyTextArePlain()
    {
        ChartLegend legend({{Qt::red, u"<b>نقدي</b>"_s}, {Qt::blue, u"آجل"_s}});
        // Children are found in the order they were added, so the first label belongs to the first
        // entry.
        const auto labels = legend.findChildren<ElidedLabel *>();
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels.first()->text(), u"<b>نقدي</b>"_s);
        EmptyChart empty(u"<i>لا</i>"_s);
        QCOMPARE(empty.height(), 120);
        QCOMPARE(empty.text(), u"<i>لا</i>"_s);
    }

private:
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child; cleanup() deletes both, and init() sets this pointer again.
    ChartView *m_view = nullptr;
};

QTEST_MAIN(TestChartView)
#include "test_chart_view.moc"
