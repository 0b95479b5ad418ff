// A ZvTable of 5,000 rows (eight text columns and a status chip column) inside a
// scrolling page, offscreen, right to left: the time from setRows to the first
// painted frame, the time to scroll from the top to the bottom in 50 steps
// (with the median and the worst single step, each a new screen of rows), a
// second setRows with equal rows, and the resident memory after the first frame
// against the empty page. Each figure is the median of the rounds (3 unless given
// as the first argument); memory is that of the first round. The processor time
// of the program's main thread is printed beside each time: on a machine shared
// with other work the wall time also counts the waits for a processor.
//
// The text columns set both `text` and `cell`, as the column factories do, so
// the same program measures a table that draws text itself and one that builds
// a label per cell.
//
// Each round also scrolls a bare QTableView over the same rows' texts (a model
// of strings, Qt's own delegate) in the same window and steps, right after the
// table: its worst step is the baseline the table's worst step is read against.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "models/text_format.h"
#include "platform/app_assets.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/status_chip.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"
#include "bench_stats.h"

// Under valgrind --tool=callgrind --instr-atstart=no only the first frames
// are counted: instructions are the figure that the machine's load leaves alone. (KORVANE_COUNT_START and _STOP, bench_stats.h)

using namespace Qt::StringLiterals;

namespace {

constexpr int rowCount = 5000;
constexpr int scrollSteps = 50;
constexpr double firstFrameBoundMs = 200;
constexpr double equalReloadBoundMs = 20;
// One frame at 60 Hz: a scroll step that takes longer is seen as a stutter.
constexpr double scrollStepBoundMs = 16;
constexpr double memoryBoundMb = 60;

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

// Notes every paint of the table or of anything inside it.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *table) : m_table(table) {}
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget == m_table || m_table->isAncestorOf(widget))
                painted = true;
        }
        return false;
    }

private:
    QWidget *m_table;
};

