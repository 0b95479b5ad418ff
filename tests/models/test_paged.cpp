/*
 * Checks how Paged::from turns an answer of any JSON kind into rows, page numbers and an optional
 * total. The from table gives each answer with the expected row ids and page values, and the slot
 * reads it once from a kept value and once from a temporary. The ids helper shrinks the rows to
 * one line, so a single comparison covers their number, order and content. A separate slot checks
 * that a page does not change when its source does.
 */
#include <QtTest>

#include "models/paged.h"

namespace {
Json json(const QByteArray &text) { return Json::parse(text.toStdString()); }

// A row without an "id" adds "null" to the line, so it still shows. value() throws on anything but
// an object, so a bare item wrongly kept as a row cannot pass unnoticed.
QByteArray ids(const QList<Json> &rows)
{
    QByteArrayList list;
    for (const Json &row : rows) list.append(QByteArray::fromStdString(row.value("id", Json()).dump()));
    return list.join(',');
}
}

// Every list page reads its answer through Paged::from; it must keep the
// server's order and never fail, whatever shape the answer has.
class TestPaged : public QObject {
    Q_OBJECT
private slots:
    void from_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("rowIds");
        QTest::addColumn<int>("currentPage");
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<qint64>("total");   // -1: none
        // The 7 is not an object and gives no row, yet it is counted: three ids, but a total of 4.
        QTest::newRow("array counts every item in the total")
            << QByteArray(R"([{"id": 1}, {"id": 2}, 7, {"id": 3}])") << QByteArray("1,2,3") << 1 << 1 << qint64(4);
        // An empty list has a known total of 0, which differs from -1, where the answer names no
        // total.
        QTest::newRow("empty array") << QByteArray("[]") << QByteArray() << 1 << 1 << qint64(0);
        QTest::newRow("paginator")
            << QByteArray(R"({"data": [{"id": 5}], "current_page": 2, "last_page": 3, "total": 21})")
            << QByteArray("5") << 2 << 3 << qint64(21);
        // The keys are neither sorted nor used as ids. Rows follow the order of the members, 9, 2,
        // 5, where sorting would give 2, 5, 9.
        QTest::newRow("data keyed by id keeps member order")
            << QByteArray(R"({"data": {"9": {"id": 9}, "2": {"id": 2}, "5": {"id": 5}}, "current_page": 4, "last_page": 7})")
            << QByteArray("9,2,5") << 4 << 7 << qint64(-1);
        QTest::newRow("data without page members")
            << QByteArray(R"({"data": []})") << QByteArray() << 1 << 1 << qint64(-1);
        QTest::newRow("null page members")
            << QByteArray(R"({"data": [], "current_page": null, "last_page": null, "total": null})")
            << QByteArray() << 1 << 1 << qint64(-1);
        QTest::newRow("fractions cut toward zero")
            << QByteArray(R"({"data": [], "current_page": 2.9, "last_page": 3.5, "total": 10.7})")
            << QByteArray() << 2 << 3 << qint64(10);
        QTest::newRow("numeric text pages")
            << QByteArray(R"({"data": [], "current_page": "2", "last_page": " 4 ", "total": "30"})")
            << QByteArray() << 2 << 4 << qint64(30);
        QTest::newRow("page members of another kind count as absent")
            << QByteArray(R"({"data": [], "current_page": "x", "last_page": [2], "total": {"n": 1}})")
            << QByteArray() << 1 << 1 << qint64(-1);
        // 99999999999 does not fit an int, whose largest value here is 2147483647, and casting an
        // out-of-range double to an integer is undefined in C++. The value therefore has to be
        // limited before the cast.
        QTest::newRow("huge page clamps")
            << QByteArray(R"({"data": [], "current_page": 1e300, "last_page": 99999999999, "total": -1e300})")
            << QByteArray() << std::numeric_limits<int>::max() << std::numeric_limits<int>::max()
            << std::numeric_limits<qint64>::lowest();
        // Unusable data costs only the rows. The total beside it is still read.
        QTest::newRow("data of another kind") << QByteArray(R"({"data": "x", "total": 3})") << QByteArray() << 1 << 1
                                              << qint64(3);
        QTest::newRow("object without data") << QByteArray(R"({"id": 1})") << QByteArray() << 1 << 1 << qint64(-1);
        QTest::newRow("null") << QByteArray("null") << QByteArray() << 1 << 1 << qint64(-1);
        QTest::newRow("text") << QByteArray(R"("rows")") << QByteArray() << 1 << 1 << qint64(-1);
        QTest::newRow("number") << QByteArray("12") << QByteArray() << 1 << 1 << qint64(-1);
        QTest::newRow("boolean") << QByteArray("true") << QByteArray() << 1 << 1 << qint64(-1);
    }
    void from()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, rowIds);
        QFETCH(int, currentPage);
        QFETCH(int, lastPage);
        QFETCH(qint64, total);
        // The copying and the moving reading must agree.
        const Json value = json(answer);
        // The first call gets a named const value and can only copy from it. The second gets a
        // temporary, whose contents may be moved out.
        for (const Paged &page : {Paged::from(value), Paged::from(json(answer))}) {
            QCOMPARE(ids(page.rows), rowIds);
            QCOMPARE(page.currentPage, currentPage);
            QCOMPARE(page.lastPage, lastPage);
            QCOMPARE(page.total.value_or(-1), total);
            // value_or(-1) alone would let a total that is present and equal to -1 pass as none,
            // so presence is compared separately.
            QCOMPARE(page.total.has_value(), total != -1);
        }
    }

    void rowsAreCopies()
    {
        Json answer = json(R"([{"id": 1}])");
        const Paged page = Paged::from(answer);
        // The source is changed after the read. The row must still hold 1, so it cannot be a view
        // into the answer.
        answer[0]["id"] = 2;
        QCOMPARE(page.rows[0]["id"].get<int>(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPaged)
#include "test_paged.moc"
