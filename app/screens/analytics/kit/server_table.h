#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QWidget>

#include "models/json.h"
#include "screens/analytics/kit/report_page.h"
#include "widgets/tables/zv_column.h"

class Pager;
class ZvTable;

namespace analytics {

// A page of server rows under a report's filters: a ZvTable of the rows that
// Paged::from reads from `json` (a list, or the paginator envelope), and below
// it a pager only when there is more than one page, whose page buttons go to
// that page through the query (the filters stay). A value of any other shape
// is an empty table without pager.
//
// Rebuilt with every answer. The pager goes from the values applied when it is
// pressed (ReportQuery::live), also between an apply and its answer.
class ServerTable : public QWidget {
    Q_OBJECT
public:
    using RowAction = std::function<void(const Json &row)>;

    ServerTable(const Json &json, ReportQuery query, QList<ZvColumn> columns, QString emptyText,
                RowAction onRow = {}, QWidget *parent = nullptr);

    int currentPage() const { return m_currentPage; }
    int lastPage() const { return m_lastPage; }
    ZvTable *table() const { return m_table; }
    // Null when there is one page or none.
    Pager *pager() const { return m_pager; }

private:
    int m_currentPage = 1;
    int m_lastPage = 1;
    ReportQuery m_query;
    ZvTable *m_table;
    Pager *m_pager = nullptr;
};

} // namespace analytics
