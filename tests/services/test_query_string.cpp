/*
 * Checks the exact text that query_string produces for query components, whole parameter lists and
 * path segments. The tests come in pairs: the _data slot builds a table, and Qt Test runs the slot
 * of the same name once for each row, with QFETCH taking the columns by name. Query parts and path
 * segments follow different rules, so the encoders cannot stand in for each other: a space is + in
 * a query and %20 in a path.
 */
#include <QtTest>

#include "services/query_string.h"

using namespace Qt::StringLiterals;

class TestQueryString : public QObject {
    Q_OBJECT
private slots:
    void encodes_data();
    void encodes();
    void writesParameters_data();
    void writesParameters();
    void keepsPathSegmentsWhole_data();
    void keepsPathSegmentsWhole();
};

void TestQueryString::encodes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain stays")            << u"abc-1._~"_s << QByteArray("abc-1._~");
    QTest::newRow("space becomes plus")     << u"a b"_s << QByteArray("a+b");
    QTest::newRow("plus is escaped")        << u"a+b"_s << QByteArray("a%2Bb");
    QTest::newRow("ampersand is escaped")   << u"a&b"_s << QByteArray("a%26b");
    QTest::newRow("equals is escaped")      << u"a=b"_s << QByteArray("a%3Db");
    QTest::newRow("hash is escaped")        << u"a#b"_s << QByteArray("a%23b");
    QTest::newRow("percent is escaped")     << u"100%"_s << QByteArray("100%25");
    // One letter gives two escapes, because U+0628 takes the two bytes D8 A8 in UTF-8 and each
    // byte is escaped by itself.
    QTest::newRow("arabic is utf-8")        << u"ب"_s << QByteArray("%D8%A8");
    QTest::newRow("line break is escaped")  << u"a\nb"_s << QByteArray("a%0Ab");
}

void TestQueryString::encodes()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(query_string::encodeComponent(value), expected);
}

void TestQueryString::writesParameters_data()
{
    QTest::addColumn<Query>("query");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("map order kept") << Query{{u"q"_s, u"z"_s}, {u"page"_s, u"2"_s}} << QByteArray("q=z&page=2");
    QTest::newRow("empty value is bare name") << Query{{u"q"_s, u""_s}, {u"page"_s, u"2"_s}} << QByteArray("q&page=2");
    QTest::newRow("null value is bare name") << Query{{u"all"_s, QueryValue::null()}} << QByteArray("all");
    QTest::newRow("list repeats the name")
        << Query{{u"ids[]"_s, QStringList{u"1"_s, u"2"_s}}} << QByteArray("ids%5B%5D=1&ids%5B%5D=2");
    QTest::newRow("empty list writes nothing") << Query{{u"ids"_s, QStringList{}}, {u"a"_s, u"1"_s}} << QByteArray("a=1");
    QTest::newRow("names are encoded too") << Query{{u"a b"_s, u"c"_s}} << QByteArray("a+b=c");
    // QByteArray compares null and empty as equal, so this row accepts either.
    QTest::newRow("no parameters") << Query{} << QByteArray();
}

void TestQueryString::writesParameters()
{
    QFETCH(Query, query);
    QFETCH(QByteArray, expected);
    QCOMPARE(query_string::encode(query), expected);
}

void TestQueryString::keepsPathSegmentsWhole_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("digits")        << u"42"_s << u"42"_s;
    QTest::newRow("slash")         << u"a/b"_s << u"a%2Fb"_s;
    QTest::newRow("question mark") << u"a?b"_s << u"a%3Fb"_s;
    QTest::newRow("dot segments")  << u"../x"_s << u"..%2Fx"_s;
    QTest::newRow("space")         << u"a b"_s << u"a%20b"_s;
    // Two dots standing alone mean a step up in a path, so here the dots themselves are escaped.
    // In ../x the escaped slash already makes one segment of it, and its dots stay.
    QTest::newRow("parent step")   << u".."_s << u"%2E%2E"_s;
    QTest::newRow("dots inside")   << u"v1.2"_s << u"v1.2"_s;
}

void TestQueryString::keepsPathSegmentsWhole()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(query_string::pathSegment(value), expected);
}

QTEST_GUILESS_MAIN(TestQueryString)
#include "test_query_string.moc"
