// Start-up of the panel against a bare Qt Widgets program, in the same run:
// the time from starting the process to the first painted frame of the sign-in
// screen, as the median of alternating runs, and their ratio (target: at most
// 1.5), with the median of each round's own ratio beside it: on a machine whose
// speed drifts, a round's two runs are the closest pair. The target holds for
// the usual start, which finds the local database that an earlier start
// created; the very first start, which creates it, is measured and printed
// beside it, and so is a usual start whose local database has grown to 50 MB
// (its check of every page runs beside start-up). Then the resident memory after signing in
// with the dashboard shown, before any invoice is read (target: at most 150 MB).
//
//   startup_bench                  runs the comparison and the memory figure
//   startup_bench --panel [FOLDER] (child) the panel up to its sign-in screen,
//                                  on FOLDER as its support folder (default: a
//                                  new empty one)
//   startup_bench --memory         (child) the panel signed in on the dashboard
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "await_task.h"
#include "fixture_server.h"
#include "services/sqlite_local_store.h"
#include "root/main.h"
#include "memory_user_data_protector.h"
#include "platform/app_assets.h"
#include "test_paths.h"
#include "bench_stats.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int rounds = 41;

// Reacts to the first paint of a widget by its object name.
class PaintWatch : public QObject {
public:
    PaintWatch(QString name, std::function<void(QWidget *)> onPaint) : m_name(std::move(name)), m_onPaint(std::move(onPaint)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == m_name && m_onPaint) {
            auto callback = std::move(m_onPaint);
            m_onPaint = nullptr;
            callback(static_cast<QWidget *>(watched));
        }
        return false;
    }

private:
    QString m_name;
    std::function<void(QWidget *)> m_onPaint;
};

qint64 residentKb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

int panelChild(int argc, char *argv[], bool signIn)
{
    // As the host's main does.
    app_assets::startWarmUp();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(u"com.pelmor"_s);
    QApplication::setApplicationName(u"korvane_panel"_s);
    const QString given = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTemporaryDir fresh;
    MemoryUserDataProtector protector;
    FixtureServer server;
    StartupSettings settings;
    settings.folder = given.isEmpty() ? fresh.path() : given;
    settings.protector = &protector;
    if (signIn) {
        QString error;
        if (!server.loadFixtures(QString::fromUtf8(test_paths::fixturesDir) + u"/demo"_s, &error) || !server.start()) {
            std::fprintf(stderr, "fixture server: %s\n", qPrintable(error));
            return 2;
        }
        settings.serverUrl = server.url();
    } else {
        // Nobody listens there: the sign-in screen does not wait for a server.
        settings.serverUrl = u"http://127.0.0.1:9"_s;
    }

    PaintWatch dashboard(u"kpiGrid"_s, [](QWidget *) {
        std::printf("rss %lld\n", residentKb());
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QApplication::quit);
    });
    PaintWatch login(u"loginScreen"_s, [signIn, &server](QWidget *screen) {
        if (!signIn) {
            std::puts("painted");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QApplication::quit);
            return;
        }
        QTimer::singleShot(0, screen, [screen, &server] {
            screen->findChild<QLineEdit *>(u"login-email"_s)->setText(server.adminEmail());
            screen->findChild<QLineEdit *>(u"login-password"_s)->setText(server.adminPassword());
            screen->findChild<QPushButton *>(u"login-submit"_s)->click();
        });
    });
    app.installEventFilter(&login);
    app.installEventFilter(&dashboard);
    return app_main::run(settings);
}

// The bare label again, but in this program: what loading the panel's libraries
// costs by itself, apart from the panel's own start-up.
int labelChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(u"كورفان — لوحة الإدارة"_s);
    label.resize(1280, 720);
    PaintWatch watch(u"bareLabel"_s, [](QWidget *) {
        std::puts("painted");
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QApplication::quit);
    });
    label.setObjectName(u"bareLabel"_s);
    app.installEventFilter(&watch);
    label.show();
    return QApplication::exec();
}

// A local database of about 50 MB, most of it the page cache, as a panel
// that has been used offline for long leaves it.
bool fillLargeDatabase(const QString &folder)
{
    const QString path = QDir(folder).filePath(u"panel.db"_s);
    {
        const auto store = SqliteLocalStore::open(path);
        const QString body(20000, u'x');
        for (int i = 0; QFileInfo(path).size() + QFileInfo(path + u"-wal"_s).size() < 50'000'000; ++i) {
            if (i > 10000)
                return false;
            test_support::awaitTask(store->writeCache(u"GET /admin/page?n=%1"_s.arg(i), body, QDateTime::currentDateTime()));
        }
    }
    return QFileInfo(path).size() >= 45'000'000;
}

