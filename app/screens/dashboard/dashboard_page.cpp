/*
 * Loads the landing page's figures through the data gateway and draws them as a banner, attention
 * chips and a grid of tiles. Loading code puts its results in members and then calls rebuild,
 * which replaces the whole content with widgets made from those members. _load shows the main
 * answer first; for a company admin it then fetches two more answers, which add chips and tiles. A
 * run of _load stores its answers only while m_generation still equals its own number, so a slow
 * older run cannot overwrite a newer one.
 */
#include "screens/dashboard/dashboard_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/admin.h"
#include "models/dashboard_data.h"
#include "models/json_read.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "services/api_exception.h"
#include "services/panel_data.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/frames/api_view.h"
#include "widgets/controls/busy_indicator.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/controls/tone.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace {

// The member "data" when it is an object, else the whole answer.
Json content(const Json &answer)
{
    if (answer.is_object() && answer.contains("data") && answer["data"].is_object())
        return answer["data"];
    return answer;
}

// A missing member, or a value that is no object, reaches _num as JSON null, so callers can ask
// for any key without checking first.
double num(const Json &object, const char *key)
{
    return dashboard_data::_num(object.is_object() && object.contains(key) ? object[key] : Json());
}

// Plain text is forced because some of these texts come from data, such as the admin's name; by
// default a QLabel would render markup it detects in them.
QLabel *plain(const QString &text, const TextStyle &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    style.applyTo(label);
    return label;
}

// There is no default case, so a compiler can warn when AttentionTone gains a value. The return
// after the switch serves pending and anything unlisted.
Tone toneOf(AttentionTone tone)
{
    switch (tone) {
    case AttentionTone::critical:
        return Tone::critical;
    case AttentionTone::positive:
        return Tone::positive;
    case AttentionTone::pending:
        break;
    }
    return Tone::pending;
}

// The dark greeting banner.
class HeroFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(frame, ZV::sidebar);
        // Both glow circles are centred outside the frame, so the clip keeps them within its
        // rounded corners.
        painter.setClipPath(frame);
        QColor glow = ZV::primary;
        glow.setAlphaF(0.25);
        painter.setBrush(glow);
        painter.setPen(Qt::NoPen);
        // Centred 40 pixels above the top edge with radius 140, so the glow reaches 100 pixels
        // down into the banner. The second one, 30 below the bottom with radius 110, reaches 80
        // pixels up.
        painter.drawEllipse(QPointF(width() * 0.1, -40), 140, 140);
        glow.setAlphaF(0.15);
        painter.setBrush(glow);
        painter.drawEllipse(QPointF(width() * 0.25, height() + 30), 110, 110);
    }
};

} // namespace

DashboardPage::DashboardPage(AppServices &services, std::function<void(const QString &)> onOpenSection, QWidget *parent)
    : QWidget(parent), m_services(services), m_onOpenSection(std::move(onOpenSection))
{
    setObjectName(u"dashboardPage"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&services.data(), &PanelData::revisionChanged, this, [this] { _load(); });
    rebuild();
    _load();
}

// Defined here because the header only forward-declares ApiException, and the unique_ptr in
// m_error needs the complete type to delete it.
DashboardPage::~DashboardPage() = default;

// True for a signed-in admin who has a company id and is not super. It decides the banner's title
// and chips, which tiles appear, and whether _load asks for the two extra answers.
bool DashboardPage::companyMode() const
{
    const auto &admin = m_services.auth().admin();
    return admin && admin->companyId && !admin->isSuper;
}

