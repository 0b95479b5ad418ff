/*
 * Turns what the user typed, or what a reading of a scan produced, into a purchase invoice
 * request. Create data arrives first and supplies the products, choices and rights that the other
 * rules read; edits and drafts then change the plain fields, and the request body is built from
 * those fields at the moment of saving. Quantities and prices stay text throughout and are parsed
 * just for the approximate total, so they are sent as typed apart from trimming. A refused save
 * comes back as field errors plus, when needed, one general error line.
 */
#include "screens/purchasing/invoice_form.h"

#include <algorithm>
#include <cmath>

#include "models/json_member.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "screens/purchasing/purchasing_labels.h"
#include "widgets/record_rules.h"

using namespace Qt::StringLiterals;

namespace purchasing {

namespace {

// Works on copies of the rows, so the create data keeps its ids as received while the options
// carry text ids that compare equal to the text held in the state. Before the first answer the
// list is empty.
QList<Opt> choices(const std::optional<Json> &data, const char *key)
{
    if (!data)
        return {};
    Json rows = Json::array();
    for (const Json &row : JsonRead::rows(*data, key)) {
        // The id in its decimal text, whatever the server sent it as.
        Json item = row;
        item["id"] = JsonRead::str(row, "id").toStdString();
        rows.push_back(std::move(item));
    }
    return form_kit::options(rows);
}

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

Json jsonText(const QString &text)
{
    return Json(text.toStdString());
}

// Whether a value names no supplier: null, absent, 0 or "0".
bool noSupplier(const Json &value)
{
    if (value.is_null())
        return true;
    // Compared as a number, so 0 and 0.0 both count as no supplier.
    if (value.is_number())
        return value.get<double>() == 0;
    const QString text = JsonRead::text(value).trimmed();
    return text.isEmpty() || text == u"0";
}

} // namespace

namespace invoice_form {

QString productLabel(const Json &row)
{
    return JsonRead::shown(row, "name") + u" · "_s + JsonRead::shown(row, "product_code");
}

QStringList unitsOf(const Json &row)
{
    // A code is shown as the unit's name and sent as it is shown.
    QStringList units{JsonRead::shown(row, "base_unit_code")};
    for (const Json &unit : JsonRead::rows(row, "units")) {
        if (!JsonRead::flag(unit, "is_base"))
            units.append(JsonRead::shown(unit, "unit_code"));
    }
    return units;
}

double amount(const QString &text)
{
    // Text that does not parse counts as 0, so a half-typed field never blocks the total. The
    // finite check below keeps an overflowing number from turning the whole sum into infinity or
    // NaN.
    const std::optional<Json> number = JsonRead::parseDecimal(text.trimmed());
    if (!number)
        return 0;
    const double value = number->get<double>();
    return std::isfinite(value) ? value : 0;
}

} // namespace invoice_form

InvoiceFormState::InvoiceFormState(std::optional<qint64> supplierId)
    : supplier(supplierId ? QString::number(*supplierId) : QString())
{
    // The form starts with one line and keeps at least one: removeLine() refuses to take the last,
    // and _apply() adds an empty one when a draft brings none.
    addLine();
}

PLine InvoiceFormState::newLine()
{
    PLine line;
    // Counts up before use, so the first line gets 1 and 0 stays the id of a line not made here.
    // The counter is not reset when lines are cleared; otherwise a row on screen could be matched
    // to a different line.
    line.id = ++lastLineId;
    return line;
}

bool InvoiceFormState::removeLine(qsizetype index)
{
    // The -1 that indexOf() gives for an unknown id is refused here too, so callers can pass its
    // result straight on.
    if (lines.size() <= 1 || index < 0 || index >= lines.size())
        return false;
    lines.removeAt(index);
    return true;
}

qsizetype InvoiceFormState::indexOf(quint64 lineId) const
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].id == lineId)
            return i;
    }
    return -1;
}

void InvoiceFormState::takeCreateData(const Json &data)
{
    // The supplier the create data names is taken from the first answer only:
    // a later reload must not refill a choice that a reading emptied.
    const bool first = !createData;
    createData = data;
    products = JsonRead::rows(data, "products");
    // A lone warehouse is chosen on any answer as long as none is set; with two or more the choice
    // is left to the user.
    if (warehouseId.isEmpty()) {
        const QList<Json> warehouses = JsonRead::rows(data, "warehouses");
        if (warehouses.size() == 1)
            warehouseId = JsonRead::str(warehouses.first(), "id");
    }
    if (first && supplier.isEmpty()) {
        const Json &selected = JsonRead::member(data, "selectedSupplier");
        if (!noSupplier(selected))
            supplier = JsonRead::text(selected);
    }
}

