/*
 * Shows one invoice line as a row of widgets and writes the user's changes straight back to that
 * line in the shared form state. The row keeps only the line's id and looks the line up again for
 * each use, so other lines may come and go around it. Data flows from state to widgets through
 * refresh(), and from widgets to state through the handlers connected in the constructor. The
 * state is held by reference and has to outlive the row. Once the line is gone, handlers and
 * refreshes do nothing to it.
 */
#include "screens/purchasing/invoice_line_row.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "models/json_read.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/product_field.h"

namespace purchasing {

namespace {

QLineEdit *numberEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    // Any text is taken (the server judges it); numbers read left to right.
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return edit;
}

// Equal text is skipped because QLineEdit::setText moves the cursor to the end and clears the undo
// history, which would disturb someone typing during a refresh.
void showText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// Twenty products for an empty query, at most twenty otherwise; an edit drops
// the chosen product.
ProductField::Options productFieldOptions()
{
    return {.emptySuggestions = InvoiceFormState::suggestionLimit,
            .maxSuggestions = InvoiceFormState::suggestionLimit,
            .foldBarcodes = true,
            .editRule = ProductField::EditRule::clearProduct};
}

QHBoxLayout *rowLayout(QWidget *row)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

} // namespace

InvoiceLineRow::InvoiceLineRow(InvoiceFormState &state, quint64 lineId,
                               std::shared_ptr<const ProductChoices> products, QWidget *parent)
    : QWidget(parent), m_state(state), m_lineId(lineId), m_productColumn(new QVBoxLayout),
      // Made with their parent: a widget moved into a styled parent later is styled twice.
      m_product(new ProductField(std::move(products), productFieldOptions(), this)), m_unit(new FormComboBox(this)),
      m_qty(numberEdit(this)), m_price(numberEdit(this)), m_discount(numberEdit(this)),
      m_remove(buttons::icon(QStringLiteral("delete_outline"), QString::fromUtf16(removeLabel), true, this))
{
    QHBoxLayout *row = rowLayout(this);
    m_productColumn->setContentsMargins(0, 0, 0, 0);
    m_productColumn->setSpacing(4);
    m_productColumn->addWidget(m_product);
    row->addLayout(m_productColumn, stretches[0]);
    // Ignored drops the size hint from the width, so the stretch factors alone set the columns and
    // a long unit or product name cannot push one row out of step with the others.
    m_unit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(m_unit, stretches[1], Qt::AlignTop);
    // The heading takes stretches[2] to stretches[4] for these three columns, so the 2 used here
    // and those entries have to change together.
    for (QLineEdit *edit : {m_qty, m_price, m_discount}) {
        edit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(edit, 2, Qt::AlignTop);
    }
    m_product->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_remove->setFixedWidth(removeWidth);
    row->addWidget(m_remove, 0, Qt::AlignTop);
    m_product->setAccessibleName(QString::fromUtf16(productLabel));
    m_unit->setAccessibleName(QString::fromUtf16(unitLabel));
    m_qty->setAccessibleName(QString::fromUtf16(qtyLabel));
    m_price->setAccessibleName(QString::fromUtf16(priceLabel));
    m_discount->setAccessibleName(QString::fromUtf16(discountLabel));

    // Filled before the connections below exist, so showing the initial values cannot write to the
    // line or emit amountsChanged.
    refresh();

    connect(m_product, &ProductField::picked, this, [this](const Json &product) { picked(product); });
    connect(m_product, &QLineEdit::textEdited, this, [this](const QString &text) { edited(text); });
    // QComboBox emits activated only for a user's choice, so the index set by fillUnits() never
    // overwrites the line's unit.
    connect(m_unit, &QComboBox::activated, this, [this](int index) {
        if (PLine *current = line())
            current->unit = m_unit->itemText(index);
    });
    // Stores the text and signals only when it differs from the line. Typing 3 over 2 stores "3"
    // and emits once; refresh() showing a "3" the line already holds emits nothing.
    const auto bind = [this](QLineEdit *edit, QString PLine::*field) {
        connect(edit, &QLineEdit::textChanged, this, [this, field](const QString &text) {
            if (PLine *current = line(); current && current->*field != text) {
                current->*field = text;
                emit amountsChanged();
            }
        });
    };
    bind(m_qty, &PLine::qty);
    bind(m_price, &PLine::price);
    bind(m_discount, &PLine::discount);
    // The row only asks, by id; it neither takes the line out of the state nor deletes itself.
    connect(m_remove, &QToolButton::clicked, this, [this] { emit removeRequested(m_lineId); });
}

