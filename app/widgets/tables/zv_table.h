#pragma once

#include <functional>

#include <QList>
#include <QWidget>

#include "models/json.h"
#include "widgets/tables/zv_column.h"

class ElidedLabel;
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
// padding. With no rows it shows only the empty text. Every line is rebuilt from
// the rows on setRows; replaced lines are deleted later, so a cell control may
// replace the rows from its own click handler. Cell controls keep their size
// hint (capped to the cell) and sit at the start side, or at the end side in a
// numeric column, where text labels are also aligned to the end.
class ZvTable : public QWidget {
    Q_OBJECT
public:
    using RowAction = std::function<void(const Json &row)>;
    using TrailingBuilder = std::function<QWidget *(const Json &row)>;

    static constexpr double defaultTrailingWidth = ZvTableSpec::defaultTrailingWidth;
    static QString defaultEmptyText();

    using Spec = ZvTableSpec;

    explicit ZvTable(Spec spec = {}, QWidget *parent = nullptr);

    void setColumns(QList<ZvColumn> columns);
    void setRows(QList<Json> rows);
    void setOnRowTap(RowAction onRowTap);
    void setEmptyText(const QString &text);
    void setTrailing(TrailingBuilder trailing, double width = defaultTrailingWidth);

    const QList<Json> &rows() const { return m_spec.rows; }
    const QList<ZvColumn> &columns() const { return m_spec.columns; }
    QString emptyText() const { return m_spec.emptyText; }

    // The built parts, for screens that look inside and for tests. Null when absent.
    QWidget *header() const { return m_header; }
    int lineCount() const { return int(m_lines.size()); }
    QWidget *line(int row) const;
    QWidget *cell(int row, int column) const;
    QWidget *trailingCell(int row) const;
    QWidget *headerCell(int column) const;
    ElidedLabel *emptyLabel() const { return m_empty; }

signals:
    void rowTapped(int row);

private:
    void rebuild();
    void tap(int row);

    Spec m_spec;
    QVBoxLayout *m_layout;
    ElidedLabel *m_empty;
    ZvCard *m_card;
    QWidget *m_body = nullptr;
    QWidget *m_header = nullptr;
    QList<QWidget *> m_lines;
};
