/*
 * Checks what protect and unprotect promise, using MemoryUserDataProtector in place of a keyring.
 * A protector is opened first, then turns a string into a sealed form and back. Failures arrive as
 * ProtectionError, whose reason tells a value this key cannot read from a protector that has no
 * key at all.
 */
#include <QtTest>

#include "memory_user_data_protector.h"
#include "platform/user_data_protector.h"

using platform::ProtectionError;

class TestUserDataProtector : public QObject {
    Q_OBJECT
private slots:
    void roundTrips_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("token") << QStringLiteral("17|Qm9vayBvZiB0aGUgZGVhZA");
        QTest::newRow("empty") << QString();
        QTest::newRow("arabic and spaces") << QStringLiteral(" كلمة مرور ");
        // Plain text that already starts with the sealed prefix must be sealed like any other, or
        // unprotect would try to decode it.
        QTest::newRow("looks protected") << QStringLiteral("kvsec1:AAAA");
    }
    void roundTrips()
    {
        QFETCH(QString, plain);
        MemoryUserDataProtector protector;
        QVERIFY(QCoro::waitFor(protector.open()));
        const QString sealed = protector.protect(plain);
        QVERIFY(platform::UserDataProtector::isProtectedForm(sealed));
        // Every string contains the empty one, so that row is let through. Trimming makes the
        // search catch the words even without their outer spaces.
        QVERIFY(plain.isEmpty() || !sealed.contains(plain.trimmed()));
        QCOMPARE(protector.unprotect(sealed), plain);
    }

    void sealsTheSameValueDifferentlyEachTime()
    {
        MemoryUserDataProtector protector;
        QVERIFY(QCoro::waitFor(protector.open()));
        // Same key and same text, yet different results: sealed values cannot be compared to find
        // out whether the secrets are equal.
        QVERIFY(protector.protect(QStringLiteral("secret")) != protector.protect(QStringLiteral("secret")));
    }

    void anotherKeyReadsTheValue()
    {
        MemoryUserDataProtector first;
        QVERIFY(QCoro::waitFor(first.open()));
        MemoryUserDataProtector sameKey(first.key());
        QVERIFY(QCoro::waitFor(sameKey.open()));
        // The second protector is built from the first one's key, so reading depends on the key
        // and not on the object that sealed.
        QCOMPARE(sameKey.unprotect(first.protect(QStringLiteral("secret"))), QStringLiteral("secret"));
    }

    void unreadableValues_data()
    {
        // Gone before the rows are tried; only its sealed strings live on, under a key the tested
        // protector does not have.
        MemoryUserDataProtector other;
        QVERIFY(QCoro::waitFor(other.open()));
        QTest::addColumn<QString>("stored");
        QTest::newRow("sealed with another key") << other.protect(QStringLiteral("secret"));
        QTest::newRow("plain value") << QStringLiteral("secret");
        QTest::newRow("prefix only") << QStringLiteral("kvsec1:");
        QTest::newRow("not base64") << QStringLiteral("kvsec1:@@@@");
        // Valid base64 that decodes to 20 bytes, so decoding succeeds and the refusal has to come
        // after it.
        QTest::newRow("too short") << QStringLiteral("kvsec1:") + QString::fromLatin1(QByteArray(20, 'a').toBase64());
        QString flipped = other.protect(QStringLiteral("secret"));
        // Well inside the base64 text: the last characters may carry padding bits only.
        flipped[20] = flipped[20] == u'A' ? u'B' : u'A';
        QTest::newRow("one character changed") << flipped;
    }
    void unreadableValues()
    {
        QFETCH(QString, stored);
        MemoryUserDataProtector protector;
        QVERIFY(QCoro::waitFor(protector.open()));
        try {
            protector.unprotect(stored);
            QFAIL("a value this key did not seal was read");
        } catch (const ProtectionError &error) {
            // Every row gives the same reason, whether the form, the length or the key is wrong.
            QCOMPARE(error.reason(), ProtectionError::Reason::unreadable);
        }
    }

    void unavailableProtectsNothing()
    {
        MemoryUserDataProtector protector(MemoryUserDataProtector::Availability::unavailable);
        QVERIFY(!QCoro::waitFor(protector.open()));
        QVERIFY(!protector.available());
        try {
            // Without a key protect throws instead of handing back the plain text, even when the
            // caller ignored the failed open.
            protector.protect(QStringLiteral("secret"));
            QFAIL("protected without a key");
        } catch (const ProtectionError &error) {
            QCOMPARE(error.reason(), ProtectionError::Reason::unavailable);
        }
    }
};

QTEST_MAIN(TestUserDataProtector)
#include "test_user_data_protector.moc"
