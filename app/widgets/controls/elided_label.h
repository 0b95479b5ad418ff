#pragma once

#include <QStringList>
#include <QWidget>

#include "theme/ds/text_style.h"

class QPainter;

// A plain-text label that wraps onto at most maxLines lines and cuts the last one
// with an ellipsis; maxLines 0 wraps without limit. Text breaks between words,
// and inside a run only when the run is longer than the whole line. A value
// (isValue) always stays on one line. While the text is cut, the label's tool tip shows it
// whole (unless the caller gave a tool tip of its own). It lays the text out itself,
// so the style's line height is honoured. The text is never read as markup.
// Its width hint is the text's natural width; it reports its height for a width.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    // The widest width hint the label gives: wide enough for any real text, small
    // enough that a pathological one-line text of megabytes is not laid out for it.
    static constexpr int naturalWidthCap = 4000;

    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);
    ElidedLabel(const QString &text, const TextStyle &style, int maxLines = 2, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    TextStyle textStyle() const { return m_style; }
    void setTextStyle(const TextStyle &style);
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int maxLines);
    // Leading (start side), trailing or centre; vertical alignment is always top.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    // The text as painted at a text width (inside the contents margins): with the
    // ellipsis when it is cut.
    QStringList visibleLines(int width) const;
    bool isElided(int width) const;
    // What the label's tool tip shows: the caller's tool tip when one was given,
    // else the whole text while it is cut at the label's width, else nothing.
    QString shownToolTip() const;

    // The direction a line reads in: left to right for text without any strong
    // direction that holds a digit ("-12.5", "2024/05/01"), which a right-to-left
    // paragraph would otherwise show as "12.5-"; else the fallback.
    static Qt::LayoutDirection directionFor(QStringView text, Qt::LayoutDirection fallback);

    // The label's laying out and painting without a label, for text drawn by
    // another widget (the plain-text cells of a table), so that it looks the
    // same. The text is first flattened as setText does.
    struct Lines {
        QStringList lines;
        bool elided = false;
    };
    static QString flattened(QString text);
    // A line as it is drawn: each code in it (see bidi_text::codeRuns) between
    // left-to-right isolates, so that its pieces keep their order in a
    // right-to-left line ("1001-B", never "B-1001"). Only the painter sees the
    // isolates; the label's text and lines never hold them.
    static QString codesIsolated(const QString &line);
    // The text with a word joiner (U+2060) between the characters of each
    // code, for a widget that breaks lines itself (a QLabel): no line ends
    // inside a code.
    static QString codesJoined(const QString &text);
    // A date, code, amount or id as the formatters give it (one left-to-right
    // isolate around the whole text), or figures without a letter: laid out on
    // one line, never broken, elided when too wide.
    static bool isValue(QStringView flatText);
    // The text cut to at most `limit` characters and an ellipsis when it is
    // longer (never inside a surrogate pair): for text that a widget would
    // otherwise lay out or measure whole.
    static QString cut(QString text, qsizetype limit);
    // One line of the text elided to `width` pixels, for text a widget paints
    // itself (a chip, a bar's label): the text is first cut to what such a
    // line could hold, so a text of megabytes is not measured whole.
    static QString elidedLine(const QString &text, const QFont &font, qreal width);
    // Only as much of the text as the lines can show is laid out, however long
    // it is; without a line limit, at most the first 10,000 characters are shown.
    // The same text in the same font at the same width is laid out once: the
    // last layouts made are kept (see elided_label.cpp).
    static Lines layOut(const QString &flatText, const TextStyle &style, int maxLines, int width,
                        Qt::LayoutDirection direction);
    // The width hint of a flattened text: its widest paragraph, capped. Kept
    // as layouts are.
    static int naturalWidth(const QString &flatText, const TextStyle &style);
    // Draws the lines from the top of area, cut below `bottom` plus one line.
    static void paintLines(QPainter &painter, const QRect &area, const QStringList &lines, const QString &flatText,
                           const TextStyle &style, const QColor &color, Qt::Alignment alignment,
                           Qt::LayoutDirection direction, int bottom);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static Lines layOutOnce(const QString &flatText, const QFont &font, int maxLines, int width,
                            Qt::LayoutDirection direction);
    static int measureNaturalWidth(QStringView shown, const QFont &font);

    struct Laid : Lines {
        int width = -1;
    };
    const Laid &layoutFor(int width) const;
    void invalidate();

    QString m_text;
    TextStyle m_style;
    int m_maxLines = 2;
    Qt::Alignment m_alignment = Qt::AlignLeading;
    // A table asks a cell at its width hint, at its column's width and at its
    // least width, over and over while it settles: each is kept.
    static constexpr int keptLayouts = 4;
    mutable Laid m_laid[keptLayouts];
    mutable int m_nextLaid = 0;
    mutable int m_naturalWidth = -1;
};
