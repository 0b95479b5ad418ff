/*
 * Builds the dashboard of a company or of the platform: a greeting banner, attention chips, figure
 * tiles, charts and lists, fed by up to three answers that an ApiView loads. The constructor
 * settles the mode once from the signed-in admin, and the mode decides the sources requested, the
 * banner's side card and the tiles. The view's build and update hooks both turn the raw array into
 * a DashboardAnswers by position and pass it to DashboardBody::set, which hands it down to the
 * parts. Widgets stay across updates, and a part that has to recreate its children first compares
 * what it would show with what it showed last. The refresh button goes back to the page's _load,
 * which reloads the view and raises a toast if that fails while figures are on show.
 */
#include "screens/shell/dashboard/dashboard_page.h"

#include <algorithm>
#include <cmath>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "models/admin.h"
#include "models/dashboard_data.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/shell/dashboard/dashboard_charts.h"
#include "services/panel_data.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/controls/tone.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace {

// alpha runs from 0, transparent, to 1, opaque; low values give the translucent layers over the
// dark banner.
QColor white(qreal alpha)
{
    QColor color(Qt::white);
    color.setAlphaF(float(alpha));
    return color;
}

// Looks the key up only in an object that holds it and otherwise passes a default Json to _num, so
// callers can read from empty or absent objects without checking first.
double num(const Json &object, const char *key)
{
    return dashboard_data::_num(object.is_object() && object.contains(key) ? object[key] : Json());
}

