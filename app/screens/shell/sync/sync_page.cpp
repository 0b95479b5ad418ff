#include "screens/shell/sync/sync_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "services/api_exception.h"
#include "services/connectivity_monitor.h"
#include "services/panel_data.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/frames/page_header.h"
#include "widgets/overlays/guarded.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/tone.h"
#include "widgets/widgets.h"
#include "widgets/frames/zv_card.h"

using namespace Qt::StringLiterals;

namespace {

QLabel *text(const QString &value, const TextStyle &style, QWidget *parent)
{
    return widgets::plainLabel(value, style, widgets::Wrap::words, parent);
}

QLabel *iconLabel(const QString &name, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icons::pixmap(name, color, 24, parent->devicePixelRatioF()));
    label->setFixedSize(24, 24);
    return label;
}

// Whether a waiting change belongs to another administrator than the one signed in.
bool queuedByAnother(const OutboxItem &item, const std::optional<Admin> &admin)
{
    if (!item.adminId || !admin)
        return false;
    const auto owner = admin->outboxOwner();
    return owner && *item.adminId != *owner;
}

} // namespace

SyncPage::SyncPage(AppServices &services, QWidget *parent) : QWidget(parent), m_services(services)
{
    setObjectName(u"syncPage"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_warmButton = new QPushButton(icons::icon(u"cloud_download"_s, ZV::primary), u"تجهيز العمل دون إنترنت"_s, this);
    m_warmButton->setObjectName(u"syncWarm"_s);
    AppTheme::setRole(m_warmButton, "variant", u"outlined"_s);
    connect(m_warmButton, &QPushButton::clicked, this, [this] { _warm(); });
    m_syncButton = new QPushButton(icons::icon(u"sync"_s, Qt::white), u"مزامنة الآن"_s, this);
    m_syncButton->setObjectName(u"syncNow"_s);
    AppTheme::setRole(m_syncButton, "variant", u"filled"_s);
    connect(m_syncButton, &QPushButton::clicked, this, [this] { _syncNow(); });
    column->addWidget(new PageHeader(u"المزامنة"_s, u"العمليات المحفوظة على الجهاز تُرسل تلقائياً عند توفر الإنترنت."_s,
                                     {m_warmButton, m_syncButton}, this));

    m_progressRow = new QWidget(this);
    auto *progressLayout = new QHBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(24, 0, 24, 0);
    m_progressBar = new QProgressBar(m_progressRow);
    m_progressBar->setObjectName(u"syncProgress"_s);
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setMaximumHeight(4);
    progressLayout->addWidget(m_progressBar);
    m_progressRow->hide();
    column->addWidget(m_progressRow);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *canvas = new QWidget(scroll);
    m_lists = new QVBoxLayout(canvas);
    m_lists->setContentsMargins(24, 0, 24, 24);
    m_lists->setSpacing(0);
    m_lists->addStretch();
    scroll->setWidget(canvas);
    column->addWidget(scroll, 1);
    showLists();

    connect(&m_services.data(), &PanelData::pendingChanged, this, [this] { _load(); });
    // A flush that kept its items leaves the count as it was but their errors
    // changed: the lists follow every flush's end too.
    connect(&m_services.data(), &PanelData::flushed, this, [this] { _load(); });
    _load();
}

QString SyncPage::syncedMessage(int sent, int failed)
{
    return u"تمت المزامنة: أُرسلت "_s + QString::number(sent) + u" وفشلت "_s + QString::number(failed) + u"."_s;
}

QString SyncPage::waitingMessage()
{
    return u"لوحة أخرى مفتوحة على هذا الجهاز ترسل التغييرات الآن، وستُكمل هذه اللوحة الإرسال بعدها تلقائياً."_s;
}

QString SyncPage::warmedMessage(int pages)
{
    return u"تم تجهيز "_s + QString::number(pages) + u" صفحة للعمل دون إنترنت."_s;
}

void SyncPage::setBusy(bool busy)
{
    m_busy = busy;
    m_syncButton->setEnabled(!busy);
}

void SyncPage::setProgress(std::optional<double> progress)
{
    m_progress = progress;
    m_warmButton->setEnabled(!progress);
    m_progressRow->setVisible(progress.has_value());
    if (progress)
        m_progressBar->setValue(int(*progress * 1000));
}

QCoro::Task<> SyncPage::_load()
{
    QPointer self = this;
    const int generation = ++m_loadGeneration;
    LocalStore &store = m_services.data().store();
    try {
        auto pending = co_await store.pending();
        // The store answers on a later turn, also after the panel that held this
        // page and its store is gone: nothing of either is read then.
        if (!self)
            co_return;
        auto failed = co_await store.failed();
        // A newer load started meanwhile (the counter moved again): it wins.
        if (!self || generation != m_loadGeneration)
            co_return;
        const auto &admin = m_services.auth().admin();
        const PanelData &data = m_services.data();
        m_pending.clear();
        m_others.clear();
        for (auto &item : pending) {
            // Sent already; it stays on the device only until the store can remove it.
            if (item.id && data.sentAwaitingRemoval(*item.id))
                continue;
            (queuedByAnother(item, admin) ? m_others : m_pending).append(std::move(item));
        }
        m_failed = std::move(failed);
        showLists();
    } catch (...) {
        if (self && generation == m_loadGeneration)
            guarded::show(this, guarded::failureOf(std::current_exception()));
    }
}

QCoro::Task<> SyncPage::_syncNow()
{
    QPointer self = this;
    ConnectivityMonitor &monitor = m_services.monitor();
    PanelData &data = m_services.data();
    const int pendingBefore = data.pending();
    const int failedBefore = data.failed();
    auto run = guarded::run(
        this,
        [self, &monitor]() -> QCoro::Task<std::optional<SyncReport>> {
            // One check and one flush, shared with a check of the timer that
            // is running, and one back-off for both.
            auto syncing = monitor.syncNow();
            const SyncReport report = co_await std::move(syncing);
            if (!self)
                co_return std::nullopt;
            co_await self->_load();
            co_return report;
        },
        // Back on every road out, so a failed run never leaves the button dead.
        {.busy = [self](bool busy) {
            if (self)
                self->setBusy(busy);
        }});
    const std::optional<std::optional<SyncReport>> outcome = co_await std::move(run);
    if (!self || !outcome || !*outcome)
        co_return;
    const SyncReport &report = **outcome;
    if (report.waiting) {
        widgets::toast(this, waitingMessage(), AlertKind::info);
        co_return;
    }
    if (report.unremovedBecause || report.cacheKeptBecause) {
        // Sent, so the run did what it was asked; the device's refusal to
        // tidy up after it is the user's to mend. One refusal (a full disk,
        // say) usually stands behind both, and is said once.
        QString text = syncedMessage(report.sent, report.failed);
        for (const std::optional<QString> *because : {&report.unremovedBecause, &report.cacheKeptBecause}) {
            if (*because && !text.contains(**because))
                text += u' ' + **because;
        }
        if (report.unremovedBecause)
            text += u" ستُحذف المرسلة من قائمة الانتظار تلقائياً حين يمكن ذلك، دون أن تُرسل مرة أخرى."_s;
        if (report.cacheKeptBecause)
            text += u" قد تعرض الصفحات المحفوظة بيانات أقدم من التغييرات حتى تُفرَّغ تلقائياً."_s;
        widgets::toast(this, text, AlertKind::warning);
        co_return;
    }
    if (report.stopped) {
        widgets::toast(this, u"تعذّر الوصول للخادم الآن. ستُعاد المحاولة تلقائياً."_s, AlertKind::error);
        co_return;
    }
    // A flush of the monitor's own may have sent changes meanwhile, so the
    // run's outcome is read from the counters as well: a change refused by
    // either flush must not read as a success.
    const int rejected = std::max(report.failed, data.failed() - failedBefore);
    const int sent = std::max(report.sent, pendingBefore - data.pending() - rejected);
    widgets::toast(this, syncedMessage(sent, rejected), rejected > 0 ? AlertKind::warning : AlertKind::success);
}

QCoro::Task<> SyncPage::_discard(OutboxItem item)
{
    QPointer self = this;
    PanelData &data = m_services.data();
    QString message = u"سيُحذف \""_s + item.label + u"\" نهائياً ولن يُرسل للخادم."_s;
    auto asking = widgets::confirmDialog(this, u"حذف"_s, std::move(message), u"حذف العملية"_s, {.danger = true});
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self || !item.id)
        co_return;
    auto discard = guarded::run(this, [self, &data, id = *item.id]() -> QCoro::Task<> {
        co_await data.discard(id);
        if (self)
            co_await self->_load();
    });
    co_await std::move(discard);
}

