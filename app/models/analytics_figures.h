#pragma once

#include <optional>
#include <string_view>

#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>
#include <QtGlobal>

#include "models/json.h"

// Pure figures behind a subscriber's analytical reports: stock states, costs,
// the top products, sums and summaries of invoice rows. No widgets, no server.
namespace analytics_figures {

// A number as it is; a text read as plain decimal; anything else 0.
double num(const Json &value);

enum class StockLevel { outOfStock, low, available };

struct StockState {
    QString label;
    StockLevel level = StockLevel::available;
};

// Exactly 0 is out of stock; below the threshold (a fraction or a negative
// stock too) is low; anything else is available.
StockState stockState(double stock, double threshold);

// The purchase price of a product row: the pivot's "purchase_price" of its first
// supplier, 0 when it has none.
double cost(const Json &product);

// The tiles of a stock page: the paginator's total (else the rows shown), and
// the rows shown that are out of stock (exactly 0) or low (above 0, below 10).
struct StockCounts {
    qint64 total = 0;
    qint64 outOfStock = 0;
    qint64 low = 0;
};
StockCounts stockCounts(const Json &products);

// The server's top products: "names" and "values" are comma-separated texts.
// Each name loses its apostrophes and backslashes and is trimmed; a pair whose
// name comes out empty is dropped with its value; a missing or unreadable value
// counts 0. Pieces are paired by their position.
struct TopProducts {
    QList<QString> labels;
    QList<double> values;
};
TopProducts topProducts(const Json &topProducts);

// The amounts under `key` of the rows of a list or paginator, read leniently
// (a numeric text adds its value); any other value of `value` sums to 0.
double sum(const Json &value, std::string_view key);

// One line per party name, in the order names first appear.
struct NameSummary {
    QString name;
    qint64 count = 0;
    double total = 0;
    double paid = 0;
    double debt = 0;

    // {"name", "count", "total", "paid", "debt"} for a table row.
    Json row() const;
};

// Invoice rows grouped by the shown text of `party`.name ("supplier" or
// "customer"; a translated name by its Arabic); rows without a name that reads
// as a text share "غير محدد". Amounts are read leniently.
QList<NameSummary> summaryByName(const QList<Json> &invoices, std::string_view party);

// The days of the reports' week, from Saturday to Friday.
const QStringList &weekDays();
// A day of that week by its number, 0 for Saturday: a number truncated to a
// whole number, any other value's text read as a whole number; "غير محدد" for
// anything outside 0 to 6 or not a whole number.
QString dayName(const Json &value);

// The receipts of a cash book by the text of their "local_transaction_id":
// the items of a list or the values of an object, objects only, a later
// receipt replacing an earlier one of the same key; anything else holds none.
QHash<QString, Json> receiptsByTransaction(const Json &receipts);
// The receipt stored under the text of the transaction's "id"; none without.
std::optional<Json> receiptFor(const QHash<QString, Json> &receipts, const Json &transaction);

// A supplier's invoices: "purchase_invoices", or "purchaseInvoices" when that
// is absent or null; a list or a paginator.
QList<Json> invoicesOf(const Json &supplier);

// The notes of an invoice: "notes", or "note" when "notes" is absent or null;
// none when both are.
std::optional<QString> notesOf(const Json &invoice);

}
