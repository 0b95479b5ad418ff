#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in rows that wrap onto more lines when the width runs out,
// starting at the start side (the right in a right-to-left window). Rows may be
// aligned to the start, the end or the centre. Items keep their size hints,
// capped to the available width.
//
// As a grid (setFillRows) it fills the width instead: as many columns as items
// of the widest least width (an item's minimum width, else its width hint) fit
// side by side, all of one width sharing the whole row, so a row of cards or
// tiles never leaves a third of its width empty; the items of a row take the
// height of its tallest. Items that may not grow (a fixed width) keep their
// width in their column.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
    ~FlowLayout() override;

    // Qt::AlignLeading (default), Qt::AlignTrailing or Qt::AlignHCenter.
    void setRowAlignment(Qt::Alignment alignment);
    void setFillRows(bool fill);
    bool fillsRows() const { return m_fill; }
    // The number of columns the grid takes at a width (1 when not filling).
    int columnsFor(int width) const;
    int horizontalSpacing() const { return m_hSpacing; }
    int verticalSpacing() const { return m_vSpacing; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;
    int arrangeGrid(const QRect &area, bool apply) const;
    int leastItemWidth() const;

    QList<QLayoutItem *> m_items;
    int m_hSpacing;
    int m_vSpacing;
    Qt::Alignment m_rowAlignment = Qt::AlignLeading;
    bool m_fill = false;
};
