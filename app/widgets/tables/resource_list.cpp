#include "widgets/tables/resource_list.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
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
#include "widgets/frames/page_header.h"
#include "widgets/record_rules.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

namespace {

// The list's search box: a line edit with the search icon drawn at its start side.
// QLineEdit's own action icons ignore the style sheet's padding and sit off-centre.
class SearchBox : public QLineEdit {
public:
    static constexpr int iconSize = 20;

    explicit SearchBox(QWidget *parent = nullptr)
        : QLineEdit(parent)
        , m_icon(icons::icon(QStringLiteral("search"), ZV::muted))
    {
        // Both sides: the icon's side follows the layout direction, which may change.
        setTextMargins(iconSize + 6, 0, iconSize + 6, 0);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLineEdit::paintEvent(event);
        QPainter painter(this);
        const int x = layoutDirection() == Qt::RightToLeft ? width() - 14 - iconSize : 14;
        m_icon.paint(&painter, QRect(x, (height() - iconSize) / 2, iconSize, iconSize));
    }

private:
    QIcon m_icon;
};

} // namespace

namespace resource_list {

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

ResourceList::ResourceList(PanelData &data, Config config, QWidget *parent)
    : ResourceList(&data, std::move(config), parent)
{
}

ResourceList::ResourceList(Config config, QWidget *parent) : ResourceList(nullptr, std::move(config), parent) {}

ResourceList::ResourceList(PanelData *data, Config config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
{
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, "zvRole", QStringLiteral("page"));
    ApiView::Config view{.path = m_config.path,
                         .query = query(),
                         .build = [this](const Json &answer, ApiView &) { return build(answer); },
                         .update = [this](QWidget *, const Json &answer) { update(answer); }};
    m_view = data ? new ApiView(*data, std::move(view), this) : new ApiView(std::move(view), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

Query ResourceList::query() const
{
    Query query = m_config.query;
    query.append(m_filters);
    if (m_page > 1)
        query.append({QStringLiteral("page"), QString::number(m_page)});
    if (!m_config.searchParam.isEmpty() && !m_search.isEmpty())
        query.append({m_config.searchParam, m_search});
    return query;
}

Paged ResourceList::rowsOf(const Json &data, const QString &listKey)
{
    if (!data.is_object())
        return Paged::from(data);
    if (!listKey.isEmpty()) {
        const auto found = data.find(listKey.toStdString());
        return found == data.end() ? Paged() : Paged::from(*found);
    }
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

QWidget *ResourceList::build(const Json &data)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QList<QWidget *> actions;
    if (!m_config.searchParam.isEmpty()) {
        auto *search = new SearchBox;
        search->setPlaceholderText(QString::fromUtf16(searchHint));
        search->setFixedWidth(260);
        search->setText(m_search);
        connect(search, &QLineEdit::returnPressed, this, &ResourceList::submitSearch);
        m_searchBox = search;
        actions << search;
    }
    m_refresh = buttons::icon(QStringLiteral("refresh"), QString::fromUtf16(refreshLabel));
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_view->reload(); });
    actions << m_refresh;
    m_headerButtons.clear();
    for (const HeaderAction &action : m_config.headerActions) {
        if (!permits(this, action.permission))
            continue;
        QPushButton *button = buttons::outlined(action.label);
        if (!action.icon.isEmpty())
            button->setIcon(icons::icon(action.icon, action.danger ? ZV::error : ZV::ink));
        connect(button, &QPushButton::clicked, this, [this, action] {
            QPointer<QWidget> context(this);
            run([action, context]() -> QCoro::Task<> {
                if (!action.confirm.isEmpty()) {
                    const bool confirmed = co_await widgets::confirmDialog(context, action.label, action.confirm,
                                                                           action.label, {.danger = action.danger});
                    if (!confirmed)
                        co_return;
                }
                if (context && action.onTap)
                    co_await action.onTap(context);
            });
        });
        m_headerButtons << button;
        actions << button;
    }
    if (m_config.onCreate && permits(this, m_config.createPermission)) {
        m_create = buttons::filled(m_config.createLabel);
        m_create->setIcon(icons::icon(QStringLiteral("add"), Qt::white));
        connect(m_create, &QPushButton::clicked, this, [this] {
            auto onCreate = m_config.onCreate;
            QPointer<QWidget> context(this);
            run([onCreate, context]() -> QCoro::Task<> {
                if (context)
                    co_await onCreate(context);
            });
        });
        actions << m_create;
    }
    m_header = new PageHeader(m_config.title, {}, actions);
    column->addWidget(m_header);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(body, "zvRole", QStringLiteral("page"));
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 0, 24, 24);
    bodyLayout->setSpacing(0);
    if (!m_config.filters.isEmpty()) {
        m_filterBar = new FilterBar(m_config.filters,
                                    {.values = m_filters, .onApply = [this](Query values) { applyFilters(values); }});
        bodyLayout->addWidget(m_filterBar);
        bodyLayout->addSpacing(16);
    }

