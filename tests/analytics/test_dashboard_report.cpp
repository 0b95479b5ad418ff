/*
 * Checks the dashboard report at two levels: JSON passed straight to the dashboard_report
 * builders, and the whole page loading demo answers from the rig's server. init() gives each case
 * and data row a fresh rig and cleanup() drops it, so request counts start from nothing. Page
 * cases mostly go through open(), which waits for the main document only; the yearly and monthly
 * chart sections fetch their own answers, so cases wait on a section's fetch() before they read
 * its chart or count its requests.
 */
#include <memory>

#include <QComboBox>
#include <QToolButton>
#include <QtTest>
#include <QScrollArea>

#include "models/text_format.h"
#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "platform/app_assets.h"
#include "screens/analytics/dashboard_report.h"
#include "screens/analytics/kit/bars_chart.h"
#include "screens/analytics/kit/json_fetch.h"
#include "screens/analytics/kit/lines_chart.h"
#include "screens/analytics/kit/picker_chart_section.h"
#include "screens/analytics/kit/pickers.h"
#include "screens/analytics/kit/report_page.h"
#include "screens/analytics/kit/section_card.h"
#include "screens/analytics/kit/stat_wrap.h"
#include "look_check.h"
#include "screenshots.h"
#include "screen_rig.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/overlays/overlay_layer.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace analytics;
using test_support::awaitTask;

namespace {

// Ends in the id 14 that the request-counting cases give to open(), so their counts find the
// page's traffic. Only the company look uses another id, and it counts nothing.
const QString base = u"/admin/subscriptions/14/analytics"_s;

// Items that are no section cards are skipped, so the result gives the order of the cards and not
// their index in the items. Picker sections are cards as well and are included.
QStringList titles(const QList<QWidget *> &items)
{
    QStringList found;
    for (QWidget *item : items) {
        if (auto *card = qobject_cast<SectionCard *>(item))
            found << card->title();
    }
    return found;
}

// Searches at every depth below the item, so tiles nested in a wrap inside a card are found too.
QStringList tileLabels(QWidget *item)
{
    QStringList found;
    for (StatTile *tile : item->findChildren<StatTile *>())
        found << tile->label();
    return found;
}

// Returns the first section with that title, or null if there is none; a caller that uses the
// result directly relies on the section being part of the report.
PickerChartSection *pickerSection(const QList<QWidget *> &items, const QString &title)
{
    for (QWidget *item : items) {
        if (auto *section = qobject_cast<PickerChartSection *>(item); section && section->title() == title)
            return section;
    }
    return nullptr;
}

// These titles serve both as expected text and as the keys by which pickerSection() finds a
// section, so a renamed section has to be renamed here too.
const QString yearly = u"نمو المبيعات السنوي"_s;
const QString monthly = u"التحليل المالي الشهري"_s;

} // namespace

