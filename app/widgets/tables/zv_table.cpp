#include "widgets/tables/zv_table.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVarLengthArray>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "models/text_format.h"
#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/shaped_text_cache.h"
#include "widgets/controls/status_chip.h"
#include "widgets/frames/zv_card.h"
#include "widgets/tables/table_scroll.h"
#include "widgets/widgets.h"

namespace {

constexpr int lineHPadding = 16;
constexpr int lineVPadding = 12;
constexpr int cellHPadding = 6;
constexpr int headerRadius = 12;
// The lines a heading may take before it is cut.
constexpr int headingLines = 2;

// The least width at which a heading shows whole on its lines: its widest word,
// or, for a heading of more words than lines, the wider half of its best split
// in two ("حركة أثناء" over "الجرد"), so that it wraps before it is cut.
int headingWidth(const QString &label)
{
    const QFontMetricsF metrics(ZV::labelMd().font());
    const QStringList words = ElidedLabel::cut(label, 200).split(u' ', Qt::SkipEmptyParts);
    const auto width = [&metrics](const QStringList &part) {
        return int(std::ceil(metrics.horizontalAdvance(part.join(u' ')))) + 1;
    };
    int widest = 0;
    for (const QString &word : words)
        widest = qMax(widest, width({word}));
    if (words.size() <= headingLines)
        return widest;
    int best = width(words);
    for (qsizetype split = 1; split < words.size(); ++split)
        best = qMin(best, qMax(width(words.mid(0, split)), width(words.mid(split))));
    return qMax(widest, best);
}
constexpr int textMaxLines = 2;
// Lines this far above and below the visible part are built with it, so that a
// small scroll finds them ready.
constexpr int buildMargin = 120;
// After a jump to rows none of which was built (a drag of the scroll bar's
// thumb, a page down), the lines around the view wait until it has stayed
// this long: while the view keeps jumping they would never be seen.
constexpr int marginDelayMs = 60;
// Two lines of a cell never hold more than this many characters, even on the
// widest screen: longer text is cut before it is laid out (and still ends in an
// ellipsis), so that a text of megabytes costs no more than a long one.
constexpr qsizetype textCap = 4000;

// Widths of short values in the cell style, for every row of a table. A value
// without joining letters is as wide as the advances of its characters (kerning
// only takes away), which are looked up once; other text is laid out whole.
class ValueMeter {
public:
    explicit ValueMeter(const QFont &font = ZV::bodyMd().font()) : m_font(font), m_metrics(font)
    {
        std::fill(std::begin(m_ascii), std::end(m_ascii), -1.0);
    }
    const QFont &font() const { return m_font; }

    int width(QStringView text)
    {
        qreal sum = 0;
        for (const QChar c : text) {
            const char16_t code = c.unicode();
            if (code < 128) {
                qreal &advance = m_ascii[code];
                if (advance < 0)
                    advance = m_metrics.horizontalAdvance(c);
                sum += advance;
            } else if (c.category() == QChar::Other_Format) {
                continue;   // the isolates around a value
            } else if (code >= 0x0590 || c.isSurrogate()) {
                return whole(text);
            } else {
                auto found = m_other.constFind(code);
                if (found == m_other.constEnd())
                    found = m_other.insert(code, m_metrics.horizontalAdvance(c));
                sum += *found;
            }
        }
        return int(std::ceil(sum)) + 1;
    }

private:
    int whole(QStringView text) { return int(std::ceil(m_metrics.horizontalAdvance(text.toString()))) + 1; }

    QFont m_font;
    QFontMetricsF m_metrics;
    qreal m_ascii[128];
    QHash<char16_t, qreal> m_other;
};

// The meter of the cells' text, kept while their font stays the same.
ValueMeter &cellMeter(const QFont &font)
{
    static std::unique_ptr<ValueMeter> meter;
    if (!meter || meter->font() != font)
        meter = std::make_unique<ValueMeter>(font);
    return *meter;
}

// A cell of a `text` column: laid out and painted by its line as the label of
// widgets::cellText would be, without a widget of its own.
class TextCell : public QLayoutItem {
public:
    TextCell(const QWidget *line, QString text, bool numeric)
        : m_line(line), m_style(ZV::bodyMd()), m_alignment(numeric ? Qt::AlignTrailing : Qt::AlignLeading)
    {
        // The ellipsis stays even where the rest would fit.
        m_text = ElidedLabel::flattened(ElidedLabel::cut(std::move(text), textCap));
        m_oneParagraph = !m_text.contains(QChar::LineSeparator);
        m_value = m_oneParagraph && ElidedLabel::isValue(m_text);
    }

    QString text() const { return m_text; }
    // The lines as drawn at the cell's width, and its tool tip: the whole text
    // while it is cut, else nothing.
    QStringList lines() const { return laidFor(m_rect.width()).lines; }
    QString toolTip() const
    {
        if (!laidFor(m_rect.width()).elided)
            return {};
        QString whole = m_text;
        return text_format::plainToolTip(whole.replace(QChar::LineSeparator, QLatin1Char('\n')));
    }

