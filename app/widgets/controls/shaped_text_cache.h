#pragma once

#include <QCache>
#include <QString>

class QFont;
class QPainter;
class QRectF;
class QTextOption;

// What laying a text out found, kept for every widget that shows the same text
// in the same font: a table shows one value in many rows, a journal's entries
// share descriptions, and layouts ask each widget again at the same few widths
// while a page settles. Shaping is the costly part of laying out, and its result
// depends only on the text, the font and the width. Each thread keeps its own;
// everything is forgotten when the application's fonts change, since a family
// may then draw with other faces.
namespace shaped_text {

// How many times the application's font database has changed.
int fontGeneration();

// What this thread's text blocks have laid out since it started: each text
// shaped, broken into lines or measured (a layout), the characters of those
// texts, and the lines broken from them. A text that Qt lays out whole for a
// block (a QLabel's height for a width, a text view's document at a new
// width) counts as a layout of its characters too; Qt's own painting of a
// label or a view does not.
// Only ever grows: a reader takes the difference over what it watches (a test
// that a long text costs a page at each width however long it is, a benchmark
// that prints the work beside its times). Cheap: a thread's own counters.
struct Work {
    qint64 layouts = 0;
    qint64 characters = 0;
    qint64 lines = 0;
};
Work work();
void countLayout(qsizetype characters);
void countLines(qsizetype lines = 1);

// A cache's cost is the characters its keys hold (shared with the widgets that
// show them while they live): at most 4 MB of text each.
inline constexpr qsizetype keptCharacters = 2'000'000;

// `Key` has a `text` member, equality and a qHash.
template<typename Key, typename Value>
class Kept {
public:
    explicit Kept(qsizetype characters = keptCharacters) : m_cache(characters) {}

    const Value *find(const Key &key)
    {
        const int generation = fontGeneration();
        if (generation != m_generation) {
            m_cache.clear();
            m_generation = generation;
        }
        return m_cache.object(key);
    }
    void keep(const Key &key, Value value) { m_cache.insert(key, new Value(std::move(value)), key.text.size() + 64); }

private:
    QCache<Key, Value> m_cache;
    int m_generation = 0;
};

// Draws `text` on one line as painter.drawText(box, text, option) draws a text
// that does not wrap (the option's alignment in the box, clipped to it when it
// runs over), from the glyphs shaped when the same text was last drawn in the
// same font and direction: a table paints the same cells again at every scroll
// and hover, and shaping is most of what drawing a line costs. The last few
// screens of lines are kept (a shaped line holds some bytes for every glyph).
void drawLine(QPainter &painter, const QRectF &box, const QString &text, const QTextOption &option);
// The advance of `text` as drawLine draws it in `font` and `direction`: the
// line is shaped (and kept) now, so that drawing it later finds it shaped.
qreal lineAdvance(const QString &text, const QFont &font, Qt::LayoutDirection direction);

} // namespace shaped_text
