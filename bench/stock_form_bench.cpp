// The lines of a receipt form after a spreadsheet import: 2,000 products and an
// import answer of 500 lines, in the form's scrolling body at 1000×640,
// offscreen, right to left. Measures the time from the answer (mapping it onto
// the products, replacing the lines) to the first painted frame, and a reload
// that keeps the lines (new products and available quantities for the built
// rows), each the median of the rounds (5 unless given as the first argument).
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/app_assets.h"
#include "screens/inventory/lines_editor.h"
#include "theme/ds/app_theme.h"
#include "widgets/frames/scroll_body.h"
#include "bench_stats.h"

using namespace Qt::StringLiterals;
using namespace inventory;

namespace {

constexpr int productCount = 2000;
constexpr int lineCount = 500;
// Held against the median of the rounds at the end of main, where it settles the exit status.
constexpr double firstFrameBoundMs = 300;

// The round goes into the name alone, so two rounds give the same ids, codes and barcodes under
// different names. Padding keeps the codes at one width: id 7 becomes P-00007.
QList<Json> products(int round)
{
    QList<Json> rows;
    rows.reserve(productCount);
    for (int id = 1; id <= productCount; ++id) {
        rows << Json{{"id", id},
                     {"name", (u"صنف تجريبي رقم %1 الجولة %2"_s.arg(id).arg(round)).toStdString()},
                     {"product_code", (u"P-%1"_s.arg(id, 5, 10, QChar(u'0'))).toStdString()},
                     {"barcode", (u"62810%1"_s.arg(id, 8, 10, QChar(u'0'))).toStdString()},
                     {"base_unit_code", "PCS"},
                     {"cost_price", "12.5"},
                     {"units", Json::array({{{"unit_code", "PCS"}, {"is_base", true}}, {{"unit_code", "CTN"}}})}};
    }
    return rows;
}

// Stepping by 7, which shares no factor with 2000, gives each line its own product, and the modulo
// keeps ids within those that products() makes: index 286 gives 2002 % 2000 + 1 = 3. Both unit
// codes are among each product's units.
Json importAnswer()
{
    Json lines = Json::array();
    for (int index = 0; index < lineCount; ++index)
        lines.push_back({{"product_id", 1 + (index * 7) % productCount}, {"unit_code", index % 3 ? "PCS" : "CTN"},
                         {"qty", 1 + index % 40}, {"unit_cost", "9.75"}});
    return {{"data", {{"lines", lines}, {"rowErrors", Json::array()}}}};
}

// The product is taken before the remainder: id 299 has 299 in round 1 and 598 % 300 = 298 in
// round 2. From one round to the next, only ids divisible by 300 keep their quantity.
Json available(int round)
{
    Json quantities = Json::object();
    for (int id = 1; id <= productCount; ++id)
        quantities[std::to_string(id)] = id * round % 300;
    return quantities;
}

class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        // False lets the paint go on to its widget; the watch only notes it.
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app_assets::registerFonts();
    AppTheme::light().apply(app);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const Json answer = importAnswer();

    std::vector<double> firstFrame, reload;
    // Counts from 1, since round 0 would make every available quantity 0.
    for (int round = 1; round <= rounds; ++round) {
        QList<Json> offered = products(round);
        QList<DocLine> lines{DocLine()};
        auto *body = new ScrollBody(16, 1100);
        auto *editor = new LinesEditor(lines, {.products = offered, .available = available(round),
                                               .showAvailable = true, .withCost = true});
        body->add(editor);
        body->resize(1000, 640);
        body->show();
        // Gets the form's first showing, with its one blank line, out of the way before the clock
        // starts.
        app.processEvents();

        PaintWatch watch;
        editor->installEventFilter(&watch);
        // A filter sees only the events of the object it is installed on, so each present
        // descendant needs it too.
        for (QWidget *child : editor->findChildren<QWidget *>())
            child->installEventFilter(&watch);
        QElapsedTimer timer;
        timer.start();
        ImportedLines imported = lines_editor::readImport(answer, offered);
        // reset() is passed no list, so the variable the editor was constructed with has to be
        // refilled first.
        lines = std::move(imported.lines);
        editor->reset();
        // The frame counts once every row in view is built and painted.
        const int inView = std::min(int(lines.size()), body->viewport()->height() / editor->rowHeight());
        while (!watch.painted || editor->builtRowCount() < inView) {
            const int built = editor->builtRowCount();
            app.processEvents();
            // A paint noted in a pass that also built rows may predate them, so it is dropped and
            // the repaint below, which is immediate, sets the flag again. If 16 rows are in view
            // and a pass takes the count from 0 to 8, the loop repaints and goes round once more.
            if (editor->builtRowCount() != built)
                watch.painted = false;
            if (!watch.painted)
                editor->repaint();
        }
        firstFrame.push_back(double(timer.nsecsElapsed()) / 1e6);

        timer.restart();
        // The next round's data differs from what the rows show, so the reload has names and
        // quantities to change.
        editor->setProducts(products(round + 1));
        editor->setAvailable(available(round + 1), true);
        app.processEvents();
        reload.push_back(double(timer.nsecsElapsed()) / 1e6);
        std::printf("round %d: first frame %.1f ms, reload %.1f ms, rows built %d of %d\n", round,
                    firstFrame.back(), reload.back(), editor->builtRowCount(), int(lines.size()));
        // The form has no parent to delete it, and goes while the lines and the watch are still in
        // scope.
        delete body;
    }
    const double first = median(firstFrame);
    std::printf("median: import answer to first frame %.1f ms (bound %.0f ms), reload keeping the lines %.1f ms\n",
                first, firstFrameBoundMs, median(reload));
    // The reload has no bound and leaves the exit status alone.
    return first <= firstFrameBoundMs ? 0 : 1;
}
