// The products list with 2,000 products, offscreen, right to left, at 1000×640,
// against the fixture server: the time from the answer's arrival to the first
// painted frame of the filled table, and of a reload whose answer changes one
// row (its name and its available quantity). Each figure is the median of the
// rounds (5 unless given as the first argument), with the main thread's
// processor time beside it: on a shared machine the wall time also counts
// waits for a processor.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include "screen_rig.h"
#include "platform/app_assets.h"
#include "screens/inventory/products_page.h"
#include "theme/ds/app_theme.h"
#include "widgets/frames/api_view.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/zv_table.h"
#include "bench_stats.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int productCount = 2000;
constexpr double firstFrameBoundMs = 400;

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// The list answer; `changed` renames product 1 and changes its quantity.
Json answer(bool changed)
{
    static const char *categories[] = {"مواد غذائية", "زيوت", "منظفات", "مشروبات", "Snacks"};
    Json rows = Json::array();
    Json available = Json::object();
    Json custody = Json::object();
    for (int id = 1; id <= productCount; ++id) {
        const bool first = id == 1 && changed;
        rows.push_back({{"id", id},
                        {"name", (first ? "صنف معدّل " : "صنف تجريبي رقم ") + std::to_string(id)},
                        {"product_code", "P-" + std::to_string(10000 + id)},
                        {"category", id % 7 ? Json{{"name", categories[id % 5]}} : Json()},
                        {"sale_price", std::to_string(id % 90 + 1) + ".50"},
                        {"cost_price", std::to_string(id % 80 + 1)},
                        {"min_qty", id % 4 ? Json(std::to_string(id % 30)) : Json(0)},
                        {"is_active", id % 9 ? Json(1) : Json("0")}});
        if (id % 11)
            available[std::to_string(id)] = first ? Json("3") : Json(std::to_string(id % 50));
        if (id % 3 == 0)
            custody[std::to_string(id)] = id % 12;
    }
    return {{"data",
             {{"companyId", 7},
              {"canCost", true},
              {"products", rows},
              {"quantities", {{"available", available}, {"custody", custody}}}}}};
}

// Notes the first paint of a table (or of anything inside one) once `ready` holds.
class PaintWatch : public QObject {
public:
    std::function<bool(ZvTable *)> ready;
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (painted || !ready || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        for (auto *widget = static_cast<QWidget *>(watched); widget; widget = widget->parentWidget()) {
            if (auto *table = qobject_cast<ZvTable *>(widget)) {
                painted = ready(table);
                break;
            }
        }
        return false;
    }
};

template<typename Done>
bool until(Done done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    test_support::ScreenRig rig;
    if (!rig.start({u"View-catalog"_s, u"Manage-catalog"_s, u"Export-inventory"_s})) {
        std::fprintf(stderr, "the fixture server did not start\n");
        return 1;
    }
    const Json first = answer(false);
    const Json second = answer(true);
    bool changed = false;
    // The time the answer is on its way to the panel: taken when the server hands it over.
    QElapsedTimer wall;
    double cpu = 0;
    rig.fx.server.route("GET", u"/admin/inventory/products"_s).handle([&](const FixtureRequest &) {
        return FixtureReply::json(changed ? second : first);
    });
    QObject::connect(&rig.fx.server, &FixtureServer::requestReceived, [&] {
        wall.start();
        cpu = cpuMs();
    });
    PaintWatch watch;
    app.installEventFilter(&watch);

    std::vector<double> loadWall, loadCpu, reloadWall, reloadCpu;
    for (int round = 0; round < rounds; ++round) {
        changed = false;
        watch.painted = false;
        watch.ready = [](ZvTable *table) { return table->lineCount() == productCount; };
        auto *page = rig.open(new inventory::ProductsPage(*rig.services));
        if (!until([&watch] { return watch.painted; })) {
            std::fprintf(stderr, "the list was not painted\n");
            return 1;
        }
        loadWall.push_back(wall.nsecsElapsed() / 1e6);
        loadCpu.push_back(cpuMs() - cpu);

        changed = true;
        watch.painted = false;
        watch.ready = [](ZvTable *table) {
            return !table->rows().isEmpty() && table->rows().first()["row"]["name"] == "صنف معدّل 1";
        };
        auto reloading = page->view()->reload();
        if (!until([&watch] { return watch.painted; })) {
            std::fprintf(stderr, "the reload was not painted\n");
            return 1;
        }
        reloadWall.push_back(wall.nsecsElapsed() / 1e6);
        reloadCpu.push_back(cpuMs() - cpu);
        until([page] { return !page->view()->loading(); });
        watch.ready = nullptr;
        rig.stack->replaceAll(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::printf("products list, %d rows: answer to first painted frame %.1f ms (cpu %.1f ms), bound %.0f ms\n",
                productCount, median(loadWall), median(loadCpu), firstFrameBoundMs);
    std::printf("  reload with one row changed to painted frame: %.1f ms (cpu %.1f ms)\n", median(reloadWall),
                median(reloadCpu));
    return median(loadWall) <= firstFrameBoundMs ? 0 : 2;
}
