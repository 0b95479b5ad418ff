/*
 * Runs KeychainUserDataProtector against a real Secret Service and checks when it makes, reuses,
 * renews or refuses a key. Each case gets a new temporary folder for the marker file and a new
 * service name for the keyring entry, so neither half of the state carries over. A protector is
 * built over that pair and must be opened before it seals or unseals; a second one over the same
 * pair plays a later run of the program. readEntry asks the keyring directly, past the protector.
 */
#include <QtTest>

#include <qt6keychain/keychain.h>

#include "platform/user_data_protector.h"

using platform::KeychainUserDataProtector;

// The real keyring road, against a private gnome-keyring (see keyring_session.sh).
class TestKeychainProtector : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_service;

    QString markerPath() const { return QDir(m_dir->path()).filePath(KeychainUserDataProtector::markerFileName()); }

    QKeychain::Error readEntry()
    {
        auto *job = new QKeychain::ReadPasswordJob(m_service);
        job->setKey(KeychainUserDataProtector::entryName());
        QSignalSpy done(job, &QKeychain::Job::finished);
        job->start();
        // Ten seconds without an answer becomes OtherError, which no caller expects, so a hanging
        // keyring fails the comparison.
        if (!done.wait(10000))
            return QKeychain::OtherError;
        return job->error();
    }

private slots:
    void initTestCase()
    {
        // A skip here skips every case, so a plain test run leaves the user's own keyring alone.
        if (qgetenv("KORVANE_KEYRING_SESSION") != "1")
            QSKIP("needs dbus-run-session and gnome-keyring-daemon (run through keyring_session.sh)");
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Nothing here deletes the entries again; the unique name keeps one case from finding
        // another's key.
        m_service = QStringLiteral("korvane-panel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    void makesAKeyOnceAndFindsItInLaterRuns()
    {
        QString sealed;
        {
            // The block ends this protector's life, so the later one has only the keyring and the
            // marker to go by.
            KeychainUserDataProtector firstRun(m_dir->path(), m_service);
            QVERIFY(QCoro::waitFor(firstRun.open()));
            sealed = firstRun.protect(QStringLiteral("secret"));
        }
        QVERIFY(QFile::exists(markerPath()));
        // The marker is empty: it records that a key was made and holds nothing of the key.
        QCOMPARE(QFileInfo(markerPath()).size(), 0);
        QCOMPARE(readEntry(), QKeychain::NoError);

        KeychainUserDataProtector laterRun(m_dir->path(), m_service);
        QVERIFY(QCoro::waitFor(laterRun.open()));
        QCOMPARE(laterRun.unprotect(sealed), QStringLiteral("secret"));
    }

    // The last resort of a sign-out: nothing sealed before opens again, in this
    // run or a later one, and what is sealed after opens as usual.
    void renewedKeyOpensNothingSealedBefore()
    {
        QString before, after;
        {
            KeychainUserDataProtector firstRun(m_dir->path(), m_service);
            QVERIFY(QCoro::waitFor(firstRun.open()));
            before = firstRun.protect(QStringLiteral("old token"));
            QVERIFY(QCoro::waitFor(firstRun.renewKey()));
            QVERIFY(firstRun.available());
            // The same object refuses too, so renewing also replaces the key it holds in memory.
            QVERIFY_THROWS_EXCEPTION(platform::ProtectionError, firstRun.unprotect(before));
            after = firstRun.protect(QStringLiteral("new token"));
        }
        KeychainUserDataProtector laterRun(m_dir->path(), m_service);
        QVERIFY(QCoro::waitFor(laterRun.open()));
        QVERIFY_THROWS_EXCEPTION(platform::ProtectionError, laterRun.unprotect(before));
        QCOMPARE(laterRun.unprotect(after), QStringLiteral("new token"));
    }

    void aKeyInTheKeyringIsUsedEvenWithoutTheMarker()
    {
        QString sealed;
        {
            KeychainUserDataProtector firstRun(m_dir->path(), m_service);
            QVERIFY(QCoro::waitFor(firstRun.open()));
            sealed = firstRun.protect(QStringLiteral("secret"));
        }
        QVERIFY(QFile::remove(markerPath()));
        KeychainUserDataProtector laterRun(m_dir->path(), m_service);
        QVERIFY(QCoro::waitFor(laterRun.open()));
        QCOMPARE(laterRun.unprotect(sealed), QStringLiteral("secret"));
        // The keyring entry decides; opening with it also puts the lost marker back.
        QVERIFY(QFile::exists(markerPath()));
    }

    void missingEntryAfterAKeyWasMadeIsNotReplaced()
    {
        // What a locked keyring looks like: the marker says a key was made, the
        // keyring says there is none.
        QFile marker(markerPath());
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();

        KeychainUserDataProtector locked(m_dir->path(), m_service);
        QVERIFY(!QCoro::waitFor(locked.open()));
        QVERIFY(!locked.available());
        // Still no entry: a new key stored here could not open what the first key sealed.
        QCOMPARE(readEntry(), QKeychain::EntryNotFound);
    }

    void callsMadeWhileOpeningShareTheAnswer()
    {
        KeychainUserDataProtector protector(m_dir->path(), m_service);
        auto first = protector.open();
        // Asked before the first answer is awaited, so both calls meet the same opening.
        auto second = protector.open();
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(QCoro::waitFor(std::move(second)));
        QCOMPARE(protector.unprotect(protector.protect(QStringLiteral("x"))), QStringLiteral("x"));
    }
};

QTEST_MAIN(TestKeychainProtector)
#include "test_keychain_protector.moc"