ElidedLabel *styledText(const TextStyle &style, QWidget *parent, const char *name = nullptr, int lines = 2)
{
    auto *label = new ElidedLabel({}, style, lines, parent);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The pixmap is rendered once, at the parent's device pixel ratio when the label is made; without
// a parent the ratio is 1.
QLabel *iconLabel(const QString &name, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icons::pixmap(name, color, size, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(size, size);
    return label;
}

Tone toneOf(AttentionTone tone)
{
    switch (tone) {
    case AttentionTone::critical:
        return Tone::critical;
    case AttentionTone::positive:
        return Tone::positive;
    // Leaves the switch for the shared return below. With no default label, a compiler can warn
    // when an enumerator is added and not handled.
    case AttentionTone::pending:
        break;
    }
    return Tone::pending;
}

QString toneIcon(Tone tone)
{
    switch (tone) {
    case Tone::critical:
        return u"error"_s;
    case Tone::positive:
        return u"check_circle"_s;
    // Covers the pending tone and any tone without an icon of its own.
    default:
        return u"warning"_s;
    }
}

// A bar 6 high filled to a share of its width from the start side.
class UsageBar : public QWidget {
public:
    explicit UsageBar(QWidget *parent) : QWidget(parent) { setFixedHeight(6); }

    void set(double share, const QColor &color)
    {
        // std::clamp would let a NaN through, so a share that is not finite becomes 0 first.
        // Infinity therefore gives an empty bar, while 1.3 gives a full one.
        m_share = std::clamp(std::isfinite(share) ? share : 0.0, 0.0, 1.0);
        m_color = color;
        update();
    }
    double share() const { return m_share; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 3, 3);
        painter.fillPath(track, white(0.15));
        const qreal length = width() * m_share;
        if (length <= 0)
            return;
        // The start side is the right edge in a right-to-left layout: at width 300 and share 0.25
        // the fill is 75 long and begins at x 225 instead of 0.
        const QRectF fill = layoutDirection() == Qt::RightToLeft ? QRectF(width() - length, 0, length, height())
                                                                 : QRectF(0, 0, length, height());
        QPainterPath bar;
        bar.addRoundedRect(fill, 3, 3);
        painter.fillPath(bar, m_color);
    }

private:
    double m_share = 0;
    QColor m_color = ZV::barOnDark;
};

// The translucent panel of the hero that holds the plan or the subscribers' share.
class SidePanel : public QWidget {
public:
    explicit SidePanel(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        // A pen 1 wide is centred on its path, so the half-pixel inset keeps the whole outline
        // inside the widget instead of cutting off its outer half.
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(frame, white(0.08));
        painter.setPen(QPen(white(0.14), 1));
        painter.drawPath(frame);
    }
};

// Shows a company's plan in one of two states: a notice that there is none, or the name, days
// left, usage and end date. The widgets of both states are made once in the constructor, and set()
// switches between them by visibility, since a layout gives hidden widgets no room.
class PlanCard : public SidePanel {
public:
    explicit PlanCard(QWidget *parent)
        : SidePanel(parent)
        , m_none(new QWidget(this))
        , m_name(styledText(ZV::titleMd().withColor(Qt::white), this, "planName", 1))
        , m_days(styledText(ZV::bodySmStrong(), this, "planDays", 1))
        , m_usageRow(new QWidget(this))
        , m_usage(styledText(ZV::bodySmStrong().withColor(Qt::white), m_usageRow, "planUsage", 1))
        , m_bar(new UsageBar(this))
        , m_end(styledText(ZV::bodySm().withColor(white(0.7)), this, "planEnd", 1))
    {
        setObjectName(u"planCard"_s);
        m_bar->setObjectName(u"planBar"_s);
        auto *none = new QHBoxLayout(m_none);
        none->setContentsMargins(0, 0, 0, 0);
        none->setSpacing(8);
        none->addWidget(iconLabel(u"info"_s, ZV::warningOnDark, 20, m_none), 0, Qt::AlignTop);
        auto *noneText = styledText(ZV::bodyMd().withColor(Qt::white), m_none, "planNone");
        noneText->setText(u"لا توجد باقة فعّالة لهذه الشركة"_s);
        none->addWidget(noneText, 1);

        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(m_name, 1);
        head->addWidget(m_days, 0, Qt::AlignVCenter);
        m_days->setAlignment(Qt::AlignTrailing);

        auto *usage = new QHBoxLayout(m_usageRow);
        usage->setContentsMargins(0, 0, 0, 0);
        auto *reps = styledText(ZV::bodySm().withColor(white(0.7)), m_usageRow, nullptr, 1);
        reps->setText(u"المناديب"_s);
        usage->addWidget(reps, 1);
        usage->addWidget(m_usage);

        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        column->addWidget(m_none);
        column->addLayout(head);
        column->addWidget(m_usageRow);
        column->addWidget(m_bar);
        column->addWidget(m_end);
    }

    // used is the number of representatives, set against the plan's own limit. The card is reused
    // for later answers, so each path through here has to settle the visibility of every part; one
    // left out would keep the state of the previous plan.
    void set(const Json &plan, double used, const QDateTime &now)
    {
        // An object without keys counts as no plan, the same as a value that is not an object.
        const bool empty = !plan.is_object() || plan.empty();
        m_none->setVisible(empty);
        m_name->setVisible(!empty);
        if (empty) {
            m_days->hide();
            m_usageRow->hide();
            m_bar->hide();
            m_end->hide();
            return;
        }
        m_name->setText(JsonTranslated::tr(JsonRead::obj(plan, "package"), u"الباقة"_s));
        const double limit = num(plan, "no_of_subscriptions");
        const auto usage = dashboard_data::repUsage(limit, used);
        const QString end = JsonRead::shown(plan, "end_date");
        const auto days = dashboard_data::daysLeft(end, now);
        // Without a day count the label is hidden and keeps its old text, which is replaced before
        // it shows again.
        m_days->setVisible(days.has_value());
        if (days) {
            // The sign and the 30-day limit choose text and colour: -1 reads as expired in the
            // error colour, 0 to 30 as ending soon in the warning colour, and 31 or more as days
            // remaining in the success colour.
            const QString count = QString::number(*days);
            if (*days < 0)
                setDays(u"انتهت الباقة"_s, ZV::errorOnDark);
            else if (*days > 30)
                setDays(u"متبقي "_s + count + u" يوماً"_s, ZV::successOnDark);
            else
                setDays(u"تنتهي خلال "_s + count + u" يوماً"_s, ZV::warningOnDark);
        }
        // The row and the bar appear together, and only when repUsage could give a share for this
        // limit.
        m_usageRow->setVisible(usage.has_value());
        m_bar->setVisible(usage.has_value());
        if (usage) {
            m_usage->setText(text_format::qty(Json(used)) + u" من "_s + text_format::qty(Json(limit)));
            // The bar turns to the warning colour from nine tenths of the limit. UsageBar caps the
            // fill at its full width, while the text beside it still gives the real count.
            m_bar->set(*usage, *usage >= 0.9 ? ZV::warningOnDark : ZV::barOnDark);
        }
        // An empty end date hides the label, so the text set next is not seen.
        m_end->setVisible(!end.isEmpty());
        m_end->setText(u"ينتهي في "_s + text_format::dateOnly(Json(end.toStdString())));
    }

private:
    void setDays(const QString &label, const QColor &color)
    {
        m_days->setText(label);
        m_days->setTextStyle(ZV::bodySmStrong().withColor(color));
    }

    QWidget *m_none;
    ElidedLabel *m_name;
    ElidedLabel *m_days;
    // Has to stay declared before m_usage, whose initialiser takes this widget as its parent:
    // members are initialised in the order of their declaration.
    QWidget *m_usageRow;
    ElidedLabel *m_usage;
    UsageBar *m_bar;
    ElidedLabel *m_end;
};

// The platform's counterpart of PlanCard: active subscribers out of all of them, as a count, a bar
// and a percentage. It has no empty state; missing figures are shown as num() reads them.
class AppAdminCard : public SidePanel {
public:
    explicit AppAdminCard(QWidget *parent)
        : SidePanel(parent)
        , m_count(styledText(ZV::kpi().withColor(Qt::white), this, "adminCount", 1))
        , m_bar(new UsageBar(this))
        , m_ratio(styledText(ZV::bodySm().withColor(white(0.7)), this, "adminRatio", 1))
    {
        setObjectName(u"appAdminCard"_s);
        m_bar->setObjectName(u"adminBar"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        auto *title = styledText(ZV::bodySm().withColor(white(0.7)), this, nullptr, 1);
        title->setText(u"المشتركون الفعّالون"_s);
        column->addWidget(title);
        column->addWidget(m_count);
        column->addWidget(m_bar);
        column->addWidget(m_ratio);
    }

    void set(const Json &data)
    {
        const double total = num(data, "totalSubscriptionsCount");
        const double active = num(data, "totalActiveSubscriptions");
        // A total of 0 gives 0 instead of a division by zero, and the clamp holds the share at 1
        // if more are active than the total says. With 30 active of 120 the ratio is 0.25, written
        // below as 25.0.
        const double ratio = total == 0 ? 0 : std::clamp(active / total, 0.0, 1.0);
        m_count->setText(text_format::qty(Json(active)) + u" من "_s + text_format::qty(Json(total)));
        m_bar->set(ratio, ZV::barOnDark);
        m_ratio->setText(QString::number(ratio * 100, 'f', 1) + u"٪ من إجمالي المشتركين"_s);
    }

private:
    ElidedLabel *m_count;
    UsageBar *m_bar;
    ElidedLabel *m_ratio;
};

// A translucent white pill with a small icon and semibold white text.
class HeroChip : public QWidget {
public:
    HeroChip(const QString &icon, const QString &label, QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"heroChip"_s);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 4, 10, 4);
        row->setSpacing(6);
        row->addWidget(iconLabel(icon, Qt::white, 14, this), 0, Qt::AlignVCenter);
        m_text = styledText(ZV::bodySmStrong().withColor(Qt::white), this, nullptr, 1);
        m_text->setText(label);
        row->addWidget(m_text, 0, Qt::AlignVCenter);
    }
    QString label() const { return m_text->text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        // A corner radius of half the height makes both ends semicircles at whatever height the
        // text gives the chip.
        pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(pill, white(0.12));
    }

private:
    ElidedLabel *m_text;
};

