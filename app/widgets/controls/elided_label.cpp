#include "widgets/controls/elided_label.h"

#include <algorithm>
#include <optional>

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

#include "models/bidi_text.h"
#include "models/text_format.h"
#include "theme/ds/zv.h"
#include "widgets/controls/shaped_text_cache.h"

namespace {

constexpr QChar ltrIsolate(0x2066);
constexpr QChar popIsolate(0x2069);
constexpr QChar wordJoiner(0x2060);
// A value is short: a date and time, a phone number, an amount, a code.
constexpr qsizetype valueLength = 64;

// More than a line of any screen holds: a line of 4,000 pixels at a pixel a
// character (no character that starts a letter is narrower).
constexpr qsizetype lineCap = 4000;
// The longest paragraph measured for the width hint.
constexpr qsizetype naturalParagraphCap = 2000;
// A label that wraps without a limit shows at most this much (a page of text):
// a longer text is cut and ends in an ellipsis, so that a text of megabytes is
// never laid out whole.
constexpr qsizetype unlimitedCap = 10000;
// How many characters a line of `width` pixels is first thought to hold; the
// guess is widened while the lines laid out of that much text run out of it.
qsizetype firstGuessPerLine(int width)
{
    return qsizetype(width) / 4 + 16;
}
// The shown rest of the last line must stop this far before the end of a cut
// text for the cut to have made no difference (the shaping of the characters
// next to the cut may).
constexpr qsizetype cutMargin = 8;

// `text` elided to one line of `width`, measuring only its start: as much as a
// line is first thought to hold, widened while the elided line runs out of it.
QString elidedStart(const QString &text, const QFontMetricsF &metrics, int width)
{
    for (qsizetype limit = firstGuessPerLine(width); limit < text.size(); limit *= 4) {
        qsizetype at = limit;
        if (text.at(at - 1).isHighSurrogate())
            --at;
        shaped_text::countLayout(at);
        const QString shown = metrics.elidedText(text.left(at), Qt::ElideRight, width);
        if (shown.size() - 1 + cutMargin < at)
            return shown;
    }
    shaped_text::countLayout(text.size());
    return metrics.elidedText(text, Qt::ElideRight, width);
}

// The code a line ending at `end` stops inside of; null when it ends between words.
const bidi_text::Run *codeBrokenAt(const QList<bidi_text::Run> &codes, qsizetype end)
{
    for (const bidi_text::Run &code : codes) {
        if (code.start < end && end < code.start + code.length)
            return &code;
    }
    return nullptr;
}

// The lines of `text` at `width`: at most maxLines (no limit when 0), the last
// one taking the rest of the text cut with an ellipsis. With `more`, the text
// is the start of a longer one: an empty result says the lines ran out of it
// before they were done, so that the longer text could have shown more.
//
// A code is one run: a line that would end inside one ends before it instead,
// and a code longer than a whole line is that line, cut at its end with an
// ellipsis; the next line goes on after it.
std::optional<ElidedLabel::Lines> layOutPart(const QString &text, const QFont &font, int maxLines, int width,
                                             Qt::LayoutDirection direction, bool more)
{
    ElidedLabel::Lines laid;
    const QFontMetricsF metrics(font);
    const QList<bidi_text::Run> codes = bidi_text::codeRuns(text);
    shaped_text::countLayout(text.size());
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        shaped_text::countLines();
        line.setLineWidth(width);
        const qsizetype start = line.textStart();
        if (maxLines > 0 && laid.lines.size() == maxLines - 1) {
            // The last allowed line takes the rest of the text, cut to fit.
            const QString rest = text.mid(start).replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString cut = elidedStart(rest, metrics, width);
            if (more && cut.size() - 1 + cutMargin >= rest.size())
                return std::nullopt;
            laid.elided = more || cut != rest;
            laid.lines << cut;
            break;
        }
        std::optional<QString> shown;
        if (const bidi_text::Run *code = codes.isEmpty() ? nullptr : codeBrokenAt(codes, start + line.textLength())) {
            if (code->start > start) {
                // The line ends before the code, which starts the next one.
                line.setNumColumns(int(code->start - start), width);
            } else {
                // Longer than a line: the line is the code, cut at its end, and
                // the next line starts after it and its spaces.
                qsizetype end = code->start + code->length;
                shaped_text::countLayout(end - start);
                shown = metrics.elidedText(text.mid(start, end - start), Qt::ElideRight, width);
                while (end < text.size() && text.at(end).isSpace() && text.at(end) != QChar::LineSeparator)
                    ++end;
                // A paragraph break after it ends this line, not a line of its own.
                if (end < text.size() && text.at(end) == QChar::LineSeparator)
                    ++end;
                // Without a width: the columns alone end the line.
                line.setNumColumns(int(end - start));
                laid.elided = true;
            }
        }
        if (more && line.textStart() + line.textLength() >= text.size())
            return std::nullopt;
        if (!shown) {
            shown = text.mid(start, line.textLength());
            if (shown->endsWith(QChar::LineSeparator))
                shown->chop(1);
        }
        laid.lines << *shown;
    }
    layout.endLayout();
    return laid;
}

