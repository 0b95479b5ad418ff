#pragma once

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QMargins>
#include <QSizePolicy>
#include <QString>

// A plain-text label that wraps its words and remembers its height for each
// width it was asked about until its text, font, margins or size policy change. A layout
// asks a wrapping label for its height many times while a window settles
// (every resize, every pass of a scroll area), and QLabel lays the whole text
// out again for each answer, Arabic shaping included.
//
// Ordinary text wraps between words; a run without spaces longer than a line
// may hold (comma-joined numbers, a pasted address) is given places to break
// anywhere, so it wraps instead of widening the page: the label shows the text
// with zero-width spaces in such runs, and text() gives it back without them.
// Set the text through this class (setText hides QLabel's) for that to hold.
// A text longer than a page is cut, as a plain label's is.
class WrappingLabel : public QLabel {
public:
    explicit WrappingLabel(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;

    // The text with a break opportunity after each character of every run of
    // more than longRun characters without white space; other text unchanged.
    static QString breakable(const QString &text);
    static constexpr int longRun = 30;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The widest a label asks to be when its text is long.
    static constexpr int readingWidth = 480;

private:
    // What the label is given of a text: at most a page, with its long runs breakable.
    static QString shownOf(const QString &text);
    // Drops what was remembered when the label no longer shows what it was
    // measured with.
    void checkMeasured() const;

    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable QMargins m_measuredMargins;
    mutable int m_measuredMargin = 0;
    mutable int m_measuredIndent = -1;
    mutable QSizePolicy m_measuredPolicy;
    mutable QHash<int, int> m_heights;
    mutable QSize m_minimum;
    mutable QSize m_hint;
};