// The dark greeting banner: greeting, title and chips, the side card, refresh.
class Hero : public QWidget {
public:
    // Measured on the content inside the margins, not on the banner itself.
    static constexpr int wideFrom = 760;

    Hero(bool company, std::function<void()> onRefresh, QWidget *parent)
        : QWidget(parent)
        , m_company(company)
        , m_texts(new QWidget(this))
        , m_greeting(styledText(ZV::bodyLg().withColor(white(0.7)), m_texts, "heroGreeting", 1))
        , m_title(styledText(ZV::headlineXl().withColor(Qt::white), m_texts, "heroTitle", 2))
        , m_chips(new QWidget(m_texts))
        , m_chipFlow(new FlowLayout(m_chips, 8, 8))
        , m_refresh(new QToolButton(this))
        , m_grid(new QGridLayout(this))
    {
        setObjectName(u"dashboardHero"_s);
        auto *column = new QVBoxLayout(m_texts);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(m_greeting);
        column->addWidget(m_title);
        column->addSpacing(4);
        column->addWidget(m_chips);
        m_chipFlow->setContentsMargins(0, 0, 0, 0);
        // Only one side card is made, according to the mode, and m_side points at it so that
        // arrange() need not know which one it is.
        if (company)
            m_side = m_plan = new PlanCard(this);
        else
            m_side = m_admin = new AppAdminCard(this);
        m_refresh->setObjectName(u"dashboardRefresh"_s);
        m_refresh->setToolTip(u"تحديث"_s);
        m_refresh->setIcon(icons::icon(u"refresh"_s, Qt::white));
        m_refresh->setIconSize(QSize(22, 22));
        m_refresh->setAutoRaise(true);
        m_refresh->setCursor(Qt::PointingHandCursor);
        // onRefresh is called without a check, so it must hold a function.
        connect(m_refresh, &QToolButton::clicked, this, [onRefresh] { onRefresh(); });
        m_grid->setContentsMargins(24, 24, 24, 24);
        // arrange() returns early when the form is unchanged, so m_wide is first set to the
        // opposite of the form wanted; otherwise the parts might never be put into the grid.
        m_wide = !wideFor(width());
        arrange(wideFor(width()));
    }

