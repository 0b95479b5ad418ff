#include <QtTest>

#include "theme/ds/app_theme.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/tables/columns.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace {

Json j(const char *text)
{
    return Json::parse(QByteArray(text).replace('\'', '"').toStdString());
}

ZvColumn make(const QString &kind, const QString &key)
{
    if (kind == u"text")
        return column::text(key, u"ع"_s);
    if (kind == u"code")
        return column::code(key, u"ع"_s);
    if (kind == u"number")
        return column::number(key, u"ع"_s);
    if (kind == u"money")
        return column::money(key, u"ع"_s);
    if (kind == u"qty")
        return column::qty(key, u"ع"_s);
    return column::date(key, u"ع"_s);
}

} // namespace

class TestColumns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::light().apply(*qApp); }

    void plainCells_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("numeric");
        const QString ltrOpen = u"\u2066"_s;
        const QString ltrClose = u"\u2069"_s;
        QTest::newRow("text") << u"text"_s << u"name"_s << QByteArray("{'name':'مخزن <b>1</b>'}")
                              << u"مخزن <b>1</b>"_s << false;
        QTest::newRow("text of a number") << u"text"_s << u"name"_s << QByteArray("{'name':12}") << u"12"_s << false;
        QTest::newRow("missing member is empty") << u"text"_s << u"name"_s << QByteArray("{}") << QString() << false;
        QTest::newRow("an object is not shown as JSON")
            << u"text"_s << u"name"_s << QByteArray("{'name':{'ar':'x'}}") << QString() << false;
        QTest::newRow("nested member") << u"text"_s << u"supplier.name"_s
                                       << QByteArray("{'supplier':{'name':'النور'}}") << u"النور"_s << false;
        QTest::newRow("nested through null") << u"text"_s << u"supplier.name"_s << QByteArray("{'supplier':null}")
                                             << QString() << false;
        QTest::newRow("code keeps its order") << u"code"_s << u"code"_s << QByteArray("{'code':'WH-01'}")
                                              << ltrOpen + u"WH-01"_s + ltrClose << false;
        QTest::newRow("number as text") << u"number"_s << u"n"_s << QByteArray("{'n':'2.50'}")
                                        << ltrOpen + u"2.5"_s + ltrClose << true;
        QTest::newRow("money as text") << u"money"_s << u"total"_s << QByteArray("{'total':'12500.5'}")
                                       << ltrOpen + u"12,500.5"_s + ltrClose << true;
        QTest::newRow("negative money") << u"money"_s << u"total"_s << QByteArray("{'total':-320}")
                                        << ltrOpen + u"-320"_s + ltrClose << true;
        QTest::newRow("unreadable money is 0") << u"money"_s << u"total"_s << QByteArray("{'total':'abc'}")
                                               << ltrOpen + u"0"_s + ltrClose << true;
        QTest::newRow("qty") << u"qty"_s << u"q"_s << QByteArray("{'q':0.1234567}") << ltrOpen + u"0.123457"_s + ltrClose
                             << true;
        QTest::newRow("date of a date-time") << u"date"_s << u"at"_s << QByteArray("{'at':'2024-05-01T10:20:30Z'}")
                                             << ltrOpen + u"2024-05-01"_s + ltrClose << false;
        QTest::newRow("no date") << u"date"_s << u"at"_s << QByteArray("{'at':null}") << QString() << false;
    }

    void plainCells()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QByteArray, row);
        QFETCH(QString, expected);
        QFETCH(bool, numeric);
        const ZvColumn column = make(kind, key);
        QCOMPARE(column.label, u"ع"_s);
        QCOMPARE(column.numeric, numeric);
        QVERIFY(column.text);
        QVERIFY(column.cell);
        const Json data = j(row.constData());
        QCOMPARE(column.text(data), expected);
        // The widget cell shows the same text, as plain text.
        std::unique_ptr<QWidget> cell(column.cell(data));
        auto *label = qobject_cast<ElidedLabel *>(cell.get());
        QVERIFY(label);
        QCOMPARE(label->text(), expected);
    }

    void chips_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("tone");
        QTest::newRow("known status") << QByteArray("{'status':'paid'}") << u"مدفوعة"_s << int(Tone::positive);
        QTest::newRow("unknown status as sent, neutral") << QByteArray("{'status':'on_hold'}") << u"on_hold"_s
                                                         << int(Tone::neutral);
        QTest::newRow("number status as text") << QByteArray("{'status':2}") << u"ملغاة"_s << int(Tone::critical);
        QTest::newRow("no status: empty cell") << QByteArray("{}") << QString() << -1;
    }

    void chips()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, label);
        QFETCH(int, tone);
        const ZvColumn column = column::chip(u"status"_s, u"الحالة"_s,
                                             {{u"paid"_s, u"مدفوعة"_s, Tone::positive},
                                              {u"2"_s, u"ملغاة"_s, Tone::critical}});
        QVERIFY(!column.text);
        std::unique_ptr<QWidget> cell(column.cell(j(row.constData())));
        if (tone < 0) {
            QVERIFY(!cell);
            return;
        }
        auto *chip = qobject_cast<StatusChip *>(cell.get());
        QVERIFY(chip);
        QCOMPARE(chip->label(), label);
        QCOMPARE(int(chip->tone()), tone);
    }
};

QTEST_MAIN(TestColumns)
#include "test_columns.moc"
