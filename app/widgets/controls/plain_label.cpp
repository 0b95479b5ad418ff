#include "widgets/controls/plain_label.h"

#include <QLabel>

#include "theme/ds/app_theme.h"
#include "theme/ds/text_style.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/wrapping_label.h"

namespace widgets {


QLabel *plainLabel(const QString &text, const TextStyle &style, QWidget *parent)
{
    return plainLabel(text, style, Wrap::none, parent);
}

QLabel *plainLabel(const QString &text, const TextStyle &style, Wrap wrap, QWidget *parent)
{
    // Cut to what it can show, a line wider than any screen or a long paragraph,
    // so that a text of megabytes costs what a long one does.
    const QString shown = ElidedLabel::cut(text, wrap == Wrap::words ? wrappedTextCap : oneLineTextCap);
    QLabel *label = wrap == Wrap::words ? new WrappingLabel(shown, parent) : new QLabel(shown, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap == Wrap::words);
    style.applyTo(label);
    return label;
}

QLabel *roleLabel(const QString &text, const char *role)
{
    // A label lays out its whole text: it gets what it can show.
    auto *label = new QLabel(ElidedLabel::cut(text, wrappedTextCap));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    AppTheme::setRole(label, "zvRole", QString::fromLatin1(role));
    return label;
}

} // namespace widgets
