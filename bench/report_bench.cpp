// A report page as the reports build one, offscreen at 1280x800, right to
// left, against the fixture server in this process: a filter bar, a
// 365-point labelled line chart and a 5,000-row table of ten columns, all from
// one main answer. Two times per round:
// - from the answer's arrival (the request reaching the server, so the
//   transfer and the parsing count too) to the first painted frame of the
//   report's content;
// - from a filter apply (an answer of the same size, other rows) to the frame
//   that shows its rows.
// Each figure is the median of the rounds (3 unless given as the first
// argument), with the main thread's processor time beside it: on a machine
// shared with other work the wall time also counts the waits for a processor.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include "models/json_read.h"
#include "platform/app_assets.h"
#include "screens/analytics/kit/chart_series.h"
#include "screens/analytics/kit/lines_chart.h"
#include "screens/analytics/kit/report_filter_bar.h"
#include "screens/analytics/kit/report_page.h"
#include "screens/analytics/kit/section_card.h"
#include "screens/analytics/kit/server_table.h"
#include "services_rig.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/zv_table.h"
#include "bench_stats.h"

// Under valgrind --tool=callgrind --instr-atstart=no only the answers'
// first frames are counted: instructions are the figure that the machine's
// load leaves alone. (KORVANE_COUNT_START and _STOP, bench_stats.h)

using namespace Qt::StringLiterals;
using namespace analytics;
// The report's bar, not the lists' one of the same name.
using ReportFilterBar = analytics::FilterBar;

namespace {

constexpr int rowCount = 5000;
constexpr int pointCount = 365;
constexpr double boundMs = 250;
const QString path = u"/admin/subscriptions/7/analytics/bench"_s;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

Json answer(const std::string &tag)
{
    Json rows = Json::array();
    for (int i = 0; i < rowCount; ++i) {
        rows.push_back({{"invoice_number", tag + "-" + std::to_string(10000 + i)},
                        {"customer", {{"name", "متجر تجريبي رقم " + std::to_string(i % 400)}}},
                        {"total", 150.5 + i % 900},
                        {"paid", i % 3 ? "120" : "0"},
                        {"debt", 30.5 + i % 40},
                        {"discount", i % 5},
                        {"date", "2025-03-" + std::to_string(10 + i % 18) + "T10:15:00.000000Z"},
                        {"payment_method", i % 2 ? "cash" : "credit"},
                        {"rep", "مندوب " + std::to_string(i % 12)},
                        {"note", i % 7 == 0 ? "ملاحظة طويلة قليلاً عن الفاتورة وطريقة تسليمها" : ""}});
    }
    Json points = Json::array();
    Json labels = Json::array();
    for (int day = 0; day < pointCount; ++day) {
        points.push_back(1000 + (day * 37) % 800);
        labels.push_back(QDate(2025, 1, 1).addDays(day).toString(u"MM-dd"_s).toStdString());
    }
    return {{"data",
             {{"labels", labels},
              {"daily", points},
              {"invoices", {{"data", rows}, {"current_page", 1}, {"last_page", 20}, {"total", rowCount * 20}}}}}};
}

QList<QWidget *> items(QWidget *, const Json &json, const ReportQuery &query)
{
    const QList<FilterField> fields = {
        {.key = u"invoice_number"_s, .label = u"رقم الفاتورة"_s},
        {.key = u"date"_s, .label = u"التاريخ"_s, .kind = FilterKind::date},
        {.key = u"status"_s, .label = u"الحالة"_s, .kind = FilterKind::choice,
         .options = {{u"paid"_s, u"مسددة"_s}, {u"unpaid"_s, u"عليها متبقي"_s}}},
    };
    QStringList labels;
    for (const Json &label : JsonRead::at(json, u"labels"_s))
        labels << JsonRead::text(label);
    QList<double> values;
    for (const Json &value : JsonRead::at(json, u"daily"_s))
        values << JsonRead::numberOf(value).get<double>();
    const QList<ChartSeries> series = {{.name = u"المبيعات اليومية"_s, .color = ZV::primary, .values = values}};
    const QList<ZvColumn> columns = {
        column::text(u"invoice_number"_s, u"رقم الفاتورة"_s, 2),
        column::firstOf({u"customer.name"_s}, u"اسم التاجر"_s, 2, u"—"_s),
        column::money(u"total"_s, u"الاجمالى"_s),
        column::money(u"paid"_s, u"المدفوع"_s),
        column::money(u"debt"_s, u"المتبقي"_s),
        column::money(u"discount"_s, u"الخصم"_s),
        column::date(u"date"_s, u"التاريخ"_s),
        column::text(u"payment_method"_s, u"طريقة الدفع"_s),
        column::text(u"rep"_s, u"المندوب"_s),
        column::firstOf({u"note"_s}, u"الملحوظة"_s, 2, u"—"_s),
    };
    return {new ReportFilterBar(fields, query), new SectionCard(u"المبيعات اليومية"_s, new LinesChart(labels, series)),
            new ServerTable(JsonRead::at(json, u"invoices"_s), query, columns, u"لا توجد نتائج"_s)};
}

// Notes every paint of the page or of anything inside it.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *page) : m_page(page) {}
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget == m_page || m_page->isAncestorOf(widget))
                painted = true;
        }
        return false;
    }

