#include "widgets/controls/wrapping_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>

#include "widgets/controls/elided_label.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/shaped_text_cache.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QChar breakMark(0x200B);   // zero width space
constexpr QChar wordJoiner(0x2060);

// QLabel measures its text in a box this tall.
constexpr int measureBoxHeight = 2000;
// A long run gets a place to break after every this many characters: a line
// then ends at most a few characters short, and the run is shaped in pieces of
// that size rather than letter by letter.
constexpr qsizetype breakEvery = 6;

// A paragraph longer than twice this is measured from its start first.
constexpr qsizetype paragraphStart = 256;

// The lines of a text in a box of a width, as wrappedHeight lays them out:
// their widest advance and their height.
struct BreakKey {
    QString text;
    QFont font;
    Qt::Alignment alignment;
    qreal tabStop = 0;
    int box = 0;
    bool operator==(const BreakKey &other) const = default;
};

size_t qHash(const BreakKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, int(key.alignment), key.tabStop, key.box);
}

struct Broken {
    qreal widest = 0;
    qreal height = 0;
};

// Kept for every label that shows the same text (see shaped_text_cache.h): a
// label that finds its text there at a width need not shape it at all.
thread_local shaped_text::Kept<BreakKey, Broken> brokenTexts;

} // namespace

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent) : QLabel(shownOf(text, true), parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void WrappingLabel::setText(const QString &text)
{
    QLabel::setText(shownOf(text, !selectable()));
}

bool WrappingLabel::selectable() const
{
    return textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

bool WrappingLabel::event(QEvent *event)
{
    // A label made selectable after its text was set shows what is selected
    // and copied without the joiners.
    if (event->type() == QEvent::Polish && selectable() && QLabel::text().contains(wordJoiner))
        QLabel::setText(QLabel::text().remove(wordJoiner));
    return QLabel::event(event);
}

WrappingLabel::~WrappingLabel() = default;

QString WrappingLabel::text() const
{
    QString shown = QLabel::text();
    return shown.remove(breakMark).remove(wordJoiner);
}

QString WrappingLabel::shownOf(const QString &text, bool joinCodes)
{
    // A page at most: QLabel lays out its whole text for every width. A code
    // is held together first, so that a long run around it may still break.
    const QString shown = ElidedLabel::cut(text, widgets::wrappedTextCap);
    return breakable(joinCodes ? ElidedLabel::codesJoined(shown) : shown);
}

QString WrappingLabel::breakable(const QString &text)
{
    // Cheap when no run is long, which is nearly always.
    qsizetype run = 0;
    bool longOne = false;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > longRun) {
            longOne = true;
            break;
        }
    }
    if (!longOne || text.contains(breakMark))
        return text;
    QString result;
    result.reserve(text.size() * 2);
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && !text.at(end).isSpace())
            ++end;
        // A code (see ElidedLabel::codesJoined) stays whole.
        if (end - start > longRun && !QStringView(text).mid(start, end - start).contains(wordJoiner)) {
            qsizetype sinceBreak = 0;
            for (qsizetype i = start; i < end; ++i) {
                result += text.at(i);
                ++sinceBreak;
                // Not inside a character, nor before a mark or joiner that
                // belongs to the character before it.
                const QChar next = i + 1 < end ? text.at(i + 1) : QChar();
                if (sinceBreak >= breakEvery && i + 1 < end && !text.at(i).isHighSurrogate() && !next.isMark()
                    && next != QChar(0x200D) && text.at(i) != QChar(0x200D)
                    && next.category() != QChar::Other_Format && text.at(i).category() != QChar::Other_Format) {
                    result += breakMark;
                    sinceBreak = 0;
                }
            }
        } else {
            result += QStringView(text).mid(start, end - start);
        }
        while (end < size && text.at(end).isSpace())
            result += text.at(end++);
        start = end;
    }
    return result;
}

void WrappingLabel::checkMeasured() const
{
    const QString shown = QLabel::text();
    const QMargins margins = contentsMargins();
    if (shown == m_measuredText && font() == m_measuredFont && margins == m_measuredMargins
        && margin() == m_measuredMargin && indent() == m_measuredIndent && sizePolicy() == m_measuredPolicy
        && alignment() == m_measuredAlignment && minimumSize() == m_measuredMinimum && wordWrap() == m_measuredWrap
        && textFormat() == m_measuredFormat && textInteractionFlags() == m_measuredInteraction
        && buddy() == m_measuredBuddy)
        return;
    m_measuredText = shown;
    m_measuredFont = font();
    m_measuredMargins = margins;
    m_measuredMargin = margin();
    m_measuredIndent = indent();
    m_measuredPolicy = sizePolicy();
    m_measuredAlignment = alignment();
    m_measuredMinimum = minimumSize();
    m_measuredWrap = wordWrap();
    m_measuredFormat = textFormat();
    m_measuredInteraction = textInteractionFlags();
    m_measuredBuddy = buddy();
    m_heights.clear();
    m_minimum = {};
    m_hint = {};
}

