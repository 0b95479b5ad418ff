/*
 * Drives PanelCounts against a local HTTP server and checks what it makes of the two numbers in
 * the answer: the counters, the beeps and the announced text. A test hands its answers to the
 * route with answer(), asks for them one by one with refresh(), then reads the counters, the sound
 * counter and m_announced. The first answer after construction or reset() sets a baseline, and
 * later answers are compared with it. init() builds the whole chain anew for each test and
 * cleanup() takes it down from the user end to the server.
 */
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtTest>

#include "await_task.h"
#include "counting_system_sound.h"
#include "fixture_server.h"
#include "memory_token_store.h"
#include "services/api_client.h"
#include "services/panel_counts.h"

using namespace Qt::StringLiterals;
using test_support::awaitTask;

// Lets a Json value travel through a test data column, since addColumn and QFETCH carry values by
// their meta type.
Q_DECLARE_METATYPE(Json)

namespace {

FixtureReply counts(const Json &orders, const Json &transfers)
{
    return FixtureReply::json(Json{{"new_orders", orders}, {"incoming_transfers", transfers}});
}

// The number in the text is the rise and not the new total: going from 3 to 5 orders announces 2.
const QString ordersOf2 = u"وصلت 2 طلبية جديدة من المناديب"_s;

} // namespace

class TestPanelCounts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstAnswerOnlySeeds();
    void risesAreAnnouncedInOrderWithOneSound();
    void decreaseAnnouncesNothing();
    void firstRefreshAfterResetOnlySeeds();
    void withoutAnnouncerOnlySounds();
    void failedRefreshChangesNothing_data();
    void failedRefreshChangesNothing();
    void readsCounts_data();
    void readsCounts();
    void overlappingRefreshesAnnounceOnce();
    void answerAfterResetIsDropped();
    void countersTellOnlyChanges();

private:
    void refresh() { awaitTask(m_counts->refresh()); }
    // Replies are handed out call by call, so their order in the list must match the order in
    // which the refreshes reach the server.
    void answer(QList<FixtureReply> replies) { m_server->route("GET", u"/api/panel/counts"_s).replies(replies); }

    std::unique_ptr<FixtureServer> m_server;
    // ApiClient is built on references to the network manager and the token store, and PanelCounts
    // on the client and the sound. Each is declared before its user, so default destruction in
    // reverse order keeps those references valid too.
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<MemoryTokenStore> m_tokens;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<CountingSystemSound> m_sound;
    std::unique_ptr<PanelCounts> m_counts;
    QStringList m_announced;
};

void TestPanelCounts::init()
{
    m_server = std::make_unique<FixtureServer>();
    // A failed check here ends init() early, and Qt Test then skips the test body. cleanup() still
    // copes, because resetting an empty pointer does nothing.
    QVERIFY(m_server->start());
    m_network = std::make_unique<QNetworkAccessManager>();
    m_tokens = std::make_unique<MemoryTokenStore>(m_server->issueToken());
    m_api = std::make_unique<ApiClient>(*m_network, *m_tokens, m_server->url());
    m_sound = std::make_unique<CountingSystemSound>();
    m_counts = std::make_unique<PanelCounts>(*m_api, *m_sound);
    m_announced.clear();
    m_counts->setOnAnnounce([this](const QString &text) { m_announced.append(text); });
}

void TestPanelCounts::cleanup()
{
    // The counter goes first, as it refers to the client and the sound; the client goes before the
    // token store and the network manager it refers to.
    m_counts.reset();
    m_sound.reset();
    m_api.reset();
    m_tokens.reset();
    m_network.reset();
    m_server.reset();
}

void TestPanelCounts::firstAnswerOnlySeeds()
{
    // The jump from 0 to 3 and 7 is a baseline and not a rise, so it must stay silent.
    answer({counts(3, 7)});
    QVERIFY(!m_counts->seeded());
    refresh();
    QVERIFY(m_counts->seeded());
    QCOMPARE(m_counts->newOrders(), 3);
    QCOMPARE(m_counts->incomingTransfers(), 7);
    QCOMPARE(m_sound->beeps(), 0);
    QVERIFY(m_announced.isEmpty());
    const FixtureRequest request = m_server->lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, u"/api/panel/counts"_s);
    QVERIFY(request.header("Authorization").startsWith("Bearer "));
}

