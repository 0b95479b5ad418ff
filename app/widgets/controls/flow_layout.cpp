/*
 * Works out the height for a width and the placement of the items with one calculation:
 * heightForWidth() runs arrange() without applying it and setGeometry() runs it applied, so the
 * two agree at the same width. When filling, arrange() passes the area inside the margins to
 * arrangeGrid(). Items that report themselves empty, such as hidden widgets, take no space and no
 * gap, yet keep their index in itemAt() and takeAt(). The layout owns its items until takeAt()
 * gives them up.
 */
#include "widgets/controls/flow_layout.h"

#include <QStyle>
#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_hSpacing(horizontalSpacing), m_vSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop. Deleting an item does not
    // delete the widget it stands for.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setRowAlignment(Qt::Alignment alignment)
{
    m_rowAlignment = alignment;
    invalidate();
}

void FlowLayout::setFillRows(bool fill)
{
    m_fill = fill;
    invalidate();
}

int FlowLayout::leastItemWidth() const
{
    // Starts at 1 so that columnsFor() does not divide by zero when there is neither an item with
    // a width nor any spacing.
    int least = 1;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const int minimum = item->minimumSize().width();
        least = qMax(least, minimum > 0 ? minimum : item->sizeHint().width());
    }
    return least;
}

int FlowLayout::columnsFor(int width) const
{
    if (!m_fill)
        return 1;
    int visible = 0;
    for (const QLayoutItem *item : m_items)
        visible += item->isEmpty() ? 0 : 1;
    // A row of n columns has n - 1 gaps, so one gap is added to the width before dividing. At
    // width 500, least width 150 and spacing 8 this is 508 / 158 = 3 columns, which need 466
    // pixels; a fourth would need 624. The count is then held to the visible items, so two cards
    // share the whole row, and to at least 1.
    const int columns = (qMax(1, width) + m_hSpacing) / (leastItemWidth() + m_hSpacing);
    return qBound(1, columns, qMax(1, visible));
}

int FlowLayout::arrangeGrid(const QRect &area, bool apply) const
{
    const int available = qMax(1, area.width());
    const int columns = columnsFor(available);
    // What the columns share once the gaps are taken out: 500 wide with 3 columns and spacing 8
    // leaves 484, split into 162, 161 and 161.
    const int free = available - (columns - 1) * m_hSpacing;
    // The pixels left over by the division go one each to the first columns, so
    // the row ends flush with the area.
    const auto columnWidth = [&](int column) { return free / columns + (column < free % columns ? 1 : 0); };
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            shown << item;
    const bool rtl = (parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight) == Qt::RightToLeft;
    int y = area.top();
    for (qsizetype first = 0; first < shown.size(); first += columns) {
        const qsizetype last = qMin<qsizetype>(shown.size(), first + columns);
        QList<QSize> sizes;
        int height = 0;
        for (qsizetype i = first; i < last; ++i) {
            QLayoutItem *item = shown.at(i);
            // The height is asked for at the width the item will really get, since wrapped text
            // grows taller as it narrows.
            const int width = qMin(columnWidth(int(i - first)), item->maximumSize().width());
            const int itemHeight = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
            sizes << QSize(width, itemHeight);
            height = qMax(height, itemHeight);
        }
        if (apply) {
            int x = 0;
            for (qsizetype i = first; i < last; ++i) {
                QLayoutItem *item = shown.at(i);
                const int column = int(i - first);
                const int width = columnWidth(column);
                // x counts from the start side in both directions. QRect::right() is the last
                // pixel inside, hence the + 1: in an area from 0 to 499, a first column of 162
                // starts at 338 when mirrored.
                const int left = rtl ? area.right() + 1 - x - width : area.left() + x;
                const QSize size(sizes.at(column).width(), qMin(height, item->maximumSize().height()));
                // An item that may not take the whole column stands at its start side.
                const int inset = rtl ? width - size.width() : 0;
                item->setGeometry(QRect(QPoint(left + inset, y), size));
                x += width + m_hSpacing;
            }
        }
        y += height;
        // Gaps go only between rows, so the height returned has none at the end, and is 0 without
        // visible items.
        if (last < shown.size())
            y += m_vSpacing;
    }
    return y - area.top();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const
{
    // The rectangle's height of 0 does no harm: arrange() reads only its width and top edge.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // Rows can wrap down to one item each, so the widest and the tallest single minimum are enough
    // here; the height of the wrapped rows comes from heightForWidth().
    QSize size;
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row of everything: the width the group would like.
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = qMax(height, hint.height());
        ++visible;
    }
    // Without this check, a layout with nothing visible would subtract a gap from its width.
    if (visible > 1)
        width += (visible - 1) * m_hSpacing;
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    const int available = qMax(1, area.width());
    if (m_fill)
        return arrangeGrid(area, apply) + margins.top() + margins.bottom();

    struct Placed {
        QLayoutItem *item;
        QSize size;
    };
    QList<QList<Placed>> rows;
    QList<Placed> row;
    int rowWidth = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // The minimum is applied last, so it wins over a smaller maximum. The available width then
        // caps even the minimum, so an item never reaches past the area, and the height is asked
        // for again at that final width.
        QSize size = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
        size.setWidth(qMin(size.width(), available));
        if (item->hasHeightForWidth())
            size.setHeight(item->heightForWidth(size.width()));
        // With 300 available and spacing 8, widths 140, 140 and 100 give 140, then 288, then 396:
        // the third item opens a new row, whose width restarts at 100.
        const int needed = row.isEmpty() ? size.width() : rowWidth + m_hSpacing + size.width();
        if (!row.isEmpty() && needed > available) {
            rows << row;
            row.clear();
            rowWidth = size.width();
        } else {
            rowWidth = needed;
        }
        row << Placed{item, size};
    }
    // The loop stores a row only when the next item overflows it, so the last one is still pending
    // here.
    if (!row.isEmpty())
        rows << row;

    const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    // Turns leading and trailing into real left and right for the direction, so the tests below
    // need not look at it again.
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(direction, m_rowAlignment) & Qt::AlignHorizontal_Mask;
    int y = area.top();
    for (int r = 0; r < rows.size(); ++r) {
        const auto &line = rows.at(r);
        int width = 0;
        int height = 0;
        for (const Placed &placed : line) {
            width += placed.size.width();
            height = qMax(height, placed.size.height());
        }
        width += int(line.size() - 1) * m_hSpacing;
        if (apply) {
            // Lay the row out left to right in visual order, then mirror for RTL.
            int x;
            if (horizontal & Qt::AlignHCenter)
                x = area.left() + (available - width) / 2;
            else if (horizontal & Qt::AlignRight)
                x = area.left() + available - width;
            else
                x = area.left();
            QList<Placed> visual = line;
            if (direction == Qt::RightToLeft)
                std::reverse(visual.begin(), visual.end());
            for (const Placed &placed : visual) {
                // Shorter items are centred in the row's height: 24 in a row of 40 starts 8 pixels
                // down.
                const int top = y + (height - placed.size.height()) / 2;
                placed.item->setGeometry(QRect(QPoint(x, top), placed.size));
                x += placed.size.width() + m_hSpacing;
            }
        }
        y += height;
        if (r + 1 < rows.size())
            y += m_vSpacing;
    }
    // The margins were taken off the area above, so they are added back for the full height.
    return y - area.top() + margins.top() + margins.bottom();
}