    QSize sizeHint() const override
    {
        // A value is measured by its characters' advances: it is the most of
        // the cells, and shaping it once more would double its cost. Other
        // text of one short paragraph is shaped as its line will draw it, and
        // the line is kept shaped for that: one shaping measures and draws it.
        if (m_natural < 0) {
            if (m_value)
                m_natural = qMin(ElidedLabel::naturalWidthCap, cellMeter(m_style.font()).width(m_text));
            else if (m_oneParagraph && m_text.size() <= shapedLength)
                m_natural = int(std::ceil(shaped_text::lineAdvance(ElidedLabel::codesIsolated(m_text), m_style.font(),
                                                                   lineDirection())))
                            + 1;
            else
                m_natural = ElidedLabel::naturalWidth(m_text, m_style);
        }
        // At its natural width each paragraph holds a line of its own, unless
        // the widest was cut to the hint's bound: then it fills every line.
        // Counted rather than laid out, so that the hint of a long text never
        // lays it out at a width no line is given.
        const int paragraphs = int(m_text.count(QChar::LineSeparator)) + 1;
        const int lines = m_natural >= ElidedLabel::naturalWidthCap ? textMaxLines : qMin(textMaxLines, paragraphs);
        return {m_natural, int(std::ceil(lines * m_style.lineHeight))};
    }
    QSize minimumSize() const override { return {0, qRound(m_style.lineHeight)}; }
    QSize maximumSize() const override { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool isEmpty() const override { return false; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int lines = qMax<int>(1, int(laidFor(width).lines.size()));
        return int(std::ceil(lines * m_style.lineHeight));
    }
    void setGeometry(const QRect &rect) override { m_rect = rect; }
    QRect geometry() const override { return m_rect; }

    void paint(QPainter &painter) const
    {
        const ElidedLabel::Lines &laid = laidFor(m_rect.width());
        if (laid.lines.isEmpty())
            return;
        const QColor color = m_style.color.isValid() ? m_style.color : m_line->palette().color(QPalette::WindowText);
        ElidedLabel::paintLines(painter, m_rect, laid.lines, m_text, m_style, color, m_alignment,
                                m_line->layoutDirection(), m_rect.bottom() + 1);
    }

private:
    // The longest paragraph measured by shaping it as it is drawn.
    static constexpr qsizetype shapedLength = 256;

    // The direction the text's line is drawn in (see ElidedLabel::paintLines).
    Qt::LayoutDirection lineDirection() const { return ElidedLabel::directionFor(m_text, m_line->layoutDirection()); }

    // Layouts measure at more than one width: the last two are kept.
    const ElidedLabel::Lines &laidFor(int width) const
    {
        width = qMax(1, width);
        const Qt::LayoutDirection direction = m_line->layoutDirection();
        for (const Laid &laid : m_laid)
            if (laid.width == width && laid.direction == direction)
                return laid.lines;
        Laid &slot = m_laid[m_nextLaid];
        m_nextLaid = 1 - m_nextLaid;
        // A paragraph that its natural width shows whole is its one line: known
        // without laying it out (most cells, and every value in its column).
        if (m_oneParagraph && sizeHint().width() <= width && m_natural < ElidedLabel::naturalWidthCap)
            slot = {width, direction, {{m_text}, false}};
        else
            slot = {width, direction, ElidedLabel::layOut(m_text, m_style, textMaxLines, width, direction)};
        return slot.lines;
    }

    struct Laid {
        int width = -1;
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
        ElidedLabel::Lines lines;
    };

    const QWidget *m_line;
    QString m_text;
    TextStyle m_style;
    Qt::Alignment m_alignment;
    QRect m_rect;
    bool m_oneParagraph = true;
    bool m_value = false;
    mutable int m_natural = -1;
    mutable Laid m_laid[2];
    mutable int m_nextLaid = 0;
};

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
        int minWidth = 0;   // of the content, padding not included
        // A column of short values: exactly minWidth wide (its widest value)
        // while other columns take the free width.
        bool fit = false;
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

    void addCell(QWidget *widget, int flex, bool numeric, bool trailing, int minWidth = 0, bool fit = false)
    {
        QLayoutItem *item;
        if (widget) {
            addChildWidget(widget);
            item = new QWidgetItem(widget);
        } else {
            item = new QSpacerItem(0, 0, QSizePolicy::Ignored, QSizePolicy::Minimum);
        }
        addSlot(item, flex, numeric, trailing, minWidth, fit);
    }
    void addSlot(QLayoutItem *item, int flex, bool numeric, bool trailing, int minWidth = 0, bool fit = false)
    {
        m_slots.append({item, qMax(0, flex), numeric, trailing, qMax(0, minWidth), fit});
        invalidate();
    }

