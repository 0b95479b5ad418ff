/*
 * Builds the signed-in administrator's main window: a sidebar of sections beside a status bar and
 * a stack of pages, or a single notice when no section is visible to the account. A click on an
 * entry makes a new page and hands it to _open, which records the selection, checks the matching
 * entry and replaces the page on show. Links inside the dashboard go through _openByLabel instead,
 * which finds the section by its title and ends in the same _open. The badges, the connection
 * state and the counts are read once when built and then follow the signals of the shared
 * services, which must outlive the shell. Two small event filters keep the sidebar's scrolling
 * list and its footer tidy as sizes change.
 */
#include "screens/shell/app_shell.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/app_sections.h"
#include "models/admin.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/shell/dashboard/dashboard_page.h"
#include "screens/shell/section_pages.h"
#include "screens/shell/sync/sync_page.h"
#include "services/connectivity_monitor.h"
#include "services/panel_counts.h"
#include "services/panel_data.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/plain_label.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/frames/page_stack.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/tone.h"

using namespace Qt::StringLiterals;

namespace {

// Takes an alpha from 0 to 1; the sidebar draws its text, icons and the card's frame in such
// whites, so they tint with the colour behind them.
QColor whiteAt(qreal alpha)
{
    QColor color(Qt::white);
    color.setAlphaF(alpha);
    return color;
}

// The scrolling entries begin and end on whole ones: what the top edge (under
// the company card) or the bottom edge (above the fixed footer) would cut
// through is masked away, and so is a group heading left at the end without its
// first entry. The mask follows the scrolling and the resizing; the layout never
// changes for it.
class WholeEntriesAtTheEnd : public QObject {
public:
    // Construct it after the area has its content widget: only then can the filter be installed on
    // that widget too, whose Move and LayoutRequest events matter as much as the viewport's
    // Resize. The area is the parent, so the object lives and dies with it and nobody has to keep
    // the pointer.
    explicit WholeEntriesAtTheEnd(QScrollArea *area) : QObject(area), m_area(area)
    {
        QScrollBar *bar = area->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, &WholeEntriesAtTheEnd::update);
        connect(bar, &QScrollBar::rangeChanged, this, &WholeEntriesAtTheEnd::update);
        area->viewport()->installEventFilter(this);
        if (area->widget())
            area->widget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::LayoutRequest:
            update();
            break;
        default:
            break;
        }
        // The events are only watched, never consumed, so the area and its content still handle
        // them as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    // Finds the band of whole entries and masks the content to it. With a window 300 high scrolled
    // down by 30, start is 30 and end 330; an entry at 20 to 59 moves from to 60, one at 300 to
    // 339 moves cut to 300, and the mask covers 60 to 299.
    void update()
    {
        QWidget *content = m_area->widget();
        QLayout *list = content ? content->layout() : nullptr;
        if (!list)
            return;
        // In the entries' coordinates: the first row the window shows, and the
        // first it does not.
        const int start = -content->y();
        const int end = start + m_area->viewport()->height();
        int from = start;
        int cut = end;
        QWidget *previous = nullptr;
        for (int i = 0; i < list->count(); ++i) {
            // Spacings and the closing stretch are layout items without a widget and take no part
            // in the search.
            QWidget *entry = list->itemAt(i)->widget();
            if (!entry || entry->isHidden())
                continue;
            const QRect box = entry->geometry();
            if (box.top() < start && box.bottom() >= start)
                from = box.bottom() + 1;
            // QRect::bottom() is the last row inside the box, so an entry that ends exactly at the
            // window's edge still counts as whole.
            if (box.bottom() < end) {
                previous = entry;
                continue;
            }
            if (box.top() < end)
                cut = box.top();
            // Group headings are labels and entries are buttons, which is how a heading is told
            // apart here. If the last whole item is a heading, its first entry did not fit, so the
            // cut moves up to the heading's top, even when that entry lies wholly below the
            // window.
            if (previous && qobject_cast<QLabel *>(previous))
                cut = std::min(cut, previous->geometry().top());
            // The layout runs from top to bottom, so everything after the first entry that does
            // not fit is lower still.
            break;
        }
        if ((cut < end && cut > 0) || from > start) {
            // When one entry reaches past both edges, from lies below its bottom and cut at its
            // top; the lower bound of zero keeps the height from going negative.
            const QRegion mask(0, from, content->width(), std::max(0, cut - from));
            // Scrolling calls this at each step, so the mask is set only when it really changes.
            if (content->mask() != mask)
                content->setMask(mask);
        } else if (!content->mask().isEmpty()) {
            content->clearMask();
        }
    }

