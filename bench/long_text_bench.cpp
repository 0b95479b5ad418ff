// Every page of the sidebar, for both roles of the demo data and both window
// sizes, over answers in which every text is 100,000 characters long, plain and
// inside objects of translations ("ar" and "en", as translated titles come): the
// event loop's longest stall while each page opens and settles, on its first
// open in a process that has opened nothing else (the page's own process: one
// for each page, size, role and kind of text, so that no shaping, layout or
// font cache of another page is warm), and as the median of three opens after
// it in that process; per page and overall, at most 200 ms each.
//
// The server's damaged answers are made once, by a walk of another panel in the
// parent process, and handed to each page's process in a file, so that what is
// measured is the panel's own work (the fixture server answers on the panel's
// thread). Offscreen. An argument such as 1280x800 measures only that size,
// "--texts plain" or "--texts translations" only that kind of text, "--processes
// N" runs N processes per page instead of 3 (the figure is their median); any
// other argument opens only the pages whose title holds it.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QDataStream>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryFile>

#include "answer_damage.h"
#include "bench_stats.h"
#include "screen_rig.h"
#include "section_walk.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double stallBoundMs = 200;
constexpr int settleLimitMs = 120000;
// Opens of each page after its first one, in its process, for the median.
constexpr int rounds = 3;

// The kinds of text the answers are lengthened to.
enum class Texts { plain, translations };
QString textsName(Texts texts) { return texts == Texts::plain ? u"plain"_s : u"translations"_s; }

