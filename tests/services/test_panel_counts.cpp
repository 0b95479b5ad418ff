#include <QtTest>

#include <QNetworkAccessManager>

#include "await_task.h"
#include "counting_system_sound.h"
#include "fixture_server.h"
#include "memory_token_store.h"
#include "services/api_client.h"
#include "services/panel_counts.h"

using namespace Qt::StringLiterals;
using test_support::awaitTask;

namespace {
FixtureReply counts(int orders, int transfers, int delayMs = 0)
{
    return FixtureReply::json(Json{{"new_orders", orders}, {"incoming_transfers", transfers}}).after(delayMs);
}
} // namespace

class TestPanelCounts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void announcesRises_data();
    void announcesRises();
    void firstRefreshAfterResetOnlySeeds();
    void withoutOnAnnounceOnlyBeeps();
    void readsCountMembers_data();
    void readsCountMembers();
    void failedRefreshChangesNothing_data();
    void failedRefreshChangesNothing();
    void overlappingRefreshesAnnounceOnce();
    void olderAnswerArrivingLastIsDropped();
    void resetDropsRefreshUnderWay();
    void countersAreToldOnlyOnChange();

private:
    void answer(FixtureReply reply) { m_server->route("GET", u"/api/panel/counts"_s).reply(std::move(reply)); }
    void seed(int orders, int transfers);

    std::unique_ptr<FixtureServer> m_server;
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
    m_counts.reset();
    m_sound.reset();
    m_api.reset();
    m_tokens.reset();
    m_network.reset();
    m_server.reset();
}

void TestPanelCounts::seed(int orders, int transfers)
{
    answer(counts(orders, transfers));
    awaitTask(m_counts->refresh());
    QVERIFY(m_counts->seeded());
    QCOMPARE(m_counts->newOrders(), orders);
    QCOMPARE(m_counts->incomingTransfers(), transfers);
    QCOMPARE(m_sound->beeps, 0);
    QVERIFY(m_announced.isEmpty());
}

void TestPanelCounts::announcesRises_data()
{
    QTest::addColumn<int>("ordersBefore");
    QTest::addColumn<int>("transfersBefore");
    QTest::addColumn<int>("ordersAfter");
    QTest::addColumn<int>("transfersAfter");
    QTest::addColumn<QStringList>("announced");   // each announcement is one beep
    QTest::newRow("both rise: one sound, two lines in order")
        << 3 << 0 << 5 << 1 << QStringList{u"وصلت 2 طلبية جديدة من المناديب\nوصل تحويل مخزون جديد"_s};
    QTest::newRow("orders fall: nothing") << 5 << 0 << 4 << 0 << QStringList{};
    QTest::newRow("unchanged: nothing") << 2 << 1 << 2 << 1 << QStringList{};
    QTest::newRow("transfers rise by two: one line")
        << 0 << 1 << 0 << 3 << QStringList{u"وصل تحويل مخزون جديد"_s};
    QTest::newRow("orders rise while transfers fall")
        << 1 << 4 << 2 << 0 << QStringList{u"وصلت 1 طلبية جديدة من المناديب"_s};
}

void TestPanelCounts::announcesRises()
{
    QFETCH(int, ordersBefore);
    QFETCH(int, transfersBefore);
    QFETCH(int, ordersAfter);
    QFETCH(int, transfersAfter);
    QFETCH(QStringList, announced);
    seed(ordersBefore, transfersBefore);

    answer(counts(ordersAfter, transfersAfter));
    awaitTask(m_counts->refresh());

    QCOMPARE(m_announced, announced);
    QCOMPARE(m_sound->beeps, announced.size());
    QCOMPARE(m_counts->newOrders(), ordersAfter);
    QCOMPARE(m_counts->incomingTransfers(), transfersAfter);
}

void TestPanelCounts::firstRefreshAfterResetOnlySeeds()
{
    seed(1, 1);
    m_counts->reset();
    QVERIFY(!m_counts->seeded());
    QCOMPARE(m_counts->newOrders(), 0);
    QCOMPARE(m_counts->incomingTransfers(), 0);

    answer(counts(9, 4));
    awaitTask(m_counts->refresh());
    QCOMPARE(m_sound->beeps, 0);
    QVERIFY(m_announced.isEmpty());
    QCOMPARE(m_counts->newOrders(), 9);
    QCOMPARE(m_counts->incomingTransfers(), 4);
    QVERIFY(m_counts->seeded());
}

void TestPanelCounts::withoutOnAnnounceOnlyBeeps()
{
    seed(0, 0);
    m_counts->setOnAnnounce({});
    answer(counts(2, 1));
    awaitTask(m_counts->refresh());
    QCOMPARE(m_sound->beeps, 1);
    QVERIFY(m_announced.isEmpty());
    QCOMPARE(m_counts->newOrders(), 2);
    QCOMPARE(m_counts->incomingTransfers(), 1);
}

