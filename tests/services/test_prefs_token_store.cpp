/*
 * Checks a token store that keeps a sign-in token in a preference file, protected by a user data
 * protector. Tests write through one store, then read through a fresh preference file object and
 * store on the same folder, so the answer shows what reached the disk and not what the first store
 * holds in memory. Raw bytes and parsed JSON of the file are compared alongside, to catch leaked
 * tokens and damage to other preferences. Protectors with a matching key, a different key, no
 * availability or a delayed answer stand for the states a keyring can be in.
 */
#include <QtTest>

#include <QCoroTimer>

#include "await_task.h"
#include "memory_user_data_protector.h"
#include "models/json.h"
#include "services/preference_file.h"
#include "services/prefs_token_store.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The JSON literals in the migration tests spell this value out again, and several checks search
// the file for its "sEcReT" part, so all of them must change together.
const QString token = QStringLiteral("42|sEcReTtOkEnVaLuE0123456789");

using Availability = MemoryUserDataProtector::Availability;

// A keyring that answers only once released, as a slow Secret Service does on
// the first visit of a run.
class HeldProtector : public MemoryUserDataProtector {
public:
    // The running timer is the closed gate. One hour is far longer than a test takes, so in
    // practice it opens through release().
    HeldProtector() { m_gate.setSingleShot(true); m_gate.start(std::chrono::hours(1)); }
    // Restarting with zero lets the timer fire on a later pass of the event loop, so a waiting
    // open() resumes from there and not inside this call.
    void release() { m_gate.start(0); }
    QCoro::Task<bool> open() override
    {
        // After the single shot has fired the timer is inactive, and later calls go straight
        // through. The closing read in a new run relies on this with the same protector.
        if (m_gate.isActive())
            co_await m_gate;
        co_return co_await MemoryUserDataProtector::open();
    }

private:
    QTimer m_gate;
};

} // namespace

