// The purchase invoice form with 300 products, offscreen, right to left, against
// the fixture server: the time from pushing the page to its first painted form,
// the time to put a 300-line analysed draft into it (the total shown, the first
// screenful of rows built, the frame painted), and the time until every row is
// built and painted (the rest come in blocks over the next turns). Each figure is the median of the rounds (3
// unless given as the first argument), with the main thread's processor time
// beside it: on a shared machine the wall time also counts waits for a processor.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QVBoxLayout>

#include "models/invoice_draft.h"
#include "platform/app_assets.h"
#include "screens/purchasing/invoice_form_page.h"
#include "services_rig.h"
#include "theme/ds/app_theme.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/resource_list.h"
#include "bench_stats.h"

using namespace Qt::StringLiterals;

namespace {

// Product ids run from 1000 to 1299; draft() picks its products from the same range, so each line
// names a product the form was given.
constexpr int productCount = 300;
constexpr int lineCount = 300;
// Compared with the median wall time of the apply step only; the build and every-row figures have
// no bound.
constexpr double applyBoundMs = 300;

// Processor time of the calling thread, in milliseconds. Only the difference of two readings taken
// on the same thread means anything: 2 s and 500,000,000 ns read as 2500.0.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// The answer to the form's create request. Each product has KG as its base unit and CTN beside it,
// and the draft asks for CTN, so every line uses a unit other than the base one.
Json createData()
{
    Json products = Json::array();
    for (int i = 0; i < productCount; ++i) {
        products.push_back({{"id", 1000 + i},
                            {"name", "صنف تجريبي رقم " + std::to_string(i)},
                            {"product_code", "P-" + std::to_string(i)},
                            {"barcode", "629" + std::to_string(100000 + i)},
                            {"base_unit_code", "KG"},
                            {"cost_price", "12.50"},
                            {"units", Json::array({Json{{"unit_code", "KG"}, {"is_base", true}},
                                                   Json{{"unit_code", "CTN"}, {"is_base", false}}})}});
    }
    return Json{{"data",
                 {{"companyId", 3},
                  {"canCreateSupplier", true},
                  {"canCreateProduct", true},
                  {"suppliers", Json::array({Json{{"id", 1}, {"name", "مورد"}}})},
                  {"warehouses", Json::array({Json{{"id", 1}, {"name", "المخزن الرئيسي"}}})},
                  {"products", products}}}};
}

InvoiceDraft draft()
{
    InvoiceDraft out;
    out.invoiceNumber = u"B-1"_s;
    out.supplierId = 1;
    for (int i = 0; i < lineCount; ++i) {
        DraftLine line;
        line.productId = 1000 + (i * 7) % productCount;
        line.description = u"سطر %1"_s.arg(i);
        line.qty = QString::number(i % 9 + 1);
        line.unitPrice = u"3.25"_s;
        line.unit = u"CTN"_s;
        // Every tenth line carries a hint, 30 of the 300, so rows with and without one are both
        // measured.
        line.hint = i % 10 == 0 ? u"تطابق تقريبي مع «صنف» — تأكد من الصنف."_s : QString();
        out.lines.append(line);
    }
    return out;
}

// Notes every paint of the page or of anything inside it.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *root) : m_root(root) {}
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Installed on the application, the filter sees the events of objects that are not widgets
        // too, so the type is checked before the cast.
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            // isAncestorOf is false for the root itself, hence the separate comparison.
            if (widget == m_root || m_root->isAncestorOf(widget))
                painted = true;
        }
        // False lets the event go on to its widget. The flag is therefore set just before the
        // painting, but until() looks at it only after processEvents returns, when that paint is
        // over.
        return false;
    }

private:
    QWidget *m_root;
};

// Turns the event loop until done() holds, or gives up after two minutes without telling the
// caller, who must check the result. It polls rather than sleeps, so the processor times include
// its turns.
template<typename Done>
void until(Done done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the QApplication is made, because that is when Qt chooses its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An argument that is not a number, or is below 1, gives one round. With an even count
    // median() takes the upper of the two middle samples.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    app_assets::registerFonts();
    AppTheme::light().apply(app);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    OverlayLayer::setTimeScale(0);

    ServicesRig rig;
    if (!rig.start()) {
        std::fprintf(stderr, "the fixture server did not start\n");
        return 1;
    }
    rig.fx.server.route("GET", u"/admin/purchasing/invoices/create"_s).reply(FixtureReply::json(createData()));
    rig.root->resize(1280, 800);
    auto *stack = new PageStack;
    rig.root->layout()->setContentsMargins(0, 0, 0, 0);
    rig.root->layout()->addWidget(stack);
    auto *home = new SubPage({.title = u"فواتير الشراء"_s});
    stack->replaceAll(home);
    PaintWatch watch(rig.root.get());
    app.installEventFilter(&watch);
    const InvoiceDraft lines = draft();

    std::vector<double> buildWall, buildCpu, applyWall, applyCpu, allWall, allCpu;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer wall;
        double cpu = cpuMs();
        wall.start();
        auto *page = new purchasing::InvoiceFormPage(*rig.services);
        auto closed = resource_list::pushPage(home, page);
        until([page] { return page->form() != nullptr; });
        // Cleared only once the form exists, so that a frame painted while the page was still
        // without it does not end the wait.
        watch.painted = false;
        until([&watch] { return watch.painted; });
        buildWall.push_back(wall.nsecsElapsed() / 1e6);
        buildCpu.push_back(cpuMs() - cpu);

        // Both clocks start here for the two figures that follow, so the every-row time includes
        // the time to the first frame.
        cpu = cpuMs();
        wall.restart();
        page->applyDraft(lines, {});
        // Cleared after applyDraft returns: only a frame painted with the draft already handed
        // over counts.
        watch.painted = false;
        until([&watch] { return watch.painted; });
        applyWall.push_back(wall.nsecsElapsed() / 1e6);
        applyCpu.push_back(cpuMs() - cpu);
        until([page] { return page->rows().size() == lineCount; });
        // The first frame left the flag set; without clearing it the wait would end at once,
        // before the last rows are painted.
        watch.painted = false;
        until([&watch] { return watch.painted; });
        allWall.push_back(wall.nsecsElapsed() / 1e6);
        allCpu.push_back(cpuMs() - cpu);
        // Also catches a wait for the rows that ran out of time, which would otherwise pass as a
        // figure.
        if (page->rows().size() != lineCount || page->totalText().isEmpty()) {
            std::fprintf(stderr, "the draft was not shown (%d rows)\n", int(page->rows().size()));
            return 1;
        }
        page->closePage();
        // The home page alone is left on the stack, as it was before the round.
        until([stack] { return stack->depth() == 1; });
        // Deletes what was left to deleteLater now, so that the old page's teardown does not fall
        // into the next round's times.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::printf("invoice form, %d products: build to first frame %.1f ms (cpu %.1f ms)\n", productCount,
                median(buildWall), median(buildCpu));
    std::printf("apply a %d-line draft to painted frame: %.1f ms (cpu %.1f ms), bound %.0f ms\n", lineCount,
                median(applyWall), median(applyCpu), applyBoundMs);
    std::printf("  every row built and painted: %.1f ms (cpu %.1f ms)\n", median(allWall), median(allCpu));
    // 0 within the bound (300 ms exactly still passes), 2 past it; 1 is kept for a run that could
    // not be measured.
    return median(applyWall) <= applyBoundMs ? 0 : 2;
}
