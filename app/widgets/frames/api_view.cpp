#include "widgets/frames/api_view.h"

#include <algorithm>
#include <vector>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "models/text_format.h"
#include "services/panel_data.h"
#include "services/query_string.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/busy_indicator.h"
#include "widgets/controls/elided_label.h"
#include "widgets/forms/form_kit.h"
#include "widgets/frames/page_header.h"

namespace {

const QColor bannerBackground = QColor::fromRgba(0xFFFFFBEBu);
const QColor bannerInk = QColor::fromRgba(0xFF92400Eu);

void setIcon(QLabel *label, const QString &name, const QColor &color, int size)
{
    label->setPixmap(icons::pixmap(name, color, size, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
}

} // namespace

// ---- OfflineCopyBanner ----------------------------------------------------

OfflineCopyBanner::OfflineCopyBanner(std::optional<QDateTime> fetchedAt, QWidget *parent)
    : QWidget(parent)
    , m_text(new ElidedLabel({}, ZV::bodySm().withColor(bannerInk), 0, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    auto *icon = new QLabel(this);
    setIcon(icon, QStringLiteral("cloud_off"), bannerInk, 18);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFetchedAt(fetchedAt);
}

QString OfflineCopyBanner::textFor(const std::optional<QDateTime> &fetchedAt)
{
    QString text = QString::fromUtf16(message);
    if (fetchedAt && fetchedAt->isValid()) {
        text += QStringLiteral(" (آخر تحديث ") + text_format::timeText(fetchedAt->toLocalTime()) +
                QStringLiteral(")");
    }
    return text;
}

void OfflineCopyBanner::setFetchedAt(std::optional<QDateTime> fetchedAt)
{
    m_text->setText(textFor(fetchedAt));
}

QString OfflineCopyBanner::text() const
{
    return m_text->text();
}

void OfflineCopyBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), bannerBackground);
}

// ---- ErrorState -----------------------------------------------------------

ErrorState::ErrorState(const ApiException &error, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
    , m_onRetry(std::move(onRetry))
    , m_icon(new QLabel(this))
    , m_text(new ElidedLabel({}, ZV::bodyLg(), 0, this))
    , m_retry(buttons::outlined(QString::fromUtf16(retryLabel), this))
{
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setMaximumWidth(420);
    m_retry->setIcon(icons::icon(QStringLiteral("refresh"), ZV::ink));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });

    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    outer->addLayout(column);
    outer->addStretch(1);
    setError(error);
}

void ErrorState::setError(const ApiException &error)
{
    const bool forbidden = error.status() == 403;
    m_iconName = error.offline() ? QStringLiteral("cloud_off")
                 : forbidden     ? QStringLiteral("lock")
                                 : QStringLiteral("error_outline");
    setIcon(m_icon, m_iconName, ZV::muted, 40);
    m_text->setText(forbidden ? QString::fromUtf16(forbiddenMessage) : error.message());
    m_retry->setVisible(!forbidden);
}

QString ErrorState::text() const
{
    return m_text->text();
}

QPushButton *ErrorState::retryButton() const
{
    return m_retry->isVisibleTo(const_cast<ErrorState *>(this)) ? m_retry : nullptr;
}

// ---- ApiView --------------------------------------------------------------

ApiView::ApiView(PanelData &data, Config config, QWidget *parent)
    : QWidget(parent)
    , m_data(data)
    , m_config(std::move(config))
    , m_stack(new QStackedLayout(this))
    , m_progress(new BusyIndicator(36))
    , m_page(new QWidget)
    , m_pageLayout(new QVBoxLayout(m_page))
    , m_banner(new OfflineCopyBanner(std::nullopt, m_page))
{
    auto *progressPage = new QWidget;
    auto *progressLayout = new QVBoxLayout(progressPage);
    progressLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    m_stack->addWidget(progressPage);

    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageLayout->setSpacing(0);
    m_pageLayout->addWidget(m_banner);
    m_banner->hide();
    if (!m_config.compact)
        m_pageLayout->addStretch(1);
    m_stack->addWidget(m_page);

    setSizePolicy(QSizePolicy::Preferred, m_config.compact ? QSizePolicy::Maximum : QSizePolicy::Expanding);

    // A reload after a change elsewhere is nobody's request: it fails silently.
    connect(&m_data, &PanelData::revisionChanged, this, [this] { load(Asked::no); });
    load();
}

void ApiView::setPath(const QString &path)
{
    setTarget(path, m_config.query);
}

void ApiView::setQuery(const Query &query)
{
    setTarget(m_config.path, query);
}

void ApiView::setTarget(const QString &path, const Query &query)
{
    if (!needsLoad(path, query))
        return;
    m_config.path = path;
    m_config.query = query;
    emit targetChanged();
    load();
}

