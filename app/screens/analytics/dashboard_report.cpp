/*
 * Builds the subscriber's dashboard page: a ReportPage fetches the main JSON, and its builder
 * passes that answer to dashboard_report::items, which returns the cards in display order. Groups
 * of figures are described by small tables of label, key, icon and colour, and turned into tiles
 * by one loop. The two chart cards fetch for themselves below the same base path, with pickers for
 * month and year. One flag in the main JSON decides whether profits and purchases or warehouse
 * receipts are shown.
 */
#include "screens/analytics/dashboard_report.h"

#include <cmath>

#include "models/dashboard_data.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "screens/analytics/kit/bars_chart.h"
#include "screens/analytics/kit/chart_series.h"
#include "screens/analytics/kit/kit.h"
#include "screens/analytics/kit/lines_chart.h"
#include "screens/analytics/kit/picker_chart_section.h"
#include "screens/analytics/kit/report_page.h"
#include "screens/analytics/kit/section_card.h"
#include "screens/analytics/kit/stat_wrap.h"
#include "services/query_string.h"
#include "theme/ds/zv.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/frames/sub_page.h"
#include "widgets/tables/columns.h"
#include "widgets/forms/record_save.h"

using namespace Qt::StringLiterals;

namespace analytics {

namespace {

constexpr double tileWidth = 230;
constexpr int maxWeeks = 5;

// One line of a tile table. The pointers refer to string literals, which live as long as the
// program, so nothing is copied or freed. Money is the default kind; counts and quantities have to
// say false, or they would be formatted as amounts.
struct Tile {
    const char16_t *label;
    const char *key;
    const char16_t *icon;
    QColor color;
    bool money = true;
};

QString amountText(const Json &value, bool money)
{
    return text_format::ltr(money ? text_format::money(value) : text_format::qty(value));
}

// Makes one tile per table line, in table order, looking each key up in `from`. Callers choose the
// object, so the same loop serves the main JSON and the nested receipts.
QList<QWidget *> tiles(const Json &from, const QList<Tile> &table)
{
    QList<QWidget *> made;
    for (const Tile &tile : table) {
        const Json &value = JsonRead::at(from, QString::fromLatin1(tile.key));
        made << new StatTile(QString::fromUtf16(tile.label), amountText(value, tile.money),
                             QString::fromUtf16(tile.icon), tile.color);
    }
    return made;
}

// The parameter `tiles` hides the function of that name in here, so the function can't be called
// from this body.
QWidget *section(const QString &title, QList<QWidget *> tiles)
{
    return new SectionCard(title, new StatWrap(std::move(tiles), tileWidth));
}

QWidget *profits(const Json &json)
{
    // Static, so the table is built on the first call and reused. It holds keys and labels alone,
    // never values from an answer.
    static const QList<std::pair<const char16_t *, const char *>> rows = {
        {u"الربح المتوقع بالضريبة", "totalProfit"},
        {u"الربح المتوقع بدون الضريبة", "totalProfitWOTax"},
        {u"الربح الحقيقي بالضريبة", "realTotalProfit"},
        {u"الربح الحقيقي بدون الضريبة", "realTotalProfitWOTax"},
    };
    QList<QWidget *> made;
    for (const auto &[label, key] : rows)
        made << dashboard_report::profitTile(QString::fromUtf16(label), JsonRead::at(json, QString::fromLatin1(key)));
    return section(u"الأرباح"_s, made);
}

// The answer's "monthlySales" values are placed against the month names by position, so the first
// value belongs to the first month.
QWidget *yearlySales(PanelData &data, const QString &base, const QDate &today)
{
    PickerChartSection::Config config;
    config.title = u"نمو المبيعات السنوي"_s;
    config.path = base + u"/yearly-sales"_s;
    config.pickers = {{.kind = PickerKind::year, .key = u"yearly-year"_s}};
    config.query = [](const PickerChartSection::Picks &picks) {
        // The lookup key has to equal the picker's key above; the server sees the plain name, for
        // example year=2024.
        return Query{{u"year"_s, QString::number(picks.value(u"yearly-year"_s))}};
    };
    config.builder = [](const Json &answer) -> QWidget * {
        const QList<ChartSeries> series = {
            {.name = u"صافي المبيعات"_s, .color = ZV::primary, .values = kit::numbers(JsonRead::at(answer, u"monthlySales"_s))}};
        return new LinesChart(dashboard_data::monthNames(), series);
    };
    auto *card = new PickerChartSection(data, std::move(config), today);
    // The cards are built anew whenever items runs, so the key is a fixed text that identifies
    // this one across builds. The monthly card has a different key.
    ReportPage::setSlotKey(card, u"yearly"_s);
    return card;
}

QWidget *monthlyFinancial(PanelData &data, const QString &base, const QDate &today)
{
    PickerChartSection::Config config;
    config.title = u"التحليل المالي الشهري"_s;
    config.path = base + u"/monthly-financial"_s;
    config.pickers = {{.kind = PickerKind::month, .key = u"monthly-month"_s},
                      {.kind = PickerKind::year, .key = u"monthly-year"_s}};
    config.query = [](const PickerChartSection::Picks &picks) {
        // Both picks go out together: March 2024 becomes month=3 and year=2024. The picker keys
        // carry a "monthly-" prefix that the parameters don't have.
        return Query{{u"month"_s, QString::number(picks.value(u"monthly-month"_s))},
                     {u"year"_s, QString::number(picks.value(u"monthly-year"_s))}};
    };
    config.builder = [](const Json &answer) -> QWidget * {
        const QList<double> sales = kit::numbers(JsonRead::at(answer, u"totalSales"_s));
        const QList<double> paid = kit::numbers(JsonRead::at(answer, u"totalPaid"_s));
        const QList<double> debt = kit::numbers(JsonRead::at(answer, u"totalDebt"_s));
        const QList<ChartSeries> series = {
            {.name = u"المبيعات"_s, .color = ZV::primary, .values = sales},
            {.name = u"المدفوع"_s, .color = ZV::success, .values = paid},
            {.name = u"المستحق"_s, .color = ZV::error, .values = debt},
        };
        // The labels are derived from the same three lists that are drawn. With 5 sales values and
        // 4 paid ones there are five labels, and BarsChart fills the missing paid bar with 0.
        return new BarsChart(dashboard_report::weekLabels({sales, paid, debt}), series);
    };
    auto *card = new PickerChartSection(data, std::move(config), today);
    ReportPage::setSlotKey(card, u"monthly"_s);
    return card;
}

} // namespace

namespace dashboard_report {

// The number test guards the conversion, and the finite test replaces an infinity or NaN with 0,
// which would otherwise reach the money text and the sign test in profitTile.
double profitValue(const Json &raw)
{
    const Json number = JsonRead::numberOf(raw);
    const double value = number.is_number() ? number.get<double>() : 0;
    return std::isfinite(value) ? value : 0;
}

StatTile *profitTile(const QString &label, const Json &raw)
{
    const double value = profitValue(raw);
    // Judged on the cleaned value, so a profit that can't be read shows as 0 with the rising icon
    // and the success colour.
    const bool rising = value >= 0;
    return new StatTile(label, text_format::ltr(text_format::money(Json(value))),
                        rising ? u"trending_up"_s : u"trending_down"_s, rising ? ZV::success : ZV::error);
}

// Starts from four weeks and goes up to five at most. Sizes 5, 4 and 4 give five labels; 2, 2 and
// 2 still give four, so a month with few values keeps its full width; a size of 7 gives five, and
// the chart drops the rest.
QStringList weekLabels(const QList<QList<double>> &series)
{
    int weeks = 4;
    for (const QList<double> &values : series) {
        if (values.size() >= maxWeeks)
            weeks = maxWeeks;
    }
    QStringList labels;
    for (int week = 1; week <= weeks; ++week)
        labels << u"الأسبوع "_s + QString::number(week);
    return labels;
}

QList<QWidget *> items(PanelData &data, const QString &base, const Json &json, const QDate &today)
{
    // Only the JSON value true: 1 or "true" is an ordinary representative.
    const Json &flag = JsonRead::at(json, u"isCompanyRep"_s);
    const bool companyRep = flag.is_boolean() && flag.get<bool>();

    QList<QWidget *> made;
    // Profits stand first when shown; for a company representative the charts open the page
    // instead.
    if (!companyRep)
        made << profits(json);
    made << yearlySales(data, base, today) << monthlyFinancial(data, base, today);

    // These four figures are common to both variants, and the branch below appends four more to
    // the same card.
    QList<QWidget *> details = tiles(json, {
        {u"إجمالي المبيعات", "salesTotal", u"point_of_sale", ZV::primary},
        {u"المرتجعات", "returnsTotal", u"assignment_return", ZV::warning},
        {u"المدفوع من المبيعات", "salesPaid", u"payments", ZV::success},
        {u"المستحق من العملاء", "salesDebt", u"account_balance_wallet", ZV::error},
    });
    if (companyRep) {
        // An absent receipts map, or one of another kind, reads as empty.
        const Json receipts = JsonRead::obj(json, "receipts");
        // Looked up in the receipts object, not in the main JSON, and marked as not money because
        // they are quantities and document counts.
        details << tiles(receipts, {
            {u"المستلم من المخازن", "received_qty", u"move_to_inbox", ZV::primary, false},
            {u"المرتجع للمخازن", "returned_qty", u"undo", ZV::warning, false},
            {u"وثائق الاستلام", "received_docs", u"description", ZV::primary, false},
            {u"وثائق المرتجع", "returned_docs", u"description", ZV::warning, false},
        });
    } else {
        details << tiles(json, {
            {u"اجمالى المصاريف", "expensesTotal", u"shopping_cart", ZV::primary},
            {u"مرتجعات المشتريات", "purchaseReturnsTotal", u"assignment_return", ZV::warning},
            {u"المدفوع للموردين", "expensesPaid", u"payments", ZV::success},
            {u"المستحق للموردين", "expensesDebt", u"account_balance_wallet", ZV::error},
        });
    }
    made << section(u"تفاصيل الأرباح والخسائر"_s, details);
    made << section(u"المخزون من المنتجات"_s,
                    tiles(json, {
                        {u"إجمالي المنتجات", "productCount", u"inventory_2", ZV::primary, false},
                        {u"منتجات منخفضة المخزون", "lowStockProducts", u"warning", ZV::warning, false},
                    }));
    made << section(u"دفتر النقدية"_s, tiles(json, {
                                           {u"الإيرادات النقدية", "cashIncome", u"south_west", ZV::success},
                                           {u"المصروفات النقدية", "cashExpense", u"north_east", ZV::error},
                                       }));
    return made;
}

} // namespace dashboard_report

// The base class is initialised before the members, so the title still reads `name` intact; it is
// moved into m_name afterwards.
AnalyticsDashboardPage::AnalyticsDashboardPage(PanelData &data, qint64 subscriptionId, QString name, QWidget *parent)
    : SubPage({.title = QString::fromUtf16(titlePrefix) + name}, parent)
    , m_subscriptionId(subscriptionId)
    , m_name(std::move(name))
{
    setObjectName(u"analyticsDashboardPage"_s);
    // Called in the body because base() reads m_subscriptionId, which is set by then.
    const QString path = base();
    // The builder keeps `data` by reference, so that object must outlive the page, and the path by
    // value. It passes no date, so the default of items is evaluated on each build and the pickers
    // are given the current day of that moment.
    m_report = new ReportPage(data, QString::fromUtf16(reportTitle), path,
                              [&data, path](QWidget *, const Json &json, const ReportQuery &) {
                                  return dashboard_report::items(data, path, json);
                              });
    setBody(m_report);
}

QString AnalyticsDashboardPage::base() const
{
    return records::recordPath(u"/admin/subscriptions"_s, m_subscriptionId, u"/analytics"_s);
}

} // namespace analytics