int WrappingLabel::heightForWidth(int width) const
{
    checkMeasured();
    // A handful of widths at a time; a window dragged wide and narrow again
    // would otherwise keep every width it passed.
    if (m_heights.size() > 64)
        m_heights.clear();
    auto found = m_heights.constFind(width);
    if (found != m_heights.constEnd())
        return *found;
    const std::optional<int> wrapped = wrappedHeight(width);
    // QLabel lays its whole text out for the answer.
    if (!wrapped)
        shaped_text::countLayout(QLabel::text().size());
    const int height = wrapped ? *wrapped : QLabel::heightForWidth(width);
    m_heights.insert(width, height);
    return height;
}

std::optional<int> WrappingLabel::wrappedHeight(int width) const
{
    const QString shown = QLabel::text();
    // QLabel lays these out through a text document, or with a mnemonic when
    // an ampersand may mark one.
    if (shown.isEmpty() || !wordWrap() || textFormat() != Qt::PlainText || focusPolicy() != Qt::NoFocus
        || selectable() || shown.contains(u'&') || shown.contains(QChar(0x9c)))
        return std::nullopt;

    // The box QLabel measures the text in: the width less margins and indent.
    if (minimumWidth() > 0)
        width = qMax(width, minimumWidth());
    const QMargins margins = contentsMargins();
    int hextra = 2 * margin();
    int vextra = hextra;
    const QFontMetrics metrics(font());
    const Qt::Alignment aligned =
        QStyle::visualAlignment(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, alignment());
    int indentBy = indent();
    if (indentBy < 0 && frameWidth())
        indentBy = metrics.horizontalAdvance(u'x') - margin() * 2;
    if (indentBy > 0) {
        if (aligned & (Qt::AlignLeft | Qt::AlignRight))
            hextra += indentBy;
        if (aligned & (Qt::AlignTop | Qt::AlignBottom))
            vextra += indentBy;
    }
    const int extra = hextra + margins.left() + margins.right();

    // Laid out left to right and left aligned, without centring; tabs expand
    // only for text aligned to the left.
    const Qt::Alignment flags = QStyle::visualAlignment(
        Qt::LeftToRight, aligned & ~(Qt::AlignVCenter | Qt::AlignHCenter));
    const bool expandTabs = flags & Qt::AlignLeft;
    QString text = shown;
    // Changed only where it must be, so that the text stays shared with the label.
    if (text.contains(u'\r') || text.contains(u'\t') || text.contains(u'\n')) {
        for (QChar &c : text) {
            if (c == u'\r' || (c == u'\t' && !expandTabs))
                c = u' ';
            else if (c == u'\n')
                c = QChar::LineSeparator;
        }
    }
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment((flags & Qt::AlignJustify) ? Qt::AlignJustify : Qt::AlignLeft);
    const QFontMetricsF exact(font());
    if (expandTabs && text.contains(u'\t'))
        option.setTabStopDistance(qRound(exact.horizontalAdvance(u'x') * 8));

    // Shaped once, and only when the lines at a width are not known yet; each
    // width only breaks the shaped text into lines again. The layout is left
    // open: clearLayout() starts its lines over the glyphs already shaped, where
    // ending it and beginning again would shape anew.
    const auto shaped = [&]() -> QTextLayout & {
        if (!m_layout || text != m_layoutText || font() != m_layoutFont
            || option.alignment() != m_layoutOption.alignment()
            || option.tabStopDistance() != m_layoutOption.tabStopDistance()) {
            shaped_text::countLayout(text.size());
            m_layout = std::make_unique<QTextLayout>(text, font());
            m_layout->setTextOption(option);
            m_layout->setCacheEnabled(true);
            m_layout->beginLayout();
            m_layoutText = text;
            m_layoutFont = font();
            m_layoutOption = option;
        }
        return *m_layout;
    };
    // The rectangle the text takes in a box `box` wide, as QFontMetrics::boundingRect gives it.
    const qreal leading = exact.leading();
    auto laidOut = [&](int box) {
        const BreakKey key{text, font(), option.alignment(), option.tabStopDistance(), box};
        const Broken *known = brokenTexts.find(key);
        Broken broken;
        if (known) {
            broken = *known;
        } else {
            QTextLayout &layout = shaped();
            layout.clearLayout();
            broken.height = -leading;
            for (;;) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                shaped_text::countLines();
                line.setLineWidth(qMax(0, box));
                broken.height += leading;
                broken.height = qCeil(broken.height);
                broken.height += line.ascent() + line.descent();
                broken.widest = qMax(broken.widest, line.naturalTextWidth());
            }
            brokenTexts.keep(key, broken);
        }
        const qreal left = (flags & Qt::AlignRight) ? box - broken.widest : 0;
        const qreal top = (flags & Qt::AlignBottom) ? measureBoxHeight - broken.height : 0;
        return QRectF(left, top, broken.widest, broken.height).toAlignedRect();
    };
    QRect laid;
    if (width >= 0) {
        laid = laidOut(width - extra);
    } else {
        // Without a width, QLabel looks for a pleasing shape: about 80
        // characters wide, narrower while the text stays short.
        const int box = qMin(metrics.averageCharWidth() * 80, maximumSize().width()) - extra;
        laid = laidOut(box);
        if (laid.height() < 4 * metrics.lineSpacing() && laid.width() > box / 2)
            laid = laidOut(box / 2);
        if (laid.height() < 2 * metrics.lineSpacing() && laid.width() > box / 4)
            laid = laidOut(box / 4);
    }
    return qMax(laid.height() + vextra + margins.top() + margins.bottom(), minimumHeight());
}

