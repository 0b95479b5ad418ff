#pragma once

#include <memory>
#include <optional>

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QMargins>
#include <QSizePolicy>
#include <QString>
#include <QTextOption>

class QTextLayout;

// A plain-text label that wraps its words and remembers its height for each
// width it was asked about until its text, font, margins, alignment, least size
// or size policy change. A layout asks a wrapping label for its height many
// times while a window settles (every resize, every pass of a scroll area, the
// natural width of a row of one-line values), and QLabel shapes the whole text
// again for each answer, Arabic shaping included. This label shapes its text
// once and only breaks it into lines again for a new width, with the same
// lines and height QLabel finds.
//
// Ordinary text wraps between words; a run without spaces longer than a line
// may hold (comma-joined numbers, a pasted address) is given places to break
// anywhere, so it wraps instead of widening the page: the label shows the text
// with zero-width spaces in such runs, and text() gives it back without them.
// Set the text through this class (setText hides QLabel's) for that to hold.
// A code ("WH-RYD-BLDG-1001") is never broken at its hyphens: the label holds
// it with word joiners, except while it is selectable, where what is selected
// and copied must be the text alone (QLabel may then break a code, keeping its
// pieces in order).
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

    ~WrappingLabel() override;

    int heightForWidth(int width) const override;
    bool event(QEvent *event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The widest a label asks to be when its text is long.
    static constexpr int readingWidth = 480;

private:
    // What the label is given of a text: at most a page, with its long runs
    // breakable and, with joinCodes, its codes held whole.
    static QString shownOf(const QString &text, bool joinCodes);
    bool selectable() const;
    // Drops what was remembered when the label no longer shows what it was
    // measured with.
    void checkMeasured() const;
    // The height QLabel gives the text at `width` (none: -1), from the text
    // shaped once; nothing when QLabel measures it another way (a mnemonic,
    // selectable or rich text, no wrapping).
    std::optional<int> wrappedHeight(int width) const;
    // The widest paragraph's advance, or readingWidth when one is at least that wide.
    int widestUpToReadingWidth() const;

    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable QMargins m_measuredMargins;
    mutable int m_measuredMargin = 0;
    mutable int m_measuredIndent = -1;
    mutable QSizePolicy m_measuredPolicy;
    mutable Qt::Alignment m_measuredAlignment;
    mutable QSize m_measuredMinimum;
    mutable bool m_measuredWrap = true;
    mutable Qt::TextFormat m_measuredFormat = Qt::PlainText;
    mutable Qt::TextInteractionFlags m_measuredInteraction;
    mutable const QWidget *m_measuredBuddy = nullptr;
    // The shown text as QLabel gives it to its layout (tabs and line ends
    // changed), shaped once, and the options it is laid out with.
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable QString m_layoutText;
    mutable QFont m_layoutFont;
    mutable QTextOption m_layoutOption;
    mutable QHash<int, int> m_heights;
    mutable QSize m_minimum;
    mutable QSize m_hint;
};
