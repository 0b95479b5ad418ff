/*
 * Feeds small JSON answers to the dashboard's charts and lists and checks what they then show:
 * titles, figures, labels, sizes and positions. The usual path is to fill a DashboardAnswers, pass
 * it to update() on a DashboardCharts or DashboardLists, and look up the resulting card or table
 * by its Arabic title. Other tests build a ChartCard, PurchasesChart or HorizontalBars directly.
 * Tests that need real geometry put their widget in the shared window, which is made anew for each
 * run and destroyed after it, and wait for layout or animation before they measure.
 */
#include <QtTest>

#include <QChart>
#include <QToolButton>
#include <QVBoxLayout>

#include "screen_rig.h"
#include "json_text.h"
#include "platform/app_assets.h"
#include "screens/shell/dashboard/dashboard_charts.h"
#include "screenshots.h"
#include "theme/ds/app_theme.h"
#include "widgets/charts/chart_view.h"
#include "widgets/charts/empty_chart.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::j;

namespace {

// Strips the zero width space and the right-to-left embedding marks (U+202B and its closing
// U+202C), so a label can be compared by its readable text. The isolates U+2066 and U+2069 stay
// in, which is why expected subtitles spell them out.
QString plain(QString text)
{
    return text.remove(QChar(0x200B)).remove(QChar(0x202B)).remove(QChar(0x202C));
}

// The answers of a company account. A null `purchasing` leaves that answer unset, which is not the
// same as "{}": unset brings no purchases card, while "{}" brings one that shows its empty text.
DashboardAnswers company(const char *purchasing, const char *inventory = "{'summary':{}}")
{
    DashboardAnswers answers;
    answers.company = true;
    answers.data = j("{'subscriptions':[]}");
    answers.inventory = j(inventory);
    if (purchasing)
        answers.purchasing = j(purchasing);
    return answers;
}

} // namespace

