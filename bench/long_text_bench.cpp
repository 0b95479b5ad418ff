// Every page of the sidebar, for both roles of the demo data and both window
// sizes, over answers in which every text is 100,000 characters long: the event
// loop's longest stall while each page opens and settles, on its first open in a
// fresh panel (the median of three panels) and as the median of the opens after
// it, per page and overall (at most 200 ms each). The server's damaged answers are made once, by a walk of
// another panel before the measured one starts, so that what is measured is the
// panel's own work (the fixture server answers on the panel's thread); what that
// walk laid out is forgotten before the measured panel starts.
// Offscreen. An argument such as 1280x800 measures only that size; any other
// opens only the pages whose title holds it.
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
// Fresh panels in which each page's first open is measured, for the median.
constexpr int panels = 3;
// Opens of each page after its first one, for the median.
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

struct Worst {
    double ms = 0;
    QString at;
    void note(double measured, const QString &where)
    {
        if (measured > ms) {
            ms = measured;
            at = where;
        }
    }
};

// Answers the routes' replies with every text lengthened, each distinct reply
// lengthened once and kept in `made`; counts in `madeNow` the ones made here.
void lengthenAnswers(test_support::ScreenRig &rig, QHash<QByteArray, QByteArray> &made, int &madeNow)
{
    const test_support::AnswerDamage &longTexts = test_support::answerDamages().last();
    rig.fx.server.setAnswerFilter([&made, &madeNow, &longTexts](const FixtureRequest &request, FixtureReply &reply) {
        if (request.path.startsWith(u"/api/panel/"_s))
            return;
        auto found = made.find(reply.body);
        if (found == made.end()) {
            FixtureReply changed = reply;
            longTexts.apply(changed);
            found = made.insert(reply.body, changed.body);
            ++madeNow;
        }
        reply.body = *found;
    });
}

bool startSignedIn(test_support::ScreenRig &rig, QSize size, const test_support::DemoRole &role)
{
    if (!rig.start(size) || !rig.loadDemo()) {
        std::fprintf(stderr, "the fixture server did not start\n");
        return false;
    }
    test_support::awaitTask(rig.auth->login(role.email, role.password));
    if (!rig.auth->admin()) {
        std::fprintf(stderr, "%s could not sign in\n", qPrintable(role.email));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QList<QSize> sizes{QSize(1000, 640), QSize(1280, 800)};
    QString only;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const QStringList sides = argument.split(u'x');
        if (sides.size() == 2 && sides[0].toInt() > 0 && sides[1].toInt() > 0)
            sizes = {QSize(sides[0].toInt(), sides[1].toInt())};
        else
            only = argument;
    }
    // KORVANE_BENCH_MARKS=1 prints when each longest stall began, for perf's --time.
    const bool marks = qEnvironmentVariableIntValue("KORVANE_BENCH_MARKS") != 0;
    Worst firstOpen;
    Worst reopened;
    bool allSettled = true;
    // The lengthened answers, kept over every panel of the run.
    QHash<QByteArray, QByteArray> made;
    for (const QSize size : sizes) {
        for (const test_support::DemoRole &role : test_support::demoRoles()) {
            const QString where = u"%1×%2, %3"_s.arg(size.width()).arg(size.height()).arg(role.name);
            int madeNow = 0;
            {
                // A walk of another panel makes the answers; its stalls are not counted.
                test_support::ScreenRig warm;
                if (!startSignedIn(warm, size, role))
                    return 1;
                lengthenAnswers(warm, made, madeNow);
                for (const test_support::WalkedSection &section : test_support::sidebarPages(*warm.auth->admin(), *warm.services)) {
                    if (!section.title.contains(only))
                        continue;
                    warm.open(section.page());
                    settleInLoop(warm.root.get());
                }
                warm.open(new QWidget);
                settleInLoop(warm.root.get());
            }

            // Each page's first open is measured in `panels` fresh panels, one
            // after the other, and its figure is their median; the first panel
            // then opens every page `rounds` times more over the whole walk, whose
            // median is the second figure. A first open is one sample: a moment's
            // load elsewhere on the machine must not stand for the page's own work.
            std::vector<std::vector<double>> first;
            std::vector<std::vector<double>> later;
            QStringList titles;
            madeNow = 0;
            for (int panel = 0; panel < panels; ++panel) {
                // What the walk and the panels before shaped is forgotten as on a
                // change of fonts (the labels' kept layouts follow the font
                // database), so that the first opens shape their texts as a new
                // panel's do.
                emit qApp->fontDatabaseChanged();
                test_support::ScreenRig rig;
                if (!startSignedIn(rig, size, role))
                    return 1;
                lengthenAnswers(rig, made, madeNow);
                auto pages = test_support::sidebarPages(*rig.auth->admin(), *rig.services);
                pages.removeIf(
                    [&only](const test_support::WalkedSection &section) { return !section.title.contains(only); });
                if (panel == 0) {
                    std::printf("%s (%lld pages):\n", qPrintable(where), qlonglong(pages.size()));
                    first.resize(size_t(pages.size()));
                    later.resize(size_t(pages.size()));
                    for (const test_support::WalkedSection &page : pages)
                        titles << page.title;
                }
                test_support::StallMeter meter;
                for (int round = 0; round <= (panel == 0 ? rounds : 0); ++round) {
                    for (qsizetype i = 0; i < pages.size() && i < titles.size(); ++i) {
                        meter.reset();
                        // Opened from the event loop, as a click on the sidebar opens it.
                        QTimer::singleShot(0, rig.root.get(), [&] { rig.open(pages[i].page()); });
                        const bool settled = settleInLoop(rig.root.get());
                        allSettled = allSettled && settled;
                        if (!settled)
                            std::printf("  %-32s still loading\n", qPrintable(pages[i].title));
                        if (marks)
                            std::printf("  mark %s panel %d round %d: %.1f ms from %.6f\n", qPrintable(pages[i].title),
                                        panel, round, meter.longestMs(), meter.longestFromSeconds());
                        (round == 0 ? first : later)[size_t(i)].push_back(meter.longestMs());
                    }
                }
                rig.open(new QWidget);
                settleInLoop(rig.root.get());
            }
            for (qsizetype i = 0; i < titles.size(); ++i) {
                const std::vector<double> &opened = first[size_t(i)];
                const std::vector<double> &samples = later[size_t(i)];
                std::printf("  %-32s first open %7.1f ms (worst %6.1f), later %7.1f ms (worst %.1f)\n",
                            qPrintable(titles[i]), median(opened), *std::max_element(opened.begin(), opened.end()),
                            median(samples), *std::max_element(samples.begin(), samples.end()));
                firstOpen.note(median(opened), where + u", "_s + titles[i]);
                reopened.note(median(samples), where + u", "_s + titles[i]);
            }
            if (madeNow > 0)
                std::printf("  (%d answers were lengthened while measured: their pages' figures include the server's work)\n", madeNow);
        }
    }
    std::printf("longest stall on a first open (median of %d fresh panels): %.1f ms (%s), at most %.0f ms\n", panels,
                firstOpen.ms, qPrintable(firstOpen.at), stallBoundMs);
    std::printf("longest stall overall (median of %d later opens): %.1f ms (%s), at most %.0f ms\n", rounds, reopened.ms,
                qPrintable(reopened.at), stallBoundMs);
    return allSettled ? 0 : 1;
}
