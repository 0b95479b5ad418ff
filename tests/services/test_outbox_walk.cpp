#include <QtTest>

#include <chrono>
#include <memory>
#include <random>

#include <QProcess>
#include <QTemporaryDir>

#include <QCoroTimer>

#include "await_task.h"
#include "fake_world.h"
#include "fixture_server.h"
#include "providers/auth_controller.h"
#include "providers/service_graph.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/connectivity_monitor.h"
#include "services/local_store.h"
#include "services/panel_data.h"
#include "test_paths.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test_support::awaitTask;

namespace {

// How the server answers the changes of the walk.
enum class Mode {
    up,         // at once
    down,       // not listening
    slow,       // a little late, within the client's wait
    failing,    // 503
    tryLater,   // 429 with Retry-After
    stall,      // the next change is taken but answered after the client gave up, then up again
};

const char *modeName(Mode mode)
{
    switch (mode) {
    case Mode::up: return "up";
    case Mode::down: return "down";
    case Mode::slow: return "slow";
    case Mode::failing: return "failing";
    case Mode::tryLater: return "try later";
    case Mode::stall: return "stall";
    }
    return "?";
}

struct Person {
    QString email;
    QString password;
    QString id;
};

constexpr auto clientWait = 600ms;

// A change nobody awaits, as a page that went leaves it.
QCoro::Task<> flushUnawaited(PanelData *data)
{
    try {
        co_await data->flush();
    } catch (const std::exception &) {
        // The panel was killed under it: what it did not send waits in the outbox.
    }
}

// The outbox's whole life against the fixture server: changes made online and
// offline, the server going and coming, slow, refusing for now or asking for
// a later try, the panel killed (its services torn down, also in the middle
// of a flush) and started again on the same folder, administrators signing
// out and in. The choices come from one seed, printed, so that a walk can be
// run again; the timing of the network and the store's thread is the
// machine's.
class OutboxWalk : public test_support::FakeWorld {
public:
    explicit OutboxWalk(quint64 seed) : m_random(seed) {}

    bool start()
    {
        if (!m_folder.isValid() || !m_server.start())
            return false;
        m_people = {{u"amal@korvane.test"_s, u"amal-pass"_s, u"7"_s}, {u"basel@korvane.test"_s, u"basel-pass"_s, u"8"_s}};
        m_server.setAdmin(m_people[0].email, m_people[0].password,
                          Json{{"id", 7}, {"email", "amal@korvane.test"}, {"name", "أمل"}, {"is_super", true}});
        m_server.addAdmin(m_people[1].email, m_people[1].password,
                          Json{{"id", 8}, {"email", "basel@korvane.test"}, {"name", "باسل"}, {"is_super", true}});
        m_server.route("POST", u"/walk/{admin}/{n}"_s).handle([this](const FixtureRequest &request) {
            return answer(request);
        });
        build();
        return true;
    }

    ~OutboxWalk()
    {
        m_server.dropRoutes();
        m_graph.reset();
        test_support::endWaits();
    }

    // One step of the walk; false once an invariant failed (with a QtTest failure recorded).
    bool step(int number)
    {
        m_clock += 1s;
        const int roll = int(m_random() % 100);
        if (roll < 12)
            changeMode();
        else if (roll < 58)
            makeChange();
        else if (roll < 68)
            awaitTask(m_graph->monitor().check(ConnectivityMonitor::CheckKind::automatic));
        else if (roll < 73)
            syncNow();
        else if (roll < 81)
            awaitTask(QCoro::sleepFor(std::chrono::milliseconds(m_random() % 25)));   // the user pauses
        else if (roll < 87)
            switchAdministrator();
        else if (roll < 91)
            restart();
        else
            m_clock += std::chrono::seconds(m_random() % 120);   // time passes; a back-off runs out
        return inOrderSoFar(number);
    }

