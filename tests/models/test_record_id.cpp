#include <QtTest>

#include "models/record_id.h"
#include "models/record_path.h"

using namespace Qt::Literals::StringLiterals;

// Every page reads a row's id by this one rule before it puts the id into a
// request path: a wrong acceptance sends a request for a record that cannot
// exist, a wrong refusal leaves a row that cannot be opened.
class TestRecordId : public QObject {
    Q_OBJECT
private slots:
    void fromJson_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("expected");   // -1: no id
        QTest::newRow("integer") << QByteArray("7") << qint64(7);
        QTest::newRow("one") << QByteArray("1") << qint64(1);
        QTest::newRow("largest") << QByteArray("9223372036854775807") << std::numeric_limits<qint64>::max();
        QTest::newRow("digits text") << QByteArray(R"("42")") << qint64(42);
        QTest::newRow("leading zeros") << QByteArray(R"("007")") << qint64(7);
        QTest::newRow("largest text") << QByteArray(R"("9223372036854775807")") << std::numeric_limits<qint64>::max();
        QTest::newRow("zero") << QByteArray("0") << qint64(-1);
        QTest::newRow("zero text") << QByteArray(R"("0")") << qint64(-1);
        QTest::newRow("zeros text") << QByteArray(R"("000")") << qint64(-1);
        QTest::newRow("negative") << QByteArray("-3") << qint64(-1);
        QTest::newRow("negative text") << QByteArray(R"("-3")") << qint64(-1);
        QTest::newRow("plus sign") << QByteArray(R"("+3")") << qint64(-1);
        QTest::newRow("past the largest") << QByteArray("9223372036854775808") << qint64(-1);
        QTest::newRow("past the largest text") << QByteArray(R"("9223372036854775808")") << qint64(-1);
        QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << qint64(-1);
        QTest::newRow("parent step in text") << QByteArray(R"("12/../5")") << qint64(-1);
        QTest::newRow("twenty digits") << QByteArray(R"("18446744073709551615")") << qint64(-1);
        QTest::newRow("fraction") << QByteArray("2.5") << qint64(-1);
        QTest::newRow("whole real") << QByteArray("3.0") << qint64(-1);
        QTest::newRow("fraction text") << QByteArray(R"("2.5")") << qint64(-1);
        QTest::newRow("true") << QByteArray("true") << qint64(-1);
        QTest::newRow("null") << QByteArray("null") << qint64(-1);
        QTest::newRow("object") << QByteArray(R"({"id": 7})") << qint64(-1);
        QTest::newRow("array") << QByteArray("[7]") << qint64(-1);
        QTest::newRow("empty text") << QByteArray(R"("")") << qint64(-1);
        QTest::newRow("digits and letter") << QByteArray(R"("12a")") << qint64(-1);
        QTest::newRow("leading blank") << QByteArray(R"(" 7")") << qint64(-1);
        QTest::newRow("trailing blank") << QByteArray(R"("7 ")") << qint64(-1);
        QTest::newRow("arabic-indic digits") << QByteArray(R"("٧")") << qint64(-1);
        QTest::newRow("path in text") << QByteArray(R"("7/cancel")") << qint64(-1);
    }
    void fromJson()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, expected);
        const Json json = Json::parse(value.toStdString());
        const std::optional<RecordId> id = RecordId::fromJson(json);
        QCOMPARE(id ? id->value() : qint64(-1), expected);
        // A text is read by the same rule as the JSON text that carries it.
        if (json.is_string()) {
            const std::optional<RecordId> fromText = RecordId::fromText(QString::fromStdString(json.get<std::string>()));
            QCOMPARE(fromText, id);
        }
        // A row's "id" member is read by the same rule too.
        QCOMPARE(RecordId::of(Json{{"id", json}}), id);
    }

    void ofNeedsAnObjectWithId()
    {
        QVERIFY(!RecordId::of(Json::parse("7")));
        QVERIFY(!RecordId::of(Json::parse(R"({"ids": 7})")));
        QVERIFY(!RecordId::of(Json()));
    }

    void textAndPathSegment()
    {
        const std::optional<RecordId> id = RecordId::fromText(u"0042");
        QVERIFY(id);
        QCOMPARE(id->text(), u"42"_s);
        QCOMPARE(id->pathSegment(), u"42"_s);
        QCOMPARE(RecordId::fromJson(Json(qint64(9)))->pathSegment(), u"9"_s);
    }

    // A form's save path: the collection for a new record, the record's own
    // path for one with a valid id, none when its id is not one.
    void savePath_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("path");   // empty: none
        QTest::newRow("new (no record)") << QString() << u"/admin/things"_s;
        QTest::newRow("new (a list)") << u"[1]"_s << u"/admin/things"_s;
        QTest::newRow("number id") << uR"({"id": 4})"_s << u"/admin/things/4"_s;
        QTest::newRow("text id") << uR"({"id": "12"})"_s << u"/admin/things/12"_s;
        QTest::newRow("id with a slash") << uR"({"id": "a/b"})"_s << QString();
        QTest::newRow("zero") << uR"({"id": 0})"_s << QString();
        QTest::newRow("no id") << uR"({"name": "x"})"_s << QString();
    }

    void savePath()
    {
        QFETCH(QString, record);
        QFETCH(QString, path);
        const Json value = record.isEmpty() ? Json() : Json::parse(record.toStdString());
        const std::optional<QString> found = recordSavePath(u"/admin/things"_s, value);
        QCOMPARE(found.has_value(), !path.isEmpty());
        if (found)
            QCOMPARE(*found, path);
    }

    void oneMessage()
    {
        QCOMPARE(RecordId::invalidMessage(), u"تعذّر تنفيذ العملية: رقم السجل غير صالح."_s);
    }
};

QTEST_APPLESS_MAIN(TestRecordId)
#include "test_record_id.moc"
