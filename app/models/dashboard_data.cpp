/*
 * Turns the server's figures into chart points, aging buckets and attention items, and writes
 * amounts, dates and greetings in Arabic. Amounts taken from JSON pass through _num before they
 * are stored, so sums and comparisons start from finite values. The chart axis is built in layers:
 * _top finds the highest month, axisStep derives a round step from it, and axisMax combines both.
 * The only lasting data are the constant month and weekday tables, which the date functions index
 * from 0.
 */
#include "models/dashboard_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "models/iso_date.h"
#include "models/json_member.h"
#include "models/json_read.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QStringList &names()
{
    static const QStringList months = {
        u"يناير"_s, u"فبراير"_s, u"مارس"_s, u"أبريل"_s, u"مايو"_s, u"يونيو"_s,
        u"يوليو"_s, u"أغسطس"_s, u"سبتمبر"_s, u"أكتوبر"_s, u"نوفمبر"_s, u"ديسمبر"_s,
    };
    return months;
}

// Monday comes first because QDate::dayOfWeek() counts from 1 for Monday to 7 for Sunday.
const QString weekdayNames[7] = {
    u"الاثنين"_s, u"الثلاثاء"_s, u"الأربعاء"_s, u"الخميس"_s, u"الجمعة"_s, u"السبت"_s, u"الأحد"_s,
};

// A finite, non-negative value as its shortest decimal digits, scaled down by
// 10^shift, then written: whole values as integer digits, others rounded on the
// decimal digits themselves (not on the binary value) to one decimal, halves up.
QString decimalForm(double magnitude, int shift)
{
    if (magnitude == 0) return u"0"_s;
    char buffer[64];
    // The shortest digits that read back as the same double: 1250 gives "1.25e+03", so digits
    // becomes "125" and, with shift 3, point is 3 + 1 - 3 = 1, that is 0.125 x 10^1 = 1.25.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string text(buffer, written.ptr);
    const auto e = text.find('e');
    std::string digits = text.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    // value = 0.<digits> x 10^point
    const long point = std::stol(text.substr(e + 1)) + 1 - shift;
    const long count = long(digits.size());

    // No digit falls after the decimal point, so the value is whole and only lacks its zeros:
    // 20000 with shift 3 has digits "2" and point 2, giving "20".
    if (count <= point) return QString::fromStdString(digits + std::string(std::size_t(point - count), '0'));

    std::string whole = point > 0 ? digits.substr(0, std::size_t(point)) : "0";
    // Never empty here, since count is above point. A negative point needs its leading zeros back:
    // 0.05 has digits "5" and point -1, so the fraction is "05".
    const std::string fraction = point >= 0 ? digits.substr(std::size_t(point))
                                            : std::string(std::size_t(-point), '0') + digits;
    std::string rounded = whole + fraction[0];
    // The second decimal alone decides a half-up rounding. For 1.25, rounded is "12" and the next
    // digit is 5, so it becomes "13" and is written "1.3".
    if (fraction.size() > 1 && fraction[1] >= '5') {
        auto at = rounded.rbegin();
        // Carries over trailing nines: 9.96 starts as "99", turns to "00", and the inserted 1
        // makes "100", written "10.0".
        for (; at != rounded.rend() && *at == '9'; ++at) *at = '0';
        if (at == rounded.rend()) rounded.insert(rounded.begin(), '1');
        else ++*at;
    }
    const char decimal = rounded.back();
    rounded.pop_back();
    return QString::fromStdString(rounded) + u'.' + QChar::fromLatin1(decimal);
}

}

double dashboard_data::_num(const Json &value)
{
    const double number = JsonRead::numberOf(value).get<double>();
    // One NaN or infinity let through would spread into every total and into the axis.
    return std::isfinite(number) ? number : 0;
}

// Each object adds its own point: repeated months are not merged, and a month absent from the list
// leaves no gap.
MonthlyPurchases MonthlyPurchases::fromJson(const Json &value)
{
    MonthlyPurchases purchases;
    if (!value.is_array()) return purchases;
    for (const Json &item : value) {
        if (!item.is_object()) continue;
        purchases.points.append({
            .label = dashboard_data::arabicMonth(JsonRead::str(item, "month")),
            .cash = dashboard_data::_num(JsonRead::member(item, "cash")),
            .credit = dashboard_data::_num(JsonRead::member(item, "credit")),
        });
    }
    return purchases;
}

double MonthlyPurchases::totalCash() const
{
    double sum = 0;
    for (const MonthPoint &point : points) sum += point.cash;
    return sum;
}

double MonthlyPurchases::totalCredit() const
{
    double sum = 0;
    for (const MonthPoint &point : points) sum += point.credit;
    return sum;
}

// Also true without any points. The test is on each month's sum, the same figure _top measures.
bool MonthlyPurchases::isEmpty() const
{
    return std::all_of(points.begin(), points.end(),
                       [](const MonthPoint &point) { return point.cash + point.credit == 0; });
}

double MonthlyPurchases::_top() const
{
    double top = 0;
    for (const MonthPoint &point : points) top = std::max(top, point.cash + point.credit);
    // Two huge amounts may add up past the largest double; the axis loops below
    // would never end on an infinite top.
    return std::min(top, std::numeric_limits<double>::max());
}

