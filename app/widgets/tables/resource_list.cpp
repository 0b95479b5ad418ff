/*
 * Puts a ListFrame to work for a page described by data: heading buttons, filters, a row tap and a
 * cell of buttons on each row. The frame calls makeActions, makeFilterBar and prepareTable while
 * it builds its content, so permissions are read then and not in the constructor. Clicks start
 * coroutines, those of the heading and the row tap through run, those of the row buttons through
 * the frame's RowHold. They hold the list by QPointer, since it can be destroyed while a dialog is
 * open.
 */
#include "widgets/tables/resource_list.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/admin.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/guarded.h"
#include "widgets/frames/api_view.h"
#include "widgets/controls/buttons.h"
#include "widgets/forms/form_kit.h"
#include "widgets/tables/list_frame.h"
#include "widgets/record_rules.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

namespace resource_list {

// Without a PageStack around `context` the page is deleted here and the result is empty, so the
// caller has nothing to clean up. Otherwise the caller resumes with what the stack's push yields.
QCoro::Task<std::optional<QVariant>> pushPage(QWidget *context, QWidget *page)
{
    PageStack *stack = PageStack::of(context);
    if (!stack) {
        delete page;
        co_return std::nullopt;
    }
    co_return co_await stack->push(page);
}

} // namespace resource_list

