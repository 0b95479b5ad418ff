/*
 * Shows one answer's rows in a table and, when there is more than one page, a pager under it. The
 * constructor does all the work: rows and page numbers come from one Paged value, and a page press
 * goes out through the stored query, not back into this widget.
 */
#include "screens/analytics/kit/server_table.h"

#include <QPointer>
#include <QVBoxLayout>

#include "models/paged.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/zv_table.h"

namespace analytics {

ServerTable::ServerTable(const Json &json, ReportQuery query, QList<ZvColumn> columns, QString emptyText,
                         RowAction onRow, QWidget *parent)
    : QWidget(parent)
    , m_query(std::move(query))
{
    Paged paged = Paged::from(json);
    m_currentPage = paged.currentPage;
    m_lastPage = paged.lastPage;
    setObjectName(QStringLiteral("server-table"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ZvTable::Spec spec;
    spec.columns = std::move(columns);
    spec.rows = std::move(paged.rows);
    spec.onRowTap = std::move(onRow);
    spec.emptyText = std::move(emptyText);
    m_table = new ZvTable(std::move(spec), this);
    layout->addWidget(m_table);
    if (m_lastPage > 1) {
        // The pager's callback checks a guarded pointer, so a press handled once this table is
        // destroyed leaves the query alone.
        QPointer<ServerTable> self(this);
        m_pager = new Pager(m_currentPage, m_lastPage, [self](int page) {
            if (self)
                self->m_query.goTo(page);
        }, this);
        layout->addWidget(m_pager);
    }
}

} // namespace analytics
