#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <QCoroTask>

#include "models/json.h"
#include "models/paged.h"
#include "services/query_string.h"
#include "widgets/forms/filter_bar.h"
#include "widgets/forms/form_screen.h"
#include "widgets/frames/page_stack.h"
#include "widgets/frames/sub_page.h"
#include "widgets/tables/zv_column.h"

class ApiView;
class AppServices;
class ListFrame;
class PageHeader;
class Pager;
class PanelData;
class QLineEdit;
class QToolButton;
class QPushButton;
class ZvTable;
struct ZvTableSpec;

// A button at the end of every row of a ResourceList. The handler gets the list
// page (to push a page, ask, or run an action from) and the row. While one of
// a row's actions runs, from its question to its end, every button of that row
// is disabled (see RowHold), also when a reload draws the row again.
struct RowAction {
    QString label;      // the tooltip, and the title of its confirmation
    QString icon;       // icon set name
    std::function<QCoro::Task<>(QWidget *context, Json row)> onTap;
    bool danger = false;
    std::function<bool(const Json &row)> visible{};   // none: on every row
    QString permission{};   // empty: for everyone; else shown only when Admin::can it
    QString confirm{};      // empty: runs at once; else asked first (confirm label: the label)
    // With a permission: the button is on every row all the same, and a tap does
    // nothing (no question, no handler) for an administrator without it.
    bool shownWithout = false;
    // The question worded from the row (its number, its name), asked in place
    // of `confirm`; an empty text runs at once.
    std::function<QString(const Json &row)> confirmText{};

    // What a tap on this row asks first; empty: nothing is asked.
    QString questionFor(const Json &row) const { return confirmText ? confirmText(row) : confirm; }
};

// An extra button of the heading, declared as data: the list builds the button.
struct HeaderAction {
    QString label;
    QString icon;       // empty: a text-only button
    std::function<QCoro::Task<>(QWidget *context)> onTap;
    QString permission{};
    QString confirm{};
    bool danger = false;
};

// The paged list page of one server collection, laid out in a ListFrame: a
// heading with search, refresh, extra actions and a create button; the rows of
// the current page with their row actions; a pager. It loads through ApiView, so it works on saved copies
// and reloads after every change sent to the server; it never reloads by itself
// after its own create, open or row actions.
//
// The handlers run as coroutines that the list starts; an ApiException that
// escapes one is shown as an error alert, any other failure as the unexpected
// error alert. They may outlive the list: re-check anything you captured.
class ResourceList : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t defaultCreateLabel[] = u"إضافة";
    static constexpr char16_t defaultEmptyText[] = u"لا توجد بيانات";
    static constexpr char16_t searchHint[] = u"بحث";
    static constexpr char16_t refreshLabel[] = u"تحديث";

    struct Config {
        QString title;
        QString path;
        Query query{};                   // fixed parameters, sent first
        QList<FilterField> filters{};    // none: no filter bar
        QString listKey;                 // empty: "data", else the first list of the answer
        // False: only the rows received are shown, and no pager, even when the
        // answer is a paged envelope.
        bool paged = true;
        QList<ZvColumn> columns;
        QString searchParam;             // empty: no search box
        std::function<QCoro::Task<>(QWidget *context)> onCreate;   // none: no create button
        QString createLabel = QString::fromUtf16(defaultCreateLabel);
        QString createPermission{};      // empty: for everyone
        std::function<QCoro::Task<>(QWidget *context, Json row)> onOpen;   // none: rows are inert
        QString openPermission{};        // empty: for everyone; else rows are inert without it
        QList<RowAction> rowActions;
        QString emptyText = QString::fromUtf16(defaultEmptyText);
        QList<HeaderAction> headerActions{};
    };

    // Loads from the services' gateway from now on; buttons and row actions
    // follow the permissions of the administrator signed in to them. `services`
    // must outlive the list.
    ResourceList(AppServices &services, Config config, QWidget *parent = nullptr);

    AppServices &services() const { return m_services; }

    // The fixed query, the applied filters, "page" from page 2 on, then the
    // search parameter when a search is set.
    Query query() const;
    // The applied filters; they stay across reloads and pages.
    const Query &filters() const;
    int page() const;
    QString searchText() const;

    // The rows and page numbers of an answer (already unwrapped by ApiView).
    static Paged rowsOf(const Json &data, const QString &listKey);

    ApiView *view() const;
    // The frame the list is laid out in: heading, body, table and pager.
    ListFrame *frame() const { return m_frame; }
    // The parts of the loaded page; null before the first answer.
    PageHeader *header() const;
    QLineEdit *searchBox() const;
    QToolButton *refreshButton() const;
    QPushButton *createButton() const { return m_create; }
    FilterBar *filterBar() const { return m_filterBar; }
    // The heading's buttons of the header actions shown, in order.
    const QList<QPushButton *> &headerButtons() const { return m_headerButtons; }
    ZvTable *table() const;
    Pager *pager() const;

    static int trailingWidth(qsizetype actions) { return int(44 * actions + 16); }

private:
    QList<QWidget *> makeActions();
    QWidget *makeFilterBar();
    void prepareTable(ZvTableSpec &spec);
    QWidget *actionsFor(const Json &row);
    void run(std::function<QCoro::Task<>()> handler);
    void applyFilters(const Query &values);

    AppServices &m_services;
    Config m_config;
    ListFrame *m_frame;
    QPushButton *m_create = nullptr;
    FilterBar *m_filterBar = nullptr;
    QList<QPushButton *> m_headerButtons;
};

namespace resource_list {

// Opens `page` on the page stack nearest to `context` and waits until it leaves:
// the value it was closed with, none when it went by its back button or any other
// way. Without a stack the page is deleted and none comes back at once.
QCoro::Task<std::optional<QVariant>> pushPage(QWidget *context, QWidget *page);

template<typename T>
QCoro::Task<std::optional<T>> pushPage(QWidget *context, QWidget *page)
{
    const std::optional<QVariant> result = co_await pushPage(context, page);
    if (!result || !result->canConvert<T>())
        co_return std::nullopt;
    co_return result->value<T>();
}

} // namespace resource_list