private:
    QWidget *m_page;
};

// Runs the event loop until `done` holds and the page painted after it.
template<typename Done>
bool until(PaintWatch &watch, Done done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    watch.painted = false;
    while (!watch.painted && guard.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

struct Round {
    double firstMs = 0;
    double firstCpuMs = 0;
    double applyMs = 0;
    double applyCpuMs = 0;
    bool ok = false;
};

QString firstCell(ReportPage *page)
{
    for (QWidget *item : page->items()) {
        if (auto *table = qobject_cast<ServerTable *>(item); table && table->table()->lineCount() > 0)
            return table->table()->cellText(0, 0);
    }
    return {};
}

Round measure()
{
    Round round;
    ServicesRig rig;
    if (!rig.start())
        return round;
    rig.root->resize(1280, 800);
    rig.fx.server.route("GET", path).replies({FixtureReply::json(answer("A")), FixtureReply::json(answer("B"))});

    QElapsedTimer timer;
    double cpu = 0;
    QObject::connect(&rig.fx.server, &FixtureServer::requestReceived, &rig.fx.server, [&] {
        if (!timer.isValid()) {
            KORVANE_COUNT_START();
            timer.start();
            cpu = threadCpuMs();
        }
    });
    auto *page = new ReportPage(rig.data(), u"الفواتير و المبيعات"_s, path, items);
    PaintWatch watch(page);
    qApp->installEventFilter(&watch);
    rig.root->layout()->addWidget(page);
    const bool first = until(watch, [page] { return firstCell(page).startsWith(u"A-"); });
    KORVANE_COUNT_STOP();
    if (!first)
        return round;
    round.firstMs = timer.nsecsElapsed() / 1e6;
    round.firstCpuMs = threadCpuMs() - cpu;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    ReportFilterBar *bar = nullptr;
    for (QWidget *item : page->items()) {
        if (auto *found = qobject_cast<ReportFilterBar *>(item))
            bar = found;
    }
    if (!bar)
        return round;
    bar->textInput(u"invoice_number"_s)->setText(u"B"_s);
    timer.start();
    cpu = threadCpuMs();
    bar->applyButton()->click();
    if (!until(watch, [page] { return firstCell(page).startsWith(u"B-"); }))
        return round;
    round.applyMs = timer.nsecsElapsed() / 1e6;
    round.applyCpuMs = threadCpuMs() - cpu;
    qApp->removeEventFilter(&watch);
    round.ok = true;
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

    std::vector<double> first, firstCpu, apply, applyCpu;
    for (int i = 0; i < rounds; ++i) {
        const Round round = measure();
        if (!round.ok) {
            std::fprintf(stderr, "round %d did not complete\n", i + 1);
            return 1;
        }
        first.push_back(round.firstMs);
        firstCpu.push_back(round.firstCpuMs);
        apply.push_back(round.applyMs);
        applyCpu.push_back(round.applyCpuMs);
    }
    std::printf("report of %d rows x 10 columns and a %d-point line chart, 1280x800, %d rounds (medians)\n",
                rowCount, pointCount, rounds);
    std::printf("answer to first frame: %.1f ms, processor %.1f ms (bound %.0f, ratio %.2f)%s\n", median(first),
                median(firstCpu), boundMs, median(first) / boundMs, boundMark(median(first), boundMs));
    std::printf("filter apply to its frame: %.1f ms, processor %.1f ms (bound %.0f, ratio %.2f)%s\n", median(apply),
                median(applyCpu), boundMs, median(apply) / boundMs, boundMark(median(apply), boundMs));
    return 0;
}