    QScrollArea *m_area;
};

// The footer's entries are as wide as the scrolling ones, whose list gives up
// its far side to the scroll bar while there is one: the footer leaves the same
// room on that side, so the two selections and their labels line up.
class FooterBesideTheBar : public QObject {
public:
    // The first follow() sets the margins at once; after that the viewport's Resize is enough,
    // because the viewport narrows or widens whenever the scroll bar comes or goes.
    FooterBesideTheBar(QLayout *footer, QScrollArea *area) : QObject(area), m_footer(footer), m_area(area)
    {
        area->viewport()->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            follow();
        return QObject::eventFilter(watched, event);
    }

private:
    void follow()
    {
        // The area is frameless, so the difference between the two widths is the scroll bar's
        // alone. An area 236 wide with a viewport of 226 gives 10, and without a bar the result is
        // 0.
        const int bar = std::max(0, m_area->width() - m_area->viewport()->width());
        // Layout margins are visual: the bar's side is the left in a right-to-left sidebar.
        const bool rtl = m_area->layoutDirection() == Qt::RightToLeft;
        const QMargins margins(rtl ? bar : 0, 0, rtl ? 0 : bar, 0);
        if (m_footer->contentsMargins() != margins)
            m_footer->setContentsMargins(margins);
    }

    QLayout *m_footer;
    QScrollArea *m_area;
};

// The scroll area an entry of the sidebar scrolls in; none for the footer's.
QScrollArea *scrollingList(QWidget *entry)
{
    // Climbs from entry to content widget to viewport to scroll area, since QScrollArea puts its
    // content inside the viewport. From a footer entry the same three steps end at the shell, the
    // cast fails and the result is null.
    QWidget *content = entry->parentWidget();
    QWidget *viewport = content ? content->parentWidget() : nullptr;
    return viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
}

// One sidebar entry: icon, label and an optional counter pill. Checked means
// selected; the highlight, the icon and the label fade in and out over 200 ms.
class NavTile : public QAbstractButton {
public:
    NavTile(const QString &key, const QString &label, const QString &icon, QWidget *parent)
        : QAbstractButton(parent), m_icon(icon)
    {
        setObjectName(u"navTile"_s);
        setProperty("navKey", key);
        setText(label);
        setAccessibleName(label);
        // Drawn by paintEvent; set so that the button reads as one with an icon.
        setIcon(icons::icon(icon, Qt::white));
        setCheckable(true);
        // The entries share a parent, but the selection belongs to AppShell::_open, which checks
        // and unchecks them itself.
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(40);
        // As wide as the list leaves it: a button's own policy would keep it at
        // its hint and run it under the list's scroll bar.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Parented so that a test can step the fade.
        m_fade.setParent(this);
        m_fade.setDuration(200);
        m_fade.setStartValue(0.0);
        m_fade.setEndValue(1.0);
        connect(&m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // Lets a picture of the sidebar wait until the highlight has settled.
        connect(&m_fade, &QAbstractAnimation::stateChanged, this,
                [this](QAbstractAnimation::State state) { setProperty("fading", state == QAbstractAnimation::Running); });
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            // Only a change the user can see fades; the first state is drawn at once.
            if (!isVisible())
                return;
            // Turning the direction while the fade runs continues from the present value: an entry
            // deselected at 0.4 goes from 0.4 back to 0 without a jump. A stopped animation
            // started backward begins at its end, 1.0.
            m_fade.setDirection(on ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
            if (m_fade.state() != QAbstractAnimation::Running)
                m_fade.start();
        });
    }

    // Zero and negative values show no pill and leave badgeText empty. The pill exists only as
    // paint, so the property is what carries its text outside paintEvent, and update() is needed
    // because setting a property repaints nothing.
    void setBadge(int value)
    {
        m_badge = value;
        setProperty("badgeText", value > 0 ? QString::number(value) : QString());
        update();
    }