// Can be started again while an earlier run still waits. If run 1 is waiting and a refresh starts
// run 2, m_generation becomes 2 and the late answer of run 1 is dropped on arrival, whether it
// succeeded or failed.
QCoro::Task<> DashboardPage::_load()
{
    QPointer self = this;
    const int run = ++m_generation;
    m_offline = false;
    // The busy indicator is for the first load only. Later runs leave the present figures in place
    // until the new answer comes.
    m_loading = !m_data;
    rebuild();
    PanelData &gateway = m_services.data();
    Loaded answer;
    try {
        answer = co_await gateway.load(u"/admin/dashboard"_s);
    } catch (const ApiException &error) {
        // The page is tested first: if it is gone, m_generation may not be read at all.
        if (!self || run != m_generation)
            co_return;
        // Figures from an earlier load stay on the page after a failure, since rebuild looks at
        // m_error only while m_data is empty.
        m_error = std::make_unique<ApiException>(error);
        m_loading = false;
        rebuild();
        co_return;
    }
    if (!self || run != m_generation)
        co_return;
    m_data = content(answer.data);
    m_offline = answer.fromCache;
    m_savedAt = answer.fetchedAt;
    m_error.reset();
    m_loading = false;
    // Draws the main figures without waiting for the extra answers. On a reload the chips and
    // extra tiles still come from the previous inventory and purchasing data at this point.
    rebuild();
    if (!companyMode())
        co_return;

    // Both tasks are started before the first co_await, so the two requests overlap and the wait
    // is about that of the slower one.
    auto inventory = _optional(u"/admin/inventory"_s);
    auto purchasing = _optional(u"/admin/purchasing"_s);
    auto inventoryData = co_await inventory;
    auto purchasingData = co_await purchasing;
    if (!self || run != m_generation)
        co_return;
    // A request that failed gives nullopt here, which also clears what an earlier run had stored,
    // so its chips and tiles disappear.
    m_inventory = std::move(inventoryData);
    m_purchasing = std::move(purchasingData);
    rebuild();
}

// Turns an ApiException into nullopt, so one failed extra request does not disturb the rest of the
// page. The path is taken by value because the coroutine may outlive the caller's temporary.
QCoro::Task<std::optional<Json>> DashboardPage::_optional(QString path)
{
    QPointer self = this;
    PanelData &gateway = m_services.data();
    try {
        const Loaded answer = co_await gateway.load(path);
        // One cached extra answer is enough to mark the whole page as an offline copy, even if the
        // main answer was fresh. The banner appears with the rebuild that _load does afterwards.
        if (answer.fromCache && self) {
            m_offline = true;
            m_savedAt = answer.fetchedAt;
        }
        co_return content(answer.data);
    } catch (const ApiException &) {
        // Only the parts built on this answer are left out.
        co_return std::nullopt;
    }
}

