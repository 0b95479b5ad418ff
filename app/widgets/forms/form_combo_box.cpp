#include "widgets/forms/form_combo_box.h"

#include <QListView>
#include <QStandardItemModel>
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