    // The 24 are the sidebar column's side margins, 12 on each side, so the hint matches the width
    // left between them.
    QSize sizeHint() const override { return {AppShell::sidebarWidth - 24, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The animation's value counts only while it runs. At rest the check state decides, which
        // also covers an entry that was checked while hidden and never faded.
        const qreal selectedness = m_fade.state() == QAbstractAnimation::Running ? m_fade.currentValue().toReal()
                                                                                 : (isChecked() ? 1.0 : 0.0);
        if (selectedness > 0) {
            QColor background = ZV::primary;
            background.setAlphaF(selectedness);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(path, background);
        }
        // Icon and label follow the background through the fade instead of
        // jumping to the end state on the first frame.
        const QColor ink = whiteAt(0.7 + 0.3 * selectedness);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int pad = 12;
        // Logical start is the right edge in a right-to-left layout.
        QRect iconBox(0, (height() - 20) / 2, 20, 20);
        iconBox.moveLeft(rtl ? width() - pad - 20 : pad);
        painter.drawPixmap(iconBox, icons::pixmap(m_icon, ink, 20, devicePixelRatioF()));

        int badgeWidth = 0;
        QRect badgeBox;
        if (m_badge > 0) {
            const QFont font = ZV::labelMd().font();
            const QString digits = QString::number(m_badge);
            // Six pixels on each side of the digits, but never narrower than high: digits 7 wide
            // would give 19 and are raised to 20, a full circle, while digits 21 wide give 33.
            badgeWidth = qMax(20, QFontMetrics(font).horizontalAdvance(digits) + 12);
            badgeBox = QRect(0, (height() - 20) / 2, badgeWidth, 20);
            badgeBox.moveLeft(rtl ? pad : width() - pad - badgeWidth);
            QPainterPath pill;
            pill.addRoundedRect(QRectF(badgeBox), 10, 10);
            painter.fillPath(pill, ZV::warningOnDark);
            painter.setFont(font);
            painter.setPen(ZV::ink);
            painter.drawText(badgeBox, Qt::AlignCenter, digits);
        }

        // The text begins after padding, icon and gap, 12 + 20 + 12 = 44 from the start edge. In a
        // left-to-right entry 236 wide it runs from 44 to 224; a badge 20 wide sits at 204 to 224,
        // and the text then ends at 196, 8 short of it.
        QRect textBox = rect().adjusted(pad + 20 + 12, 0, -pad, 0);
        if (rtl)
            textBox = rect().adjusted(pad, 0, -(pad + 20 + 12), 0);
        if (badgeWidth > 0)
            textBox.adjust(rtl ? badgeWidth + 8 : 0, 0, rtl ? 0 : -(badgeWidth + 8), 0);
        const TextStyle style = ZV::bodyMd();
        painter.setFont(style.font());
        painter.setPen(ink);
        const QString shown = ElidedLabel::elidedLine(text(), style.font(), textBox.width());
        // Beside the icon: the painter follows the widget's direction, so the side
        // is named absolutely, or a right-to-left entry would draw it at its far end.
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
    }

private:
    QString m_icon;
    int m_badge = 0;
    // A plain member even though the tile is its QObject parent. Members are destroyed before the
    // QObject base deletes its children, and the animation leaves that list as it goes, so it is
    // not deleted twice.
    QVariantAnimation m_fade;
};

// The bar above the content: the connection state at its start and the number
// of waiting changes, then of rejected ones, at its end. Both follow their
// values by themselves.
class StatusBar : public QWidget {
public:
    StatusBar(AppServices &services, QWidget *parent) : QWidget(parent), m_services(services)
    {
        setObjectName(u"statusBar"_s);
        setFixedHeight(44);
        auto *row = new QHBoxLayout(this);
        // The bottom margin of 1 keeps the labels off the row of pixels where paintEvent draws the
        // border.
        row->setContentsMargins(16, 0, 16, 1);
        row->setSpacing(8);
        m_icon = new QLabel(this);
        m_icon->setFixedSize(18, 18);
        m_connection = new QLabel(this);
        m_connection->setObjectName(u"statusConnection"_s);
        m_connection->setTextFormat(Qt::PlainText);
        m_pending = new QLabel(this);
        m_pending->setObjectName(u"statusPending"_s);
        m_pending->setTextFormat(Qt::PlainText);
        m_rejected = new QLabel(this);
        m_rejected->setObjectName(u"statusRejected"_s);
        m_rejected->setTextFormat(Qt::PlainText);
        row->addWidget(m_icon);
        row->addWidget(m_connection);
        row->addStretch();
        row->addWidget(m_pending);
        row->addWidget(m_rejected);

        const TextStyle small = ZV::bodySm();
        small.withColor(tone::text(Tone::pending)).applyTo(m_pending);
        small.withColor(tone::text(Tone::critical)).applyTo(m_rejected);

        ConnectivityMonitor &monitor = services.monitor();
        PanelData &data = services.data();
        connect(&monitor, &ConnectivityMonitor::onlineChanged, this, [this] { showConnection(); });
        connect(&data, &PanelData::pendingChanged, this, [this] { showCounts(); });
        connect(&data, &PanelData::failedChanged, this, [this] { showCounts(); });
        // The signals only report changes, so the present state has to be read once here. Both
        // methods need all the labels to exist already.
        showConnection();
        showCounts();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(QRect(0, height() - 1, width(), 1), ZV::border);
    }

private:
    // Text, icon and colour are set together, so the three cannot disagree. The style is applied
    // again each time because the colour depends on the state.
    void showConnection()
    {
        const bool online = m_services.monitor().online();
        const TextStyle small = ZV::bodySm();
        m_icon->setPixmap(icons::pixmap(online ? u"cloud_done"_s : u"cloud_off"_s, online ? ZV::success : ZV::warning,
                                        18, devicePixelRatioF()));
        m_connection->setText(online ? u"متصل بالخادم"_s : u"دون اتصال — تعمل على النسخة المحفوظة"_s);
        small.withColor(tone::text(online ? Tone::positive : Tone::pending)).applyTo(m_connection);
    }

