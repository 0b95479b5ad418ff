/*
 * Computes report figures from the server's JSON without keeping state between calls; the one
 * static is the constant list of day names. Paged::from reduces a list or paginator to its rows,
 * and num turns each amount into a double, so totals, stock counts and summaries share one reading
 * of numbers. Receipts are matched in two steps: receiptsByTransaction builds the index, then
 * receiptFor looks a transaction up in it.
 */
#include "models/analytics_figures.h"

#include <QHash>
#include <QStringList>

#include "models/json_member.h"
#include "models/json_read.h"
#include "models/paged.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Trimming comes last, so spaces that were inside the quotes go as well: "' Tea '" becomes "Tea".
QString cleanName(QString piece)
{
    piece.remove(QLatin1Char('\''));
    piece.remove(QLatin1Char('\\'));
    return piece.trimmed();
}

}

namespace analytics_figures {

double num(const Json &value)
{
    return JsonRead::numberOf(value).get<double>();
}

StockState stockState(double stock, double threshold)
{
    // Zero is tested first, since with a threshold of 10 it would otherwise count as low. A stock
    // equal to the threshold is available.
    if (stock == 0) return {u"نفذت الكمية"_s, StockLevel::outOfStock};
    if (stock < threshold) return {u"مخزون منخفض"_s, StockLevel::low};
    return {u"متوفر"_s, StockLevel::available};
}

double cost(const Json &product)
{
    const QList<Json> suppliers = JsonRead::rows(product, "suppliers");
    if (suppliers.isEmpty()) return 0;
    return num(JsonRead::member(JsonRead::obj(suppliers.first(), "pivot"), "purchase_price"));
}

StockCounts stockCounts(const Json &products)
{
    const Paged page = Paged::from(products);
    StockCounts counts;
    // A bare list has no paginator: its total is the rows shown, not its items.
    counts.total = products.is_object() && page.total ? *page.total : page.rows.size();
    // These counts cover just the rows at hand, while the total may span more pages: with a total
    // of 120 and 15 rows, low is counted among the 15. A stock of -2 adds to neither count, though
    // stockState labels it low for a threshold of 10.
    for (const Json &row : page.rows) {
        const double stock = num(JsonRead::member(row, "stock"));
        if (stock == 0) ++counts.outOfStock;
        else if (stock > 0 && stock < 10) ++counts.low;
    }
    return counts;
}

TopProducts topProducts(const Json &top)
{
    const QStringList names = JsonRead::shown(top, "names").split(QLatin1Char(','));
    const QStringList values = JsonRead::str(top, "values").split(QLatin1Char(','));
    TopProducts result;
    // The index moves on past a dropped name, which keeps later pairs aligned: "'Tea','','Rice'"
    // with "5,7,9" gives Tea 5 and Rice 9. Label and value are appended together, so both lists
    // stay the same length.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString label = cleanName(names.at(i));
        if (label.isEmpty()) continue;
        const std::optional<Json> value =
            i < values.size() ? JsonRead::parseDecimal(values.at(i).trimmed()) : std::nullopt;
        result.labels.append(label);
        result.values.append(value ? value->get<double>() : 0.0);
    }
    return result;
}

double sum(const Json &value, std::string_view key)
{
    double total = 0;
    for (const Json &row : Paged::from(value).rows) total += num(JsonRead::member(row, key));
    return total;
}

Json NameSummary::row() const
{
    return Json{{"name", name.toStdString()}, {"count", count}, {"total", total}, {"paid", paid}, {"debt", debt}};
}

QList<NameSummary> summaryByName(const QList<Json> &invoices, std::string_view party)
{
    QList<NameSummary> summaries;
    // Maps a name to its position in summaries. A position stays valid when append moves the
    // elements; a pointer or reference would not, which is why the reference below is taken after
    // the append.
    QHash<QString, qsizetype> at;
    for (const Json &invoice : invoices) {
        const QString name = JsonRead::shown(JsonRead::obj(invoice, party), "name", u"غير محدد"_s);
        auto found = at.constFind(name);
        if (found == at.constEnd()) {
            found = at.insert(name, summaries.size());
            summaries.append(NameSummary{name});
        }
        NameSummary &summary = summaries[*found];
        ++summary.count;
        summary.total += num(JsonRead::member(invoice, "total"));
        summary.paid += num(JsonRead::member(invoice, "paid"));
        summary.debt += num(JsonRead::member(invoice, "debt"));
    }
    return summaries;
}

const QStringList &weekDays()
{
    static const QStringList days = {u"السبت"_s, u"الأحد"_s, u"الإثنين"_s, u"الثلاثاء"_s,
                                     u"الأربعاء"_s, u"الخميس"_s, u"الجمعة"_s};
    return days;
}

QString dayName(const Json &value)
{
    std::optional<qint64> day;
    if (value.is_number()) {
        const double number = value.get<double>();
        // The bounds keep the cast within qint64's range, and NaN fails both comparisons.
        // Truncation makes 6.9 Friday and -0.5 Saturday.
        if (number > -1e9 && number < 1e9) day = qint64(number);   // truncated toward zero
    } else {
        bool whole = false;
        // A text has to be a whole number as written: " 2 " is Monday, but "2.0" does not parse.
        const qint64 parsed = JsonRead::text(value).trimmed().toLongLong(&whole);
        if (whole) day = parsed;
    }
    if (!day || *day < 0 || *day >= weekDays().size()) return u"غير محدد"_s;
    return weekDays()[qsizetype(*day)];
}

QHash<QString, Json> receiptsByTransaction(const Json &receipts)
{
    QHash<QString, Json> byKey;
    if (!receipts.is_array() && !receipts.is_object()) return byKey;
    // Looping over a JSON object visits its values, so its own keys play no part in the index.
    for (const Json &receipt : receipts) {
        if (!receipt.is_object()) continue;
        byKey.insert(JsonRead::text(JsonRead::member(receipt, "local_transaction_id")), receipt);
    }
    return byKey;
}

std::optional<Json> receiptFor(const QHash<QString, Json> &receipts, const Json &transaction)
{
    const auto found = receipts.constFind(JsonRead::text(JsonRead::member(transaction, "id")));
    if (found == receipts.constEnd()) return std::nullopt;
    // Returns a copy, so the result stays usable after the index is gone.
    return *found;
}

QList<Json> invoicesOf(const Json &supplier)
{
    const Json &snake = JsonRead::member(supplier, "purchase_invoices");
    // An empty "purchase_invoices" list is not null, so it is used as it is and the other spelling
    // is not tried.
    return Paged::from(snake.is_null() ? JsonRead::member(supplier, "purchaseInvoices") : snake).rows;
}

std::optional<QString> notesOf(const Json &invoice)
{
    for (const char *key : {"notes", "note"}) {
        const Json &value = JsonRead::member(invoice, key);
        // An empty text in "notes" counts as present and keeps "note" from being read.
        if (!value.is_null()) return JsonRead::shownText(value);
    }
    return std::nullopt;
}

}
