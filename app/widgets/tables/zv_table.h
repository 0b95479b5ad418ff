#pragma once

#include <functional>

#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include "models/json.h"
#include "widgets/tables/zv_column.h"

class ElidedLabel;
class QScrollBar;
class QVBoxLayout;
class ZvCard;

// What a ZvTable shows. Declared outside the class so its defaults can be used
// as a default argument.
struct ZvTableSpec {
    static constexpr double defaultTrailingWidth = 120;
    static QString defaultEmptyText();

    QList<ZvColumn> columns{};
    QList<Json> rows{};
    std::function<void(const Json &row)> onRowTap{};     // none: lines are inert
    QString emptyText = defaultEmptyText();
    double trailingWidth = defaultTrailingWidth;
    std::function<QWidget *(const Json &row)> trailing{};  // none: no trailing cell
};

// A table of rows laid out by column shares (flex), inside a card without
// padding. With no rows it shows only the empty text. Cell controls keep their
// size hint (capped to the cell) and sit at the start side, or at the end side
// in a numeric column, where text is also aligned to the end.
//
// Short values are never cut: a column whose cells are all short values
// (isShortValue: dates, times, amounts, quantities, phones, codes, ids) or
// chips is exactly as wide as its widest value or chip over all rows (a value
// up to valueWidthCap), and the other columns (names, descriptions) share the
// free width by flex, each at least as wide as its heading needs to show whole
// on its two lines (its widest word, or the wider half of its best split), and
// as textLeastWidth while the line has room for that. A cell control showing a
// short value or a chip widens its column the same way when it is built. When
// the line cannot hold every column at its least, it keeps that width and the
// table scrolls sideways inside its card.
//
// Built for thousands of rows:
// - A line is built only when it comes into view of the scroll areas that hold
//   the table (or when an accessor below asks for it). A line not built yet
//   takes an estimated height (the mean of the first lines built, or the height
//   it had before the rows were replaced), so the table's height and the scroll
//   bar are about right; when lines above the view turn out taller or shorter,
//   the rows above them not built yet take the difference (near the top, where
//   too few are left, the nearest scroll area is moved by it), so what is on
//   screen and the scroll bar's value stay put. After a jump to rows none of which was built, only the lines in
//   view are built at once, and those near them once the view has rested a
//   moment (while it keeps jumping they would never be seen). Built lines stay
//   until the rows or the columns change.
// - A column with `text` is drawn by its line, as widgets::cellText would show
//   it, and has no widget; columns with only `cell`, and the trailing cell, get
//   the widgets their functions build. A function that throws leaves its cell
//   empty.
// - setRows with rows equal to those shown changes nothing: no line is rebuilt
//   and the scroll position stays. Other rows replace every line; the replaced
//   lines are deleted later, so a cell control may replace the rows from its own
//   click handler.
class ZvTable : public QWidget {
    Q_OBJECT
public:
    using RowAction = std::function<void(const Json &row)>;
    using TrailingBuilder = std::function<QWidget *(const Json &row)>;

    static constexpr double defaultTrailingWidth = ZvTableSpec::defaultTrailingWidth;
    static QString defaultEmptyText();
    // The widest a column of values grows for them; a longer value is cut.
    static constexpr int valueWidthCap = 240;
    // The least width of a column of text, padding not included.
    static constexpr int textLeastWidth = 64;
    // Whether a cell's text is a short value that is never cut: one
    // left-to-right run (a date, code or amount as the formatters make them),
    // a word without Arabic letters, or figures without letters (a phone).
    static bool isShortValue(QStringView text);

    using Spec = ZvTableSpec;

    explicit ZvTable(Spec spec = {}, QWidget *parent = nullptr);
    ~ZvTable() override;

    void setColumns(QList<ZvColumn> columns);
    void setRows(QList<Json> rows);
    void setOnRowTap(RowAction onRowTap);
    void setEmptyText(const QString &text);
    void setTrailing(TrailingBuilder trailing, double width = defaultTrailingWidth);

    const QList<Json> &rows() const { return m_spec.rows; }
    const QList<ZvColumn> &columns() const { return m_spec.columns; }
    QString emptyText() const { return m_spec.emptyText; }

    // The built parts, for screens that look inside and for tests. Null when
    // absent. line, cell, trailingCell and cellRect build the row's line when it
    // is not built yet (it then stays, at its place in the table); lineCount is
    // the number of lines, built or not, and builtLineCount those built so far.
    QWidget *header() const { return m_header; }
    int lineCount() const { return int(m_spec.rows.size()); }
    int builtLineCount() const;
    // Whether the row's line is built (builds nothing).
    bool lineBuilt(int row) const;
    QWidget *line(int row) const;
    // The control of a cell; null for a column drawn from `text`.
    QWidget *cell(int row, int column) const;
    QWidget *trailingCell(int row) const;
    QWidget *headerCell(int column) const;
    ElidedLabel *emptyLabel() const { return m_empty; }
    // Whether a column is sized to its values (short values or chips).
    bool fitsValues(int column) const { return m_fit.value(column); }
    // The sideways scroll bar, shown while the lines are wider than the table.
    QScrollBar *sideScrollBar() const;
    // The text a `text` column draws for a row (builds nothing); empty for other
    // columns.
    QString cellText(int row, int column) const;
    // The lines a `text` column's cell draws at its width, and what its tool tip
    // shows: the whole text while it is cut (for a cell control that is an
    // ElidedLabel, the label's), else nothing. Build the row's line.
    QStringList cellLines(int row, int column) const;
    QString cellToolTip(int row, int column) const;
    // Where a cell's content sits in its line: the drawn text's box, or the
    // control's geometry; empty when the cell is empty.
    QRect cellRect(int row, int column) const;
    // The row whose line is at a point of the table, built or not; -1 for the
    // heading and outside the lines.
    int rowAt(const QPoint &position) const;

signals:
    void rowTapped(int row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    class Body;

    void rebuildHeader();
    void resetLines(bool keepHeights);
    // Each column's least width (its minWidth, its heading's widest word, its
    // widest chip or value) and whether it is sized to its values. True when
    // one changed.
    bool measureLeast();
    void showRowsOrEmpty();
    void tap(int row);

    Spec m_spec;
    QVBoxLayout *m_layout;
    ElidedLabel *m_empty;
    ZvCard *m_card;
    Body *m_body;
    QWidget *m_header = nullptr;
    QList<int> m_least;
    QList<bool> m_fit;
};
