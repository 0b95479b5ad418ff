// The shared text blocks given texts of 100,000 characters and more: an elided
// label laid out at many widths, the widths a table asks a cell at, one text in
// many cells, a label without a line limit, a drop-down of long entries, each
// block that shows a server's text settling at four widths, a status chip asked
// its size over and over, and wrapping labels asked their heights. Each figure
// is the processor time of the main thread, the median of the rounds (5 unless
// given as the first argument), printed beside a bare Qt baseline measured in
// turn with it in the same round (a QTextLayout of what the lines show, a bare
// QLabel or QComboBox) and as a ratio to it, with its bound. The texts differ
// from round to round, so that no round finds what the one before laid out.
// Offscreen.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

#include "bench_stats.h"
#include "widget_rig.h"
#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/controls/wrapping_label.h"
#include "widgets/forms/form_combo_box.h"

using namespace Qt::StringLiterals;

namespace {

// Milliseconds of processor time used by the calling thread alone: waiting and work handed to
// other threads do not count. Only the difference of two readings means anything, as `timed` takes
// it. 2 s and 500,000,000 ns read as 2500.
double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// Runs the work once, at once and on this thread, so it may capture the caller's locals by
// reference. Texts and widgets made before the call stay out of the figure, so what stands inside
// or outside the lambda decides what is measured.
double timed(const std::function<void()> &work)
{
    const double started = threadMs();
    work();
    return threadMs() - started;
}

// A word of Arabic letters for each number: texts that start with different
// ones are laid out anew, and cost the same.
QString distinctWord(int i)
{
    // The quotient sets the length and the remainder the letter, so no two numbers share a word: 0
    // gives one U+0628, 20 gives two U+0629, and 3000 gives 158 times U+0639. The space keeps the
    // word apart from the text that follows.
    return QString(1 + i / 19, QChar(0x0628 + i % 19)) + u' ';
}

// Adds whole pieces until the size is reached, so the result may run over by part of a piece: a
// piece of five characters, size 10,000 and round 0 give 2 + 2,000 * 5 = 10,002. The piece must
// not be empty, or the loop would never end.
QString repeated(const QString &piece, qsizetype size, int round)
{
    QString text = distinctWord(round);
    while (text.size() < size)
        text += piece;
    return text;
}

// A bare layout of the first `lines` lines of `text` at `width`, as the panel shows them.
void bareLines(const QString &text, const QFont &font, int lines, int width)
{
    // A new layout for each call, so the baseline pays for shaping and breaking the text every
    // time and keeps nothing between widths.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    // With `lines` 0 the loop has no count to stop it and ends when the text runs out; otherwise
    // it ends at whichever comes first.
    for (int i = 0; i < lines || lines == 0; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where this line breaks, and the next `createLine` starts from there,
        // so it has to be set before the loop goes round.
        line.setLineWidth(width);
    }
    layout.endLayout();
}

// One printed line of the report. Both functions prepare their own input from the round number and
// return only the milliseconds spent in `timed`. The figures fill this struct by position, so the
// two numbers in each are the time bound and then the ratio bound; changing the order of the
// fields would silently swap their meaning.
struct Figure {
    QString name;
    // Ours and the baseline, in a round.
    std::function<double(int round)> ours;
    // Not always plain Qt: the two figures about one text in many cells or labels run the same
    // blocks here on distinct texts, and are judged by the ratio alone.
    std::function<double(int round)> bare;
    double boundMs = 0;          // ours at most this (0: none)
    double ratioAtMost = 0;      // ours / bare at most this (0: none)
    QString bareName;
};

// A window holding one block, shown and resized through four widths, each asked its hints.
double settleAtWidths(QWidget *block)
{
    // The window lives on the stack and becomes the block's parent through the layout, so it
    // deletes the block on return. The block must therefore come from `new` and have no other
    // owner.
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(block);
    // The stretch takes the spare height, so that the block is not pulled out to fill the window.
    layout->addStretch();
    return timed([&] {
        window.show();
        QCoreApplication::processEvents();
        // Each width differs from the one before, narrowing and then widening, so every resize is
        // a real one.
        for (const int width : {900, 600, 320, 1200}) {
            window.resize(width, 400);
            // The hints are thrown away: they are asked for their cost, as a layout would ask
            // them.
            block->sizeHint();
            block->minimumSizeHint();
            // Paints the window into a pixmap right here, so the painting at this width falls
            // inside the measured time. A resize alone would leave it to a later turn of the event
            // loop.
            window.grab();
        }
    });
}

// The caller owns the label, which has no parent yet. Plain text is set so that QLabel does not
// examine the text for markup, and the font is that of the blocks it is compared with.
QLabel *bareWrappedLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ZV::bodyMd().font());
    return label;
}

