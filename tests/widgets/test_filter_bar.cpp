/*
 * Checks how a filter bar turns its fields into a query and passes that query to its owner. The
 * tables hold queries as text in the form key=value&key=value; parse builds a Query from it and
 * sent encodes the result, so one comparison covers keys, values and order. The ReportQuery tests
 * run the value object alone, with an onApply lambda that captures what it receives. The FilterBar
 * tests build real widgets, look them up by field key and drive them with clicks, keys and
 * signals.
 */
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>
#include <QtTest>

#include "typing.h"
#include "widget_rig.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/filter_bar.h"
#include "widgets/overlays/overlay_layer.h"

using namespace Qt::StringLiterals;

namespace {

QByteArray sent(const Query &query)
{
    return query_string::encode(query);
}

// Splits on '&' and '=' without decoding percent escapes, so the tables must hold plain UTF-8
// text. "status=&q=x" gives status with an empty value, then q with x; text after a second '=' in
// a pair is dropped.
Query parse(const QByteArray &text)
{
    Query query;
    for (const QByteArray &pair : text.split('&')) {
        // Splitting an empty array yields one empty piece, so without this check an empty table
        // cell would become a query with one nameless entry instead of an empty query.
        if (pair.isEmpty())
            continue;
        const QList<QByteArray> parts = pair.split('=');
        query.append({QString::fromUtf8(parts[0]), QString::fromUtf8(parts.value(1))});
    }
    return query;
}

} // namespace

class TestFilterBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }
    // The windows are each function's own; what they left waiting ends here.
    void cleanup() { test_support::endWaits(); }

    void queryApplies_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("expected");
        // The held status=paid does not come back: apply replaces the held query instead of
        // merging into it.
        QTest::newRow("empty entries are dropped") << QByteArray("status=paid") << QByteArray("status=&q=x&to=")
                                                   << QByteArray("q=x");
        // Neither the held page=3 nor the held status survives, because the given values name
        // neither.
        QTest::newRow("page and absent keys go") << QByteArray("status=paid&page=3") << QByteArray("q=x")
                                                 << QByteArray("q=x");
        QTest::newRow("order of the given values") << QByteArray() << QByteArray("b=2&a=1") << QByteArray("b=2&a=1");
        QTest::newRow("all empty is no query") << QByteArray("a=1") << QByteArray("a=&b=") << QByteArray();
    }

    void queryApplies()
    {
        QFETCH(QByteArray, values);
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, expected);
        // Optional, so that a callback that did not run differs from one that ran with an empty
        // query, which the last row expects.
        std::optional<Query> applied;
        ReportQuery query{.values = parse(values), .onApply = [&applied](Query next) { applied = next; }};
        query.apply(parse(given));
        QVERIFY(applied);
        QCOMPARE(sent(*applied), expected);
    }

    void queryGoesToAPage_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<int>("page");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("added last, filters kept") << QByteArray("status=paid") << 3 << QByteArray("status=paid&page=3");
        // The page entry changes from 2 to 4 where it stands, ahead of status; appending it would
        // change the encoded order.
        QTest::newRow("replaced in its place") << QByteArray("page=2&status=paid") << 4
                                               << QByteArray("page=4&status=paid");
    }

    void queryGoesToAPage()
    {
        QFETCH(QByteArray, values);
        QFETCH(int, page);
        QFETCH(QByteArray, expected);
        std::optional<Query> applied;
        ReportQuery query{.values = parse(values), .onApply = [&applied](Query next) { applied = next; }};
        query.goTo(page);
        QVERIFY(applied);
        QCOMPARE(sent(*applied), expected);
        QCOMPARE(query[u"status"_s], u"paid"_s);
        QCOMPARE(query[u"missing"_s], QString());
    }

    // Options from a server list: scalars by their text, the rest skipped,
    // each value once.
    void namesFromServerLists_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("texts and numbers") << QByteArray(R"(["القاهرة", 12, 1.5, true])")
                                           << QStringList{u"القاهرة"_s, u"12"_s, u"1.5"_s, u"true"_s};
        QTest::newRow("null, objects, lists and empty texts skipped")
            << QByteArray(R"([null, {"name": "x"}, [1], "", "الجيزة"])") << QStringList{u"الجيزة"_s};
        QTest::newRow("repeated once, first place") << QByteArray(R"(["ب", "أ", "ب"])") << QStringList{u"ب"_s, u"أ"_s};
        QTest::newRow("markup stays text") << QByteArray(R"(["<b>x</b>"])") << QStringList{u"<b>x</b>"_s};
        // An object is not taken as a map of ids to names here, so it gives no options.
        QTest::newRow("not a list") << QByteArray(R"({"a": "b"})") << QStringList{};
        QTest::newRow("a text") << QByteArray(R"("القاهرة")") << QStringList{};
    }

    void namesFromServerLists()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, names);
        const QList<Opt> options = filter::names(Json::parse(list.toStdString()));
        QStringList ids, shown;
        for (const Opt &option : options) {
            ids << option.id;
            shown << option.name;
        }
        QCOMPARE(ids, names);
        QCOMPARE(shown, names);
    }

    // A drop-down offers each value once: the first text of a repeated value.
    void repeatedOptionsShowOnce()
    {
        FilterBar bar({{.key = u"s"_s, .label = u"الحالة"_s, .kind = FilterKind::choice,
                        .options = {{u"a"_s, u"أ"_s}, {u"b"_s, u"ب"_s}, {u"a"_s, u"مكرر"_s}}}},
                      {});
        QComboBox *combo = bar.choiceInput(u"s"_s);
        // The three entries are one of the bar's own at index 0 plus two distinct values; the
        // second text for a is dropped.
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(1), u"أ"_s);
        QCOMPARE(combo->itemText(2), u"ب"_s);
    }

    // The wheel over a drop-down without the focus leaves the choice alone.
    void unfocusedDropDownIgnoresTheWheel()
    {
        QWidget window;
        auto *bar = new FilterBar({{.key = u"s"_s, .label = u"الحالة"_s, .kind = FilterKind::choice,
                                    .options = {{u"a"_s, u"أ"_s}, {u"b"_s, u"ب"_s}}}},
                                  {}, &window);
        window.show();
        QComboBox *combo = bar->choiceInput(u"s"_s);
        QCOMPARE(combo->focusPolicy(), Qt::StrongFocus);
        const QPointF at = combo->rect().center();
        // One step of the wheel downwards. A drop-down that took it would move from index 0 to 1.
        QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(!combo->hasFocus());
    }

    void fieldsStartFromTheQueryAndSendOnlyOnApply()
    {
        // A list rather than an optional, because the number of calls matters: typing must add
        // none and Return exactly one.
        QList<Query> applied;
        const QList<FilterField> fields = {
            {.key = u"status"_s, .label = u"الحالة"_s, .kind = FilterKind::choice,
             .options = {{u"paid"_s, u"مدفوعة"_s}, {u"open"_s, u"مفتوحة"_s}}},
            {.key = u"q"_s, .label = u"بحث"_s},
            {.key = u"from"_s, .label = u"من"_s, .kind = FilterKind::date},
        };
        FilterBar bar(fields, {.values = parse("status=archived&q=abc"),
                               .onApply = [&applied](Query next) { applied << next; }});
        // A held value the options do not offer shows "all" and is still sent.
        QCOMPARE(bar.choiceInput(u"status"_s)->currentText(), u"الكل"_s);
        QCOMPARE(bar.textInput(u"q"_s)->text(), u"abc"_s);
        QCOMPARE(bar.applyButton()->objectName(), u"filter-apply"_s);
        QCOMPARE(bar.textInput(u"q"_s)->objectName(), u"filter-q"_s);

        test_support::typeText(bar.textInput(u"from"_s), u"2025-03"_s);
        QVERIFY(applied.isEmpty());
        QTest::keyClick(bar.textInput(u"q"_s), Qt::Key_Return);
        QCOMPARE(applied.size(), 1);
        // The half-typed date is not sent and is marked.
        QCOMPARE(sent(applied.last()), QByteArray("status=archived&q=abc"));
        QVERIFY(bar.textInput(u"from"_s)->property("invalid").toBool());

        bar.textInput(u"from"_s)->setText(u"2025-03-07"_s);
        // setCurrentIndex does not emit activated, which Qt reserves for a user's choice, so the
        // signal is emitted by hand. This explicit choice of entry 0 is what drops the held
        // archived status.
        bar.choiceInput(u"status"_s)->setCurrentIndex(0);
        emit bar.choiceInput(u"status"_s)->activated(0);
        bar.applyButton()->click();
        // The completed date is now sent after q, following the order of the fields.
        QCOMPARE(sent(applied.last()), QByteArray("q=abc&from=2025-03-07"));

        // Reset applies at once, without a press on the apply button, and empties the text input
        // too.
        bar.resetButton()->click();
        QCOMPARE(applied.last(), Query());
        QCOMPARE(bar.textInput(u"q"_s)->text(), QString());
    }

    // The calendar behind a date field's icon opens on the typed day (else today)
    // and writes the chosen one; cancelling leaves the field as it was.
    void dateFieldsOfferTheCalendar()
    {
        QWidget window;
        window.resize(900, 600);
        auto *bar = new FilterBar({{.key = u"from"_s, .label = u"من"_s, .kind = FilterKind::date}}, {}, &window);
        window.show();
        QLineEdit *from = bar->textInput(u"from"_s);
        from->setText(u"2025-03-07"_s);
        auto *pick = from->findChild<QAction *>(u"filter-pick-from"_s);
        QVERIFY(pick);
        pick->trigger();
        QList<DatePickerDialog *> open;
        // The assignment sits inside the macro because QTRY_COMPARE evaluates its expression again
        // on each attempt, which refreshes the list until the dialog is there.
        QTRY_COMPARE((open = DatePickerDialog::openIn(bar)).size(), 1);
        QCOMPARE(open[0]->selected(), QDate(2025, 3, 7));
        open[0]->answer(QDate(2025, 4, 2));
        QTRY_COMPARE(from->text(), u"2025-04-02"_s);
        pick->trigger();
        QTRY_COMPARE((open = DatePickerDialog::openIn(bar)).size(), 1);
        open[0]->answer(std::nullopt);
        // Waiting for the dialog to go comes first; otherwise the unchanged text could be compared
        // before the cancel had been handled.
        QTRY_VERIFY(DatePickerDialog::openIn(bar).isEmpty());
        QCOMPARE(from->text(), u"2025-04-02"_s);
    }
};

QTEST_MAIN(TestFilterBar)
#include "test_filter_bar.moc"
