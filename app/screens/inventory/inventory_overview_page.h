#pragma once

#include <QList>
#include <QWidget>

#include "models/json.h"

class ApiView;
class StatTile;
class ZvTable;

namespace inventory {

// The company's inventory at a glance: six key figures and three tables, all
// read from the answer's "summary". Read-only; later answers update the
// figures and the tables in place.
// Hand-built: a section page of figures and several tables updated in place;
// DetailPage is a pushed page that rebuilds its parts on every new answer.
class InventoryOverviewPage : public QWidget {
    Q_OBJECT
public:
    explicit InventoryOverviewPage(QWidget *parent = nullptr);

    ApiView *view() const { return m_view; }
    // Null before the first answer.
    const QList<StatTile *> &tiles() const { return m_tiles; }
    ZvTable *lowStockTable() const { return m_lowStock; }
    ZvTable *topCustodyTable() const { return m_topCustody; }
    ZvTable *recentTable() const { return m_recent; }

private:
    QWidget *build(const Json &data);
    void update(const Json &data);

    ApiView *m_view;
    QList<StatTile *> m_tiles;
    ZvTable *m_lowStock = nullptr;
    ZvTable *m_topCustody = nullptr;
    ZvTable *m_recent = nullptr;
};

} // namespace inventory