    void addItem(QLayoutItem *item) override { m_slots.append({item, 1, false, false}); }
    void setMinWidth(int index, int minWidth, bool fit)
    {
        minWidth = qMax(0, minWidth);
        if (index < 0 || index >= m_slots.size() || (m_slots[index].minWidth == minWidth && m_slots[index].fit == fit))
            return;
        m_slots[index].minWidth = minWidth;
        m_slots[index].fit = fit;
        invalidate();
    }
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
    // Every column at its least width: below it the line would cut a value.
    QSize minimumSize() const override
    {
        int width = 2 * lineHPadding + int(m_trailingWidth * hasTrailing());
        for (const Slot &slot : m_slots)
            if (!slot.trailing)
                width += slot.minWidth + 2 * cellHPadding;
        return {width, 2 * lineVPadding};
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

    // Each column's cell width, padding included, in an area this wide. A
    // column of short values is as wide as its widest value; the other columns
    // share what is left by flex, a column whose share would be narrower than
    // its least width held at that width. With no other column to share, the
    // short ones share the area the same way. Where the least widths do not
    // fit, every column keeps its least and the line is wider than the area
    // (the table then scrolls sideways).
    QVarLengthArray<int, 12> cellWidths(int area) const
    {
        const qsizetype count = m_slots.size();
        QVarLengthArray<int, 12> widths(count, 0);
        QVarLengthArray<bool, 12> held(count, false);
        // Text gives way to values, but not down to a letter or two while the
        // area has room for it: only a line that would scroll sideways anyway
        // takes its text columns down to their headings' words.
        int fitted = 0;
        int readable = 0;
        bool shares = false;
        for (qsizetype i = 0; i < count; ++i) {
            const Slot &slot = m_slots.at(i);
            if (slot.trailing)
                continue;
            if (slot.fit) {
                fitted += slot.minWidth + 2 * cellHPadding;
            } else {
                readable += (slot.flex > 0 ? qMax(slot.minWidth, ZvTable::textLeastWidth) : slot.minWidth) + 2 * cellHPadding;
                shares = shares || slot.flex > 0;
            }
        }
        const bool roomy = fitted + readable <= area;
        const auto least = [roomy](const Slot &slot) {
            const int content = roomy && !slot.fit && slot.flex > 0 ? qMax(slot.minWidth, ZvTable::textLeastWidth) : slot.minWidth;
            return content + 2 * cellHPadding;
        };
        for (qsizetype i = 0; i < count; ++i) {
            const Slot &slot = m_slots.at(i);
            if (!slot.trailing && slot.fit) {
                held[i] = true;
                widths[i] = least(slot);
            }
        }
        // Without a column that shares, the short ones share: none is held.
        if (!shares)
            for (qsizetype i = 0; i < count; ++i)
                held[i] = false;
        int freeArea = 0;
        int flexSum = 0;
        for (bool changed = true; changed;) {
            changed = false;
            freeArea = area;
            flexSum = 0;
            for (qsizetype i = 0; i < count; ++i) {
                const Slot &slot = m_slots.at(i);
                if (slot.trailing)
                    continue;
                if (held[i])
                    freeArea -= least(slot);
                else
                    flexSum += slot.flex;
            }
            freeArea = qMax(0, freeArea);
            for (qsizetype i = 0; i < count; ++i) {
                const Slot &slot = m_slots.at(i);
                if (slot.trailing || held[i])
                    continue;
                const qint64 share = flexSum > 0 ? qint64(freeArea) * slot.flex / flexSum : 0;
                if (least(slot) > 2 * cellHPadding && share < least(slot)) {
                    held[i] = true;
                    changed = true;
                }
            }
        }
        // Cumulative rounding: the shares always add up to the free area.
        int consumed = 0;
        int given = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const Slot &slot = m_slots.at(i);
            if (slot.trailing) {
                continue;
            } else if (held[i]) {
                widths[i] = least(slot);
            } else {
                const int end = flexSum > 0 ? int(qint64(freeArea) * (consumed + slot.flex) / flexSum) : 0;
                widths[i] = end - given;
                consumed += slot.flex;
                given = end;
            }
        }
        return widths;
    }