QCoro::Task<std::optional<ApiException>> ApiView::setQueryChecked(Query query)
{
    if (!needsLoad(m_config.path, query))
        co_return std::nullopt;
    m_config.query = std::move(query);
    emit targetChanged();
    co_return co_await load();
}

void ApiView::setSources(QList<Source> sources)
{
    const auto same = [](const Source &a, const Source &b) {
        return a.path == b.path && a.ajax == b.ajax && a.optional == b.optional && a.deferred == b.deferred &&
               query_string::encode(a.query) == query_string::encode(b.query);
    };
    if (std::equal(sources.cbegin(), sources.cend(), m_config.sources.cbegin(), m_config.sources.cend(), same))
        return;
    m_config.sources = std::move(sources);
    emit targetChanged();
    load();
}

QCoro::Task<Loaded> ApiView::fetch(PanelData &data, Config config, EarlyAnswer early)
{
    if (config.sources.isEmpty())
        co_return co_await data.load(config.path, config.query, config.ajax);
    const std::size_t count = std::size_t(config.sources.size());
    Loaded combined{.data = Json::array()};
    for (std::size_t i = 0; i < count; ++i)
        combined.data.push_back(nullptr);
    std::optional<ApiException> failure;
    bool anyDeferred = false;
    for (int stage = 0; stage < 2; ++stage) {
        const bool deferredStage = stage == 1;
        // Each stage's loads start together before its first wait, so they run at
        // the same time; each one is awaited even after a failure, so none is
        // left running unobserved.
        std::vector<std::pair<std::size_t, QCoro::Task<Loaded>>> running;
        for (std::size_t i = 0; i < count; ++i) {
            const Source &source = config.sources[qsizetype(i)];
            if (source.deferred != deferredStage)
                continue;
            anyDeferred = anyDeferred || source.deferred;
            running.emplace_back(i, data.load(source.path, source.query, source.ajax));
        }
        for (auto &entry : running) {
            const std::size_t index = entry.first;
            try {
                Loaded one = co_await std::move(entry.second);
                combined.data[index] = contentData(one.data);
                if (one.fromCache) {
                    combined.fromCache = true;
                    if (one.fetchedAt && (!combined.fetchedAt || *one.fetchedAt < *combined.fetchedAt))
                        combined.fetchedAt = one.fetchedAt;
                }
            } catch (const ApiException &error) {
                if (!config.sources[qsizetype(index)].optional && !failure)
                    failure = error;
            }
        }
        if (failure)
            throw *failure;
        if (!deferredStage) {
            const bool deferredLeft = std::any_of(config.sources.cbegin(), config.sources.cend(),
                                                  [](const Source &source) { return source.deferred; });
            if (!deferredLeft)
                break;
            // The view went away or a newer load replaced this one: the rest
            // would be dropped anyway, so it is not asked for.
            if (early && !early(combined))
                co_return combined;
        }
    }
    co_return combined;
}

QCoro::Task<> ApiView::reload()
{
    co_await load();
}

QCoro::Task<std::optional<ApiException>> ApiView::reloadChecked()
{
    co_return co_await load();
}

void ApiView::apply(Loaded answer, const QString &target)
{
    m_loaded = std::move(answer);
    m_error.reset();
    m_loading = false;
    showAnswer(m_loaded->data);
    // Only once the content shows it: a fault while building leaves the older target.
    m_shownTarget = target;
}

QString ApiView::targetOf(const Config &config)
{
    const auto one = [](const QString &path, const Query &query, bool ajax) {
        return path + u'?' + QString::fromLatin1(query_string::encode(query)) + (ajax ? QStringLiteral("#ajax") : QString());
    };
    if (config.sources.isEmpty())
        return one(config.path, config.query, config.ajax);
    QString target;
    for (const Source &source : config.sources)
        target += one(source.path, source.query, source.ajax) + u'\n';
    return target;
}

bool ApiView::showsCurrent() const
{
    return m_content && m_loaded && !m_shownTarget.isEmpty() && m_shownTarget == targetOf(m_config);
}

QString ApiView::unexpectedMessage() const
{
    return m_config.unexpectedMessage.isEmpty() ? QString::fromUtf16(form_kit::unexpectedMessage)
                                                : m_config.unexpectedMessage;
}