    // 48 is the left and right margin of 24 each, so the banner goes wide at 808.
    static bool wideFor(int width) { return width - 48 >= wideFrom; }
    bool wide() const { return m_wide; }

    void set(const Admin &admin, const Json &data, const QDateTime &now)
    {
        m_greeting->setText(dashboard_data::greetingFor(now) + u"، "_s + admin.name);
        // A company without a title, or with an empty one, falls through to the general wording on
        // the next line; the platform's title is fixed.
        QString title = m_company ? admin.companyTitle.value_or(QString()) : u"لوحة التحكم"_s;
        m_title->setText(title.isEmpty() ? u"شركتي"_s : title);
        // The date chip is in both modes. The company code joins it only when there is one, and
        // the role chip only in platform mode.
        QList<std::pair<QString, QString>> chips{{u"calendar_today"_s, dashboard_data::arabicLongDate(now)}};
        if (m_company && admin.companyCode && !admin.companyCode->isEmpty())
            chips.append({u"sell"_s, u"كود الشركة "_s + text_format::ltr(*admin.companyCode)});
        if (!m_company)
            chips.append({u"shield"_s, u"مدير التطبيق"_s});
        // The chips are rebuilt only when an icon or a text differs, so a refresh on the same day
        // with the same admin leaves them alone.
        if (chips != m_chipTexts) {
            m_chipTexts = chips;
            // takeAt hands over the layout item but not the widget in it, which still belongs to
            // m_chips; both have to be disposed of.
            while (QLayoutItem *item = m_chipFlow->takeAt(0)) {
                if (QWidget *widget = item->widget())
                    widget->deleteLater();
                delete item;
            }
            for (const auto &[icon, label] : std::as_const(m_chipTexts))
                m_chipFlow->addWidget(new HeroChip(icon, label, m_chips));
        }
        // In company mode totalSubscriptionsCount is the number of representatives, the same
        // figure that the first tile shows.
        if (m_plan)
            m_plan->set(JsonRead::obj(data, "activeSubscription"), num(data, "totalSubscriptionsCount"), now);
        if (m_admin)
            m_admin->set(data);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        arrange(wideFor(width()));
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(frame, ZV::sidebar);
        // Without the clip the two circles below would paint over the rounded corners.
        painter.setClipPath(frame);
        QColor glow = ZV::primary;
        glow.setAlphaF(0.25f);
        painter.setBrush(glow);
        painter.setPen(Qt::NoPen);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The centre lies 40 above the top edge with a radius of 140, so the circle reaches 100
        // down into the banner. Its horizontal place is mirrored with the layout direction, as is
        // that of the second circle, which reaches 80 up from the bottom edge.
        painter.drawEllipse(QPointF(rtl ? width() * 0.1 : width() * 0.9, -40), 140, 140);
        glow.setAlphaF(0.15f);
        painter.setBrush(glow);
        painter.drawEllipse(QPointF(rtl ? width() * 0.3 : width() * 0.7, height() + 30), 110, 110);
    }

private:
    // Moves the same three widgets between one row (texts, side card, refresh) and two rows (texts
    // and refresh, with the side card below). It runs on each resize, and the early return limits
    // the work to a change of form.
    void arrange(bool wide)
    {
        if (wide == m_wide)
            return;
        m_wide = wide;
        // removeWidget gives up only the grid cell; the widget stays alive as a child of the
        // banner.
        m_grid->removeWidget(m_texts);
        m_grid->removeWidget(m_side);
        m_grid->removeWidget(m_refresh);
        // Stretch belongs to the grid's columns, not to the widgets, so it outlives their removal
        // and is cleared before the new form sets its own.
        for (int c = 0; c < 3; ++c)
            m_grid->setColumnStretch(c, 0);
        if (wide) {
            m_grid->setHorizontalSpacing(24);
            m_grid->addWidget(m_texts, 0, 0);
            m_grid->addWidget(m_side, 0, 1, Qt::AlignTop);
            m_grid->addWidget(m_refresh, 0, 2, Qt::AlignTop);
            m_grid->setColumnStretch(0, 5);
            m_grid->setRowMinimumHeight(1, 0);
            m_side->setFixedWidth(340);
        } else {
            m_grid->setHorizontalSpacing(8);
            m_grid->setVerticalSpacing(16);
            m_grid->addWidget(m_texts, 0, 0, 1, 2);
            m_grid->addWidget(m_refresh, 0, 2, Qt::AlignTop);
            m_grid->addWidget(m_side, 1, 0, 1, 3);
            m_grid->setColumnStretch(0, 1);
            // The wide form's setFixedWidth set the minimum and the maximum to 340; both have to
            // be released for the card to span the narrow row.
            m_side->setMinimumWidth(0);
            m_side->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }

    bool m_company;
    // Has to stay declared before the labels and m_chips, whose initialisers take it as parent,
    // just as m_chips comes before m_chipFlow.
    QWidget *m_texts;
    ElidedLabel *m_greeting;
    ElidedLabel *m_title;
    QWidget *m_chips;
    FlowLayout *m_chipFlow;
    // The icon and text pairs now shown, kept to tell whether an update changes them.
    QList<std::pair<QString, QString>> m_chipTexts;
    PlanCard *m_plan = nullptr;
    AppAdminCard *m_admin = nullptr;
    // The same widget as whichever of m_plan and m_admin was made; the other one stays null, and
    // set() fills the one that is not.
    QWidget *m_side = nullptr;
    QToolButton *m_refresh;
    QGridLayout *m_grid;
    bool m_wide = false;
};

// One attention item: tone icon, count, title and a chevron, in the tone's
// colours, darkening briefly when pressed.
class AttentionChip : public QPushButton {
public:
    AttentionChip(const AttentionItem &item, std::function<void(const QString &)> onTap, QWidget *parent)
        : QPushButton(parent), m_tone(toneOf(item.tone))
    {
        setObjectName(u"attentionChip"_s);
        setProperty("section", item.section);
        setProperty("tone", int(m_tone));
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        // The overdue item carries an amount of money; the other items carry a quantity.
        const QString count = item.key == u"overdue"_s ? text_format::money(Json(item.count)) : text_format::qty(Json(item.count));
        // The button has no text of its own, only child labels, so assistive tools need the name
        // spelled out.
        setAccessibleName(count + u' ' + item.title);
        const QColor ink = tone::text(m_tone);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        row->addWidget(iconLabel(toneIcon(m_tone), ink, 18, this), 0, Qt::AlignVCenter);
        auto *countText = styledText(ZV::titleMd().withColor(ink), this, "chipCount", 1);
        countText->setText(count);
        row->addWidget(countText, 0, Qt::AlignVCenter);
        auto *titleText = styledText(ZV::bodyMd().withColor(ink), this, "chipTitle", 1);
        titleText->setText(item.title);
        row->addWidget(titleText, 0, Qt::AlignVCenter);
        row->addWidget(iconLabel(u"chevron_left"_s, ink, 18, this), 0, Qt::AlignVCenter);
        // Lets presses on the icons and labels reach the button beneath them. It has to come after
        // all the children are made, because it sets only those that exist now.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_press.setDuration(200);
        connect(&m_press, &QVariantAnimation::valueChanged, this, [this] { update(); });
        connect(this, &QPushButton::pressed, this, [this] { animateTo(1); });
        connect(this, &QPushButton::released, this, [this] { animateTo(0); });
        // Copied so that the click handler, which runs long after the constructor, does not hold
        // on to the caller's item.
        const QString section = item.section;
        connect(this, &QPushButton::clicked, this, [onTap, section] {
            if (onTap)
                onTap(section);
        });
    }