    // Heights of each item for its cell, the cells' logical rectangles (start side
    // first, before mirroring) and the line's height.
    int place(const QRect &rect, bool apply) const
    {
        const int available = qMax(0, rect.width() - 2 * lineHPadding);
        const int trailing = hasTrailing() ? qMin(available, int(m_trailingWidth)) : 0;
        const int flexArea = available - trailing;
        const QVarLengthArray<int, 12> widths = cellWidths(flexArea);
        struct Cell {
            const Slot *slot;
            int start;     // from the start edge of the content area
            int width;     // cell width including its padding
            QSize size;    // the item's size inside the cell
        };
        QVarLengthArray<Cell, 12> cells;
        int used = 0;
        int tallest = 0;
        for (qsizetype i = 0; i < m_slots.size(); ++i) {
            const Slot &slot = m_slots.at(i);
            Cell cell{&slot, 0, 0, {}};
            if (slot.trailing) {
                cell.start = qMax(flexArea, used);
                cell.width = trailing;
            } else {
                cell.start = used;
                cell.width = widths[i];
                used += cell.width;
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
            cells.append(cell);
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

// A header or body line: paints its background, divider and text cells, and
// reports taps.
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
    // The layout owns the cell; the line only draws it.
    void addText(const TextCell *cell) { m_texts.append(cell); }
    int heightFor(int width) const { return layout() ? layout()->heightForWidth(width) : 0; }

protected:
    void paintEvent(QPaintEvent *event) override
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
        for (const TextCell *cell : std::as_const(m_texts))
            if (cell->geometry().intersects(event->rect()))
                cell->paint(painter);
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
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            // A cut text cell shows its whole text.
            auto *help = static_cast<QHelpEvent *>(event);
            for (const TextCell *cell : std::as_const(m_texts)) {
                if (cell->geometry().contains(help->pos())) {
                    const QString tip = cell->toolTip();
                    if (!tip.isEmpty()) {
                        QToolTip::showText(help->globalPos(), tip, this, cell->geometry());
                        return true;
                    }
                }
            }
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        return QWidget::event(event);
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
    QList<const TextCell *> m_texts;
};

// The width a cell control needs to show its chips and its short value whole
// (a label of a date, an amount, a code): the widest chip's, or the label's
// natural width up to the cap of a value.
int wholeWidth(QWidget *cell)
{
    int widest = 0;
    if (auto *chip = qobject_cast<StatusChip *>(cell))
        widest = chip->sizeHint().width();
    for (const StatusChip *chip : cell->findChildren<StatusChip *>())
        widest = qMax(widest, chip->sizeHint().width());
    if (auto *label = qobject_cast<ElidedLabel *>(cell)) {
        if (ZvTable::isShortValue(label->text()))
            widest = qMax(widest, qMin(ZvTable::valueWidthCap, label->sizeHint().width()));
    } else if (auto *plain = qobject_cast<QLabel *>(cell)) {
        if (plain->textFormat() != Qt::RichText && ZvTable::isShortValue(plain->text()))
            widest = qMax(widest, qMin(ZvTable::valueWidthCap, plain->sizeHint().width()));
    }
    return widest;
}

void alignCellText(QWidget *widget, bool numeric)
{
    const Qt::Alignment side = numeric ? Qt::AlignTrailing : Qt::AlignLeading;
    if (auto *label = qobject_cast<ElidedLabel *>(widget))
        label->setAlignment(side);
    else if (auto *plain = qobject_cast<QLabel *>(widget))
        plain->setAlignment(side | Qt::AlignVCenter);
}

// A column's or the trailing area's function, called so that a throw leaves the
// cell empty instead of ending the program from inside an event handler.
template<typename Result, typename Function>
Result guardedCall(const Function &function, const Json &row)
{
    if (!function)
        return Result();
    try {
        return function(row);
    } catch (...) {
        return Result();
    }
}

} // namespace

// The card's content: the header line, then one line per row, each built when
// first needed. Lines are placed by hand, below each other; a row without a line
// holds its estimated height.
class ZvTable::Body : public QWidget {
public:
    explicit Body(ZvTable *table)
        : m_table(table)
        , m_watch(new table_scroll::ScrollWatch(
              this, [this] { ensureVisibleLines(); },
              [this] {
                  ensureVisibleLines();
                  scheduleEnsure();
              }))
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        m_side = new QScrollBar(Qt::Horizontal, this);
        m_side->setObjectName(QStringLiteral("tableSideBar"));
        m_side->hide();
        connect(m_side, &QScrollBar::valueChanged, this, [this] { placeLines(); });
        m_marginDelay.setSingleShot(true);
        m_marginDelay.setInterval(marginDelayMs);
        connect(&m_marginDelay, &QTimer::timeout, this, [this] { ensureVisibleLines(); });
    }
    // The watch goes first: its callbacks reach this body.
    ~Body() override { delete m_watch; }

    void setHeader(TableLine *header)
    {
        if (m_header) {
            m_header->hide();
            m_header->deleteLater();
        }
        m_header = header;
        if (m_header) {
            m_header->show();
            syncWidth();
            placeLines();
        }
        changed();
    }

    QScrollBar *sideBar() const { return m_side; }

    // New rows, or new ways to build them: every line goes (later: a cell's own
    // click may be what replaced them). With keepHeights, a row keeps the height
    // of the row it replaces until it is built, so the table keeps its height and
    // the view its place.
    void reset(int rows, bool keepHeights)
    {
        for (TableLine *line : m_lines) {
            if (line) {
                line->hide();
                line->deleteLater();
            }
        }
        m_lines.assign(std::size_t(rows), nullptr);
        m_built = 0;
        const std::size_t kept = keepHeights ? std::min(m_heights.size(), std::size_t(rows)) : 0;
        m_heights.resize(std::size_t(rows));
        m_kinds.resize(std::size_t(rows));
        for (std::size_t row = 0; row < std::size_t(rows); ++row) {
            if (row < kept) {
                m_kinds[row] = Height::carried;
            } else {
                m_kinds[row] = Height::fresh;
                m_heights[row] = m_estimate;
            }
        }
        m_estimateFixed = false;
        changed();
        ensureVisibleLines();
        scheduleEnsure();
    }

    int builtCount() const { return m_built; }
    TableLine *builtLine(int row) const
    {
        return row >= 0 && row < int(m_lines.size()) ? m_lines[std::size_t(row)] : nullptr;
    }
    TableLine *header() const { return m_header; }

    // The row at a point of the body, or -1.
    int rowAtPoint(const QPoint &position) const
    {
        const int y = position.y() - (m_header ? m_header->height() : 0);
        if (m_lines.empty() || y < 0 || y >= tops().back() || position.x() < 0 || position.x() >= width())
            return -1;
        return rowAt(y);
    }

    // The row's line, built now when it was not.
    TableLine *line(int row)
    {
        if (row < 0 || row >= int(m_lines.size()))
            return nullptr;
        if (!m_lines[std::size_t(row)]) {
            build(row);
            placeLines();
            changed();
        }
        return m_lines[std::size_t(row)];
    }

    // Builds the lines in and near the visible part (only those in it after a
    // jump, see marginDelayMs). Lines built above the first line on screen that
    // was built before would move it by the difference between their height and
    // their estimate: the rows above them not built yet take that difference,
    // and what they cannot take (near the top) moves the nearest scroll area by
    // as much, so nothing on screen jumps.
    void ensureVisibleLines()
    {
        if (m_ensuring || m_lines.empty() || m_lines.size() != std::size_t(m_table->m_spec.rows.size()))
            return;
        m_ensuring = true;
        const auto done = qScopeGuard([this] { m_ensuring = false; });
        // A pass may move the view and bring other rows into it: a few rounds settle it.
        for (int pass = 0; pass < 4; ++pass) {
            const QRect visible = visibleRect();
            if (visible.isEmpty())
                return;
            const int headerHeight = m_header ? m_header->height() : 0;
            const int top = visible.top() - headerHeight;
            const int bottom = visible.bottom() - headerHeight;
            const int shownFirst = rowAt(top);
            const int shownLast = rowAt(bottom);
            int anchor = shownFirst;
            while (anchor <= shownLast && !m_lines[std::size_t(anchor)])
                ++anchor;
            const bool jumped = anchor > shownLast;
            if (jumped) {
                anchor = shownFirst;
                if (pass == 0)
                    m_marginDelay.start();
            }
            const int anchorTop = tops()[std::size_t(anchor)];
            const int margin = m_marginDelay.isActive() ? 0 : buildMargin;
            const int first = rowAt(top - margin);
            const int last = rowAt(bottom + margin);
            const int aboveBefore = anchorTop - tops()[std::size_t(first)];
            bool built = false;
            for (int row = first; row <= last; ++row) {
                if (!m_lines[std::size_t(row)]) {
                    build(row);
                    built = true;
                }
            }
            if (!built)
                return;
            const int grown = tops()[std::size_t(anchor)] - tops()[std::size_t(first)] - aboveBefore;
            fixEstimate();
            giveToUnbuiltAbove(first, grown);
            placeLines();
            changed();
            const int shift = tops()[std::size_t(anchor)] - anchorTop;
            if (shift != 0)
                scrollBy(shift);
        }
    }

    // Lines just built above the view grew (or shrank) by `grown` against the
    // heights they held: the rows above them not built yet, whose heights are
    // estimates anyway, give (or take) as much, nearest first and each within
    // half and twice the estimate. So what is on screen stays put without moving
    // the scroll bar: its value and range stay those the user left, and only
    // near the top of the table, with too few such rows, is the view scrolled.
    void giveToUnbuiltAbove(int first, int grown)
    {
        const int least = qMax(1, m_estimate / 2);
        const int most = 2 * m_estimate;
        for (int row = first - 1; row >= 0 && grown != 0; --row) {
            if (m_lines[std::size_t(row)])
                continue;
            int &height = m_heights[std::size_t(row)];
            const int change = grown > 0 ? -qMin(grown, qMax(0, height - least)) : qMin(-grown, qMax(0, most - height));
            height += change;
            grown += change;
            m_topsValid = m_topsValid && change == 0;
        }
    }

    void scheduleEnsure()
    {
        if (m_ensurePending)
            return;
        m_ensurePending = true;
        QTimer::singleShot(0, this, [this] {
            m_ensurePending = false;
            ensureVisibleLines();
        });
    }

    // Follows the scroll areas around the table: their scrolling and resizing is
    // what brings rows into view.
    void watchScrollAreas() { m_watch->follow(); }

    QSize sizeHint() const override
    {
        const int width = hintWidth();
        return {width, heightForWidth(width)};
    }
    // The width of the heading at its cells' width hints.
    int hintWidth() const { return m_header ? m_header->sizeHint().width() : 0; }
    // Narrower than its lines' least, it scrolls them sideways.
    QSize minimumSizeHint() const override
    {
        const ZvTableSpec &spec = m_table->m_spec;
        return {m_header ? 2 * lineHPadding + int(spec.trailing ? spec.trailingWidth : 0) : 0, 0};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int outerWidth) const override
    {
        for (const HeightFor &known : m_heightFor)
            if (known.width == outerWidth)
                return known.height;
        const int width = lineWidthFor(outerWidth);
        int total = m_header ? m_header->heightFor(width) : 0;
        if (width > outerWidth)
            total += m_side->sizeHint().height();
        // Layouts ask for other widths too: a scroll area with and without its
        // bar, and a layout's size hint at the hint's width. Few lines are
        // measured at such a width; many keep their heights for the current
        // width, and are measured again when the width is given. So do all of
        // them at the hint's width once the table is shown: no line is given
        // that width, and a layout pass would lay every line's text out at it
        // for nothing.
        const bool hinted = outerWidth == hintWidth() && isVisible();
        if (width == m_width || m_built > exactMeasureLimit || hinted) {
            total += tops().back();
        } else {
            for (std::size_t row = 0; row < m_lines.size(); ++row)
                total += m_lines[row] ? m_lines[row]->heightFor(width) : m_heights[row];
        }
        m_heightFor[m_nextHeightFor] = {outerWidth, total};
        m_nextHeightFor = (m_nextHeightFor + 1) % int(std::size(m_heightFor));
        return total;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        syncWidth();
        placeLines();
        ensureVisibleLines();
        scheduleEnsure();
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        watchScrollAreas();
        ensureVisibleLines();
        scheduleEnsure();
    }
    // A sideways wheel (or shift with the wheel) moves the lines sideways;
    // any other goes on to the page's scroll area.
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint delta = event->angleDelta();
        if (m_side->isVisible() && (qAbs(delta.x()) > qAbs(delta.y()) || event->modifiers() & Qt::ShiftModifier)) {
            QCoreApplication::sendEvent(m_side, event);
            return;
        }
        event->ignore();
    }
    void paintEvent(QPaintEvent *event) override
    {
        // Rows are built before they are seen; one that was missed (the table
        // came into view some way not followed) is built right after this frame.
        if (m_lines.empty() || m_ensurePending)
            return;
        const int headerHeight = m_header ? m_header->height() : 0;
        const int first = rowAt(event->rect().top() - headerHeight);
        const int last = rowAt(event->rect().bottom() - headerHeight);
        for (int row = first; row <= last; ++row) {
            if (!m_lines[std::size_t(row)]) {
                scheduleEnsure();
                return;
            }
        }
    }

private:
    enum class Height : quint8 { fresh, carried, measured };

