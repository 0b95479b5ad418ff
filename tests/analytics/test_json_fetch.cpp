/*
 * Checks how a fetching widget, and a chart section built on it, turn a query into a request and
 * the answer into shown content. The tests run in a rig that init() makes anew, with a fixture
 * server that records the requests it gets. A test sets the route's reply, shows the widget, waits
 * for settled and then compares both the recorded queries and the widget's content. Replies must
 * be set before the widget is shown, and the spy attached before the answer arrives. In the
 * section tests a pick goes from the picker through the declaration's query function to the fetch.
 */
#include <QtTest>

#include <QLabel>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "platform/app_assets.h"
#include "screens/analytics/kit/json_fetch.h"
#include "screens/analytics/kit/lines_chart.h"
#include "screens/analytics/kit/kit.h"
#include "screens/analytics/kit/picker_chart_section.h"
#include "screens/analytics/kit/pickers.h"
#include "screenshots.h"
#include "screen_rig.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/charts/empty_chart.h"

using namespace Qt::StringLiterals;
using namespace analytics;

using PickList = QList<std::pair<QString, int>>;
// QFETCH and addColumn need both types known to the meta-type system. PickList is an alias because
// the comma inside std::pair<QString, int> would split the macro's argument in two.
Q_DECLARE_METATYPE(Query)
Q_DECLARE_METATYPE(PickList)