void TestPanelCounts::risesAreAnnouncedInOrderWithOneSound()
{
    answer({counts(3, 0), counts(5, 1)});
    refresh();
    refresh();
    QCOMPARE(m_sound->beeps(), 1);
    // Both counters rise in the second answer: orders by 5 - 3 = 2, transfers by 1 - 0 = 1. They
    // share one announcement, a line each with orders first, and one beep. A rise of 1 has a
    // wording without a number.
    QCOMPARE(m_announced, QStringList{ordersOf2 + u"\n"_s + u"وصل تحويل مخزون جديد"_s});
    QCOMPARE(m_counts->newOrders(), 5);
    QCOMPARE(m_counts->incomingTransfers(), 1);
}

void TestPanelCounts::decreaseAnnouncesNothing()
{
    answer({counts(5, 2), counts(4, 1)});
    refresh();
    refresh();
    QCOMPARE(m_sound->beeps(), 0);
    QVERIFY(m_announced.isEmpty());
    QCOMPARE(m_counts->newOrders(), 4);
    QCOMPARE(m_counts->incomingTransfers(), 1);
}

void TestPanelCounts::firstRefreshAfterResetOnlySeeds()
{
    // After the reset 9 and 9 are a new baseline. Compared with the cleared zeros they would be
    // announced as rises of 9.
    answer({counts(3, 0), counts(9, 9)});
    refresh();
    m_counts->reset();
    QVERIFY(!m_counts->seeded());
    QCOMPARE(m_counts->newOrders(), 0);
    QCOMPARE(m_counts->incomingTransfers(), 0);
    refresh();
    QCOMPARE(m_counts->newOrders(), 9);
    QCOMPARE(m_sound->beeps(), 0);
    QVERIFY(m_announced.isEmpty());
}

void TestPanelCounts::withoutAnnouncerOnlySounds()
{
    // An empty function takes the announcer away. The refresh must not call it, and the beep does
    // not depend on it.
    m_counts->setOnAnnounce({});
    answer({counts(1, 0), counts(2, 0)});
    refresh();
    refresh();
    QCOMPARE(m_sound->beeps(), 1);
    QCOMPARE(m_counts->newOrders(), 2);
    QVERIFY(m_announced.isEmpty());
}

void TestPanelCounts::failedRefreshChangesNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("serverAway");
    QTest::newRow("server error") << 500 << false;
    QTest::newRow("not found") << 404 << false;
    QTest::newRow("session ended") << 401 << false;
    // The status of this row is never reached: the server is stopped before the second refresh, so
    // no answer arrives.
    QTest::newRow("no server") << 200 << true;
}

void TestPanelCounts::failedRefreshChangesNothing()
{
    QFETCH(int, status);
    QFETCH(bool, serverAway);
    answer({counts(3, 1), FixtureReply::json(Json{{"message", "خطأ"}}, status)});
    refresh();
    if (serverAway)
        m_server->stop();
    refresh();
    QCOMPARE(m_counts->newOrders(), 3);
    QCOMPARE(m_counts->incomingTransfers(), 1);
    QVERIFY(m_counts->seeded());
    QCOMPARE(m_sound->beeps(), 0);
}

void TestPanelCounts::readsCounts_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("integer") << Json(4) << 4;
    QTest::newRow("fraction cut toward zero") << Json(4.9) << 4;
    QTest::newRow("whole real") << Json(6.0) << 6;
    QTest::newRow("decimal text") << Json("7") << 7;
    QTest::newRow("fractional text") << Json("2.5") << 2;
    QTest::newRow("word") << Json("many") << 0;
    QTest::newRow("null") << Json(nullptr) << 0;
    QTest::newRow("negative") << Json(-3) << 0;
    QTest::newRow("small negative fraction") << Json(-0.5) << 0;
    // 1e20 does not fit an int and a plain cast would be undefined in C++, so the value has to be
    // held at the largest int.
    QTest::newRow("beyond an int") << Json(1e20) << std::numeric_limits<int>::max();
    // 2^63 is one more than a signed 64-bit integer holds. Read as signed it would turn negative
    // and count as 0 instead of the maximum.
    QTest::newRow("huge integer") << Json(std::uint64_t(1) << 63) << std::numeric_limits<int>::max();
    QTest::newRow("boolean") << Json(true) << 0;
    QTest::newRow("list") << Json::array({1, 2}) << 0;
    QTest::newRow("object") << Json{{"n", 1}} << 0;
}

