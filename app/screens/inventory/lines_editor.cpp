/*
 * Edits the product, unit, quantity and cost of a document's lines, building row widgets just for
 * the lines in and near view. m_lines holds the data, m_index maps a line's id to its place, and
 * m_rows holds the rows built so far under the same ids. After lines are removed or replaced,
 * reindex() must run before placeRows(), which looks up each row's place. A row's inputs write
 * into their line through lineOf() and emit linesChanged. The lines_editor functions turn lines
 * into request bodies and read lines and messages from an uploaded spreadsheet.
 */
#include "screens/inventory/lines_editor.h"

#include <atomic>

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "models/paged.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/panel_data.h"
#include "services/refusal_text.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/forms/file_actions.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/product_field.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/tables/table_scroll.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace {

// Ids count up from 1 for the whole process, so a line added after a removal does not get the id
// under which another line's row is kept in m_rows.
std::atomic<quint64> nextLineId{1};

// Also the width of the gap that the heading leaves where the rows have their remove button.
constexpr int removeWidth = 40;
constexpr int availableHeight = 18;
constexpr int rowGap = 8;
// The product's share of the width against 1 for each other input: with the cost shown, 700 free
// pixels split into about 400, 100, 100 and 100.
constexpr int productStretch = 4;

QLabel *headingLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    AppTheme::setRole(label, "zvRole", u"fieldLabel"_s);
    return label;
}

// The row's columns, shared by the heading and every row so that they line up.
void addColumns(QHBoxLayout *layout, QWidget *product, QWidget *unit, QWidget *qty, QWidget *cost, QWidget *remove)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(product, productStretch);
    layout->addWidget(unit, 1);
    layout->addWidget(qty, 1);
    // The cost is null when the editor runs without costs. The heading and the rows both decide
    // this by withCost, so they have the same number of columns.
    if (cost)
        layout->addWidget(cost, 1);
    if (remove)
        layout->addWidget(remove, 0, Qt::AlignTop);
    else
        layout->addSpacing(removeWidth);
}

// Measures a throwaway input. It is polished first so that the size hint includes the
// application's style, which is otherwise applied only when a widget is shown.
int inputHeight()
{
    QLineEdit probe;
    probe.ensurePolished();
    return probe.sizeHint().height();
}

} // namespace

// Each new line takes its own id, by which its row and its place are found after the list has
// shifted.
DocLine::DocLine() : id(nextLineId.fetch_add(1)) {}

LineRow::LineRow(quint64 lineId, QWidget *parent) : QWidget(parent), m_lineId(lineId) {}

// The rows' place: as tall as all rows together; only the rows in view exist.
class LinesEditor::RowsArea : public QWidget {
public:
    using QWidget::QWidget;
};

LinesEditor::LinesEditor(QList<DocLine> &lines, Config config, QWidget *parent)
    : QWidget(parent)
    , m_lines(lines)
    , m_config(std::move(config))
    , m_choices(std::make_shared<const ProductChoices>(m_config.products))
    , m_numberValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9.]*"_s), this))
{
    // availableText() looks quantities up by product id, which takes an object; anything else
    // counts as no quantities.
    if (!m_config.available.is_object())
        m_config.available = Json::object();
    // One height for all rows, from which places and the visible range are worked out by plain
    // arithmetic. With an input of 36 it is 36 + 8 = 44, or 62 with the available line.
    m_rowHeight = inputHeight() + rowGap + (m_config.showAvailable ? availableHeight : 0);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *heading = new QWidget;
    auto *headingRow = new QHBoxLayout(heading);
    addColumns(headingRow, headingLabel(u"الصنف"_s), headingLabel(u"الوحدة"_s), headingLabel(u"الكمية"_s),
               m_config.withCost ? headingLabel(u"التكلفة"_s) : nullptr, nullptr);
    column->addWidget(heading);
    m_area = new RowsArea;
    column->addWidget(m_area);
    m_add = buttons::text(QString::fromUtf16(addLabel));
    m_add->setIcon(icons::icon(u"add"_s, ZV::primary));
    connect(m_add, &QPushButton::clicked, this, &LinesEditor::addLine);
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(m_add);
    addRow->addStretch(1);
    column->addLayout(addRow);
    m_watch = std::make_unique<table_scroll::ScrollWatch>(
        this, [this] { ensureVisibleRows(); }, [this] { scheduleEnsure(); }, Qt::Vertical);
    reset();
}

