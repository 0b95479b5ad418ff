// Reading benchmark: a one-page A4 invoice scan at 200 dpi read by the panel's
// reader (web engine, Tesseract.js) against Debian's tesseract command on the
// same image, in the same run; then the memory of the process tree over ten
// readings.
//
//   build/bench/ocr_bench [readings]
//
// Prints the figures and exits non-zero when a bound is missed: the second
// reading at most 2.5 times the command's time, the first (page loading
// included) at most 2 s more than the second, and no growth of memory from
// reading to reading.
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <unistd.h>

#include "await_task.h"
#include "invoice_fixture.h"
#include "platform/app_assets.h"
#include "services/invoice_reader.h"
#include "services/ocr_asset_server.h"

using namespace Qt::StringLiterals;

namespace {

// Resident memory in MiB of this process and every process below it (the web
// engine's renderer, GPU and utility processes).
double treeResidentMiB()
{
    QHash<qint64, QList<qint64>> children;
    QHash<qint64, qint64> rssPages;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        QFile statm(u"/proc/%1/statm"_s.arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !statm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2)
            continue;
        children[fields[1].toLongLong()].append(pid);
        rssPages[pid] = statm.readAll().split(' ').value(1).toLongLong();
    }
    qint64 pages = 0;
    QList<qint64> queue{qint64(getpid())};
    while (!queue.isEmpty()) {
        const qint64 pid = queue.takeFirst();
        pages += rssPages.value(pid);
        queue += children.value(pid);
    }
    return double(pages) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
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
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const int readings = std::max(3, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10);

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
    WebviewInvoiceReader reader(server);
    QList<double> times;
    QList<double> memory;
    QList<double> recall;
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
        memory.append(treeResidentMiB());
        std::printf("reading %2d: %6.2f s, recall %3.0f %%, process tree %7.1f MiB\n", i + 1, times.last(),
                    recall.last() * 100, memory.last());
        std::fflush(stdout);
    }

    const double first = times[0];
    const double second = times[1];
    const double ratio = second / command;
    // Memory from the third reading on: the first two still fill caches.
    const double settled = memory[2];
    const double growth = memory.last() - settled;
    const double perReading = growth / std::max(1, int(memory.size()) - 3);

    std::printf("\ntesseract command (best of 3): %.2f s\n", command);
    std::printf("first reading (page loading included): %.2f s, %.2f s more than the second (bound 2 s)\n", first,
                first - second);
    std::printf("second reading: %.2f s = %.2fx the command (bound 2.5x)\n", second, ratio);
    std::printf("process tree after reading 3: %.1f MiB, after reading %d: %.1f MiB (%+.1f MiB a reading)\n", settled,
                int(memory.size()), memory.last(), perReading);

    // "Flat": less than 5 MiB a reading, the noise of the allocators.
    const bool ok = ratio <= 2.5 && first - second <= 2.0 && perReading < 5.0;
    std::printf("%s\n", ok ? "within bounds" : "OUT OF BOUNDS");
    return ok ? 0 : 1;
}