ResourceList::ResourceList(AppServices &services, Config config, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_config(std::move(config))
{
    // A QWidget subclass does not paint a style sheet's background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, "zvRole", QStringLiteral("page"));
    // For a paged list `rows` is left empty, which makes the frame use its own rowsOf, page
    // numbers included. The callbacks capture this list, which is the frame's parent.
    m_frame = new ListFrame(services,
                            {.title = m_config.title,
                             .path = m_config.path,
                             .query = m_config.query,
                             .rows = m_config.paged ? std::function<Paged(const Json &)>()
                                                    : [listKey = m_config.listKey](const Json &data) {
                                                          // Only the rows are taken over, so page numbers that
                                                          // the answer happens to carry do not reach the
                                                          // pager.
                                                          return Paged{.rows = ListFrame::rowsOf(data, listKey).rows};
                                                      },
                             .listKey = m_config.listKey,
                             .columns = m_config.columns,
                             .emptyText = m_config.emptyText,
                             .table = [this](ZvTableSpec &spec) { prepareTable(spec); },
                             .searchParam = m_config.searchParam,
                             .actions = [this] { return makeActions(); },
                             .above = [this] { return makeFilterBar(); }},
                            this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

Query ResourceList::query() const { return m_frame->query(); }
const Query &ResourceList::filters() const { return m_frame->filters(); }
int ResourceList::page() const { return m_frame->page(); }
QString ResourceList::searchText() const { return m_frame->searchText(); }

Paged ResourceList::rowsOf(const Json &data, const QString &listKey) { return ListFrame::rowsOf(data, listKey); }

ApiView *ResourceList::view() const { return m_frame->view(); }
PageHeader *ResourceList::header() const { return m_frame->header(); }
QLineEdit *ResourceList::searchBox() const { return m_frame->searchBox(); }
QToolButton *ResourceList::refreshButton() const { return m_frame->refreshButton(); }
ZvTable *ResourceList::table() const { return m_frame->table(); }
Pager *ResourceList::pager() const { return m_frame->pager(); }

QList<QWidget *> ResourceList::makeActions()
{
    QList<QWidget *> actions;
    // Emptied first, so the list holds just the buttons of the heading being made.
    m_headerButtons.clear();
    for (const HeaderAction &action : m_config.headerActions) {
        if (!permits(m_services, action.permission))
            continue;
        QPushButton *button = buttons::outlined(action.label);
        if (!action.icon.isEmpty())
            button->setIcon(icons::icon(action.icon, action.danger ? ZV::error : ZV::ink));
        connect(button, &QPushButton::clicked, this, [this, action] {
            QPointer<QWidget> context(this);
            run([action, context]() -> QCoro::Task<> {
                if (!action.confirm.isEmpty()) {
                    // The label serves twice, as the text of the confirming button and as the
                    // dialog's heading.
                    auto asking = widgets::confirmDialog(context, action.label, action.confirm, action.label,
                                                         {.danger = action.danger});
                    const bool confirmed = co_await std::move(asking);
                    if (!confirmed)
                        co_return;
                }
                // Tested after the question, because the list may have gone while it was open.
                if (context && action.onTap)
                    co_await action.onTap(context);
            });
        });
        m_headerButtons << button;
        actions << button;
    }
    if (m_config.onCreate && permits(m_services, m_config.createPermission)) {
        m_create = buttons::filled(m_config.createLabel);
        m_create->setIcon(icons::icon(QStringLiteral("add"), Qt::white));
        connect(m_create, &QPushButton::clicked, this, [this] {
            // Copied out of the config, so the coroutine reads no member of a list that may no
            // longer exist.
            auto onCreate = m_config.onCreate;
            QPointer<QWidget> context(this);
            run([onCreate, context]() -> QCoro::Task<> {
                if (context)
                    co_await onCreate(context);
            });
        });
        actions << m_create;
    }
    return actions;
}

QWidget *ResourceList::makeFilterBar()
{
    // Null tells the frame to lay out the table alone, without the column that spaces it from a
    // part above.
    if (m_config.filters.isEmpty())
        return nullptr;
    // Starts from the frame's filters, so values applied before the bar existed show in it.
    m_filterBar = new FilterBar(m_config.filters,
                                {.values = filters(), .onApply = [this](Query values) { applyFilters(values); }});
    return m_filterBar;
}

void ResourceList::prepareTable(ZvTableSpec &spec)
{
    // Otherwise the spec keeps the empty onRowTap it came with, and the rows do not react to a
    // tap.
    if (m_config.onOpen && permits(m_services, m_config.openPermission)) {
        spec.onRowTap = [this](const Json &row) {
            auto onOpen = m_config.onOpen;
            QPointer<QWidget> context(this);
            run([onOpen, context, row]() -> QCoro::Task<> {
                if (context)
                    co_await onOpen(context, row);
            });
        };
    }
    // Counts the places a row needs, not the buttons it will show: `visible` depends on the row
    // and is left out, so the width suits every row. Of three actions, one hidden for want of
    // permission, two are counted and the width is trailingWidth(2).
    const auto shownActions = std::count_if(m_config.rowActions.cbegin(), m_config.rowActions.cend(),
                                            [this](const RowAction &action) {
                                                return action.shownWithout || permits(m_services, action.permission);
                                            });
    // With nothing to show the table gets no trailing cell at all.
    if (shownActions > 0) {
        spec.trailingWidth = trailingWidth(shownActions);
        spec.trailing = [this](const Json &row) { return actionsFor(row); };
    }
}

// Builds the button cell of one row. Each counted action takes 44 pixels, as a button or as a gap:
// with three actions and the middle one not visible on this row, the cell holds a button, a gap
// and a button, 132 pixels in all.
QWidget *ResourceList::actionsFor(const Json &row)
{
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    // One key for all of the row's buttons: they are added to the hold under it and their actions
    // run under it, so they are held together.
    const QString key = RowHold::keyOf(row);
    for (const RowAction &action : m_config.rowActions) {
        // Must stay the same test as the count in prepareTable, or the cell would not fit the
        // width set there.
        if (!action.shownWithout && !permits(m_services, action.permission))
            continue;
        if (action.visible && !action.visible(row)) {
            // Its place stays empty, so the same action sits at the same place on every row.
            layout->addSpacing(44);
            continue;
        }
        QToolButton *button = buttons::icon(action.icon, action.label, action.danger);
        button->setIcon(icons::icon(action.icon, action.danger ? ZV::error : ZV::muted));
        button->setIconSize(QSize(20, 20));
        // The same 44 as the gap left for an action that is not visible; change both together.
        button->setFixedSize(44, 44);
        m_frame->rowHold()->add(key, button);
        connect(button, &QToolButton::clicked, this, [this, action, row, key] {
            // An action with shownWithout is drawn even for an administrator who lacks the
            // permission; pressing it ends here.
            if (!action.onTap || !permits(m_services, action.permission))
                return;
            QPointer<QWidget> context(this);
            // The row is held from the question to the answer: a second press
            // neither asks again nor sends the change twice.
            m_frame->rowHold()->run(this, key, [action, row, context]() -> QCoro::Task<> {
                // An empty question means that the action runs without asking.
                const QString question = action.questionFor(row);
                if (!question.isEmpty()) {
                    auto asking =
                        widgets::confirmDialog(context, action.label, question, action.label, {.danger = action.danger});
                    const bool confirmed = co_await std::move(asking);
                    if (!confirmed)
                        co_return;
                }
                if (context)
                    co_await action.onTap(context, row);
            });
        });
        layout->addWidget(button);
    }
    return cell;
}

// Gives the new values to the bar, then to the frame, which goes back to page 1 and loads. Without
// a bar only the frame is told, and makeFilterBar reads the values from there later.
void ResourceList::applyFilters(const Query &values)
{
    if (m_filterBar)
        m_filterBar->setQuery({.values = values, .onApply = [this](Query next) { applyFilters(next); }});
    m_frame->setFilters(values);
}

// Starts a handler on behalf of this list; an empty one is ignored.
void ResourceList::run(std::function<QCoro::Task<>()> handler)
{
    if (handler)
        guarded::start(this, std::move(handler));
}
