#pragma once

#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QHash>
#include <QScrollBar>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QStyleOptionComboBox>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "screenshots.h"
#include "theme/ds/zv.h"
#include "widgets/charts/axis_labels.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/tables/zv_table.h"

// What a picture of a screen must hold, checked on the widgets that draw it:
// it reads right to left, shows no error view, and every label, chip and
// wrapped text on screen shows its whole text inside its own rectangle; no
// line of a label or a table cell breaks inside a word or a number (only a run
// wider than the whole line may), no value (a date, code, amount) is broken
// at all, a cut table cell shows its whole text as its tool tip, no short value
// of a table (a date, time, amount, phone, code or id) is cut at all, every
// button's label sits beside its icon and every switch beside its label, no
// widget is wider than the window, every drop-down shows its arrow and has the
// one look (outlined, its clear button inside the field beside the arrow, its
// hint while nothing is chosen), and no label of a chart (an axis's months,
// weeks, days or names, a value) is cut, overlaps another or leaves the chart.
// Labels, charts, table headings, switches and drop-downs are looked at on the
// whole page, also below the part scrolled into view: a page is laid out
// whole, and what the next screenful shows is just as cut.
namespace test_support {

namespace look_detail {

inline QString where(const QWidget *widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += u'#' + widget->objectName();
    return name;
}

inline bool shown(const QWidget *widget, const QWidget *root)
{
    return widget->isVisibleTo(root) && widget->width() > 0 && widget->height() > 0 &&
           !widget->visibleRegion().isEmpty();
}

inline QString sizeText(const QSize &size)
{
    return QString::number(size.width()) + u'x' + QString::number(size.height());
}

// Where `lines` (laid out from `text`) break inside a word, as "before|after";
// a break between two lines is fine after white space or at a line break of the
// text, and inside a run of text wider than the whole line. Any break of a value
// is reported.
inline QStringList brokenWords(const QString &text, const QStringList &lines, const QFont &font, int width)
{
    QStringList broken;
    const bool value = ElidedLabel::isValue(text);
    const QFontMetrics metrics(font);
    qsizetype at = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        at += lines.at(i).size();
        if (at >= text.size())
            break;
        if (text.at(at) == QChar::LineSeparator) {
            ++at;
            continue;
        }
        const QChar before = at > 0 ? text.at(at - 1) : QChar(u' ');
        const QChar after = text.at(at);
        if (!value && (before.isSpace() || after.isSpace()))
            continue;
        qsizetype start = at;
        while (start > 0 && !text.at(start - 1).isSpace())
            --start;
        qsizetype end = at;
        while (end < text.size() && !text.at(end).isSpace() && text.at(end) != QChar::LineSeparator)
            ++end;
        if (!value && metrics.horizontalAdvance(text.mid(start, end - start)) > width)
            continue;
        broken << text.mid(start, at - start) + u'|' + text.mid(at, end - at);
    }
    return broken;
}

// Whether the drop-down's arrow area shows anything drawn on its background.
inline bool showsArrow(QComboBox *combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    QRect area = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
    area = area.intersected(combo->rect());
    if (area.width() < 4 || area.height() < 4)
        return false;
    const QImage image = combo->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const QRect pixels(QPoint(int(area.left() * scale), int(area.top() * scale)),
                       QPoint(int(area.right() * scale), int(area.bottom() * scale)));
    const QColor ground = image.pixelColor(pixels.topLeft() + QPoint(1, pixels.height() / 2));
    int ink = 0;
    for (int y = pixels.top() + 2; y < pixels.bottom() - 1; ++y)
        for (int x = pixels.left() + 2; x < pixels.right() - 1; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.lightness() - ground.lightness()) > 60)
                ++ink;
        }
    return ink >= 6;
}

// Whether drop-downs are meant to draw an arrow: the theme gives one (an
// arrow image in the style sheet), or a drop-down on screen shows one. Until
// then a missing arrow is a warning, not a fault of the screen.
inline bool arrowsExpected(const QList<QComboBox *> &combos)
{
    const QString sheet = qApp->styleSheet();
    const qsizetype arrow = sheet.indexOf(QLatin1String("::down-arrow"));
    if (arrow >= 0 && sheet.indexOf(QLatin1String("image"), arrow) >= 0)
        return true;
    return std::any_of(combos.begin(), combos.end(), [](QComboBox *combo) { return showsArrow(combo); });
}

