#pragma once

#include <memory>

#include <QWidget>

#include "screens/purchasing/invoice_form.h"

class ElidedLabel;
class ProductChoices;
class ProductField;
class QComboBox;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace purchasing {

// The row of one invoice line: product (with its note under it), unit,
// quantity, unit price, line discount and a remove button, in the widths of
// the lines' heading (5 : 2 : 2 : 2 : 2). The line's values live in the
// form's state; the row writes each edit there and draws the line from it, so
// a row can be dropped and built again without losing anything typed.
//
// Long invoices have hundreds of rows: a row holds only its inputs, made with
// their parent, and the note is made when there is one.
class InvoiceLineRow : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t productLabel[] = u"الصنف";
    static constexpr char16_t unitLabel[] = u"الوحدة";
    static constexpr char16_t qtyLabel[] = u"الكمية";
    static constexpr char16_t priceLabel[] = u"سعر الوحدة";
    static constexpr char16_t discountLabel[] = u"خصم";
    static constexpr char16_t removeLabel[] = u"حذف الصنف";
    static constexpr char16_t newProductNote[] = u"اكتب اسماً جديداً ليُنشأ صنف";
    // The share of the row's width of each field, product first.
    static constexpr int stretches[] = {5, 2, 2, 2, 2};
    static constexpr int removeWidth = 36;

    // `state` must outlive the row; the line is found by its id at each edit.
    // `products` are the choices of the product field, shared by every row.
    InvoiceLineRow(InvoiceFormState &state, quint64 lineId, std::shared_ptr<const ProductChoices> products,
                   QWidget *parent = nullptr);

    // The heading over the rows: the fields' labels in the rows' widths.
    static QWidget *heading(QWidget *parent = nullptr);

    quint64 lineId() const { return m_lineId; }
    // Draws the line again from the state: the product's label or the new
    // name, the units of the product, the texts, the note. Text that already
    // stands in an input is left as it is (the cursor stays).
    void refresh();
    // The form's products changed: the field offers the new list.
    void setProducts(std::shared_ptr<const ProductChoices> products);
    void setRemovable(bool removable);

    // The note under the product field; empty when none.
    QString note() const;
    ProductField *productField() const { return m_product; }
    QComboBox *unitBox() const { return m_unit; }
    QLineEdit *qtyEdit() const { return m_qty; }
    QLineEdit *priceEdit() const { return m_price; }
    QLineEdit *discountEdit() const { return m_discount; }
    QToolButton *removeButton() const { return m_remove; }

signals:
    // A quantity, price or discount changed.
    void amountsChanged();
    void removeRequested(quint64 lineId);

private:
    PLine *line() const;
    void picked(const Json &row);
    void edited(const QString &text);
    void fillUnits();
    void showNote();

    InvoiceFormState &m_state;
    quint64 m_lineId;
    QVBoxLayout *m_productColumn;
    ProductField *m_product;
    ElidedLabel *m_note = nullptr;
    QComboBox *m_unit;
    QLineEdit *m_qty;
    QLineEdit *m_price;
    QLineEdit *m_discount;
    QToolButton *m_remove;
};

} // namespace purchasing
