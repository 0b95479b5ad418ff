#include "screens/analytics/kit/report_page.h"

#include <functional>
#include <memory>
#include <typeinfo>

#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "theme/ds/app_theme.h"
#include "widgets/controls/buttons.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_header.h"
#include "widgets/overlays/alert_kind.h"
#include "widgets/widgets.h"

namespace analytics {

namespace {

constexpr char slotKeyProperty[] = "reportSlotKey";

// Builders read a map; any other answer reads as an empty one.
const Json &asObject(const Json &data)
{
    static const Json empty = Json::object();
    return data.is_object() ? data : empty;
}

bool sameKind(const QWidget *a, const QWidget *b)
{
    return typeid(*a) == typeid(*b);
}

} // namespace

void ReportPage::setSlotKey(QWidget *item, const QString &key)
{
    if (item)
        item->setProperty(slotKeyProperty, key);
}

QString ReportPage::slotKey(const QWidget *item)
{
    return item ? item->property(slotKeyProperty).toString() : QString();
}

ReportPage::ReportPage(PanelData &data, QString title, QString path, Builder builder, QList<QWidget *> actions,
                       Query initial, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_path(std::move(path))
    , m_builder(std::move(builder))
    , m_values(std::move(initial))
{
    setObjectName(QStringLiteral("report-page"));
    // The actions wait, hidden, until the header that shows them is made.
    for (QWidget *action : actions) {
        if (!action)
            continue;
        action->setParent(this);
        action->hide();
        m_actions << action;
    }
    ApiView::Config config;
    config.path = m_path;
    config.query = m_values;
    config.build = [this](const Json &data, ApiView &) { return buildContent(data); };
    config.update = [this](QWidget *, const Json &data) { update(data); };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new ApiView(data, std::move(config), this);
    layout->addWidget(m_view);
}

ReportPage::~ReportPage() = default;

ReportQuery ReportPage::query() const
{
    QPointer<ReportPage> page(const_cast<ReportPage *>(this));
    return {.values = m_values,
            .onApply =
                [page](Query values) {
                    if (page)
                        page->applyValues(std::move(values));
                },
            .live = [page] { return page ? page->m_values : Query{}; }};
}

QList<QWidget *> ReportPage::items() const
{
    QList<QWidget *> shown;
    for (const QPointer<QWidget> &item : m_items) {
        if (item)
            shown << item;
    }
    return shown;
}

QWidget *ReportPage::buildContent(const Json &data)
{
    takeShownValues();
    const Json &json = asObject(data);
    // Built before anything is made: a builder that throws leaves the error view.
    QList<QWidget *> fresh = m_builder ? m_builder(this, json, query()) : QList<QWidget *>{};

    auto content = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(content.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_refresh = buttons::icon(QStringLiteral("refresh"), QString::fromUtf16(refreshTooltip));
    m_refresh->setObjectName(QStringLiteral("report-refresh"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });
    QList<QWidget *> actions{m_refresh};
    for (const QPointer<QWidget> &action : std::as_const(m_actions)) {
        if (action) {
            action->show();
            actions << action;
        }
    }
    m_header = new PageHeader(m_title, {}, actions, content.get());
    layout->addWidget(m_header);

    m_list = new QScrollArea(content.get());
    m_list->setObjectName(QStringLiteral("report-list"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    auto *canvas = new QWidget;
    canvas->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(canvas, "zvRole", QStringLiteral("page"));
    m_column = new QVBoxLayout(canvas);
    m_column->setContentsMargins(sidePadding, 0, sidePadding, sidePadding);
    m_column->setSpacing(0);
    m_list->setWidget(canvas);
    layout->addWidget(m_list, 1);

    m_shownData = std::hash<Json>{}(json);
    m_shownValues = query_string::encode(m_values);
    place(std::move(fresh));
    return content.release();
}

void ReportPage::update(const Json &data)
{
    takeShownValues();
    const Json &json = asObject(data);
    const QByteArray values = query_string::encode(m_values);
    // A reload after a change elsewhere usually brings the same answer: nothing
    // is rebuilt, so nothing flickers and tables keep their lines.
    const std::size_t digest = std::hash<Json>{}(json);
    if (digest == m_shownData && values == m_shownValues)
        return;
    QList<QWidget *> fresh = m_builder ? m_builder(this, json, query()) : QList<QWidget *>{};
    m_shownData = digest;
    m_shownValues = values;

    QList<QWidget *> old = items();
    QList<bool> taken(old.size(), false);
    QList<QWidget *> next;
    int unkeyed = 0;
    for (QWidget *item : fresh) {
        if (!item)
            continue;
        const QString key = slotKey(item);
        qsizetype match = -1;
        if (!key.isEmpty()) {
            for (qsizetype j = 0; j < old.size() && match < 0; ++j) {
                if (!taken[j] && slotKey(old[j]) == key && sameKind(old[j], item))
                    match = j;
            }
        } else {
            // The n-th unkeyed item meets the n-th unkeyed item shown.
            int seen = 0;
            for (qsizetype j = 0; j < old.size(); ++j) {
                if (!slotKey(old[j]).isEmpty())
                    continue;
                if (seen++ == unkeyed) {
                    if (!taken[j] && sameKind(old[j], item))
                        match = j;
                    break;
                }
            }
            ++unkeyed;
        }
        auto *kept = match >= 0 ? dynamic_cast<KeptItem *>(old[match]) : nullptr;
        if (kept && kept->adopt(item)) {
            taken[match] = true;
            delete item;
            next << old[match];
        } else {
            next << item;
        }
    }
    for (qsizetype j = 0; j < old.size(); ++j) {
        if (taken[j])
            continue;
        m_column->removeWidget(old[j]);
        old[j]->hide();
        old[j]->deleteLater();
    }
    place(std::move(next));
}

void ReportPage::place(QList<QWidget *> next)
{
    // The scroll position is the user's: put back once the new items are laid out.
    QScrollBar *bar = m_list->verticalScrollBar();
    const int scrolled = bar->value();
    while (QLayoutItem *entry = m_column->takeAt(0))
        delete entry;   // the widgets stay: only the layout's hold on them goes
    m_items.clear();
    for (QWidget *item : next) {
        m_column->addWidget(item);
        m_column->addSpacing(itemGap);
        item->show();
        m_items << item;
    }
    m_column->addStretch(1);
    m_column->activate();
    bar->setValue(scrolled);
    emit itemsBuilt();
}

void ReportPage::applyValues(Query values)
{
    // The values become the applied ones once their answer is shown (see
    // takeShownValues): until then the pager under the rows on screen pages those
    // rows' filter.
    loadAsked(std::move(values));
}

void ReportPage::takeShownValues()
{
    // The view shows an answer only for the path and query it holds at that
    // moment; while it is being made, those are the initial values.
    if (m_view)
        m_values = m_view->query();
}

QCoro::Task<> ReportPage::loadAsked(Query values)
{
    QPointer<ReportPage> self(this);
    auto loading = m_view->setQueryChecked(std::move(values));
    const std::optional<ApiException> failure = co_await std::move(loading);
    if (!self || !failure)
        co_return;
    // What was shown stays; the user asked, so say why it did not change.
    widgets::toast(this, failure->message(), AlertKind::error);
}

QCoro::Task<> ReportPage::refresh()
{
    QPointer<ReportPage> self(this);
    // The main JSON only: a side section that failed keeps its text until its
    // own request changes.
    auto loading = m_view->reloadChecked();
    const std::optional<ApiException> failure = co_await std::move(loading);
    if (!self || !failure)
        co_return;
    widgets::toast(this, failure->message(), AlertKind::error);
}

} // namespace analytics
