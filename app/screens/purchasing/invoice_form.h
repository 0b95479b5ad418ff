#pragma once

#include <optional>

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/invoice_draft.h"
#include "models/json.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "widgets/forms/form_kit.h"

// What the purchase invoice form holds, as plain values, and the rules over
// it: the total, which lines are sent, the request, the preselection from the
// create data and the application of an analysed draft. The page draws this
// state and writes the user's edits into it; nothing here knows a widget.
namespace purchasing {

// One invoice line. `id` is the line's identity for its row on screen: it
// never changes and is never reused within one form.
struct PLine {
    quint64 id = 0;
    std::optional<Json> product;   // a row of the create data's "products"
    QString unit;
    QString qty;
    QString price;
    QString discount;
    QString newName;       // a product to create, as typed
    QString description;   // the line as read from a scan
    QString hint;          // the reading's remark about the product
};

struct InvoiceFormState {
    static constexpr char16_t incompleteMessage[] = u"أكمل المورد والمخزن ورقم الفاتورة وصنفاً واحداً على الأقل.";
    static constexpr int suggestionLimit = 20;

    QString supplier;   // id of the chosen supplier, empty = none
    QString warehouseId;
    QString terms = QStringLiteral("cash");
    QString newSupplierName;
    QString invoiceNumber;
    QString discount;
    QString notes;
    QString payNowAmount;
    QString payNowReference;
    QString payNowMethod = QStringLiteral("cash");
    QDate invoiceDate = QDate::currentDate();
    std::optional<QDate> dueDate;
    bool postNow = true;
    bool saving = false;
    bool reading = false;
    QStringList files;
    std::optional<QList<Json>> pendingWords;
    QStringList pendingFiles;
    std::optional<Json> createData;
    QList<Json> products;
    QString rawExtraction;
    std::optional<QString> error;
    FieldErrors fieldErrors;   // in the server's order
    QList<PLine> lines;
    quint64 lastLineId = 0;

    // With one empty line.
    explicit InvoiceFormState(std::optional<qint64> supplierId = std::nullopt);

    // A new empty line with a fresh id (not added).
    PLine newLine();
    void addLine() { lines.append(newLine()); }
    // Removes the line at that index while more than one is left.
    bool removeLine(qsizetype index);
    qsizetype indexOf(quint64 lineId) const;

    // Takes a create-data answer: the choices and products it holds, then the
    // preselection rules (a lone warehouse when none is chosen; on the first
    // answer only, the named supplier when none is chosen).
    void takeCreateData(const Json &data);
    // The create data's "companyId" as received; null when absent.
    Json companyId() const;
    bool canCreateSupplier() const;
    bool canCreateProduct() const;
    QList<Opt> supplierChoices() const;
    QList<Opt> warehouseChoices() const;

    // Sum of quantity x price - line discount over every line, less the
    // invoice discount; a field that is no plain decimal counts as 0.
    double _total() const;
    // The lines sent, in order: a product or a non-blank new name, and a
    // non-blank quantity.
    QList<PLine> validLines() const;
    // A warehouse, an invoice number, a supplier (chosen or named) and one valid line.
    bool complete() const;
    QString label() const;
    Json body() const;
    UploadFiles uploadFiles() const;

    // Puts a draft into the form: supplier, number, date, discount and terms
    // when the draft has them; every line replaced; new files attached once;
    // the raw extraction kept for the save.
    void _apply(const InvoiceDraft &draft, const QStringList &draftFiles, const QList<Json> &productRows,
                bool allowNewProducts);
    // Adds each path the attachments do not hold yet, in order.
    void attachOnce(const QStringList &paths);

    // A refused save: the field errors, and the error line when no field below
    // can show one.
    void refuse(const ApiException &error);
    // The server's first message for a field shown on the form; empty when none.
    QString fieldError(QStringView key) const;
};

namespace invoice_form {

// The keys whose field errors show under their fields.
inline const QStringList placedKeys{QStringLiteral("supplier_id"), QStringLiteral("warehouse_id"),
                                    QStringLiteral("invoice_number")};

// name + " · " + product_code.
QString productLabel(const Json &row);
// The base unit, then each unit of "units" that is not the base one.
QStringList unitsOf(const Json &row);
// A field text read as a number: a plain decimal, else 0.
double amount(const QString &text);

} // namespace invoice_form

} // namespace purchasing
