// Arbitrary bytes through parsing, every reader, the paged envelope, the invoice
// draft and the dashboard figures. Nothing may crash or trip a sanitizer; the
// draft may only fail with its own error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <QDateTime>
#include <QString>

#include "models/admin.h"
#include "models/dashboard_data.h"
#include "models/invoice_draft.h"
#include "models/iso_date.h"
#include "models/json_parse.h"
#include "models/json_read.h"
#include "models/paged.h"

namespace {

// Results are thrown away on purpose: a call passes by returning. The value may be of any JSON
// type, so the readers also have to cope with arrays, numbers and null.
void readMembers(const Json &value)
{
    // Every member of an object, and a key that is never there.
    std::vector<std::string> keys{"missing", "title", "data"};
    // Without an object there are no names to collect, and the readers run with the three fixed
    // keys alone.
    if (value.is_object())
        for (const auto &[key, member] : value.items()) keys.push_back(key);
    for (const std::string &key : keys) {
        (void)JsonRead::str(value, key, QStringLiteral("-"));
        (void)JsonRead::flag(value, key);
        (void)JsonRead::rows(value, key);
        (void)JsonRead::obj(value, key);
        (void)JsonRead::number(value, key);
    }
    (void)JsonTranslated::tr(value, QStringLiteral("-"));
}

// Feeds one value to the dashboard calculations, first as JSON, then as the number and the text
// read from it.
void figures(const Json &value)
{
    const MonthlyPurchases purchases = MonthlyPurchases::fromJson(value);
    (void)purchases.totalCash();
    (void)purchases.totalCredit();
    (void)purchases.isEmpty();
    (void)purchases.axisStep();
    (void)purchases.axisMax();
    (void)dashboard_data::agingBuckets(value);
    // The one number supplies a whole set of amounts: its negative, multiples and fractions reach
    // the figures without further input.
    const double number = dashboard_data::_num(value);
    (void)dashboard_data::compactNumber(number);
    (void)dashboard_data::repUsage(number, number / 3);
    (void)dashboard_data::attentionItems(number, -number, number / 7, number * 3);
    const QString text = JsonRead::text(value);
    (void)dashboard_data::arabicMonth(text);
    (void)JsonRead::parseDecimal(text);
    // A fixed clock makes a run repeatable, since the same bytes then take the same path.
    const QDateTime now(QDate(2024, 3, 31), QTime(1, 30));
    (void)dashboard_data::daysLeft(text, now);
    if (const auto date = iso_date::parse(text)) {
        (void)dashboard_data::arabicLongDate(*date);
        (void)dashboard_data::greetingFor(*date);
    }
}

// Reads a value and then its children. From a budget of 3 the root and three levels below it are
// read.
void visit(const Json &value, int budget)
{
    readMembers(value);
    figures(value);
    (void)Paged::from(value);
    (void)Paged::from(Json(value));
    (void)Admin::fromJson(value).can(QStringLiteral("View-catalog"));
    // Both permissions are tried. Only InvoiceDraftError is caught, so another exception leaves
    // the function and ends the run.
    for (const bool canCreate : {false, true}) {
        try {
            (void)InvoiceDraft::fromRead(value, canCreate);
        } catch (const InvoiceDraftError &) {
        }
    }
    // Tested after the reading, so a value reached with budget 0 is still read but not entered.
    if (budget <= 0 || !value.is_structured()) return;
    for (const Json &child : value) visit(child, budget - 1);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The buffer has no terminator, so the length travels with it and zero bytes inside stay part
    // of the input.
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // Text that is not JSON still goes through the text readers.
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    (void)JsonRead::parseDecimal(text);
    (void)dashboard_data::arabicMonth(text);
    (void)iso_date::parse(text);
    (void)dashboard_data::daysLeft(text, QDateTime(QDate(2024, 10, 27), QTime(2, 30)));

    const auto parsed = json_parse::parse(bytes);
    if (!parsed) return 0;
    visit(*parsed, 3);
    (void)parsed->dump();
    return 0;
}
