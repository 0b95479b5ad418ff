// A message of 100,000 characters in an alert and in the row of a details page
// (InfoRow, in a scrolling column that follows the window), however the text
// breaks: the processor time of the window's thread to show it and to follow
// the window through four sizes, each step the median of the rounds (5 unless
// given as the first argument), beside a bare Qt widget that shows a page of the
// same text in the same window the same way (a QTextBrowser for the alert's
// message, a word-wrapped selectable QLabel for the row), measured in turn with
// it in each round. The worst step is held to 200 ms and printed as a ratio to
// the bare widget's worst step, held to 2; the characters the panel's text blocks
// laid out at each step are printed beside (the suite holds those). Offscreen.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "bench_stats.h"
#include "widget_rig.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/shaped_text_cache.h"
#include "widgets/frames/info_row.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/overlay_route.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double stepBoundMs = 200;
constexpr double ratioBound = 2;
const QList<QSize> sizes{QSize(1000, 640), QSize(1280, 800), QSize(1100, 700), QSize(1000, 640)};

// The processor time of the calling thread, in milliseconds: the machine's
// other loads do not count.
double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

struct Case {
    const char *name;
    bool inAlert;
    QString piece;
};

QString messageOf(const QString &piece)
{
    QString message;
    message.reserve(100000 + piece.size());
    while (message.size() < 100000)
        message += piece;
    message.truncate(100000);
    return message;
}

// A widget in a scrolling column of the page that follows the window, as a details page holds it.
QWidget *inScrollingColumn(QWidget *page, QWidget *content)
{
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->addWidget(content);
    column->addStretch();
    scroll->setWidget(body);
    auto *pageColumn = qobject_cast<QVBoxLayout *>(page->layout());
    if (!pageColumn)
        pageColumn = new QVBoxLayout(page);
    pageColumn->addWidget(scroll);
    scroll->show();
    return scroll;
}

// The bare alert: a text browser holding a page of the message as plain text,
// centred in the page at the card's message width, as high as the card lets it.
QWidget *bareBrowser(QWidget *page, const QString &shown)
{
    auto *view = new QTextBrowser(page);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setPlainText(shown);
    const int width = AlertCard::maxWidth - 48;
    view->setGeometry((page->width() - width) / 2, 100, width, AlertCard::maxMessageHeight);
    view->show();
    return view;
}

QWidget *bareLabel(QWidget *page, const QString &shown)
{
    auto *label = new QLabel(shown);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return inScrollingColumn(page, label);
}

struct Steps {
    std::vector<double> ms;            // show, then each size
    std::vector<qint64> characters;    // laid out by the panel's blocks at each step
};

// Shows what `show` makes in a fresh window at 1280×800, then resizes it
// through the sizes; each step's processor time.
Steps measure(const std::function<QPointer<QWidget>(QMainWindow &)> &show,
              const std::function<void(QWidget *)> &close)
{
    Steps steps;
    auto window = test_support::shownWindow(QSize(1280, 800));
    QCoreApplication::processEvents();
    qint64 characters = shaped_text::work().characters;
    double started = threadMs();
    QPointer<QWidget> shown = show(*window);
    QCoreApplication::processEvents();
    window->grab();
    steps.ms.push_back(threadMs() - started);
    steps.characters.push_back(shaped_text::work().characters - characters);
    for (const QSize &size : sizes) {
        characters = shaped_text::work().characters;
        started = threadMs();
        window->resize(size);
        QCoreApplication::processEvents();
        window->grab();
        steps.ms.push_back(threadMs() - started);
        steps.characters.push_back(shaped_text::work().characters - characters);
    }
    close(shown.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return steps;
}

QString stepName(size_t i)
{
    return i == 0 ? u"show"_s : u"%1×%2"_s.arg(sizes[i - 1].width()).arg(sizes[i - 1].height());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes (no raise, no keyboard grab) are not figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!test_support::prepareWidgets()) {
        std::fprintf(stderr, "the panel's fonts could not be read\n");
        return 1;
    }
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    const QList<Case> cases{
        {"alert, words", true, u"تعذّر حفظ السجل بسبب خطأ في البيانات "_s},
        {"alert, no spaces", true, u"خطأ"_s},
        {"alert, Latin without spaces", true, u"x"_s},
        {"info row, words", false, u"تعذّر حفظ السجل بسبب خطأ في البيانات "_s},
        {"info row, no spaces", false, u"خطأ"_s},
    };
    std::printf("a message of 100,000 characters; processor time of the window's thread, median of %d rounds;\n"
                "bound: each step at most %.0f ms, the worst step at most %.1f times the bare widget's\n",
                rounds, stepBoundMs, ratioBound);
    bool inBounds = true;
    for (const Case &one : cases) {
        const QString message = messageOf(one.piece);
        const QString page = ElidedLabel::cut(message, widgets::wrappedTextCap);
        std::vector<std::vector<double>> ours(sizes.size() + 1), bare(sizes.size() + 1);
        std::vector<qint64> characters;
        for (int round = 0; round < rounds; ++round) {
            const Steps panel = measure(
                [&](QMainWindow &window) -> QPointer<QWidget> {
                    if (one.inAlert) {
                        alert_popup::showAlert(window.centralWidget(), message, AlertKind::error);
                        return alert_popup::currentCard();
                    }
                    return inScrollingColumn(window.centralWidget(), new InfoRow(u"الملاحظات"_s, message));
                },
                [&](QWidget *shown) {
                    if (one.inAlert && alert_popup::currentRoute())
                        alert_popup::currentRoute()->removeNow();
                    else
                        delete shown;
                });
            const Steps plain = measure(
                [&](QMainWindow &window) -> QPointer<QWidget> {
                    return one.inAlert ? bareBrowser(window.centralWidget(), page)
                                       : bareLabel(window.centralWidget(), page);
                },
                [](QWidget *shown) { delete shown; });
            for (size_t i = 0; i < panel.ms.size(); ++i) {
                ours[i].push_back(panel.ms[i]);
                bare[i].push_back(plain.ms[i]);
            }
            characters = panel.characters;
        }
        double worst = 0, worstBare = 0;
        size_t worstAt = 0;
        QStringList figures;
        for (size_t i = 0; i < ours.size(); ++i) {
            const double step = median(ours[i]);
            figures << u"%1 %2 ms (bare %3, %4 characters laid out)"_s.arg(stepName(i))
                           .arg(step, 0, 'f', 1)
                           .arg(median(bare[i]), 0, 'f', 1)
                           .arg(characters[i]);
            if (step > worst) {
                worst = step;
                worstAt = i;
            }
            worstBare = std::max(worstBare, median(bare[i]));
        }
        const double ratio = worst / std::max(worstBare, 0.01);
        const bool ok = worst <= stepBoundMs && ratio <= ratioBound;
        inBounds = inBounds && ok;
        std::printf("%s: worst %.1f ms at %s, bare worst %.1f ms, ratio %.2f%s\n  %s\n", one.name, worst,
                    qPrintable(stepName(worstAt)), worstBare, ratio, ok ? "" : "  OUT OF BOUNDS",
                    qPrintable(figures.join(u"; "_s)));
    }
    return inBounds ? 0 : 2;
}
