#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/json.h"
#include "models/paged.h"
#include "services/query_string.h"
#include "widgets/tables/row_hold.h"
#include "widgets/tables/zv_table.h"

class ApiView;
class AppServices;
class PageHeader;
class Pager;
class PanelData;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

// The frame of a list page over one server path: the heading (title, subtitle,
// search box, refresh button, the page's own buttons, then the create button), a scrolling body
// with an optional part above the table (a filter bar), the table of the
// answer's rows (under its own heading when given) and the pager. It loads
// through ApiView: a progress ring until the first answer, the error state with
// its retry button while nothing was loaded, the saved-copy strip over an
// answer from the device, the table's empty text when the answer has no rows.
// The heading and the body are made from the first answer; later answers
// replace the rows and the page numbers in place, so the search text and the
// scroll position stay.
//
// The frame keeps the request's parameters: the fixed query first, then the
// filters, "page" from page 2 on, then the search parameter when a search is set.
class ListFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t searchHint[] = u"بحث";
    static constexpr char16_t refreshLabel[] = u"تحديث";
    static constexpr int searchWidth = 260;

    // The heading's create button, last: shown to administrators with the
    // permission (empty: to everyone), it opens the page `page` builds.
    struct Create {
        QString label;
        QString name{};         // the button's object name
        QString permission{};
        std::function<QWidget *()> page;
    };

    struct Config {
        QString title;
        QString subtitle{};
        QString path;
        Query query{};                      // fixed parameters, sent first
        // The rows and page numbers of an answer; none: rowsOf(data, listKey).
        std::function<Paged(const Json &data)> rows{};
        QString listKey{};
        QList<ZvColumn> columns{};
        QString emptyText = ZvTableSpec::defaultEmptyText();
        QString tableTitle{};               // a heading over the table; empty: none
        std::function<void(const Json &row)> onRowTap{};   // none: rows are inert
        // The last word on the table's spec, when the table is made (after the
        // first answer: permissions are known by then).
        std::function<void(ZvTableSpec &spec)> table{};
        QString searchParam{};              // empty: no search box
        bool refresh = true;                // the refresh button
        // The heading's own buttons, after search and refresh; made with the heading.
        std::function<QList<QWidget *>()> actions{};
        // A part of the body above the table, 16 pixels over it (no room while
        // it is hidden); made with the body.
        std::function<QWidget *()> above{};
        // Every answer, after its rows went in (a subtitle from a total, say).
        std::function<void(const Json &data, ListFrame &frame)> onAnswer{};
        std::optional<Create> create{};   // none: no create button
    };

    // Loads from the services' gateway from now on; the create button follows
    // the permissions of the administrator signed in to them. `services` must
    // outlive the frame.
    ListFrame(AppServices &services, Config config, QWidget *parent = nullptr);

    AppServices &services() const { return m_services; }

    // The rows and page numbers of an answer (already unwrapped by ApiView):
    // the list under `listKey` when given, else the "data" list or paginator,
    // else the answer's first list.
    static Paged rowsOf(const Json &data, const QString &listKey);

    Query query() const;
    const Query &filters() const { return m_filters; }
    int page() const { return m_page; }
    QString searchText() const { return m_search; }

    // Each loads the list again (when the query changed): new filters and a new
    // search go back to page 1.
    void setFilters(const Query &filters);
    void setPage(int page);
    void setSearch(const QString &text);

    ApiView *view() const { return m_view; }
    // The parts made from the first answer; null before it.
    PageHeader *header() const { return m_header; }
    QLineEdit *searchBox() const { return m_searchBox; }
    QToolButton *refreshButton() const { return m_refresh; }
    // Null without the permission, or without a create button.
    QPushButton *createButton() const { return m_create; }
    QWidget *above() const { return m_above; }
    QScrollArea *body() const { return m_body; }
    ZvTable *table() const { return m_table; }
    Pager *pager() const { return m_pager; }
    // The rows a change is being sent for: a cell that draws a row's sending
    // buttons adds them here and runs their actions through it.
    RowHold *rowHold() const { return m_rowHold; }

private:
    QWidget *build(const Json &data);
    void update(const Json &data);
    void load();

    AppServices &m_services;
    Config m_config;
    int m_page = 1;
    QString m_search;
    Query m_filters;
    ApiView *m_view;
    RowHold *m_rowHold;
    QPointer<QLineEdit> m_searchBox;
    PageHeader *m_header = nullptr;
    QToolButton *m_refresh = nullptr;
    QPointer<QPushButton> m_create;
    QWidget *m_above = nullptr;
    QScrollArea *m_body = nullptr;
    ZvTable *m_table = nullptr;
    Pager *m_pager = nullptr;
};
