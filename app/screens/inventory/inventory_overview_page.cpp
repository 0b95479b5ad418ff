#include "screens/inventory/inventory_overview_page.h"

#include "models/json_read.h"
#include "screens/inventory/document_pages.h"
#include "theme/ds/zv.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/frames/layouts.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace {

struct Figure {
    const char16_t *label;
    const char *key;
    const char16_t *icon;
    QColor color;
};

const QList<Figure> &figures()
{
    static const QList<Figure> list = {
        {u"الأصناف", "products", u"inventory_2", ZV::primary},
        {u"تحت الحد الأدنى", "low_stock_count", u"warning", ZV::warning},
        {u"طلبيات بانتظار التجهيز", "orders_waiting", u"pending_actions", ZV::warning},
        {u"طلبيات جاهزة", "orders_ready", u"task_alt", ZV::success},
        {u"المناديب", "representatives", u"groups", ZV::primary},
        {u"كمية العهد", "custody_qty", u"work", ZV::primary},
    };
    return list;
}

ZvColumn strong(QString label, const char *key, int flex, std::optional<QColor> color = std::nullopt,
                bool quantity = false)
{
    return {.label = std::move(label),
            .cell = [key, color, quantity](const Json &row) -> QWidget * {
                const QString text = quantity ? widgets::qty(row.value(key, Json())) : JsonRead::shown(row, key);
                return widgets::cellText(text, {.color = color, .strong = true});
            },
            .flex = flex,
            .numeric = quantity};
}

ZvColumn plain(QString label, std::function<QString(const Json &)> text, int flex, bool numeric = false)
{
    return {.label = std::move(label), .flex = flex, .numeric = numeric, .text = std::move(text)};
}


ZvTable *summaryTable(QList<ZvColumn> columns, QString emptyText)
{
    ZvTable::Spec spec;
    spec.columns = std::move(columns);
    spec.emptyText = std::move(emptyText);
    return new ZvTable(std::move(spec));
}

Json summaryOf(const Json &data)
{
    return JsonRead::obj(data, "summary");
}

} // namespace

InventoryOverviewPage::InventoryOverviewPage(AppServices &services, QWidget *parent)
    : ListFrame(services,
          {.title = u"نظرة عامة"_s,
           .path = u"/admin/inventory"_s,
           .rows = [](const Json &data) { return Paged{.rows = JsonRead::rows(summaryOf(data), "recent")}; },
           .columns = {strong(u"الرقم"_s, "number", 3),
                       plain(u"النوع"_s, [](const Json &row) { return JsonRead::shown(row, "type"); }, 1),
                       plain(u"المندوب"_s,
                             [](const Json &row) {
                                 const QString name = JsonRead::shown(row, "representative");
                                 return name.isEmpty() ? u"—"_s : name;
                             },
                             2),
                       document_pages::statusColumn(Tone::positive, Tone::pending),
                       plain(u"التاريخ"_s, [](const Json &row) { return JsonRead::shown(row, "created_at"); }, 1)},
           .tableTitle = u"آخر الحركات"_s,
           .above = [this] { return makeFigures(); },
           .onAnswer = [this](const Json &data, ListFrame &) { showSummary(data); }},
          parent)
{
    setObjectName(u"inventoryOverviewPage"_s);
}

QWidget *InventoryOverviewPage::makeFigures()
{
    auto *tiles = new QWidget;
    auto *flow = new FlowLayout(tiles, 16, 16);
    flow->setContentsMargins(0, 0, 0, 0);
    m_tiles.clear();
    for (const Figure &figure : figures()) {
        auto *tile = new StatTile(QString::fromUtf16(figure.label), QString(), QString::fromUtf16(figure.icon),
                                  figure.color);
        tile->setFixedWidth(250);
        flow->addWidget(tile);
        m_tiles << tile;
    }
    m_lowStock = summaryTable(
        {strong(u"الصنف"_s, "name", 3), plain(u"الكود"_s, [](const Json &row) { return JsonRead::shown(row, "code"); }, 1),
         strong(u"المتاح"_s, "available", 1, ZV::error, true),
         plain(u"الحد الأدنى"_s, [](const Json &row) { return widgets::qty(row.value("min", Json())); }, 1, true)},
        u"لا توجد أصناف تحت الحد الأدنى"_s);
    m_topCustody = summaryTable(
        {strong(u"المندوب"_s, "name", 3),
         plain(u"الكمية"_s, [](const Json &row) { return widgets::qty(row.value("qty", Json())); }, 1, true)},
        ZvTable::defaultEmptyText());
    return layouts::column({tiles, layouts::titled(u"أصناف تحت الحد الأدنى"_s, m_lowStock),
                            layouts::titled(u"أكثر المناديب عهدة"_s, m_topCustody)},
                           16);
}

void InventoryOverviewPage::showSummary(const Json &data)
{
    const Json summary = summaryOf(data);
    for (qsizetype index = 0; index < m_tiles.size(); ++index)
        m_tiles[index]->setValue(widgets::qty(JsonRead::number(summary, figures()[index].key)));
    m_lowStock->setRows(JsonRead::rows(summary, "low_stock"));
    m_topCustody->setRows(JsonRead::rows(summary, "top_custody"));
}

} // namespace inventory