    // Each label is hidden at zero, so a count of 0 is never on display, and the two are
    // independent: both, one or neither may show.
    void showCounts()
    {
        const int pending = m_services.data().pending();
        const int failed = m_services.data().failed();
        m_pending->setText(QString::number(pending) + u" عملية بانتظار الإرسال"_s);
        m_pending->setVisible(pending > 0);
        // A change the server refused must never read as one that went through.
        m_rejected->setText(QString::number(failed) + u" عملية رفضها الخادم"_s);
        m_rejected->setVisible(failed > 0);
    }

    AppServices &m_services;
    QLabel *m_icon;
    QLabel *m_connection;
    QLabel *m_pending;
    QLabel *m_rejected;
};

// The company's first character, a whole grapheme (a letter with its marks).
QString firstGrapheme(const QString &text)
{
    // An empty text has no character to return. Otherwise the boundary search gives the length of
    // the first grapheme, so a letter followed by one combining mark returns two code units; the
    // fallback of 1 covers a search that finds no boundary.
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const int end = finder.toNextBoundary();
    return text.left(end > 0 ? end : 1);
}

QWidget *companyCard(const QString &title, QWidget *parent)
{
    auto *card = new QWidget(parent);
    card->setObjectName(u"companyCard"_s);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *square = new QLabel(firstGrapheme(title), card);
    square->setObjectName(u"companyInitial"_s);
    square->setTextFormat(Qt::PlainText);
    square->setAlignment(Qt::AlignCenter);
    square->setFixedSize(32, 32);
    ZV::titleMd().withColor(Qt::white).applyTo(square);
    square->setAutoFillBackground(true);
    QPalette squarePalette = square->palette();
    squarePalette.setColor(QPalette::Window, ZV::primary);
    square->setPalette(squarePalette);
    // Held at the top so that the square stays level with the start of the name when the name
    // makes the row taller.
    row->addWidget(square, 0, Qt::AlignTop);
    TextStyle nameStyle = ZV::titleMd().withColor(Qt::white);
    nameStyle.lineHeight = nameStyle.size * 1.3;
    auto *name = new ElidedLabel(title, nameStyle, 2, card);
    name->setObjectName(u"companyTitle"_s);
    row->addWidget(name, 1);

    // A translucent box with a faint border, painted behind the children.
    class Frame : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                auto *widget = static_cast<QWidget *>(watched);
                QPainter painter(widget);
                painter.setRenderHint(QPainter::Antialiasing);
                QPainterPath path;
                // The half-pixel inset centres the one-pixel pen inside a single row of pixels; on
                // whole coordinates the line would straddle two rows and look blurred.
                path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
                painter.fillPath(path, whiteAt(0.08));
                painter.setPen(QPen(whiteAt(0.12), 1));
                painter.drawPath(path);
            }
            // Returning false lets the card's own paint event go on after the box is drawn.
            return false;
        }
    };
    card->installEventFilter(new Frame(card));
    return card;
}