// Defined here, where table_scroll.h is included, because destroying m_watch needs the complete
// ScrollWatch type.
LinesEditor::~LinesEditor() = default;

// Changes what can be picked from now on: built rows get the new choices here, and later ones take
// m_choices in build(). Lines keep the product they already hold.
void LinesEditor::setProducts(QList<Json> products)
{
    m_config.products = std::move(products);
    m_choices = std::make_shared<const ProductChoices>(m_config.products);
    for (LineRow *row : std::as_const(m_rows))
        row->m_product->setChoices(m_choices);
}

void LinesEditor::setAvailable(Json available, bool showAvailable)
{
    m_config.available = available.is_object() ? std::move(available) : Json::object();
    // Showing or hiding the quantity changes the row height, so the area and the built rows have
    // to be placed again.
    if (showAvailable != m_config.showAvailable) {
        m_config.showAvailable = showAvailable;
        m_rowHeight = inputHeight() + rowGap + (showAvailable ? availableHeight : 0);
        placeRows();
    }
    for (LineRow *row : std::as_const(m_rows)) {
        if (const DocLine *line = lineOf(row->m_lineId))
            fillAvailable(row, *line);
    }
}

// Replaces all lines without emitting linesChanged. An empty list becomes one blank line, so that
// there is a row to type in.
void LinesEditor::setLines(QList<DocLine> lines)
{
    m_lines = std::move(lines);
    if (m_lines.isEmpty())
        m_lines.append(DocLine());
    reset();
}

// Drops all built rows and starts over from m_lines. deleteLater keeps a row alive until control
// is back in the event loop, in case one of its own signals led here. The rows in view are built
// at once and checked again after pending layout work.
void LinesEditor::reset()
{
    for (LineRow *row : std::as_const(m_rows))
        row->deleteLater();
    m_rows.clear();
    reindex();
    placeRows();
    updateRemoveButtons();
    ensureVisibleRows();
    scheduleEnsure();
}

// Builds the row if scrolling has not reached it yet, so a caller can ask for any line. An index
// outside the list gives null.
LineRow *LinesEditor::row(int index)
{
    if (index < 0 || index >= m_lines.size())
        return nullptr;
    if (LineRow *built = m_rows.value(m_lines[index].id))
        return built;
    return build(index);
}

// Empty when quantities are hidden, no product is chosen or the product's id is not listed. With
// an available of {"7": 12}, the product "7" gets the label followed by its quantity, and the
// product "8" gets nothing.
QString LinesEditor::availableText(const Json &product) const
{
    if (!m_config.showAvailable || !product.is_object())
        return {};
    const std::string key = JsonRead::str(product, "id").toStdString();
    const auto found = m_config.available.find(key);
    if (found == m_config.available.end())
        return {};
    return u"المتاح: "_s + text_format::ltr(text_format::qty(*found));
}

void LinesEditor::addLine()
{
    m_lines.append(DocLine());
    // Appending moves no other line, so one entry is enough here and a full reindex() is not
    // needed.
    m_index.insert(m_lines.last().id, int(m_lines.size()) - 1);
    placeRows();
    updateRemoveButtons();
    LineRow *added = row(int(m_lines.size()) - 1);
    emit linesChanged();
    // The new row is where the user will type next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Only the nearest scroll area around the editor is moved.
    for (QWidget *widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(widget)) {
            scroll->ensureWidgetVisible(added, 0, m_rowHeight);
            break;
        }
    }
    ensureVisibleRows();
}

// Does nothing for an unknown id or for the last remaining line, so the user cannot empty the
// list.
void LinesEditor::removeLine(quint64 lineId)
{
    const int index = indexOf(lineId);
    if (index < 0 || m_lines.size() <= 1)
        return;
    m_lines.removeAt(index);
    if (LineRow *gone = m_rows.take(lineId)) {
        gone->hide();
        // Its own button is emitting.
        gone->deleteLater();
    }
    // The lines after the removed one moved up: with the ids 5, 6 and 7, removing 6 takes 7 from
    // place 2 to place 1. placeRows() relies on the new places.
    reindex();
    placeRows();
    updateRemoveButtons();
    emit linesChanged();
    ensureVisibleRows();
}