    // Everyone signs in once more with the server up, and sends what waits.
    void finish()
    {
        setMode(Mode::up);
        for (const Person &person : m_people) {
            signOut();
            signIn(person);
            QCOMPARE(m_signedIn, person.id);
            PanelData &data = m_graph->data();
            for (int round = 0; round < 20; ++round) {
                QTRY_VERIFY_WITH_TIMEOUT(!data.flushing(), 20000);
                awaitTask(data.refreshCounts());
                if (data.ownPending() == 0)
                    break;
                syncNow();
            }
            QCOMPARE(data.ownPending(), 0);
            QCOMPARE(m_applied.value(person.id), m_made.value(person.id));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_graph->data().flushing(), 20000);
        QCOMPARE(awaitTask(m_graph->store().pending()).size(), 0);
        QCOMPARE(awaitTask(m_graph->store().failed()).size(), 0);
        qInfo("made %lld and %lld changes; %d restarts, %d of them in a flush, %d panel processes killed in theirs",
              qlonglong(m_made.value(u"7"_s).size()), qlonglong(m_made.value(u"8"_s).size()), m_restarts,
              m_killedInFlush, m_killedProcesses);
    }

private:
    void build()
    {
        m_graph = std::make_unique<ServiceGraph>(inputs(m_folder.path(), m_server.url()));
        m_graph->api().setTimeout(clientWait);
        m_graph->monitor().setClock([this] { return m_clock; });
    }

    FixtureReply answer(const FixtureRequest &request)
    {
        const auto taken = [&] {
            m_applied[request.params.value(u"admin"_s)].append(request.params.value(u"n"_s).toInt());
        };
        switch (m_mode) {
        case Mode::up:
        case Mode::down:
            taken();
            return FixtureReply::json({{"flash", {{"success", "تم."}}}});
        case Mode::slow:
            taken();
            return FixtureReply::json({{"flash", {{"success", "تم."}}}}).after(5 + int(m_random() % 55));
        case Mode::stall:
            taken();
            m_mode = Mode::up;
            return FixtureReply::json({{"flash", {{"success", "تم."}}}}).after(int(clientWait.count()) + 300);
        case Mode::failing:
            return FixtureReply::json({{"message", "الخادم مشغول"}}, 503);
        case Mode::tryLater:
            return FixtureReply::json({{"message", "مهلاً"}}, 429).withRetryAfter("1");
        }
        return FixtureReply::json({}, 500);
    }

    void setMode(Mode mode)
    {
        m_mode = mode;
        reachable = mode != Mode::down;
        if (mode == Mode::down && m_server.isListening())
            m_server.stop();
        if (mode != Mode::down && !m_server.isListening())
            QVERIFY(m_server.start());
    }

    void changeMode()
    {
        static constexpr Mode modes[] = {Mode::up, Mode::up, Mode::down, Mode::down, Mode::slow,
                                         Mode::failing, Mode::tryLater, Mode::stall};
        setMode(modes[m_random() % std::size(modes)]);
    }

    void makeChange()
    {
        if (m_signedIn.isEmpty()) {
            signIn(m_people[m_random() % m_people.size()]);
            return;
        }
        const QString admin = m_signedIn;
        const int n = m_next[admin]++;
        const QString path = u"/walk/%1/%2"_s.arg(admin).arg(n);
        try {
            const SubmitResult result = awaitTask(
                m_graph->data().submit(u"POST"_s, path, u"تغيير %1"_s.arg(n), Json{{"n", n}}));
            m_made[admin].append(n);
            // Answered is applied.
            if (!result.queued)
                QVERIFY2(m_applied.value(admin).contains(n), qPrintable(path));
        } catch (const ApiException &error) {
            // Refused as it was made (the server busy or asking for a later
            // try): the page said so, and nothing was kept.
            QVERIFY2(!error.offline() && (error.status() == 503 || error.status() == 429), qPrintable(error.message()));
        }
    }

    void syncNow()
    {
        try {
            awaitTask(m_graph->monitor().syncNow());
        } catch (const std::exception &error) {
            QFAIL(error.what());
        }
    }

    void signIn(const Person &person)
    {
        if (m_mode == Mode::down)
            return;
        awaitTask(m_graph->auth().login(person.email, person.password));
        if (m_graph->auth().status() == AuthStatus::signedIn)
            m_signedIn = person.id;
    }

    void signOut()
    {
        if (m_signedIn.isEmpty())
            return;
        awaitTask(m_graph->auth().logout());
        m_signedIn.clear();
    }

    void switchAdministrator()
    {
        const QString was = m_signedIn;
        signOut();
        signIn(m_people[was == m_people[0].id ? 1 : 0]);
    }