QWidget *InvoiceLineRow::heading(QWidget *parent)
{
    auto *heading = new QWidget(parent);
    QHBoxLayout *row = rowLayout(heading);
    const char16_t *labels[] = {productLabel, unitLabel, qtyLabel, priceLabel, discountLabel};
    for (int i = 0; i < 5; ++i) {
        auto *label = new QLabel(QString::fromUtf16(labels[i]), heading);
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        AppTheme::setRole(label, "zvRole", QStringLiteral("fieldLabel"));
        row->addWidget(label, stretches[i]);
    }
    // Stands in for the remove button and the gap before it, so the headings share out the same
    // width as the fields below.
    row->addSpacing(removeWidth + row->spacing());
    return heading;
}

// Null when the id is no longer in the state. The pointer goes into the list itself and may dangle
// once lines are added or removed, so fetch it anew in each handler and don't store it.
PLine *InvoiceLineRow::line() const
{
    const qsizetype index = m_state.indexOf(m_lineId);
    return index < 0 ? nullptr : &m_state.lines[index];
}

void InvoiceLineRow::refresh()
{
    const PLine *current = line();
    if (!current)
        return;
    if (current->product) {
        if (m_product->product() != *current->product)
            m_product->setProduct(*current->product);
    } else {
        // The product is dropped first, so the name is then compared with whatever text that left
        // in the field.
        if (m_product->hasProduct())
            m_product->setProduct(Json());
        if (m_product->text() != current->newName)
            m_product->setText(current->newName);
    }
    fillUnits();
    showText(m_qty, current->qty);
    showText(m_price, current->price);
    showText(m_discount, current->discount);
    showNote();
}

void InvoiceLineRow::setProducts(std::shared_ptr<const ProductChoices> products)
{
    m_product->setChoices(std::move(products));
}

void InvoiceLineRow::setRemovable(bool removable)
{
    m_remove->setEnabled(removable);
}

void InvoiceLineRow::picked(const Json &row)
{
    PLine *current = line();
    if (!current)
        return;
    current->product = row;
    // Set before fillUnits(), which selects the unit the line holds at that moment.
    current->unit = JsonRead::shown(row, "base_unit_code");
    fillUnits();
    // A price already entered is kept: with "12" in the line, picking a product costing 15 leaves
    // "12", while an empty price becomes "15".
    if (current->price.isEmpty()) {
        const QString price = JsonRead::shown(row, "cost_price");
        current->price = price;
        showText(m_price, price);
        // The field's own change found the line already holding the price and
        // stayed quiet: the total follows the pick here.
        emit amountsChanged();
    }
}

void InvoiceLineRow::edited(const QString &text)
{
    PLine *current = line();
    if (!current)
        return;
    // The field drops its product on any edit; the line follows it. The unit
    // stays: the user may be about to pick a product of the same unit.
    if (current->product && !m_product->hasProduct()) {
        current->product.reset();
        // Without a product this empties the unit box, while the unit text in the line remains.
        fillUnits();
    }
    // When this is false the typed text isn't stored, and the next refresh() without a product
    // shows the line's newName again.
    if (m_state.canCreateProduct())
        current->newName = text;
}

void InvoiceLineRow::fillUnits()
{
    const PLine *current = line();
    const QStringList units = current && current->product ? invoice_form::unitsOf(*current->product) : QStringList();
    QStringList shown;
    for (int i = 0; i < m_unit->count(); ++i)
        shown << m_unit->itemText(i);
    // The list is rebuilt only when its texts or their order differ; the selection below is set
    // either way. A unit missing from the list gives index -1, so the box shows no choice and the
    // line's unit is left alone.
    if (shown != units) {
        const QSignalBlocker block(m_unit);
        m_unit->clear();
        m_unit->addItems(units);
    }
    const QSignalBlocker block(m_unit);
    m_unit->setCurrentIndex(current ? int(units.indexOf(current->unit)) : -1);
}

void InvoiceLineRow::showNote()
{
    const PLine *current = line();
    const QString hint = current ? current->hint : QString();
    // The line's own hint takes precedence over the general new-product note.
    const QString note = !hint.isEmpty()                 ? hint
                         : m_state.canCreateProduct() ? QString::fromUtf16(newProductNote)
                                                      : QString();
    // The label is created on the first note to show, so rows without one carry no extra widget;
    // later it is hidden rather than deleted.
    if (!m_note && note.isEmpty())
        return;
    if (!m_note) {
        m_note = new ElidedLabel({}, ZV::bodyMd().withColor(ZV::hint), 2, this);
        m_productColumn->addWidget(m_note);
    }
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

QString InvoiceLineRow::note() const
{
    // isHidden() reflects the label's own flag, so the note is reported even while the page around
    // it isn't on screen, where isVisible() would be false.
    return m_note && !m_note->isHidden() ? m_note->text() : QString();
}

} // namespace purchasing
