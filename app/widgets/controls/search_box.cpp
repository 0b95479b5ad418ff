#include "widgets/controls/search_box.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QPointer>

#include "theme/ds/icons.h"
#include "theme/ds/zv.h"

namespace {

constexpr int iconSize = 20;

} // namespace

SearchBox::SearchBox(QWidget *parent) : QLineEdit(parent), m_icon(icons::icon(QStringLiteral("search"), ZV::muted))
{
    placeTextBesideIcon();
}

// The text keeps clear of the icon, on the icon's side only: the layout
// direction, which decides that side, may change.
void SearchBox::placeTextBesideIcon()
{
    const int room = iconSize + 6;
    if (layoutDirection() == Qt::RightToLeft)
        setTextMargins(0, 0, room, 0);
    else
        setTextMargins(room, 0, 0, 0);
}

void SearchBox::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        placeTextBesideIcon();
}

int SearchBox::widthForHint() const
{
    // Polished, so the font and padding are the style sheet's.
    const_cast<SearchBox *>(this)->ensurePolished();
    const QMargins text = textMargins();
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QSize content(fontMetrics().horizontalAdvance(placeholderText()) + text.left() + text.right() + 4,
                        fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, this).width();
}

SearchBox *SearchBox::make(const QString &name, const QString &hint, int width, const QString &text, QObject *context,
                           std::function<void(const QString &text)> search)
{
    auto *box = new SearchBox;
    if (!name.isEmpty())
        box->setObjectName(name);
    box->setPlaceholderText(hint);
    // The hint is read whole: the box grows to it rather than cut it.
    box->setFixedWidth(std::max(width, box->widthForHint()));
    box->setText(text);
    QPointer<SearchBox> typed(box);
    connect(box, &QLineEdit::returnPressed, context, [typed, search] {
        if (typed)
            search(typed->text().trimmed());
    });
    return box;
}

void SearchBox::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    const int x = layoutDirection() == Qt::RightToLeft ? width() - 14 - iconSize : 14;
    m_icon.paint(&painter, QRect(x, (height() - iconSize) / 2, iconSize, iconSize));
}