int LinesEditor::indexOf(quint64 lineId) const
{
    return m_index.value(lineId, -1);
}

// Null once the line is gone. The pointer leads into m_lines, so use it at once and do not keep it
// past a change of the list.
DocLine *LinesEditor::lineOf(quint64 lineId)
{
    const int index = indexOf(lineId);
    return index < 0 || index >= m_lines.size() ? nullptr : &m_lines[index];
}

void LinesEditor::reindex()
{
    m_index.clear();
    m_index.reserve(m_lines.size());
    for (int index = 0; index < m_lines.size(); ++index)
        m_index.insert(m_lines[index].id, index);
}

// Makes the row of one line, connects its inputs and files it in m_rows under the line's id. The
// handlers capture the id and not the index, because removing a line above shifts the index.
LineRow *LinesEditor::build(int index)
{
    const DocLine &line = m_lines[index];
    const quint64 id = line.id;
    auto *row = new LineRow(id, m_area);

    auto *productColumn = new QWidget;
    auto *productLayout = new QVBoxLayout(productColumn);
    productLayout->setContentsMargins(0, 0, 0, 0);
    productLayout->setSpacing(0);
    row->m_product = new ProductField(m_choices, {.emptySuggestions = 12, .maxSuggestions = 20});
    row->m_product->setPlaceholderText(u"الصنف"_s);
    row->m_product->setProduct(line.product);
    productLayout->addWidget(row->m_product);
    row->m_available = new ElidedLabel;
    row->m_available->setFont(ZV::labelMd().font());
    productLayout->addWidget(row->m_available);
    row->m_available->setVisible(m_config.showAvailable);
    productLayout->addStretch(1);

    row->m_unit = new FormComboBox;
    row->m_unit->setPlaceholderText(u"الوحدة"_s);
    row->m_qty = new QLineEdit(line.qty);
    row->m_qty->setPlaceholderText(u"الكمية"_s);
    row->m_qty->setValidator(m_numberValidator);
    row->m_qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (m_config.withCost) {
        row->m_cost = new QLineEdit(line.cost);
        row->m_cost->setPlaceholderText(u"التكلفة"_s);
        row->m_cost->setValidator(m_numberValidator);
        row->m_cost->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    row->m_remove = buttons::icon(u"close"_s, QString::fromUtf16(removeLabel));
    row->m_remove->setFixedSize(removeWidth, removeWidth);

    auto *columns = new QHBoxLayout(row);
    addColumns(columns, productColumn, row->m_unit, row->m_qty, row->m_cost, row->m_remove);
    for (QWidget *input : {static_cast<QWidget *>(row->m_unit), static_cast<QWidget *>(row->m_qty),
                           static_cast<QWidget *>(row->m_cost)}) {
        if (input)
            columns->setAlignment(input, Qt::AlignTop);
    }

    // A pick sets the product, the unit and possibly the cost in the line first; the row is then
    // brought into step with it.
    connect(row->m_product, &ProductField::picked, this, [this, row, id](const Json &product) {
        DocLine *edited = lineOf(id);
        if (!edited)
            return;
        lines_editor::_pick(*edited, product, m_config.withCost);
        fillUnits(row, *edited);
        fillAvailable(row, *edited);
        // The line already holds this cost, so the textChanged handler below sees no difference
        // and linesChanged is emitted once, not twice.
        if (row->m_cost && row->m_cost->text() != edited->cost)
            row->m_cost->setText(edited->cost);
        emit linesChanged();
    });
    // activated comes from the user's choice only, so the setCurrentIndex in fillUnits() does not
    // write back into the line.
    connect(row->m_unit, &QComboBox::activated, this, [this, row, id](int choice) {
        if (DocLine *edited = lineOf(id)) {
            edited->unitCode = choice < 0 ? QString() : row->m_unit->itemText(choice);
            emit linesChanged();
        }
    });
    connect(row->m_qty, &QLineEdit::textChanged, this, [this, id](const QString &text) {
        if (DocLine *edited = lineOf(id); edited && edited->qty != text) {
            edited->qty = text;
            emit linesChanged();
        }
    });
    if (row->m_cost) {
        connect(row->m_cost, &QLineEdit::textChanged, this, [this, id](const QString &text) {
            if (DocLine *edited = lineOf(id); edited && edited->cost != text) {
                edited->cost = text;
                emit linesChanged();
            }
        });
    }
    connect(row->m_remove, &QToolButton::clicked, this, [this, id] { removeLine(id); });

    fillUnits(row, line);
    fillAvailable(row, line);
    // Rows built later must follow the same rule as updateRemoveButtons(), which reaches only the
    // rows that exist when it runs.
    row->m_remove->setEnabled(m_lines.size() > 1);
    row->setGeometry(0, index * m_rowHeight, m_area->width(), m_rowHeight);
    m_rows.insert(id, row);
    row->show();
    return row;
}

void LinesEditor::fillUnits(LineRow *row, const DocLine &line)
{
    const QStringList units = lines_editor::_unitsOf(line.product);
    QStringList shown;
    for (int item = 0; item < row->m_unit->count(); ++item)
        shown << row->m_unit->itemText(item);
    // The list is refilled only when the units differ, so picking a product with the same units
    // leaves the drop-down's items alone.
    if (shown != units) {
        row->m_unit->clear();
        row->m_unit->addItems(units);
    }
    // A code that the product does not list (read from a file) stays in the line.
    row->m_unit->setCurrentIndex(int(units.indexOf(line.unitCode)));
}

void LinesEditor::fillAvailable(LineRow *row, const DocLine &line)
{
    row->m_available->setVisible(m_config.showAvailable);
    row->m_available->setText(availableText(line.product));
}

// The area has no layout, so its height and each row's geometry are set by hand. The height counts
// all lines, built or not, which keeps the scroll bar right: 100 lines of 44 make 4400.
void LinesEditor::placeRows()
{
    m_area->setFixedHeight(int(m_lines.size()) * m_rowHeight);
    for (LineRow *row : std::as_const(m_rows)) {
        const int index = indexOf(row->m_lineId);
        row->setGeometry(0, index * m_rowHeight, m_area->width(), m_rowHeight);
    }
}

void LinesEditor::updateRemoveButtons()
{
    const bool removable = m_lines.size() > 1;
    for (LineRow *row : std::as_const(m_rows))
        if (row->m_remove->isEnabled() != removable)
            row->m_remove->setEnabled(removable);
}

// Builds the missing rows in and around the visible part. Built rows are kept, so scrolling back
// does not build them again or lose their state.
void LinesEditor::ensureVisibleRows()
{
    if (m_lines.isEmpty())
        return;
    const QRect visible = table_scroll::visibleRect(m_area);
    // Nothing is in view, for example before the editor is shown; showEvent() asks again.
    if (visible.isEmpty())
        return;
    // A screenful above and below, so that scrolling meets built rows.
    const int margin = visible.height();
    // With rows of 50 and a visible part from 1000 to 1399, the margin is 400: first is 600 / 50 =
    // 12 and last is 1799 / 50 = 35. The bounds keep both inside the list at its ends.
    const int first = std::max(0, (visible.top() - margin) / m_rowHeight);
    const int last = std::min(int(m_lines.size()) - 1, (visible.bottom() + margin) / m_rowHeight);
    for (int index = first; index <= last; ++index)
        row(index);
}

// Puts the check off to the next turn of the event loop, when layout changes under way have
// settled. Calls made until then share the one timer.
void LinesEditor::scheduleEnsure()
{
    if (m_ensurePending)
        return;
    m_ensurePending = true;
    QTimer::singleShot(0, this, [this] {
        m_ensurePending = false;
        ensureVisibleRows();
    });
}

// Rows asked for before the editor was visible may not have been built, so they are asked for here
// at once and again after the layout.
void LinesEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_watch->follow();
    ensureVisibleRows();
    scheduleEnsure();
}

void LinesEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout carries the new width to the rows, so they are set to it here.
    placeRows();
    scheduleEnsure();
}


namespace lines_editor {

namespace {

// The product id of a line as the server sent it; null without one.
Json productIdOf(const DocLine &line)
{
    // end() stands both for a product that is no object and for one without an id, so one
    // comparison covers both.
    const auto id = line.product.is_object() ? line.product.find("id") : line.product.end();
    return id == line.product.end() ? Json() : *id;
}

} // namespace

// The lines worth sending: those with a product and a quantity that is not blank. A line with "0"
// is kept, one with only spaces is dropped. Both body builders below start from this.
QList<DocLine> keptLines(const QList<DocLine> &lines)
{
    QList<DocLine> kept;
    for (const DocLine &line : lines)
        if (!line.product.is_null() && !line.qty.trimmed().isEmpty())
            kept << line;
    return kept;
}

// One object per kept line, such as {"product_id": 7, "qty": "2.5", "unit_code": "box"}. The
// quantity goes as the typed text without outer spaces, not as a number.
Json movedLines(const QList<DocLine> &lines)
{
    Json entries = Json::array();
    for (const DocLine &line : keptLines(lines))
        entries.push_back({{"product_id", productIdOf(line)},
                           {"qty", line.qty.trimmed().toStdString()},
                           {"unit_code", line.unitCode.toStdString()}});
    return entries;
}

// The same lines as parallel arrays, where the same position in each array belongs to one line.
// Two lines give "product_id": [7, 9] and "entered_qty": ["2", "5"].
Json linesPayload(const QList<DocLine> &lines, bool withCost)
{
    Json productIds = Json::array();
    Json units = Json::array();
    Json quantities = Json::array();
    Json costs = Json::array();
    for (const DocLine &line : keptLines(lines)) {
        productIds.push_back(productIdOf(line));
        units.push_back(line.unitCode.toStdString());
        quantities.push_back(line.qty.trimmed().toStdString());
        const QString cost = line.cost.trimmed();
        // A blank cost becomes "0" instead of being skipped, which would shift the costs of the
        // lines after it.
        costs.push_back(cost.isEmpty() ? std::string("0") : cost.toStdString());
    }
    Json body = Json::object();
    body["product_id"] = std::move(productIds);
    body["unit_code"] = std::move(units);
    body["entered_qty"] = std::move(quantities);
    if (withCost)
        body["unit_cost"] = std::move(costs);
    return body;
}

QString _label(const Json &product)
{
    return ProductChoices::label(product);
}

// The base unit comes first, then the others in the product's order, without blanks or repeats. A
// base of "pc" with the units "pc", "box" and "box" gives "pc", "box".
QStringList _unitsOf(const Json &product)
{
    QStringList units;
    const auto add = [&units](const QString &code) {
        if (!code.isEmpty() && !units.contains(code))
            units << code;
    };
    if (!product.is_object())
        return units;
    // A code is shown as the unit's name and sent as it is shown.
    add(JsonRead::shown(product, "base_unit_code"));
    const auto list = product.find("units");
    if (list == product.end() || !list->is_array())
        return units;
    for (const Json &unit : *list) {
        if (!unit.is_object() || JsonRead::flag(unit, "is_base"))
            continue;
        add(JsonRead::shown(unit, "unit_code"));
    }
    return units;
}

// The unit goes back to the new product's base unit, since the old code may not exist there. The
// cost is filled in only when empty, so one already in the line stays.
void _pick(DocLine &line, const Json &product, bool withCost)
{
    line.product = product;
    line.unitCode = JsonRead::shown(product, "base_unit_code");
    if (withCost && line.cost.isEmpty())
        line.cost = JsonRead::shown(product, "cost_price");
}

// Matches the rows of the file to the known products by id. Rows with an unknown product are
// counted and named instead of becoming lines, and the server's own row errors are gathered as
// texts.
ImportedLines readImport(const Json &answer, const QList<Json> &products)
{
    ImportedLines imported;
    const auto inner = answer.is_object() ? answer.find("data") : answer.end();
    // Takes the object under "data" when there is one, else the answer itself, so both shapes are
    // read alike.
    const Json &data = inner != answer.end() && inner->is_object() ? *inner : answer;

    // Holds the place of each product by id, so a long file does not search the list for each row.
    // If an id occurs twice, the later product counts.
    QHash<QString, qsizetype> byId;
    for (qsizetype index = 0; index < products.size(); ++index)
        byId.insert(JsonRead::str(products[index], "id"), index);

    for (const Json &row : JsonRead::rows(data, "lines")) {
        const QString productId = JsonRead::str(row, "product_id");
        const auto found = byId.constFind(productId);
        if (found == byId.cend()) {
            // Each row counts, but each product is named once: rows with the unknown products 9, 9
            // and 12 give a count of 3 and two names.
            ++imported.unknownRows;
            if (const QString shown = JsonRead::shown(row, "product_id"); !imported.unknownProducts.contains(shown))
                imported.unknownProducts << shown;
            continue;
        }
        DocLine line;
        line.product = products[*found];
        const QString unit = JsonRead::shown(row, "unit_code");
        // A row without a unit gets the product's base unit.
        line.unitCode = unit.isEmpty() ? JsonRead::shown(line.product, "base_unit_code") : unit;
        const auto qty = row.find("qty");
        // "qty" comes first; "entered_qty" is read when that is missing or null. A "qty" of 0 is a
        // value and is taken.
        line.qty = text_format::plainNumber(qty != row.end() && !qty->is_null() ? *qty : row.value("entered_qty", Json()));
        line.cost = JsonRead::shown(row, "unit_cost");
        imported.lines << std::move(line);
    }

    const auto errors = data.is_object() ? data.find("rowErrors") : data.end();
    if (errors != data.end() && errors->is_array()) {
        for (const Json &error : *errors) {
            // An error object becomes a text with its row number before its message. Any other
            // value except null is shown as it is.
            if (error.is_object())
                imported.rowErrors << u"سطر "_s + JsonRead::shown(error, "row") + u": "_s
                                          + JsonRead::shown(error, "message");
            else if (!error.is_null())
                imported.rowErrors << JsonRead::shownText(error);
        }
    }
    return imported;
}

// One text for all that was left out, empty when nothing was. Only the first five row errors are
// included, so a file with many faults still makes a readable message.
QString importMessage(const ImportedLines &imported)
{
    QStringList parts;
    if (imported.unknownRows > 0)
        parts << u"لم يُضف %1 من أسطر الملف لأن أصنافها ليست في قائمة الأصناف: "_s.arg(imported.unknownRows)
                     + imported.unknownProducts.join(u"، "_s);
    parts << imported.rowErrors.mid(0, 5);
    return parts.join(u" — "_s);
}

// Gives nullopt when no file was picked, when context is gone and when the upload failed; a
// failure has then already been shown if context is still there. The caller must keep dialogs and
// online alive until the end, as they are references, while fields, path and products are the
// coroutine's own.
QCoro::Task<std::optional<ImportedLines>> importLinesFromExcel(QWidget *context, platform::FileDialogs &dialogs,
                                                               OnlineCalls &online, Json fields, QString path,
                                                               QList<Json> products)
{
    QPointer<QWidget> page(context);
    auto picking = file_actions::pickFilePath(dialogs, QStringList{u"xlsx"_s, u"xls"_s});
    const std::optional<QString> file = co_await std::move(picking);
    if (!file || !page)
        co_return std::nullopt;
    try {
        auto upload = online.sendMultipart(u"POST"_s, path, std::move(fields), UploadFiles{{u"file"_s, *file}});
        const Json answer = co_await std::move(upload);
        // Inside the try, so that an ApiException thrown for the answer's content leads to the
        // same alert as a failed request.
        PanelData::_throwIfFlashedError(answer);
        co_return readImport(answer, products);
    } catch (const ApiException &error) {
        // Without the widget there is nowhere to show the alert, so the failure ends here quietly.
        if (!page)
            co_return std::nullopt;
        if (error.offline()) {
            alert_popup::showAlert(page, QString::fromUtf16(offlineImportMessage), AlertKind::warning);
        } else {
            alert_popup::showAlert(page, refusal_text::of(error, u" — "), AlertKind::error);
        }
    }
    co_return std::nullopt;
}

} // namespace lines_editor

} // namespace inventory
