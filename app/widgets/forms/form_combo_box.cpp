#include "widgets/forms/form_combo_box.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QWheelEvent>

#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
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
    connect(this, &QComboBox::currentIndexChanged, this, [this] { showClear(); });
}

void FormComboBox::setClearable(bool clearable)
{
    if (clearable == isClearable())
        return;
    if (!clearable) {
        delete m_clear;
        AppTheme::setRole(this, "clearable", QString());
        return;
    }
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("comboClear"));
    m_clear->setIcon(icons::icon(QStringLiteral("close"), ZV::muted));
    m_clear->setIconSize(QSize(16, 16));
    m_clear->setFixedSize(clearSize, clearSize);
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setToolTip(QString::fromUtf16(clearTip));
    m_clear->setAccessibleName(QString::fromUtf16(clearTip));
    connect(m_clear, &QToolButton::clicked, this, [this] {
        setCurrentIndex(-1);
        emit cleared();
    });
    // The sheet widens the text's margin at the end side for the button.
    AppTheme::setRole(this, "clearable", QStringLiteral("true"));
    placeClear();
    showClear();
}

void FormComboBox::setClearShown(bool shown)
{
    m_clearShown = shown ? 1 : 0;
    showClear();
}

void FormComboBox::showClear()
{
    if (!m_clear)
        return;
    const bool shown = m_clearShown >= 0 ? m_clearShown == 1 : currentIndex() >= 0;
    m_clear->setVisible(shown && isEnabled());
}

void FormComboBox::placeClear()
{
    if (!m_clear)
        return;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The sheet widens a clearable drop-down's arrow area by the button and its
    // gap: the arrow keeps the outer end, the button takes the inner one, where
    // the text already gives way. The style gives the area where it is drawn.
    const QRect area = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = rtl ? area.right() + 1 - clearGap - clearSize : area.left() + clearGap;
    if (area.isEmpty())
        x = rtl ? clearGap : width() - clearGap - clearSize;
    m_clear->move(x, (height() - clearSize) / 2);
    m_clear->raise();
}

QString FormComboBox::hint() const
{
    return placeholderText().isEmpty() ? QString::fromUtf16(defaultHint) : placeholderText();
}

void FormComboBox::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    placeClear();
}

void FormComboBox::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        showClear();
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::StyleChange)
        placeClear();
}

void FormComboBox::paintEvent(QPaintEvent *)
{
    // QComboBox's own, but with nothing chosen the hint shows (the given one or
    // the default) in the hint colour: the style sheet's text colour would
    // paint a hint handed to the style as ink.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (currentIndex() >= 0 || isEditable()) {
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return;
    }
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.setPen(ZV::hint);
    painter.setFont(font());
    painter.setLayoutDirection(layoutDirection());
    const QString shown = fontMetrics().elidedText(hint(), Qt::ElideRight, field.width());
    painter.drawText(field, int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading)) | Qt::AlignVCenter | Qt::TextSingleLine,
                     shown);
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
