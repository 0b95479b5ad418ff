#pragma once

#include <QList>
#include <QWidget>

#include "models/json.h"
#include "widgets/tables/list_frame.h"

class AppServices;

class StatTile;
class ZvTable;

namespace inventory {

// The company's inventory at a glance: six key figures and three tables, all
// read from the answer's "summary", the latest movements last. Read-only;
// later answers update the figures and the tables in place.
class InventoryOverviewPage : public ListFrame {
    Q_OBJECT
public:
    explicit InventoryOverviewPage(AppServices &services, QWidget *parent = nullptr);

    // Null before the first answer.
    const QList<StatTile *> &tiles() const { return m_tiles; }
    ZvTable *lowStockTable() const { return m_lowStock; }
    ZvTable *topCustodyTable() const { return m_topCustody; }
    ZvTable *recentTable() const { return table(); }

private:
    QWidget *makeFigures();
    void showSummary(const Json &data);

    QList<StatTile *> m_tiles;
    ZvTable *m_lowStock = nullptr;
    ZvTable *m_topCustody = nullptr;
};

} // namespace inventory