struct LayoutKey {
    QString text;
    QFont font;
    int maxLines = 0;
    int width = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool operator==(const LayoutKey &other) const = default;
};

size_t qHash(const LayoutKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.maxLines, key.width, int(key.direction));
}

struct WidthKey {
    QString text;
    QFont font;
    bool operator==(const WidthKey &other) const = default;
};

size_t qHash(const WidthKey &key, size_t seed = 0) { return qHashMulti(seed, key.text, key.font); }

// Kept for every label and cell that shows the same text (see shaped_text_cache.h).
thread_local shaped_text::Kept<LayoutKey, ElidedLabel::Lines> laidOut;
thread_local shaped_text::Kept<WidthKey, int> measuredWidths;

} // namespace

QString ElidedLabel::cut(QString text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype at = qMax<qsizetype>(0, limit);
    // Never leave half of a surrogate pair behind.
    if (at > 0 && text.at(at - 1).isHighSurrogate())
        --at;
    text.truncate(at);
    text += QChar(0x2026);
    return text;
}

QString ElidedLabel::elidedLine(const QString &text, const QFont &font, qreal width)
{
    // No character that starts a letter is narrower than a pixel (marks and
    // joiners are, and ride on the one before).
    const qsizetype holds = qsizetype(std::max<qreal>(0, width)) + cutMargin;
    const QString measured = cut(text, holds);
    shaped_text::countLayout(measured.size());
    return QFontMetricsF(font).elidedText(measured, Qt::ElideRight, width);
}

QString ElidedLabel::codesJoined(const QString &text)
{
    const QList<bidi_text::Run> codes = bidi_text::codeRuns(text);
    if (codes.isEmpty())
        return text;
    QString joined;
    joined.reserve(text.size() * 2);
    qsizetype from = 0;
    for (const bidi_text::Run &code : codes) {
        joined += QStringView(text).mid(from, code.start - from);
        const qsizetype end = code.start + code.length;
        for (qsizetype i = code.start; i < end; ++i) {
            joined += text.at(i);
            if (i + 1 < end && !text.at(i).isHighSurrogate())
                joined += wordJoiner;
        }
        from = end;
    }
    joined += QStringView(text).mid(from);
    return joined;
}

QString ElidedLabel::codesIsolated(const QString &line)
{
    const QList<bidi_text::Run> codes = bidi_text::codeRuns(line);
    if (codes.isEmpty())
        return line;
    QString drawn;
    drawn.reserve(line.size() + 2 * codes.size());
    qsizetype from = 0;
    for (const bidi_text::Run &code : codes) {
        drawn += QStringView(line).mid(from, code.start - from);
        drawn += ltrIsolate;
        drawn += QStringView(line).mid(code.start, code.length);
        drawn += popIsolate;
        from = code.start + code.length;
    }
    drawn += QStringView(line).mid(from);
    return drawn;
}

QString ElidedLabel::flattened(QString text)
{
    // Paragraph breaks of the source stay breaks; other control characters that
    // would draw boxes become spaces.
    for (QChar &c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
    }
    return text;
}