// A quarter of the top rounded up to 1, 2, 2.5, 5 or 10 times a power of ten, so about four steps
// at most cover the chart. For a top of 900 the quarter is 225 and the step 250; axisMax then
// gives ceil(3.6) x 250 = 1000.
double MonthlyPurchases::axisStep() const
{
    const double top = _top();
    if (top == 0) return 1;
    const double t = top / 4;
    // A subnormal top divides to 0, where every step candidate would be 0.
    if (t == 0) return top;
    // Ends as the power of ten at or just below t: the first loop climbs for large values (225
    // gives 100), the second descends for those below 1 (0.03 gives 0.01).
    double b = 1;
    while (b * 10 <= t) b *= 10;
    while (t < b) b /= 10;
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (b * factor >= t) return b * factor;
    }
    // Reached when t lies above five times b: 700 with b = 100 gives 1000.
    return b * 10;
}

double MonthlyPurchases::axisMax() const
{
    const double top = _top();
    if (top == 0) return 1;
    const double step = axisStep();
    // Rounding up can pass the largest double: a top at that limit has step 5e307, and four of
    // those overflow to infinity without the cap.
    return std::min(std::ceil(top / step) * step, std::numeric_limits<double>::max());
}

const QStringList &dashboard_data::monthNames()
{
    return names();
}

// For "2026-07" the second part, read as 7, picks the seventh name. The year part is not checked,
// and a full date such as "2026-07-01" has three parts and comes back unchanged.
QString dashboard_data::arabicMonth(const QString &text)
{
    const QStringList parts = text.split(u'-');
    if (parts.size() != 2) return text;
    const auto month = JsonRead::parseDecimal(parts[1]);
    if (!month || !month->is_number_integer()) return text;
    const auto index = month->get<qint64>();
    return index >= 1 && index <= 12 ? names()[index - 1] : text;
}

QList<AgingBucket> dashboard_data::agingBuckets(const Json &object)
{
    return {
        {u"غير مستحق"_s, _num(JsonRead::member(object, "current"))},
        {u"1-30 يوماً"_s, _num(JsonRead::member(object, "d1_30"))},
        {u"31-60 يوماً"_s, _num(JsonRead::member(object, "d31_60"))},
        {u"61-90 يوماً"_s, _num(JsonRead::member(object, "d61_90"))},
        {u"أكثر من 90"_s, _num(JsonRead::member(object, "d90_plus"))},
    };
}

// The order of the tests is the order of the list, most pressing first, and differs from the
// parameter order. All four arguments are doubles, so the compiler does not notice swapped ones.
// Zero, negative and NaN counts add no item.
QList<AttentionItem> dashboard_data::attentionItems(double lowStock, double ordersReady, double ordersWaiting,
                                                    double overdue)
{
    QList<AttentionItem> items;
    if (overdue > 0)
        items.append({u"overdue"_s, u"مستحقات متأخرة للموردين"_s, overdue, AttentionTone::critical, u"مدفوعات الموردين"_s});
    if (lowStock > 0)
        items.append({u"lowStock"_s, u"أصناف تحت الحد الأدنى"_s, lowStock, AttentionTone::pending, u"المنتجات"_s});
    if (ordersWaiting > 0)
        items.append({u"ordersWaiting"_s, u"طلبيات بانتظار التجهيز"_s, ordersWaiting, AttentionTone::pending,
                      u"طلبيات المناديب"_s});
    if (ordersReady > 0)
        items.append({u"ordersReady"_s, u"طلبيات جاهزة للاستلام"_s, ordersReady, AttentionTone::positive,
                      u"طلبيات المناديب"_s});
    return items;
}

QString dashboard_data::compactNumber(double x)
{
    // Infinity and NaN are written without an exponent, on which std::stol in decimalForm would
    // throw.
    if (!std::isfinite(x)) return u"0"_s;
    const QString sign = x < 0 ? u"-"_s : QString();
    const double a = std::fabs(x);
    if (a >= 1'000'000) return sign + decimalForm(a, 6) + u" مليون"_s;
    if (a >= 1'000) return sign + decimalForm(a, 3) + u" ألف"_s;
    return sign + decimalForm(a, 0);
}

QString dashboard_data::arabicLongDate(const QDateTime &date)
{
    const QDate day = date.date();
    // An invalid date has weekday and month 0, which would index both tables at -1.
    if (!day.isValid()) return {};
    return weekdayNames[day.dayOfWeek() - 1] + u' ' + QString::number(day.day()) + u' '
        + names()[day.month() - 1] + u' ' + QString::number(day.year());
}

QString dashboard_data::greetingFor(const QDateTime &time)
{
    return time.time().hour() >= 12 ? u"مساء الخير"_s : u"صباح الخير"_s;
}

std::optional<qint64> dashboard_data::daysLeft(const QString &text, const QDateTime &now)
{
    const auto parsed = iso_date::parse(text);
    if (!parsed || !now.isValid()) return std::nullopt;
    // A written zone means the date is meant in UTC; without one it is the
    // calendar date as written.
    const QDate target = parsed->timeSpec() == Qt::LocalTime ? parsed->date() : parsed->toUTC().date();
    // Positive before the date, 0 on it, negative after. "2026-03-10T23:00:00-02:00" counts as 11
    // March, its day in UTC.
    return now.toLocalTime().date().daysTo(target);
}

std::optional<double> dashboard_data::repUsage(double limit, double used)
{
    // Written as a negation so that a NaN limit also gives none, like a zero or negative one.
    if (!(limit > 0)) return std::nullopt;
    const double share = used / limit;
    // NaN is caught first because clamp would pass it through. Use of 150 against a limit of 100
    // gives 1, and negative use gives 0.
    return std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 1.0);
}
