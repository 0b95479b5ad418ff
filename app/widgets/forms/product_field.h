#pragma once

#include <memory>

#include <QLineEdit>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/json.h"

class QCompleter;
class QStringListModel;

// The products a ProductField offers, in the server's order, with every label
// and barcode folded once when the list is made: typing compares folded texts
// only, so a list of thousands of products stays quick. Shared (read-only) by
// every field of a form that offers the same list.
class ProductChoices {
public:
    explicit ProductChoices(QList<Json> products = {});

    // name + " · " + product_code, each empty when missing.
    static QString label(const Json &product);
    // The form both sides of a comparison take: case-folded.
    static QString fold(const QString &text);

    const QList<Json> &products() const { return m_products; }
    qsizetype size() const { return m_products.size(); }
    const Json &product(qsizetype index) const { return m_products.at(index); }
    const QString &labelAt(qsizetype index) const { return m_labels.at(index); }

    // The products offered for a typed text, as indexes in list order. The text
    // is trimmed and folded; an empty one gives the first `emptyCount`; any other
    // gives those whose folded label contains it, or whose barcode does (folded
    // too when `foldBarcodes`, else as sent), at most `cap`.
    QList<qsizetype> matches(const QString &typed, int emptyCount, int cap, bool foldBarcodes) const;

private:
    QList<Json> m_products;
    QStringList m_labels;
    QStringList m_foldedLabels;
    QStringList m_barcodes;
    QStringList m_foldedBarcodes;
};

// What typing does to a product already chosen in a ProductField.
enum class ProductEditRule {
    restoreLabel,   // typing keeps the product; its label (empty without one) returns when editing ends
    clearProduct,   // every edit drops the product (productCleared)
};

// The options of a ProductField. Declared outside the class so its defaults
// can be used as a default argument.
struct ProductFieldOptions {
    int emptySuggestions = 12;    // offered while nothing is typed
    int maxSuggestions = 20;      // offered at most for a typed text
    bool foldBarcodes = true;     // barcodes compared case-folded, else as sent
    ProductEditRule editRule = ProductEditRule::restoreLabel;
};

// A line edit that picks a product by typing: the suggestions pop up under it
// (from a QCompleter over the field's own list, filtered by ProductChoices) as
// the user types or enters the field, and choosing one makes it the field's
// product and puts its label in the text. Choosing is not an edit: textEdited
// is emitted only for what the user typed.
//
// What typing does to a product already chosen is the caller's option: either
// the product stays and its label comes back when editing ends (focus leaves,
// Enter), so the product kept is always the one shown; or every edit drops it.
class ProductField : public QLineEdit {
    Q_OBJECT
public:
    using EditRule = ProductEditRule;
    using Options = ProductFieldOptions;

    explicit ProductField(Options options = {}, QWidget *parent = nullptr);
    ProductField(std::shared_ptr<const ProductChoices> choices, Options options, QWidget *parent = nullptr);

    // A new list (the product chosen and the text stay). Null is an empty list.
    void setChoices(std::shared_ptr<const ProductChoices> choices);
    const std::shared_ptr<const ProductChoices> &choices() const { return m_choices; }

    // Sets the product and shows its label; null clears both. Emits nothing.
    void setProduct(const Json &product);
    // Null when none is chosen.
    const Json &product() const { return m_product; }
    bool hasProduct() const { return !m_product.is_null(); }
    const Options &options() const { return m_options; }

    // The suggestions for the text as it stands, as indexes into the choices.
    QList<qsizetype> suggestions() const;
    // What the popup lists now (empty while it is closed).
    QStringList shownSuggestions() const;
    bool popupOpen() const;
    // Opens the popup with the suggestions for the current text (closes it when
    // there are none).
    void showSuggestions();
    // Chooses the row of the popup list, as a click on it does.
    void pickShown(int row);

    QCompleter *suggestionCompleter() const { return m_completer; }

signals:
    // The user chose a product from the suggestions.
    void picked(const Json &product);
    // An edit dropped the chosen product (EditRule::clearProduct only).
    void productCleared();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void onEdited();
    void onEditingFinished();
    void restoreLabel();

    Options m_options;
    std::shared_ptr<const ProductChoices> m_choices;
    Json m_product;
    QCompleter *m_completer;
    QStringListModel *m_model;
    QList<qsizetype> m_shown;
};