// Takes the controller and not the shell, because the shell may be destroyed while the logout is
// still awaited; the controller has to live until it ends. Nobody awaits this task, so a failure
// must be caught here, as no caller could receive it.
QCoro::Task<> logoutDetached(AuthController *auth)
{
    try {
        co_await auth->logout();
    } catch (const std::exception &) {
        // The local sign-out has happened; the root has already left the shell.
    }
}

} // namespace

AppShell::AppShell(AppServices &services, QWidget *parent) : QWidget(parent), m_services(services)
{
    setObjectName(u"appShell"_s);
    // An administrator must be signed in before the shell is built: the pointer is dereferenced
    // here and again in buildSidebar without a test.
    const Admin &admin = *services.auth().admin();
    bool anyVisible = false;
    for (const SectionGroup &group : app_sections::buildSectionGroups())
        anyVisible = anyVisible || !group.visibleTo(admin).empty();
    // A super administrator gets the full shell even with no visible section, since the dashboard,
    // sync and profile entries do not depend on the groups.
    if (!anyVisible && !admin.isSuper)
        buildNoSections();
    else
        buildShell();

    // The callback is kept by the counts service and not by this object, so it holds a guarded
    // pointer that turns null with the shell.
    QPointer self = this;
    services.counts().setOnAnnounce([self](const QString &text) {
        if (self)
            self->_announce(text);
    });
}

// The counts service outlives the shell, so the callback is taken back here.
AppShell::~AppShell() { m_services.counts().setOnAnnounce({}); }

// No page stack and no entries are made on this path, which is why _open, _openByLabel and
// _announce test m_pages. Signing out is the only action offered.
void AppShell::buildNoSections()
{
    auto *column = new QVBoxLayout(this);
    column->addStretch();
    auto *lock = new QLabel(this);
    lock->setPixmap(icons::pixmap(u"lock"_s, ZV::muted, 40, devicePixelRatioF()));
    column->addWidget(lock, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto *heading = widgets::plainLabel(u"لا توجد أقسام متاحة لحسابك"_s, ZV::headlineSm(), this);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(widgets::plainLabel(u"اطلب من مدير الشركة منحك صلاحيات الوصول."_s, ZV::bodyMd().withColor(ZV::muted), this),
                      0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *leave = new QPushButton(u"تسجيل الخروج"_s, this);
    leave->setObjectName(u"noSectionsSignOut"_s);
    AppTheme::setRole(leave, "variant", u"outlined"_s);
    connect(leave, &QPushButton::clicked, this, [this] { signOut(); });
    column->addWidget(leave, 0, Qt::AlignHCenter);
    column->addStretch();
}

void AppShell::buildShell()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());

    auto *content = new QWidget(this);
    content->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(content, "zvRole", u"page"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new StatusBar(m_services, content));
    m_pages = new PageStack(content);
    m_pages->setObjectName(u"shellPages"_s);
    column->addWidget(m_pages, 1);
    row->addWidget(content, 1);

    QPointer self = this;
    // The first page goes straight into the stack and not through _open, so the selection stays as
    // addTile read it while the sidebar was built.
    m_pages->replaceAll(new DashboardPage(m_services, [self](const QString &label) {
        if (self)
            self->_openByLabel(label);
    }));
}

