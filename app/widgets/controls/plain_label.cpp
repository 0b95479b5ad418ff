#include "widgets/controls/plain_label.h"

#include <QLabel>

#include "theme/ds/text_style.h"
#include "widgets/controls/wrapping_label.h"

namespace widgets {

QLabel *plainLabel(const QString &text, const TextStyle &style, QWidget *parent)
{
    return plainLabel(text, style, Wrap::none, parent);
}

QLabel *plainLabel(const QString &text, const TextStyle &style, Wrap wrap, QWidget *parent)
{
    QLabel *label = wrap == Wrap::words ? new WrappingLabel(text, parent) : new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap == Wrap::words);
    style.applyTo(label);
    return label;
}

} // namespace widgets