// The children draw off screen unless a display is asked for.
QProcessEnvironment childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(u"QT_QPA_PLATFORM"_s))
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return environment;
}

// Milliseconds from starting the program to its "painted" line.
double timeToPaint(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(childEnvironment());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    while (process.waitForReadyRead(30000)) {
        if (process.readAll().contains("painted")) {
            const double elapsed = clock.nsecsElapsed() / 1e6;
            process.waitForFinished(30000);
            return elapsed;
        }
    }
    process.kill();
    process.waitForFinished();
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--panel")
        return panelChild(argc, argv, false);
    if (mode == "--memory")
        return panelChild(argc, argv, true);
    if (mode == "--label")
        return labelChild(argc, argv);

    QCoreApplication app(argc, argv);
    SqliteLocalStore::preloadDriver();
    const QString self = QCoreApplication::applicationFilePath();
    const QString bare = QDir(QCoreApplication::applicationDirPath()).filePath(u"bare_label"_s);
    // The support folder of the usual start: created by a start outside the
    // timed rounds, then found by every start after it.
    QTemporaryDir support;
    if (!support.isValid() || timeToPaint(self, {u"--panel"_s, support.path()}) < 0) {
        std::fprintf(stderr, "the preparing run did not paint\n");
        return 1;
    }
    QTemporaryDir large;
    if (!large.isValid() || !fillLargeDatabase(large.path()) || timeToPaint(self, {u"--panel"_s, large.path()}) < 0) {
        std::fprintf(stderr, "the 50 MB database could not be made\n");
        return 1;
    }
    std::vector<double> panelTimes, firstTimes, bareTimes, loadedTimes, largeTimes;
    for (int i = 0; i < rounds; ++i) {
        const double b = timeToPaint(bare, {});
        const double p = timeToPaint(self, {u"--panel"_s, support.path()});
        const double f = timeToPaint(self, {u"--panel"_s});
        const double l = timeToPaint(self, {u"--label"_s});
        const double g = timeToPaint(self, {u"--panel"_s, large.path()});
        if (b < 0 || p < 0 || f < 0 || l < 0 || g < 0) {
            std::fprintf(stderr, "a run did not paint\n");
            return 1;
        }
        bareTimes.push_back(b);
        panelTimes.push_back(p);
        firstTimes.push_back(f);
        loadedTimes.push_back(l);
        largeTimes.push_back(g);
    }
    const double panel = median(panelTimes), first = median(firstTimes), floor = median(bareTimes),
                 loaded = median(loadedTimes);
    std::vector<double> pairRatios;
    for (std::size_t i = 0; i < panelTimes.size(); ++i)
        pairRatios.push_back(panelTimes[i] / bareTimes[i]);
    std::printf("first frame of the sign-in screen: median %.1f ms; bare label: median %.1f ms; ratio %.2f (target <= 1.5)%s\n",
                panel, floor, panel / floor, boundMark(panel / floor, 1.5));
    std::printf("  the same rounds' own ratios: median %.2f\n", median(pairRatios));
    std::printf("  the very first start (creates the local database): median %.1f ms; ratio %.2f\n", first,
                first / floor);
    std::printf("  of which loading the panel's libraries (a bare label in this program): median %.1f ms\n", loaded);
    const double largeStart = median(largeTimes);
    std::printf("  a usual start with a 50 MB local database: median %.1f ms; ratio %.2f (target <= 1.5)%s\n", largeStart,
                largeStart / floor, boundMark(largeStart / floor, 1.5));

    QProcess memory;
    memory.setProcessEnvironment(childEnvironment());
    memory.start(self, {u"--memory"_s});
    memory.waitForFinished(120000);
    const QByteArray out = memory.readAllStandardOutput();
    const int at = out.indexOf("rss ");
    if (at < 0) {
        std::fprintf(stderr, "the signed-in run did not report: %s\n", memory.readAllStandardError().constData());
        return 1;
    }
    const double mb = out.mid(at + 4).trimmed().split('\n').first().toDouble() / 1024.0;
    std::printf("resident memory signed in on the dashboard: %.1f MB (target <= 150)%s\n", mb, boundMark(mb, 150));
    return 0;
}