    void build(int row)
    {
        const ZvTableSpec &spec = m_table->m_spec;
        const Json &data = spec.rows.at(row);
        auto *line = new TableLine(TableLine::Kind::line, this);
        auto *layout = new TableRowLayout(line, spec.trailingWidth);
        QList<int> &least = m_table->m_least;
        const QList<bool> &fit = m_table->m_fit;
        bool widened = false;
        for (qsizetype index = 0; index < spec.columns.size(); ++index) {
            const ZvColumn &column = spec.columns.at(index);
            if (column.text) {
                auto *cell = new TextCell(line, guardedCall<QString>(column.text, data), column.numeric);
                layout->addSlot(cell, column.flex, column.numeric, false, least.value(index), fit.value(index));
                line->addText(cell);
                continue;
            }
            QWidget *cell = guardedCall<QWidget *>(column.cell, data);
            if (cell) {
                alignCellText(cell, column.numeric);
                const int whole = wholeWidth(cell);
                if (index < least.size() && whole > least[index]) {
                    least[index] = whole;
                    widened = true;
                }
            }
            layout->addCell(cell, column.flex, column.numeric, false, least.value(index), fit.value(index));
        }
        if (spec.trailing)
            layout->addCell(guardedCall<QWidget *>(spec.trailing, data), 0, false, true);
        line->setDivider(row + 1 < int(m_lines.size()));
        if (spec.onRowTap) {
            ZvTable *table = m_table;
            line->setTap([table, row] { table->tap(row); });
        }
        m_lines[std::size_t(row)] = line;
        m_heights[std::size_t(row)] = line->heightFor(lineWidth());
        m_kinds[std::size_t(row)] = Height::measured;
        ++m_built;
        m_topsValid = false;
        // Sized before it is shown: a child without a size would first be fitted
        // to its size hint, measuring every cell for nothing.
        line->resize(lineWidth(), m_heights[std::size_t(row)]);
        line->show();
        if (widened)
            applyLeast();
    }