// The answer lengthened as the kind of text asks.
void lengthen(FixtureReply &reply, Texts texts)
{
    test_support::answerDamage(u"every text 100,000 characters long"_s)->apply(reply);
    if (texts == Texts::translations)
        test_support::answerDamage(u"every text a translation object"_s)->apply(reply);
}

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
void lengthenAnswers(test_support::ScreenRig &rig, Texts texts, QHash<QByteArray, QByteArray> &made, int &madeNow)
{
    rig.fx.server.setAnswerFilter([&made, &madeNow, texts](const FixtureRequest &request, FixtureReply &reply) {
        if (request.path.startsWith(u"/api/panel/"_s))
            return;
        auto found = made.find(reply.body);
        if (found == made.end()) {
            FixtureReply changed = reply;
            lengthen(changed, texts);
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

// One page's process: opens the page `index` of the sidebar once and then
// `rounds` times more, and prints "first <ms> later <ms> made <n>".
int measureOne(QSize size, int roleIndex, Texts texts, int index, const QString &answersFile)
{
    QHash<QByteArray, QByteArray> made;
    QFile file(answersFile);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the answers' file cannot be read\n");
        return 1;
    }
    QDataStream in(&file);
    in >> made;
    const test_support::DemoRole role = test_support::demoRoles().value(roleIndex);
    test_support::ScreenRig rig;
    if (!startSignedIn(rig, size, role))
        return 1;
    int madeNow = 0;
    lengthenAnswers(rig, texts, made, madeNow);
    const auto pages = test_support::sidebarPages(*rig.auth->admin(), *rig.services);
    if (index < 0 || index >= pages.size())
        return 1;
    const bool marks = qEnvironmentVariableIntValue("KORVANE_BENCH_MARKS") != 0;
    test_support::StallMeter meter;
    std::vector<double> later;
    double first = 0;
    bool settled = true;
    for (int round = 0; round <= rounds; ++round) {
        meter.reset();
        // Opened from the event loop, as a click on the sidebar opens it.
        QTimer::singleShot(0, rig.root.get(), [&] { rig.open(pages[index].page()); });
        settled = settleInLoop(rig.root.get()) && settled;
        if (marks)
            std::fprintf(stderr, "  mark %s round %d: %.1f ms from %.6f\n", qPrintable(pages[index].title), round,
                         meter.longestMs(), meter.longestFromSeconds());
        if (round == 0)
            first = meter.longestMs();
        else
            later.push_back(meter.longestMs());
    }
    rig.open(new QWidget);
    settleInLoop(rig.root.get());
    std::printf("first %.3f later %.3f made %d settled %d\n", first, median(later), madeNow, settled ? 1 : 0);
    return 0;
}

struct Figures {
    double first = 0;
    double later = 0;
    int made = 0;
    bool settled = false;
    bool ok = false;
};

// Runs one page's process and reads its figures.
Figures runOne(QSize size, int roleIndex, Texts texts, int index, const QString &answersFile)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {u"--one"_s, u"%1x%2"_s.arg(size.width()).arg(size.height()), QString::number(roleIndex),
                   textsName(texts), QString::number(index), answersFile});
    Figures figures;
    if (!process.waitForFinished(settleLimitMs * 3) || process.exitCode() != 0)
        return figures;
    const QStringList words = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed().split(u' ');
    if (words.size() < 8 || words[0] != u"first"_s)
        return figures;
    figures.first = words[1].toDouble();
    figures.later = words[3].toDouble();
    figures.made = words[5].toInt();
    figures.settled = words[7] == u"1"_s;
    figures.ok = true;
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 6 && arguments[0] == u"--one"_s) {
        const QStringList sides = arguments[1].split(u'x');
        return measureOne(QSize(sides.value(0).toInt(), sides.value(1).toInt()), arguments[2].toInt(),
                          arguments[3] == u"translations"_s ? Texts::translations : Texts::plain, arguments[4].toInt(),
                          arguments[5]);
    }
    QList<QSize> sizes{QSize(1000, 640), QSize(1280, 800)};
    QList<Texts> kinds{Texts::plain, Texts::translations};
    // A first open is one sample: a moment's load elsewhere on the machine must
    // not stand for the page's own work, so each page is opened in three
    // processes of its own and their median is its figure.
    int processes = 3;
    QString only;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const QStringList sides = argument.split(u'x');
        if (argument == u"--texts"_s && i + 1 < arguments.size())
            kinds = {arguments[++i] == u"translations"_s ? Texts::translations : Texts::plain};
        else if (argument == u"--processes"_s && i + 1 < arguments.size())
            processes = std::max(1, arguments[++i].toInt());
        else if (sides.size() == 2 && sides[0].toInt() > 0 && sides[1].toInt() > 0)
            sizes = {QSize(sides[0].toInt(), sides[1].toInt())};
        else
            only = argument;
    }
    Worst firstOpen;
    Worst reopened;
    bool allSettled = true;
    bool allRan = true;
    const QList<test_support::DemoRole> roles = test_support::demoRoles();
    for (const Texts texts : kinds) {
        // The lengthened answers, kept over every size and role of this kind.
        QHash<QByteArray, QByteArray> made;
        for (const QSize size : sizes) {
            for (int roleIndex = 0; roleIndex < roles.size(); ++roleIndex) {
                const test_support::DemoRole &role = roles[roleIndex];
                const QString where =
                    u"%1×%2, %3, %4 texts"_s.arg(size.width()).arg(size.height()).arg(role.name, textsName(texts));
                QList<int> indexes;
                QStringList titles;
                {
                    // A walk of another panel makes the answers; its stalls are not counted.
                    test_support::ScreenRig warm;
                    if (!startSignedIn(warm, size, role))
                        return 1;
                    int madeNow = 0;
                    lengthenAnswers(warm, texts, made, madeNow);
                    const auto pages = test_support::sidebarPages(*warm.auth->admin(), *warm.services);
                    for (int i = 0; i < pages.size(); ++i) {
                        if (!pages[i].title.contains(only))
                            continue;
                        indexes << i;
                        titles << pages[i].title;
                        warm.open(pages[i].page());
                        settleInLoop(warm.root.get());
                    }
                    warm.open(new QWidget);
                    settleInLoop(warm.root.get());
                }
                QTemporaryFile answers;
                if (!answers.open()) {
                    std::fprintf(stderr, "no file for the answers\n");
                    return 1;
                }
                {
                    QDataStream out(&answers);
                    out << made;
                }
                answers.flush();
                std::printf("%s (%lld pages, each in %d process%s of its own):\n", qPrintable(where),
                            qlonglong(indexes.size()), processes, processes == 1 ? "" : "es");
                int madeWhileMeasured = 0;
                for (qsizetype i = 0; i < indexes.size(); ++i) {
                    std::vector<double> first;
                    std::vector<double> later;
                    for (int run = 0; run < processes; ++run) {
                        const Figures figures = runOne(size, roleIndex, texts, indexes[i], answers.fileName());
                        if (!figures.ok) {
                            allRan = false;
                            std::printf("  %-32s its process failed\n", qPrintable(titles[i]));
                            continue;
                        }
                        allSettled = allSettled && figures.settled;
                        madeWhileMeasured += figures.made;
                        first.push_back(figures.first);
                        later.push_back(figures.later);
                    }
                    if (first.empty())
                        continue;
                    const double firstMedian = median(first);
                    const double laterMedian = median(later);
                    std::printf("  %-32s first open %7.1f ms (worst %6.1f), later %7.1f ms%s\n", qPrintable(titles[i]),
                                firstMedian, *std::max_element(first.begin(), first.end()), laterMedian,
                                boundMark(std::max(firstMedian, laterMedian), stallBoundMs));
                    firstOpen.note(firstMedian, where + u", "_s + titles[i]);
                    reopened.note(laterMedian, where + u", "_s + titles[i]);
                }
                if (madeWhileMeasured > 0)
                    std::printf("  (%d answers were lengthened while measured: their pages' figures include the server's "
                                "work)\n",
                                madeWhileMeasured);
            }
        }
    }
    std::printf("longest stall on a first open (a process of its own): %.1f ms (%s), at most %.0f ms%s\n", firstOpen.ms,
                qPrintable(firstOpen.at), stallBoundMs, boundMark(firstOpen.ms, stallBoundMs));
    std::printf("longest stall overall (median of %d later opens): %.1f ms (%s), at most %.0f ms%s\n", rounds,
                reopened.ms, qPrintable(reopened.at), stallBoundMs, boundMark(reopened.ms, stallBoundMs));
    return allSettled && allRan ? 0 : 1;
}
