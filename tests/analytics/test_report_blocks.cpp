/*
 * Builds the blocks of the analytics reports in a fresh right-to-left window and checks both what
 * they work out and what they draw. Small helpers turn bare number lists into coloured series,
 * labels and encoded pictures, so a test can state its input briefly. A typical test hands its
 * block to the window's layout, shows the window and reads the block back through its accessors.
 * Checks that depend on exposed geometry first wait for the window, and those that need finished
 * animations also let it settle. The window lives for a single run and owns the widgets added to
 * it.
 */
#include <QtTest>

#include <QAreaSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QLabel>
#include <QLineSeries>
#include <QPieSeries>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "await_task.h"
#include "screen_rig.h"
#include "platform/app_assets.h"
#include "screens/analytics/kit/bars_chart.h"
#include "screens/analytics/kit/base64_thumb.h"
#include "screens/analytics/kit/details_dialog.h"
#include "screens/analytics/kit/kit.h"
#include "screens/analytics/kit/lines_chart.h"
#include "screens/analytics/kit/pie_slices.h"
#include "screens/analytics/kit/section_card.h"
#include "screens/analytics/kit/stat_wrap.h"
#include "look_check.h"
#include "screenshots.h"
#include "test_images.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/charts/chart_legend.h"
#include "widgets/charts/chart_view.h"
#include "widgets/charts/empty_chart.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"

using namespace Qt::StringLiterals;
using namespace analytics;

using Values = QList<QList<double>>;
// Lets the nested list travel through the QVariant-based columns of the data tables. The macro
// specialises a template, so it has to stand at global scope, ahead of the unnamed namespace.
Q_DECLARE_METATYPE(Values)

namespace {

const QColor blue = ZV::primary;
const QColor green = ZV::success;
const QColor red = ZV::error;

// Makes one series per inner list, named with a number from 1. An empty outer list gives no
// series, an empty inner list a series without values.
QList<ChartSeries> seriesOf(const Values &values)
{
    // The order matters: tests look up colours by position, such as red for the third series. A
    // fifth series would start again at blue, since 4 % 4 is 0.
    const QList<QColor> colors{blue, green, red, ZV::warning};
    QList<ChartSeries> series;
    for (qsizetype i = 0; i < values.size(); ++i)
        series.append({u"سلسلة "_s + QString::number(i + 1), colors[i % colors.size()], values[i]});
    return series;
}

// Numbers the labels from 1 to count; a count of 0 gives an empty list, which the tests without
// labels rely on.
QStringList weeks(int count)
{
    QStringList labels;
    for (int i = 1; i <= count; ++i)
        labels << u"الأسبوع "_s + QString::number(i);
    return labels;
}

// Encodes a single-coloured picture of the given size. Base64 is plain ASCII, so the Latin-1
// conversion loses nothing.
QString base64Image(int width, int height, const char *format, const QColor &color = QColor(0x2A, 0x78, 0xD6))
{
    const QImage image = test_support::filled(QSize(width, height), color);
    return QString::fromLatin1(test_support::encoded(image, format).toBase64());
}

QString bmpHeaderClaiming(int width, int height)
{
    return QString::fromLatin1(test_support::bmpClaiming(width, height).toBase64());
}

} // namespace