// Makes an entry, adds it to the given layout and records it in m_tiles, the list through which
// _open moves the selection. The key must equal the label later passed to _open, or the entry will
// not light up.
QAbstractButton *AppShell::addTile(const QString &key, const QString &label, const QString &icon,
                                   std::function<void()> onTap, QBoxLayout *layout, QWidget *parent)
{
    auto *tile = new NavTile(key, label, icon, parent);
    tile->setChecked(key == m_selected);
    // The order matters. The button has already toggled itself when clicked arrives, so the toggle
    // is undone first and onTap then sets the final state through _open; undoing it afterwards
    // would reverse the new selection. Clicking the selected entry leaves it checked and opens a
    // fresh page.
    connect(tile, &QAbstractButton::clicked, this, [tile, onTap = std::move(onTap)] {
        // A click toggles; the selection alone decides the check state.
        tile->setChecked(!tile->isChecked());
        onTap();
    });
    layout->addWidget(tile);
    m_tiles.append(tile);
    return tile;
}

QWidget *AppShell::buildSidebar()
{
    const Admin &admin = *m_services.auth().admin();
    auto *sidebar = new QWidget(this);
    sidebar->setObjectName(u"sidebar"_s);
    sidebar->setFixedWidth(sidebarWidth);
    sidebar->setAutoFillBackground(true);
    QPalette palette = sidebar->palette();
    palette.setColor(QPalette::Window, ZV::sidebar);
    sidebar->setPalette(palette);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(12, 24, 12, 12);
    column->setSpacing(4);

    column->addWidget(widgets::plainLabel(u"كورفان"_s, ZV::headlineMd().withColor(Qt::white), sidebar));
    column->addSpacing(12);
    // The card needs a company and a title that is not empty, and super administrators do not get
    // one.
    if (admin.companyId && !admin.isSuper && admin.companyTitle && !admin.companyTitle->isEmpty()) {
        column->addWidget(companyCard(*admin.companyTitle, sidebar));
        column->addSpacing(12);
    }

    auto *scroll = new QScrollArea(sidebar);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *entries = new QWidget(scroll);
    entries->setAutoFillBackground(false);
    auto *list = new QVBoxLayout(entries);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    QPointer self = this;
    addTile(u"dashboard"_s, u"لوحة المعلومات"_s, u"dashboard"_s, [self] {
        if (self)
            self->_open(u"dashboard"_s, new DashboardPage(self->m_services, [self](const QString &label) {
                            if (self)
                                self->_openByLabel(label);
                        }));
    }, list, entries);

    PanelCounts &counts = m_services.counts();
    for (const SectionGroup &group : app_sections::buildSectionGroups()) {
        const auto visible = group.visibleTo(admin);
        if (visible.empty())
            continue;
        list->addSpacing(12);
        auto *heading = widgets::plainLabel(group.title, ZV::labelMd().withColor(whiteAt(0.54)), entries);
        heading->setContentsMargins(12, 0, 12, 4);
        list->addWidget(heading);
        for (const AppSection &section : visible) {
            const QString title = section.title;
            // Title and section are copied into the callback because the list they come from ends
            // with this pass of the loop. The title doubles as the key, so titles must be unique:
            // two alike would light up together, and _openByLabel would open the first. The cast
            // is sound because addTile builds nothing but NavTile.
            auto *tile = static_cast<NavTile *>(addTile(title, title, section.icon, [self, title, section] {
                if (self)
                    self->_open(title, section_pages::pageFor(section, self->m_services));
            }, list, entries));
            // The two counters of the server hang on their sections by title.
            if (title == u"طلبيات المناديب"_s) {
                // Matched by the exact title, so renaming the section in the registry without
                // changing this text would drop its badge. The tile is the connection's context,
                // so the connection ends with the tile; counts refers to the service's own object,
                // not to a local.
                tile->setBadge(counts.newOrders());
                connect(&counts, &PanelCounts::newOrdersChanged, tile, [tile, &counts] { tile->setBadge(counts.newOrders()); });
            } else if (title == u"تحويل بين المخازن"_s) {
                tile->setBadge(counts.incomingTransfers());
                connect(&counts, &PanelCounts::incomingTransfersChanged, tile,
                        [tile, &counts] { tile->setBadge(counts.incomingTransfers()); });
            }
        }
    }
    list->addStretch();
    // Comes after the layout is filled, as QScrollArea wants the content's layout in place first.
    // It also moves the entries into the viewport, which scrollingList and the mask helper below
    // depend on.
    scroll->setWidget(entries);
    new WholeEntriesAtTheEnd(scroll);
    column->addWidget(scroll, 1);

    // Always visible below the scrolling entries, as wide as they are.
    auto *footer = new QWidget(sidebar);
    footer->setObjectName(u"sidebarFooter"_s);
    auto *footerList = new QVBoxLayout(footer);
    footerList->setContentsMargins(0, 0, 0, 0);
    footerList->setSpacing(4);
    new FooterBesideTheBar(footerList, scroll);
    column->addWidget(footer);
    PanelData &data = m_services.data();
    auto *sync = static_cast<NavTile *>(addTile(u"sync"_s, u"المزامنة"_s, u"sync"_s, [self] {
        if (self)
            self->_open(u"sync"_s, new SyncPage(self->m_services));
    }, footerList, footer));
    // The same number as the status bar's pending label, from the same source and signal, so the
    // two agree.
    sync->setBadge(data.pending());
    connect(&data, &PanelData::pendingChanged, sync, [sync, &data] { sync->setBadge(data.pending()); });
    addTile(u"profile"_s, u"ملفي الشخصي"_s, u"person"_s, [self] {
        if (self)
            self->_open(u"profile"_s, section_pages::profilePage(self->m_services.data()));
    }, footerList, footer);

    // Made directly and not through addTile, so it is absent from m_tiles and _open never selects
    // it; not being checkable, it never shows the highlight either.
    auto *leave = new NavTile(QString(), u"خروج ("_s + admin.name + u")"_s, u"logout"_s, footer);
    leave->setObjectName(u"signOut"_s);
    leave->setCheckable(false);
    leave->setFixedHeight(32);
    connect(leave, &QAbstractButton::clicked, this, [this] { signOut(); });
    footerList->addWidget(leave);
    return sidebar;
}

