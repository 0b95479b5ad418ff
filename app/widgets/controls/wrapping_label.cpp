#include "widgets/controls/wrapping_label.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QSet>

#include "widgets/controls/elided_label.h"
#include "widgets/controls/plain_label.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QChar breakMark(0x200B);   // zero width space

} // namespace

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent) : QLabel(shownOf(text), parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void WrappingLabel::setText(const QString &text)
{
    QLabel::setText(shownOf(text));
}

QString WrappingLabel::text() const
{
    QString shown = QLabel::text();
    return shown.remove(breakMark);
}

QString WrappingLabel::shownOf(const QString &text)
{
    // A page at most: QLabel lays out its whole text for every width.
    return breakable(ElidedLabel::cut(text, widgets::wrappedTextCap));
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
        if (end - start > longRun) {
            for (qsizetype i = start; i < end; ++i) {
                result += text.at(i);
                // Not inside a character, nor before a mark or joiner that
                // belongs to the character before it.
                const QChar next = i + 1 < end ? text.at(i + 1) : QChar();
                if (i + 1 < end && !text.at(i).isHighSurrogate() && !next.isMark() && next != QChar(0x200D)
                    && text.at(i) != QChar(0x200D) && next.category() != QChar::Other_Format
                    && text.at(i).category() != QChar::Other_Format)
                    result += breakMark;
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
        && margin() == m_measuredMargin && indent() == m_measuredIndent && sizePolicy() == m_measuredPolicy)
        return;
    m_measuredText = shown;
    m_measuredFont = font();
    m_measuredMargins = margins;
    m_measuredMargin = margin();
    m_measuredIndent = indent();
    m_measuredPolicy = sizePolicy();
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
    const int height = QLabel::heightForWidth(width);
    m_heights.insert(width, height);
    return height;
}

QSize WrappingLabel::sizeHint() const
{
    checkMeasured();
    if (m_hint.isValid())
        return m_hint;
    // Its widest paragraph on one line, up to a comfortable reading width, and
    // the height the text takes at that width.
    ensurePolished();
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &paragraph : QLabel::text().split(u'\n'))
        widest = qMax(widest, metrics.horizontalAdvance(paragraph));
    const QMargins margins = contentsMargins();
    const int frame = 2 * margin() + (indent() > 0 ? indent() : 0) + margins.left() + margins.right();
    const int width = qMin(widest, readingWidth) + frame;
    m_hint = QSize(width, heightForWidth(width));
    return m_hint;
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
        widest = qMax(widest, metrics.horizontalAdvance(word));
    }
    const QMargins margins = contentsMargins();
    const int frame = 2 * margin() + (indent() > 0 ? indent() : 0);
    m_minimum = QSize(widest + frame + margins.left() + margins.right(),
                      metrics.height() + 2 * margin() + margins.top() + margins.bottom());
    return m_minimum;
}
