#include "widgets/tables/zv_table.h"

#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/frames/zv_card.h"

namespace {

constexpr int lineHPadding = 16;
constexpr int lineVPadding = 12;
constexpr int cellHPadding = 6;
constexpr int headerRadius = 12;

// Places one item per column by flex share, and an optional trailing item of a
// fixed width at the end side. Shares are exact (not size hints), so every line
// of a table lines up with its header.
class TableRowLayout : public QLayout {
public:
    struct Slot {
        QLayoutItem *item;
        int flex;
        bool numeric;
        bool trailing;
    };

    TableRowLayout(QWidget *parent, double trailingWidth) : QLayout(parent), m_trailingWidth(trailingWidth)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~TableRowLayout() override
    {
        for (const Slot &slot : m_slots)
            delete slot.item;
    }

    void addCell(QWidget *widget, int flex, bool numeric, bool trailing)
    {
        QLayoutItem *item;
        if (widget) {
            addChildWidget(widget);
            item = new QWidgetItem(widget);
        } else {
            item = new QSpacerItem(0, 0, QSizePolicy::Ignored, QSizePolicy::Minimum);
        }
        m_slots.append({item, qMax(0, flex), numeric, trailing});
        invalidate();
    }

    void addItem(QLayoutItem *item) override { m_slots.append({item, 1, false, false}); }
    int count() const override { return int(m_slots.size()); }
    QLayoutItem *itemAt(int index) const override
    {
        return index >= 0 && index < m_slots.size() ? m_slots.at(index).item : nullptr;
    }
    QLayoutItem *takeAt(int index) override
    {
        if (index < 0 || index >= m_slots.size())
            return nullptr;
        return m_slots.takeAt(index).item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override
    {
        int width = 2 * lineHPadding;
        for (const Slot &slot : m_slots)
            width += slot.trailing ? int(m_trailingWidth) : slot.item->sizeHint().width() + 2 * cellHPadding;
        width = qMin(width, 1200);
        return {width, heightForWidth(width)};
    }
    QSize minimumSize() const override
    {
        return {2 * lineHPadding + int(m_trailingWidth * hasTrailing()), 2 * lineVPadding};
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    bool hasTrailing() const
    {
        return std::any_of(m_slots.cbegin(), m_slots.cend(), [](const Slot &slot) { return slot.trailing; });
    }

    // Heights of each item for its cell, the cells' logical rectangles (start side
    // first, before mirroring) and the line's height.
    int place(const QRect &rect, bool apply) const
    {
        const int available = qMax(0, rect.width() - 2 * lineHPadding);
        const int trailing = hasTrailing() ? qMin(available, int(m_trailingWidth)) : 0;
        const int flexArea = available - trailing;
        int flexSum = 0;
        for (const Slot &slot : m_slots)
            if (!slot.trailing)
                flexSum += slot.flex;

        struct Cell {
            const Slot *slot;
            int start;     // from the start edge of the content area
            int width;     // cell width including its padding
            QSize size;    // the item's size inside the cell
        };
        QList<Cell> cells;
        cells.reserve(m_slots.size());
        int consumed = 0;
        int used = 0;
        int tallest = 0;
        for (const Slot &slot : m_slots) {
            Cell cell{&slot, 0, 0, {}};
            if (slot.trailing) {
                cell.start = flexArea;
                cell.width = trailing;
            } else {
                // Cumulative rounding: the shares always add up to the flex area.
                const int end = flexSum > 0 ? int(qint64(flexArea) * (consumed + slot.flex) / flexSum) : 0;
                cell.start = used;
                cell.width = end - used;
                consumed += slot.flex;
                used = end;
            }
            const int inner = qMax(0, cell.width - (slot.trailing ? 0 : 2 * cellHPadding));
            QLayoutItem *item = slot.item;
            if (!item->isEmpty()) {
                const bool fills = item->expandingDirections() & Qt::Horizontal
                                   || (item->widget() && item->widget()->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored);
                int width = fills ? inner : qMin(inner, item->sizeHint().width());
                width = qMin(width, item->maximumSize().width());
                const int height = item->hasHeightForWidth() ? item->heightForWidth(width)
                                                             : item->sizeHint().boundedTo(item->maximumSize()).height();
                cell.size = QSize(width, qMax(0, height));
                tallest = qMax(tallest, cell.size.height());
            }
            cells << cell;
        }
        const int lineHeight = tallest + 2 * lineVPadding;
        if (apply) {
            const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
            const QRect content(rect.left() + lineHPadding, rect.top() + lineVPadding, available,
                                qMax(0, rect.height() - 2 * lineVPadding));
            for (const Cell &cell : cells) {
                if (cell.slot->item->isEmpty())
                    continue;
                const int padding = cell.slot->trailing ? 0 : cellHPadding;
                const int innerWidth = qMax(0, cell.width - 2 * padding);
                // Numeric cells and the trailing area sit at the end side.
                const bool atEnd = cell.slot->numeric || cell.slot->trailing;
                const int offset = padding + (atEnd ? innerWidth - cell.size.width() : 0);
                const int logicalX = cell.start + offset;
                const int top = content.top() + (content.height() - cell.size.height()) / 2;
                QRect logical(content.left() + logicalX, top, cell.size.width(), cell.size.height());
                cell.slot->item->setGeometry(QStyle::visualRect(direction, content, logical));
            }
        }
        return lineHeight;
    }

    QList<Slot> m_slots;
    double m_trailingWidth;
};

// A header or body line: paints its background and divider, reports taps.
class TableLine : public QWidget {
public:
    enum class Kind { header, line };

    TableLine(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind) {}

    void setDivider(bool divider) { m_divider = divider; }
    void setTap(std::function<void()> tap)
    {
        m_tap = std::move(tap);
        setCursor(m_tap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAttribute(Qt::WA_Hover, bool(m_tap));
    }
    bool tappable() const { return bool(m_tap); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_kind == Kind::header) {
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            const QRectF box(rect());
            path.moveTo(box.left(), box.bottom() + 1);
            path.lineTo(box.left(), box.top() + headerRadius);
            path.arcTo(QRectF(box.left(), box.top(), 2 * headerRadius, 2 * headerRadius), 180, -90);
            path.lineTo(box.right() + 1 - headerRadius, box.top());
            path.arcTo(QRectF(box.right() + 1 - 2 * headerRadius, box.top(), 2 * headerRadius, 2 * headerRadius), 90, -90);
            path.lineTo(box.right() + 1, box.bottom() + 1);
            path.closeSubpath();
            painter.fillPath(path, ZV::page);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.fillRect(QRect(0, height() - 1, width(), 1), ZV::border);
            return;
        }
        if (m_tap && (m_pressed || underMouse())) {
            QColor overlay = ZV::ink;
            overlay.setAlphaF(m_pressed ? 0.06f : 0.03f);
            painter.fillRect(rect(), overlay);
        }
        if (m_divider)
            painter.fillRect(QRect(0, height() - 1, width(), 1), ZV::divider);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (m_tap && event->button() == Qt::LeftButton) {
            m_pressed = true;
            update();
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_pressed && event->button() == Qt::LeftButton) {
            m_pressed = false;
            update();
            event->accept();
            if (rect().contains(event->position().toPoint())) {
                const auto tap = m_tap;   // the tap may rebuild the table
                tap();
            }
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_pressed = false;
        update();
        QWidget::leaveEvent(event);
    }

private:
    Kind m_kind;
    bool m_divider = false;
    bool m_pressed = false;
    std::function<void()> m_tap;
};

void alignCellText(QWidget *widget, bool numeric)
{
    const Qt::Alignment side = numeric ? Qt::AlignTrailing : Qt::AlignLeading;
    if (auto *label = qobject_cast<ElidedLabel *>(widget))
        label->setAlignment(side);
    else if (auto *plain = qobject_cast<QLabel *>(widget))
        plain->setAlignment(side | Qt::AlignVCenter);
}

} // namespace

QString ZvTableSpec::defaultEmptyText()
{
    return QStringLiteral("لا توجد بيانات");
}

QString ZvTable::defaultEmptyText()
{
    return ZvTableSpec::defaultEmptyText();
}

ZvTable::ZvTable(Spec spec, QWidget *parent)
    : QWidget(parent),
      m_spec(std::move(spec)),
      m_layout(new QVBoxLayout(this)),
      m_empty(new ElidedLabel(QString(), ZV::_t(400, 16, 24, ZV::muted), 0, this)),
      m_card(new ZvCard(nullptr, QMargins(0, 0, 0, 0), {}, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_empty->setAlignment(Qt::AlignHCenter);
    m_empty->setContentsMargins(48, 48, 48, 48);
    m_layout->addWidget(m_empty);
    m_layout->addWidget(m_card);
    rebuild();
}

void ZvTable::setColumns(QList<ZvColumn> columns)
{
    m_spec.columns = std::move(columns);
    rebuild();
}

void ZvTable::setRows(QList<Json> rows)
{
    m_spec.rows = std::move(rows);
    rebuild();
}

void ZvTable::setOnRowTap(RowAction onRowTap)
{
    m_spec.onRowTap = std::move(onRowTap);
    rebuild();
}

void ZvTable::setEmptyText(const QString &text)
{
    m_spec.emptyText = text;
    m_empty->setText(text);
}

void ZvTable::setTrailing(TrailingBuilder trailing, double width)
{
    m_spec.trailing = std::move(trailing);
    m_spec.trailingWidth = qMax(0.0, width);
    rebuild();
}

QWidget *ZvTable::line(int row) const
{
    return row >= 0 && row < m_lines.size() ? m_lines.at(row) : nullptr;
}

namespace {
QWidget *slotWidget(QWidget *line, int index)
{
    if (!line || !line->layout())
        return nullptr;
    QLayoutItem *item = line->layout()->itemAt(index);
    return item ? item->widget() : nullptr;
}
} // namespace

QWidget *ZvTable::cell(int row, int column) const
{
    if (column < 0 || column >= m_spec.columns.size())
        return nullptr;
    return slotWidget(line(row), column);
}

QWidget *ZvTable::trailingCell(int row) const
{
    return m_spec.trailing ? slotWidget(line(row), int(m_spec.columns.size())) : nullptr;
}

QWidget *ZvTable::headerCell(int column) const
{
    if (column < 0 || column >= m_spec.columns.size())
        return nullptr;
    return slotWidget(m_header, column);
}

void ZvTable::tap(int row)
{
    if (row < 0 || row >= m_spec.rows.size() || !m_spec.onRowTap)
        return;
    emit rowTapped(row);
    // Copies: the action may replace the rows, and with them this table's state.
    const auto action = m_spec.onRowTap;
    const Json picked = m_spec.rows.at(row);
    action(picked);
}

void ZvTable::rebuild()
{
    m_empty->setText(m_spec.emptyText);
    // The card deletes the old lines later: a cell's own click handler may be
    // what called us.
    m_body = nullptr;
    m_header = nullptr;
    m_lines.clear();

    const bool empty = m_spec.rows.isEmpty();
    m_empty->setVisible(empty);
    m_card->setVisible(!empty);
    if (empty) {
        m_card->setChild(nullptr);
        updateGeometry();
        return;
    }

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool hasTrailing = bool(m_spec.trailing);

    auto *header = new TableLine(TableLine::Kind::header, body);
    auto *headerLayout = new TableRowLayout(header, m_spec.trailingWidth);
    for (const ZvColumn &spec : m_spec.columns) {
        auto *label = new ElidedLabel(spec.label, ZV::labelMd(), 2);
        alignCellText(label, spec.numeric);
        headerLayout->addCell(label, spec.flex, spec.numeric, false);
    }
    if (hasTrailing)
        headerLayout->addCell(nullptr, 0, false, true);
    column->addWidget(header);
    m_header = header;

    for (int index = 0; index < m_spec.rows.size(); ++index) {
        const Json &row = m_spec.rows.at(index);
        auto *line = new TableLine(TableLine::Kind::line, body);
        auto *lineLayout = new TableRowLayout(line, m_spec.trailingWidth);
        for (const ZvColumn &spec : m_spec.columns) {
            QWidget *cell = spec.cell ? spec.cell(row) : nullptr;
            if (cell)
                alignCellText(cell, spec.numeric);
            lineLayout->addCell(cell, spec.flex, spec.numeric, false);
        }
        if (hasTrailing)
            lineLayout->addCell(m_spec.trailing(row), 0, false, true);
        line->setDivider(index + 1 < m_spec.rows.size());
        if (m_spec.onRowTap)
            line->setTap([this, index] { tap(index); });
        column->addWidget(line);
        m_lines << line;
    }
    m_body = body;
    m_card->setChild(body);
    updateGeometry();
}
