// Reading benchmark: a one-page A4 invoice scan at 200 dpi read by the panel's
// reader (web engine, Tesseract.js) against Debian's tesseract command on the
// same image, in the same run; then the memory of the process tree over thirty
// readings.
//
//   build/bench/ocr_bench [readings]
//
// Prints the figures and exits non-zero when a bound is missed: the second
// reading at most 2.5 times the command's time, the first (page loading
// included) at most 2 s more than the second, and no leak.
//
// Memory is judged by its trend over many readings, not by two: the engine
// fills its caches and code space over the first ten or so, and its collector
// frees garbage when it chooses (the page's and, above all, its recognition
// workers'), so the tree rises and falls by tens of MiB with nothing held.
// After every reading the bench also asks the page for its live JavaScript heap
// once a full collection has run (the engine is started with --expose-gc), and
// splits the tree's anonymous memory (what stays resident on a machine short of
// memory, where the pages of shared libraries come and go) into this process
// (the reader, the bridge, the loopback server, the engine's browser side) and
// the engine's processes. A leak is a steady rise of what is live: the slope of
// the straight line fitted through the last two thirds of the readings, for
// this process, for the page's heap after the collection and for the engine's
// processes after it.
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <unistd.h>

#include "await_task.h"
#include "invoice_fixture.h"
#include "platform/app_assets.h"
#include "platform/reading_page.h"
#include "platform/web_reading_module.h"
#include "services/invoice_reader.h"
#include "services/ocr_asset_server.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double mib = 1024.0 * 1024.0;

// The memory of this process and every process below it (the web engine's
// zygotes, its renderer and utility processes), in MiB. Resident memory is what
// a user sees, but a machine short of memory drops the pages of shared
// libraries and takes them in again, so leaks are judged by anonymous memory,
// which stays resident (and is not counted twice, as shared memory is).
struct Footprint {
    double resident = 0;   // all of the tree
    double host = 0;       // anonymous, this process: the reader, the bridge, the loopback server, the engine's browser side
    double engine = 0;     // anonymous, the engine's processes: the page and its workers, the zygotes
};

Footprint treeFootprint()
{
    struct Process {
        qint64 parent = 0;
        double resident = 0;
        double anonymous = 0;
    };
    QHash<qint64, Process> processes;
    QHash<qint64, QList<qint64>> children;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile status(u"/proc/%1/status"_s.arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        Process process;
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2)
                continue;
            const double value = fields[1].toDouble() / 1024.0;   // the figures are in kB
            if (fields[0] == "PPid:")
                process.parent = fields[1].toLongLong();
            else if (fields[0] == "VmRSS:")
                process.resident = value;
            else if (fields[0] == "RssAnon:")
                process.anonymous = value;
        }
        processes.insert(pid, process);
        children[process.parent].append(pid);
    }
    Footprint footprint;
    const qint64 self = getpid();
    QList<qint64> queue{self};
    while (!queue.isEmpty()) {
        const qint64 pid = queue.takeFirst();
        const Process process = processes.value(pid);
        footprint.resident += process.resident;
        (pid == self ? footprint.host : footprint.engine) += process.anonymous;
        queue += children.value(pid);
    }
    return footprint;
}

// The slope of the straight line that fits the values from index `from` on
// best, in units a reading.
double slope(const QList<double> &values, qsizetype from)
{
    const qsizetype n = values.size() - from;
    if (n < 2)
        return 0;
    double meanX = 0;
    double meanY = 0;
    for (qsizetype i = from; i < values.size(); ++i) {
        meanX += double(i);
        meanY += values[i];
    }
    meanX /= double(n);
    meanY /= double(n);
    double covariance = 0;
    double variance = 0;
    for (qsizetype i = from; i < values.size(); ++i) {
        covariance += (double(i) - meanX) * (values[i] - meanY);
        variance += (double(i) - meanX) * (double(i) - meanX);
    }
    return covariance / variance;
}

