/*
 * Checks how ISO 8601 texts become dates. iso_date::parse takes dates and date-times, in extended
 * or basic form, while parseDay takes a plain day only and dayText writes it back. The whole run
 * uses Berlin time, so that texts without a zone can fall into an hour the clocks skip.
 */
#include <ctime>

#include <QtTest>

#include "models/iso_date.h"

using namespace Qt::Literals::StringLiterals;

// Dates from the server: a valid text must always give a date, also on the
// days when local clocks jump.
class TestIsoDate : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before any table is built, so the local times in the rows and those made
    // by the parser use the same zone.
    void initTestCase()
    {
        // Europe/Berlin skips 02:00-03:00 on 31 March 2024.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");   // invalid: none
        QTest::newRow("date") << u"2024-03-05"_s << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        QTest::newRow("local date-time") << u"2024-03-05T10:15:30"_s << QDateTime(QDate(2024, 3, 5), QTime(10, 15, 30));
        QTest::newRow("space separator") << u"2024-03-05 10:15"_s << QDateTime(QDate(2024, 3, 5), QTime(10, 15));
        QTest::newRow("utc") << u"2024-03-05T10:15:00.250Z"_s
                             << QDateTime(QDate(2024, 3, 5), QTime(10, 15, 0, 250), Qt::UTC);
        // Two hours ahead of UTC, 10:15 is 08:15 UTC. The comparison is between moments, whatever
        // zone each side is expressed in.
        QTest::newRow("offset") << u"2024-03-05T10:15:00+02:00"_s
                                << QDateTime(QDate(2024, 3, 5), QTime(8, 15), Qt::UTC);
        // The clock jumps from 02:00 to 03:00, so 02:30 is moved on by the missing hour to 03:30
        // instead of being refused.
        QTest::newRow("skipped local hour") << u"2024-03-31T02:30:00"_s
                                            << QDateTime(QDate(2024, 3, 31), QTime(3, 30));
        // Minute 61 is wrong on any day. The repair for the skipped hour must not turn it into a
        // valid time.
        QTest::newRow("skipped hour with a bad time") << u"2024-03-31T02:61:00"_s << QDateTime();
        QTest::newRow("basic date") << u"20240305"_s << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        QTest::newRow("basic date-time") << u"20240305T101530"_s << QDateTime(QDate(2024, 3, 5), QTime(10, 15, 30));
        QTest::newRow("basic hours and minutes") << u"20240305T1015"_s << QDateTime(QDate(2024, 3, 5), QTime(10, 15));
        QTest::newRow("basic utc") << u"20240305T101500Z"_s << QDateTime(QDate(2024, 3, 5), QTime(10, 15), Qt::UTC);
        QTest::newRow("basic utc with fraction")
            << u"20240305T101500.250Z"_s << QDateTime(QDate(2024, 3, 5), QTime(10, 15, 0, 250), Qt::UTC);
        QTest::newRow("basic offset") << u"20240305T101500+0200"_s << QDateTime(QDate(2024, 3, 5), QTime(8, 15), Qt::UTC);
        QTest::newRow("basic skipped local hour") << u"20240331T023000"_s << QDateTime(QDate(2024, 3, 31), QTime(3, 30));
        QTest::newRow("basic, no such day") << u"20240230"_s << QDateTime();
        QTest::newRow("basic, no such hour") << u"20240305T2500"_s << QDateTime();
        QTest::newRow("too short for a date") << u"202403"_s << QDateTime();
        QTest::newRow("empty") << QString() << QDateTime();
        QTest::newRow("word") << u"اليوم"_s << QDateTime();
        // A day that does not exist gives nothing; it is not carried over to 1 March.
        QTest::newRow("no such day") << u"2024-02-30"_s << QDateTime();
        QTest::newRow("no such day with time") << u"2024-02-30T10:00:00"_s << QDateTime();
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = iso_date::parse(text);
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed) QCOMPARE(*parsed, expected);
    }

    // The day the forms, filters and pages send: written and read in one
    // shape only, so a typed filter that is not a whole day is no day.
    void day_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("day");   // invalid: no day
        QTest::newRow("a day") << u"2024-05-01"_s << QDate(2024, 5, 1);
        // The year needs its leading zero, or the written text would not match the one that was
        // read.
        QTest::newRow("a year before 1000 keeps four digits") << u"0987-01-02"_s << QDate(987, 1, 2);
        // Here parse would give a date-time, but a day with a time is not a plain day.
        QTest::newRow("a time after the day") << u"2024-05-01T10:00:00"_s << QDate();
        QTest::newRow("no such day") << u"2024-02-30"_s << QDate();
        QTest::newRow("slashes") << u"2024/05/01"_s << QDate();
        QTest::newRow("empty") << QString() << QDate();
    }

    void day()
    {
        QFETCH(QString, text);
        QFETCH(QDate, day);
        QCOMPARE(iso_date::parseDay(text), day);
        // Reading and writing must be exact opposites for a valid day. An invalid day is written
        // as empty text.
        QCOMPARE(iso_date::dayText(iso_date::parseDay(text)), day.isValid() ? text : QString());
    }
};

QTEST_GUILESS_MAIN(TestIsoDate)
#include "test_iso_date.moc"