// Shows one of three states, tested in this order: loading, no data, data. The order matters,
// because hero and kpiGrid dereference the admin and m_data and may run only in the last one.
void DashboardPage::rebuild()
{
    // Deletion is deferred because the refresh button sits inside this content, and its click
    // leads here through _load while the button is still emitting.
    if (m_content)
        m_content->deleteLater();
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_layout->addWidget(m_content);

    if (m_loading) {
        column->addStretch();
        column->addWidget(new BusyIndicator(36, m_content), 0, Qt::AlignCenter);
        column->addStretch();
        return;
    }
    if (!m_data) {
        // Copied into a local, so the error view does not depend on m_error, which a later load
        // replaces or resets.
        const ApiException error = m_error ? *m_error : ApiException(0, u"تعذّر تحميل لوحة المعلومات."_s);
        QPointer self = this;
        column->addWidget(new ErrorState(error, [self] {
            if (self)
                self->_load();
        }, m_content));
        return;
    }
    if (m_offline)
        column->addWidget(new OfflineCopyBanner(m_savedAt, m_content));

    auto *scroll = new QScrollArea(m_content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *canvas = new QWidget(scroll);
    auto *list = new QVBoxLayout(canvas);
    list->setContentsMargins(24, 24, 24, 24);
    list->setSpacing(0);
    list->addWidget(hero(canvas));
    list->addSpacing(16);
    if (QWidget *strip = attentionStrip(canvas)) {
        list->addWidget(strip);
        list->addSpacing(16);
    }
    list->addWidget(kpiGrid(canvas));
    list->addSpacing(24);
    list->addStretch();
    scroll->setWidget(canvas);
    column->addWidget(scroll, 1);
}

// Needs a signed-in admin, since the optional is dereferenced without a test.
QWidget *DashboardPage::hero(QWidget *parent) const
{
    const Admin &admin = *m_services.auth().admin();
    const QDateTime now = QDateTime::currentDateTime();
    const bool company = companyMode();
    auto *frame = new HeroFrame(parent);
    frame->setObjectName(u"dashboardHero"_s);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(24, 24, 24, 24);
    auto *text = new QVBoxLayout;
    text->setSpacing(6);
    QColor faded(Qt::white);
    faded.setAlphaF(0.7);
    text->addWidget(plain(dashboard_data::greetingFor(now) + u"، "_s + admin.name, ZV::bodyLg().withColor(faded), frame));
    const QString title = company ? admin.companyTitle.value_or(u"شركتي"_s) : u"لوحة التحكم"_s;
    // Covers a company title that is present but empty; value_or above covers only one that is
    // absent.
    text->addWidget(plain(title.isEmpty() ? u"شركتي"_s : title, TextStyle{700, 32, 40, Qt::white}, frame));
    QStringList chips{dashboard_data::arabicLongDate(now)};
    if (company && admin.companyCode && !admin.companyCode->isEmpty())
        chips << u"كود الشركة "_s + *admin.companyCode;
    if (!company)
        chips << u"مدير التطبيق"_s;
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    for (const QString &chip : chips) {
        auto *pill = plain(chip, TextStyle{600, 12, 18, Qt::white}, frame);
        // plain turns word wrap on; a chip has to stay on one line.
        pill->setWordWrap(false);
        pill->setContentsMargins(10, 4, 10, 4);
        chipRow->addWidget(pill);
    }
    chipRow->addStretch();
    text->addLayout(chipRow);
    row->addLayout(text, 1);

    auto *refresh = new QToolButton(frame);
    refresh->setObjectName(u"dashboardRefresh"_s);
    refresh->setToolTip(u"تحديث"_s);
    refresh->setIcon(icons::icon(u"refresh"_s, Qt::white));
    refresh->setAutoRaise(true);
    // The method is const but a click has to start _load, which changes the page, so the const is
    // removed for the connection.
    auto *page = const_cast<DashboardPage *>(this);
    QPointer self = page;
    connect(refresh, &QToolButton::clicked, page, [self] {
        if (self)
            self->_load();
    });
    row->addWidget(refresh, 0, Qt::AlignTop);
    return frame;
}

// Returns null when there is nothing to report, and rebuild then leaves out both the strip and the
// space below it. Answers that are absent count as empty objects, so the items can come from
// inventory or purchasing alone.
QWidget *DashboardPage::attentionStrip(QWidget *parent)
{
    const Json summary = m_inventory ? JsonRead::obj(*m_inventory, "summary") : Json::object();
    const Json kpis = m_purchasing ? JsonRead::obj(*m_purchasing, "kpis") : Json::object();
    const auto items = dashboard_data::attentionItems(num(summary, "low_stock_count"), num(summary, "orders_ready"),
                                                      num(summary, "orders_waiting"), num(kpis, "overdue"));
    if (items.isEmpty())
        return nullptr;
    auto *strip = new QWidget(parent);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (const AttentionItem &item : items) {
        // The overdue figure is an amount of money although it travels in the field named count;
        // the other items are quantities.
        const QString count = item.key == u"overdue"_s ? widgets::money(Json(item.count)) : widgets::qty(Json(item.count));
        auto *chip = new QPushButton(count + u"  "_s + item.title, strip);
        chip->setObjectName(u"attentionChip"_s);
        chip->setProperty("section", item.section);
        chip->setProperty("tone", int(toneOf(item.tone)));
        AppTheme::setRole(chip, "variant", u"chip"_s);
        chip->setCursor(Qt::PointingHandCursor);
        // Copied for the handler, because item refers to a list that is gone when this method
        // returns.
        const QString section = item.section;
        connect(chip, &QPushButton::clicked, this, [this, section] {
            if (m_onOpenSection)
                m_onOpenSection(section);
        });
        row->addWidget(chip);
    }
    row->addStretch();
    return strip;
}

// Collects the tiles first and places them afterwards, so optional tiles leave no holes in the
// grid. A company admin gets between one and seven, anyone else the fixed six. m_data must hold a
// value.
QWidget *DashboardPage::kpiGrid(QWidget *parent) const
{
    struct Tile {
        QString label;
        QString value;
        QString icon;
        QColor color;
    };
    QList<Tile> tiles;
    const Json &data = *m_data;
    const auto count = [&data](const char *key) { return widgets::qty(JsonRead::number(data, key)); };
    if (companyMode()) {
        tiles << Tile{u"إجمالي المناديب"_s, count("totalSubscriptionsCount"), u"groups"_s, ZV::primary};
        if (num(data, "totalInenabledSubscriptions") > 0)
            tiles << Tile{u"المعطّلون"_s, count("totalInenabledSubscriptions"), u"block"_s, ZV::error};
        const Json summary = m_inventory ? JsonRead::obj(*m_inventory, "summary") : Json::object();
        // An absent answer and one without a summary both end up as an empty object, so these
        // tiles are left out instead of showing blank values. The purchasing tiles below follow
        // the same rule.
        if (!summary.empty()) {
            tiles << Tile{u"الأصناف"_s, widgets::qty(JsonRead::number(summary, "products")), u"sell"_s, ZV::primary};
            tiles << Tile{u"كمية العهد"_s, widgets::qty(JsonRead::number(summary, "custody_qty")), u"work"_s, ZV::primary};
        }
        const Json kpis = m_purchasing ? JsonRead::obj(*m_purchasing, "kpis") : Json::object();
        if (!kpis.empty()) {
            const auto money = [&kpis](const char *key) { return widgets::money(kpis.contains(key) ? kpis[key] : Json()); };
            tiles << Tile{u"مشتريات الشهر"_s, money("purchases_this_month"), u"shopping_cart"_s, ZV::primary};
            tiles << Tile{u"مدفوع هذا الشهر"_s, money("paid_this_month"), u"payments"_s, ZV::success};
            tiles << Tile{u"المستحق للموردين"_s, money("outstanding"), u"account_balance_wallet"_s, ZV::error};
        }
    } else {
        tiles << Tile{u"إجمالي المشتركين"_s, count("totalSubscriptionsCount"), u"people"_s, ZV::primary}
              << Tile{u"مشتركو اليوم"_s, count("todaySubscriptions"), u"today"_s, ZV::primary}
              << Tile{u"تجريبي اليوم"_s, count("todayFreeTrialSubscriptions"), u"hourglass_empty"_s, ZV::warning}
              << Tile{u"اشتراك مدفوع اليوم"_s, count("todayPaidSubscriptions"), u"verified"_s, ZV::success}
              << Tile{u"فعّال"_s, count("totalActiveSubscriptions"), u"check_circle"_s, ZV::success}
              << Tile{u"غير فعّال"_s, count("totalInactiveSubscriptions"), u"block"_s, ZV::error};
    }
    auto *grid = new QWidget(parent);
    grid->setObjectName(u"kpiGrid"_s);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    const int columns = 3;
    for (int i = 0; i < tiles.size(); ++i) {
        const Tile &tile = tiles[i];
        // Fills row by row: tile 4 goes to row 4 / 3 = 1 and column 4 % 3 = 1, the middle of the
        // second row.
        layout->addWidget(new StatTile(tile.label, tile.value, tile.icon, tile.color, grid), i / columns, i % columns);
    }
    return grid;
}