Json InvoiceFormState::companyId() const
{
    return createData ? JsonRead::member(*createData, "companyId") : Json();
}

bool InvoiceFormState::canCreateSupplier() const
{
    // Compared with a JSON true, so a missing member, a 1 or a "true" text does not grant the
    // right.
    return createData && JsonRead::member(*createData, "canCreateSupplier") == Json(true);
}

bool InvoiceFormState::canCreateProduct() const
{
    return createData && JsonRead::member(*createData, "canCreateProduct") == Json(true);
}

QList<Opt> InvoiceFormState::supplierChoices() const
{
    return choices(createData, "suppliers");
}

QList<Opt> InvoiceFormState::warehouseChoices() const
{
    return choices(createData, "warehouses");
}

double InvoiceFormState::_total() const
{
    double sum = 0;
    // Lines that validLines() would leave out count here as well. Quantity 3 at price 10 with line
    // discount 5 gives 25; an invoice discount of 2 then leaves 23. Nothing stops the result from
    // going below zero.
    for (const PLine &line : lines)
        sum += invoice_form::amount(line.qty) * invoice_form::amount(line.price) - invoice_form::amount(line.discount);
    return sum - invoice_form::amount(discount);
}

QList<PLine> InvoiceFormState::validLines() const
{
    QList<PLine> valid;
    for (const PLine &line : lines) {
        // The quantity is tested for being non-blank, not for being a number.
        if ((line.product || !blank(line.newName)) && !blank(line.qty))
            valid.append(line);
    }
    return valid;
}

bool InvoiceFormState::complete() const
{
    return !warehouseId.isEmpty() && !blank(invoiceNumber) && !validLines().isEmpty()
           && (!supplier.isEmpty() || !blank(newSupplierName));
}

QString InvoiceFormState::label() const
{
    return u"فاتورة شراء "_s + text_format::ltr(invoiceNumber.trimmed());
}

Json InvoiceFormState::body() const
{
    Json body = Json::object();
    body["company_id"] = companyId();
    // A chosen supplier wins over a typed name, so the request holds one of the two keys and not
    // both.
    if (!supplier.isEmpty())
        body["supplier_id"] = jsonText(supplier);
    else
        body["new_supplier_name"] = jsonText(newSupplierName.trimmed());
    body["warehouse_id"] = jsonText(warehouseId);
    body["invoice_number"] = jsonText(invoiceNumber.trimmed());
    body["invoice_date"] = jsonText(_iso(invoiceDate));
    body["terms"] = jsonText(terms);
    if (dueDate)
        body["due_date"] = jsonText(_iso(*dueDate));
    body["discount"] = jsonText(discount.trimmed());
    body["notes"] = jsonText(notes.trimmed());

    // Seven parallel arrays: position i in each describes the same line. Each turn of the loop
    // must push exactly one value into every array, which is why a line with a product still
    // pushes a new name and the other way round. Skipping a push would shift the later lines'
    // values onto the wrong line.
    Json productIds = Json::array(), newNames = Json::array(), units = Json::array(), quantities = Json::array(),
         prices = Json::array(), discounts = Json::array(), descriptions = Json::array();
    for (const PLine &line : validLines()) {
        productIds.push_back(line.product ? JsonRead::member(*line.product, "id") : Json(""));
        newNames.push_back(line.product ? Json("") : jsonText(line.newName.trimmed()));
        units.push_back(jsonText(line.unit));
        quantities.push_back(jsonText(line.qty.trimmed()));
        prices.push_back(jsonText(line.price.trimmed()));
        discounts.push_back(jsonText(line.discount.trimmed()));
        descriptions.push_back(jsonText(line.description));
    }
    body["product_id"] = std::move(productIds);
    body["new_product_name"] = std::move(newNames);
    body["unit_code"] = std::move(units);
    body["entered_qty"] = std::move(quantities);
    body["unit_price"] = std::move(prices);
    body["line_discount"] = std::move(discounts);
    body["source_description"] = std::move(descriptions);
    if (!rawExtraction.isEmpty())
        body["raw_extraction"] = jsonText(rawExtraction);
    // Payment travels only with posting: an amount typed before the switch was turned off stays in
    // the state but is not sent. A blank amount leaves out the method and reference too.
    if (postNow) {
        body["post_now"] = 1;
        if (!blank(payNowAmount)) {
            body["pay_now_amount"] = jsonText(payNowAmount.trimmed());
            body["pay_now_method"] = jsonText(payNowMethod);
            body["pay_now_reference"] = jsonText(payNowReference.trimmed());
        }
    }
    return body;
}