class TestPrefsTokenStore : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;

    QString prefsPath() const { return QDir(m_dir->path()).filePath(PreferenceFile::fileName()); }
    // A missing file and an empty one both give empty bytes, so tests that care about the
    // difference ask QFile::exists instead.
    QByteArray fileBytes() const
    {
        QFile file(prefsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Replaces the whole content. The file is closed when the helper returns, so the bytes are
    // there before a store opens it.
    void writeFile(const QByteArray &bytes) const
    {
        QFile file(prefsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    Json fileJson() const { return Json::parse(fileBytes().toStdString()); }

    // One run of the panel: its own preference file object and token store.
    std::optional<QString> readInNewRun(platform::UserDataProtector &protector) const
    {
        PreferenceFile prefs(m_dir->path());
        PrefsTokenStore store(prefs, protector);
        return QCoro::waitFor(store.read());
    }

private slots:
    // Qt Test runs this before each test function and each data row, so no row sees the file of
    // another. Replacing the pointer also deletes the previous folder.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void nothingStoredReadsNone()
    {
        MemoryUserDataProtector protector;
        QCOMPARE(readInNewRun(protector), std::nullopt);
        // Reading alone must not create the file.
        QVERIFY(!QFile::exists(prefsPath()));
    }

    void tokenIsNeverReadableInTheFile()
    {
        MemoryUserDataProtector protector;
        {
            PreferenceFile prefs(m_dir->path());
            PrefsTokenStore store(prefs, protector);
            QCoro::waitFor(store.write(token));
            QCOMPARE(QCoro::waitFor(store.read()), token);
        }
        const QByteArray bytes = fileBytes();
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!bytes.contains(token.toUtf8()));
        QVERIFY(!bytes.contains("sEcReT"));
        // Base64 would hide the plain text from the two checks above without protecting it.
        QVERIFY(!bytes.contains(token.toUtf8().toBase64()));
        const auto stored = QString::fromStdString(fileJson().at("panel_token").get<std::string>());
        QVERIFY(platform::UserDataProtector::isProtectedForm(stored));

        // Passing on the key models the same user in a later run; a protector built without one
        // cannot open the value.
        MemoryUserDataProtector sameUser(protector.key());
        QCOMPARE(readInNewRun(sameUser), token);
    }

    void writeAndClearKeepOtherPreferences()
    {
        writeFile(R"({"zoom": 1.0, "theme": {"dense": true}})");
        MemoryUserDataProtector protector;
        PreferenceFile prefs(m_dir->path());
        PrefsTokenStore store(prefs, protector);
        QCoro::waitFor(store.write(token));
        // Comparing the dumped text, not the number, catches 1.0 being rewritten as 1.
        QCOMPARE(fileJson().at("zoom").dump(), "1.0");
        QCOMPARE(fileJson().at("theme").dump(), R"({"dense":true})");

        QCoro::waitFor(store.clear());
        QCOMPARE(QCoro::waitFor(store.read()), std::nullopt);
        // The exact text also shows that the token's key is gone, not set to null or empty, and
        // that the others keep their order.
        QCOMPARE(fileJson().dump(), R"({"zoom":1.0,"theme":{"dense":true}})");
        QCOMPARE(readInNewRun(protector), std::nullopt);
    }

    void plainTokenIsMigratedToProtectedForm()
    {
        writeFile(R"({"first": 1, "panel_token": "42|sEcReTtOkEnVaLuE0123456789", "last": 2})");
        MemoryUserDataProtector protector;
        // The read itself rewrites the file: it returns the plain token and leaves the protected
        // form behind.
        QCOMPARE(readInNewRun(protector), token);

        const QByteArray bytes = fileBytes();
        QVERIFY(!bytes.contains("sEcReT"));
        const Json stored = fileJson();
        QVERIFY(platform::UserDataProtector::isProtectedForm(
            QString::fromStdString(stored.at("panel_token").get<std::string>())));
        QCOMPARE(stored.at("first"), 1);
        QCOMPARE(stored.at("last"), 2);
        QCOMPARE(readInNewRun(protector), token);
    }

    void unreadableFileReadsAsSignedOut_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("not json") << QByteArray("panel_token=abc");
        QTest::newRow("cut short") << QByteArray("{\"panel_token\": \"kvsec1:AAAA");
        QTest::newRow("an array") << QByteArray(R"(["panel_token"])");
        QTest::newRow("invalid utf-8") << QByteArray("{\"panel_token\": \"\xff\xfe\"}");
        QTest::newRow("nested past any sane depth")
            << QByteArray(100000, '[') + QByteArray(100000, ']');
        // The token beside the deep value is well formed, yet the file counts as unreadable as a
        // whole, so "x" must not be returned.
        QTest::newRow("deep inside a good object")
            << QByteArray(R"({"panel_token": "x", "deep": )") + QByteArray(5000, '[') + QByteArray(5000, ']')
                   + QByteArray("}");
        QTest::newRow("token not a text") << QByteArray(R"({"panel_token": {"value": "x"}})");
        QTest::newRow("empty token") << QByteArray(R"({"panel_token": ""})");
    }
    void unreadableFileReadsAsSignedOut()
    {
        QFETCH(QByteArray, bytes);
        writeFile(bytes);
        MemoryUserDataProtector protector;
        PreferenceFile prefs(m_dir->path());
        PrefsTokenStore store(prefs, protector);
        QCOMPARE(QCoro::waitFor(store.read()), std::nullopt);

        // Signing in again repairs the file.
        QCoro::waitFor(store.write(token));
        QCOMPARE(readInNewRun(protector), token);
    }

    void protectedValueThatDoesNotOpenReadsAsSignedOut()
    {
        MemoryUserDataProtector oldKey;
        {
            PreferenceFile prefs(m_dir->path());
            PrefsTokenStore store(prefs, oldKey);
            QCoro::waitFor(store.write(token));
        }
        const QByteArray before = fileBytes();
        MemoryUserDataProtector newKey;
        QCOMPARE(readInNewRun(newKey), std::nullopt);
        // A failed read leaves the stored value in place, since the right key may still open it
        // later.
        QCOMPARE(fileBytes(), before);
    }

    void laterCallWinsOverASlowerWrite_data()
    {
        QTest::addColumn<bool>("thenClear");
        QTest::newRow("write, then clear") << true;
        QTest::newRow("write, then another write") << false;
    }
    void laterCallWinsOverASlowerWrite()
    {
        QFETCH(bool, thenClear);
        HeldProtector protector;
        PreferenceFile prefs(m_dir->path());
        PrefsTokenStore store(prefs, protector);
        // The task runs up to the closed gate and stays pending there, which leaves this write
        // unfinished while the next calls are made.
        auto writing = store.write(u"older-session"_s);
        // The new token serves requests before the keyring has answered.
        QCOMPARE(test_support::awaitTask(store.read()), std::optional<QString>(u"older-session"_s));
        auto later = thenClear ? store.clear() : store.write(token);
        // The gate opens after both calls are made, so the older write finishes late. With
        // thenClear true the result must be no token, otherwise the second token; "older-session"
        // must not reappear in memory or in the file.
        protector.release();
        test_support::awaitTask(std::move(writing));
        test_support::awaitTask(std::move(later));

        const auto expected = thenClear ? std::optional<QString>() : std::optional<QString>(token);
        QCOMPARE(test_support::awaitTask(store.read()), expected);
        QCOMPARE(readInNewRun(protector), expected);
    }

    void unavailableProtectorKeepsTheTokenInMemoryOnly()
    {
        writeFile(R"({"zoom": 2})");
        const QByteArray before = fileBytes();
        MemoryUserDataProtector protector(Availability::unavailable);
        PreferenceFile prefs(m_dir->path());
        PrefsTokenStore store(prefs, protector);
        QCoro::waitFor(store.write(token));
        QCOMPARE(QCoro::waitFor(store.read()), token);
        QCOMPARE(fileBytes(), before);
        // The same protector in a new run finds nothing, which shows the token lived in the first
        // store's memory.
        QCOMPARE(readInNewRun(protector), std::nullopt);

        QCoro::waitFor(store.clear());
        QCOMPARE(QCoro::waitFor(store.read()), std::nullopt);
    }

    void unavailableProtectorWritesNoFileAtAll()
    {
        MemoryUserDataProtector protector(Availability::unavailable);
        PreferenceFile prefs(m_dir->path());
        PrefsTokenStore store(prefs, protector);
        QCoro::waitFor(store.write(token));
        QVERIFY(!QFile::exists(prefsPath()));
    }

    void unavailableProtectorTakesAPlainTokenOutOfTheFile()
    {
        writeFile(R"({"zoom": 2, "panel_token": "42|sEcReTtOkEnVaLuE0123456789"})");
        MemoryUserDataProtector protector(Availability::unavailable);
        PreferenceFile prefs(m_dir->path());
        PrefsTokenStore store(prefs, protector);
        QCOMPARE(QCoro::waitFor(store.read()), token);
        QVERIFY(!fileBytes().contains("sEcReT"));
        QCOMPARE(fileJson().dump(), R"({"zoom":2})");
        // The file no longer holds the token, so this second read has to come from memory.
        QCOMPARE(QCoro::waitFor(store.read()), token);
    }

    void unavailableProtectorKeepsAProtectedTokenForALaterRun()
    {
        MemoryUserDataProtector keyring;
        {
            PreferenceFile prefs(m_dir->path());
            PrefsTokenStore store(prefs, keyring);
            QCoro::waitFor(store.write(token));
        }
        const QByteArray before = fileBytes();
        MemoryUserDataProtector locked(Availability::unavailable);
        QCOMPARE(readInNewRun(locked), std::nullopt);
        // Unlike a plain token, a protected one stays in the file when the protector is
        // unavailable, and the unlocked run below can still read it.
        QCOMPARE(fileBytes(), before);

        MemoryUserDataProtector unlocked(keyring.key());
        QCOMPARE(readInNewRun(unlocked), token);
    }

    void newSignInWithoutKeyringDropsTheOlderStoredToken()
    {
        MemoryUserDataProtector keyring;
        {
            PreferenceFile prefs(m_dir->path());
            PrefsTokenStore store(prefs, keyring);
            QCoro::waitFor(store.write(QStringLiteral("older-session")));
        }
        MemoryUserDataProtector locked(Availability::unavailable);
        {
            PreferenceFile prefs(m_dir->path());
            PrefsTokenStore store(prefs, locked);
            QCoro::waitFor(store.write(token));
        }
        QVERIFY(!fileJson().contains("panel_token"));
        // This protector has the key that wrote the older token, so an empty answer means the
        // entry was removed, not that it failed to open. Otherwise a later run would return to the
        // replaced session.
        MemoryUserDataProtector unlocked(keyring.key());
        QCOMPARE(readInNewRun(unlocked), std::nullopt);
    }
};

// Runs with a QCoreApplication, which gives timers and coroutines an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestPrefsTokenStore)
#include "test_prefs_token_store.moc"