QSize WrappingLabel::sizeHint() const
{
    checkMeasured();
    if (m_hint.isValid())
        return m_hint;
    // Its widest paragraph on one line, up to a comfortable reading width, and
    // the height the text takes at that width.
    ensurePolished();
    const QMargins margins = contentsMargins();
    const int frame = 2 * margin() + (indent() > 0 ? indent() : 0) + margins.left() + margins.right();
    const int width = qMin(widestUpToReadingWidth(), readingWidth) + frame;
    m_hint = QSize(width, heightForWidth(width));
    return m_hint;
}

int WrappingLabel::widestUpToReadingWidth() const
{
    const QFontMetrics metrics(font());
    // A long paragraph is wider than the reading width long before its end, so
    // its start is measured first, with room for the few glyphs that shape
    // otherwise where it was cut. Once one paragraph is that wide, the others
    // do not matter.
    const int room = 4 * metrics.height();
    int widest = 0;
    for (const QString &paragraph : QLabel::text().split(u'\n')) {
        if (paragraph.size() > 2 * paragraphStart) {
            qsizetype cut = paragraphStart;
            if (paragraph.at(cut - 1).isHighSurrogate())
                ++cut;
            shaped_text::countLayout(cut);
            if (metrics.horizontalAdvance(paragraph.left(cut)) >= readingWidth + room)
                return readingWidth;
        }
        shaped_text::countLayout(paragraph.size());
        widest = qMax(widest, metrics.horizontalAdvance(paragraph));
        if (widest >= readingWidth)
            return readingWidth;
    }
    return widest;
}

QSize WrappingLabel::minimumSizeHint() const
{
    if (!wordWrap())
        return QLabel::minimumSizeHint();
    checkMeasured();
    if (m_minimum.isValid())
        return m_minimum;
    // What QLabel answers for wrapped text, its widest word by one line, without
    // the search for a pleasing shape that it runs first and that a layout with
    // heights for widths does not use.
    ensurePolished();
    const QFontMetrics metrics(font());
    int widest = 0;
    // Each word measured once: a long text repeats its words, and a run broken
    // at every character repeats its letters.
    QSet<QString> measured;
    for (const QString &word : QLabel::text().split(QRegularExpression(u"[\\s\\x{200B}]+"_s), Qt::SkipEmptyParts)) {
        if (measured.contains(word))
            continue;
        measured.insert(word);
        shaped_text::countLayout(word.size());
        widest = qMax(widest, metrics.horizontalAdvance(word));
    }
    const QMargins margins = contentsMargins();
    const int frame = 2 * margin() + (indent() > 0 ? indent() : 0);
    m_minimum = QSize(widest + frame + margins.left() + margins.right(),
                      metrics.height() + 2 * margin() + margins.top() + margins.bottom())
                    .expandedTo(minimumSize());
    return m_minimum;
}