    // QPushButton works its hint out from its own text and icon, which are not set here, so the
    // sizes come from the layout.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(frame, tone::background(m_tone));
        // The animation may have no valid value before its first run; that counts as not pressed.
        const double pressed = m_press.currentValue().isValid() ? m_press.currentValue().toDouble() : 0.0;
        if (pressed > 0) {
            QColor shade = tone::text(m_tone);
            // The shade grows with the press: at 0.5 it has an alpha of 0.06, and fully pressed
            // 0.12.
            shade.setAlphaF(float(0.12 * pressed));
            painter.fillPath(frame, shade);
        }
        // This paint event replaces the style's drawing, so keyboard focus has to be drawn here as
        // well.
        if (hasFocus()) {
            painter.setPen(QPen(tone::text(m_tone), 1));
            painter.drawPath(frame);
        }
    }

private:
    // Starts from wherever the shade is now, so a quick tap does not jump: released at 0.6, it
    // runs from 0.6 back to 0. The current value has to be read before the start value is
    // replaced.
    void animateTo(double end)
    {
        const QVariant now = m_press.currentValue();
        m_press.stop();
        m_press.setStartValue(now.isValid() ? now.toDouble() : 0.0);
        m_press.setEndValue(end);
        m_press.start();
    }

    Tone m_tone;
    QVariantAnimation m_press;
};

