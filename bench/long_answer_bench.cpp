// One 40 MB list answer fetched through ApiClient::get, from a fixture server
// on a thread of its own so that its writing is not counted: the event loop's
// longest stall on the main thread while the answer arrives, is decoded and is
// parsed, and the wall time of the whole request. Prints medians of 5 rounds.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QThread>

#include "await_task.h"
#include "fixture_server.h"
#include "memory_token_store.h"
#include "section_walk.h"
#include "services/api_client.h"
#include "bench_stats.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype answerBytes = 40ll * 1000 * 1000;
constexpr int rounds = 5;
// The longest the window may go without drawing while a long answer comes.
constexpr double stallBoundMs = 200;

QByteArray longAnswer(qsizetype *rows)
{
    QByteArray body = R"({"data":[)";
    body.reserve(answerBytes + 1024);
    qsizetype count = 0;
    while (body.size() < answerBytes) {
        if (count)
            body += ',';
        body += QStringLiteral(R"({"id":%1,"name":"صنف تجريبي رقم %1 للقياس","sku":"SKU-%1-AX","price":%2,)"
                               R"("category":{"id":%3,"title":{"ar":"مشروبات","en":"Drinks"}},)"
                               R"("created_at":"2024-03-01T10:15:00.000000Z","notes":"ملاحظة قصيرة عن الصنف %1"})")
                    .arg(count)
                    .arg(12.5 + double(count % 100), 0, 'f', 2)
                    .arg(count % 40)
                    .toUtf8();
        ++count;
    }
    body += R"(],"total":)" + QByteArray::number(count) + '}';
    *rows = count;
    return body;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qsizetype rows = 0;
    const QByteArray body = longAnswer(&rows);

    QThread serverThread;
    auto *server = new FixtureServer;
    server->route("GET", u"/admin/long"_s).reply(FixtureReply::text(body, "application/json"));
    server->moveToThread(&serverThread);
    serverThread.start();
    bool started = false;
    QMetaObject::invokeMethod(server, [&] { started = server->start(); }, Qt::BlockingQueuedConnection);
    if (!started) {
        std::fprintf(stderr, "the fixture server did not start\n");
        return 1;
    }
    QString token;
    QMetaObject::invokeMethod(server, [&] { token = server->issueToken(); }, Qt::BlockingQueuedConnection);

    QNetworkAccessManager network;
    MemoryTokenStore tokens(token);
    ApiClient api(network, tokens, server->url());
    std::vector<double> stalls, walls;
    bool whole = true;
    for (int round = 0; round < rounds; ++round) {
        test_support::StallMeter meter;
        QElapsedTimer clock;
        clock.start();
        meter.reset();
        const Json answer = test_support::awaitTask(api.get(u"/admin/long"_s));
        walls.push_back(double(clock.nsecsElapsed()) / 1e6);
        stalls.push_back(meter.longestMs());
        whole = whole && answer.value("total", qsizetype(0)) == rows && answer.at("data").size() == std::size_t(rows);
    }
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();

    std::printf("answer: %.1f MB, %lld rows, %d rounds\n", double(body.size()) / 1e6, qlonglong(rows), rounds);
    std::printf("main thread's longest stall: median %.1f ms, worst %.1f ms (bound %.0f)%s\n", median(stalls),
                *std::max_element(stalls.begin(), stalls.end()), stallBoundMs, boundMark(median(stalls), stallBoundMs));
    std::printf("request to parsed answer: median %.1f ms\n", median(walls));
    return whole ? 0 : 1;
}
