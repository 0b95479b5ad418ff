/*
 * Shows one widget at a time in its column: the progress ring, then built content or a failure
 * text. Showing the section and changing its request both lead to startIfDue(), which starts a
 * fetch if the section is visible and the key is not the last one started. Each fetch carries a
 * number, and after its wait it touches the section only if that number is still the latest.
 */
#include "screens/analytics/kit/json_fetch.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "services/api_client.h"
#include "services/panel_data.h"
#include "widgets/charts/empty_chart.h"
#include "widgets/controls/busy_indicator.h"

using namespace Qt::StringLiterals;

namespace analytics {

namespace {

QWidget *progressArea()
{
    auto *area = new QWidget;
    area->setObjectName(u"jsonFetchProgress"_s);
    area->setFixedHeight(JsonFetch::placeholderHeight);
    auto *row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(new BusyIndicator(32), 0, Qt::AlignVCenter);
    row->addStretch(1);
    return area;
}

} // namespace

JsonFetch::JsonFetch(PanelData &data, QString path, Query query, Builder builder, QWidget *parent)
    : QWidget(parent)
    , m_data(data)
    , m_path(std::move(path))
    , m_query(std::move(query))
    , m_builder(std::move(builder))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(u"jsonFetch"_s);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The ring is up from the start, although loading() stays false until the first fetch begins.
    present(progressArea());
}

QString JsonFetch::keyOf(const QString &path, const Query &query)
{
    return path + u'?' + QString::fromLatin1(query_string::encode(query));
}

void JsonFetch::setRequest(QString path, Query query, Builder builder)
{
    m_path = std::move(path);
    m_query = std::move(query);
    m_builder = std::move(builder);
    startIfDue();
}

bool JsonFetch::adopt(QWidget *fresh)
{
    auto *twin = qobject_cast<JsonFetch *>(fresh);
    if (!twin)
        return false;
    // Only the declaration is copied; m_data is a reference and stays the one given at
    // construction.
    setRequest(twin->m_path, twin->m_query, twin->m_builder);
    return true;
}

void JsonFetch::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startIfDue();
}

void JsonFetch::startIfDue()
{
    // A request set while hidden is only stored; showEvent() comes back here for it.
    if (!isVisible())
        return;
    const QString wanted = key();
    if (m_started && wanted == m_fetchedKey)
        return;
    m_started = true;
    // Recorded at the start, not on success, so hiding and showing a failed section does not fetch
    // again. Going from key A to B and back to A starts three fetches, and only the third may show
    // its outcome.
    m_fetchedKey = wanted;
    const quint64 number = ++m_number;
    m_loading = true;
    QString path = m_path;
    Query query = m_query;
    fetch(number, std::move(path), std::move(query));
}

// The arguments are taken by value because the coroutine outlives the call in startIfDue().
QCoro::Task<> JsonFetch::fetch(quint64 number, QString path, Query query)
{
    // The section can be deleted during the wait, so everything after it goes through this
    // pointer.
    QPointer self(this);
    try {
        OnlineCalls &online = m_data.online();
        auto fetching = online.get(path, query);
        Json answer = co_await std::move(fetching);
        if (!self || number != self->m_number)
            co_return;
        self->m_loading = false;
        self->m_failed = false;
        // Read after the wait, so a builder replaced meanwhile under the same key is the one used.
        // If it throws, the catch below sets m_failed again.
        QWidget *built = self->m_builder ? self->m_builder(answer) : nullptr;
        self->m_content = built ? built : new QWidget;
        self->present(self->m_content);
        emit self->settled();
    } catch (...) {
        // Any failure, the offline one included, is the same text here: the
        // section has no retry of its own, a new key or a refresh fetches again.
        if (self && number == self->m_number) {
            self->m_loading = false;
            self->showFailure();
            emit self->settled();
        }
    }
}

void JsonFetch::showFailure()
{
    m_failed = true;
    m_content = nullptr;
    auto *failure = new EmptyChart(QString::fromUtf16(failedText));
    failure->setObjectName(u"jsonFetchFailed"_s);
    failure->setFixedHeight(placeholderHeight);
    present(failure);
}

void JsonFetch::present(QWidget *widget)
{
    if (m_shown) {
        m_column->removeWidget(m_shown);
        m_shown->hide();
        // Deletion waits for the event loop, so a handler of the old widget that led here can
        // still finish; hide() takes it off the screen now.
        m_shown->deleteLater();
    }
    m_shown = widget;
    m_column->addWidget(widget);
    widget->show();
}

} // namespace analytics