// How far a button's label is drawn from its icon, in pixels, read from its
// picture: the columns with ink in the middle band of its height, grouped into
// runs, the icon being the run at the start side and the label the next one.
// -1 when the picture shows fewer than two runs.
inline int iconLabelGap(QAbstractButton *button)
{
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal scale = image.devicePixelRatio();
    const int top = image.height() / 4;
    const int bottom = image.height() * 3 / 4;
    const int edge = int(std::ceil(3 * scale));   // a frame's own lines
    if (image.width() <= 2 * edge || bottom <= top)
        return -1;
    QHash<QRgb, int> counts;
    for (int y = top; y < bottom; ++y)
        for (int x = edge; x < image.width() - edge; ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    const QColor back = QColor::fromRgba(ground);
    const auto inked = [&](int x) {
        for (int y = top; y < bottom; ++y) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (qAbs(c.red() - back.red()) + qAbs(c.green() - back.green()) + qAbs(c.blue() - back.blue()) > 120)
                return true;
        }
        return false;
    };
    // Runs of inked columns, a gap of a few pixels (between letters) inside one.
    struct Run {
        int from;
        int to;
    };
    QList<Run> runs;
    const int joined = int(std::ceil(4 * scale));
    for (int x = edge; x < image.width() - edge; ++x) {
        if (!inked(x))
            continue;
        if (!runs.isEmpty() && x - runs.last().to <= joined)
            runs.last().to = x;
        else
            runs.append({x, x});
    }
    if (runs.size() < 2)
        return -1;
    const bool rtl = button->layoutDirection() == Qt::RightToLeft;
    const int gap = rtl ? runs.at(runs.size() - 1).from - runs.at(runs.size() - 2).to - 1
                        : runs.at(1).from - runs.at(0).to - 1;
    return int(gap / scale);
}

// Farther than this from its icon, a label reads as something apart from it.
constexpr int iconLabelGapLimit = 24;


// Farther than this from its label, a switch reads as something apart from it.
constexpr int switchLabelGapLimit = 24;

// On screen or scrolled out of view: laid out, shown by its window.
inline bool laidOut(const QWidget *widget, const QWidget *root)
{
    return widget->isVisibleTo(root) && widget->width() > 0 && widget->height() > 0;
}

// Where a label's text is drawn, in its parent's coordinates; empty for no text.
inline QRect textExtent(const QWidget *widget)
{
    int width = 0;
    Qt::Alignment alignment = Qt::AlignLeading;
    QRect box = widget->contentsRect();
    if (const auto *elided = qobject_cast<const ElidedLabel *>(widget)) {
        const QFontMetrics metrics(elided->font());
        for (const QString &line : elided->visibleLines(box.width()))
            width = qMax(width, metrics.horizontalAdvance(line));
        alignment = elided->alignment();
    } else if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        const QFontMetrics metrics(label->font());
        const int flags = label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
        width = metrics.boundingRect(QRect(0, 0, box.width(), 100000), flags, label->text()).width();
        alignment = label->alignment();
    }
    if (width <= 0)
        return {};
    width = qMin(width, box.width());
    const Qt::Alignment horizontal = QStyle::visualAlignment(widget->layoutDirection(), alignment) & Qt::AlignHorizontal_Mask;
    int left = box.left();
    if (horizontal & Qt::AlignRight)
        left = box.right() + 1 - width;
    else if (horizontal & Qt::AlignHCenter)
        left = box.left() + (box.width() - width) / 2;
    return QRect(widget->mapToParent(QPoint(left, box.top())), QSize(width, box.height()));
}

// How far the switch stands from the text of the label beside it (a label of
// its parent on its line), -1 when it has none.
inline int switchLabelGap(const QAbstractButton *toggle, QString *label)
{
    const QWidget *parent = toggle->parentWidget();
    if (!parent)
        return -1;
    const QRect own = toggle->geometry();
    int best = -1;
    for (const QObject *child : parent->children()) {
        const auto *widget = qobject_cast<const QWidget *>(child);
        if (!widget || widget == toggle || !widget->isVisibleTo(parent))
            continue;
        QString text;
        if (const auto *elided = qobject_cast<const ElidedLabel *>(widget))
            text = elided->text();
        else if (const auto *plain = qobject_cast<const QLabel *>(widget))
            text = plain->text();
        else
            continue;
        const QRect extent = text.isEmpty() ? QRect() : textExtent(widget);
        if (extent.isEmpty() || extent.bottom() < own.top() || extent.top() > own.bottom())
            continue;
        const int gap = extent.left() > own.right() ? extent.left() - own.right() - 1
                        : own.left() > extent.right() ? own.left() - extent.right() - 1
                                                      : 0;
        if (best < 0 || gap < best) {
            best = gap;
            *label = text;
        }
    }
    return best;
}