void TestPanelCounts::readsCounts()
{
    QFETCH(Json, value);
    QFETCH(int, expected);
    QCOMPARE(PanelCounts::countOf(Json{{"new_orders", value}}, "new_orders"), expected);
    // The same through the server, for either counter.
    answer({FixtureReply::json(Json{{"new_orders", value}, {"incoming_transfers", value}})});
    refresh();
    QCOMPARE(m_counts->newOrders(), expected);
    QCOMPARE(m_counts->incomingTransfers(), expected);
}

void TestPanelCounts::overlappingRefreshesAnnounceOnce()
{
    answer({counts(3, 0)});
    refresh();
    // The older refresh is answered last, with the value from before the rise.
    answer({counts(3, 0).after(400), counts(5, 0)});
    // The spy exists before the older refresh starts. Waiting for that request to arrive makes
    // sure it takes the first reply, the one delayed by 400 ms, and that the newer one gets the 5.
    QSignalSpy arrived(m_server.get(), &FixtureServer::requestReceived);
    auto older = m_counts->refresh();
    QVERIFY(arrived.wait(10000));
    auto newer = m_counts->refresh();
    awaitTask(std::move(newer));
    awaitTask(std::move(older));
    // The late 3 must be ignored. If it replaced the 5, the next answer of 5 would look like a
    // second rise of 2.
    QCOMPARE(m_counts->newOrders(), 5);
    QCOMPARE(m_sound->beeps(), 1);
    QCOMPARE(m_announced, QStringList{ordersOf2});

    // The rise already told is not told again.
    answer({counts(5, 0)});
    refresh();
    QCOMPARE(m_sound->beeps(), 1);
    QCOMPARE(m_announced.size(), 1);
}

void TestPanelCounts::answerAfterResetIsDropped()
{
    answer({counts(3, 0), counts(8, 8).after(300), counts(9, 0)});
    refresh();
    auto inFlight = m_counts->refresh();
    QSignalSpy arrived(m_server.get(), &FixtureServer::requestReceived);
    // The request may have arrived before the spy was made, and waiting for a signal already sent
    // would time out. The count includes the seeding request, so 2 means the second one is in.
    if (m_server->requestCount() < 2)
        QVERIFY(arrived.wait(10000));
    m_counts->reset();
    awaitTask(std::move(inFlight));
    // Signed out: the answer of the old session does not come back.
    QCOMPARE(m_counts->newOrders(), 0);
    QCOMPARE(m_counts->incomingTransfers(), 0);
    QVERIFY(!m_counts->seeded());
    refresh();
    QCOMPARE(m_counts->newOrders(), 9);
    QCOMPARE(m_sound->beeps(), 0);
}

void TestPanelCounts::countersTellOnlyChanges()
{
    QSignalSpy orders(m_counts.get(), &PanelCounts::newOrdersChanged);
    QSignalSpy transfers(m_counts.get(), &PanelCounts::incomingTransfersChanged);
    // Orders go 0, 2, 2, 2 and transfers 0, 0, 0, 1, so each signal fires once over three
    // refreshes. The reset then takes orders from 2 to 0, a second change, while resetting zeros
    // changes nothing.
    answer({counts(2, 0), counts(2, 0), counts(2, 1)});
    refresh();
    refresh();
    refresh();
    QCOMPARE(orders.size(), 1);
    QCOMPARE(transfers.size(), 1);
    m_counts->reset();
    QCOMPARE(orders.size(), 2);
    m_counts->reset();
    QCOMPARE(orders.size(), 2);
}

QTEST_GUILESS_MAIN(TestPanelCounts)
#include "test_panel_counts.moc"