// The row of attention chips, each of which passes its section to the shared callback when
// clicked. It is hidden while there are no items.
class AttentionStrip : public QWidget {
public:
    AttentionStrip(std::function<void(const QString &)> onOpen, QWidget *parent)
        : QWidget(parent), m_onOpen(std::move(onOpen)), m_flow(new FlowLayout(this, 12, 12))
    {
        setObjectName(u"attentionStrip"_s);
        // The gap to the tiles is this widget's own bottom margin, so it disappears together with
        // the strip when there is nothing to show.
        m_flow->setContentsMargins(0, 0, 0, 16);
        hide();
    }

    void set(const QList<AttentionItem> &items)
    {
        // Identifies what is shown by key and count, relying on the title, tone and section to
        // follow from these. Seventeen significant digits tell any two different doubles apart, so
        // even a small change in an amount rebuilds the chips.
        QStringList signature;
        for (const AttentionItem &item : items)
            signature << item.key + u':' + QString::number(item.count, 'g', 17);
        // Comes before the early return so that visibility is settled even when the chips stay as
        // they are.
        setVisible(!items.isEmpty());
        if (signature == m_signature)
            return;
        m_signature = signature;
        while (QLayoutItem *item = m_flow->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                // deleteLater acts only once control is back in the event loop, so the old chip is
                // hidden now to keep it from showing beside the new ones. The delay also keeps a
                // chip alive while its own click is still being handled.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        for (const AttentionItem &item : items)
            m_flow->addWidget(new AttentionChip(item, m_onOpen, this));
    }

private:
    std::function<void(const QString &)> m_onOpen;
    FlowLayout *m_flow;
    QStringList m_signature;
};

// What one StatTile shows. The label also serves KpiGrid::set as the tile's identity.
struct Tile {
    QString label;
    QString value;
    QString icon;
    QColor color;
};

// Lays the figure tiles out in two to four equal columns according to its width. New tiles and a
// new column count both go through arrange(), which does the placing.
class KpiGrid : public QWidget {
public:
    explicit KpiGrid(QWidget *parent) : QWidget(parent), m_grid(new QGridLayout(this))
    {
        setObjectName(u"kpiGrid"_s);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(16);
    }

    // For example, 1200 gives four columns, 1199 three and 799 two.
    static int columnsFor(int width) { return width >= 1200 ? 4 : width >= 800 ? 3 : 2; }

    void set(const QList<Tile> &tiles)
    {
        QStringList labels;
        for (const Tile &tile : tiles)
            labels << tile.label;
        // The same labels in the same order mean the same tiles, so only the values are written;
        // icons and colours are taken to go with the label. Equal lists also have equal lengths,
        // which keeps the index into m_tiles in range.
        if (labels == m_labels) {
            for (qsizetype i = 0; i < tiles.size(); ++i)
                m_tiles[i]->setValue(tiles[i].value);
            return;
        }
        m_labels = labels;
        for (StatTile *tile : std::as_const(m_tiles)) {
            // Hidden at once because the deletion waits for the event loop; the grid gives hidden
            // tiles no room in the meantime.
            tile->hide();
            tile->deleteLater();
        }
        m_tiles.clear();
        for (const Tile &tile : tiles)
            m_tiles << new StatTile(tile.label, tile.value, tile.icon, tile.color, this);
        // No width yields 0 columns, so this makes arrange() place the new tiles even though the
        // width has not changed.
        m_columns = 0;
        arrange();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        arrange();
    }

private:
    void arrange()
    {
        const int columns = columnsFor(width());
        if (columns == m_columns)
            return;
        m_columns = columns;
        for (StatTile *tile : std::as_const(m_tiles))
            m_grid->removeWidget(tile);
        // Goes over all four possible columns, so that going from four to two takes the stretch
        // away from the last two, which would otherwise keep their share of the width.
        for (int c = 0; c < 4; ++c)
            m_grid->setColumnStretch(c, c < columns ? 1 : 0);
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            // Fills row by row: with three columns, tile 4 goes to row 1, column 1.
            m_grid->addWidget(m_tiles[i], int(i) / columns, int(i) % columns);
            // A widget created under a parent that is already visible starts out hidden.
            m_tiles[i]->show();
        }
    }

    QGridLayout *m_grid;
    QList<StatTile *> m_tiles;
    QStringList m_labels;
    int m_columns = 0;
};