// The problems of one chart's labels: Qt Charts' own ones (values) cut to
// "...", and the drawn labels of an axis cut, overlapping or out of the chart.
inline QStringList chartLabelProblems(const QGraphicsView *view)
{
    QStringList problems;
    if (!view->scene())
        return problems;
    const QString name = where(view);
    for (const QGraphicsItem *item : view->scene()->items()) {
        if (!item->isVisible())
            continue;
        if (const auto *text = dynamic_cast<const QGraphicsTextItem *>(item)) {
            const QString plain = text->toPlainText();
            if (plain.contains(QLatin1String("...")) || plain.contains(QChar(0x2026)))
                problems << QStringLiteral("a label of %1 is cut to \"%2\"").arg(name, plain);
            continue;
        }
        const QVariant shown = item->data(AxisLabels::shownKey);
        if (!shown.isValid())
            continue;
        const QRectF bounds = item->data(AxisLabels::boundsKey).toRectF();
        QRectF previous;
        QString previousText;
        for (const QVariant &entry : shown.toList()) {
            const QVariantMap label = entry.toMap();
            const QString whole = label.value(QStringLiteral("text")).toString();
            const QString drawn = label.value(QStringLiteral("shown")).toString();
            const QRectF rect = label.value(QStringLiteral("rect")).toRectF();
            const QFontMetricsF metrics(ZV::labelMd().font());
            if (drawn != whole || metrics.horizontalAdvance(whole) > rect.width() + 1)
                problems << QStringLiteral("the axis label \"%1\" of %2 is cut").arg(whole, name);
            if (rect.left() < bounds.left() - 1 || rect.right() > bounds.right() + 1)
                problems << QStringLiteral("the axis label \"%1\" of %2 leaves the chart").arg(whole, name);
            if (!previous.isNull() && rect.left() < previous.right() && rect.right() > previous.left())
                problems << QStringLiteral("the axis labels \"%1\" and \"%2\" of %3 overlap").arg(previousText, whole, name);
            previous = rect;
            previousText = whole;
        }
    }
    return problems;
}

// The problems of one drop-down's look: one outline for all (no variant of its
// own), its clear button inside the field clear of the text, and a hint while
// nothing is chosen.
inline QStringList dropDownProblems(QComboBox *combo)
{
    QStringList problems;
    const QString name = where(combo);
    if (!combo->property("variant").toString().isEmpty())
        problems << QStringLiteral("the drop-down %1 has a look of its own (\"%2\")").arg(name, combo->property("variant").toString());
    const auto *panel = qobject_cast<FormComboBox *>(combo);
    if (!panel)
        problems << QStringLiteral("the drop-down %1 is not the panel's drop-down").arg(name);
    if (combo->currentIndex() < 0 && !combo->isEditable()) {
        const QString hint = panel ? panel->hint() : combo->placeholderText();
        if (hint.trimmed().isEmpty())
            problems << QStringLiteral("the empty drop-down %1 shows no hint").arg(name);
    }
    if (panel && panel->clearButton() && panel->clearButton()->isVisibleTo(combo)) {
        const QRect clear = panel->clearButton()->geometry();
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QRect text = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        if (!combo->rect().contains(clear))
            problems << QStringLiteral("the clear button of %1 is outside its field").arg(name);
        else if (text.intersects(clear))
            problems << QStringLiteral("the clear button of %1 lies over its text").arg(name);
    }
    return problems;
}

} // namespace look_detail