QCoro::Task<std::optional<ApiException>> ApiView::load(Asked asked)
{
    QPointer self(this);
    const quint64 number = ++m_request;
    const QString target = targetOf(m_config);
    m_loading = !m_loaded.has_value();
    showState();
    std::optional<ApiException> failed;
    try {
        // Before anything is shown, the first sources' answers are shown while
        // the deferred ones load.
        auto early = [self, number, target](const Loaded &partial) {
            if (!self || number != self->m_request)
                return false;
            if (!self->m_content) {
                self->apply(partial, target);
                self->showState();
            }
            return true;
        };
        auto fetching = fetch(m_data, m_config, early);
        Loaded answer = co_await std::move(fetching);
        if (!self || number != m_request)
            co_return std::nullopt;
        apply(std::move(answer), target);
    } catch (const ApiException &error) {
        if (!self || number != m_request)
            co_return std::nullopt;
        m_error = error;
        m_loading = false;
        failed = error;
    } catch (...) {
        // Not a failure of the server: a fault in the content or an unreadable
        // answer. It must not leave the ring turning, nor escape this detached load.
        if (!self || number != m_request)
            co_return std::nullopt;
        m_loading = false;
        if (!m_content) {
            // Nothing could be shown: offer the retry instead of an empty page.
            m_loaded.reset();
            m_error = ApiException(0, unexpectedMessage());
        }
        // Over content a reload nobody asked for keeps quiet, as it does when
        // the server fails.
        if (asked == Asked::yes || !m_content)
            reportUnexpected();
    }
    showState();
    emit settled();
    co_return failed;
}

bool ApiView::needsLoad(const QString &path, const Query &query) const
{
    // Compared as sent: a null value and an empty text write the same query.
    return path != m_config.path || query_string::encode(query) != query_string::encode(m_config.query);
}

Json ApiView::contentData(const Json &answer)
{
    if (answer.is_object()) {
        const auto inner = answer.find("data");
        if (inner != answer.end() && inner->is_object())
            return *inner;
    }
    return answer;
}

void ApiView::showAnswer(const Json &answer)
{
    // The answer's own "data", not a copy: a large list would be copied for nothing.
    static const auto dataOf = [](const Json &whole) -> const Json & {
        if (whole.is_object()) {
            const auto inner = whole.find("data");
            if (inner != whole.end() && inner->is_object())
                return *inner;
        }
        return whole;
    };
    const Json &data = dataOf(answer);
    m_banner->setVisible(m_loaded && m_loaded->fromCache);
    if (m_loaded && m_loaded->fromCache)
        m_banner->setFetchedAt(m_loaded->fetchedAt);

    if (m_content && m_config.update) {
        m_config.update(m_content, data);
        return;
    }
    // Without an update, an answer equal to the one shown leaves the content
    // as it is: a reload after a save elsewhere usually brings the same data,
    // and rebuilding would drop the scroll position and anything selected.
    if (m_content && m_shownData && *m_shownData == data)
        return;
    if (!m_config.build)
        return;
    QWidget *content = m_config.build(data, *this);
    if (!content)
        return;
    if (m_content) {
        // The strip may sit in the old content, under its heading: it stays the view's.
        if (m_banner->parentWidget() != m_page)
            m_pageLayout->insertWidget(0, m_banner);
        // The layout hands back the item that held the old content: ours to delete.
        delete m_pageLayout->replaceWidget(m_content, content);
        m_content->hide();
        m_content->deleteLater();
    } else {
        m_pageLayout->insertWidget(1, content, m_config.compact ? 0 : 1);
        if (!m_config.compact) {
            // The content takes the height the banner leaves; drop the placeholder stretch.
            if (QLayoutItem *stretch = m_pageLayout->takeAt(m_pageLayout->count() - 1))
                delete stretch;
        }
    }
    m_content = content;
    placeBanner();
    if (!m_config.update)
        m_shownData = data;
}

void ApiView::placeBanner()
{
    // Every page has the strip in one place, under its heading: a page whose
    // heading is outside the view (a pushed page's bar, a heading over the
    // view) has it at the view's top, and content that opens with its own
    // heading has it put right under that.
    auto *column = qobject_cast<QBoxLayout *>(m_content->layout());
    QLayoutItem *first = column && column->count() > 0 ? column->itemAt(0) : nullptr;
    if (first && qobject_cast<PageHeader *>(first->widget()))
        column->insertWidget(1, m_banner);
}

void ApiView::showState()
{
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (!m_loaded) {
        const ApiException error = m_error.value_or(ApiException(0, unexpectedMessage()));
        if (m_errorState) {
            m_errorState->setError(error);
        } else {
            m_errorState = new ErrorState(error, [this] { load(); });
            m_stack->addWidget(m_errorState);
        }
        m_stack->setCurrentWidget(m_errorState);
        return;
    }
    m_stack->setCurrentWidget(m_page);
}

void ApiView::reportUnexpected()
{
    alert_popup::showAlert(this, unexpectedMessage(), AlertKind::error);
}

OfflineCopyBanner *ApiView::banner() const
{
    return m_loaded && m_banner->isVisibleTo(m_page) && m_stack->currentWidget() == m_page ? m_banner : nullptr;
}

ErrorState *ApiView::errorState() const
{
    return m_errorState && m_stack->currentWidget() == m_errorState ? m_errorState : nullptr;
}

BusyIndicator *ApiView::progress() const
{
    return m_stack->currentIndex() == 0 ? m_progress : nullptr;
}