double seconds(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

// The best of three runs of Debian's command on the image.
double commandSeconds(const QString &image)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QProcess tesseract;
        QElapsedTimer clock;
        clock.start();
        tesseract.start(u"tesseract"_s, {image, u"stdout"_s, u"-l"_s, u"ara+eng"_s, u"--psm"_s, u"3"_s});
        if (!tesseract.waitForFinished(300000) || tesseract.exitCode() != 0) {
            std::fprintf(stderr, "tesseract command failed: %s\n", tesseract.readAllStandardError().constData());
            return -1;
        }
        best = std::min(best, seconds(clock));
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web engine refuses its sandbox as root; a benchmark run as root drops it.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // A full collection on request, and the heap's size to the byte rather than
    // in the coarse steps a page is otherwise told.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            flags + (flags.isEmpty() ? "" : " ") + "--js-flags=--expose-gc --enable-precise-memory-info");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const int readings = std::max(8, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30);

    if (!app_assets::registerFonts()) {
        std::fprintf(stderr, "the bundled fonts are missing: build the assets first\n");
        return 2;
    }
    if (QStandardPaths::findExecutable(u"tesseract"_s).isEmpty()) {
        std::fprintf(stderr, "Debian's tesseract command is missing (tesseract-ocr)\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString image = dir.filePath(u"invoice-a4-200dpi.png"_s);
    {
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || file.write(invoice_fixture::png(200)) <= 0) {
            std::fprintf(stderr, "cannot write the scan\n");
            return 2;
        }
    }

    const double command = commandSeconds(image);
    if (command < 0)
        return 2;

    OcrAssetServer server;
    platform::ReadingPage *page = nullptr;
    WebviewInvoiceReader reader(server, [&page] {
        QString reason;
        std::unique_ptr<platform::ReadingPage> created = platform::createWebEngineReadingPage(&reason);
        if (!created)
            throw InvoiceReadException(u"the reading engine did not load: "_s + reason);
        page = created.get();
        return created;
    });
    // The page's JavaScript heap in MiB as the page reports it, after a full
    // collection when asked (its workers' heaps are their own); -1 when the
    // engine does not tell.
    const auto pageHeap = [&reader, &page](bool collect) -> double {
        if (!page)
            return -1;
        double used = -1;
        bool answered = false;
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        const auto subscription = QObject::connect(&reader, &WebviewInvoiceReader::messages, &loop, [&](const Json &message) {
            if (message.value("type", std::string()) == "bench-heap") {
                used = message.value("used", -1.0);
                answered = true;
                loop.quit();
            }
        });
        const QString script = QString::fromLatin1(collect ? "if (typeof gc === 'function') gc();\n" : "")
                               + u"window.chrome.webview.postMessage({type: 'bench-heap', "
                                 "used: performance.memory ? performance.memory.usedJSHeapSize : -1});"_s;
        auto asking = page->runScript(script);
        test_support::awaitTask(std::move(asking));
        if (!answered)
            loop.exec();
        QObject::disconnect(subscription);
        return used < 0 ? -1 : used / mib;
    };

    QList<double> times;
    QList<double> recall;
    QList<Footprint> after;       // right after each reading
    QList<Footprint> collected;   // after that, once the page's heap has been collected
    QList<double> heap;
    QList<double> liveHeap;
    for (int i = 0; i < readings; ++i) {
        QElapsedTimer clock;
        clock.start();
        try {
            const QList<Json> words = test_support::awaitTask(reader.readWords({image}, {}));
            times.append(seconds(clock));
            recall.append(invoice_fixture::recall(words));
        } catch (const InvoiceReadException &error) {
            std::fprintf(stderr, "reading %d failed: %s\n", i + 1, qPrintable(error.message()));
            return 1;
        }
        after.append(treeFootprint());
        heap.append(pageHeap(false));
        liveHeap.append(pageHeap(true));
        collected.append(treeFootprint());
        const Footprint &now = after.last();
        const Footprint &live = collected.last();
        std::printf("reading %2d: %5.2f s, recall %3.0f %%, tree %6.1f MiB (anonymous: this process %5.1f, engine %6.1f), "
                    "page heap %5.1f MiB; after a collection: page heap %5.1f, engine %6.1f MiB\n",
                    i + 1, times.last(), recall.last() * 100, now.resident, now.host, now.engine, heap.last(),
                    liveHeap.last(), live.engine);
        std::fflush(stdout);
    }

    const double first = times[0];
    const double second = times[1];
    const double ratio = second / command;
    // The engine fills its caches and code space over the first readings; the
    // trend is taken over the rest.
    const qsizetype from = std::max<qsizetype>(3, readings / 3);
    const auto series = [](const QList<Footprint> &samples, double Footprint::*part) {
        QList<double> values;
        for (const Footprint &sample : samples)
            values.append(sample.*part);
        return values;
    };
    const double hostTrend = slope(series(after, &Footprint::host), from);
    const double heapTrend = slope(liveHeap, from);
    const double engineTrend = slope(series(collected, &Footprint::engine), from);
    const double treeTrend = slope(series(after, &Footprint::resident), from);
    const double twoPoints = (after.last().resident - after[2].resident) / double(readings - 3);

    std::printf("\ntesseract command (best of 3): %.2f s\n", command);
    std::printf("first reading (page loading included): %.2f s, %.2f s more than the second (bound 2 s)\n", first,
                first - second);
    std::printf("second reading: %.2f s = %.2fx the command (bound 2.5x)\n", second, ratio);
    std::printf("\nmemory, the trend over readings %d-%d (MiB a reading):\n", int(from) + 1, readings);
    std::printf("  this process (reader, bridge, loopback server): %+.2f (bound 0.5)\n", hostTrend);
    std::printf("  the page's live heap after a full collection:    %+.2f (bound 0.25)\n", heapTrend);
    std::printf("  the engine's processes after that collection:    %+.2f (bound 5)\n", engineTrend);
    std::printf("  the whole tree as it stands after each reading:  %+.2f (the collector's garbage included; "
                "not bounded)\n", treeTrend);
    std::printf("  reading 3 to reading %d, two points only:         %+.2f (not bounded)\n", readings, twoPoints);

    const bool fast = ratio <= 2.5 && first - second <= 2.0;
    // A leak of the host side holds copies of what it passes (a scan of this
    // size is about a MiB as the page receives it); one of the page keeps its
    // words, files or canvases alive from reading to reading (a canvas of the
    // scan is 15 MiB). The collector's own rise and fall is neither.
    const bool noLeak = hostTrend < 0.5 && heapTrend < 0.25 && engineTrend < 5.0;
    if (!noLeak)
        std::printf("memory grows from reading to reading: a leak in %s\n",
                    hostTrend >= 0.5 ? "this process" : heapTrend >= 0.25 ? "the page's script" : "the engine's processes");
    const bool ok = fast && noLeak;
    std::printf("%s\n", ok ? "within bounds" : "OUT OF BOUNDS");
    return ok ? 0 : 1;
}
