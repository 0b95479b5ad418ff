/*
 * Fills the inventory's overview from the "summary" object of a single answer. ListFrame is given
 * the path, the columns of the recent movements and two callbacks: makeFigures() builds the tiles
 * and two smaller tables above the list, and showSummary() puts an answer's values into them. The
 * list's own rows come from the same object, under "recent". The order of figures() ties each tile
 * to its key, so tiles are built and filled by the same index.
 */
#include "screens/inventory/inventory_overview_page.h"

#include "models/json_read.h"
#include "models/text_format.h"
#include "screens/inventory/document_pages.h"
#include "theme/ds/zv.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/frames/layouts.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace {

// One tile: its look, and in key the name of its value inside "summary".
struct Figure {
    const char16_t *label;
    const char *key;
    const char16_t *icon;
    QColor color;
};

// Made once and shared by makeFigures() and showSummary(). A new figure needs only an entry here,
// as both go through the whole list.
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

// Makes a table with columns but no rows; showSummary() sets the rows with each answer, and
// emptyText stands in when there are none.
ZvTable *summaryTable(QList<ZvColumn> columns, QString emptyText)
{
    ZvTable::Spec spec;
    spec.columns = std::move(columns);
    spec.emptyText = std::move(emptyText);
    return new ZvTable(std::move(spec));
}

// The single place that names the "summary" key, used for the list's rows and for the figures, so
// that both read the same object.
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
           .columns = {column::strong(u"الرقم"_s, 3, [](const Json &row) { return JsonRead::shown(row, "number"); }),
                       column::computed(u"النوع"_s, 1, [](const Json &row) { return JsonRead::shown(row, "type"); }),
                       column::computed(u"المندوب"_s, 2,
                                        [](const Json &row) {
                                            const QString name = JsonRead::shown(row, "representative");
                                            // A movement without a representative shows a dash, so
                                            // the cell does not look as if it failed to load.
                                            return name.isEmpty() ? u"—"_s : name;
                                        }),
                       document_pages::statusColumn(Tone::positive, Tone::pending),
                       column::computed(u"التاريخ"_s, 1, [](const Json &row) { return JsonRead::shown(row, "created_at"); })},
           .tableTitle = u"آخر الحركات"_s,
           .above = [this] { return makeFigures(); },
           .onAnswer = [this](const Json &data, ListFrame &) { showSummary(data); }},
          parent)
{
    setObjectName(u"inventoryOverviewPage"_s);
}

// Makes the part above the list and keeps pointers to the tiles and tables that showSummary()
// fills. The tiles start with an empty value.
QWidget *InventoryOverviewPage::makeFigures()
{
    auto *tiles = new QWidget;
    auto *flow = new FlowLayout(tiles, 16, 16);
    flow->setContentsMargins(0, 0, 0, 0);
    // The tiles share the row's width, none narrower than 250.
    flow->setFillRows(true);
    // Emptied first so that a second run would not append to old pointers, which would break the
    // match between m_tiles and figures().
    m_tiles.clear();
    for (const Figure &figure : figures()) {
        auto *tile = new StatTile(QString::fromUtf16(figure.label), QString(), QString::fromUtf16(figure.icon),
                                  figure.color);
        tile->setMinimumWidth(250);
        flow->addWidget(tile);
        m_tiles << tile;
    }
    m_lowStock = summaryTable(
        {column::strong(u"الصنف"_s, 3, [](const Json &row) { return JsonRead::shown(row, "name"); }),
         column::computed(u"الكود"_s, 1, [](const Json &row) { return JsonRead::shown(row, "code"); }),
         column::strong(u"المتاح"_s, 1, [](const Json &row) { return text_format::qty(row.value("available", Json())); }, true,
                        ZV::error),
         column::computed(u"الحد الأدنى"_s, 1, [](const Json &row) { return text_format::qty(row.value("min", Json())); }, true)},
        u"لا توجد أصناف تحت الحد الأدنى"_s);
    m_topCustody = summaryTable(
        {column::strong(u"المندوب"_s, 3, [](const Json &row) { return JsonRead::shown(row, "name"); }),
         column::computed(u"الكمية"_s, 1, [](const Json &row) { return text_format::qty(row.value("qty", Json())); }, true)},
        ZvTable::defaultEmptyText());
    return layouts::column({tiles, layouts::titled(u"أصناف تحت الحد الأدنى"_s, m_lowStock),
                            layouts::titled(u"أكثر المناديب عهدة"_s, m_topCustody)},
                           16);
}

// Needs makeFigures() to have run, because m_lowStock and m_topCustody are null until then. Values
// are replaced in the existing widgets.
void InventoryOverviewPage::showSummary(const Json &data)
{
    const Json summary = summaryOf(data);
    // The tile and its key share an index: m_tiles[1] shows "low_stock_count", the second entry of
    // figures().
    for (qsizetype index = 0; index < m_tiles.size(); ++index)
        m_tiles[index]->setValue(text_format::qty(JsonRead::number(summary, figures()[index].key)));
    m_lowStock->setRows(JsonRead::rows(summary, "low_stock"));
    m_topCustody->setRows(JsonRead::rows(summary, "top_custody"));
}

} // namespace inventory