    // A chip or a value wider than its column was built: every line and the
    // header take the column's new least width, so they still line up.
    void applyLeast()
    {
        const QList<int> &least = m_table->m_least;
        const QList<bool> &fit = m_table->m_fit;
        const auto apply = [&least, &fit](TableLine *line) {
            if (auto *layout = line ? dynamic_cast<TableRowLayout *>(line->layout()) : nullptr)
                for (qsizetype index = 0; index < least.size(); ++index)
                    layout->setMinWidth(int(index), least[index], fit.value(index));
        };
        apply(m_header);
        for (std::size_t row = 0; row < m_lines.size(); ++row)
            apply(m_lines[row]);
        // The least widths changed the lines' width, or their cells.
        m_width = -1;
        syncWidth();
        for (HeightFor &known : m_heightFor)
            known = {};
        placeLines();
        changed();
    }

    // The first lines built of new rows tell how tall the others probably are.
    void fixEstimate()
    {
        if (m_estimateFixed || m_built == 0)
            return;
        qint64 sum = 0;
        int count = 0;
        for (std::size_t row = 0; row < m_lines.size(); ++row) {
            if (m_kinds[row] == Height::measured) {
                sum += m_heights[row];
                ++count;
            }
        }
        m_estimate = int((sum + count / 2) / count);
        for (std::size_t row = 0; row < m_lines.size(); ++row)
            if (m_kinds[row] == Height::fresh)
                m_heights[row] = m_estimate;
        m_estimateFixed = true;
        m_topsValid = false;
    }

    // The width of the lines in a body this wide: the least that holds every
    // column, when the body is narrower.
    int lineWidthFor(int width) const
    {
        return m_header && m_header->layout() ? qMax(width, m_header->layout()->minimumSize().width()) : width;
    }
    int lineWidth() const { return lineWidthFor(width()); }

    // Measures the built lines again when their width changed. True when it did.
    bool syncWidth()
    {
        const int width = lineWidth();
        if (width == m_width)
            return false;
        m_width = width;
        for (std::size_t row = 0; row < m_lines.size(); ++row)
            if (m_lines[row])
                m_heights[row] = m_lines[row]->heightFor(m_width);
        m_topsValid = false;
        changed();
        return true;
    }

    void placeLines()
    {
        const int lines = lineWidth();
        const int hidden = lines - width();
        const int barHeight = hidden > 0 ? m_side->sizeHint().height() : 0;
        {
            const QSignalBlocker quiet(m_side);
            m_side->setRange(0, qMax(0, hidden));
            m_side->setPageStep(qMax(1, width()));
            m_side->setSingleStep(24);
        }
        if (hidden > 0) {
            m_side->setGeometry(0, height() - barHeight, width(), barHeight);
            m_side->raise();
        }
        if (m_side->isVisibleTo(this) != (hidden > 0))
            m_side->setVisible(hidden > 0);
        // The start side shows first: the lines' start edge on the body's, moved
        // by the bar.
        const int offset = hidden > 0 ? m_side->value() : 0;
        const int left = layoutDirection() == Qt::RightToLeft ? width() - lines + offset : -offset;
        const int headerHeight = m_header ? m_header->heightFor(lines) : 0;
        if (m_header)
            place(m_header, QRect(left, 0, lines, headerHeight));
        const std::vector<int> &top = tops();
        for (std::size_t row = 0; row < m_lines.size(); ++row)
            if (m_lines[row])
                place(m_lines[row], QRect(left, headerHeight + top[row], lines, m_heights[row]));
    }

