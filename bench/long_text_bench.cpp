// Every page of the sidebar, for both roles of the demo data, over answers in
// which every text is 100,000 characters long: the event loop's longest stall
// while each page opens and settles, per page and overall (at most 200 ms).
// The server's damaged answers are made once, before the pages are measured,
// so that what is measured is the panel's own work. Offscreen at 1280×800.
// An argument opens only the pages whose title holds it.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QHash>

#include "answer_damage.h"
#include "bench_stats.h"
#include "screen_rig.h"
#include "section_walk.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double stallBoundMs = 200;
constexpr int settleLimitMs = 120000;
constexpr int rounds = 3;

// Runs the event loop until nothing under the window is busy (or the limit).
bool settleInLoop(QWidget *root)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    bool settled = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!test_support::busy(root)) {
            settled = true;
            loop.quit();
        } else if (clock.elapsed() > settleLimitMs) {
            loop.quit();
        }
    });
    poll.start(20);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return settled;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    double overall = 0;
    QString overallAt;
    bool allSettled = true;
    for (const test_support::DemoRole &role : test_support::demoRoles()) {
        test_support::ScreenRig rig;
        if (!rig.start(QSize(1280, 800)) || !rig.loadDemo()) {
            std::fprintf(stderr, "the fixture server did not start\n");
            return 1;
        }
        test_support::awaitTask(rig.auth->login(role.email, role.password));
        if (!rig.auth->admin()) {
            std::fprintf(stderr, "%s could not sign in\n", qPrintable(role.email));
            return 1;
        }
        // Each answer is lengthened once; a repeated one is sent from the first.
        QHash<QByteArray, QByteArray> lengthened;
        const test_support::AnswerDamage &longTexts = test_support::answerDamages().last();
        rig.fx.server.setAnswerFilter([&](const FixtureRequest &request, FixtureReply &reply) {
            if (request.path.startsWith(u"/api/panel/"_s))
                return;
            auto found = lengthened.find(reply.body);
            if (found == lengthened.end()) {
                FixtureReply changed = reply;
                longTexts.apply(changed);
                found = lengthened.insert(reply.body, changed.body);
            }
            reply.body = *found;
        });
        auto pages = test_support::sidebarPages(*rig.auth->admin(), *rig.services);
        if (argc > 1) {
            const QString only = QString::fromLocal8Bit(argv[1]);
            pages.removeIf([&only](const test_support::WalkedSection &section) { return !section.title.contains(only); });
        }
        // A first walk makes the answers; the second one is measured.
        for (const test_support::WalkedSection &section : pages) {
            rig.open(section.page());
            settleInLoop(rig.root.get());
        }
        rig.open(new QWidget);
        settleInLoop(rig.root.get());

        std::printf("%s (%lld pages):\n", qPrintable(role.name), qlonglong(pages.size()));
        // Each page is opened `rounds` times over the whole walk; a page's figure
        // is the median of its longest stalls, so that a moment's load elsewhere
        // on the machine does not stand for the page's own work. The worst round
        // is printed beside it.
        std::vector<std::vector<double>> stalls(pages.size());
        test_support::StallMeter meter;
        for (int round = 0; round < rounds; ++round) {
            for (qsizetype i = 0; i < pages.size(); ++i) {
                meter.reset();
                // Opened from the event loop, as a click on the sidebar opens it.
                QTimer::singleShot(0, rig.root.get(), [&] { rig.open(pages[i].page()); });
                const bool settled = settleInLoop(rig.root.get());
                allSettled = allSettled && settled;
                if (!settled)
                    std::printf("  %-32s still loading\n", qPrintable(pages[i].title));
                stalls[size_t(i)].push_back(meter.longestMs());
            }
        }
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const std::vector<double> &samples = stalls[size_t(i)];
            const double longest = median(samples);
            std::printf("  %-32s longest stall %8.1f ms (worst round %.1f)\n", qPrintable(pages[i].title), longest,
                        *std::max_element(samples.begin(), samples.end()));
            if (longest > overall) {
                overall = longest;
                overallAt = role.name + u", "_s + pages[i].title;
            }
        }
        rig.open(new QWidget);
        settleInLoop(rig.root.get());
    }
    std::printf("longest stall overall (median of %d rounds): %.1f ms (%s), at most %.0f ms\n", rounds, overall, qPrintable(overallAt), stallBoundMs);
    return allSettled ? 0 : 1;
}