// Qt Test runs each private slot as a test, apart from its reserved names. A slot ending in _data
// fills the table for the slot of the same name, which then runs once per row and reads its
// columns with QFETCH; the names and types of the columns must match.
class TestReportBlocks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test_support::prepareScreens(); }

    // Runs before every test and again before every data row, so no widget or window size carries
    // over from one row to the next.
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->setLayoutDirection(Qt::RightToLeft);
        m_window->setAutoFillBackground(true);
        m_window->setPalette(QPalette(Qt::white));
        auto *column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(16, 16, 16, 16);
        m_window->resize(720, 420);
    }

    // Deleting the window also deletes the blocks its layout has adopted, which is why the tests
    // create them with a bare new and never delete them.
    void cleanup() { m_window.reset(); }

    void barsPadOrCutValuesToTheLabels_data()
    {
        QTest::addColumn<int>("labels");
        QTest::addColumn<Values>("values");
        QTest::addColumn<Values>("drawn");
        QTest::newRow("fewer values are padded with 0") << 4 << Values{{5, 3}} << Values{{5, 3, 0, 0}};
        QTest::newRow("a fifth week is cut") << 4 << Values{{1, 2, 3, 4, 5}} << Values{{1, 2, 3, 4}};
        // Each series is fitted to the three labels by itself: {1} grows to {1, 0, 0}, {1, 2, 3,
        // 4} loses its 4 and {} becomes three zeros. The length of one series does not affect
        // another.
        QTest::newRow("each series on its own") << 3 << Values{{1}, {1, 2, 3, 4}, {}} << Values{{1, 0, 0}, {1, 2, 3}, {0, 0, 0}};
        QTest::newRow("zeros are data") << 2 << Values{{0, 0}} << Values{{0, 0}};
    }

    // Compares the fitted values with the chart's own list and then with the bar sets held by Qt
    // Charts, so the two cannot drift apart unnoticed.
    void barsPadOrCutValuesToTheLabels()
    {
        QFETCH(int, labels);
        QFETCH(Values, values);
        QFETCH(Values, drawn);
        auto *chart = new BarsChart(weeks(labels), seriesOf(values));
        m_window->layout()->addWidget(chart);
        m_window->show();
        QCOMPARE(chart->drawnValues(), drawn);
        QVERIFY(chart->view());
        const QList<QBarSet *> sets = chart->barSeries()->barSets();
        QCOMPARE(sets.size(), drawn.size());
        for (qsizetype i = 0; i < sets.size(); ++i) {
            QCOMPARE(sets[i]->count(), labels);
            // Padding and cutting both show at the last label. The index labels - 1 needs at least
            // one label, so the case of no labels is kept out of this table.
            QCOMPARE(sets[i]->at(labels - 1), drawn[i].last());
            QCOMPARE(sets[i]->color(), seriesOf(values)[i].color);
        }
        QCOMPARE(chart->groupLabels().size(), labels);
    }

    // A chart list that is absent or empty draws the chart all the same, never
    // a text in its place: no line (yearly), 0-high bars under every label (monthly).
    void chartsWithoutValuesDrawTheEmptyChart_data()
    {
        QTest::addColumn<bool>("lines");
        QTest::addColumn<int>("labels");
        QTest::addColumn<Values>("values");
        QTest::addColumn<Values>("drawn");   // the bars' heights
        QTest::newRow("bars of empty series") << false << 4 << Values{{}, {}} << Values{{0, 0, 0, 0}, {0, 0, 0, 0}};
        QTest::newRow("bars without series") << false << 4 << Values{} << Values{};
        // The outer list counts series, the inner one labels. One series without labels therefore
        // leaves one empty list, while no series at all leaves an empty outer list.
        QTest::newRow("bars without labels") << false << 0 << Values{{1, 2}} << Values{{}};
        // The rows for lines leave the drawn column empty, because the test returns before
        // comparing it.
        QTest::newRow("lines of empty series") << true << 12 << Values{{}, {}} << Values{};
        QTest::newRow("lines without series") << true << 12 << Values{} << Values{};
        QTest::newRow("lines without labels or values") << true << 0 << Values{{}} << Values{};
    }

    void chartsWithoutValuesDrawTheEmptyChart()
    {
        QFETCH(bool, lines);
        QFETCH(int, labels);
        QFETCH(Values, values);
        QFETCH(Values, drawn);
        // The two branches have different pointer types, so one must be cast to the common base
        // before the conditional expression compiles; the other then converts by itself.
        SeriesChart *chart = lines ? static_cast<SeriesChart *>(new LinesChart(weeks(labels), seriesOf(values)))
                                   : new BarsChart(weeks(labels), seriesOf(values));
        m_window->layout()->addWidget(chart);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(chart->view());
        QVERIFY(chart->view()->isVisible());
        // The chart takes its full default height even with nothing to draw, so a report keeps its
        // layout when values are missing.
        QCOMPARE(chart->view()->height(), SeriesChart::defaultHeight);
        // The row's name becomes part of the picture's name with its spaces turned into hyphens,
        // so each row gets a picture of its own.
        test_support::screenshot(m_window.get(), u"analytics-empty-chart-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        // Looks through all nested labels. One that holds the empty text is allowed as long as it
        // is hidden.
        for (const QLabel *label : chart->findChildren<QLabel *>())
            QVERIFY2(!label->isVisible() || label->text() != u"لا توجد بيانات"_s, qPrintable(label->text()));
        for (const EmptyChart *empty : chart->findChildren<EmptyChart *>())
            QVERIFY(!empty->isVisible());
        if (lines) {
            // The cast picks out the line series and passes over other kinds, such as areas. A
            // chart without any line series passes as well.
            for (QAbstractSeries *series : chart->view()->chart()->series())
                if (auto *line = qobject_cast<QLineSeries *>(series))
                    QCOMPARE(line->count(), 0);
            return;
        }
        auto *bars = static_cast<BarsChart *>(chart);
        QCOMPARE(bars->drawnValues(), drawn);
        for (const QList<QRectF> &set : bars->barRects())
            for (const QRectF &rect : set)
                QCOMPARE(rect.height(), 0.0);
    }

    // A single series gets 18-pixel bars at both window widths, and two or three series get
    // 10-pixel bars. The width depends on whether bars are grouped, not on the room available.
    void barsKeepTheirWidth_data()
    {
        QTest::addColumn<int>("series");
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("pixels");
        QTest::newRow("one series") << 1 << 720 << 18.0;
        QTest::newRow("one series narrow") << 1 << 420 << 18.0;
        QTest::newRow("two series") << 2 << 720 << 10.0;
        QTest::newRow("three series") << 3 << 600 << 10.0;
    }

    void barsKeepTheirWidth()
    {
        QFETCH(int, series);
        QFETCH(int, width);
        QFETCH(qreal, pixels);
        Values values;
        for (int i = 0; i < series; ++i)
            values << QList<double>{1000.0 * (i + 1), 500, 2500, 0};
        auto *chart = new BarsChart(weeks(4), seriesOf(values));
        m_window->layout()->addWidget(chart);
        m_window->resize(width, 420);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(chart->barPixels(), pixels);
        // barPixels() is the intended width, drawnBarWidth() the one that results from the layout.
        // The latter may need some event processing to arrive, so it is polled and may differ by
        // less than half a pixel.
        QTRY_VERIFY(std::abs(chart->drawnBarWidth() - pixels) < 0.5);
        // The strips beside and below the plot must have their fixed sizes, whatever the number of
        // series or the width of the window.
        QCOMPARE(chart->view()->labelStrips().left(), SeriesChart::valueStrip);
        QCOMPARE(chart->view()->labelStrips().bottom(), SeriesChart::labelStrip);
        QCOMPARE(chart->view()->height(), SeriesChart::defaultHeight);
    }

    // Bars of a group stand 2 pixels apart, keep their width and have rounded
    // corners: the corner pixel shows the card, the inside the series colour.
    void barsAreRoundedAndStandApart()
    {
        const Values values{{12000, 8000, 15000}, {9000, 15000, 4000}};
        auto *chart = new BarsChart(weeks(3), seriesOf(values));
        m_window->layout()->addWidget(chart);
        m_window->resize(720, 420);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(test_support::settle(m_window.get()));   // grown to full height
        const QList<QList<QRectF>> rects = chart->barRects();
        QCOMPARE(rects.size(), 2);
        // The grab is measured in device pixels while barRects() uses logical ones, so every point
        // is scaled by the ratio before the lookup. At a ratio of 2 the point 10.3 lies in pixel
        // 20.
        const QImage image = chart->view()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // The pixel that holds the point.
        const auto pixel = [&image, ratio](QPointF at) {
            return image.pixelColor(int(std::floor(at.x() * ratio)), int(std::floor(at.y() * ratio)));
        };
        // The rectangles are indexed by series first and label second. The second series stands to
        // the right of the first even though the window runs right to left.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(rects[0][i].width(), BarsChart::groupedBar);
            QCOMPARE(rects[1][i].left() - rects[0][i].right(), BarsChart::barGap);
            // Guards the colour checks below: in a very low bar the centre would lie too close to
            // the rounded corners to tell the two apart.
            QVERIFY(rects[0][i].height() > 20);
            for (int k = 0; k < 2; ++k) {
                const QRectF bar = rects[k][i];
                const QColor colour = seriesOf(values)[k].color;
                QCOMPARE(pixel(bar.center()).rgb(), colour.rgb());
                // The offset of 0.3 stays inside the bar's rectangle but within the part a rounded
                // corner cuts away. A square corner would show the full series colour there.
                QVERIFY2(pixel(bar.topLeft() + QPointF(0.3, 0.3)).rgb() != colour.rgb(), "square corner");
            }
        }
    }

    void valueAxisWritesMoney()
    {
        auto *chart = new BarsChart(weeks(2), seriesOf({{1250.5, 37000}}));
        m_window->layout()->addWidget(chart);
        m_window->show();
        const QStringList labels = chart->valueLabels();
        QVERIFY(!labels.isEmpty());
        // The largest value, 37000, takes the axis up to a top label of 40,000 with a thousands
        // separator. Testing with contains leaves room for other text around the number.
        QVERIFY2(labels.last().contains(u"40,000"_s), qPrintable(labels.join(u" | "_s)));
        QCOMPARE(chart->valueTicks().first(), 0.0);
    }

    void linesSpanEveryValue_data()
    {
        QTest::addColumn<int>("labels");
        QTest::addColumn<Values>("values");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("last");
        QTest::addColumn<int>("labelled");
        // The axis covers whichever is longer, labels or values: 12 labels over 5 values end at
        // 11, and 15 values over 12 labels end at 14.
        QTest::newRow("shorter than the months") << 12 << Values{{1, 2, 3, 4, 5}} << 0.0 << 11.0 << 12;
        // The parentheses matter: they make fifteen values of 7.0, where braces would make the two
        // values 15 and 7.
        QTest::newRow("longer than the months") << 12 << Values{QList<double>(15, 7.0)} << 0.0 << 14.0 << 12;
        QTest::newRow("the longest series counts") << 3 << Values{{1}, {1, 2, 3, 4, 5, 6}} << 0.0 << 5.0 << 3;
        // A lone point would give a range of zero width from 0 to 0, so the axis reaches half a
        // unit to either side of it.
        QTest::newRow("one point without labels") << 0 << Values{{42}} << -0.5 << 0.5 << 0;
        QTest::newRow("one point under one label") << 1 << Values{{42}} << -0.5 << 0.5 << 1;
    }

    void linesSpanEveryValue()
    {
        QFETCH(int, labels);
        QFETCH(Values, values);
        QFETCH(double, first);
        QFETCH(double, last);
        QFETCH(int, labelled);
        auto *chart = new LinesChart(weeks(labels), seriesOf(values));
        m_window->layout()->addWidget(chart);
        m_window->show();
        QCOMPARE(chart->xRange(), std::make_pair(first, last));
        // One tick per whole x under a label, fewer when they are thinned out.
        QVERIFY(chart->pointLabels().size() <= labelled);
        // Thinning may drop labels but never all of them: the list is empty exactly when no labels
        // were given.
        QCOMPARE(chart->pointLabels().isEmpty(), labelled == 0);
        QCOMPARE(chart->lines().size(), values.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            QLineSeries *line = chart->lines()[i];
            // Values sit at x = 0, 1, 2 and so on, so the last of five values stands at x = 4.
            // Reading first() and last() requires that no series in the table is empty.
            QCOMPARE(line->points().first(), QPointF(0, values[i].first()));
            QCOMPARE(line->points().last(), QPointF(values[i].size() - 1, values[i].last()));
            QCOMPARE(line->pen().widthF(), LinesChart::lineWidth);
            // A single value would be no line at all: it shows as a dot.
            QCOMPARE(line->pointsVisible(), values[i].size() == 1);
            QAreaSeries *area = chart->areas()[i];
            // The fill is bounded by the very points of the line, so its upper edge cannot part
            // from the curve.
            QCOMPARE(area->upperSeries()->points(), line->points());
            // QColor stores alpha as an integer, so the opacity does not come back exactly and
            // needs a small tolerance.
            QVERIFY(std::abs(area->brush().color().alphaF() - LinesChart::areaOpacity) < 0.001);
        }
    }

    void curvePassesThroughEveryPoint_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::newRow("rise and fall") << QList<double>{0, 10, 4, 8, 8};
        QTest::newRow("two points") << QList<double>{3, -3};
        QTest::newRow("flat") << QList<double>{5, 5, 5, 5};
    }

    void curvePassesThroughEveryPoint()
    {
        QFETCH(QList<double>, values);
        QList<QPointF> points;
        for (qsizetype i = 0; i < values.size(); ++i)
            points << QPointF(i, values[i]);
        const int samples = 8;
        const QList<QPointF> curve = LinesChart::curve(points, LinesChart::smoothness, samples);
        // Each gap between neighbours is divided into 8 steps and the first point is added once: 5
        // points have 4 gaps and give 4 * 8 + 1 = 33. Original point i is then found at index i *
        // 8.
        QCOMPARE(curve.size(), (points.size() - 1) * samples + 1);
        for (qsizetype i = 0; i < points.size(); ++i) {
            QVERIFY(std::abs(curve[i * samples].x() - points[i].x()) < 1e-9);
            QVERIFY(std::abs(curve[i * samples].y() - points[i].y()) < 1e-9);
        }
        for (qsizetype k = 1; k < curve.size(); ++k)
            QVERIFY2(curve[k].x() > curve[k - 1].x(), "the curve runs forward along x");
        // With equal values the smoothing must not bulge: every sample in between has to keep the
        // same height.
        if (std::all_of(values.cbegin(), values.cend(), [&](double v) { return v == values.first(); }))
            for (const QPointF &point : curve)
                QCOMPARE(point.y(), values.first());
    }

    void pieShares_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QStringList>("shares");   // empty: the empty text
        QTest::newRow("thirds need not add up") << QList<double>{1, 1, 1} << QStringList{u"33%"_s, u"33%"_s, u"33%"_s};
        // The shares are 1/8 = 12.5% and 7/8 = 87.5%. Both round up, so the labels add up to 101%
        // and are not corrected.
        QTest::newRow("halves away from zero") << QList<double>{1, 7} << QStringList{u"13%"_s, u"88%"_s};
        QTest::newRow("a zero draws no section") << QList<double>{0, 4} << QStringList{u"100%"_s};
        // Shares are taken of the positive values alone: 6 of 8 is 75% and 2 of 8 is 25%. Counting
        // the -2 would make the total 6 and the first share 100%.
        QTest::newRow("a negative draws no section") << QList<double>{6, -2, 2} << QStringList{u"75%"_s, u"25%"_s};
        QTest::newRow("all zero") << QList<double>{0, 0} << QStringList{};
        QTest::newRow("no slices") << QList<double>{} << QStringList{};
        // Whether a pie appears depends on the sum of all values. Here 2 - 5 = -3, so the empty
        // text is shown although one value is positive.
        QTest::newRow("sum below zero") << QList<double>{2, -5} << QStringList{};
        // The sum 2e300 still fits a double but is far beyond any integer type, so the shares have
        // to be worked out in floating point.
        QTest::newRow("huge values") << QList<double>{1e300, 1e300} << QStringList{u"50%"_s, u"50%"_s};
    }

    void pieShares()
    {
        QFETCH(QList<double>, values);
        QFETCH(QStringList, shares);
        QList<PieSlice> slices;
        const QList<QColor> colors{blue, green, red};
        for (qsizetype i = 0; i < values.size(); ++i)
            slices.append({u"<b>بند</b> "_s + QString::number(i), values[i], colors[i % 3]});
        auto *pie = new PieSlices(slices);
        m_window->layout()->addWidget(pie);
        m_window->show();
        QCOMPARE(pie->showsPie(), !shares.isEmpty());
        if (shares.isEmpty()) {
            QCOMPARE(pie->empty()->text(), u"لا توجد بيانات"_s);
            QCOMPARE(pie->empty()->height(), 80);
            return;
        }
        QCOMPARE(pie->shareLabels(), shares);
        QCOMPARE(pie->view()->size(), QSize(240, 240));
        // Qt Charts gives both sizes as a fraction of the available side. Times 240 that is a
        // diameter in pixels, and half of it is the radius to compare.
        QCOMPARE(pie->pieSeries()->pieSize() * 240 / 2, PieSlices::radius);
        QCOMPARE(pie->pieSeries()->holeSize() * 240 / 2, PieSlices::hole);
        // Every slice is in the legend, also those without a section.
        QCOMPARE(pie->findChildren<QWidget *>(u"pieLegendLine"_s).size(), values.size());
    }

    void thumbnails_data()
    {
        QTest::addColumn<QString>("blob");   // JSON text
        QTest::addColumn<int>("side");
        QTest::addColumn<QSize>("decoded");   // invalid: the placeholder
        const QString png = base64Image(400, 200, "PNG");
        // The shorter side is brought to the square's side and the proportions are kept: 400 by
        // 200 for a side of 40 becomes 80 by 40, which covers the square with some width to spare.
        QTest::newRow("png covers the square") << (u"\""_s + png + u"\""_s) << 40 << QSize(80, 40);
        // The inserted backslash and n are an escape in the JSON text, which the parser turns into
        // a real line break inside the base64. The 300 by 900 picture is scaled by 72 / 300,
        // giving 72 by 216.
        QTest::newRow("jpeg with a data prefix and line breaks")
            << (u"\"data:image/jpeg;base64,"_s + base64Image(300, 900, "JPG").insert(20, u"\\n"_s) + u"\""_s) << 72
            << QSize(72, 216);
        QTest::newRow("small picture is not enlarged") << (u"\""_s + base64Image(20, 30, "PNG") + u"\""_s) << 72 << QSize(20, 30);
        QTest::newRow("empty string") << u"\"\""_s << 40 << QSize();
        QTest::newRow("number") << u"12"_s << 40 << QSize();
        QTest::newRow("null") << u"null"_s << 40 << QSize();
        // Only a string value counts as a picture; valid base64 nested in an object still gives
        // the placeholder.
        QTest::newRow("object") << (u"{\"blob\": \""_s + png + u"\"}"_s) << 40 << QSize();
        QTest::newRow("invalid base64") << u"\"iVBOR*w0KGgo\""_s << 40 << QSize();
        // This is well-formed base64 whose bytes are no picture, so the failure comes at the image
        // step and not at the base64 step.
        QTest::newRow("base64 of text") << u"\"aGVsbG8gd29ybGQ=\""_s << 40 << QSize();
        // A few bytes can announce 900 million pixels. Such a picture must end as the placeholder.
        QTest::newRow("header claiming 30000 by 30000") << (u"\""_s + bmpHeaderClaiming(30000, 30000) + u"\""_s) << 40
                                                       << QSize();
        QTest::newRow("markup") << u"\"<img src=x>\""_s << 40 << QSize();
    }

    void thumbnails()
    {
        QFETCH(QString, blob);
        QFETCH(int, side);
        QFETCH(QSize, decoded);
        const Json value = Json::parse(blob.toStdString());
        Base64Thumb thumb(value, side);
        // The widget keeps its square whether it shows a picture or the placeholder, so a bad blob
        // does not shift the layout around it.
        QCOMPARE(thumb.size(), QSize(side, side));
        QCOMPARE(thumb.showsImage(), decoded.isValid());
        if (decoded.isValid())
            QCOMPARE(thumb.image().size(), decoded);
        // The same blob again comes from the kept copy, equal to the first.
        QCOMPARE(Base64Thumb::thumbnail(value, side).size(), thumb.image().size());
    }

    void textAboveTheLimitIsNotDecoded()
    {
        QString text = base64Image(40, 40, "PNG");
        // Fills up with blanks to 4 characters above the limit. Chopping 8 then leaves 4 below it
        // and removes only blanks, so the picture itself is the same in both checks and the length
        // alone decides.
        text += QString(Base64Thumb::maxTextChars - text.size() + 4, u' ');
        QVERIFY(Base64Thumb::thumbnail(Json(text.toStdString()), 40).isNull());
        text.chop(8);
        QVERIFY(!Base64Thumb::thumbnail(Json(text.toStdString()), 40).isNull());
    }

    void legendNamesEverySeries()
    {
        // The legend is never put into the window, so the test has to delete it itself.
        QWidget *legend = kit::_legend(seriesOf({{1}, {2}, {3}}));
        auto *entries = qobject_cast<ChartLegend *>(legend);
        QVERIFY(entries);
        QCOMPARE(entries->entries().size(), 3);
        QCOMPARE(entries->entries()[1].label, u"سلسلة 2"_s);
        QCOMPARE(entries->entries()[2].color, red);
        delete legend;
    }

    void statWrapGivesEveryTileItsWidth_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("rows");
        // The margins of 16 leave 1068 pixels, enough for four tiles of 230 (920) and their gaps.
        // At 620 they leave 588, which holds two tiles (460) but not three (690), hence two rows.
        QTest::newRow("one row") << 1100 << 1;
        QTest::newRow("wrapping") << 620 << 2;
    }

    void statWrapGivesEveryTileItsWidth()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, rows);
        QList<QWidget *> tiles;
        for (int i = 0; i < 4; ++i)
            tiles << new StatTile(u"إجمالي المبيعات"_s, u"1,250.5"_s, u"point_of_sale"_s, blue);
        auto *wrap = new StatWrap(tiles, 230);
        m_window->layout()->addWidget(wrap);
        // The stretch takes up the spare height, so the wrap is not pulled taller than it needs.
        // The cast holds because init() creates this very layout.
        static_cast<QVBoxLayout *>(m_window->layout())->addStretch(1);
        m_window->resize(windowWidth, 420);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QSet<int> tops;
        // The tiles share the row's width, none under 230.
        for (QWidget *tile : std::as_const(tiles)) {
            QVERIFY(tile->width() >= 230);
            // The row's width rarely divides evenly into whole pixels, so tiles may differ by one.
            QVERIFY(qAbs(tile->width() - tiles[0]->width()) <= 1);
            tops.insert(tile->y());
        }
        QCOMPARE(int(tops.size()), rows);
        // Right to left: the first tile stands at the right.
        QVERIFY(tiles[0]->x() > tiles[1]->x() || tiles[1]->y() > tiles[0]->y());
    }

    void sectionCardPutsItsControlAtTheEnd()
    {
        auto *trailing = new QToolButton;
        auto *card = new SectionCard(u"نمو المبيعات السنوي"_s, new QLabel(u"محتوى"_s), trailing);
        m_window->layout()->addWidget(card);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(card->title(), u"نمو المبيعات السنوي"_s);
        const QPoint control = trailing->mapTo(card, QPoint(0, 0));
        QVERIFY2(control.x() < card->width() / 2, "the trailing control sits at the left in a right-to-left card");
        // The content starts below the control with a gap of 12 pixels; one pixel is allowed for
        // rounding.
        QVERIFY(card->content()->mapTo(card, QPoint(0, 0)).y() >= control.y() + trailing->height() + 12 - 1);
    }

    void detailsCompleteWhenClosed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << u"button"_s;
        QTest::newRow("escape") << u"escape"_s;
        QTest::newRow("click outside") << u"outside"_s;
    }

    void detailsCompleteWhenClosed()
    {
        QFETCH(QString, how);
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto *body = new QLabel(u"<b>نص</b>"_s);
        bool done = false;
        // The coroutine reaches its captures through this lambda object, so the lambda must be a
        // named variable that outlives the suspension. A temporary would be gone by the time the
        // coroutine resumes.
        auto task = [&]() -> QCoro::Task<> {
            QString title = u"تفاصيل الفاتورة"_s;
            co_await kit::showDetails(m_window.get(), body, title);
            done = true;
        };
        // A QCoro task starts at once and runs to its first suspension, so the dialog can be
        // looked up as soon as this call returns.
        auto running = task();
        QList<DetailsDialog *> open = DetailsDialog::openIn(m_window.get());
        QCOMPARE(open.size(), 1);
        DetailsDialog *dialog = open.first();
        QCOMPARE(dialog->title(), u"تفاصيل الفاتورة"_s);
        QCOMPARE(dialog->scrollArea()->widget(), body);
        QCOMPARE(dialog->closeButton()->toolTip(), u"إغلاق"_s);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(dialog->width() <= DetailsDialog::maxWidth);
        QVERIFY(dialog->height() <= DetailsDialog::maxHeight);
        // The wait must still be pending while the dialog is open; otherwise the later check on
        // done would prove nothing.
        QVERIFY(!done);
        // The dialog's parent is the overlay route, which receives the Escape key and the click
        // near its top left corner, outside the dialog.
        auto *route = qobject_cast<OverlayRoute *>(dialog->parentWidget());
        if (how == u"button")
            dialog->closeButton()->click();
        else if (how == u"escape")
            QTest::keyClick(route, Qt::Key_Escape);
        else
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
        // The coroutine may resume only after events have been processed, so done is polled.
        QTRY_VERIFY(done);
        QVERIFY(DetailsDialog::openIn(m_window.get()).isEmpty());
    }

    void longDetailsScrollWithinTheBound()
    {
        m_window->resize(1000, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        for (int i = 0; i < 60; ++i)
            column->addWidget(new QLabel(u"سطر "_s + QString::number(i)));
        auto running = kit::showDetails(m_window.get(), body, u"تفاصيل"_s);
        // value(0) gives a null pointer when no dialog is open, so the next check fails cleanly
        // where first() would assert.
        DetailsDialog *dialog = DetailsDialog::openIn(m_window.get()).value(0);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        // Sixty lines are taller than the bound, so the dialog stops exactly at its maximum height
        // and the rest is reached by scrolling.
        QCOMPARE(dialog->height(), DetailsDialog::maxHeight);
        QVERIFY(dialog->scrollArea()->verticalScrollBar()->maximum() > 0);
        dialog->close();
    }

    // Puts the blocks together in one window with realistic data, saves a picture and checks that
    // nothing is cut off.
    void looksRight()
    {
        m_window->resize(1000, 1100);
        auto *column = static_cast<QVBoxLayout *>(m_window->layout());
        column->addWidget(new SectionCard(u"التحليل المالي الشهري"_s,
                                          new BarsChart(weeks(4), {{u"المبيعات"_s, blue, {12500, 8000, 15250.75, 4000}},
                                                                   {u"المدفوع"_s, green, {10000, 8000, 9000, 0}},
                                                                   {u"المستحق"_s, red, {2500, 0, 6250.75, 4000}}}),
                                          new QLabel(u"مارس 2026"_s)));
        const QStringList months{u"يناير"_s, u"فبراير"_s, u"مارس"_s, u"أبريل"_s, u"مايو"_s, u"يونيو"_s,
                                 u"يوليو"_s, u"أغسطس"_s, u"سبتمبر"_s, u"أكتوبر"_s, u"نوفمبر"_s, u"ديسمبر"_s};
        // Nine values under twelve months, like a year still running: the axis spans all months
        // while the line ends at the ninth.
        column->addWidget(new SectionCard(u"نمو المبيعات السنوي"_s,
                                          new LinesChart(months, {{u"صافي المبيعات"_s, blue,
                                                                   {3200, 4100, 3900, 5200, 6100, 5800, 7000, 6400, 7200}}})));
        column->addWidget(new SectionCard(u"طرق الدفع"_s,
                                          new PieSlices({{u"نقدي"_s, 5400, blue}, {u"آجل"_s, 2100.5, ZV::warning},
                                                         {u"تحويل"_s, 900, green}})));
        auto *thumbs = new QWidget;
        auto *row = new QHBoxLayout(thumbs);
        row->addWidget(new Base64Thumb(Json(base64Image(300, 150, "PNG", QColor(0xD9, 0x77, 0x06)).toStdString()), 72));
        row->addWidget(new Base64Thumb(Json(base64Image(60, 60, "JPG").toStdString()), 40));
        // This text and the default Json below give no picture, so the row shows placeholders next
        // to real thumbnails in both sizes.
        row->addWidget(new Base64Thumb(Json("not base64!"), 72));
        row->addWidget(new Base64Thumb(Json(), 40));
        row->addStretch(1);
        column->addWidget(new SectionCard(u"الصور"_s, thumbs));
        column->addStretch(1);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(test_support::settle(m_window.get()));   // the charts' entry animation
        const QImage image = test_support::screenshot(m_window.get(), u"analytics-report-blocks"_s);
        VERIFY_NOTHING_CUT(m_window.get());
        QVERIFY(!image.isNull());
    }

private:
    std::unique_ptr<QWidget> m_window;
};

// Provides main() with the application object that widgets need. The moc output is included after
// the class because a Q_OBJECT class defined in a .cpp file needs it in the same file.
QTEST_MAIN(TestReportBlocks)
#include "test_report_blocks.moc"
