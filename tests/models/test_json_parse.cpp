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
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, isJson);
        QCOMPARE(json_parse::parse(text).has_value(), isJson);
    }

    void keepsOrderAndRealness()
    {
        const auto value = json_parse::parse(QByteArray(R"({"b": 3.0, "a": 3, "b": 4.0})"));
        QVERIFY(value);
        // A repeated key keeps its first place and takes the last value.
        QCOMPARE(QByteArray::fromStdString(value->dump()), QByteArray(R"({"b":4.0,"a":3})"));
    }
};

QTEST_MAIN(TestJsonParse)
#include "test_json_parse.moc"