QCoro::Task<> SyncPage::_warm()
{
    QPointer self = this;
    AppServices &services = m_services;
    auto warm = guarded::run(
        this,
        [self, &services]() -> QCoro::Task<WarmReport> {
            AppServices::Progress progress = [self](int done, int total) {
                if (self && total > 0)
                    self->setProgress(double(done) / total);
            };
            co_return co_await services.warmNow(std::move(progress));
        },
        {.busy = [self](bool busy) {
            if (self)
                self->setProgress(busy ? std::optional<double>(0.0) : std::nullopt);
        }});
    const std::optional<WarmReport> report = co_await std::move(warm);
    if (!self || !report)
        co_return;
    if (report->offline)
        widgets::toast(this, u"انقطع الاتصال أثناء التنزيل. أعد المحاولة عند توفر الإنترنت."_s, AlertKind::error);
    else
        widgets::toast(this, warmedMessage(report->fetched + report->fresh), AlertKind::success);
}

void SyncPage::showLists()
{
    // Rebuilt whole on every load: the lists are short and hold no input. The
    // old lists go at once and the new ones show at once (a layout would only
    // show them on the loop's next turn), so the page never shows both.
    if (m_listsContent) {
        m_listsContent->hide();
        m_listsContent->deleteLater();
    }
    m_listsContent = new QWidget(m_lists->parentWidget());
    auto *content = new QVBoxLayout(m_listsContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    content->addWidget(text(u"بانتظار الإرسال ("_s + QString::number(m_pending.size()) + u")"_s, ZV::titleLg(),
                            m_listsContent));
    content->addSpacing(8);
    content->addWidget(_list(m_pending, false));
    content->addSpacing(24);
    content->addWidget(text(u"رفضها الخادم ("_s + QString::number(m_failed.size()) + u")"_s, ZV::titleLg(),
                            m_listsContent));
    content->addSpacing(8);
    content->addWidget(_list(m_failed, true));
    if (!m_others.isEmpty()) {
        content->addSpacing(24);
        content->addWidget(text(u"بانتظار مدير آخر ("_s + QString::number(m_others.size()) + u")"_s, ZV::titleLg(),
                                m_listsContent));
        content->addSpacing(4);
        content->addWidget(text(u"أنشأ هذه العمليات مدير آخر على هذا الجهاز، وتُرسل عندما يسجّل دخوله مرة أخرى."_s,
                                ZV::bodyMd().withColor(ZV::muted), m_listsContent));
        content->addSpacing(8);
        content->addWidget(_list(m_others, false));
    }
    m_lists->insertWidget(0, m_listsContent);
    m_listsContent->show();
}

QWidget *SyncPage::_list(const QList<OutboxItem> &items, bool rejected)
{
    auto *list = new QWidget(m_listsContent);
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (items.isEmpty()) {
        auto *empty = text(rejected ? u"لا توجد عمليات مرفوضة."_s : u"لا توجد عمليات معلّقة."_s, ZV::bodyMd(), list);
        layout->addWidget(new ZvCard(empty, QMargins(16, 16, 16, 16), {}, list));
        return list;
    }
    for (const OutboxItem &item : items)
        layout->addWidget(itemCard(item, rejected));
    return list;
}

QWidget *SyncPage::itemCard(const OutboxItem &item, bool rejected)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(rejected ? iconLabel(u"error_outline"_s, ZV::error, body)
                            : iconLabel(u"schedule"_s, ZV::warning, body),
                   0, Qt::AlignTop);

    auto *details = new QVBoxLayout;
    details->setSpacing(2);
    details->addWidget(text(item.label, ZV::titleMd(), body));
    const TextStyle small = ZV::bodySm();
    // The mark before the isolated time keeps the line a right-to-left one, so
    // it stays at the start side like the label above it.
    details->addWidget(text(u"\u200F"_s + text_format::ltr(text_format::timeText(item.createdAt)), small, body));
    if (item.lastError && !item.lastError->isEmpty())
        details->addWidget(text(*item.lastError, small.withColor(rejected ? ZV::error : tone::text(Tone::pending)), body));
    row->addLayout(details, 1);

    if (rejected) {
        auto *discard = new QPushButton(u"حذف"_s, body);
        discard->setObjectName(u"syncDiscard"_s);
        AppTheme::setRole(discard, "variant", u"text"_s);
        connect(discard, &QPushButton::clicked, this, [this, item] { _discard(item); });
        row->addWidget(discard, 0, Qt::AlignVCenter);
    }
    auto *card = new ZvCard(body, QMargins(16, 16, 16, 16), {}, m_listsContent);
    card->setProperty("outboxId", item.id ? QVariant(*item.id) : QVariant());
    return card;
}