Qt::LayoutDirection ElidedLabel::directionFor(QStringView text, Qt::LayoutDirection fallback)
{
    bool digit = false;
    bool letter = false;
    bidi_text::eachDirection(text, [&](QChar::Direction direction) {
        switch (direction) {
        case QChar::DirL:
        case QChar::DirR:
        case QChar::DirAL:
            letter = true;
            return false;
        case QChar::DirEN:
        case QChar::DirAN:
            digit = true;
            return true;
        default:
            return true;
        }
    });
    if (letter)
        return fallback;
    return digit ? Qt::LeftToRight : fallback;
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : ElidedLabel(text, ZV::bodyMd(), 2, parent) {}

ElidedLabel::ElidedLabel(const QString &text, const TextStyle &style, int maxLines, QWidget *parent)
    : QWidget(parent), m_text(flattened(text)), m_style(style), m_maxLines(qMax(0, maxLines))
{
    setFont(m_style.font());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setText(const QString &text)
{
    const QString flat = flattened(text);
    if (flat == m_text)
        return;
    m_text = flat;
    setAccessibleName(m_text);
    invalidate();
}

void ElidedLabel::setTextStyle(const TextStyle &style)
{
    m_style = style;
    setFont(m_style.font());
    invalidate();
}

void ElidedLabel::setMaxLines(int maxLines)
{
    m_maxLines = qMax(0, maxLines);
    invalidate();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ElidedLabel::invalidate()
{
    for (Laid &laid : m_laid)
        laid = {};
    m_naturalWidth = -1;
    updateGeometry();
    update();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        invalidate();
    QWidget::changeEvent(event);
}

bool ElidedLabel::isValue(QStringView flatText)
{
    // What the formatters make of dates, codes and numbers: one left-to-right
    // isolate around the whole text, or one word of figures without any letter.
    // Longer text is a run of several, which wraps like any text.
    if (flatText.size() > valueLength)
        return false;
    if (flatText.size() >= 2 && flatText.front() == ltrIsolate && flatText.back() == popIsolate
        && flatText.count(ltrIsolate) == 1)
        return true;
    return !std::any_of(flatText.begin(), flatText.end(), [](QChar c) { return c.isSpace(); })
           && directionFor(flatText, Qt::RightToLeft) == Qt::LeftToRight;
}

ElidedLabel::Lines ElidedLabel::layOut(const QString &flatText, const TextStyle &style, int maxLines, int width,
                                       Qt::LayoutDirection direction)
{
    if (flatText.isEmpty())
        return {};
    maxLines = qMax(0, maxLines);
    // Only what the lines could ever show is laid out, and kept: no line of
    // any screen holds lineCap characters.
    const qsizetype shown = maxLines > 0 ? maxLines * lineCap : unlimitedCap;
    const LayoutKey key{cut(flatText, shown), style.font(), maxLines, qMax(1, width), direction};
    if (const Lines *known = laidOut.find(key))
        return *known;
    Lines laid = layOutOnce(key.text, key.font, maxLines, key.width, direction);
    // A text cut here is elided, even where its lines end before the cut.
    if (key.text.size() > shown)
        laid.elided = true;
    laidOut.keep(key, laid);
    return laid;
}

ElidedLabel::Lines ElidedLabel::layOutOnce(const QString &flatText, const QFont &font, int maxLines, int width,
                                           Qt::LayoutDirection direction)
{
    // A value is never broken: it is one line, cut with an ellipsis when the
    // width is too small for it.
    if (isValue(flatText) && !flatText.contains(QChar::LineSeparator)) {
        const QFontMetricsF metrics(font);
        shaped_text::countLayout(flatText.size());
        const QString shown = metrics.elidedText(flatText, Qt::ElideRight, width);
        if (shown == flatText)
            return {{shown}, false};
        // The ellipsis goes inside the isolate, after what is left of the value.
        const bool isolated = flatText.front() == ltrIsolate;
        const QString inner = isolated ? flatText.mid(1, flatText.size() - 2) : flatText;
        shaped_text::countLayout(inner.size());
        const QString cutInner = metrics.elidedText(inner, Qt::ElideRight, width);
        return {{isolated ? ltrIsolate + cutInner + popIsolate : cutInner}, true};
    }
    if (maxLines <= 0)
        return *layOutPart(flatText, font, 0, width, direction, false);
    // Only the start of the text is laid out, as much as the lines can show:
    // a first guess, widened while the lines run out of it.
    qsizetype limit = maxLines * firstGuessPerLine(width);
    while (limit < flatText.size()) {
        qsizetype at = limit;
        if (flatText.at(at - 1).isHighSurrogate())
            --at;
        if (auto laid = layOutPart(flatText.left(at), font, maxLines, width, direction, true))
            return *laid;
        limit *= 4;
    }
    return *layOutPart(flatText, font, maxLines, width, direction, false);
}

const ElidedLabel::Laid &ElidedLabel::layoutFor(int width) const
{
    width = qMax(1, width);
    // A layout asks at the width hint and at the widths it gives: the last few are kept.
    for (const Laid &laid : m_laid)
        if (laid.width == width)
            return laid;
    Laid &slot = m_laid[m_nextLaid];
    m_nextLaid = (m_nextLaid + 1) % keptLayouts;
    slot = {};
    static_cast<Lines &>(slot) = layOut(m_text, m_style, m_maxLines, width, layoutDirection());
    slot.width = width;
    return slot;
}

QStringList ElidedLabel::visibleLines(int width) const
{
    return layoutFor(width).lines;
}

bool ElidedLabel::isElided(int width) const
{
    return layoutFor(width).elided;
}

QString ElidedLabel::shownToolTip() const
{
    if (!toolTip().isEmpty())
        return toolTip();
    if (!isElided(contentsRect().width()))
        return {};
    // Shown literally, never as markup.
    QString whole = m_text;
    whole.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text_format::plainToolTip(whole);
}

bool ElidedLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString tip = shownToolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

int ElidedLabel::naturalWidth(const QString &flatText, const TextStyle &style)
{
    // Only what a label can show is measured.
    const WidthKey key{flatText.size() > unlimitedCap ? flatText.left(unlimitedCap) : flatText, style.font()};
    if (const int *known = measuredWidths.find(key))
        return *known;
    const int width = measureNaturalWidth(key.text, key.font);
    measuredWidths.keep(key, width);
    return width;
}

int ElidedLabel::measureNaturalWidth(QStringView shown, const QFont &font)
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QStringView paragraph : shown.tokenize(QChar(QChar::LineSeparator))) {
        // Measured by a growing start, which is past the cap long before the
        // longest paragraph measured is.
        const qsizetype measured = qMin(paragraph.size(), naturalParagraphCap);
        qsizetype take = qMin<qsizetype>(measured, 256);
        shaped_text::countLayout(take);
        qreal width = metrics.horizontalAdvance(paragraph.left(take).toString());
        while (width < ElidedLabel::naturalWidthCap && take < measured) {
            take = qMin(measured, take * 4);
            shaped_text::countLayout(take);
            width = metrics.horizontalAdvance(paragraph.left(take).toString());
        }
        widest = qMax(widest, width);
    }
    return qMin(ElidedLabel::naturalWidthCap, int(std::ceil(widest)) + 1);
}

QSize ElidedLabel::sizeHint() const
{
    if (m_naturalWidth < 0)
        m_naturalWidth = naturalWidth(m_text, m_style);
    const QMargins margins = contentsMargins();
    const int width = qMin(qMax(1, m_naturalWidth) + margins.left() + margins.right(), maximumWidth());
    return {width, heightForWidth(width)};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), qRound(m_style.lineHeight) + margins.top() + margins.bottom()};
}