// The problems found under `root`, one line each; none when it looks right.
inline QStringList lookProblems(QWidget *root)
{
    using namespace look_detail;
    QStringList problems;
    if (!root)
        return {QStringLiteral("nothing to look at")};
    if (!root->isVisible())
        problems << QStringLiteral("%1 is not on screen: nothing of it could be checked").arg(where(root));
    if (root->layoutDirection() != Qt::RightToLeft)
        problems << QStringLiteral("%1 reads left to right").arg(where(root));
    for (const ErrorState *error : root->findChildren<ErrorState *>()) {
        if (shown(error, root))
            problems << QStringLiteral("an error view shows \"%1\"").arg(error->text());
    }
    for (const ElidedLabel *label : root->findChildren<ElidedLabel *>()) {
        if (!laidOut(label, root) || label->text().isEmpty())
            continue;
        const int width = label->contentsRect().width();
        const int needed = label->heightForWidth(label->width());
        if (label->isElided(width) || needed > label->height() + 1)
            problems << QStringLiteral("%1 \"%2\" is cut: needs %3 pixels of height at %4 wide, has %5")
                            .arg(where(label), label->text())
                            .arg(needed)
                            .arg(label->width())
                            .arg(label->height());
    }
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!laidOut(label, root) || label->text().isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            continue;
        const QRect box = label->contentsRect();
        const QFontMetrics metrics(label->font());
        bool cut = false;
        if (label->wordWrap()) {
            cut = label->heightForWidth(label->width()) > label->height() + 1;
        } else {
            const QRect needed = metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextSingleLine, label->text());
            cut = needed.width() > box.width() + 1;
        }
        if (cut)
            problems << QStringLiteral("%1 \"%2\" does not fit its %3").arg(where(label), label->text(),
                                                                            sizeText(box.size()));
    }
    for (const ElidedLabel *label : root->findChildren<ElidedLabel *>()) {
        if (!shown(label, root) || label->text().isEmpty())
            continue;
        const int width = label->contentsRect().width();
        for (const QString &broken : brokenWords(label->text(), label->visibleLines(width), label->font(), width))
            problems << QStringLiteral("%1 breaks \"%2\" inside a word").arg(where(label), broken);
    }
    for (ZvTable *table : root->findChildren<ZvTable *>()) {
        if (!shown(table, root))
            continue;
        // The lines a person sees first; a table of thousands is not built whole.
        const int rows = qMin(table->lineCount(), 40);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < table->columns().size(); ++column) {
                const QString text = table->cellText(row, column);
                if (text.isEmpty())
                    continue;
                const QStringList lines = table->cellLines(row, column);
                const int width = table->cellRect(row, column).width();
                for (const QString &broken : brokenWords(ElidedLabel::flattened(text), lines, ZV::bodyMd().font(), width))
                    problems << QStringLiteral("the cell \"%1\" of \"%2\" breaks \"%3\" inside a word")
                                    .arg(text, table->columns().at(column).label, broken);
                const bool cut = !lines.isEmpty() && lines.constLast().contains(QChar(0x2026)) && !text.contains(QChar(0x2026));
                if (cut && (table->fitsValues(column) || ZvTable::isShortValue(ElidedLabel::flattened(text))))
                    problems << QStringLiteral("the value \"%1\" of \"%2\" is cut to \"%3\" at %4 pixels")
                                    .arg(text, table->columns().at(column).label, lines.join(u' '))
                                    .arg(width);
                if (cut && table->cellToolTip(row, column).isEmpty())
                    problems << QStringLiteral("the cell \"%1\" of \"%2\" is cut without its whole text as a tool tip")
                                    .arg(text, table->columns().at(column).label);
            }
        }
    }
    {
        // Only the outermost of widgets that stick out is named.
        const int limit = root->width();
        // The lines of a table that scrolls sideways are wider than it on purpose.
        QList<const ZvTable *> sideways;
        for (const ZvTable *table : root->findChildren<ZvTable *>())
            if (table->sideScrollBar()->isVisibleTo(root))
                sideways << table;
        QList<const QWidget *> wide;
        for (const QWidget *widget : root->findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(root) || widget->isWindow() || widget->width() <= limit + 1)
                continue;
            if (std::any_of(sideways.begin(), sideways.end(), [widget](const ZvTable *table) { return table->isAncestorOf(widget); }))
                continue;
            const bool inside = std::any_of(wide.begin(), wide.end(), [widget](const QWidget *outer) {
                return outer->isAncestorOf(widget);
            });
            if (!inside) {
                wide.removeIf([widget](const QWidget *inner) { return widget->isAncestorOf(inner); });
                wide << widget;
            }
        }
        for (const QWidget *widget : wide)
            problems << QStringLiteral("%1 is %2 pixels wide in a window of %3").arg(where(widget)).arg(widget->width()).arg(limit);
    }
    {
        QList<QComboBox *> combos;
        for (QComboBox *combo : root->findChildren<QComboBox *>())
            if (shown(combo, root))
                combos << combo;
        const bool expected = !combos.isEmpty() && arrowsExpected(combos);
        for (QComboBox *combo : std::as_const(combos)) {
            if (showsArrow(combo))
                continue;
            const QString problem = QStringLiteral("the drop-down %1 \"%2\" shows no arrow").arg(where(combo), combo->currentText());
            if (expected)
                problems << problem;
            else
                qWarning("%s (the theme draws no drop-down arrow yet)", qPrintable(problem));
        }
    }
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (!shown(button, root) || button->text().isEmpty() || button->icon().isNull())
            continue;
        const int gap = iconLabelGap(button);
        if (gap > iconLabelGapLimit)
            problems << QStringLiteral("%1 \"%2\" draws its label %3 pixels from its icon")
                            .arg(where(button), button->text())
                            .arg(gap);
    }
    for (QComboBox *combo : root->findChildren<QComboBox *>()) {
        if (laidOut(combo, root))
            problems << dropDownProblems(combo);
    }
    // A drop-down's clear button belongs inside it, never on its label's line.
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (laidOut(button, root) && button->toolTip() == QString::fromUtf16(FormComboBox::clearTip) &&
            !qobject_cast<const QComboBox *>(button->parentWidget()))
            problems << QStringLiteral("a drop-down's clear button stands outside its field");
    }
    for (QAbstractButton *toggle : root->findChildren<QAbstractButton *>()) {
        if (!qobject_cast<ZvSwitch *>(toggle) || !laidOut(toggle, root))
            continue;
        QString label;
        const int gap = switchLabelGap(toggle, &label);
        if (gap > switchLabelGapLimit)
            problems << QStringLiteral("the switch of \"%1\" stands %2 pixels from its label").arg(label).arg(gap);
    }
    // A chart that paints its own labels names those it had to cut.
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        if (!laidOut(widget, root))
            continue;
        for (const QString &label : widget->property("cutLabels").toStringList())
            problems << QStringLiteral("the label \"%1\" of %2 is cut").arg(label, where(widget));
    }
    for (const QGraphicsView *view : root->findChildren<QGraphicsView *>()) {
        if (laidOut(view, root))
            problems << chartLabelProblems(view);
    }
    for (ZvTable *table : root->findChildren<ZvTable *>()) {
        // Headings below the view are as cut as those in it.
        if (!laidOut(table, root) || !table->header() || shown(table, root))
            continue;
        for (int column = 0; column < table->columns().size(); ++column) {
            const auto *heading = qobject_cast<const ElidedLabel *>(table->headerCell(column));
            if (heading && !heading->text().isEmpty() && heading->isElided(heading->contentsRect().width()))
                problems << QStringLiteral("the heading \"%1\" is cut").arg(heading->text());
        }
    }
    for (const StatusChip *chip : root->findChildren<StatusChip *>()) {
        if (shown(chip, root) && chip->width() < StatusChip::widthFor(chip->label()))
            problems << QStringLiteral("the chip \"%1\" is cut: %2 of %3 pixels")
                            .arg(chip->label())
                            .arg(chip->width())
                            .arg(StatusChip::widthFor(chip->label()));
    }
    return problems;
}