    // The panel killed and started again on the same folder; at times while a
    // flush is on its way, in this process or in a panel process of its own
    // killed outright.
    void restart()
    {
        ++m_restarts;
        const int how = int(m_random() % 4);
        if (!m_signedIn.isEmpty() && how < 2) {
            ++m_killedInFlush;
            flushUnawaited(&m_graph->data());
            awaitTask(QCoro::sleepFor(std::chrono::milliseconds(m_random() % 30)));
        }
        const std::optional<QString> token = tokens.current();
        m_graph.reset();
        test_support::endWaits();
        if (!m_signedIn.isEmpty() && token && how == 2)
            killAPanelInItsFlush(*token);
        build();
        awaitTask(m_graph->auth().restore());
        if (m_graph->auth().status() != AuthStatus::signedIn)
            m_signedIn.clear();
    }

    // Another run of the panel on the folder, killed while it sends the outbox.
    void killAPanelInItsFlush(const QString &token)
    {
        QProcess panel;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"KORVANE_TEST_TOKEN"_s, token);
        panel.setProcessEnvironment(environment);
        QByteArray output;
        QObject::connect(&panel, &QProcess::readyReadStandardOutput, [&] { output += panel.readAllStandardOutput(); });
        panel.start(QString::fromUtf8(test_paths::buildDir) + u"/store_writer"_s,
                    {u"flush"_s, m_folder.filePath(u"panel.db"_s), m_server.url(), m_signedIn});
        QVERIFY2(panel.waitForStarted(), qPrintable(panel.errorString()));
        // The event loop runs meanwhile: the server answers the other process.
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("asked\n") || panel.state() == QProcess::NotRunning, 30000);
        awaitTask(QCoro::sleepFor(std::chrono::milliseconds(m_random() % 40)));
        // It may have sent everything and ended by itself already.
        if (panel.state() != QProcess::NotRunning) {
            ++m_killedProcesses;
            panel.kill();
            QVERIFY(panel.waitForFinished(30000));
        }
    }

    // What the server applied of each administrator's changes is the start of
    // what they made, in its order, each once.
    bool inOrderSoFar(int number)
    {
        for (auto it = m_applied.cbegin(); it != m_applied.cend(); ++it) {
            const QList<int> made = m_made.value(it.key());
            if (it.value() != made.mid(0, it.value().size())) {
                QTest::qFail(qPrintable(u"step %1 (server %2): administrator %3 applied %4 of made %5"_s.arg(number)
                                            .arg(QString::fromLatin1(modeName(m_mode)), it.key(), toText(it.value()),
                                                 toText(made))),
                             __FILE__, __LINE__);
                return false;
            }
        }
        return !QTest::currentTestFailed();
    }

    static QString toText(const QList<int> &numbers)
    {
        QStringList texts;
        for (const int n : numbers)
            texts << QString::number(n);
        return u"["_s + texts.join(u' ') + u"]"_s;
    }

    QTemporaryDir m_folder;
    FixtureServer m_server;
    std::unique_ptr<ServiceGraph> m_graph;
    std::mt19937_64 m_random;
    std::chrono::steady_clock::time_point m_clock = std::chrono::steady_clock::now();
    Mode m_mode = Mode::up;
    QList<Person> m_people;
    QString m_signedIn;
    QHash<QString, int> m_next;
    QHash<QString, QList<int>> m_made;      // by administrator, in the order made (refused ones left out)
    QHash<QString, QList<int>> m_applied;   // by administrator, in the order the server took them
    int m_restarts = 0;
    int m_killedInFlush = 0;
    int m_killedProcesses = 0;
};

} // namespace

class TestOutboxWalk : public QObject {
    Q_OBJECT
private slots:
    void everyChangeArrivesOnceInItsOrder();
};

// KORVANE_WALK_SEED replays a walk; KORVANE_WALK_STEPS makes it longer.
void TestOutboxWalk::everyChangeArrivesOnceInItsOrder()
{
    bool given = false;
    quint64 seed = qEnvironmentVariable("KORVANE_WALK_SEED").toULongLong(&given);
    if (!given)
        seed = QRandomGenerator::global()->generate64();
    int steps = qEnvironmentVariableIntValue("KORVANE_WALK_STEPS");
    if (steps <= 0)
        steps = 2000;
    qInfo("outbox walk: KORVANE_WALK_SEED=%llu, %d steps", static_cast<unsigned long long>(seed), steps);

    OutboxWalk walk(seed);
    QVERIFY(walk.start());
    for (int i = 0; i < steps; ++i) {
        if (!walk.step(i))
            return;
    }
    walk.finish();
}

QTEST_GUILESS_MAIN(TestOutboxWalk)
#include "test_outbox_walk.moc"
