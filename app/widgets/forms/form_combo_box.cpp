#include "widgets/forms/form_combo_box.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include "widgets/controls/elided_label.h"

namespace {

// The box's entries, whose shown text is cut (see FormComboBox).
class EntryModel : public QStandardItemModel {
public:
    explicit EntryModel(QObject *parent) : QStandardItemModel(0, 1, parent) {}

    QVariant data(const QModelIndex &index, int role) const override
    {
        QVariant value = QStandardItemModel::data(index, role);
        if (role == Qt::DisplayRole && value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            if (text.size() > FormComboBox::entryCap)
                return ElidedLabel::cut(text, FormComboBox::entryCap);
        }
        return value;
    }
};

// An entry of the open list: its highlight across the whole row, its text with
// the field's inner space from the list's border and, when longer than the
// list, cut at its end with an ellipsis. QComboBox's own delegate draws menu-like
// entries that ignore the style sheet's entry rules and touch the border.
class EntryDelegate : public QStyledItemDelegate {
public:
    static constexpr int innerSpace = 12;
    static constexpr int entryHeight = 36;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QWidget *widget = item.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const QString text = item.text;
        item.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        const QRect box = item.rect.adjusted(innerSpace, 0, -innerSpace, 0);
        const bool rtl = item.direction == Qt::RightToLeft;
        painter->save();
        painter->setFont(item.font);
        const QPalette::ColorGroup group = item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        painter->setPen(item.palette.color(group, item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        const QString shown = item.fontMetrics.elidedText(text, Qt::ElideRight, box.width());
        painter->drawText(box, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
                          shown);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        return {base.width() + 2 * innerSpace, std::max(base.height(), entryHeight)};
    }
};

} // namespace

FormComboBox::FormComboBox(QWidget *parent) : QComboBox(parent)
{
    setModel(new EntryModel(this));
    // QComboBox takes the focus from the wheel, which would defeat the rule below.
    setFocusPolicy(Qt::StrongFocus);
    setMaxVisibleItems(visibleEntries);
    // Every entry is one line of the same font, so the list measures one entry
    // for all instead of laying every entry out again at each style change.
    if (auto *list = qobject_cast<QListView *>(view()))
        list->setUniformItemSizes(true);
    setItemDelegate(new EntryDelegate(this));
}

void FormComboBox::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus()) {
        // Left to the parent: the page scrolls.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
