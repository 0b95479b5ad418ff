/*
 * Checks the helpers that prepare chart labels, ticks, bar widths and tooltip positions as plain
 * functions, and then the drawn axis labels on a live chart. Each table-driven check is a pair:
 * QtTest runs the slot ending in _data first, then the slot of the same name once per row, and
 * QFETCH reads the columns by name. A column's name and type must therefore agree in both halves.
 * Most expected values are worked out by hand; those that depend on a font are measured at run
 * time. The slots share no state, so their order doesn't matter.
 */
#include <QtTest>

#include <QCategoryAxis>
#include <QFont>
#include <QFontMetricsF>

#include <QChart>
#include <QVBoxLayout>

#include "models/dashboard_data.h"
#include "theme/ds/zv.h"
#include "widget_rig.h"
#include "widgets/charts/axis_labels.h"
#include "widgets/charts/chart_axes.h"
#include "widgets/charts/chart_view.h"

using namespace Qt::StringLiterals;

namespace {
// A zero-width space makes two labels different strings while they still look the same, which
// matters because QCategoryAxis needs unique category labels.
const QString zw = QString(QChar(0x200B));
}

class TestChartAxes : public QObject {
    Q_OBJECT
private slots:
    void labelsAreEscapedAndUnique_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("markup shows as text") << QStringList{u"<b>x</b>"_s, u"a & b"_s}
                                              << QStringList{u"&lt;b&gt;x&lt;/b&gt;"_s, u"a &amp; b"_s};
        // The first copy stays bare, the second gets one mark and the third two; the order of the
        // list is kept.
        QTest::newRow("a repeated month keeps its place")
            << QStringList{u"مايو"_s, u"يونيو"_s, u"مايو"_s, u"مايو"_s}
            << QStringList{u"مايو"_s, u"يونيو"_s, u"مايو"_s + zw, u"مايو"_s + zw + zw};
        // Blanks are marked from the first one on, so three blanks carry one, two and three marks
        // and no label comes out empty.
        QTest::newRow("blank labels differ too") << QStringList{QString(), QString(), QString()}
                                                 << QStringList{zw, zw + zw, zw + zw + zw};
        // Uniqueness is judged on the finished labels, not by counting repeats: the second "a"
        // would get one mark, but that string is already taken by the first label, so it gets two.
        QTest::newRow("a label that already ends in a zero-width space")
            << QStringList{u"a"_s + zw, u"a"_s, u"a"_s}
            << QStringList{u"a"_s + zw, u"a"_s, u"a"_s + zw + zw};
        // A label of a page of text is cut: two that differ only past the cut still differ.
        const QString page = QString(100000, u'ص');
        // The ellipsis comes on top of the cap, so a cut label is labelCap + 1 characters long.
        const QString shown = QString(chart_axes::labelCap, u'ص') + QChar(0x2026);
        // The first two pages are cut to the same text, so the second gets a mark after its
        // ellipsis. In the third, the cut comes before the escaping: "<" uses one place of the
        // cap, one letter fewer follows it, and "&lt;" is not counted as four.
        QTest::newRow("long labels are cut") << QStringList{page, page + u"س"_s, u"<"_s + page}
                                             << QStringList{shown, shown + zw, u"&lt;"_s + shown.mid(1)};
    }

    // The widest label is measured as the axis is given it, not whole.
    void widestLabelMeasuresWhatTheAxisShows()
    {
        const QFont font;
        const QFontMetricsF metrics(font);
        const QString page = QString(100000, u'ص');
        // Both sides are measured with the same font, since glyph widths differ between machines.
        QCOMPARE(chart_axes::widestLabel({u"مايو"_s, u"يونيو"_s}, font),
                 std::max(metrics.horizontalAdvance(u"مايو"_s), metrics.horizontalAdvance(u"يونيو"_s)));
        QCOMPARE(chart_axes::widestLabel({u"مايو"_s, page}, font),
                 metrics.horizontalAdvance(QString(chart_axes::labelCap, u'ص') + QChar(0x2026)));
        // No labels at all gives a width of 0, not a failure.
        QCOMPARE(chart_axes::widestLabel({}, font), 0.0);
    }

    void labelsAreEscapedAndUnique()
    {
        QFETCH(QStringList, labels);
        QFETCH(QStringList, expected);
        const QStringList result = chart_axes::axisLabels(labels);
        QCOMPARE(result, expected);
        // Holds whatever the table expects: a duplicate drops out of the set and makes it smaller
        // than the list.
        QCOMPARE(QSet<QString>(result.begin(), result.end()).size(), result.size());
    }

    void labelsThinWhenTheyWouldOverlap_data()
    {
        QTest::addColumn<double>("widest");
        QTest::addColumn<double>("slot");
        QTest::addColumn<int>("step");
        QTest::newRow("room for every label") << 40.0 << 60.0 << 1;
        // The gap is 8: 52 + 8 = 60 just fits the slot, while 53 + 8 = 61 in the next row needs
        // two slots.
        QTest::newRow("exactly room with the gap") << 52.0 << 60.0 << 1;
        QTest::newRow("one in two") << 53.0 << 60.0 << 2;
        // 100 + 8 = 108 is more than two slots of 40 and less than three (120), hence a step of 3.
        QTest::newRow("one in three") << 100.0 << 40.0 << 3;
        // A slot of zero width gives a step of 1, never 0, so the step can still be used as a
        // divisor.
        QTest::newRow("no room at all keeps one") << 40.0 << 0.0 << 1;
    }

    // The drawn labels keep every second, third... one only when whole labels
    // side by side would touch, and a label at an edge moves inside the chart.
    void drawnLabelsThinOnlyWhenTheyWouldTouch_data()
    {
        QTest::addColumn<QList<qreal>>("widths");
        QTest::addColumn<QList<qreal>>("centres");
        QTest::addColumn<qreal>("right");
        QTest::addColumn<int>("step");
        // The labels cover 5-35, 45-75 and 85-115, leaving 10 between neighbours.
        QTest::newRow("room for all") << QList<qreal>{30, 30, 30} << QList<qreal>{20, 60, 100} << 120.0 << 1;
        // At 32 wide they cover 4-36, 44-76 and 84-116: exactly 8 apart, which still counts as
        // room.
        QTest::newRow("just the gap") << QList<qreal>{32, 32, 32} << QList<qreal>{20, 60, 100} << 120.0 << 1;
        // The middle label covers 30-90 and runs into both neighbours; with a step of 2 only 5-35
        // and 85-115 remain.
        QTest::newRow("one too wide for its neighbours") << QList<qreal>{30, 60, 30} << QList<qreal>{20, 60, 100} << 120.0 << 2;
        QList<qreal> weeks;
        for (int i = 0; i < 12; ++i)
            weeks << 14 + i * 27.0;
        // The centres are 27 apart and a label needs 56 + 8 = 64. Two steps give 54, which is too
        // little; three give 81. The first label would start at -14 and moves to 0-56, still clear
        // of the next one at 67.
        QTest::newRow("twelve weeks in a small card") << QList<qreal>(12, 56) << weeks << 330.0 << 3;
        // The blank one sits at 40, right where the first label ends; if it counted, the gap would
        // be broken. Without it, 0-40 and 50-90 are 10 apart.
        QTest::newRow("blank labels take no room") << QList<qreal>{40, 0, 40} << QList<qreal>{20, 40, 70} << 120.0 << 1;
        // The last label would cover 93-143, so it moves left to 70-120, still clear of 5-35.
        QTest::newRow("the last one kept inside still fits") << QList<qreal>{30, 50} << QList<qreal>{20, 118} << 120.0 << 1;
        // Moved inside, the last label covers 30-120 and overlaps 5-35, so a step of 2 leaves only
        // the first.
        QTest::newRow("the last one pushed onto its neighbour") << QList<qreal>{30, 90} << QList<qreal>{20, 118} << 120.0 << 2;
    }

    void drawnLabelsThinOnlyWhenTheyWouldTouch()
    {
        QFETCH(QList<qreal>, widths);
        QFETCH(QList<qreal>, centres);
        QFETCH(qreal, right);
        QFETCH(int, step);
        QCOMPARE(AxisLabels::stepFor(widths, centres, 0, right), step);
        // A label 50 wide centred on 110 would cover 85-135; it moves left by 15 and keeps its
        // width. This check doesn't depend on the row.
        const auto [from, to] = AxisLabels::span(50, 110, 0, 120);
        QCOMPARE(from, 70.0);
        QCOMPARE(to, 120.0);
    }

    // On a chart of the smallest card, months and weeks show whole: none cut,
    // none over another, none out of the chart, the first always there.
    void drawnLabelsShowWhole_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("width");
        const QStringList months{u"يناير"_s, u"فبراير"_s, u"مارس"_s, u"أبريل"_s, u"مايو"_s, u"يونيو"_s,
                                 u"يوليو"_s, u"أغسطس"_s, u"سبتمبر"_s, u"أكتوبر"_s, u"نوفمبر"_s, u"ديسمبر"_s};
        QStringList weeks;
        for (int week = 1; week <= 12; ++week)
            weeks << u"الأسبوع "_s + QString::number(week);
        QTest::newRow("months, a wide card") << months << 700;
        QTest::newRow("months, a narrow card") << months << 330;
        QTest::newRow("twelve weeks, a narrow card") << weeks << 330;
        QTest::newRow("twelve weeks, a tiny chart") << weeks << 90;
    }

    void drawnLabelsShowWhole()
    {
        QFETCH(QStringList, labels);
        QFETCH(int, width);
        auto window = test_support::shownWindow(QSize(width, 200));
        QVERIFY(window);
        auto *view = new ChartView;
        auto *column = new QVBoxLayout(window->centralWidget());
        // Without margins the view is as wide as the window, which the wait for the chart's width
        // below relies on.
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(view);
        view->show();
        view->setLabelStrips(QMargins(56, 8, 8, 22));
        const qsizetype count = labels.size();
        // Gives the centre of a label's slot. With a plot 636 wide starting at 56 and 12 labels, a
        // slot is 53 wide and the first centre is 82.5. The count is captured by value because the
        // callback is kept and used again on later layouts.
        auto *drawn = new AxisLabels(view->chart(), [count](int index, const QRectF &plot) {
            return plot.left() + (index + 0.5) * plot.width() / qreal(count);
        });
        drawn->setLabels(labels);
        // The size arrives through the event loop, so the labels are laid out again only once the
        // chart has its width and a plot.
        QTRY_VERIFY(view->chart()->size().width() == width && view->plotArea().width() > 0);
        drawn->relayout();
        const QFontMetricsF metrics(ZV::labelMd().font());
        const QList<AxisLabels::Placed> placed = drawn->placed();
        QVERIFY(!placed.isEmpty());
        QCOMPARE(placed.first().index, 0);
        for (qsizetype i = 0; i < placed.size(); ++i) {
            const AxisLabels::Placed &one = placed[i];
            // An index points into the full list of labels, not into the placed ones. Comparing
            // whole texts shows that none was shortened.
            QCOMPARE(one.text, labels[one.index]);
            QVERIFY2(one.rect.width() >= metrics.horizontalAdvance(one.text), qPrintable(one.text));
            QVERIFY2(one.rect.left() >= 0 && one.rect.right() <= view->chart()->size().width(), qPrintable(one.text));
            QVERIFY2(std::abs(one.rect.top() - (view->plotArea().bottom() + AxisLabels::below)) < 0.5, qPrintable(one.text));
            if (i > 0)
                QVERIFY2(one.rect.left() >= placed[i - 1].rect.right() + AxisLabels::gap - 0.01, qPrintable(one.text));
            // Thinning is regular and starts at the first label: with a step of 3 the placed
            // indexes are 0, 3, 6 and 9.
            QCOMPARE(one.index, int(i) * drawn->step());
        }
        // What the picture check reads is what is drawn.
        QCOMPARE(drawn->data(AxisLabels::shownKey).toList().size(), placed.size());
        // Only the wide card has a fixed step; on the narrow ones it depends on the width of the
        // text.
        if (width >= 700)
            QCOMPARE(drawn->step(), 1);
    }

    void labelsThinWhenTheyWouldOverlap()
    {
        QFETCH(double, widest);
        QFETCH(double, slot);
        QFETCH(int, step);
        QCOMPARE(chart_axes::thinningStep(widest, slot), step);
        const QStringList months{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
        // Dropped labels become blank instead of being removed, so positions still match the
        // categories: a step of 2 gives "a", "", "c", "", "e".
        const QStringList kept = chart_axes::thinned(months, step);
        QCOMPARE(kept.size(), months.size());
        for (int i = 0; i < months.size(); ++i)
            QCOMPARE(kept[i], i % step == 0 ? months[i] : QString());
    }

    void niceTicks_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<QList<double>>("ticks");
        QTest::newRow("everything zero") << 0.0 << 0.0 << QList<double>{0, 1};
        // The low end is pulled down from 5 to 0, and the top goes up to the next multiple of the
        // 10,000 step.
        QTest::newRow("from zero") << 5.0 << 37000.0 << QList<double>{0, 10000, 20000, 30000, 40000};
        // With a step of 500, -300 goes down to -500 and 900 up to 1000, and zero stays a tick.
        QTest::newRow("negative values reach below zero") << -300.0 << 900.0 << QList<double>{-500, 0, 500, 1000};
        QTest::newRow("a small top") << 0.0 << 0.3 << QList<double>{0, 0.1, 0.2, 0.3};
        QTest::newRow("not finite reads as zero") << qQNaN() << qInf() << QList<double>{0, 1};
    }

    void niceTicks()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(QList<double>, ticks);
        const QList<double> result = chart_axes::niceTicks(min, max);
        // The size is compared first: a failed QCOMPARE leaves the slot, so the loop never reads
        // past a shorter result.
        QCOMPARE(result.size(), ticks.size());
        // Fractions such as 0.1 have no exact binary form, so the ticks are compared with a
        // tolerance.
        for (int i = 0; i < ticks.size(); ++i)
            QVERIFY2(qAbs(result[i] - ticks[i]) < 1e-9, qPrintable(QString::number(result[i])));
    }

    void valueLabelsAreWrittenPerTick()
    {
        // A top month of 37,000: the axis reaches 40,000 and its top has no label.
        MonthlyPurchases monthly = MonthlyPurchases::fromJson(Json::parse(R"([{"month":"2025-01","cash":30000,"credit":7000}])"));
        QCategoryAxis axis;
        const QList<double> ticks = chart_axes::ticksUpTo(monthly.axisStep(), monthly.axisMax());
        chart_axes::setValueLabels(&axis, ticks, [](double v) { return dashboard_data::compactNumber(v); }, true);
        QStringList labels = axis.categoriesLabels();
        QCOMPARE(labels.size(), 5);
        QCOMPARE(labels.mid(0, 4), (QStringList{u"0"_s, u"10 ألف"_s, u"20 ألف"_s, u"30 ألف"_s}));
        // The top tick still has its category, since the axis needs one to reach 40,000; its label
        // holds nothing but zero-width spaces.
        QVERIFY(labels[4].remove(QChar(0x200B)).isEmpty());
        QCOMPARE(axis.endValue(labels[1]), 10000.0);
        QCOMPARE(axis.min(), 0.0);
        QCOMPARE(axis.max(), 40000.0);
        QCOMPARE(axis.labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);

        // Written again, the old labels go.
        chart_axes::setValueLabels(&axis, {0, 1}, [](double v) { return QString::number(v); });
        QCOMPARE(axis.categoriesLabels(), (QStringList{u"0"_s, u"1"_s}));
    }

    void ticksUpToAreMultiples()
    {
        // In doubles 3 * 0.1 comes out slightly above 0.3, so a plain "not above the maximum" test
        // would lose the last tick.
        const QList<double> ticks = chart_axes::ticksUpTo(0.1, 0.3);
        QCOMPARE(ticks.size(), 4);
        QCOMPARE(ticks.last(), 3 * 0.1);
        // A step of 0 would never reach the maximum; the result is the single tick 0.
        QCOMPARE(chart_axes::ticksUpTo(0, 5), QList<double>{0});
    }

    void barWidthRatio_data()
    {
        QTest::addColumn<double>("pixels");
        QTest::addColumn<double>("plot");
        QTest::addColumn<int>("categories");
        QTest::addColumn<double>("ratio");
        // 720 / 12 = 60 px for a month, and 18 / 60 = 0.3.
        QTest::newRow("18 px of a 60 px month") << 18.0 << 720.0 << 12 << 0.3;
        // A month has only 10 px here; 18 / 10 = 1.8 is held at 1.
        QTest::newRow("wider than a month fills it") << 18.0 << 120.0 << 12 << 1.0;
        // Neither an empty plot nor zero months may be divided by; both give 0.
        QTest::newRow("no plot yet") << 18.0 << 0.0 << 12 << 0.0;
        QTest::newRow("no months") << 18.0 << 720.0 << 0 << 0.0;
    }

    void barWidthRatio()
    {
        QFETCH(double, pixels);
        QFETCH(double, plot);
        QFETCH(int, categories);
        QFETCH(double, ratio);
        QCOMPARE(chart_axes::barWidthRatio(pixels, plot, categories), ratio);
    }

    void tooltipStaysInside_data()
    {
        QTest::addColumn<QPoint>("anchor");
        QTest::addColumn<QPoint>("position");
        // Half the width goes to the left, 200 - 50 = 150, and the height plus a gap of 8 goes up,
        // 150 - 60 - 8 = 82.
        QTest::newRow("centred above") << QPoint(200, 150) << QPoint(150, 82);
        QTest::newRow("at the left edge") << QPoint(10, 150) << QPoint(0, 82);
        // 395 - 50 = 345 would run out on the right, so x stops at 400 - 100 = 300.
        QTest::newRow("at the right edge") << QPoint(395, 150) << QPoint(300, 82);
        // 20 - 68 is above the top edge, so the tooltip goes 8 below the anchor instead.
        QTest::newRow("no room above: below") << QPoint(200, 20) << QPoint(150, 28);
    }

    void tooltipStaysInside()
    {
        QFETCH(QPoint, anchor);
        QFETCH(QPoint, position);
        const QRect bounds(0, 0, 400, 300);
        const QSize size(100, 60);
        const QPoint at = chart_axes::tooltipPosition(anchor, size, bounds);
        QCOMPARE(at, position);
        QVERIFY(bounds.contains(QRect(at, size)));
    }
};

// Creates the application object that fonts and widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestChartAxes)
#include "test_chart_axes.moc"