// Takes over the page given to it: without a page stack it is deleted here, otherwise it goes to
// the stack. Callers make a new page for each call and must not use it afterwards.
void AppShell::_open(const QString &label, QWidget *page)
{
    if (!m_pages) {
        delete page;
        return;
    }
    m_selected = label;
    for (const auto &tile : std::as_const(m_tiles)) {
        if (!tile)
            continue;
        // A label that no entry carries unchecks them all. The chosen entry is scrolled into view
        // with 12 pixels to spare above or below; footer entries have no scroll area and are left
        // where they are.
        const bool chosen = tile->property("navKey").toString() == label;
        tile->setChecked(chosen);
        // Opened from elsewhere (a dashboard card), the entry scrolls into view.
        if (QScrollArea *area = chosen ? scrollingList(tile) : nullptr)
            area->ensureWidgetVisible(tile, 0, 12);
    }
    m_pages->replaceAll(page);
}

// Only sections visible to the present administrator are searched, so a label that is unknown or
// not permitted does nothing. The administrator is tested here, unlike in the constructor, because
// a call can come at any time in the shell's life.
void AppShell::_openByLabel(const QString &label)
{
    const auto &admin = m_services.auth().admin();
    if (!admin || !m_pages)
        return;
    for (const SectionGroup &group : app_sections::buildSectionGroups()) {
        for (const AppSection &section : group.visibleTo(*admin)) {
            if (section.title == label) {
                _open(label, section_pages::pageFor(section, m_services));
                return;
            }
        }
    }
}

// An announcement that arrives while the shell is hidden is dropped, not kept for later.
void AppShell::_announce(const QString &text)
{
    if (!isVisible())
        return;
    QWidget *context = m_pages ? static_cast<QWidget *>(m_pages) : this;
    alert_popup::showAlert(context, text, AlertKind::info, {.title = u"تنبيه جديد"_s});
}

// The returned task is let go on purpose: the logout runs on by itself, and the shell does not
// wait for it.
void AppShell::signOut() { logoutDetached(&m_services.auth()); }