class TestDashboardCharts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test_support::prepareScreens(); }

    // Qt Test runs this before each test function and again before each data row, so no row sees
    // widgets of another. The window stays hidden here; a test that needs real geometry shows it
    // itself.
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->setLayout(new QVBoxLayout);
        m_window->resize(900, 700);
    }

    // Runs after a failed check too. Deleting the window deletes what was added to its layout, so
    // tests may create those widgets with a bare `new`.
    void cleanup() { m_window.reset(); }

    void toggleSwitchesBetweenChartAndTable()
    {
        // The row's name holds markup on purpose: it must come back from the table letter for
        // letter, not as bold text.
        ChartCard *card = new ChartCard({.title = u"عنوان"_s,
                                         .subtitle = std::nullopt,
                                         .legend = {},
                                         .headers = {u"الفئة"_s, u"المبلغ"_s},
                                         .rows = {{u"<b>أ</b>"_s, u"1"_s}},
                                         .semanticLabel = u"وصف"_s},
                                        new EmptyChart(u"لا"_s));
        m_window->layout()->addWidget(card);
        m_window->show();
        // The tooltip names the form a click leads to, not the one on show: "as a table" while the
        // chart is visible, "the chart" once the table is.
        QCOMPARE(card->toggle()->toolTip(), u"عرض كجدول"_s);
        QVERIFY(card->chart()->isVisible());
        QCOMPARE(card->figureArea()->accessibleName(), u"وصف"_s);
        card->toggle()->click();
        QVERIFY(card->showTable());
        QCOMPARE(card->toggle()->toolTip(), u"عرض الرسم"_s);
        QVERIFY(!card->chart()->isVisible());
        // The table keeps a height of 260 even with a single row.
        QCOMPARE(card->findChild<QWidget *>(u"chartTable"_s)->height(), 260);
        // The header row comes first in tableTexts(), so a card without rows still gives one line,
        // as checked after setFigures() below.
        QCOMPARE(card->tableTexts(), (QList<QStringList>{{u"الفئة"_s, u"المبلغ"_s}, {u"<b>أ</b>"_s, u"1"_s}}));
        // New figures keep the form shown.
        card->setFigures({.title = u"عنوان"_s, .subtitle = u"فرعي"_s, .legend = {}, .headers = {u"الفئة"_s},
                          .rows = {}, .semanticLabel = u"وصف"_s});
        QVERIFY(card->showTable());
        QCOMPARE(card->tableTexts(), (QList<QStringList>{{u"الفئة"_s}}));
        card->toggle()->click();
        QVERIFY(!card->showTable());
        QCOMPARE(card->toggle()->toolTip(), u"عرض كجدول"_s);
    }

    // `empty` expects the empty text in place of a plot. `subtitle` is compared only when it isn't
    // empty, and `tableRows` counts the rows behind the card's table, which can exist without a
    // plot.
    void purchasesCard_data()
    {
        QTest::addColumn<QByteArray>("monthly");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QStringList>("months");
        QTest::addColumn<int>("tableRows");
        // Each total sums its column over the months, and amounts sent as text count: cash 1000 +
        // 0 gives 1,000 and credit "250.5" + 0 gives 250.5.
        QTest::newRow("two months") << QByteArray("[{'month':'2025-04','cash':1000,'credit':'250.5'},{'month':'2025-05','cash':0,'credit':0}]")
                                    << false << u"نقدي \u20661,000\u2069 · آجل \u2066250.5\u2069"_s << QStringList{u"أبريل"_s, u"مايو"_s} << 2;
        // The second month has no amounts at all and reads as zero. With nothing above zero there
        // is no plot, yet both months remain as table rows.
        QTest::newRow("all zero: empty text, no subtitle, rows stay")
            << QByteArray("[{'month':'2025-04','cash':0,'credit':0},{'month':'2025-05'}]") << true << QString()
            << QStringList{} << 2;
        QTest::newRow("missing") << QByteArray() << true << QString() << QStringList{} << 0;
        // A lone object where the list belongs is not taken as a list of one: it gives no rows.
        QTest::newRow("an object") << QByteArray("{'month':'2025-04','cash':5}") << true << QString() << QStringList{} << 0;
        // The number, the text and the null drop out, leaving three rows with cash 5 + 1 + 2 = 8.
        // Month 13 doesn't exist, so its text stays as sent, and markup in a month is escaped for
        // the chart label.
        QTest::newRow("non-objects are skipped, bad months keep their text")
            << QByteArray("[1,'x',null,{'month':'2025-13','cash':5},{'month':'<b>مايو</b>','cash':1},{'month':'2025-05','cash':2}]")
            << false << u"نقدي \u20668\u2069 · آجل \u20660\u2069"_s << QStringList{u"2025-13"_s, u"&lt;b&gt;مايو&lt;/b&gt;"_s, u"مايو"_s} << 3;
        // "abc" and null count as 0, so cash is 0 - 50 = -50 and credit 0 + 20 = 20. The U+200E
        // before the minus keeps the sign on the left of the number in right-to-left text.
        QTest::newRow("text, null and negative amounts")
            << QByteArray("[{'month':'2025-01','cash':'abc','credit':null},{'month':'2025-02','cash':-50,'credit':'20'}]")
            << false << u"نقدي \u2066\u200E-50\u2069 · آجل \u206620\u2069"_s << QStringList{u"يناير"_s, u"فبراير"_s} << 2;
        // The empty subtitle here means "not compared": this row only asks that such amounts still
        // give a plot and never print as nan or inf.
        QTest::newRow("huge amounts") << QByteArray("[{'month':'2025-01','cash':1e300,'credit':1e300}]") << false
                                      << QString() << QStringList{u"يناير"_s} << 1;
    }

    void purchasesCard()
    {
        QFETCH(QByteArray, monthly);
        QFETCH(bool, empty);
        QFETCH(QString, subtitle);
        QFETCH(QStringList, months);
        QFETCH(int, tableRows);
        // An empty `monthly` leaves the key out altogether, which is what the "missing" row tests.
        // The array has to outlive the constData() call below, so it is a named local.
        const QByteArray purchasing = monthly.isEmpty() ? QByteArray("{}") : "{'monthly':" + monthly + "}";
        DashboardCharts charts;
        charts.update(company(purchasing.constData()));
        ChartCard *card = charts.card(u"المشتريات خلال 12 شهراً"_s);
        QVERIFY(card);
        auto *chart = qobject_cast<PurchasesChart *>(card->chart());
        QVERIFY(chart);
        // The chart has a view exactly when it has something to plot; otherwise view() is null and
        // empty() holds the text.
        QCOMPARE(chart->view() == nullptr, empty);
        if (empty) {
            QCOMPARE(chart->empty()->text(), u"لا توجد مشتريات خلال الأشهر الماضية"_s);
            // The subtitle must be absent, not merely an empty string.
            QVERIFY(!card->figures().subtitle);
        } else {
            QStringList shown;
            for (const QString &label : chart->monthLabels())
                shown << plain(label);
            QCOMPARE(shown, months);
            if (!subtitle.isEmpty())
                QCOMPARE(card->figures().subtitle.value_or(QString()), subtitle);
            // A value that overflowed or divided by zero would show up in the axis labels as "nan"
            // or "inf".
            for (const QString &label : chart->valueLabels())
                QVERIFY2(!label.contains(u"nan"_s) && !label.contains(u"inf"_s), qPrintable(label));
        }
        QCOMPARE(card->figures().rows.size(), tableRows);
        // The table's figures are formatted for every row, plotted or not, so they are checked in
        // both cases.
        for (const QStringList &row : card->figures().rows)
            for (const QString &cell : row)
                QVERIFY2(!cell.contains(u"nan"_s) && !cell.contains(u"inf"_s), qPrintable(cell));
    }

    void purchasesChartAxisAndTooltip()
    {
        auto *chart = new PurchasesChart(MonthlyPurchases::fromJson(
            j("[{'month':'2025-04','cash':30000,'credit':7000},{'month':'2025-05','cash':1250.5,'credit':0}]")));
        m_window->layout()->addWidget(chart);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QStringList values;
        for (const QString &label : chart->valueLabels())
            values << plain(label);
        // The labels step by ten thousand and are shortened to "10 thousand" and so on; the last
        // entry is blank, so that end of the axis carries no text.
        QCOMPARE(values, (QStringList{u"0"_s, u"10 ألف"_s, u"20 ألف"_s, u"30 ألف"_s, QString()}));
        // Bars are 18 pixels wide whatever the width of the plot. The value is polled because the
        // plot area settles only after the window is laid out.
        QTRY_VERIFY(qAbs(chart->barWidthPixels() - 18) < 0.01);
        test_support::screenshot(chart, u"purchases-chart"_s);
        m_window->resize(500, 700);
        // Waits until the plot has really shrunk; without this the width check below could pass on
        // the old geometry.
        QTRY_VERIFY(chart->view()->plotArea().width() < 500);
        QTRY_VERIFY(qAbs(chart->barWidthPixels() - 18) < 0.01);
        // Index 1 is May: 1,250.5 cash and 0 credit, with their sum as the last line.
        QCOMPARE(chart->tooltipLines(1), (QStringList{u"مايو"_s, u"نقدي \u20661,250.5\u2069"_s, u"آجل \u20660\u2069"_s, u"الإجمالي \u20661,250.5\u2069"_s}));
        chart->showTooltipFor(0);
        ChartTooltip *tip = chart->view()->tooltip();
        QVERIFY(tip->isVisible());
        // The first month lies near an edge of the plot, and its tooltip must still fit wholly
        // inside the view.
        QVERIFY(chart->view()->rect().contains(tip->geometry()));
        QCOMPARE(tip->lines().first(), u"أبريل"_s);
    }

    // `fraction` is the value's share of the largest one and `area` the pixels available; `length`
    // is the bar expected from them.
    void barLength_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("area");
        QTest::addColumn<double>("length");
        // The share alone gives 0.0001 × 300 = 0.03 pixels, which nobody would see, so a value
        // above zero gets at least 4.
        QTest::newRow("1 against 10,000 in 300") << 1.0 << 0.0001 << 300.0 << 4.0;
        QTest::newRow("half") << 5.0 << 0.5 << 300.0 << 150.0;
        QTest::newRow("the largest fills the area") << 10.0 << 1.0 << 300.0 << 300.0;
        QTest::newRow("zero draws none") << 0.0 << 0.0 << 300.0 << 0.0;
        QTest::newRow("negative draws none") << -3.0 << 0.0 << 300.0 << 0.0;
        // The share gives 0.3 pixels and the minimum would raise it to 4, but the area is only 3
        // wide, so the area's limit wins over the minimum.
        QTest::newRow("an area under 4 px is filled, never passed") << 1.0 << 0.1 << 3.0 << 3.0;
        QTest::newRow("no area") << 1.0 << 1.0 << 0.0 << 0.0;
    }

    void barLength()
    {
        QFETCH(double, value);
        QFETCH(double, fraction);
        QFETCH(double, area);
        QFETCH(double, length);
        QCOMPARE(HorizontalBars::barLength(value, fraction, area), length);
    }

    // A name wider than the label column wraps onto a second line, its row
    // growing, before it is cut; only a name two lines cannot hold is cut, and
    // the bars says which (the picture check reads it).
    void aBarsLabelWrapsBeforeItIsCut()
    {
        const QString longName = u"مؤسسة النور للتجارة والتوزيع"_s;
        const QString page = QString(400, u'ص');
        // One name for each case: a short one that fits a single line, one that needs two lines,
        // and 400 letters that two lines cannot hold.
        auto *bars = new HorizontalBars({{u"فهد"_s, 10}, {longName, 5}, {page, 2}}, {Qt::blue}, {}, u"لا توجد بيانات"_s);
        m_window->layout()->addWidget(bars);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(bars->barArea(0).height(), HorizontalBars::rowHeight);
        QVERIFY(bars->barArea(1).height() > HorizontalBars::rowHeight);
        // QRect::bottom() is the last pixel inside the rectangle, so the next row begins one below
        // it: rows touch without gap or overlap.
        QCOMPARE(bars->barArea(1).top(), bars->barArea(0).bottom() + 1);
        QCOMPARE(bars->height(), bars->barArea(2).bottom() + 1);
        QCOMPARE(bars->cutLabels(), QStringList{page});
        // The same list is readable as a property by name, so a check that knows only QObject can
        // get it.
        QCOMPARE(bars->property("cutLabels").toStringList(), QStringList{page});
    }

    void barsGrowFromTheStartSideAndAnimateFromTheirLength()
    {
        auto *bars = new HorizontalBars({{u"أ"_s, 10}, {u"ب"_s, 5}, {u"ج"_s, 0}}, {Qt::blue}, {}, u"لا توجد بيانات"_s);
        m_window->layout()->addWidget(bars);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The bars grow in when first shown; measuring before that ends would catch a length on
        // its way.
        QTRY_VERIFY(!bars->animating());
        const QRect area = bars->barArea(0);
        // The largest value, 10, fills the whole area, so 5 takes half of it and 0 draws nothing.
        QCOMPARE(bars->barRect(0).width(), double(area.width()));
        // Right to left: the bar sits on the area's right edge.
        QCOMPARE(bars->barRect(1).right(), double(area.right() + 1));
        QCOMPARE(bars->barRect(1).width(), area.width() / 2.0);
        QVERIFY(bars->barRect(2).isEmpty());
        QCOMPARE(bars->valueText(1), u"5"_s);

        // New values animate from the lengths drawn now, not from nothing.
        bars->setItems({{u"أ"_s, 10}, {u"ب"_s, 10}, {u"ج"_s, 0}});
        // Checked before the event loop runs again, so the bars still stand at the start of the
        // animation.
        QVERIFY(bars->animating());
        // The second bar goes from 5 to 10, so it must start from about half the area; starting
        // from zero would fail here. One pixel is left for rounding.
        QVERIFY(bars->barRect(1).width() >= area.width() / 2.0 - 1);
        QTRY_VERIFY(!bars->animating());
        QCOMPARE(bars->barRect(1).width(), double(area.width()));
        // A single item of zero leaves no bar to draw, so the empty text takes over.
        bars->setItems({{u"أ"_s, 0}});
        QVERIFY(bars->isEmptyShown());
    }

    void cardsForEachMode_data()
    {
        QTest::addColumn<bool>("isCompany");
        QTest::addColumn<QByteArray>("purchasing");
        QTest::addColumn<QByteArray>("inventory");
        QTest::addColumn<QStringList>("titles");
        // The order of titles matters too. A purchasing answer brings both the purchases and the
        // supplier debts cards, even with an empty `monthly` and no aging figures, while the
        // custody card needs an entry in `top_custody`.
        QTest::newRow("company with purchasing and custody")
            << true << QByteArray("{'monthly':[]}") << QByteArray("{'summary':{'top_custody':[{'name':'أحمد','qty':'3'}]}}")
            << QStringList{u"المشتريات خلال 12 شهراً"_s, u"أعمار ديون الموردين"_s, u"أعلى المناديب عهدة"_s};
        QTest::newRow("company without purchasing") << true << QByteArray() << QByteArray("{'summary':{'top_custody':[{'name':'أ'}]}}")
                                                    << QStringList{u"أعلى المناديب عهدة"_s};
        // A summary sent as a list instead of an object reads as no custody, and no card is made
        // for it.
        QTest::newRow("company without either") << true << QByteArray() << QByteArray("{'summary':[]}") << QStringList{};
        QTest::newRow("platform") << false << QByteArray() << QByteArray() << QStringList{u"المشتركون حسب الحالة"_s};
    }

    void cardsForEachMode()
    {
        QFETCH(bool, isCompany);
        QFETCH(QByteArray, purchasing);
        QFETCH(QByteArray, inventory);
        QFETCH(QStringList, titles);
        DashboardAnswers answers;
        answers.company = isCompany;
        answers.data = j("{'totalSubscriptionsCount':0}");
        // An empty array in the data row stands for an answer that never came, so the field stays
        // unset.
        if (!purchasing.isEmpty())
            answers.purchasing = j(purchasing.constData());
        if (!inventory.isEmpty())
            answers.inventory = j(inventory.constData());
        DashboardCharts charts;
        charts.update(answers);
        QStringList shown;
        for (ChartCard *card : charts.cards())
            shown << card->figures().title;
        QCOMPARE(shown, titles);
        // Without a card the whole widget hides itself. isHidden() asks for its own state, so the
        // test needs no visible window.
        QCOMPARE(charts.isHidden(), titles.isEmpty());
    }

    void emptyStates_data()
    {
        QTest::addColumn<bool>("isCompany");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("emptyText");
        QTest::addColumn<QString>("subtitle");
        // Unlike the purchases card, these cards keep a subtitle with a zero total beside the
        // empty text.
        QTest::newRow("no supplier debts") << true << u"أعمار ديون الموردين"_s << u"لا توجد ديون على الموردين"_s
                                           << u"الإجمالي \u20660\u2069"_s;
        QTest::newRow("no subscribers") << false << u"المشتركون حسب الحالة"_s << u"لا توجد بيانات"_s
                                        << u"من إجمالي 0 مشترك"_s;
    }

    void emptyStates()
    {
        QFETCH(bool, isCompany);
        QFETCH(QString, title);
        QFETCH(QString, emptyText);
        QFETCH(QString, subtitle);
        // Both modes' figures are filled in, zero as a number and as text, and `isCompany` decides
        // which of them become cards.
        DashboardAnswers answers = company("{'aging':{'current':0,'d1_30':'0'}}");
        answers.company = isCompany;
        answers.data = j("{'totalActiveSubscriptions':0,'totalInactiveSubscriptions':'0'}");
        DashboardCharts charts;
        charts.update(answers);
        ChartCard *card = charts.card(title);
        QVERIFY(card);
        auto *bars = qobject_cast<HorizontalBars *>(card->chart());
        QVERIFY(bars && bars->isEmptyShown());
        QCOMPARE(bars->findChild<EmptyChart *>()->text(), emptyText);
        QCOMPARE(card->figures().subtitle.value_or(QString()), subtitle);
    }

    // A missing name gives an empty label, and a quantity that is no number or is missing gives 0;
    // none of them drops the row. Markup in a name stays as sent in the items and in the table.
    void custodyRowsReadLeniently()
    {
        DashboardCharts charts;
        charts.update(company(nullptr, "{'summary':{'top_custody':[{'name':'<b>أحمد</b>','qty':'7'},{'qty':'x'},{'name':'سالم'}]}}"));
        ChartCard *card = charts.card(u"أعلى المناديب عهدة"_s);
        QVERIFY(card);
        auto *bars = qobject_cast<HorizontalBars *>(card->chart());
        QCOMPARE(bars->items().size(), 3);
        QCOMPARE(bars->items()[0].label, u"<b>أحمد</b>"_s);
        QCOMPARE(bars->items()[1].label, QString());
        QCOMPARE(bars->items()[1].value, 0.0);
        QCOMPARE(bars->valueText(2), u"0"_s);
        QCOMPARE(card->figures().rows[0], (QStringList{u"<b>أحمد</b>"_s, u"7"_s}));
    }

    void cardsSurviveAnUpdateAndGoWithTheirData()
    {
        DashboardCharts charts;
        charts.update(company("{'monthly':[{'month':'2025-01','cash':5}]}", "{'summary':{'top_custody':[{'name':'أ','qty':1}]}}"));
        ChartCard *purchases = charts.card(u"المشتريات خلال 12 شهراً"_s);
        purchases->setShowTable(true);
        // This answer has newer purchases and no custody. The purchases card must be the same
        // object with its figures replaced, so the table the user switched to stays open, while
        // the custody card goes with its data.
        charts.update(company("{'monthly':[{'month':'2025-01','cash':9}]}"));
        QCOMPARE(charts.card(u"المشتريات خلال 12 شهراً"_s), purchases);
        QVERIFY(purchases->showTable());
        QCOMPARE(purchases->figures().rows.first().value(1), u"9"_s);
        QVERIFY(!charts.card(u"أعلى المناديب عهدة"_s));
    }

    void cardsSideBySideFrom980_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("979 stacks") << 979 << false;
        QTest::newRow("980 side by side") << 980 << true;
    }

    void cardsSideBySideFrom980()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        auto *charts = new DashboardCharts;
        // Gives three cards: purchases and supplier debts from the purchasing answer, and custody
        // from the inventory.
        charts->update(company("{'monthly':[{'month':'2025-01','cash':5}]}", "{'summary':{'top_custody':[{'name':'أ','qty':1}]}}"));
        // Without margins the charts are as wide as the window, so 979 and 980 test the exact
        // limit.
        m_window->layout()->setContentsMargins(0, 0, 0, 0);
        m_window->layout()->addWidget(charts);
        m_window->resize(width, 1400);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_COMPARE(charts->width(), width);
        QCOMPARE(charts->wide(), wide);
        const QList<ChartCard *> cards = charts->cards();
        QCOMPARE(cards.size(), 3);
        QTRY_VERIFY(cards[0]->width() > 0);
        if (wide) {
            // Side by side, the first two cards share a row and the third goes below them.
            QCOMPARE(cards[1]->y(), cards[0]->y());
            QVERIFY(cards[2]->y() > cards[1]->y());
            // Reading order: the first card at the start side, six parts of ten.
            QVERIFY(cards[0]->x() > cards[1]->x());
            // A gap of 16 pixels is taken off before the split: (980 - 16) × 0.6 = 578.4, with a
            // little room for rounding to whole pixels.
            QVERIFY(qAbs(cards[0]->width() - (width - 16) * 0.6) < 2);
        } else {
            QVERIFY(cards[1]->y() > cards[0]->y());
            QCOMPARE(cards[1]->width(), width);
        }
    }

    // Each row names one list and one of its columns; `texts` holds that column's expected text
    // from the first row down.
    void lists_data()
    {
        QTest::addColumn<bool>("isCompany");
        QTest::addColumn<QByteArray>("summary");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("texts");
        // Known types get an Arabic name, an unknown one appears as sent with its markup
        // untouched, and a missing one leaves the cell blank.
        QTest::newRow("movement types")
            << true
            << QByteArray("{'recent':[{'type':'opening'},{'type':'handover'},{'type':'receipt'},{'type':'custody_return'},"
                          "{'type':'transfer'},{'type':'<i>x</i>'},{}]}")
            << QByteArray("{}") << u"آخر الحركات"_s << 1
            << QStringList{u"رصيد افتتاحي"_s, u"تسليم لمندوب"_s, u"استلام مخزون"_s, u"مرتجع عهدة"_s, u"تحويل"_s,
                           u"<i>x</i>"_s, QString()};
        QTest::newRow("a movement without representative") << true << QByteArray("{'recent':[{'number':'RC-1'}]}")
                                                           << QByteArray("{}") << u"آخر الحركات"_s << 2 << QStringList{u"—"_s};
        // The phone replaces a name that is missing and also one that is empty; with neither, a
        // dash is shown.
        QTest::newRow("representatives' phone stands in for the name")
            << true << QByteArray("{}")
            << QByteArray("{'subscriptions':[{'name':'سالم'},{'phone':'0500'},{'login_counter':'4'},{'name':'','phone':'0501'}]}")
            << u"المناديب"_s << 0 << QStringList{u"سالم"_s, u"0500"_s, u"—"_s, u"0501"_s};
        QTest::newRow("a missing phone") << true << QByteArray("{}") << QByteArray("{'subscriptions':[{'name':'سالم'}]}")
                                         << u"المناديب"_s << 1 << QStringList{u"—"_s};
        // A count sent as text reads as a number and a missing one as 0. The "*" accepts any plain
        // figure for 1e300, since only its form matters.
        QTest::newRow("login counts") << false << QByteArray("{}")
                                      << QByteArray("{'latest5Subscriptions':[{'login_counter':'4'},{'login_counter':1e300},{}]}")
                                      << u"آخر المشتركين"_s << 2
                                      << QStringList{u"4"_s, u"*"_s, u"0"_s};
    }

    void lists()
    {
        QFETCH(bool, isCompany);
        QFETCH(QByteArray, summary);
        QFETCH(QByteArray, data);
        QFETCH(QString, title);
        QFETCH(int, column);
        QFETCH(QStringList, texts);
        DashboardAnswers answers;
        answers.company = isCompany;
        answers.data = j(data.constData());
        answers.inventory = Json{{"summary", j(summary.constData())}};
        DashboardLists lists;
        lists.update(answers);
        ZvTable *table = lists.table(title);
        QVERIFY(table);
        // Compared before the loop, so a row that was dropped or added fails here and not as a
        // shifted text.
        QCOMPARE(table->lineCount(), texts.size());
        for (int row = 0; row < texts.size(); ++row) {
            // A cell may be drawn as plain text or hold a label widget; when the drawn text is
            // empty, the label's text is used instead.
            QString shown = table->cellText(row, column);
            if (QWidget *cell = table->cell(row, column); cell && shown.isEmpty())
                if (auto *label = qobject_cast<ElidedLabel *>(cell))
                    shown = label->text();
            // "*": any plain figure, as long as it is no "nan", "inf" or exponent.
            if (texts[row] == u"*"_s)
                QVERIFY2(!shown.isEmpty() && !shown.contains(u"nan"_s) && !shown.contains(u"inf"_s) && !shown.contains(u'e'),
                         qPrintable(shown));
            else
                QCOMPARE(shown, texts[row]);
        }
    }

    void statusChips_data()
    {
        QTest::addColumn<bool>("isCompany");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("tone");
        // `tone` travels as an int in these rows, so the test casts the chip's own tone before
        // comparing. A "1" sent as text counts as enabled.
        QTest::newRow("is_enabled of \"1\"") << true << QByteArray("{'is_enabled':'1'}") << u"فعّال"_s << int(Tone::positive);
        QTest::newRow("is_enabled of 0") << true << QByteArray("{'is_enabled':0}") << u"معطّل"_s << int(Tone::critical);
        // The two flags disagree so that the row shows which one counts: on the platform side
        // `is_active` wins and `is_enabled` is ignored.
        QTest::newRow("platform reads is_active") << false << QByteArray("{'is_active':true,'is_enabled':false}") << u"فعّال"_s
                                                  << int(Tone::positive);
    }

    void statusChips()
    {
        QFETCH(bool, isCompany);
        QFETCH(QByteArray, row);
        QFETCH(QString, label);
        QFETCH(int, tone);
        DashboardAnswers answers;
        answers.company = isCompany;
        // Each mode reads its rows from its own key, so the same single row is put under the one
        // that mode looks at.
        answers.data = Json{{isCompany ? "subscriptions" : "latest5Subscriptions", Json::array({j(row.constData())})}};
        DashboardLists lists;
        lists.update(answers);
        ZvTable *table = lists.table(isCompany ? u"المناديب"_s : u"آخر المشتركين"_s);
        auto *chip = qobject_cast<StatusChip *>(table->cell(0, 3));
        QVERIFY(chip);
        QCOMPARE(chip->label(), label);
        QCOMPARE(int(chip->tone()), tone);
    }

    // The stock documents' own labels and tones; a movement without a status is a draft.
    void movementStatusesNeverReadAsDrafts_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("tone");
        QTest::newRow("posted") << QByteArray("{'status':'posted'}") << u"مرحّل"_s << int(Tone::positive);
        QTest::newRow("reversed") << QByteArray("{'status':'reversed'}") << u"معكوس"_s << int(Tone::critical);
        // A status without a label of its own is shown as sent in a neutral tone, so it can't be
        // mistaken for a draft.
        QTest::newRow("unknown as sent") << QByteArray("{'status':'cancelled'}") << u"cancelled"_s << int(Tone::neutral);
        QTest::newRow("missing") << QByteArray("{'number':'H-1'}") << u"مسودة"_s << int(Tone::pending);
        // A null status is treated like a missing one.
        QTest::newRow("null") << QByteArray("{'status':null}") << u"مسودة"_s << int(Tone::pending);
    }

    void movementStatusesNeverReadAsDrafts()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, label);
        QFETCH(int, tone);
        DashboardAnswers answers;
        answers.company = true;
        answers.inventory = Json{{"summary", {{"recent", Json::array({j(row.constData())})}}}};
        DashboardLists lists;
        lists.update(answers);
        auto *chip = qobject_cast<StatusChip *>(lists.table(u"آخر الحركات"_s)->cell(0, 3));
        QVERIFY(chip);
        QCOMPARE(chip->label(), label);
        QCOMPARE(int(chip->tone()), tone);
    }

    void listsAppearWithTheirRows()
    {
        DashboardLists lists;
        // The quantity available, 2, is under the minimum of 5. The answer has no representatives,
        // so that list appears with only its empty text.
        DashboardAnswers answers = company(nullptr, "{'summary':{'low_stock':[{'name':'أرز','available':'2','min':5}]}}");
        lists.update(answers);
        QCOMPARE(lists.titles(), (QStringList{u"أصناف تحت الحد الأدنى"_s, u"المناديب"_s}));
        ZvTable *reps = lists.table(u"المناديب"_s);
        QCOMPARE(reps->emptyText(), u"لا يوجد مناديب بعد"_s);
        answers.inventory = j("{'summary':{}}");
        lists.update(answers);
        // The low stock list goes once its rows do, while the list of representatives stays even
        // when empty and keeps the same table object through the update.
        QCOMPARE(lists.titles(), (QStringList{u"المناديب"_s}));
        QCOMPARE(lists.table(u"المناديب"_s), reps);
    }

private:
    // Set only while a test runs, and the owner of each widget added to its layout.
    std::unique_ptr<QWidget> m_window;
};

// The generated moc file is included after the class because Q_OBJECT is used in a source file and
// the generated code needs the full class definition.
QTEST_MAIN(TestDashboardCharts)
#include "test_dashboard_charts.moc"