// Turns the answers into tiles in display order. The platform has a fixed set of six, while a
// company has between one and seven, depending on disabled representatives and on which optional
// answers are there; KpiGrid rebuilds itself when that set changes.
QList<Tile> tilesFor(const DashboardAnswers &answers)
{
    QList<Tile> tiles;
    const Json &data = answers.data;
    const auto count = [](const Json &object, const char *key) { return text_format::qty(JsonRead::number(object, key)); };
    if (answers.company) {
        tiles << Tile{u"إجمالي المناديب"_s, count(data, "totalSubscriptionsCount"), u"groups"_s, ZV::primary};
        // Shown only when somebody is disabled; a count of 0 gets no tile.
        if (num(data, "totalInenabledSubscriptions") > 0)
            tiles << Tile{u"المعطّلون"_s, count(data, "totalInenabledSubscriptions"), u"block"_s, ZV::error};
        const Json summary = answers.summary();
        // Without an inventory answer the summary is empty, so its tiles are left out and do not
        // show misleading zeros; the purchasing tiles below follow the same rule.
        if (!summary.empty()) {
            tiles << Tile{u"الأصناف"_s, count(summary, "products"), u"sell"_s, ZV::primary};
            tiles << Tile{u"كمية العهد"_s, count(summary, "custody_qty"), u"work"_s, ZV::primary};
        }
        const Json kpis = answers.kpis();
        if (!kpis.empty()) {
            // A missing key is passed on as an empty Json and not as 0, which leaves its wording
            // to text_format::money.
            const auto money = [&kpis](const char *key) { return text_format::money(kpis.contains(key) ? kpis[key] : Json()); };
            tiles << Tile{u"مشتريات الشهر"_s, money("purchases_this_month"), u"shopping_cart"_s, ZV::primary};
            tiles << Tile{u"مدفوع هذا الشهر"_s, money("paid_this_month"), u"payments"_s, ZV::success};
            tiles << Tile{u"المستحق للموردين"_s, money("outstanding"), u"account_balance_wallet"_s, ZV::error};
        }
        return tiles;
    }
    return {Tile{u"إجمالي المشتركين"_s, count(data, "totalSubscriptionsCount"), u"people"_s, ZV::primary},
            Tile{u"مشتركو اليوم"_s, count(data, "todaySubscriptions"), u"today"_s, ZV::primary},
            Tile{u"تجريبي اليوم"_s, count(data, "todayFreeTrialSubscriptions"), u"hourglass_empty"_s, ZV::warning},
            Tile{u"اشتراك مدفوع اليوم"_s, count(data, "todayPaidSubscriptions"), u"verified"_s, ZV::success},
            Tile{u"فعّال"_s, count(data, "totalActiveSubscriptions"), u"check_circle"_s, ZV::success},
            Tile{u"غير فعّال"_s, count(data, "totalInactiveSubscriptions"), u"block"_s, ZV::error}};
}

// Everything under the saved-copy strip, created once and updated in place.
class DashboardBody : public QScrollArea {
public:
    DashboardBody(bool company, std::function<void()> onRefresh, std::function<void(const QString &)> onOpen,
                  QWidget *parent = nullptr)
        : QScrollArea(parent)
    {
        setObjectName(u"dashboardBody"_s);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        // With a resizable widget and no sideways scrolling, the canvas follows the viewport's
        // width, and that width is what makes the banner and the tiles change form.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *canvas = new QWidget(this);
        auto *list = new QVBoxLayout(canvas);
        list->setContentsMargins(24, 24, 24, 24);
        // Gaps are added by hand between the parts instead of evenly, so that a hidden strip
        // leaves no extra space behind.
        list->setSpacing(0);
        m_hero = new Hero(company, std::move(onRefresh), canvas);
        list->addWidget(m_hero);
        list->addSpacing(16);
        m_strip = new AttentionStrip(std::move(onOpen), canvas);
        list->addWidget(m_strip);
        m_grid = new KpiGrid(canvas);
        list->addWidget(m_grid);
        list->addSpacing(24);
        m_charts = new DashboardCharts(canvas);
        list->addWidget(m_charts);
        m_lists = new DashboardLists(canvas);
        list->addWidget(m_lists);
        // Takes up the spare height of a tall window, so that the parts stay at the top at their
        // own heights.
        list->addStretch(1);
        setWidget(canvas);
    }

    void set(const Admin &admin, const DashboardAnswers &answers)
    {
        // Read once and shared, so that the greeting, the date chip and the days left agree even
        // around midnight.
        const QDateTime now = QDateTime::currentDateTime();
        m_hero->set(admin, answers.data, now);
        // In platform mode neither optional answer is set, so both objects are empty and no
        // inventory or purchasing figures reach the strip.
        const Json summary = answers.summary();
        const Json kpis = answers.kpis();
        m_strip->set(dashboard_data::attentionItems(num(summary, "low_stock_count"), num(summary, "orders_ready"),
                                                    num(summary, "orders_waiting"), num(kpis, "overdue")));
        m_grid->set(tilesFor(answers));
        m_charts->update(answers);
        m_lists->update(answers);
    }

private:
    // These are children of the canvas, which the scroll area owns, so nothing here has to be
    // deleted by hand.
    Hero *m_hero;
    AttentionStrip *m_strip;
    KpiGrid *m_grid;
    DashboardCharts *m_charts;
    DashboardLists *m_lists;
};

