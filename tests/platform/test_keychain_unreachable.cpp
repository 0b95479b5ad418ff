#include <QtTest>

#include "platform/user_data_protector.h"

using platform::KeychainUserDataProtector;

// No Secret Service at all: the protector must say so quickly, store nothing,
// and never fall back to keeping the key in the clear.
class TestKeychainUnreachable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Before any keyring call: the D-Bus connection is made on first use.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvane-test-bus");
    }

    void noSecretServiceLeavesTheProtectorUnavailable()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        KeychainUserDataProtector protector(dir.path(), QStringLiteral("korvane-panel-test-unreachable"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!QCoro::waitFor(protector.open()));
        QVERIFY2(clock.elapsed() < 5000, "an unreachable keyring must not hold the start-up");
        QVERIFY(!protector.available());
        QVERIFY_THROWS_EXCEPTION(platform::ProtectionError, protector.protect(QStringLiteral("secret")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        // Settled for the run: no second wait on the keyring.
        QVERIFY(!QCoro::waitFor(protector.open()));
    }
};

QTEST_MAIN(TestKeychainUnreachable)
#include "test_keychain_unreachable.moc"