    ZvTable::Spec spec;
    spec.columns = m_config.columns;
    spec.emptyText = m_config.emptyText;
    if (m_config.onOpen && permits(this, m_config.openPermission)) {
        spec.onRowTap = [this](const Json &row) {
            auto onOpen = m_config.onOpen;
            QPointer<QWidget> context(this);
            run([onOpen, context, row]() -> QCoro::Task<> {
                if (context)
                    co_await onOpen(context, row);
            });
        };
    }
    const auto shownActions = std::count_if(m_config.rowActions.cbegin(), m_config.rowActions.cend(),
                                            [this](const RowAction &action) {
                                                return action.shownWithout || permits(this, action.permission);
                                            });
    if (shownActions > 0) {
        spec.trailingWidth = trailingWidth(shownActions);
        spec.trailing = [this](const Json &row) { return actionsFor(row); };
    }
    m_table = new ZvTable(std::move(spec));
    bodyLayout->addWidget(m_table);
    m_pager = new Pager(1, 1, [this](int page) { requestPage(page); });
    bodyLayout->addWidget(m_pager);
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    update(data);
    return content;
}

void ResourceList::update(const Json &data)
{
    Paged paged = rowsOf(data, m_config.listKey);
    m_table->setRows(std::move(paged.rows));
    m_pager->setPage(paged.currentPage, paged.lastPage);
}

QWidget *ResourceList::actionsFor(const Json &row)
{
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    for (const RowAction &action : m_config.rowActions) {
        if (!action.shownWithout && !permits(this, action.permission))
            continue;
        if (action.visible && !action.visible(row)) {
            // Its place stays empty, so the same action sits at the same place on every row.
            layout->addSpacing(44);
            continue;
        }
        QToolButton *button = buttons::icon(action.icon, action.label, action.danger);
        button->setIcon(icons::icon(action.icon, action.danger ? ZV::error : ZV::muted));
        button->setIconSize(QSize(20, 20));
        button->setFixedSize(44, 44);
        connect(button, &QToolButton::clicked, this, [this, action, row] {
            if (!action.onTap || !permits(this, action.permission))
                return;
            QPointer<QWidget> context(this);
            run([action, row, context]() -> QCoro::Task<> {
                if (!action.confirm.isEmpty()) {
                    const bool confirmed = co_await widgets::confirmDialog(context, action.label, action.confirm,
                                                                           action.label, {.danger = action.danger});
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

void ResourceList::submitSearch()
{
    if (!m_searchBox)
        return;
    m_search = m_searchBox->text().trimmed();
    m_page = 1;
    m_view->setQuery(query());
}

void ResourceList::requestPage(int page)
{
    m_page = page;
    m_view->setQuery(query());
}

void ResourceList::applyFilters(const Query &values)
{
    m_filters = values;
    m_page = 1;
    if (m_filterBar)
        m_filterBar->setQuery({.values = m_filters, .onApply = [this](Query next) { applyFilters(next); }});
    m_view->setQuery(query());
}

void ResourceList::run(std::function<QCoro::Task<>()> handler)
{
    if (handler)
        guarded::start(this, std::move(handler));
}
