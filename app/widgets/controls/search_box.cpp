#include "widgets/controls/search_box.h"

#include <QPainter>
#include <QPointer>

#include "theme/ds/icons.h"
#include "theme/ds/zv.h"

namespace {

constexpr int iconSize = 20;

} // namespace

SearchBox::SearchBox(QWidget *parent) : QLineEdit(parent), m_icon(icons::icon(QStringLiteral("search"), ZV::muted))
{
    // Both sides: the icon's side follows the layout direction, which may change.
    setTextMargins(iconSize + 6, 0, iconSize + 6, 0);
}

SearchBox *SearchBox::make(const QString &name, const QString &hint, int width, const QString &text, QObject *context,
                           std::function<void(const QString &text)> search)
{
    auto *box = new SearchBox;
    if (!name.isEmpty())
        box->setObjectName(name);
    box->setPlaceholderText(hint);
    box->setFixedWidth(width);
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
