#include <QtTest>

#include "models/json_parse.h"

namespace {
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

QByteArray nestedObjects(int depth)
{
    return QByteArray(R"({"a":)").repeated(depth) + '1' + QByteArray(depth, '}');
}

// Objects and arrays in turn, `depth` levels in all.
QByteArray nestedMixed(int depth)
{
    QByteArray open, close;
    for (int level = 0; level < depth; ++level) {
        open += level % 2 ? QByteArray("[") : QByteArray(R"({"k":)");
        close.prepend(level % 2 ? ']' : '}');
    }
    return open + "null" + close;
}

// A list answer whose last row hides a value nested `depth` levels deep.
QByteArray deepInsideAList(int depth)
{
    QByteArray rows;
    for (int i = 0; i < 1000; ++i)
        rows += R"({"id":)" + QByteArray::number(i) + "},";
    return R"({"data":[)" + rows + R"({"deep":)" + nested(depth - 3) + "}]}";
}

// An object of `count` members named k<count-1> down to k0, then the members
// named in `again` once more with the value "again".
QByteArray manyMembers(int count, const QList<int> &again)
{
    QByteArray text = "{";
    for (int i = count - 1; i >= 0; --i)
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    for (int i : again)
        text += "\"k" + QByteArray::number(i) + "\":\"again\",";
    text.chop(1);
    return text + "}";
}

// Same types all the way down (an unsigned 3 is not a signed 3, nor 3.0), same
// members in the same order.
bool sameValue(const Json &a, const Json &b)
{
    if (a.type() != b.type() || a.size() != b.size())
        return false;
    if (a.is_object()) {
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !sameValue(*x, *y))
                return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}
}

// Outside text is parsed here; anything that is not safe to hold as a value
// must come back as "not JSON" instead of throwing or crashing later.
class TestJsonParse : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("isJson");
        QTest::newRow("object") << QByteArray(R"({"a": [1, 2.5, "x", null, true]})") << true;
        QTest::newRow("scalar") << QByteArray("3") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("truncated") << QByteArray(R"({"a": [1,)") << false;
        QTest::newRow("trailing garbage") << QByteArray("[1] x") << false;
        QTest::newRow("invalid utf-8") << QByteArray("\"\xff\xfe\"") << false;
        QTest::newRow("number out of range") << QByteArray("[1e400]") << false;
        QTest::newRow("comment") << QByteArray("/* x */ 1") << false;
        QTest::newRow("html error page") << QByteArray("<html>502</html>") << false;
        QTest::newRow("at the depth limit") << nested(int(json_parse::maxDepth)) << true;
        QTest::newRow("past the depth limit") << nested(int(json_parse::maxDepth) + 1) << false;
        QTest::newRow("far too deep") << nested(200000) << false;
        QTest::newRow("objects at the depth limit") << nestedObjects(int(json_parse::maxDepth)) << true;
        QTest::newRow("objects past the depth limit") << nestedObjects(int(json_parse::maxDepth) + 1) << false;
        QTest::newRow("mixed at the depth limit") << nestedMixed(int(json_parse::maxDepth)) << true;
        QTest::newRow("mixed past the depth limit") << nestedMixed(int(json_parse::maxDepth) + 1) << false;
        QTest::newRow("deep in the last row, at the limit") << deepInsideAList(int(json_parse::maxDepth)) << true;
        QTest::newRow("deep in the last row, past the limit") << deepInsideAList(int(json_parse::maxDepth) + 1) << false;
        QTest::newRow("unclosed object") << QByteArray(R"({"a":1)") << false;
        QTest::newRow("key without value") << QByteArray(R"({"a"})") << false;
        QTest::newRow("trailing comma") << QByteArray(R"([1,])") << false;
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, isJson);
        QCOMPARE(json_parse::parse(text).has_value(), isJson);
    }

    // The value built is the one the library's own parse gives, member order and
    // number types included.
    void buildsTheLibrarysValue_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("scalars") << QByteArray(R"([0, -0, 3, 3.0, -7, 2.5e-3, 18446744073709551615, -9223372036854775808, 1.5e300, true, false, null, "", "نص"])");
        QTest::newRow("escapes") << QByteArray("[\"\\u0627\\u0644\", \"\\ud83d\\ude00\", \"a\\\"b\\\\c\\n\", \"\\/\"]");
        QTest::newRow("empty containers") << QByteArray(R"({"a":{},"b":[],"c":[{}],"d":[[]]})");
        QTest::newRow("nested repeats") << QByteArray(R"({"z":{"y":1,"x":2,"y":{"w":[1,{"v":1,"v":2}]}},"a":0,"z":5})");
        QTest::newRow("members in reverse order") << manyMembers(10, {});
        QTest::newRow("many members") << manyMembers(40, {});
        QTest::newRow("many members with repeats") << manyMembers(40, {39, 0, 17, 17});
        QTest::newRow("a paged list") << QByteArray(R"({"data":[{"id":1,"name":"أ","price":"12.50","qty":3.0},{"id":2,"name":"ب","tags":["x","y"],"id":7}],"current_page":1,"last_page":3,"total":42})");
        QTest::newRow("scalar root") << QByteArray(R"("وحده")");
    }
    void buildsTheLibrarysValue()
    {
        QFETCH(QByteArray, text);
        const auto value = json_parse::parse(text);
        QVERIFY(value);
        const Json expected = Json::parse(text.toStdString());
        QVERIFY2(sameValue(*value, expected), value->dump().c_str());
        QCOMPARE(value->dump(), expected.dump());
    }

    void keepsOrderAndRealness()
    {
        const auto value = json_parse::parse(QByteArray(R"({"b": 3.0, "a": 3, "b": 4.0})"));
        QVERIFY(value);
        // A repeated key keeps its first place and takes the last value.
        QCOMPARE(QByteArray::fromStdString(value->dump()), QByteArray(R"({"b":4.0,"a":3})"));

        // The same for an object too large to compare its keys one by one.
        const auto large = json_parse::parse(manyMembers(40, {39, 0}));
        QVERIFY(large);
        QCOMPARE(large->size(), std::size_t(40));
        QCOMPARE(large->begin().key(), std::string("k39"));
        QCOMPARE((*large)["k39"], Json("again"));
        QCOMPARE(std::prev(large->end()).key(), std::string("k0"));
        QCOMPARE((*large)["k0"], Json("again"));
        QCOMPARE((*large)["k20"], Json(20));
    }
};

QTEST_GUILESS_MAIN(TestJsonParse)
#include "test_json_parse.moc"