// The answer at one place in the view's array, or none when the data is not an array, is too short
// or holds null there. Callers need not tell these cases apart.
std::optional<Json> slot(const Json &data, std::size_t index)
{
    if (!data.is_array() || index >= data.size() || data[index].is_null())
        return std::nullopt;
    return data[index];
}

} // namespace

DashboardPage::DashboardPage(AppServices &services, std::function<void(const QString &)> onOpenSection, QWidget *parent)
    : QWidget(parent), m_services(services), m_onOpenSection(std::move(onOpenSection))
{
    setObjectName(u"dashboardPage"_s);
    const auto &admin = services.auth().admin();
    // A super admin gets the platform's dashboard even with a company id, and so does a page made
    // with nobody signed in. The mode stays fixed for the page's life, and it has to be set before
    // the sources are chosen below.
    m_company = admin && admin->companyId && !admin->isSuper;

    const auto answersOf = [this](const Json &data) {
        DashboardAnswers answers;
        answers.company = m_company;
        // A missing main answer becomes an empty object, so the parts can look up their keys as
        // usual.
        answers.data = slot(data, 0).value_or(Json::object());
        if (m_company) {
            answers.inventory = slot(data, 1);
            answers.purchasing = slot(data, 2);
        }
        return answers;
    };
    // Reads the admin afresh for each build and update, so a changed name or company title shows
    // with the next answer. With nobody signed in it gives a default Admin.
    const auto currentAdmin = [this] { return m_services.auth().admin().value_or(Admin{}); };
    // Becomes null when the page is destroyed, so the callbacks given to the body can check it
    // before touching the page.
    QPointer self = this;
    ApiView::Config config;
    // The order of the sources fixes the places that answersOf and data() read: the dashboard is
    // 0, the inventory 1 and the purchasing 2.
    config.sources = {ApiView::Source{.path = u"/admin/dashboard"_s}};
    if (m_company) {
        // Both are optional, as the parts that use them are left out or stay empty without an
        // answer.
        config.sources << ApiView::Source{.path = u"/admin/inventory"_s, .optional = true, .deferred = true}
                       << ApiView::Source{.path = u"/admin/purchasing"_s, .optional = true, .deferred = true};
    }
    config.unexpectedMessage = QString::fromUtf16(failureMessage);
    config.build = [this, self, answersOf, currentAdmin](const Json &data, ApiView &) -> QWidget * {
        auto *body = new DashboardBody(
            m_company,
            [self] {
                // The returned task can be dropped: a QCoro task starts at once and runs on to its
                // end without the handle.
                if (self)
                    self->_load();
            },
            [self](const QString &section) {
                if (self && self->m_onOpenSection)
                    self->m_onOpenSection(section);
            });
        // Filled before it is handed over, so the body does not first appear empty.
        body->set(currentAdmin(), answersOf(data));
        return body;
    };
    config.update = [answersOf, currentAdmin](QWidget *content, const Json &data) {
        // The unchecked cast relies on content being the DashboardBody that build returned.
        static_cast<DashboardBody *>(content)->set(currentAdmin(), answersOf(data));
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new ApiView(services.data(), std::move(config), this);
    layout->addWidget(m_view);
}

DashboardPage::~DashboardPage() = default;

// Reloads at the user's request and reports a failure only when there are figures on show that the
// failure left unchanged.
QCoro::Task<> DashboardPage::_load()
{
    // Page and view may both be destroyed while the reload is awaited, so guarded pointers are
    // taken beforehand and no member is touched afterwards until they have been checked.
    QPointer self = this;
    QPointer view = m_view;
    const std::optional<ApiException> failure = co_await m_view->reloadChecked();
    // Ends quietly when either widget is gone, when the reload succeeded, or when the view holds
    // no answer. The two pointer checks have to come first, because the last test uses view.
    if (!self || !view || !failure || !view->loaded())
        co_return;
    // The figures stay; the user asked, so say why they did not change.
    widgets::toast(this, failure->message(), AlertKind::error);
}

bool DashboardPage::loading() const
{
    return m_view->loading();
}

// True only when the answer on show came from the saved copy; before anything has loaded it is
// false.
bool DashboardPage::offline() const
{
    return m_view->loaded() && m_view->loaded()->fromCache;
}

// The main dashboard answer alone, without the inventory and purchasing ones; none before the
// first load or when its place holds null.
std::optional<Json> DashboardPage::data() const
{
    if (!m_view->loaded())
        return std::nullopt;
    return slot(m_view->loaded()->data, 0);
}