    static void place(QWidget *line, const QRect &rect)
    {
        if (line->geometry() == rect)
            return;
        const bool resized = line->size() != rect.size();
        line->setGeometry(rect);
        // A hidden line gets its resize event only when shown: its cells are
        // placed now, for the accessors.
        if (resized && line->layout())
            line->layout()->setGeometry(QRect(QPoint(0, 0), rect.size()));
    }

    // The table's height changed or may have.
    void changed()
    {
        for (HeightFor &known : m_heightFor)
            known = {};
        updateGeometry();
    }

    const std::vector<int> &tops() const
    {
        if (!m_topsValid) {
            m_tops.resize(m_heights.size() + 1);
            m_tops[0] = 0;
            for (std::size_t row = 0; row < m_heights.size(); ++row)
                m_tops[row + 1] = m_tops[row] + m_heights[row];
            m_topsValid = true;
        }
        return m_tops;
    }

    // The row at a height below the header, clamped to the rows.
    int rowAt(int y) const
    {
        const std::vector<int> &top = tops();
        const auto found = std::upper_bound(top.begin(), top.end() - 1, y);
        return std::clamp(int(found - top.begin()) - 1, 0, int(m_lines.size()) - 1);
    }

    // The part of the body inside every widget around it, up to the window.
    QRect visibleRect() const { return table_scroll::visibleRect(this); }

    void scrollBy(int shift) { table_scroll::scrollBy(this, shift); }

    ZvTable *m_table;
    table_scroll::ScrollWatch *m_watch;
    QScrollBar *m_side;
    TableLine *m_header = nullptr;
    std::vector<TableLine *> m_lines;
    std::vector<int> m_heights;
    std::vector<Height> m_kinds;
    mutable std::vector<int> m_tops{0};
    mutable bool m_topsValid = false;
    // One line of body text with its padding, until lines are measured.
    int m_estimate = int(std::ceil(ZV::bodyMd().lineHeight)) + 2 * lineVPadding;
    bool m_estimateFixed = false;
    int m_built = 0;
    int m_width = -1;
    bool m_ensuring = false;
    bool m_ensurePending = false;
    QTimer m_marginDelay;
    struct HeightFor {
        int width = -1;
        int height = 0;
    };
    static constexpr int exactMeasureLimit = 64;
    mutable HeightFor m_heightFor[3];
    mutable int m_nextHeightFor = 0;
};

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
      m_empty(new ElidedLabel(QString(), ZV::bodyLg().withColor(ZV::muted), 0, this)),
      m_card(new ZvCard(nullptr, QMargins(0, 0, 0, 0), {}, this)),
      m_body(new Body(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_empty->setAlignment(Qt::AlignHCenter);
    m_empty->setContentsMargins(48, 48, 48, 48);
    m_empty->setText(m_spec.emptyText);
    m_layout->addWidget(m_empty);
    m_layout->addWidget(m_card);
    m_card->setChild(m_body);
    measureLeast();
    resetLines(false);
    showRowsOrEmpty();
}

ZvTable::~ZvTable() = default;

void ZvTable::setColumns(QList<ZvColumn> columns)
{
    m_spec.columns = std::move(columns);
    measureLeast();
    if (m_header)
        rebuildHeader();
    resetLines(false);
}

void ZvTable::setRows(QList<Json> rows)
{
    if (rows == m_spec.rows)
        return;
    m_spec.rows = std::move(rows);
    if (measureLeast() && m_header)
        rebuildHeader();
    // The lines first: showing or hiding the card lays the body out, which
    // builds the lines in view from the rows.
    resetLines(true);
    showRowsOrEmpty();
}

void ZvTable::setOnRowTap(RowAction onRowTap)
{
    m_spec.onRowTap = std::move(onRowTap);
    resetLines(true);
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
    if (m_header)
        rebuildHeader();
    resetLines(true);
}

void ZvTable::showRowsOrEmpty()
{
    const bool empty = m_spec.rows.isEmpty();
    m_empty->setVisible(empty);
    m_card->setVisible(!empty);
    if (empty && m_header) {
        m_body->setHeader(nullptr);
        m_header = nullptr;
    } else if (!empty && !m_header) {
        rebuildHeader();
    }
    updateGeometry();
}

void ZvTable::rebuildHeader()
{
    auto *header = new TableLine(TableLine::Kind::header, m_body);
    auto *headerLayout = new TableRowLayout(header, m_spec.trailingWidth);
    for (qsizetype index = 0; index < m_spec.columns.size(); ++index) {
        const ZvColumn &spec = m_spec.columns.at(index);
        auto *label = new ElidedLabel(spec.label, ZV::labelMd(), headingLines);
        alignCellText(label, spec.numeric);
        headerLayout->addCell(label, spec.flex, spec.numeric, false, m_least.value(index), m_fit.value(index));
    }
    if (m_spec.trailing)
        headerLayout->addCell(nullptr, 0, false, true);
    m_header = header;
    m_body->setHeader(header);
}

bool ZvTable::measureLeast()
{
    const QList<int> before = m_least;
    const QList<bool> beforeFit = m_fit;
    // Labels repeat (a few statuses over many rows): each is measured once.
    QHash<QString, int> measured;
    ValueMeter &values = cellMeter(ZV::bodyMd().font());
    // A heading wraps between its words onto its two lines but is never cut:
    // its column is at least as wide as the heading's best split in two.
    struct Scan {
        int least = 0;
        bool fit = false;
        bool scanning = false;   // its cells are still being read
        int widest = 0;          // of its values, for a column of text
    };
    const qsizetype columns = m_spec.columns.size();
    QVarLengthArray<Scan, 16> scans(columns);
    for (qsizetype index = 0; index < columns; ++index) {
        const ZvColumn &column = m_spec.columns.at(index);
        Scan &scan = scans[index];
        scan.least = qMax(qMax(0, column.minWidth), headingWidth(column.label));
        // A chip column takes its widest chip. A column of text whose every
        // cell is a short value takes its widest value; the first cell of
        // running text (most columns of names stop at their first row) makes
        // it a text column.
        scan.fit = column.chip || column.text;
        scan.scanning = scan.fit;
    }
    // Row by row, every column still read at once: a row's values are near
    // each other in memory, and the rows are read once rather than once for
    // each column.
    for (const Json &row : std::as_const(m_spec.rows)) {
        bool reading = false;
        for (qsizetype index = 0; index < columns; ++index) {
            Scan &scan = scans[index];
            if (!scan.scanning)
                continue;
            reading = true;
            const ZvColumn &column = m_spec.columns.at(index);
            if (column.chip) {
                const QString label = guardedCall<QString>(column.chip, row);
                if (label.isEmpty())
                    continue;
                auto found = measured.constFind(label);
                if (found == measured.constEnd())
                    found = measured.insert(label, StatusChip::widthFor(label));
                scan.least = qMax(scan.least, *found);
                continue;
            }
            const QString text = guardedCall<QString>(column.text, row);
            if (text.isEmpty())
                continue;
            if (!isShortValue(text)) {
                scan.fit = false;
                scan.scanning = false;
                continue;
            }
            scan.widest = qMax(scan.widest, values.width(text));
        }
        if (!reading)
            break;
    }
    m_least.clear();
    m_fit.clear();
    for (qsizetype index = 0; index < columns; ++index) {
        Scan &scan = scans[index];
        if (scan.fit && !m_spec.columns.at(index).chip)
            scan.least = qMax(scan.least, qMin(valueWidthCap, scan.widest));
        m_least.append(scan.least);
        m_fit.append(scan.fit);
    }
    return m_least != before || m_fit != beforeFit;
}

bool ZvTable::isShortValue(QStringView text)
{
    if (text.isEmpty() || text.size() > 64)
        return false;
    if (ElidedLabel::isValue(text))
        return true;
    bool space = false;
    bool letter = false;
    for (const QChar c : text) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
            // Arabic is running text: a name, a label.
            return false;
        case QChar::DirL:
            letter = true;
            break;
        default:
            space = space || c.isSpace();
            break;
        }
    }
    // A code ("RICE-5KG") is one run; figures with spaces (a phone) have no letter.
    return !(space && letter);
}