// The window owns the box through its layout. Filling the box is left out of the time; the figure
// covers showing the window, one size hint, and opening, painting and closing the list.
double openDropDown(const QString &name)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *box = new FormComboBox;
    layout->addWidget(box);
    for (int i = 0; i < 100; ++i)
        box->addItem(name, name);
    return timed([&] {
        window.show();
        QCoreApplication::processEvents();
        box->sizeHint();
        box->showPopup();
        // The popup's pending events are handled here, before it is hidden, so that its first
        // display is part of the figure.
        QCoreApplication::processEvents();
        box->hidePopup();
    });
}

} // namespace

// Exit codes: 0 when every figure is within its bounds, 1 when the fonts could not be prepared, 2
// when at least one figure is out of bounds.
int main(int argc, char **argv)
{
    // Qt picks its platform when QApplication is constructed, so this has to come first. It
    // replaces any value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes (no raise, no keyboard grab) are not figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        // Warnings, notes and debug output are dropped. A fatal message still ends the program
        // after it is printed, since Qt aborts once the handler returns.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    // Line by line even into a pipe or a file, so each figure can be read as soon as it is
    // measured. It must come before anything is written to stdout.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!test_support::prepareWidgets()) {
        std::fprintf(stderr, "the panel's fonts could not be read\n");
        return 1;
    }
    // An argument that is not a number reads as 0 and is raised to one round, so the medians
    // always have a value.
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    const TextStyle style = ZV::bodyMd();
    // The figures below capture `style` and `font` by reference and run later, in the loop at the
    // end, so both must live as long as `figures`.
    const QFont font = style.font();
    using MakeBlock = std::function<QWidget *(const QString &)>;
    // Each maker returns a new widget without a parent, which `settleAtWidths` takes over.
    const QList<std::pair<QString, MakeBlock>> blocks{
        {u"plain label"_s, [&](const QString &text) { return widgets::plainLabel(text, style); }},
        {u"plain label, wrapping"_s, [&](const QString &text) { return widgets::plainLabel(text, style, widgets::Wrap::words); }},
        {u"wrapping label"_s, [](const QString &text) { return new WrappingLabel(text); }},
        {u"elided label, two lines"_s, [&](const QString &text) { return new ElidedLabel(text, style, 2); }},
        {u"elided label, no limit"_s, [&](const QString &text) { return new ElidedLabel(text, style, 0); }},
        {u"status chip"_s, [](const QString &text) { return new StatusChip(text, Tone::neutral); }},
    };

    // Appending only stores the functions; nothing is built or measured until the loop at the end.
    QList<Figure> figures;
    figures.append({u"elided label, 1,000,000 characters laid out at 100 widths, two lines"_s,
                    [&](int round) {
                        // Flattened before the clock starts: the figure is the layout alone, at
                        // the widths 250 to 349, each asked once.
                        const QString text = ElidedLabel::flattened(repeated(u"تقرير الحركة الشهرية "_s, 1000000, round));
                        return timed([&] {
                            for (int i = 0; i < 100; ++i)
                                ElidedLabel::layOut(text, style, 2, 250 + i, Qt::RightToLeft);
                        });
                    },
                    [&](int round) {
                        const QString start = repeated(u"تقرير الحركة الشهرية "_s, 1000, round);
                        return timed([&] {
                            for (int i = 0; i < 100; ++i)
                                bareLines(start, font, 2, 250 + i);
                        });
                    },
                    2000, 0, u"QTextLayout of two lines of its first 1,000 characters"_s});
    figures.append({u"elided label of 1,000,000 characters asked its height at 100 widths and its hint"_s,
                    [&](int round) {
                        // Another text than the figure before's, which keeps its layouts.
                        ElidedLabel label(repeated(u"تقرير الحركة الشهرية "_s, 1000000, round + 3000), style, 2);
                        return timed([&] {
                            for (int i = 0; i < 100; ++i)
                                label.heightForWidth(250 + i);
                            label.sizeHint();
                        });
                    },
                    [&](int round) {
                        const QString start = repeated(u"تقرير الحركة الشهرية "_s, 1000, round);
                        return timed([&] {
                            for (int i = 0; i < 100; ++i)
                                bareLines(start, font, 2, 250 + i);
                        });
                    },
                    2000, 0, u"QTextLayout of two lines of its first 1,000 characters"_s});
    figures.append({u"elided label of 100,000 characters asked 300 times at a table's three widths"_s,
                    [&](int round) {
                        ElidedLabel label(repeated(u"تعديل سجل المنتج "_s, 100000, round), style, 2);
                        // Asked before the clock starts, because it supplies one of the three
                        // widths; the work behind this first hint is not in the figure.
                        const int hint = label.sizeHint().width();
                        return timed([&] {
                            for (int i = 0; i < 300; ++i) {
                                // 900 requests in all against three layouts in the baseline. The
                                // 150 ms bound therefore holds only if repeated widths cost next
                                // to nothing.
                                for (const int width : {hint, 206, 29})
                                    label.heightForWidth(width);
                            }
                        });
                    },
                    [&](int round) {
                        const QString start = repeated(u"تعديل سجل المنتج "_s, 1000, round);
                        return timed([&] {
                            for (const int width : {400, 206, 29})
                                bareLines(start, font, 2, width);
                        });
                    },
                    150, 0, u"QTextLayout of two lines at the three widths, once"_s});
    figures.append({u"60 cells of one text of 100,000 characters, laid out and measured"_s,
                    [&](int round) {
                        const QString text = repeated(u"ملاحظة طويلة على حركة المخزون "_s, 100000, round + 1000);
                        QList<QString> own;
                        // Copies the characters into a buffer of its own. A plain QString copy
                        // would share the buffer, and the cells would then be equal by address and
                        // not just by content.
                        for (int i = 0; i < 60; ++i)
                            own.append(QString(text.data(), text.size()));
                        return timed([&] {
                            for (const QString &cell : std::as_const(own)) {
                                ElidedLabel::layOut(cell, style, 2, 212, Qt::RightToLeft);
                                ElidedLabel::naturalWidth(cell, style);
                            }
                        });
                    },
                    [&](int round) {
                        const QString text = repeated(u"ملاحظة طويلة على حركة المخزون "_s, 100000, round + 2000);
                        QList<QString> own;
                        // The differing word goes first, so the cells part from their first
                        // letters on. The offsets 1000 and 2000 keep these texts apart from those
                        // of the other side.
                        for (int i = 0; i < 60; ++i)
                            own.append(distinctWord(i) + text);
                        return timed([&] {
                            for (const QString &cell : std::as_const(own)) {
                                ElidedLabel::layOut(cell, style, 2, 212, Qt::RightToLeft);
                                ElidedLabel::naturalWidth(cell, style);
                            }
                        });
                    },
                    0, 0.25, u"60 cells of distinct texts"_s});
    figures.append({u"elided label without a limit, 1,000,000 characters at 400 pixels"_s,
                    [&](int round) {
                        const QString text = repeated(u"كلمة "_s, 1000000, round);
                        return timed([&] { ElidedLabel::layOut(text, style, 0, 400, Qt::RightToLeft); });
                    },
                    [&](int round) {
                        // The baseline lays out one page only, while the label is given the whole
                        // million characters, hence a bound in milliseconds and none on the ratio.
                        const QString page = repeated(u"كلمة "_s, widgets::wrappedTextCap, round);
                        return timed([&] { bareLines(page, font, 0, 400); });
                    },
                    2000, 0, u"QTextLayout of a page (10,000 characters), every line"_s});
    figures.append({u"drop-down of 100 entries of 100,000 characters, shown and opened"_s,
                    [&](int round) { return openDropDown(repeated(u"حساب المبيعات "_s, 100000, round)); },
                    [&](int round) { return openDropDown(distinctWord(round) + u"حساب المبيعات"_s); },
                    3000, 0, u"the same drop-down of 100 short names"_s});
    for (const auto &[name, make] : blocks) {
        // `make` is a structured binding, which a lambda can capture only from C++20 on. The copy
        // is an ordinary variable, and the figure keeps its own maker.
        const MakeBlock build = make;
        figures.append({name + u" of 100,000 characters, shown and settled at four widths"_s,
                        [build](int round) { return settleAtWidths(build(repeated(u"وصف طويل للمنتج "_s, 100000, round))); },
                        [](int round) {
                            return settleAtWidths(bareWrappedLabel(repeated(u"وصف طويل للمنتج "_s, widgets::wrappedTextCap, round)));
                        },
                        1000, 0, u"a bare wrapped QLabel of a page (10,000 characters)"_s});
    }
    figures.append({u"status chip of 100,000 characters asked its sizes 300 times"_s,
                    [&](int round) {
                        // The chip is built outside the time, but its first size request is inside
                        // it, followed by 599 more.
                        StatusChip chip(repeated(u"بانتظار الاستلام "_s, 100000, round), Tone::neutral);
                        return timed([&] {
                            for (int i = 0; i < 300; ++i) {
                                chip.sizeHint();
                                chip.minimumSizeHint();
                            }
                        });
                    },
                    [&](int round) {
                        const QString start = repeated(u"بانتظار الاستلام "_s, 500, round);
                        return timed([&] { QFontMetricsF(font).horizontalAdvance(start); });
                    },
                    150, 0, u"one advance of its first 500 characters"_s});
    // The one figure with both bounds, and both must hold: with a baseline of 10 ms the ratio
    // allows 200 ms, with one of 30 ms the 400 ms bound is the tighter.
    figures.append({u"wrapping label of a page asked its hint and its height at 100 widths"_s,
                    [&](int round) {
                        std::unique_ptr<QLabel> label(widgets::plainLabel(
                            repeated(u"وصف طويل للقيد "_s, widgets::wrappedTextCap, round), style, widgets::Wrap::words));
                        return timed([&] {
                            label->sizeHint();
                            for (int width = 200; width < 300; ++width)
                                label->heightForWidth(width);
                        });
                    },
                    [&](int round) {
                        std::unique_ptr<QLabel> plain(bareWrappedLabel(repeated(u"وصف طويل للقيد "_s, widgets::wrappedTextCap, round)));
                        return timed([&] {
                            plain->heightForWidth(250);
                            plain->heightForWidth(251);
                        });
                    },
                    400, 20, u"a bare QLabel of the page asked at two widths"_s});
    // The ratio is the whole test: if 12 distinct pages take 120 ms, 12 labels of one page may
    // take at most 30 ms.
    figures.append({u"12 wrapping labels of one page asked at three widths"_s,
                    [&](int round) {
                        const QString text = repeated(u"قيد تسوية لحساب المورد "_s, widgets::wrappedTextCap, round + 1000);
                        std::vector<std::unique_ptr<QLabel>> made;
                        for (int i = 0; i < 12; ++i)
                            made.emplace_back(widgets::plainLabel(text, style, widgets::Wrap::words));
                        return timed([&] {
                            for (const auto &label : made) {
                                for (const int width : {320, 480, 640})
                                    label->heightForWidth(width);
                            }
                        });
                    },
                    [&](int round) {
                        const QString text = repeated(u"قيد تسوية لحساب المورد "_s, widgets::wrappedTextCap, round + 2000);
                        std::vector<std::unique_ptr<QLabel>> made;
                        // All twelve pages differ from their first word, so no label can profit
                        // from the layout of another's text.
                        for (int i = 0; i < 12; ++i)
                            made.emplace_back(widgets::plainLabel(distinctWord(i) + text, style, widgets::Wrap::words));
                        return timed([&] {
                            for (const auto &label : made) {
                                for (const int width : {320, 480, 640})
                                    label->heightForWidth(width);
                            }
                        });
                    },
                    0, 0.25, u"12 wrapping labels of distinct pages"_s});

    std::printf("processor time of the main thread, median of %d rounds, each beside its baseline\n", rounds);
    bool inBounds = true;
    for (const Figure &figure : std::as_const(figures)) {
        std::vector<double> ours, bare;
        for (int round = 0; round < rounds; ++round) {
            // The two sides alternate within a round, so a change in the machine's speed falls on
            // both and not on one side's whole series.
            ours.push_back(figure.ours(round));
            bare.push_back(figure.bare(round));
        }
        const double oursMs = median(ours), bareMs = median(bare);
        // A ratio of the two medians, not a median of ratios. The floor of 0.001 ms avoids a
        // division by zero when the baseline is too short for the clock.
        const double ratio = oursMs / std::max(bareMs, 0.001);
        QStringList bounds;
        bool ok = true;
        // A bound of 0 adds neither a check nor a word to the report. A figure exactly on its
        // bound passes.
        if (figure.boundMs > 0) {
            bounds << u"at most %1 ms"_s.arg(figure.boundMs);
            ok = ok && oursMs <= figure.boundMs;
        }
        if (figure.ratioAtMost > 0) {
            bounds << u"ratio at most %1"_s.arg(figure.ratioAtMost);
            ok = ok && ratio <= figure.ratioAtMost;
        }
        // A figure out of bounds is remembered but does not stop the run, so the report still
        // covers the ones after it.
        inBounds = inBounds && ok;
        std::printf("%s: %.2f ms; %s: %.2f ms; ratio %.2f (%s)%s\n", qPrintable(figure.name), oursMs,
                    qPrintable(figure.bareName), bareMs, ratio, qPrintable(bounds.join(u", "_s)),
                    ok ? "" : "  OUT OF BOUNDS");
    }
    return inBounds ? 0 : 2;
}
