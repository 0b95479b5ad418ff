#include <ctime>

#include <QtTest>

#include "models/dashboard_data.h"

using namespace Qt::Literals::StringLiterals;

namespace {
Json json(const QByteArray &text) { return Json::parse(text.toStdString()); }

// Builds a chart with a single point, so the axis tests depend on cash and credit alone. The month
// label plays no part in them.
MonthlyPurchases oneMonth(double cash, double credit = 0)
{
    MonthlyPurchases purchases;
    purchases.points.append({u"يناير"_s, cash, credit});
    return purchases;
}

// Sets the process's time zone for one test and puts the old one back.
class TimeZoneScope {
public:
    // The old value is read in the initializers, before the body overwrites it. Whether TZ existed
    // is kept apart from its value, because an empty TZ and an unset one look the same in m_old.
    explicit TimeZoneScope(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library caches the zone; without tzset() a changed TZ might not reach local time
        // conversions.
        tzset();
    }
    ~TimeZoneScope()
    {
        // An unset variable has to be removed again: putting back an empty TZ would select UTC on
        // many systems instead of the machine's own zone.
        if (m_had) qputenv("TZ", m_old);
        else qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};
}

// The figures behind the dashboard's cards and charts.
class TestDashboardData : public QObject {
    Q_OBJECT
private slots:
    // Numbers pass through and text is read after trimming, so "  2.5 " gives 2.5. Anything else
    // counts as 0, including true, hex, grouped digits and the words for infinity and NaN, so that
    // one bad field cannot spoil a sum.
    void num_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("number") << QByteArray("5") << 5.0;
        QTest::newRow("real") << QByteArray("-2.25") << -2.25;
        QTest::newRow("text") << QByteArray(R"("5")") << 5.0;
        QTest::newRow("text with spaces") << QByteArray(R"("  2.5 ")") << 2.5;
        QTest::newRow("word") << QByteArray(R"("خمسة")") << 0.0;
        QTest::newRow("null") << QByteArray("null") << 0.0;
        QTest::newRow("true") << QByteArray("true") << 0.0;
        QTest::newRow("infinity text") << QByteArray(R"("Infinity")") << 0.0;
        QTest::newRow("nan text") << QByteArray(R"("NaN")") << 0.0;
        QTest::newRow("hex text") << QByteArray(R"("0x1A")") << 0.0;
        QTest::newRow("grouped text") << QByteArray(R"("12,345")") << 0.0;
    }
    void num()
    {
        QFETCH(QByteArray, value);
        QFETCH(double, expected);
        QCOMPARE(dashboard_data::_num(json(value)), expected);
    }

    void monthlyPurchasesReadsList()
    {
        const auto purchases = MonthlyPurchases::fromJson(json(R"([
            {"month": "2024-03", "cash": 100, "credit": "50.5"}, 7,
            {"month": "2024-13", "cash": "x"}, {"month": "2024"}, {"month": "2024-03-01", "credit": 4}])"));
        // Five entries give four points: the bare 7 is no object and is skipped, while an object
        // with a bad month or amount still counts.
        QCOMPARE(purchases.points.size(), 4);
        QCOMPARE(purchases.points[0].label, u"مارس"_s);
        QCOMPARE(purchases.points[0].credit, 50.5);
        QCOMPARE(purchases.points[1].label, u"2024-13"_s);
        QCOMPARE(purchases.points[1].cash, 0.0);
        QCOMPARE(purchases.points[2].label, u"2024"_s);
        QCOMPARE(purchases.points[3].label, u"2024-03-01"_s);
        // Unreadable and missing amounts add 0, so cash is 100 + 0 + 0 + 0 and credit is 50.5 + 0
        // + 0 + 4.
        QCOMPARE(purchases.totalCash(), 100.0);
        QCOMPARE(purchases.totalCredit(), 54.5);
        QVERIFY(!purchases.isEmpty());
    }