void ZvTable::resetLines(bool keepHeights)
{
    m_body->reset(int(m_spec.rows.size()), keepHeights);
}

void ZvTable::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_body->watchScrollAreas();
    m_body->scheduleEnsure();
}

QScrollBar *ZvTable::sideScrollBar() const
{
    return m_body->sideBar();
}

int ZvTable::builtLineCount() const
{
    return m_body->builtCount();
}

bool ZvTable::lineBuilt(int row) const
{
    return m_body->builtLine(row) != nullptr;
}

QWidget *ZvTable::line(int row) const
{
    return m_body->line(row);
}

namespace {
QLayoutItem *slotItem(QWidget *line, int index)
{
    return line && line->layout() ? line->layout()->itemAt(index) : nullptr;
}
QWidget *slotWidget(QWidget *line, int index)
{
    QLayoutItem *item = slotItem(line, index);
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

QString ZvTable::cellText(int row, int column) const
{
    if (row < 0 || row >= m_spec.rows.size() || column < 0 || column >= m_spec.columns.size())
        return {};
    return guardedCall<QString>(m_spec.columns.at(column).text, m_spec.rows.at(row));
}

namespace {

const TextCell *textCellOf(QWidget *line, int column)
{
    return dynamic_cast<const TextCell *>(slotItem(line, column));
}

} // namespace

QStringList ZvTable::cellLines(int row, int column) const
{
    if (column < 0 || column >= m_spec.columns.size())
        return {};
    if (const TextCell *cell = textCellOf(line(row), column))
        return cell->lines();
    return {};
}

QString ZvTable::cellToolTip(int row, int column) const
{
    if (column < 0 || column >= m_spec.columns.size())
        return {};
    if (const TextCell *cell = textCellOf(line(row), column))
        return cell->toolTip();
    if (auto *label = qobject_cast<ElidedLabel *>(cell(row, column)))
        return label->shownToolTip();
    return {};
}

QRect ZvTable::cellRect(int row, int column) const
{
    if (column < 0 || column >= m_spec.columns.size())
        return {};
    QLayoutItem *item = slotItem(line(row), column);
    return item && !item->isEmpty() ? item->geometry() : QRect();
}

int ZvTable::rowAt(const QPoint &position) const
{
    if (m_spec.rows.isEmpty())
        return -1;
    return m_body->rowAtPoint(m_body->mapFrom(this, position));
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