class TestDashboardReport : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each case and each data row, and skips the case if one of the
    // checks here fails.
    void init()
    {
        m_rig = std::make_unique<test_support::ScreenRig>();
        QVERIFY(m_rig->start(QSize(1280, 800)));
        QVERIFY(m_rig->loadDemo());
        m_alerts = m_rig->alerts.get();
    }

    void cleanup()
    {
        m_rig.reset();
    }

    // ---- the document's figures ----------------------------------------------------------

    // Only the JSON value true is a company representative.
    void companyVariant_data()
    {
        QTest::addColumn<QByteArray>("flag");
        QTest::addColumn<bool>("company");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("one") << QByteArray("1") << false;
        QTest::newRow("text true") << QByteArray("'true'") << false;
        QTest::newRow("false") << QByteArray("false") << false;
        // An empty flag stands for an absent key: the test then sends "{}" and not a key with an
        // empty value, which would be no JSON.
        QTest::newRow("absent") << QByteArray() << false;
    }

    void companyVariant()
    {
        QFETCH(QByteArray, flag);
        QFETCH(bool, company);
        const QByteArray text = flag.isEmpty() ? QByteArray("{}") : "{'isCompanyRep':" + flag + "}";
        const QList<QWidget *> items = dashboard_report::items(m_rig->data(), base, j(text.constData()));
        // The test owns the built widgets. A failing QCOMPARE leaves the function at once, so the
        // guard deletes them on that path too.
        const auto cleanup = qScopeGuard([&items] { qDeleteAll(items); });
        QStringList expected{yearly, monthly, u"تفاصيل الأرباح والخسائر"_s, u"المخزون من المنتجات"_s,
                             u"دفتر النقدية"_s};
        if (!company)
            expected.prepend(u"الأرباح"_s);
        QCOMPARE(titles(items), expected);
        // The yearly chart comes first for a company representative.
        QCOMPARE(qobject_cast<PickerChartSection *>(items.first()) != nullptr, company);
        // Without the profits card in front, the details card moves from index 3 to index 2.
        const QStringList details = tileLabels(items.at(company ? 2 : 3));
        QCOMPARE(details.size(), 8);
        QCOMPARE(details.mid(0, 4), (QStringList{u"إجمالي المبيعات"_s, u"المرتجعات"_s, u"المدفوع من المبيعات"_s,
                                                 u"المستحق من العملاء"_s}));
        // The first four tiles are the same for both kinds. The last four show receipts from the
        // stores for a company representative, and expenses and suppliers for the others.
        QCOMPARE(details.mid(4), company ? (QStringList{u"المستلم من المخازن"_s, u"المرتجع للمخازن"_s,
                                                        u"وثائق الاستلام"_s, u"وثائق المرتجع"_s})
                                         : (QStringList{u"اجمالى المصاريف"_s, u"مرتجعات المشتريات"_s,
                                                        u"المدفوع للموردين"_s, u"المستحق للموردين"_s}));
    }

    void tileValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::newRow("money") << QByteArray("{'salesTotal':12500.5}") << u"إجمالي المبيعات"_s << u"12,500.5"_s;
        QTest::newRow("money as text") << QByteArray("{'salesTotal':'900'}") << u"إجمالي المبيعات"_s << u"900"_s;
        // A text that is no number shows as 0, the same as an absent field, and not as an empty
        // tile or the raw text.
        QTest::newRow("unreadable money is 0") << QByteArray("{'cashIncome':'abc'}") << u"الإيرادات النقدية"_s
                                               << u"0"_s;
        QTest::newRow("absent is 0") << QByteArray("{}") << u"المصروفات النقدية"_s << u"0"_s;
        QTest::newRow("quantity") << QByteArray("{'productCount':'1234.5'}") << u"إجمالي المنتجات"_s << u"1,234.5"_s;
        // Quantities are rounded to six decimals: 0.1234567 becomes 0.123457. The flag is needed
        // because this tile exists only for a company representative.
        QTest::newRow("receipts quantity")
            << QByteArray("{'isCompanyRep':true,'receipts':{'received_qty':0.1234567}}") << u"المستلم من المخازن"_s
            << u"0.123457"_s;
        // A list where the receipts map belongs counts as having no receipts, so the tile reads 0
        // and the report is still built.
        QTest::newRow("receipts not a map")
            << QByteArray("{'isCompanyRep':true,'receipts':[5]}") << u"المستلم من المخازن"_s << u"0"_s;
    }

    void tileValues()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, label);
        QFETCH(QString, value);
        const QList<QWidget *> items = dashboard_report::items(m_rig->data(), base, j(json.constData()));
        const auto cleanup = qScopeGuard([&items] { qDeleteAll(items); });
        // A label may belong to a tile in any of the items, so all of them are searched; if two
        // tiles had the same label, the last one would be compared.
        StatTile *found = nullptr;
        for (QWidget *item : items) {
            for (StatTile *tile : item->findChildren<StatTile *>()) {
                if (tile->label() == label)
                    found = tile;
            }
        }
        QVERIFY(found);
        QCOMPARE(found->value(), widgets_ltr(value));
    }

    void profitTiles_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("rising");
        QTest::newRow("minus one falls") << QByteArray("-1") << u"-1"_s << false;
        // Zero belongs to the rising side: only a value below 0 gets the error colour.
        QTest::newRow("zero rises") << QByteArray("0") << u"0"_s << true;
        QTest::newRow("negative text falls") << QByteArray("'-250.75'") << u"-250.75"_s << false;
        // The text is read as 0 first and coloured afterwards, so an unreadable profit looks like
        // a profit of zero.
        QTest::newRow("text that is no number is 0") << QByteArray("'x'") << u"0"_s << true;
        QTest::newRow("null is 0") << QByteArray("null") << u"0"_s << true;
        // The empty expected value means that the exact text is not compared: for a number this
        // large the tile only has to show something and keep the rising colour.
        QTest::newRow("huge") << QByteArray("1e300") << QString() << true;
    }

    void profitTiles()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, value);
        QFETCH(bool, rising);
        // The tile is built without a page around it, so the unique_ptr deletes it, also when a
        // check fails.
        std::unique_ptr<StatTile> tile(dashboard_report::profitTile(u"الربح الحقيقي بالضريبة"_s, j(raw.constData())));
        QCOMPARE(tile->color(), rising ? ZV::success : ZV::error);
        if (!value.isEmpty())
            QCOMPARE(tile->value(), widgets_ltr(value));
        else
            QVERIFY(!tile->value().isEmpty());
    }

    // The number of weeks is the length of the longest series, held between 4 and 5: sizes 2, 0, 3
    // give 4, sizes 4, 5, 4 give 5, and sizes 7, 4, 4 also give 5.
    void weekLabels_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<int>("weeks");
        QTest::newRow("four values, four weeks") << QList<int>{4, 4, 4} << 4;
        QTest::newRow("fewer values still four weeks") << QList<int>{2, 0, 3} << 4;
        QTest::newRow("a fifth value in one series") << QList<int>{4, 5, 4} << 5;
        QTest::newRow("more than five are not labelled") << QList<int>{7, 4, 4} << 5;
        QTest::newRow("no values") << QList<int>{} << 4;
    }

    void weekLabels()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(int, weeks);
        QList<QList<double>> series;
        // Only the lengths matter for the labels, so every value is the same.
        for (int size : sizes)
            series << QList<double>(size, 1.0);
        const QStringList labels = dashboard_report::weekLabels(series);
        QCOMPARE(labels.size(), weeks);
        // Weeks are numbered from 1, so the last label carries the same number as the count.
        QCOMPARE(labels.first(), u"الأسبوع 1"_s);
        QCOMPARE(labels.last(), u"الأسبوع "_s + QString::number(weeks));
    }

    // In January the monthly section opens on month 1 of this year, and the
    // year pickers offer this year and the five before it.
    void picksStartInJanuary()
    {
        // The date is passed in because month 1 is the edge case: the pick has to stay in January
        // 2026 and not slip to an earlier month or year.
        const QList<QWidget *> items = dashboard_report::items(m_rig->data(), base, j("{}"), QDate(2026, 1, 3));
        const auto cleanup = qScopeGuard([&items] { qDeleteAll(items); });
        PickerChartSection *month = pickerSection(items, monthly);
        QVERIFY(month);
        // The month is sent as a plain "1", with no leading zero, and comes before the year.
        QCOMPARE(month->currentQuery(), (Query{{u"month"_s, u"1"_s}, {u"year"_s, u"2026"_s}}));
        QCOMPARE(pickerSection(items, yearly)->currentQuery(), (Query{{u"year"_s, u"2026"_s}}));
        // Both sections send their pick as "year", but their pickers have names of their own, so
        // the two can be looked up separately.
        for (const QString &key : {u"yearly-year"_s, u"monthly-year"_s}) {
            QComboBox *years = (key == u"yearly-year" ? pickerSection(items, yearly) : month)->picker(key);
            QVERIFY(years);
            QStringList offered;
            for (int i = 0; i < years->count(); ++i)
                offered << years->itemText(i);
            QCOMPARE(offered, (QStringList{u"2026"_s, u"2025"_s, u"2024"_s, u"2023"_s, u"2022"_s, u"2021"_s}));
        }
        QComboBox *months = month->picker(u"monthly-month"_s);
        QCOMPARE(months->count(), 12);
        // The list holds month names while the query holds numbers: the entry shown as January is
        // the one sent as 1.
        QCOMPARE(months->currentText(), u"يناير"_s);
    }

    // ---- the page against the server -------------------------------------------------

    void picksSendMonthThenYear()
    {
        AnalyticsDashboardPage *page = open(14, u"سلمان العنزي"_s);
        QCOMPARE(page->title(), u"تحليل بيانات سلمان العنزي"_s);
        PickerChartSection *section = pickerSection(page->report()->items(), monthly);
        // Lets the section's first load finish before the spy is set up, so that the signals
        // counted below come from the picks.
        QTRY_VERIFY(section->fetch()->content());
        QSignalSpy settled(section->fetch(), &JsonFetch::settled);
        section->setPick(u"monthly-month"_s, 3);
        section->setPick(u"monthly-year"_s, 2025);
        // Two picks in a row may settle separately. Waiting for one signal and for an idle fetch
        // together keeps the test from reading the request or chart of the first pick.
        QTRY_VERIFY(settled.size() >= 1 && !section->fetch()->loading());
        const QList<FixtureRequest> sent = m_rig->fx.server.requestsTo("GET", base + u"/monthly-financial"_s);
        QCOMPARE(sent.last().rawQuery, QByteArray("month=3&year=2025"));
        // March has a fifth week in the demo data.
        auto *bars = qobject_cast<BarsChart *>(section->fetch()->content());
        // The section's content is the chart itself and not a container around it, so it is cast
        // and not searched.
        QVERIFY(bars);
        QCOMPARE(bars->groupLabels().size(), 5);
        // Three series are drawn, each over the five weeks counted above.
        QCOMPARE(bars->drawnValues().size(), 3);
    }

    // A section whose year changes and changes back fetches twice; a change
    // elsewhere reloads the document but keeps the sections and their answers.
    void sectionsFetchOnlyWhenTheirKeyChanges()
    {
        AnalyticsDashboardPage *page = open(14, u"سلمان"_s);
        PickerChartSection *section = pickerSection(page->report()->items(), yearly);
        QTRY_VERIFY(section->fetch()->content());
        const QString path = base + u"/yearly-sales"_s;
        QCOMPARE(requests(path), 1);
        // open() gives the page no date, so its first pick follows the clock, and the test has to
        // take the year from there as well.
        const int year = QDate::currentDate().year();
        // Goes one year back and then returns. The second step asks the server again although that
        // year was loaded at the start, so the count goes from 1 to 3.
        for (int pick : {year - 1, year}) {
            QSignalSpy settled(section->fetch(), &JsonFetch::settled);
            section->setPick(u"yearly-year"_s, pick);
            // Waits for each answer before the next pick, so that every change is a complete fetch
            // of its own.
            QVERIFY(settled.wait(10000));
        }
        QCOMPARE(requests(path), 3);
        // Index 1 is the request in the middle: 0 was the opening load and 2 is the return to the
        // current year.
        QCOMPARE(m_rig->fx.server.requestsTo("GET", path).at(1).rawQuery, "year=" + QByteArray::number(year - 1));

        m_rig->fx.server.route("POST", u"/admin/notes"_s).reply(FixtureReply::json(j("{'flash':{'success':'ok'}}")));
        // Replaces the demo document before the change is sent, so the reload that follows brings
        // a company representative and the profits card disappears.
        m_rig->fx.server.route("GET", base).reply(FixtureReply::json(j("{'data':{'isCompanyRep':true}}")));
        // The spy is in place before the change is submitted, so a quick rebuild cannot be missed.
        QSignalSpy built(page->report(), &ReportPage::itemsBuilt);
        awaitTask(m_rig->fx.data->submit(u"POST"_s, u"/admin/notes"_s, u"ملاحظة"_s, j("{'a':1}")));
        QVERIFY(built.wait(10000));
        // The profits went, the section moved up and stayed the same, with its pick.
        QCOMPARE(page->report()->items().first(), section);
        // The year picked before survives the rebuild, because the section is kept and not created
        // again.
        QCOMPARE(section->pick(u"yearly-year"_s), year);
        page->report()->refreshButton()->click();
        // The three loads of the main document are the opening, the reload after the note and this
        // refresh.
        QTRY_COMPARE(requests(base), 3);
        // A request that must not happen cannot be waited for, so the test watches a short while
        // before it counts; an immediate count could miss a late one.
        QVERIFY(m_rig->noRequestWithin(100, "GET", path));
        QCOMPARE(requests(path), 3);
    }

    // Refresh reloads the main JSON only: a section whose fetch failed keeps
    // its failure text (it has no retry), as one that holds an answer keeps it.
    void refreshLeavesFailedSectionsAlone()
    {
        const QString failing = base + u"/monthly-financial"_s;
        // The first request fails and a second one would succeed. If a refresh fetched the section
        // again, both the count and the failed state checked at the end would change.
        m_rig->fx.server.route("GET", failing)
            .replies({FixtureReply::json(j("{'message':'x'}"), 500), FixtureReply::json(j("{'totalSales':[1,2]}"))});
        AnalyticsDashboardPage *page = open(14, u"سلمان"_s);
        PickerChartSection *section = pickerSection(page->report()->items(), monthly);
        QTRY_VERIFY(section->fetch()->failed());
        QTRY_VERIFY(pickerSection(page->report()->items(), yearly)->fetch()->content());
        // A section that fails shows this in its own place and raises no alert.
        QVERIFY(m_alerts->isEmpty());
        // The loads so far are counted and not assumed, so the wait below is met by the refresh
        // and not by an earlier load.
        const int loads = requests(base);
        page->report()->refreshButton()->click();
        QTRY_COMPARE(requests(base), loads + 1);
        QVERIFY(m_rig->noRequestWithin(300, "GET", failing));
        QCOMPARE(requests(failing), 1);
        QCOMPARE(requests(base + u"/yearly-sales"_s), 1);
        QVERIFY(section->fetch()->failed());
    }

    // Offline, a report opened before shows its saved copy under the banner;
    // its chart sections say they could not load.
    void offlineShowsTheCopyAndFailedCharts()
    {
        {
            // The first visit runs with the server up and leaves the saved copy behind. It also
            // waits for the yearly chart, so its failure below shows that a chart's answer is not
            // taken from an earlier visit.
            AnalyticsDashboardPage *first = open(14, u"سلمان"_s);
            QTRY_VERIFY(pickerSection(first->report()->items(), yearly)->fetch()->content());
            delete first;
        }
        // Stopped only after the first page is gone, so that the second page meets the missing
        // server from its very first request.
        m_rig->fx.server.stop();
        auto *page = new AnalyticsDashboardPage(m_rig->data(), 14, u"سلمان"_s);
        m_rig->open(page);
        // The header can only come from the saved copy here, as no server is left to answer.
        QTRY_VERIFY(page->report()->header());
        // The banner may not exist yet when the loop first looks, so the pointer is tested before
        // its visibility.
        QTRY_VERIFY(page->report()->view()->banner() && page->report()->view()->banner()->isVisible());
        for (const QString &title : {yearly, monthly}) {
            PickerChartSection *section = pickerSection(page->report()->items(), title);
            QTRY_VERIFY(section->fetch()->failed());
            // A failed section leaves its pickers enabled, so the user can still choose another
            // period.
            QVERIFY(section->picker(title == yearly ? u"yearly-year"_s : u"monthly-month"_s)->isEnabled());
        }
    }

    void looksRightToLeft_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("ordinary") << 14 << u"سلمان العنزي"_s;
        QTest::newRow("company") << 11 << u"فهد القحطاني"_s;
    }

    void looksRightToLeft()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        AnalyticsDashboardPage *page = open(id, name);
        // Both charts need their content before the pictures are taken, as the page is shown
        // before they arrive.
        for (const QString &title : {yearly, monthly})
            QTRY_VERIFY(pickerSection(page->report()->items(), title)->fetch()->content());
        QVERIFY(m_rig->settle());
        for (const QSize &size : {QSize(1280, 800), QSize(1000, 640)}) {
            m_rig->root->resize(size);
            QVERIFY(m_rig->settle());   // the charts animate their changes
            // The data tag and the width are part of the name, so the four pictures do not
            // overwrite each other; one of them is "overview-company-1000".
            const QImage image = test_support::screenshot(
                m_rig->root.get(), u"overview-"_s + QString::fromUtf8(QTest::currentDataTag()) + u"-"_s +
                                       QString::number(size.width()));
            VERIFY_NOTHING_CUT(m_rig->root.get());
            QVERIFY(!image.isNull());
            // The charts below the fold, for a person to see.
            for (QScrollArea *area : page->findChildren<QScrollArea *>())
                if (area->isVisible() && area->widget() && area->widget()->height() > area->viewport()->height())
                    test_support::screenshot(area->widget(), u"overview-"_s + QString::fromUtf8(QTest::currentDataTag()) +
                                                                 u"-whole-"_s + QString::number(size.width()));
        }
        // Tiles start at the right.
        auto *wrap = page->findChild<StatWrap *>();
        QVERIFY(wrap);
        QWidget *first = wrap->tiles().first();
        // The tile's left edge is taken in the wrap's own coordinates. In a right-to-left layout
        // the first tile lies in the right half, so its x is more than half the width.
        QVERIFY(first->mapTo(wrap, QPoint()).x() > wrap->width() / 2);
    }

private:
    // The tiles show their figures as the panel isolates every value in Arabic text.
    static QString widgets_ltr(const QString &text) { return text_format::ltr(text); }

    // Returns once the header exists, which means the main document has been built; the chart
    // sections may still be loading. QVERIFY cannot be used here because it leaves with a plain
    // return, so a timeout only logs a warning and the page is returned all the same.
    AnalyticsDashboardPage *open(int id, const QString &name)
    {
        auto *page = new AnalyticsDashboardPage(m_rig->data(), id, name);
        m_rig->open(page);
        if (!QTest::qWaitFor([page] { return page->report()->header() != nullptr; }, 10000))
            qWarning("the overview did not load");
        return page;
    }

    // Counts GET requests only. The cast to int makes both sides of QCOMPARE the same type, as the
    // list's size is a wider one.
    int requests(const QString &path) const { return int(m_rig->fx.server.requestsTo("GET", path).size()); }

    std::unique_ptr<test_support::ScreenRig> m_rig;
    // Borrowed from the rig and set again in init(), so it is valid only between init() and
    // cleanup().
    AlertLog *m_alerts = nullptr;
};

QTEST_MAIN(TestDashboardReport)
#include "test_dashboard_report.moc"