UploadFiles InvoiceFormState::uploadFiles() const
{
    UploadFiles parts;
    // Part names carry the position: two files go as files[0] and files[1].
    for (qsizetype i = 0; i < files.size(); ++i)
        parts.append({u"files[%1]"_s.arg(i), files[i]});
    return parts;
}

void InvoiceFormState::_apply(const InvoiceDraft &draft, const QStringList &draftFiles,
                              const QList<Json> &productRows, bool allowNewProducts)
{
    // Supplier and new name are overwritten even when the draft has neither, so an earlier choice
    // is emptied. Number, date, discount and terms behave differently: they keep their present
    // value unless the draft brings a usable one.
    supplier = draft.supplierId ? QString::number(*draft.supplierId) : QString();
    newSupplierName = draft.newSupplierName.value_or(QString());
    if (!draft.invoiceNumber.isEmpty())
        invoiceNumber = draft.invoiceNumber;
    // The day as written on the invoice, whatever zone the text names.
    if (draft.invoiceDate && draft.invoiceDate->date().isValid())
        invoiceDate = draft.invoiceDate->date();
    if (!draft.discount.isEmpty())
        discount = draft.discount;
    if (draft.terms && (*draft.terms == u"cash" || *draft.terms == u"credit"))
        terms = *draft.terms;

    lines.clear();
    for (const DraftLine &drafted : draft.lines) {
        PLine line = newLine();
        if (drafted.productId) {
            // A product id that the given rows do not hold leaves the line without a product, and
            // it is then handled like a new product below.
            const QString wanted = QString::number(*drafted.productId);
            const auto found = std::find_if(productRows.cbegin(), productRows.cend(), [&wanted](const Json &row) {
                return RecordId::textOf(JsonRead::member(row, "id")) == wanted;
            });
            if (found != productRows.cend())
                line.product = *found;
        }
        line.description = drafted.description;
        line.hint = drafted.hint;
        if (line.product) {
            const QStringList units = invoice_form::unitsOf(*line.product);
            // A unit the product does not list is replaced by its base unit, so the line never
            // starts with a unit foreign to its product.
            line.unit = units.contains(drafted.unit) ? drafted.unit : JsonRead::shown(*line.product, "base_unit_code");
        } else if (allowNewProducts) {
            // Without the right to create products the name is dropped; validLines() then skips
            // the line until the user picks a product or enters a name.
            line.newName = drafted.newProductName;
        }
        line.qty = drafted.qty;
        line.price = drafted.unitPrice;
        lines.append(std::move(line));
    }
    if (lines.isEmpty())
        addLine();
    attachOnce(draftFiles);
    rawExtraction = draft.rawJson;
}

void InvoiceFormState::attachOnce(const QStringList &paths)
{
    for (const QString &path : paths) {
        // Checked against the growing list, so a path repeated within the given paths is also
        // added once.
        if (!files.contains(path))
            files.append(path);
    }
}

void InvoiceFormState::refuse(const ApiException &failure)
{
    // Both the field errors and the line are replaced, so nothing from an earlier refusal remains.
    fieldErrors = failure.fieldErrors();
    error.reset();
    if (fieldErrors.isEmpty()) {
        error = failure.message();
        return;
    }
    const bool placed = std::any_of(fieldErrors.cbegin(), fieldErrors.cend(), [](const FieldError &entry) {
        return invoice_form::placedKeys.contains(entry.field);
    });
    // A refusal always says something: a message that no field can show goes on the line.
    if (!placed)
        error = fieldErrors.first().message;
}

QString InvoiceFormState::fieldError(QStringView key) const
{
    // Keys outside placedKeys give an empty text even when the server sent an error for them;
    // refuse() is what brings such a message to the error line.
    if (!invoice_form::placedKeys.contains(key))
        return {};
    for (const FieldError &entry : fieldErrors) {
        if (entry.field == key)
            return entry.message;
    }
    return {};
}

} // namespace purchasing