// Runs the event loop until the table painted (or five minutes went by).
void untilPainted(PaintWatch &watch)
{
    QElapsedTimer guard;
    guard.start();
    watch.painted = false;
    while (!watch.painted && guard.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

ZvColumn textColumn(const char *key, const QString &label, int flex, bool numeric, QString (*format)(const Json &))
{
    auto text = [key, format](const Json &row) {
        const auto found = row.find(key);
        return format(found == row.end() ? Json() : *found);
    };
    return {.label = label,
            .cell = [text](const Json &row) -> QWidget * { return widgets::cellText(text(row)); },
            .flex = flex,
            .numeric = numeric,
            .text = text};
}

QString plain(const Json &value) { return JsonRead::text(value); }
QString money(const Json &value) { return text_format::ltr(text_format::money(value)); }
QString qty(const Json &value) { return text_format::ltr(text_format::qty(value)); }
QString date(const Json &value) { return text_format::dateOnly(value); }

QList<ZvColumn> columns()
{
    static const QStringList states{u"مفعّل"_s, u"معلّق"_s, u"موقوف"_s};
    return {
        textColumn("id", u"الرقم"_s, 1, false, plain),
        textColumn("name", u"المنتج"_s, 3, false, plain),
        textColumn("sku", u"الرمز"_s, 2, false, plain),
        textColumn("category", u"التصنيف"_s, 2, false, plain),
        textColumn("warehouse", u"المخزن"_s, 2, false, plain),
        textColumn("qty", u"الكمية"_s, 1, true, qty),
        textColumn("price", u"السعر"_s, 1, true, money),
        textColumn("created_at", u"التاريخ"_s, 2, false, date),
        {.label = u"الحالة"_s,
         .cell = [](const Json &row) -> QWidget * {
             const int state = int(JsonRead::number(row, "state").get<double>());
             return new StatusChip(states.value(state), state == 0 ? Tone::positive : state == 1 ? Tone::pending : Tone::critical);
         },
         .flex = 1},
    };
}

QList<Json> rows()
{
    QList<Json> list;
    list.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i) {
        list << Json{{"id", i + 1},
                     {"name", "صنف تجريبي رقم " + std::to_string(i) + (i % 7 == 0 ? " بوصف أطول قليلاً من المعتاد يلتف على سطرين في الجدول" : "")},
                     {"sku", "SKU-" + std::to_string(10000 + i)},
                     {"category", i % 3 ? "مشروبات" : "مواد غذائية"},
                     {"warehouse", "المخزن الرئيسي " + std::to_string(i % 5)},
                     {"qty", (i * 7) % 300 + 0.5},
                     {"price", 12.5 + i % 100},
                     {"created_at", "2024-03-" + std::to_string(10 + i % 18) + "T10:15:00.000000Z"},
                     {"state", i % 3}};
    }
    return list;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The rows' texts as the table's columns show them, for the bare view.
class BareModel : public QAbstractTableModel {
public:
    explicit BareModel(const QList<Json> &data)
    {
        const QList<ZvColumn> shown = columns();
        for (const ZvColumn &column : shown)
            m_headings << column.label;
        m_cells.reserve(data.size());
        for (const Json &row : data) {
            QStringList cells;
            for (const ZvColumn &column : shown)
                cells << (column.text ? column.text(row) : QString::number(JsonRead::number(row, "state").get<double>()));
            m_cells << cells;
        }
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_cells.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_headings.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return m_cells.at(index.row()).at(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        return m_headings.value(section);
    }

private:
    QStringList m_headings;
    QList<QStringList> m_cells;
};

// The worst step of a bare QTableView scrolled as the table is.
double bareWorstStepMs(BareModel &model)
{
    QTableView view;
    view.setModel(&model);
    view.resize(1280, 800);
    view.show();
    PaintWatch watch(&view);
    qApp->installEventFilter(&watch);
    untilPainted(watch);
    settle();
    QScrollBar *bar = view.verticalScrollBar();
    double worst = 0;
    for (int step = 1; step <= scrollSteps; ++step) {
        QElapsedTimer one;
        one.start();
        bar->setValue(int(qint64(bar->maximum()) * step / scrollSteps));
        untilPainted(watch);
        worst = std::max(worst, one.nsecsElapsed() / 1e6);
    }
    qApp->removeEventFilter(&watch);
    return worst;
}

struct Round {
    double firstFrameCpuMs = 0;
    double scrollCpuMs = 0;
    double equalReloadCpuMs = 0;
    double firstFrameMs = 0;
    double scrollMs = 0;
    double worstStepMs = 0;
    double worstStepCpuMs = 0;
    double medianStepMs = 0;
    double equalReloadMs = 0;
    bool scrollKept = false;
    double emptyPageMb = 0;
    double firstFrameMb = 0;
};

Round measure(const QList<Json> &data)
{
    Round round;
    auto window = std::make_unique<QScrollArea>();
    window->setFrameShape(QFrame::NoFrame);
    window->setWidgetResizable(true);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 0, 24, 24);
    auto *table = new ZvTable({.columns = columns(), .onRowTap = [](const Json &) {}});
    column->addWidget(table);
    column->addStretch(1);
    window->setWidget(page);
    window->resize(1280, 800);
    window->show();
    PaintWatch watch(table);
    qApp->installEventFilter(&watch);
    untilPainted(watch);
    settle();
    round.emptyPageMb = residentKb() / 1024.0;

    QElapsedTimer timer;
    timer.start();
    double cpu = threadCpuMs();
    KORVANE_COUNT_START();
    table->setRows(data);
    untilPainted(watch);
    KORVANE_COUNT_STOP();
    round.firstFrameMs = timer.nsecsElapsed() / 1e6;
    round.firstFrameCpuMs = threadCpuMs() - cpu;
    round.firstFrameMb = residentKb() / 1024.0;
    settle();

    QScrollBar *bar = window->verticalScrollBar();
    timer.start();
    cpu = threadCpuMs();
    std::vector<double> steps;
    for (int step = 1; step <= scrollSteps; ++step) {
        QElapsedTimer one;
        one.start();
        const double oneCpu = threadCpuMs();
        bar->setValue(int(qint64(bar->maximum()) * step / scrollSteps));
        untilPainted(watch);
        steps.push_back(one.nsecsElapsed() / 1e6);
        round.worstStepMs = std::max(round.worstStepMs, steps.back());
        round.worstStepCpuMs = std::max(round.worstStepCpuMs, threadCpuMs() - oneCpu);
    }
    round.medianStepMs = median(steps);
    // Rows measured on the way may have moved the end: the last steps reach it.
    for (int extra = 0; extra < 5 && bar->value() < bar->maximum(); ++extra) {
        bar->setValue(bar->maximum());
        untilPainted(watch);
    }
    round.scrollMs = timer.nsecsElapsed() / 1e6;
    round.scrollCpuMs = threadCpuMs() - cpu;

    bar->setValue(bar->maximum() / 2);
    untilPainted(watch);
    settle();
    const int before = bar->value();
    // What a reload brings: equal rows, but parsed anew (not a shared copy).
    QList<Json> again = rows();
    timer.start();
    cpu = threadCpuMs();
    table->setRows(std::move(again));
    settle();
    round.equalReloadMs = timer.nsecsElapsed() / 1e6;
    round.equalReloadCpuMs = threadCpuMs() - cpu;
    round.scrollKept = bar->value() == before;
    qApp->removeEventFilter(&watch);
    return round;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    app_assets::startWarmUp();
    QApplication app(argc, argv);
    app_assets::registerFonts();
    AppTheme::light().apply(app);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    const double beforeRows = residentKb() / 1024.0;
    const QList<Json> data = rows();
    const double rowsMb = residentKb() / 1024.0 - beforeRows;

    BareModel bareModel(data);
    std::vector<double> first, scroll, worst, worstCpu, medianStep, equal, firstCpu, scrollCpu, equalCpu, bare;
    Round kept;
    bool allKept = true;
    for (int i = 0; i < rounds; ++i) {
        const Round round = measure(data);
        if (i == 0)
            kept = round;
        first.push_back(round.firstFrameMs);
        scroll.push_back(round.scrollMs);
        worst.push_back(round.worstStepMs);
        worstCpu.push_back(round.worstStepCpuMs);
        medianStep.push_back(round.medianStepMs);
        equal.push_back(round.equalReloadMs);
        firstCpu.push_back(round.firstFrameCpuMs);
        scrollCpu.push_back(round.scrollCpuMs);
        equalCpu.push_back(round.equalReloadCpuMs);
        allKept = allKept && round.scrollKept;
        bare.push_back(bareWorstStepMs(bareModel));
    }
    const double growth = kept.firstFrameMb - kept.emptyPageMb;
    std::printf("%d rows of 8 text columns and a chip column, 1280x800, %d rounds (medians)\n", rowCount, rounds);
    std::printf("rows' JSON: %.1f MB\n", rowsMb);
    std::printf("setRows to first frame: %.1f ms, processor %.1f ms (bound %.0f, ratio %.2f)%s\n", median(first),
                median(firstCpu), firstFrameBoundMs, median(first) / firstFrameBoundMs,
                boundMark(median(first), firstFrameBoundMs));
    std::printf("scroll top to bottom in %d steps: %.1f ms, processor %.1f ms\n", scrollSteps, median(scroll),
                median(scrollCpu));
    std::printf("scroll step: median %.1f ms, worst %.1f ms, worst processor %.1f ms (bound %.0f, ratio %.2f)%s\n",
                median(medianStep), median(worst), median(worstCpu), scrollStepBoundMs, median(worst) / scrollStepBoundMs,
                boundMark(median(worst), scrollStepBoundMs));
    std::printf("bare QTableView over the same rows: worst step %.1f ms; the table's worst is %.2f times it\n",
                median(bare), median(bare) > 0 ? median(worst) / median(bare) : 0.0);
    std::printf("setRows with equal rows: %.2f ms, processor %.2f ms (bound %.0f, ratio %.2f)%s, scroll position %s%s\n",
                median(equal), median(equalCpu), equalReloadBoundMs, median(equal) / equalReloadBoundMs,
                boundMark(median(equal), equalReloadBoundMs), allKept ? "kept" : "moved",
                allKept ? "" : " OUT OF BOUNDS");
    std::printf("resident memory: empty page %.1f MB, after the first frame %.1f MB, growth %.1f MB (bound %.0f, "
                "ratio %.2f)%s\n",
                kept.emptyPageMb, kept.firstFrameMb, growth, memoryBoundMb, growth / memoryBoundMb,
                boundMark(growth, memoryBoundMb));
    return 0;
}
