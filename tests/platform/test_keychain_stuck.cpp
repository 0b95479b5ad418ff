#include <QtTest>

#include <QDBusConnection>
#include <QDBusVirtualObject>

#include "platform/user_data_protector.h"

using platform::KeychainUserDataProtector;

namespace {

// Plays a Secret Service that takes every call and never answers.
class SilentSecretService : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

} // namespace

// A keyring that hangs must not hold the panel: the protector gives up at its
// time-out and goes without a key for the run.
class TestKeychainStuck : public QObject {
    Q_OBJECT
private:
    QProcess m_bus;
    SilentSecretService m_service;
    std::optional<QDBusConnection> m_connection;

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("needs dbus-daemon");
        m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
        const QByteArray address = m_bus.readLine().trimmed();
        // Before any keyring call: the client library keeps the first bus it meets.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        m_connection = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("silent-secrets"));
        QVERIFY(m_connection->isConnected());
        QVERIFY(m_connection->registerService(QStringLiteral("org.freedesktop.secrets")));
        QVERIFY(m_connection->registerVirtualObject(QStringLiteral("/"), &m_service,
                                                    QDBusConnection::SubPath));
    }

    void cleanupTestCase()
    {
        m_bus.kill();
        m_bus.waitForFinished();
    }

    void hangingKeyringEndsAtTheTimeout()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        KeychainUserDataProtector protector(dir.path(), QStringLiteral("korvane-panel-test-stuck"),
                                            std::chrono::milliseconds(300));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!QCoro::waitFor(protector.open()));
        // It really waited on the silent service, and only as long as allowed.
        QVERIFY(m_service.calls > 0);
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY2(clock.elapsed() < 5000, "the time-out did not hold");
        QVERIFY(!protector.available());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(TestKeychainStuck)
#include "test_keychain_stuck.moc"
