/*
 * Lets the user find a product by typing part of its name, code or barcode and picking it from a
 * popup. ProductChoices prepares the searchable texts once and answers queries with indexes;
 * ProductField keeps the last answer in m_shown, lists its labels in the same order and maps a
 * chosen row back through it. Typing refreshes the popup, while leaving the field or pressing
 * Return ends the edit, which under the restoreLabel rule puts the held product's label back.
 */
#include "widgets/forms/product_field.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QStringListModel>

#include "models/json_read.h"

using namespace Qt::StringLiterals;

ProductChoices::ProductChoices(QList<Json> products)
    : m_products(std::move(products))
{
    m_labels.reserve(m_products.size());
    m_foldedLabels.reserve(m_products.size());
    m_barcodes.reserve(m_products.size());
    m_foldedBarcodes.reserve(m_products.size());
    // Each pass appends one entry to all four lists, so one index addresses a product and its
    // texts.
    for (const Json &product : std::as_const(m_products)) {
        m_labels << label(product);
        m_foldedLabels << fold(m_labels.constLast());
        m_barcodes << JsonRead::shown(product, "barcode");
        m_foldedBarcodes << fold(m_barcodes.constLast());
    }
}

QString ProductChoices::label(const Json &product)
{
    return JsonRead::shown(product, "name") + u" · "_s + JsonRead::shown(product, "product_code");
}

QString ProductChoices::fold(const QString &text)
{
    return text.toCaseFolded();
}

// Returns indexes in list order and stops at the limit: with cap 2 and hits at 0, 3 and 5 the
// result is 0 and 3. Blank text takes the first emptyCount products instead, and cap does not
// apply.
QList<qsizetype> ProductChoices::matches(const QString &typed, int emptyCount, int cap, bool foldBarcodes) const
{
    QList<qsizetype> found;
    const QString query = fold(typed.trimmed());
    if (query.isEmpty()) {
        for (qsizetype index = 0; index < m_products.size() && found.size() < emptyCount; ++index)
            found << index;
        return found;
    }
    // Barcodes are compared as sent unless folded: the query is folded either way.
    const QStringList &barcodes = foldBarcodes ? m_foldedBarcodes : m_barcodes;
    // Typed "AB1" is searched as "ab1", which is found in a barcode "AB1" only through the folded
    // list.
    for (qsizetype index = 0; index < m_products.size() && found.size() < cap; ++index) {
        if (m_foldedLabels.at(index).contains(query) || barcodes.at(index).contains(query))
            found << index;
    }
    return found;
}

ProductField::ProductField(Options options, QWidget *parent)
    : ProductField(nullptr, options, parent)
{
}

// A null list becomes an empty one here and in setChoices, so m_choices can be used without a
// check.
ProductField::ProductField(std::shared_ptr<const ProductChoices> choices, Options options, QWidget *parent)
    : QLineEdit(parent)
    , m_options(options)
    , m_choices(choices ? std::move(choices) : std::make_shared<const ProductChoices>())
    , m_model(new QStringListModel(this))
{
    // The list is ours, already filtered: the completer only shows it and
    // reports the choice. Not installed with setCompleter, which would write the
    // highlighted text into the field on its own.
    m_completer = new QCompleter(m_model, this);
    // Unfiltered, the completer's rows equal the model's, so the row of an activated index is a
    // position in m_shown.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setMaxVisibleItems(8);
    m_completer->setWidget(this);
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &index) { pickShown(index.row()); });
    connect(this, &QLineEdit::textEdited, this, &ProductField::onEdited);
    // Not editingFinished: it is sent once per change of the text, and the popup
    // opening takes it (the focus goes to the popup for a moment).
    connect(this, &QLineEdit::returnPressed, this, &ProductField::onEditingFinished);
}

void ProductField::setChoices(std::shared_ptr<const ProductChoices> choices)
{
    // m_shown holds indexes into the old list, so it is rebuilt or emptied at once; pickShown
    // rejects rows beyond it.
    m_choices = choices ? std::move(choices) : std::make_shared<const ProductChoices>();
    if (popupOpen())
        showSuggestions();
    else
        m_shown.clear();
}

void ProductField::setProduct(const Json &product)
{
    m_product = product.is_object() ? product : Json();
    restoreLabel();
}

QList<qsizetype> ProductField::suggestions() const
{
    return m_choices->matches(text(), m_options.emptySuggestions, m_options.maxSuggestions, m_options.foldBarcodes);
}

QStringList ProductField::shownSuggestions() const
{
    return popupOpen() ? m_model->stringList() : QStringList();
}

bool ProductField::popupOpen() const
{
    return m_completer->popup() && m_completer->popup()->isVisible();
}

void ProductField::showSuggestions()
{
    m_shown = suggestions();
    QStringList labels;
    labels.reserve(m_shown.size());
    for (const qsizetype index : std::as_const(m_shown))
        labels << m_choices->labelAt(index);
    m_model->setStringList(labels);
    if (labels.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->complete();
}

void ProductField::pickShown(int row)
{
    if (row < 0 || row >= m_shown.size())
        return;
    const Json product = m_choices->product(m_shown.at(row));
    m_completer->popup()->hide();
    m_product = product;
    // setText does not send textEdited, so onEdited does not run and drop the product just stored.
    setText(m_choices->labelAt(m_shown.at(row)));
    emit picked(product);
}

void ProductField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Focus returning from the popup has another reason and so does not open the list again.
    if (event->reason() == Qt::MouseFocusReason || event->reason() == Qt::TabFocusReason
        || event->reason() == Qt::BacktabFocusReason)
        showSuggestions();
}

void ProductField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // The focus going into a popup (the suggestions themselves) is no end of the edit.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    // Hidden first, because onEditingFinished does nothing while the popup is open.
    if (popupOpen())
        m_completer->popup()->hide();
    onEditingFinished();
}

void ProductField::onEdited()
{
    if (m_options.editRule == EditRule::clearProduct && hasProduct()) {
        m_product = Json();
        emit productCleared();
    }
    showSuggestions();
}

void ProductField::onEditingFinished()
{
    if (popupOpen())
        return;
    if (m_options.editRule == EditRule::restoreLabel)
        restoreLabel();
}

void ProductField::restoreLabel()
{
    const QString shown = hasProduct() ? ProductChoices::label(m_product) : QString();
    // Setting equal text would still move the cursor to the end and drop the undo history.
    if (text() != shown)
        setText(shown);
}
