// Parses a 2 MB list answer into Json and reads it with Paged::from, against
// QJsonDocument::fromJson on the same bytes in the same run. Prints medians.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QString>

#include "models/json_parse.h"
#include "models/paged.h"
#include "bench_stats.h"

namespace {

constexpr int rowCount = 5000;
// An odd count, so the median is a true middle: 15 samples on either side of it.
constexpr int rounds = 31;

QByteArray listAnswer()
{
    QByteArray rows;
    for (int i = 0; i < rowCount; ++i) {
        if (i) rows += ',';
        // Each arg() fills every place of its number, so the id recurs in the name, SKU, barcode
        // and notes. Row 29 gets price 41.50, cost 38.75 and day 02 (1 + 29 % 28). Every third
        // row, from row 0, writes is_active as 1 instead of true, so the column mixes two types.
        rows += QStringLiteral(
                    R"({"id":%1,"name":"صنف تجريبي رقم %1 للقياس","sku":"SKU-%1-AX","barcode":"62810000%1",)"
                    R"("price":%2,"cost":%3,"qty":%4,"is_active":%5,"category":{"id":%6,"title":{"ar":"مشروبات","en":"Drinks"}},)"
                    R"("unit":"علبة","created_at":"2024-03-%7T10:15:00.000000Z","updated_at":"2024-04-%7T08:00:00.000000Z",)"
                    R"("warehouse_id":%8,"notes":"ملاحظة قصيرة عن الصنف %1 تظهر في القائمة","min_qty":%9})")
                    .arg(i)
                    .arg(12.5 + i % 100, 0, 'f', 2)
                    .arg(9.75 + i % 50, 0, 'f', 2)
                    .arg(i % 300)
                    .arg(i % 3 ? QStringLiteral("true") : QStringLiteral("1"))
                    .arg(i % 40)
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i % 7)
                    .arg(i % 20)
                    .toUtf8();
    }
    return R"({"data":[)" + rows + R"(],"current_page":1,"last_page":1,"total":)" + QByteArray::number(rowCount) + "}";
}

}

int main()
{
    const QByteArray answer = listAnswer();
    std::vector<double> ours, qt;
    qsizetype keptRows = 0;
    for (int round = 0; round < rounds; ++round) {
        // The two parsers take turns within a round, so a slow moment on the machine tends to
        // weigh on both. Their results live until the round ends, so freeing them is in neither
        // time.
        QElapsedTimer timer;
        timer.start();
        auto parsed = json_parse::parse(answer);
        // Passed on as an rvalue, since the parsed value is not needed again.
        const Paged page = Paged::from(std::move(parsed).value());
        ours.push_back(timer.nsecsElapsed() / 1e6);
        keptRows = page.rows.size();

        // This side only parses, while the other also reads the rows into a page.
        timer.start();
        const QJsonDocument document = QJsonDocument::fromJson(answer);
        qt.push_back(timer.nsecsElapsed() / 1e6);
        if (document.isNull()) return 1;
    }
    // Checks the last round's page, so that a parse that lost rows does not give a figure.
    if (keptRows != rowCount) return 1;
    const double oursMs = median(ours), qtMs = median(qt);
    std::printf("answer: %.2f MB, %d rows of 15 members, %d rounds\n", answer.size() / 1e6, rowCount, rounds);
    std::printf("parse + Paged::from: median %.2f ms\n", oursMs);
    std::printf("QJsonDocument::fromJson: median %.2f ms\n", qtMs);
    // Above 1 means slower than Qt: 30 ms against 20 ms prints 1.50. It has no bound and does not
    // change the exit code.
    std::printf("ratio: %.2f\n", oursMs / qtMs);
    return 0;
}
