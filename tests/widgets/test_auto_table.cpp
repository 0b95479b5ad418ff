#include <QtTest>

#include "models/paged.h"
#include "widgets/tables/auto_table.h"
#include "widgets/controls/elided_label.h"
#include "widgets/widgets.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;

namespace {

// JSON written with single quotes, which keeps the tables readable.
Json j(const char *text)
{
    return Json::parse(QByteArray(text).replace('\'', '"').toStdString());
}

QList<Json> rowsOf(const char *text)
{
    return Paged::from(j(text)).rows;
}

QString cellText(const ZvTable *table, int row, int column)
{
    const auto *label = qobject_cast<const ElidedLabel *>(table->cell(row, column));
    return label ? label->text() : QString();
}

} // namespace

class TestAutoTable : public QObject {
    Q_OBJECT
private slots:
    void choosesKeys_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("secrets are hidden") << QByteArray("[{'id':5,'name':'x','password':'p','is_active':true}]")
                                            << QStringList{u"id"_s, u"name"_s, u"is_active"_s};
        QTest::newRow("every hidden key")
            << QByteArray("[{'password':1,'remember_token':1,'updated_at':1,'deleted_at':1,'fcm_token':1,"
                          "'token':1,'guard_name':1,'pivot':1,'code':1}]")
            << QStringList{u"code"_s};
        QTest::newRow("id goes first") << QByteArray("[{'name':'a','id':1}]") << QStringList{u"id"_s, u"name"_s};
        QTest::newRow("objects and lists give no column")
            << QByteArray("[{'a':{},'b':[1],'c':1},{'a':{'x':1},'b':[]},{'a':{}},{'a':{}},{'a':{}}]")
            << QStringList{u"c"_s};
        QTest::newRow("null counts as scalar") << QByteArray("[{'note':null}]") << QStringList{u"note"_s};
        QTest::newRow("a key of the sixth row only is not seen")
            << QByteArray("[{'a':1},{'a':1},{'a':1},{'a':1},{'a':1},{'late':3}]") << QStringList{u"a"_s};
        QTest::newRow("keys of later rows in order")
            << QByteArray("[{'a':1},{'b':1,'a':2},{'c':{},'d':'x'}]") << QStringList{u"a"_s, u"b"_s, u"d"_s};
        QTest::newRow("id and the first seven others")
            << QByteArray("[{'k1':1,'k2':1,'k3':1,'k4':1,'k5':1,'k6':1,'id':9,'k7':1,'k8':1,'k9':1,'k10':1,'k11':1,"
                          "'k12':1}]")
            << QStringList{u"id"_s, u"k1"_s, u"k2"_s, u"k3"_s, u"k4"_s, u"k5"_s, u"k6"_s, u"k7"_s};
        QTest::newRow("seven others without id")
            << QByteArray("[{'k1':1,'k2':1,'k3':1,'k4':1,'k5':1,'k6':1,'k7':1,'k8':1,'k9':1}]")
            << QStringList{u"k1"_s, u"k2"_s, u"k3"_s, u"k4"_s, u"k5"_s, u"k6"_s, u"k7"_s};
    }

    void choosesKeys()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QStringList, expected);
        QCOMPARE(AutoTable::chooseKeys(rowsOf(rows.constData())), expected);
    }

    void headsColumns_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("id") << u"id"_s << u"الرقم"_s;
        QTest::newRow("number shares the id heading") << u"number"_s << u"الرقم"_s;
        QTest::newRow("is_active") << u"is_active"_s << u"مفعّل"_s;
        QTest::newRow("created_at") << u"created_at"_s << u"تاريخ الإنشاء"_s;
        QTest::newRow("company") << u"company"_s << u"الشركة"_s;
        QTest::newRow("unknown key with underscores") << u"unit_price"_s << u"unit price"_s;
    }

    void headsColumns()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(AutoTable::heading(key), expected);
    }

    void formatsCells_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << QByteArray("null") << u"—"_s;
        QTest::newRow("true") << QByteArray("true") << u"نعم"_s;
        QTest::newRow("false") << QByteArray("false") << u"لا"_s;
        QTest::newRow("money") << QByteArray("1234.567") << u"1,234.57"_s;
        QTest::newRow("integer") << QByteArray("5") << u"5"_s;
        QTest::newRow("date-time") << QByteArray("'2024-05-01T10:20:30Z'") << u"2024-05-01 10:20"_s;
        QTest::newRow("date-time with micros") << QByteArray("'2024-05-01T10:20:30.000000Z'") << u"2024-05-01 10:20"_s;
        QTest::newRow("date only") << QByteArray("'2024-05-01'") << u"2024-05-01"_s;
        QTest::newRow("long text without T") << QByteArray("'abcdefghijklmnopqrstuvwxyz'")
                                             << u"abcdefghijklmnopqrstuvwxyz"_s;
        QTest::newRow("numeric text stays text") << QByteArray("'1234.5'") << u"1234.5"_s;
    }

    void formatsCells()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        QCOMPARE(AutoTable::scalar(j(value.constData())), expected);
    }

    void buildsColumnsFromTheRows()
    {
        const Paged paged =
            Paged::from(j("[{'id':5,'name':'<b>x</b>','password':'p','is_active':true,'total':12.5},"
                          "{'id':6,'name':'y','is_active':false,'total':'3'}]"));
        AutoTable table(paged);
        const ZvTable *zv = table.table();
        QCOMPARE(zv->columns().size(), 4);
        QStringList labels;
        for (const ZvColumn &column : zv->columns())
            labels << column.label;
        QCOMPARE(labels, (QStringList{u"الرقم"_s, u"الاسم"_s, u"مفعّل"_s, u"الإجمالي"_s}));
        QCOMPARE(zv->columns()[0].flex, 1);
        QVERIFY(!zv->columns()[0].numeric);
        QCOMPARE(zv->columns()[1].flex, 2);
        QVERIFY(!zv->columns()[2].numeric);
        QVERIFY(zv->columns()[3].numeric);
        QCOMPARE(zv->lineCount(), 2);
        QCOMPARE(cellText(zv, 0, 0), widgets::ltr(u"5"_s));
        QCOMPARE(cellText(zv, 0, 1), u"<b>x</b>"_s);
        QCOMPARE(cellText(zv, 0, 2), u"نعم"_s);
        QCOMPARE(cellText(zv, 0, 3), widgets::ltr(u"12.5"_s));
        QCOMPARE(cellText(zv, 1, 2), u"لا"_s);
        QCOMPARE(cellText(zv, 1, 3), u"3"_s);
    }

    void showsAllRows()
    {
        Json rows = Json::array();
        for (int i = 0; i < 12; ++i)
            rows.push_back({{"id", i}});
        AutoTable table(Paged::from(rows));
        QCOMPARE(table.table()->lineCount(), 12);
    }

    void emptyRowsShowTheEmptyText()
    {
        AutoTable table(Paged::from(j("{'data':'not a list'}")));
        QVERIFY(table.table()->columns().isEmpty());
        QCOMPARE(table.table()->lineCount(), 0);
        QVERIFY(table.table()->emptyLabel());
        QCOMPARE(table.table()->emptyLabel()->text(), u"لا توجد بيانات"_s);
    }
};

QTEST_MAIN(TestAutoTable)
#include "test_auto_table.moc"