void TestPanelCounts::readsCountMembers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("orders");
    QTest::addColumn<int>("transfers");
    QTest::newRow("whole numbers") << QByteArray(R"({"new_orders": 4, "incoming_transfers": 2})") << 4 << 2;
    QTest::newRow("missing members") << QByteArray("{}") << 0 << 0;
    QTest::newRow("null members") << QByteArray(R"({"new_orders": null, "incoming_transfers": null})") << 0 << 0;
    QTest::newRow("fractions cut toward zero")
        << QByteArray(R"({"new_orders": 2.9, "incoming_transfers": 1.0})") << 2 << 1;
    QTest::newRow("decimal text") << QByteArray(R"({"new_orders": "7", "incoming_transfers": " 3 "})") << 7 << 3;
    QTest::newRow("other text") << QByteArray(R"({"new_orders": "many", "incoming_transfers": "٣"})") << 0 << 0;
    QTest::newRow("negative counts as none")
        << QByteArray(R"({"new_orders": -3, "incoming_transfers": -0.5})") << 0 << 0;
    QTest::newRow("huge stops at the int range")
        << QByteArray(R"({"new_orders": 1e300, "incoming_transfers": 99999999999})") << INT_MAX << INT_MAX;
    QTest::newRow("objects, arrays and booleans")
        << QByteArray(R"({"new_orders": {"n": 1}, "incoming_transfers": [2]})") << 0 << 0;
    QTest::newRow("answer is a list") << QByteArray("[1, 2]") << 0 << 0;
    QTest::newRow("answer is not JSON") << QByteArray("<html>") << 0 << 0;
}

void TestPanelCounts::readsCountMembers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, orders);
    QFETCH(int, transfers);
    seed(1, 1);
    answer(FixtureReply::text(body, "application/json"));
    awaitTask(m_counts->refresh());
    QCOMPARE(m_counts->newOrders(), orders);
    QCOMPARE(m_counts->incomingTransfers(), transfers);
    QCOMPARE(m_server->requestsTo("GET", u"/api/panel/counts"_s).size(), 2);
}

void TestPanelCounts::failedRefreshChangesNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("server error") << u"500"_s;
    QTest::newRow("unauthorized") << u"401"_s;
    QTest::newRow("dropped connection") << u"drop"_s;
    QTest::newRow("server gone") << u"stopped"_s;
}

void TestPanelCounts::failedRefreshChangesNothing()
{
    QFETCH(QString, failure);
    seed(3, 2);
    if (failure == u"stopped")
        m_server->stop();
    else if (failure == u"drop")
        answer(FixtureReply::dropped());
    else
        answer(FixtureReply::json(Json{{"message", "x"}, {"new_orders", 9}}, failure.toInt()));

    awaitTask(m_counts->refresh());
    QCOMPARE(m_counts->newOrders(), 3);
    QCOMPARE(m_counts->incomingTransfers(), 2);
    QVERIFY(m_counts->seeded());
    QCOMPARE(m_sound->beeps, 0);
    QVERIFY(m_announced.isEmpty());
}

void TestPanelCounts::overlappingRefreshesAnnounceOnce()
{
    seed(3, 0);
    answer(counts(5, 1, 200));
    auto first = m_counts->refresh();
    auto second = m_counts->refresh();
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    answer(counts(5, 1));
    awaitTask(m_counts->refresh());

    QCOMPARE(m_sound->beeps, 1);
    QCOMPARE(m_announced, QStringList{u"وصلت 2 طلبية جديدة من المناديب\nوصل تحويل مخزون جديد"_s});
    QCOMPARE(m_counts->newOrders(), 5);
}

void TestPanelCounts::olderAnswerArrivingLastIsDropped()
{
    seed(3, 0);
    // The first request meets the server before the rise and answers late;
    // the second sees the rise and answers at once.
    m_server->route("GET", u"/api/panel/counts"_s).replies({counts(3, 0, 400), counts(5, 0)});
    QSignalSpy received(m_server.get(), &FixtureServer::requestReceived);
    auto older = m_counts->refresh();
    QVERIFY(received.wait());
    auto newer = m_counts->refresh();
    awaitTask(std::move(newer));
    QCOMPARE(m_counts->newOrders(), 5);
    awaitTask(std::move(older));
    QCOMPARE(m_counts->newOrders(), 5);

    awaitTask(m_counts->refresh());   // still 5: no second announcement of the same rise
    QCOMPARE(m_sound->beeps, 1);
    QCOMPARE(m_announced, QStringList{u"وصلت 2 طلبية جديدة من المناديب"_s});
}

void TestPanelCounts::resetDropsRefreshUnderWay()
{
    seed(3, 0);
    answer(counts(8, 2, 200));
    QSignalSpy received(m_server.get(), &FixtureServer::requestReceived);
    auto underWay = m_counts->refresh();
    QVERIFY(received.wait());
    m_counts->reset();
    awaitTask(std::move(underWay));

    QVERIFY(!m_counts->seeded());
    QCOMPARE(m_counts->newOrders(), 0);
    QCOMPARE(m_counts->incomingTransfers(), 0);
    QCOMPARE(m_sound->beeps, 0);
}

void TestPanelCounts::countersAreToldOnlyOnChange()
{
    QSignalSpy orders(m_counts.get(), &PanelCounts::newOrdersChanged);
    QSignalSpy transfers(m_counts.get(), &PanelCounts::incomingTransfersChanged);
    answer(counts(2, 0));
    awaitTask(m_counts->refresh());
    awaitTask(m_counts->refresh());
    QCOMPARE(orders.size(), 1);
    QCOMPARE(transfers.size(), 0);
    m_counts->reset();
    QCOMPARE(orders.size(), 2);
    QCOMPARE(transfers.size(), 0);
}

QTEST_MAIN(TestPanelCounts)
#include "test_panel_counts.moc"