int ElidedLabel::heightForWidth(int width) const
{
    // A layout may offer more than the label may take (a centred label in a
    // wide column): the lines are those of the width it will have.
    width = qMin(width, maximumWidth());
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    const int lines = qMax<int>(1, int(layoutFor(inner).lines.size()));
    return int(std::ceil(lines * m_style.lineHeight)) + margins.top() + margins.bottom();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    const QRect area = contentsRect();
    const Laid &laid = layoutFor(area.width());
    if (laid.lines.isEmpty())
        return;
    QPainter painter(this);
    paintLines(painter, area, laid.lines, m_text, m_style,
               m_style.color.isValid() ? m_style.color : palette().color(QPalette::WindowText), m_alignment,
               layoutDirection(), height());
}

void ElidedLabel::paintLines(QPainter &painter, const QRect &area, const QStringList &lines, const QString &flatText,
                             const TextStyle &style, const QColor &color, Qt::Alignment alignment,
                             Qt::LayoutDirection direction, int bottom)
{
    painter.setFont(style.font());
    painter.setPen(color);
    const QFontMetricsF metrics(painter.font());
    const qreal lineBox = metrics.height();
    const qreal leading = (style.lineHeight - lineBox) / 2;
    Qt::Alignment horizontal = QStyle::visualAlignment(direction, alignment) & Qt::AlignHorizontal_Mask;
    if (!horizontal)
        horizontal = direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    QTextOption option(horizontal);
    option.setTextDirection(directionFor(flatText, direction));
    option.setWrapMode(QTextOption::NoWrap);
    qreal y = area.top();
    for (const QString &line : lines) {
        const QRectF box(area.left(), y + leading, area.width(), lineBox);
        shaped_text::drawLine(painter, box, ElidedLabel::codesIsolated(line), option);
        y += style.lineHeight;
        if (y >= bottom + style.lineHeight)
            break;
    }
}