namespace {

const QString chartPath = u"/admin/subscriptions/7/analytics/reports/sales-chart"_s;

// The builder of a test section: the answer's text in a label.
JsonFetch::Builder textBuilder()
{
    return [](const Json &answer) -> QWidget * {
        auto *label = new QLabel(QString::fromStdString(answer.dump()));
        label->setObjectName(u"answer"_s);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
}

// Gives a null string when the content is missing or no label, so a comparison with the expected
// text fails instead of crashing.
QString shownAnswer(const JsonFetch &fetch)
{
    auto *label = qobject_cast<QLabel *>(fetch.content());
    return label ? label->text() : QString();
}

// A hidden failure view does not count. isVisibleTo(parent) asks whether the view itself is
// hidden, whatever the state of the window around it, and the text must match exactly, so a
// server's own message in its place would not pass.
bool showsFailure(const JsonFetch &fetch)
{
    const auto failures = fetch.findChildren<EmptyChart *>(u"jsonFetchFailed"_s);
    return std::any_of(failures.cbegin(), failures.cend(), [](EmptyChart *shown) {
        return shown->isVisibleTo(shown->parentWidget()) && shown->text() == u"تعذّر تحميل الرسم"_s;
    });
}

// The invoice statistics' declaration: the year always, the month only above 0.
PickerChartSection::Config statsChart(const QString &path)
{
    return {
        .title = u"المبيعات الشهرية"_s,
        .path = path,
        .pickers = {{PickerKind::monthOrAll, u"stats-month"_s}, {PickerKind::year, u"stats-year"_s}},
        .query =
            [](const PickerChartSection::Picks &picks) {
                // The pairs go out in the order they are appended, year first although the month
                // picker stands first. Picks of month 3 and year 2025 give year=2025&month=3;
                // month 0 means all months and gives year=2025 alone.
                Query query{{u"year"_s, QString::number(picks.value(u"stats-year"_s))}};
                if (const int month = picks.value(u"stats-month"_s); month > 0)
                    query.append({u"month"_s, QString::number(month)});
                return query;
            },
        .builder =
            [](const Json &answer) -> QWidget * {
                // The key is looked up before it is read, because operator[] on a const Json must
                // not be given a missing key. An answer of {} becomes an empty object here, which
                // leads to no labels and no numbers.
                const Json data = answer.is_object() && answer.contains("data") ? answer["data"] : Json::object();
                QStringList labels;
                if (data.contains("labels") && data["labels"].is_array())
                    for (const Json &label : data["labels"])
                        labels << JsonRead::text(label);
                // Labels and numbers are matched by position. A missing salesData is passed on as
                // null, which kit::numbers reads as an empty list.
                return new LinesChart(labels, {{u"المبيعات"_s, ZV::primary, kit::numbers(data.value("salesData", Json()))}});
            },
    };
}

// The overview's monthly section: month then year, both always.
PickerChartSection::Config monthlyChart(const QString &path)
{
    return {
        .title = u"التحليل المالي الشهري"_s,
        .path = path,
        .pickers = {{PickerKind::month, u"monthly-month"_s}, {PickerKind::year, u"monthly-year"_s}},
        .query =
            [](const PickerChartSection::Picks &picks) {
                return Query{{u"month"_s, QString::number(picks.value(u"monthly-month"_s))},
                             {u"year"_s, QString::number(picks.value(u"monthly-year"_s))}};
            },
        .builder = textBuilder(),
    };
}

// A pick as the user makes it: the entry shown, then the signal.
void pick(PickerBox *box, int value)
{
    // setCurrentIndex alone does not emit activated, which Qt keeps for the user's own choice, so
    // the signal is emitted by hand. The value must be among the entries: for any other, findData
    // gives -1, and the box would be cleared and -1 sent.
    const int index = box->findData(value);
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

// QtTest calls init() and cleanup() around each test function and again around each data row, so
// requests counted in one row do not carry over to the next. shownFetch() stands among the slots
// but is not run as a test, because it takes arguments and returns a value.
class TestJsonFetch : public QObject {
    Q_OBJECT
private slots:
    // A QVERIFY that fails here keeps the test function from running, so the tests can use m_rig
    // without checking it.
    void init()
    {
        m_rig = std::make_unique<test_support::ScreenRig>();
        QVERIFY(m_rig->start(QSize(900, 600)));
        // The default answer. A test that needs another one asks for the same route and sets its
        // reply before opening the widget.
        m_rig->fx.server.route("GET", chartPath).reply(FixtureReply::json(Json{{"data", {{"labels", {"1"}}}}}));
    }

    void cleanup() { m_rig.reset(); }

    // The request goes out once the widget is shown. Callers attach their spy after this returns,
    // and a spy records only later signals, so the answer must not have settled by then.
    JsonFetch *shownFetch(const Query &query, const QString &path = chartPath)
    {
        auto *fetch = new JsonFetch(m_rig->data(), path, query, textBuilder());
        m_rig->open(fetch);
        return fetch;
    }

    void sendsItsQueryExactlyEncoded_data()
    {
        QTest::addColumn<Query>("query");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("hasQuery");
        QTest::newRow("none") << Query{} << QByteArray() << false;
        // The order of the pairs is part of the query: month=3&year=2025 must not be sorted or
        // turned round.
        QTest::newRow("order kept") << Query{{u"month"_s, u"3"_s}, {u"year"_s, u"2025"_s}} << QByteArray("month=3&year=2025")
                                    << true;
        QTest::newRow("reserved characters")
            << Query{{u"q"_s, u"a&b=c+d"_s}} << QByteArray("q=a%26b%3Dc%2Bd") << true;
        // A space is sent as +, which is why the literal + in the row above has to become %2B.
        // Other characters go out as their UTF-8 bytes: أ is U+0623, hence %D8%A3.
        QTest::newRow("arabic and spaces") << Query{{u"name"_s, u"أحمد علي"_s}}
                                           << QByteArray("name=%D8%A3%D8%AD%D9%85%D8%AF+%D8%B9%D9%84%D9%8A") << true;
    }

    void sendsItsQueryExactlyEncoded()
    {
        QFETCH(Query, query);
        QFETCH(QByteArray, raw);
        QFETCH(bool, hasQuery);
        JsonFetch *fetch = shownFetch(query);
        QSignalSpy settled(fetch, &JsonFetch::settled);
        QVERIFY(settled.wait());
        const QList<FixtureRequest> sent = m_rig->fx.server.requestsTo("GET", chartPath);
        // QCOMPARE leaves the function when it fails, so first() is not reached with an empty
        // list.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().rawQuery, raw);
        QCOMPARE(sent.first().hasQuery, hasQuery);
        // The body as the client decodes it: "data" is not unwrapped.
        QCOMPARE(shownAnswer(*fetch), u"{\"data\":{\"labels\":[\"1\"]}}"_s);
    }

    void fetchesOnlyWhenItsKeyChanges()
    {
        JsonFetch *fetch = shownFetch({{u"year"_s, u"2026"_s}});
        QSignalSpy settled(fetch, &JsonFetch::settled);
        QVERIFY(settled.wait());
        const auto count = [this] { return m_rig->fx.server.requestsTo("GET", chartPath).size(); };

        // The page rebuilt with the same declaration: the answer stays.
        JsonFetch twin(m_rig->data(), chartPath, {{u"year"_s, u"2026"_s}}, textBuilder());
        // The twin is never shown, so it sends nothing of its own. It has the same path and query
        // but a builder made separately, which shows that a new builder alone does not cause a
        // fetch.
        QVERIFY(fetch->adopt(&twin));
        QVERIFY(m_rig->noRequestWithin(100, "GET", chartPath));
        QCOMPARE(count(), 1);

        // Another order of the same pairs is another query.
        fetch->setRequest(chartPath, {{u"year"_s, u"2025"_s}}, textBuilder());
        QVERIFY(settled.wait());
        fetch->setRequest(chartPath, {{u"year"_s, u"2026"_s}}, textBuilder());
        QVERIFY(settled.wait());
        // One request for the opening, one for 2025 and one for the return to 2026. Going back to
        // an earlier query fetches again; its old answer is not reused.
        QCOMPARE(count(), 3);
        QCOMPARE(m_rig->fx.server.requestsTo("GET", chartPath).last().rawQuery, QByteArray("year=2026"));

        // A widget of another class is refused. The label has the fetch as its parent and is
        // deleted with it.
        QVERIFY(!fetch->adopt(new QLabel(fetch)));
    }

    void waitsUntilShown()
    {
        auto *fetch = new JsonFetch(m_rig->data(), chartPath, {}, textBuilder());
        // Without this explicit hide() the layout would show the widget when it is added to a
        // visible parent, and the request would go out at once.
        fetch->hide();
        m_rig->root->layout()->addWidget(fetch);   // beside the stack, which would show it
        QVERIFY(m_rig->noRequestWithin(100, "GET", chartPath));
        QCOMPARE(m_rig->fx.server.requestsTo("GET", chartPath).size(), 0);
        QSignalSpy settled(fetch, &JsonFetch::settled);
        fetch->show();
        QVERIFY(settled.wait());
        QCOMPARE(m_rig->fx.server.requestsTo("GET", chartPath).size(), 1);
    }

    void failuresShowTheirText_data()
    {
        QTest::addColumn<int>("status");   // 0: the connection drops; -1: the server is gone
        QTest::newRow("server error") << 500;
        QTest::newRow("not found") << 404;
        QTest::newRow("dropped connection") << 0;
        QTest::newRow("offline") << -1;
    }

    void failuresShowTheirText()
    {
        QFETCH(int, status);
        // The reference is kept because the same route gets a good reply further down, after the
        // failure has been checked.
        FixtureRoute &route = m_rig->fx.server.route("GET", chartPath);
        if (status > 0)
            route.reply(FixtureReply::json(Json{{"message", "<b>خطأ</b>"}}, status));
        else if (status == 0)
            route.reply(FixtureReply::dropped());
        else
            m_rig->fx.server.stop();
        JsonFetch *fetch = shownFetch({{u"year"_s, u"2026"_s}});
        QSignalSpy settled(fetch, &JsonFetch::settled);
        // The default limit of wait() is five seconds; a lost or refused connection is given ten.
        QVERIFY(settled.wait(10000));
        QVERIFY(fetch->failed());
        QVERIFY(showsFailure(*fetch));
        QVERIFY(!fetch->content());

        // No retry: rebuilt with the same declaration it keeps its failure;
        // it fetches again once its query changes.
        if (status < 0)
            QVERIFY(m_rig->fx.server.start());
        route.reply(FixtureReply::json(Json{{"ok", true}}));
        // Counted here and not taken to be 1: in the offline row the request never reached the
        // server.
        const qsizetype sent = m_rig->fx.server.requestsTo("GET", chartPath).size();
        JsonFetch twin(m_rig->data(), chartPath, {{u"year"_s, u"2026"_s}}, textBuilder());
        QVERIFY(fetch->adopt(&twin));
        QVERIFY(m_rig->noRequestWithin(100, "GET", chartPath));
        QCOMPARE(m_rig->fx.server.requestsTo("GET", chartPath).size(), sent);
        QVERIFY(fetch->failed());
        // A changed query is the way out of a failure: the new answer clears failed() and its
        // content takes the place of the failure text.
        fetch->setRequest(chartPath, {{u"year"_s, u"2025"_s}}, textBuilder());
        QVERIFY(settled.wait());
        QVERIFY(!fetch->failed());
        QCOMPARE(shownAnswer(*fetch), u"{\"ok\":true}"_s);
    }

    void onlyTheLatestFetchIsShown()
    {
        FixtureRoute &route = m_rig->fx.server.route("GET", chartPath);
        // The reply depends on the year asked for: 2025 comes after 400 ms, 2024 is held back, and
        // any other year gets {"year":2026} at once. The request for 2023 therefore also shows
        // 2026, and a text with 2025 would give away the late answer.
        route.handle([](const FixtureRequest &request) {
            if (request.rawQuery == "year=2025")
                return FixtureReply::json(Json{{"year", 2025}}).after(400);
            if (request.rawQuery == "year=2024")
                return FixtureReply::held();
            return FixtureReply::json(Json{{"year", 2026}});
        });
        JsonFetch *fetch = shownFetch({{u"year"_s, u"2026"_s}});
        QSignalSpy settled(fetch, &JsonFetch::settled);
        QVERIFY(settled.wait());
        QCOMPARE(shownAnswer(*fetch), u"{\"year\":2026}"_s);

        // The slow answer for 2025 comes after the one for 2023: it is dropped.
        fetch->setRequest(chartPath, {{u"year"_s, u"2025"_s}}, textBuilder());
        fetch->setRequest(chartPath, {{u"year"_s, u"2023"_s}}, textBuilder());
        QVERIFY(settled.wait());
        QTest::qWait(600);   // past the slow answer's delay: it has come and was dropped
        QCOMPARE(shownAnswer(*fetch), u"{\"year\":2026}"_s);
        // One signal for the opening on 2026 and one for 2023. The overtaken fetch for 2025 emits
        // none, neither when it is replaced nor when its answer is due.
        QCOMPARE(settled.size(), 2);

        // While a newer fetch runs, the earlier outcome stays on screen.
        fetch->setRequest(chartPath, {{u"year"_s, u"2024"_s}}, textBuilder());
        // No settled signal can be awaited here, as the answer is held back, so the test polls
        // until the request has reached the server.
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", chartPath).last().rawQuery, QByteArray("year=2024"));
        QVERIFY(fetch->loading());
        QCOMPARE(shownAnswer(*fetch), u"{\"year\":2026}"_s);
    }

    void goingAwayWhileFetchingIsHarmless()
    {
        m_rig->fx.server.route("GET", chartPath).reply(FixtureReply::json(Json::object()).after(300));
        QPointer<JsonFetch> fetch = shownFetch({});
        // The deletion has to fall between the request and its answer: this waits until the server
        // has the request, which leaves about 300 ms before the reply.
        QTRY_COMPARE(m_rig->fx.server.requestsTo("GET", chartPath).size(), 1);
        delete fetch.data();
        QTest::qWait(500);   // past the answer's delay: it comes to no one
        QVERIFY(fetch.isNull());
    }

    // The opening sends a query before any pick is made, so each row lists one query more than it
    // has picks.
    void picksMakeTheQuery_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<PickList>("picks");
        QTest::addColumn<QList<QByteArray>>("queries");
        QTest::newRow("all months first")
            << QDate(2025, 6, 10) << PickList{} << QList<QByteArray>{"year=2025"};
        QTest::newRow("a month and back to all of them")
            << QDate(2025, 6, 10) << PickList{{u"stats-month"_s, 3}, {u"stats-month"_s, 0}}
            << QList<QByteArray>{"year=2025", "year=2025&month=3", "year=2025"};
        // A pick changes only its own value: after month 11 the year goes to 2024 and the month is
        // sent again, as year=2024&month=11.
        QTest::newRow("another year keeps the month")
            << QDate(2026, 1, 5) << PickList{{u"stats-month"_s, 11}, {u"stats-year"_s, 2024}}
            << QList<QByteArray>{"year=2026", "year=2026&month=11", "year=2024&month=11"};
    }

    void picksMakeTheQuery()
    {
        QFETCH(QDate, today);
        QFETCH(PickList, picks);
        QFETCH(QList<QByteArray>, queries);
        auto *section = new PickerChartSection(m_rig->data(), statsChart(chartPath), today);
        m_rig->open(section);
        // One spy serves all the picks, which relies on the section keeping the same JsonFetch
        // object when its query changes.
        QSignalSpy settled(section->fetch(), &JsonFetch::settled);
        QVERIFY(settled.wait());
        for (const auto &[key, value] : picks) {
            PickerBox *box = section->picker(key);
            QVERIFY(box);
            pick(box, value);
            // Each pick is awaited before the next one. Otherwise a newer fetch could replace an
            // unfinished one, and settled would come less often than the loop expects.
            QVERIFY(settled.wait());
        }
        QList<QByteArray> sent;
        for (const FixtureRequest &request : m_rig->fx.server.requestsTo("GET", chartPath))
            sent << request.rawQuery;
        QCOMPARE(sent, queries);
    }

    void monthlySectionOpensOnThisMonth()
    {
        // A fixed date keeps the expected month and years independent of the clock.
        const QDate january(2026, 1, 20);
        auto *section = new PickerChartSection(m_rig->data(), monthlyChart(chartPath), january);
        m_rig->open(section);
        QSignalSpy settled(section->fetch(), &JsonFetch::settled);
        QVERIFY(settled.wait());
        QCOMPARE(m_rig->fx.server.lastRequest().rawQuery, QByteArray("month=1&year=2026"));
        QCOMPARE(section->picker(u"monthly-month"_s)->currentText(), u"يناير"_s);
        PickerBox *years = section->picker(u"monthly-year"_s);
        // Six years, newest first: 2026 at index 0 down to 2026 - 5 = 2021 at index 5.
        QCOMPARE(years->count(), 6);
        QCOMPARE(years->itemData(0).toInt(), 2026);
        QCOMPARE(years->itemData(5).toInt(), 2021);
    }

    void rebuiltSectionKeepsItsPicks()
    {
        auto *section = new PickerChartSection(m_rig->data(), monthlyChart(chartPath), QDate(2026, 4, 1));
        m_rig->open(section);
        QSignalSpy settled(section->fetch(), &JsonFetch::settled);
        QVERIFY(settled.wait());
        pick(section->picker(u"monthly-month"_s), 2);
        QVERIFY(settled.wait());
        QCOMPARE(m_rig->fx.server.requestsTo("GET", chartPath).size(), 2);

        // The page's next answer builds the section anew, on this month again.
        PickerChartSection twin(m_rig->data(), monthlyChart(chartPath), QDate(2026, 4, 1));
        // The twin stands on April, the section on the picked February. After adopt() the section
        // must keep 2, not take 4, and send nothing, so the count stays at two: the opening and
        // the pick.
        QVERIFY(section->adopt(&twin));
        QVERIFY(m_rig->noRequestWithin(100, "GET", chartPath));
        QCOMPARE(section->pick(u"monthly-month"_s), 2);
        QCOMPARE(section->picker(u"monthly-month"_s)->currentText(), u"فبراير"_s);
        QCOMPARE(m_rig->fx.server.requestsTo("GET", chartPath).size(), 2);

        // A section of another declaration is no twin.
        PickerChartSection other(m_rig->data(), statsChart(chartPath), QDate(2026, 4, 1));
        // Both sections use the same path, so an equal path is not enough to be adopted.
        QVERIFY(!section->adopt(&other));
    }

    void failedChartKeepsItsPickersUsable()
    {
        FixtureRoute &route = m_rig->fx.server.route("GET", chartPath);
        // The replies are used in order: the opening gets the 500, the pick of March gets the
        // chart. The sales mix numbers with text, and kit::numbers reads "850.5" as 850.5.
        route.replies({FixtureReply::json(Json::object(), 500),
                       FixtureReply::json(Json{{"data", {{"labels", {"يناير", "فبراير", "مارس"}}, {"salesData", {1200, "850.5", 2100}}}}})});
        auto *section = new PickerChartSection(m_rig->data(), statsChart(chartPath), QDate(2026, 3, 1));
        m_rig->open(section);
        m_rig->root->resize(900, 460);
        QSignalSpy settled(section->fetch(), &JsonFetch::settled);
        QVERIFY(settled.wait());
        QVERIFY(showsFailure(*section->fetch()));
        test_support::screenshot(m_rig->root.get(), u"analytics-chart-section-failed"_s);
        PickerBox *months = section->picker(u"stats-month"_s);
        // A failed fetch does not retry by itself, so the pickers must stay enabled for the user
        // to get a chart by another pick.
        QVERIFY(months->isEnabled());
        pick(months, 3);
        QVERIFY(settled.wait());
        QVERIFY(qobject_cast<LinesChart *>(section->fetch()->content()));
        QVERIFY(m_rig->settle());
        test_support::screenshot(m_rig->root.get(), u"analytics-chart-section"_s);
    }

private:
    std::unique_ptr<test_support::ScreenRig> m_rig;
};

// The class with Q_OBJECT is defined in this .cpp, so moc's output has to be included here, after
// the class.
QTEST_MAIN(TestJsonFetch)
#include "test_json_fetch.moc"