    void monthlyPurchasesOfAnObjectHasNoPoints()
    {
        const auto purchases = MonthlyPurchases::fromJson(json(R"({"month": "2024-03", "cash": 5})"));
        QVERIFY(purchases.points.isEmpty());
        QVERIFY(purchases.isEmpty());
        // Without points the axis still runs from 0 to 1, so a chart scaled by it never divides by
        // zero.
        QCOMPARE(purchases.axisStep(), 1.0);
        QCOMPARE(purchases.axisMax(), 1.0);
        QCOMPARE(purchases.totalCash(), 0.0);
    }

    // Only a year and a whole month from 1 to 12 become a month name, with or without a leading
    // zero. Every other text comes back as it was, so the label still shows what the server sent.
    void arabicMonth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("march") << u"2024-03"_s << u"مارس"_s;
        QTest::newRow("january") << u"2024-1"_s << u"يناير"_s;
        QTest::newRow("december") << u"2023-12"_s << u"ديسمبر"_s;
        QTest::newRow("month 13") << u"2024-13"_s << u"2024-13"_s;
        QTest::newRow("month 0") << u"2024-00"_s << u"2024-00"_s;
        QTest::newRow("year only") << u"2024"_s << u"2024"_s;
        QTest::newRow("full date") << u"2024-03-01"_s << u"2024-03-01"_s;
        QTest::newRow("fraction") << u"2024-3.5"_s << u"2024-3.5"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void arabicMonth()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(dashboard_data::arabicMonth(text), expected);
    }

    // The positive rows agree with a quarter of the top value, rounded up to 1, 2, 2.5, 5 or 10
    // times a power of ten. For 12,345 the quarter is about 3,086, so the step is 5,000, and three
    // steps reach 15,000. For 9 it is 2.25, so the step is 2.5 and the axis ends at 10.
    void axis_data()
    {
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("max");
        QTest::newRow("12,345") << 12345.0 << 5000.0 << 15000.0;
        QTest::newRow("40,000") << 40000.0 << 10000.0 << 40000.0;
        QTest::newRow("0.3") << 0.3 << 0.1 << 0.3;
        QTest::newRow("0") << 0.0 << 1.0 << 1.0;
        QTest::newRow("negative month counts as 0") << -50.0 << 1.0 << 1.0;
        QTest::newRow("step of 2.5") << 9.0 << 2.5 << 10.0;
        QTest::newRow("step of 2") << 7.0 << 2.0 << 8.0;
        QTest::newRow("power of ten") << 4.0 << 1.0 << 4.0;
    }
    void axis()
    {
        QFETCH(double, top);
        QFETCH(double, step);
        QFETCH(double, max);
        // Half goes to cash and half to credit, so the rows pass only if the axis measures their
        // sum. The larger half of 12,345 alone would fit under a lower axis.
        const MonthlyPurchases purchases = oneMonth(top / 2, top / 2);
        QCOMPARE(purchases.axisStep(), step);
        QCOMPARE(purchases.axisMax(), max);
        // QCOMPARE allows a small relative error on doubles. This exact check also fails when the
        // axis ends a hair below the highest bar, as rounding could cause with 0.3.
        QVERIFY(purchases.axisMax() >= std::max(top, 0.0));
    }

    void axisOfHugeAmountsStaysFinite()
    {
        // The sum of these two amounts overflows to infinity, which must not reach the axis.
        const double huge = std::numeric_limits<double>::max();
        const MonthlyPurchases purchases = oneMonth(huge, huge);
        QVERIFY(std::isfinite(purchases.axisStep()));
        QVERIFY(std::isfinite(purchases.axisMax()));
        // The smallest positive double becomes 0 when divided by 4, so a step computed that way
        // would vanish.
        const MonthlyPurchases tiny = oneMonth(std::numeric_limits<double>::denorm_min());
        QVERIFY(tiny.axisStep() > 0);
        QVERIFY(tiny.axisMax() > 0);
    }

    void agingBuckets()
    {
        // The keys come out of order, one amount is text, one is null and two are absent. The
        // result still has five buckets in fixed order, with 0 where no amount could be read.
        const auto buckets = dashboard_data::agingBuckets(json(R"({"d90_plus": "7.5", "current": 100, "d1_30": null})"));
        QCOMPARE(buckets.size(), 5);
        const QStringList labels{u"غير مستحق"_s, u"1-30 يوماً"_s, u"31-60 يوماً"_s, u"61-90 يوماً"_s, u"أكثر من 90"_s};
        const QList<double> amounts{100, 0, 0, 0, 7.5};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(buckets[i].label, labels[i]);
            QCOMPARE(buckets[i].amount, amounts[i]);
        }
        QCOMPARE(dashboard_data::agingBuckets(json("[1]")).size(), 5);
    }

    void attentionItems_data()
    {
        QTest::addColumn<QList<double>>("counts");   // lowStock, ordersReady, ordersWaiting, overdue
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("all zero") << QList<double>{0, 0, 0, 0} << QStringList();
        QTest::newRow("overdue first") << QList<double>{0, 1, 0, 2} << QStringList{u"overdue"_s, u"ordersReady"_s};
        // The items come out by urgency, not in the order of the arguments. An overdue amount of
        // 0.5 is enough to list it, so amounts must not be cut to whole numbers before the test
        // against zero.
        QTest::newRow("all") << QList<double>{3, 1, 2, 0.5}
                             << QStringList{u"overdue"_s, u"lowStock"_s, u"ordersWaiting"_s, u"ordersReady"_s};
        QTest::newRow("negative counts are left out") << QList<double>{-1, 0, -3, 0} << QStringList();
    }
    void attentionItems()
    {
        QFETCH(QList<double>, counts);
        QFETCH(QStringList, keys);
        const auto items = dashboard_data::attentionItems(counts[0], counts[1], counts[2], counts[3]);
        QStringList got;
        for (const AttentionItem &item : items) got.append(item.key);
        QCOMPARE(got, keys);
    }

    void attentionItemDetails()
    {
        const auto items = dashboard_data::attentionItems(4, 1, 2, 1250.5);
        QCOMPARE(items.size(), 4);
        QCOMPARE(items[0].title, u"مستحقات متأخرة للموردين"_s);
        QCOMPARE(items[0].tone, AttentionTone::critical);
        QCOMPARE(items[0].section, u"مدفوعات الموردين"_s);
        QCOMPARE(items[0].count, 1250.5);
        QCOMPARE(items[1].title, u"أصناف تحت الحد الأدنى"_s);
        QCOMPARE(items[1].tone, AttentionTone::pending);
        QCOMPARE(items[1].section, u"المنتجات"_s);
        QCOMPARE(items[2].title, u"طلبيات بانتظار التجهيز"_s);
        QCOMPARE(items[2].tone, AttentionTone::pending);
        QCOMPARE(items[2].section, u"طلبيات المناديب"_s);
        QCOMPARE(items[3].title, u"طلبيات جاهزة للاستلام"_s);
        QCOMPARE(items[3].tone, AttentionTone::positive);
        QCOMPARE(items[3].section, u"طلبيات المناديب"_s);
    }

    // From 1,000 the value is divided by a thousand and from 1,000,000 by a million, with the
    // unit's word added. A whole quotient has no decimals; others get exactly one, rounded half
    // away from zero.
    void compactNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0.0 << u"0"_s;
        QTest::newRow("-0") << -0.0 << u"0"_s;
        QTest::newRow("999") << 999.0 << u"999"_s;
        QTest::newRow("1,500") << 1500.0 << u"1.5 ألف"_s;
        QTest::newRow("1,000") << 1000.0 << u"1 ألف"_s;
        QTest::newRow("2,000,000") << 2000000.0 << u"2 مليون"_s;
        QTest::newRow("-1,250 half up") << -1250.0 << u"-1.3 ألف"_s;
        QTest::newRow("1,250 half up") << 1250.0 << u"1.3 ألف"_s;
        // As a double, 1.15 lies just below its decimal value, so plain rounding of the binary
        // number would give 1.1. The tie has to be decided on the decimal digits.
        QTest::newRow("1,150 half up despite binary") << 1150.0 << u"1.2 ألف"_s;
        QTest::newRow("0.15 half up despite binary") << 0.15 << u"0.2"_s;
        QTest::newRow("2.45 half up despite binary") << 2.45 << u"2.5"_s;
        QTest::newRow("1,249 rounds down") << 1249.0 << u"1.2 ألف"_s;
        QTest::newRow("12.34") << 12.34 << u"12.3"_s;
        // The unit is chosen before rounding: 999.999 thousand rounds to 1000.0 thousand and does
        // not turn into 1 million. The decimal stays because the quotient was not whole.
        QTest::newRow("999,999") << 999999.0 << u"1000.0 ألف"_s;
        QTest::newRow("999.96") << 999.96 << u"1000.0"_s;
        QTest::newRow("0.04 keeps one decimal") << 0.04 << u"0.0"_s;
        QTest::newRow("0.05 half up") << 0.05 << u"0.1"_s;
        QTest::newRow("2,500,000") << 2500000.0 << u"2.5 مليون"_s;
        // The value exceeds a 64-bit integer, and its digits must be written out without an
        // exponent.
        QTest::newRow("huge whole") << 3e21 << u"3000000000000000 مليون"_s;
        QTest::newRow("-12.5") << -12.5 << u"-12.5"_s;
    }
    void compactNumber()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(dashboard_data::compactNumber(value), expected);
    }

    void arabicLongDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("monday") << QDate(2024, 3, 4) << u"الاثنين 4 مارس 2024"_s;
        // Qt numbers the weekdays from Monday as 1 to Sunday as 7, so this row covers the last
        // name.
        QTest::newRow("sunday") << QDate(2024, 3, 10) << u"الأحد 10 مارس 2024"_s;
        QTest::newRow("friday") << QDate(2025, 1, 3) << u"الجمعة 3 يناير 2025"_s;
    }
    void arabicLongDate()
    {
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        QCOMPARE(dashboard_data::arabicLongDate(QDateTime(date, QTime(9, 0))), expected);
    }

    void greetingFor_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("midnight") << QTime(0, 0) << u"صباح الخير"_s;
        QTest::newRow("11:59") << QTime(11, 59) << u"صباح الخير"_s;
        QTest::newRow("12:00") << QTime(12, 0) << u"مساء الخير"_s;
        QTest::newRow("23:59") << QTime(23, 59) << u"مساء الخير"_s;
    }
    void greetingFor()
    {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        QCOMPARE(dashboard_data::greetingFor(QDateTime(QDate(2024, 3, 4), time)), expected);
    }

    void daysLeft_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("expected");   // min: none
        const QDateTime now(QDate(2024, 3, 4), QTime(15, 30));
        // Negative counts are real answers for past days, so the mark for no result is a number no
        // date can reach.
        const qint64 none = std::numeric_limits<qint64>::min();
        QTest::newRow("today") << u"2024-03-04"_s << now << qint64(0);
        QTest::newRow("yesterday") << u"2024-03-03"_s << now << qint64(-1);
        QTest::newRow("ten days ahead") << u"2024-03-14"_s << now << qint64(10);
        QTest::newRow("date-time earlier today") << u"2024-03-04T08:00:00"_s << now << qint64(0);
        // Only 8 hours 40 minutes remain, yet the date is one later. Calendar dates are counted,
        // not spans of 24 hours.
        QTest::newRow("tomorrow early") << u"2024-03-05T00:10:00"_s << now << qint64(1);
        // 23:30 at five hours behind UTC is 04:30 UTC on 6 March, two dates after 4 March.
        QTest::newRow("utc date of a zoned text") << u"2024-03-05T23:30:00-05:00"_s << now << qint64(2);
        QTest::newRow("basic date") << u"20240314"_s << now << qint64(10);
        QTest::newRow("basic utc date of a zoned text") << u"20240305T233000-0500"_s << now << qint64(2);
        QTest::newRow("empty") << QString() << now << none;
        QTest::newRow("a word") << u"غداً"_s << now << none;
        QTest::newRow("no such day") << u"2024-02-30"_s << now << none;
    }
    void daysLeft()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, now);
        QFETCH(qint64, expected);
        const auto days = dashboard_data::daysLeft(text, now);
        QCOMPARE(days.value_or(std::numeric_limits<qint64>::min()), expected);
    }

    // Dividing elapsed hours by 24 would go wrong here: from midnight on 30 March to midnight on 2
    // April only 71 hours pass, which would give 2 instead of 3.
    void daysLeftAcrossDaylightSaving_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        // Europe/Berlin moves to summer time on 31 March 2024 and back on 27 October 2024:
        // those days last 23 and 25 hours.
        QTest::newRow("spring, before the change") << QDateTime(QDate(2024, 3, 30), QTime(0, 0)) << u"2024-04-02"_s
                                                   << qint64(3);
        QTest::newRow("spring, late evening") << QDateTime(QDate(2024, 3, 30), QTime(23, 59)) << u"2024-04-01"_s
                                              << qint64(2);
        QTest::newRow("spring, on the short day") << QDateTime(QDate(2024, 3, 31), QTime(1, 0)) << u"2024-04-01"_s
                                                  << qint64(1);
        // 02:30 does not exist in Berlin on that day, but the text must still count as 31 March.
        QTest::newRow("spring, inside the gap") << QDateTime(QDate(2024, 3, 30), QTime(12, 0))
                                                << u"2024-03-31T02:30:00"_s << qint64(1);
        QTest::newRow("autumn, the long day") << QDateTime(QDate(2024, 10, 26), QTime(0, 0)) << u"2024-10-28"_s
                                              << qint64(2);
        QTest::newRow("autumn, backwards") << QDateTime(QDate(2024, 10, 28), QTime(0, 30)) << u"2024-10-26"_s
                                           << qint64(-2);
    }
    void daysLeftAcrossDaylightSaving()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        // A failed QCOMPARE returns from the function early; the destructor still restores the
        // zone for the tests that follow.
        TimeZoneScope berlin("Europe/Berlin");
        // Rebuild the time after the zone change so it is read as Berlin local time.
        const QDateTime local(now.date(), now.time(), Qt::LocalTime);
        // Berlin is one or two hours ahead of UTC. Another offset means the zone was not applied,
        // for instance for lack of zone data, and the day counts would prove nothing about the
        // clock change.
        QCOMPARE(local.offsetFromUtc() == 3600 || local.offsetFromUtc() == 7200, true);
        QCOMPARE(dashboard_data::daysLeft(text, local), std::optional<qint64>(expected));
    }

    void repUsage_data()
    {
        QTest::addColumn<double>("limit");
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("expected");   // -1: none
        QTest::newRow("limit 0") << 0.0 << 3.0 << -1.0;
        QTest::newRow("negative limit") << -5.0 << 3.0 << -1.0;
        // The share is held between 0 and 1, so 12 of 10 gives 1 and -3 gives 0. A limit of 0 or
        // less gives no share at all, which leaves -1 free to mark it.
        QTest::newRow("over the limit") << 10.0 << 12.0 << 1.0;
        QTest::newRow("part used") << 10.0 << 3.0 << 0.3;
        QTest::newRow("negative used") << 10.0 << -3.0 << 0.0;
    }
    void repUsage()
    {
        QFETCH(double, limit);
        QFETCH(double, used);
        QFETCH(double, expected);
        QCOMPARE(dashboard_data::repUsage(limit, used).value_or(-1.0), expected);
    }
};

QTEST_GUILESS_MAIN(TestDashboardData)
#include "test_dashboard_data.moc"
