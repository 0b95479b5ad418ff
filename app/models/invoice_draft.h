#pragma once

#include <optional>
#include <stdexcept>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "models/json.h"
#include "models/panel_error.h"

// One line of an analysed invoice, with the product the server matched, if any.
struct DraftLine {
    QString description;
    QString qty;
    QString unitPrice;
    QString unit;
    std::optional<qint64> productId;
    QString newProductName;   // the description when no product matched, else empty
    QString hint;             // a note about the match for the user; may be empty
};

// A reply of the invoice analysis whose members have the wrong kind. message()
// is written for the user.
class InvoiceDraftError : public PanelError {
public:
    explicit InvoiceDraftError(const QString &message);
};

// The invoice analysis reply turned into what the purchase invoice form fills in.
struct InvoiceDraft {
    QString invoiceNumber;
    std::optional<QDateTime> invoiceDate;
    QString discount;
    std::optional<QString> terms;
    std::optional<qint64> supplierId;
    std::optional<QString> newSupplierName;  // only when the user may create suppliers
    QList<DraftLine> lines;
    QStringList warnings;                    // the server's, then the unregistered-supplier warning
    QString rawJson;                         // at most rawJsonLimit UTF-16 units; a cut text is not JSON

    static constexpr qsizetype rawJsonLimit = 60000;

    // Throws InvoiceDraftError when "warnings" is not a list, a matched supplier's
    // "id" or a line's "product_id" is not a number, or "terms" is neither text
    // nor null; every other oddity reads as empty. Builds nothing on failure.
    static InvoiceDraft fromRead(const Json &reply, bool canCreateSupplier);
};
