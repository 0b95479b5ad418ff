#include "screens/inventory/inventory_overview_page.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "screens/inventory/document_pages.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/controls/status_chip.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/tables/columns.h"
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
                const QString text = quantity ? widgets::qty(row.value(key, Json())) : JsonRead::str(row, key);
                return widgets::cellText(text, {.color = color, .strong = true});
            },
            .flex = flex,
            .numeric = quantity};
}

ZvColumn plain(QString label, std::function<QString(const Json &)> text, int flex, bool numeric = false)
{
    return {.label = std::move(label), .flex = flex, .numeric = numeric, .text = std::move(text)};
}


ZvTable *table(QList<ZvColumn> columns, QString emptyText)
{
    ZvTable::Spec spec;
    spec.columns = std::move(columns);
    spec.emptyText = std::move(emptyText);
    return new ZvTable(std::move(spec));
}

QWidget *section(const QString &title, ZvTable *table)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new ElidedLabel(title, ZV::titleLg(), 1));
    column->addWidget(table);
    return box;
}

Json summaryOf(const Json &data)
{
    return JsonRead::obj(data, "summary");
}

} // namespace

InventoryOverviewPage::InventoryOverviewPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"inventoryOverviewPage"_s);
    m_view = new ApiView({.path = u"/admin/inventory"_s,
                          .build = [this](const Json &data, ApiView &) { return build(data); },
                          .update = [this](QWidget *, const Json &data) { update(data); }});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

QWidget *InventoryOverviewPage::build(const Json &data)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QToolButton *refresh = buttons::icon(u"refresh"_s, u"تحديث"_s);
    connect(refresh, &QToolButton::clicked, this, [this] { m_view->reload(); });
    column->addWidget(new PageHeader(u"نظرة عامة"_s, {}, {refresh}));

    auto *body = new ScrollBody;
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
    body->add(tiles);

    m_lowStock = table({strong(u"الصنف"_s, "name", 3),
                        plain(u"الكود"_s, [](const Json &row) { return JsonRead::str(row, "code"); }, 1),
                        strong(u"المتاح"_s, "available", 1, ZV::error, true),
                        plain(u"الحد الأدنى"_s, [](const Json &row) { return widgets::qty(row.value("min", Json())); }, 1,
                              true)},
                       u"لا توجد أصناف تحت الحد الأدنى"_s);
    body->add(section(u"أصناف تحت الحد الأدنى"_s, m_lowStock));
    m_topCustody = table({strong(u"المندوب"_s, "name", 3),
                          plain(u"الكمية"_s, [](const Json &row) { return widgets::qty(row.value("qty", Json())); }, 1,
                                true)},
                         ZvTable::defaultEmptyText());
    body->add(section(u"أكثر المناديب عهدة"_s, m_topCustody));
    m_recent = table(
        {strong(u"الرقم"_s, "number", 3), plain(u"النوع"_s, [](const Json &row) { return JsonRead::str(row, "type"); }, 1),
         plain(u"المندوب"_s,
               [](const Json &row) {
                   const QString name = JsonRead::str(row, "representative");
                   return name.isEmpty() ? u"—"_s : name;
               },
               2),
         {.label = u"الحالة"_s,
          .cell = [](const Json &row) -> QWidget * {
              const QString status = JsonRead::str(row, "status");
              return new StatusChip(document_pages::statusLabel(status),
                                    status == u"posted"_s ? Tone::positive : Tone::pending);
          },
          .flex = 1,
          .minWidth = column::chipsWidth(document_pages::statusChips())},
         plain(u"التاريخ"_s, [](const Json &row) { return JsonRead::str(row, "created_at"); }, 1)},
        ZvTable::defaultEmptyText());
    body->add(section(u"آخر الحركات"_s, m_recent));
    column->addWidget(body, 1);
    update(data);
    return content;
}

void InventoryOverviewPage::update(const Json &data)
{
    const Json summary = summaryOf(data);
    for (qsizetype index = 0; index < m_tiles.size(); ++index)
        m_tiles[index]->setValue(widgets::qty(JsonRead::number(summary, figures()[index].key)));
    m_lowStock->setRows(JsonRead::rows(summary, "low_stock"));
    m_topCustody->setRows(JsonRead::rows(summary, "top_custody"));
    m_recent->setRows(JsonRead::rows(summary, "recent"));
}

} // namespace inventory