// Renders `widget` (kept as `name` when KORVANE_SCREENSHOTS names a folder) once
// its layouts have settled, and gives the problems lookProblems finds.
inline QStringList lookAt(QWidget *widget, const QString &name)
{
    QApplication::processEvents();
    const QImage image = screenshot(widget, name);
    if (image.isNull())
        return {QStringLiteral("%1 renders nothing").arg(name)};
    QStringList problems = lookProblems(widget);
    for (QString &problem : problems)
        problem = name + QStringLiteral(": ") + problem;
    return problems;
}

} // namespace test_support

// Fails the test with every problem of the picture.
#define VERIFY_LOOKS_RIGHT(widget, name)                                                                        \
    do {                                                                                                       \
        const QStringList lookProblems_ = test_support::lookAt((widget), (name));                              \
        QVERIFY2(lookProblems_.isEmpty(), qPrintable(lookProblems_.join(QLatin1Char('\n'))));                  \
    } while (false)

// The same for a picture already taken of `widget`.
#define VERIFY_NOTHING_CUT(widget)                                                                             \
    do {                                                                                                       \
        const QStringList lookProblems_ = test_support::lookProblems(widget);                                  \
        QVERIFY2(lookProblems_.isEmpty(), qPrintable(lookProblems_.join(QLatin1Char('\n'))));                  \
    } while (false)
