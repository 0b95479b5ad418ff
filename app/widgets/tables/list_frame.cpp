/*
 * Turns the fixed parameters, filters, page and search text into one query, gives it to an ApiView
 * and shows what comes back. The setters store their value and end in load, which passes the new
 * query on. The view calls build for the first answer and update for later ones; build itself ends
 * in update, so rows and page numbers are filled in one place. The pager and the search box lead
 * back into the setters.
 */
#include "widgets/tables/list_frame.h"

#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/app_services.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/search_box.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/layouts.h"
#include "widgets/frames/open_page.h"
#include "widgets/frames/page_header.h"
#include "widgets/record_rules.h"
#include "widgets/tables/pager.h"

ListFrame::ListFrame(AppServices &services, Config config, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_config(std::move(config))
    , m_rowHold(new RowHold(this))
{
    // query() reads m_config, which the initialisers have filled by now. The callbacks capture the
    // frame, and the view is its child.
    ApiView::Config view{.path = m_config.path,
                         .query = query(),
                         .build = [this](const Json &answer, ApiView &) { return build(answer); },
                         .update = [this](QWidget *, const Json &answer) { update(answer); }};
    m_view = new ApiView(services.data(), std::move(view), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

Paged ListFrame::rowsOf(const Json &data, const QString &listKey)
{
    if (!data.is_object())
        return Paged::from(data);
    // A named list that is missing gives an empty result; no other list is tried in its place.
    if (!listKey.isEmpty()) {
        const auto found = data.find(listKey.toStdString());
        return found == data.end() ? Paged() : Paged::from(*found);
    }
    // {"data": [...]} is passed on whole, {"data": {...}} as the inner object. A null "data"
    // counts as missing and falls through to the search for a list.
    const auto inner = data.find("data");
    if (inner != data.end() && !inner->is_null()) {
        // A list inside a paged envelope: the envelope holds the page numbers.
        if (inner->is_array())
            return Paged::from(data);
        return Paged::from(*inner);
    }
    for (const auto &member : data.items()) {
        if (member.value().is_array())
            return Paged::from(member.value());
    }
    return Paged();
}

Query ListFrame::query() const
{
    Query query = m_config.query;
    query.append(m_filters);
    if (m_page > 1)
        query.append({QStringLiteral("page"), QString::number(m_page)});
    if (!m_config.searchParam.isEmpty() && !m_search.isEmpty())
        query.append({m_config.searchParam, m_search});
    return query;
}

void ListFrame::setFilters(const Query &filters)
{
    // The old page number belongs to the old result, and a narrower list may not reach that far.
    m_filters = filters;
    m_page = 1;
    load();
}

void ListFrame::setPage(int page)
{
    m_page = page;
    load();
}

void ListFrame::setSearch(const QString &text)
{
    m_search = text.trimmed();
    m_page = 1;
    // Trimmed texts are compared, so typing "abc " searches for "abc" and leaves the box as typed,
    // while a search set from code replaces the box's text.
    if (m_searchBox && m_searchBox->text().trimmed() != m_search)
        m_searchBox->setText(m_search);
    load();
}

void ListFrame::load()
{
    m_view->setQuery(query());
}

QWidget *ListFrame::build(const Json &data)
{
    auto *content = new QWidget;
    QVBoxLayout *column = layouts::columnOf(content);

    QList<QWidget *> actions;
    if (!m_config.searchParam.isEmpty()) {
        // Starts with m_search, so a search set before the heading existed is shown.
        SearchBox *search = SearchBox::make({}, QString::fromUtf16(searchHint), searchWidth, m_search, this,
                                            [this](const QString &text) { setSearch(text); });
        m_searchBox = search;
        actions << search;
    }
    if (m_config.refresh) {
        m_refresh = buttons::icon(QStringLiteral("refresh"), QString::fromUtf16(refreshLabel));
        connect(m_refresh, &QToolButton::clicked, this, [this] { m_view->reload(); });
        actions << m_refresh;
    }
    if (m_config.actions)
        actions << m_config.actions();
    if (m_config.create && permits(m_services, m_config.create->permission)) {
        m_create = buttons::filled(m_config.create->label);
        m_create->setObjectName(m_config.create->name);
        m_create->setIcon(icons::icon(QStringLiteral("add"), Qt::white));
        connect(m_create, &QPushButton::clicked, this, [this] { openPage(this, m_config.create->page); });
        actions << m_create;
    }
    m_header = new PageHeader(m_config.title, m_config.subtitle, actions);
    column->addWidget(m_header);

    m_body = new QScrollArea;
    m_body->setWidgetResizable(true);
    m_body->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(body, "zvRole", QStringLiteral("page"));
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 0, 24, 24);
    bodyLayout->setSpacing(0);
    if (m_config.above)
        m_above = m_config.above();

    ZvTableSpec spec{.columns = m_config.columns, .onRowTap = m_config.onRowTap, .emptyText = m_config.emptyText};
    // Called before the spec is moved into the table, while a change to it still counts.
    if (m_config.table)
        m_config.table(spec);
    m_table = new ZvTable(std::move(spec));
    QWidget *table = m_config.tableTitle.isEmpty() ? m_table : layouts::titled(m_config.tableTitle, m_table);
    // One column, so that a part above that is hidden leaves no gap either.
    bodyLayout->addWidget(m_above ? layouts::column({m_above, table}, 16) : table);
    // A placeholder of one page, which stays hidden until update brings the real numbers.
    m_pager = new Pager(1, 1, [this](int page) { setPage(page); });
    bodyLayout->addWidget(m_pager);
    bodyLayout->addStretch(1);
    m_body->setWidget(body);
    column->addWidget(m_body, 1);

    // Needs the table and the pager to exist. Coming last, it also lets onAnswer reach the header
    // and the body.
    update(data);
    return content;
}

void ListFrame::update(const Json &data)
{
    Paged paged = m_config.rows ? m_config.rows(data) : rowsOf(data, m_config.listKey);
    m_table->setRows(std::move(paged.rows));
    // These are the answer's numbers; m_page stays the page that was asked for. Pager::setPage
    // requests nothing, so this starts no further load.
    m_pager->setPage(paged.currentPage, paged.lastPage);
    if (m_config.onAnswer)
        m_config.onAnswer(data, *this);
}
