#include "widgets/controls/plain_label.h"

#include <QLabel>

#include "theme/ds/text_style.h"
#include "widgets/controls/elided_label.h"

namespace widgets {

namespace {

// A QLabel lays out its whole text for every size it is asked about: what it
// is given is cut to what it can show, a line wider than any screen or a long
// paragraph when it wraps, so that a text of megabytes costs what a long one does.
constexpr qsizetype oneLineCap = 1000;
constexpr qsizetype wrappedCap = 2000;

} // namespace

QLabel *plainLabel(const QString &text, const TextStyle &style, QWidget *parent)
{
    return plainLabel(text, style, Wrap::none, parent);
}

QLabel *plainLabel(const QString &text, const TextStyle &style, Wrap wrap, QWidget *parent)
{
    auto *label = new QLabel(ElidedLabel::cut(text, wrap == Wrap::words ? wrappedCap : oneLineCap), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap == Wrap::words);
    style.applyTo(label);
    return label;
}

} // namespace widgets
