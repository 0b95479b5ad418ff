#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include "models/json.h"

class ElidedLabel;
class OnlineCalls;
namespace platform {
class FileDialogs;
}
class ProductChoices;
class ProductField;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QValidator;

namespace table_scroll {
class ScrollWatch;
}

namespace inventory {

// One line of a stock movement as the form holds it: a plain value, texts and
// all. The id is given when the line is made and kept by its copies, so the
// editor finds a line's row by it whatever moves around it.
struct DocLine {
    DocLine();

    quint64 id;
    Json product;        // the chosen product row; null: none
    QString unitCode;
    QString qty;         // as typed
    QString cost;        // as typed
};

// What a spreadsheet import read: new lines, the texts of the rows the server
// refused, and the ids of the rows left out because their product is not in
// the form's list (one entry per id; `unknownRows` counts the rows).
struct ImportedLines {
    QList<DocLine> lines;
    QStringList rowErrors;
    QStringList unknownProducts;
    int unknownRows = 0;
};

// One row of the editor: product, unit, quantity, cost (when costed) and the
// remove button. Built by the editor; it edits the editor's line of its id.
class LineRow : public QWidget {
    Q_OBJECT
public:
    quint64 lineId() const { return m_lineId; }
    ProductField *productField() const { return m_product; }
    QComboBox *unitBox() const { return m_unit; }
    QLineEdit *qtyEdit() const { return m_qty; }
    QLineEdit *costEdit() const { return m_cost; }   // null without cost
    QToolButton *removeButton() const { return m_remove; }
    // "المتاح: ..." under the product; empty text when nothing is shown.
    ElidedLabel *availableLabel() const { return m_available; }

private:
    friend class LinesEditor;
    LineRow(quint64 lineId, QWidget *parent);

    quint64 m_lineId;
    ProductField *m_product = nullptr;
    QComboBox *m_unit = nullptr;
    QLineEdit *m_qty = nullptr;
    QLineEdit *m_cost = nullptr;
    QToolButton *m_remove = nullptr;
    ElidedLabel *m_available = nullptr;
};

// The editable lines of a stock movement. The lines are the form's: the editor
// edits the list it is given in place (adds, removes, types into it), and the
// list must outlive the editor. Texts go into the lines as they are typed.
//
// Rows are built only when they come into view of the scroll areas around the
// editor (each row has the same height, so the editor's height is known at
// once); a row once built stays until its line goes. Adding or removing a line
// builds or deletes that line's row only; later choices, products and
// quantities update the built rows in place.
class LinesEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t addLabel[] = u"إضافة صنف";
    static constexpr char16_t removeLabel[] = u"حذف السطر";

    struct Config {
        QList<Json> products;            // offered in this order
        Json available = Json::object(); // product id (text) to the quantity available
        bool showAvailable = false;
        bool withCost = false;
    };

    LinesEditor(QList<DocLine> &lines, Config config, QWidget *parent = nullptr);
    ~LinesEditor() override;

    // Later answers of the form: the rows take them in place.
    void setProducts(QList<Json> products);
    void setAvailable(Json available, bool showAvailable);
    // After the form replaced its lines (an import): the rows are made anew.
    void reset();
    // Replaces the form's lines (one empty line when none is given) and makes
    // the rows anew.
    void setLines(QList<DocLine> lines);

    const QList<DocLine> &lines() const { return m_lines; }
    const QList<Json> &products() const { return m_config.products; }
    bool withCost() const { return m_config.withCost; }
    QPushButton *addButton() const { return m_add; }
    // The row of the line at `index`, built when it is not yet; null out of range.
    LineRow *row(int index);
    // The built row of a line, or null.
    LineRow *builtRow(quint64 lineId) const { return m_rows.value(lineId); }
    int builtRowCount() const { return int(m_rows.size()); }
    int rowHeight() const { return m_rowHeight; }

    // The text of the available quantity of a product, empty when none is shown.
    QString availableText(const Json &product) const;

signals:
    // A line was added, removed or changed by the user.
    void linesChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class RowsArea;

    void addLine();
    void removeLine(quint64 lineId);
    int indexOf(quint64 lineId) const;
    DocLine *lineOf(quint64 lineId);
    void reindex();
    LineRow *build(int index);
    void fillUnits(LineRow *row, const DocLine &line);
    void fillAvailable(LineRow *row, const DocLine &line);
    void placeRows();
    void updateRemoveButtons();
    void ensureVisibleRows();
    void scheduleEnsure();

    QList<DocLine> &m_lines;
    Config m_config;
    std::shared_ptr<const ProductChoices> m_choices;
    QHash<quint64, int> m_index;
    QHash<quint64, LineRow *> m_rows;
    QWidget *m_area;
    QPushButton *m_add;
    QValidator *m_numberValidator;
    int m_rowHeight = 56;
    bool m_ensurePending = false;
    // The scroll areas around the rows: their scrolling brings rows into view.
    std::unique_ptr<table_scroll::ScrollWatch> m_watch;
};

namespace lines_editor {

// The lines that go: those with a product and a quantity that is not blank once
// trimmed, in list order.
QList<DocLine> keptLines(const QList<DocLine> &lines);
// A movement's "lines": one {"product_id" (as the server sent it), "qty"
// (trimmed), "unit_code"} per kept line.
Json movedLines(const QList<DocLine> &lines);

// The parallel lists of a request body: "product_id" (as the server sent it),
// "unit_code", "entered_qty" (trimmed) and, with cost, "unit_cost" (trimmed, "0"
// when blank), one entry per line that has a product and a quantity that is not
// blank, in list order.
Json linesPayload(const QList<DocLine> &lines, bool withCost);

// name + " · " + product_code.
QString _label(const Json &product);
// The product's base unit, then the codes of its other units in order; repeated
// and empty codes are left out.
QStringList _unitsOf(const Json &product);
// A product chosen on a line: its base unit, and with cost its cost price when
// the line's cost is still empty.
void _pick(DocLine &line, const Json &product, bool withCost);

// The lines of an import answer ("data" or the answer itself), mapped onto the
// form's products. Never throws.
ImportedLines readImport(const Json &answer, const QList<Json> &products);
// What the form shows after an import: the rows left out for their products,
// then the first five row errors, joined with " — "; empty when all went in.
QString importMessage(const ImportedLines &imported);

inline constexpr char16_t offlineImportMessage[] = u"قراءة ملف Excel تحتاج اتصالاً بالإنترنت.";

// Has the server read lines from a spreadsheet the user picks (xlsx, xls) in
// `dialogs`, uploaded with `fields` to `path` through `online`; never through the outbox. None when the
// user cancelled, `context` went away, or the upload failed (reported then: a
// warning offline, else an error with the field errors or the message). Other
// failures reach the caller.
QCoro::Task<std::optional<ImportedLines>> importLinesFromExcel(QWidget *context, platform::FileDialogs &dialogs,
                                                               OnlineCalls &online, Json fields, QString path,
                                                               QList<Json> products);

} // namespace lines_editor

} // namespace inventory
