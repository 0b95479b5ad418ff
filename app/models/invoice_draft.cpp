/*
 * Converts the reply of the invoice analysis into an InvoiceDraft, checking the kinds of the
 * members it depends on as it goes. fromRead gathers the server's warnings first, because an
 * unregistered supplier may add one more, then settles the supplier, the lines through lineOf and
 * the payment terms. Only after those checks does it write the raw JSON, so that text carries the
 * final warnings. An error thrown on the way discards the partly filled draft.
 */
#include "models/invoice_draft.h"

#include <cmath>
#include <limits>

#include "models/iso_date.h"
#include "models/json_member.h"
#include "models/json_read.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A real is cut toward zero and clamped to the integer's range.
qint64 integerOf(const Json &number)
{
    // Tested first because is_number_integer() is also true for unsigned values, and one above the
    // qint64 maximum would wrap to a negative number.
    if (number.is_number_unsigned()) {
        const auto value = number.get<Json::number_unsigned_t>();
        constexpr auto highest = std::numeric_limits<qint64>::max();
        return value > Json::number_unsigned_t(highest) ? highest : qint64(value);
    }
    if (number.is_number_integer()) return number.get<qint64>();
    const double value = std::trunc(number.get<double>());
    // NaN fails both range comparisons below and would reach the cast, whose result is then
    // undefined.
    if (std::isnan(value)) return 0;
    if (value <= double(std::numeric_limits<qint64>::lowest())) return std::numeric_limits<qint64>::lowest();
    // The maximum, 2^63 - 1, becomes 2^63 as a double, which no longer fits a qint64; hence >= and
    // not >.
    if (value >= double(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
    return qint64(value);
}

QString badReply(const QString &what)
{
    return u"تعذّر فهم ردّ تحليل الفاتورة: "_s + what;
}

QStringList serverWarnings(const Json &reply)
{
    const Json &warnings = JsonRead::member(reply, "warnings");
    QStringList texts;
    if (warnings.is_null()) return texts;
    if (!warnings.is_array()) throw InvoiceDraftError(badReply(u"قائمة التنبيهات ليست قائمة."_s));
    for (const Json &warning : warnings) {
        // A null or blank entry would show as an empty line among the warnings.
        if (warning.is_null()) continue;
        // Trimming only decides whether the entry is blank; a kept warning retains its own spaces.
        const QString text = JsonRead::text(warning);
        if (text.trimmed().isEmpty()) continue;
        texts.append(text);
    }
    return texts;
}

// A matched line gets a note only when its confidence is "similar"; any other confidence stays
// silent. An unmatched line lists the names of the suggested products, if there are any.
QString hintFor(const Json &line, const std::optional<qint64> &productId)
{
    if (productId) {
        if (JsonRead::str(line, "confidence") != u"similar"_s) return {};
        return u"تطابق تقريبي مع «"_s + JsonRead::str(line, "product_name") + u"» — تأكد من الصنف."_s;
    }
    const QList<Json> suggestions = JsonRead::rows(line, "suggestions");
    if (suggestions.isEmpty()) return {};
    QStringList names;
    for (const Json &suggestion : suggestions) names.append(JsonRead::str(suggestion, "name"));
    return u"اقتراحات: "_s + names.join(u"، "_s);
}

DraftLine lineOf(const Json &line, qsizetype position)
{
    DraftLine draft;
    const Json &productId = JsonRead::member(line, "product_id");
    if (!productId.is_null()) {
        // Text is refused even when it holds digits. The message counts lines from 1, while
        // position counts from 0.
        if (!productId.is_number())
            throw InvoiceDraftError(badReply(u"رقم الصنف في السطر "_s + QString::number(position + 1) + u" ليس رقماً."_s));
        draft.productId = integerOf(productId);
    }
    // Needs draft.productId already set, since its presence chooses between the two kinds of hint.
    draft.hint = hintFor(line, draft.productId);
    draft.description = JsonRead::str(line, "description");
    draft.qty = JsonRead::str(line, "qty");
    draft.unitPrice = JsonRead::str(line, "unit_price");
    draft.unit = JsonRead::str(line, "unit");
    if (!draft.productId) draft.newProductName = draft.description;
    return draft;
}

}

InvoiceDraftError::InvoiceDraftError(const QString &message)
    : PanelError(message)
{
}

InvoiceDraft InvoiceDraft::fromRead(const Json &reply, bool canCreateSupplier)
{
    InvoiceDraft draft;
    const Json invoice = JsonRead::obj(reply, "invoice");
    const Json supplier = JsonRead::obj(reply, "supplier");
    draft.warnings = serverWarnings(reply);

    const Json &matched = JsonRead::member(supplier, "matched");
    const Json &supplierId = JsonRead::member(supplier, "id");
    // Only the boolean true counts as a match, not 1 or "true". A match with a null id is handled
    // as an unknown supplier, by name.
    if (matched.is_boolean() && matched.get<bool>() && !supplierId.is_null()) {
        if (!supplierId.is_number()) throw InvoiceDraftError(badReply(u"رقم المورد ليس رقماً."_s));
        draft.supplierId = integerOf(supplierId);
    } else {
        const QString name = JsonRead::str(supplier, "name");
        // Without a name the draft holds neither a supplier nor a warning about one.
        if (!name.isEmpty()) {
            if (canCreateSupplier)
                draft.newSupplierName = name;
            else
                draft.warnings.append(u"المورد «"_s + name + u"» غير مسجل؛ أضفه من شاشة الموردين ثم اخترته هنا."_s);
        }
    }

    const QList<Json> lines = JsonRead::rows(reply, "lines");
    for (qsizetype i = 0; i < lines.size(); ++i) draft.lines.append(lineOf(lines[i], i));

    // Null leaves the terms without a value, which stays distinct from an empty text.
    const Json &terms = JsonRead::member(supplier, "terms");
    if (terms.is_string())
        draft.terms = JsonRead::text(terms);
    else if (!terms.is_null())
        throw InvoiceDraftError(badReply(u"شروط الدفع ليست نصاً."_s));

    // Rebuilt from the four members used here, so anything else in the reply stays out of rawJson.
    // Null lines become an empty list.
    Json raw = Json::object();
    raw["invoice"] = invoice;
    raw["supplier"] = supplier;
    const Json &lineMember = JsonRead::member(reply, "lines");
    raw["lines"] = lineMember.is_null() ? Json::array() : lineMember;
    raw["warnings"] = Json::array();
    // Taken from the draft, not the reply: blank entries are gone and the supplier warning is
    // included.
    for (const QString &warning : draft.warnings) raw["warnings"].push_back(warning.toStdString());
    draft.rawJson = QString::fromStdString(raw.dump(-1, ' ', false, Json::error_handler_t::replace));
    if (draft.rawJson.size() > rawJsonLimit) draft.rawJson.truncate(rawJsonLimit);

    draft.invoiceNumber = JsonRead::str(invoice, "invoice_number");
    // An unreadable date leaves no value and is no error; both "2024-03-05" and "20240305" are
    // read.
    draft.invoiceDate = iso_date::parse(JsonRead::str(invoice, "invoice_date"));
    draft.discount = JsonRead::str(invoice, "discount");
    return draft;
}
