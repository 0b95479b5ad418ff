/*
 * Builds the real shell in a window against a demo server and checks what a user would see there:
 * the selected entry and page, status bar texts, badges, alerts and the sidebar's geometry. A new
 * harness is started for each test run, showShell() then signs in if needed and builds the shell,
 * and cleanup takes both down again. A test that needs certain permissions or answers sets them on
 * the harness before it calls showShell(). The small lookup helpers read through the shell
 * pointer, so they work only after showShell(). Server and store calls are awaited, so the checks
 * after them see the finished change.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include "root/app.h"
#include "alert_log.h"
#include "panel_harness.h"
#include "screenshots.h"
#include "screens/shell/dashboard/dashboard_page.h"
#include "screens/shell/app_shell.h"
#include "screens/shell/sync/sync_page.h"
#include "services/connectivity_monitor.h"
#include "services/panel_counts.h"
#include "services/panel_data.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/frames/page_stack.h"

using namespace Qt::StringLiterals;

class TestAppShell : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensOnTheDashboard();
    void statusBarFollowsTheConnection();
    void badgesAndCountsFollowTheirValues();
    void rejectedChangesShowOnTheStatusBar();
    void openByLabelNeedsTheSection_data();
    void openByLabelNeedsTheSection();
    void openingAnEntryDropsTheSubPages();
    void announcesWhileShownAndDropsAfterwards();
    void noSectionsScreenSignsOut();
    void companyStaffSectionsLoadTheirOwnPaths();
    void companyCardOnlyForCompanyStaff_data();
    void companyCardOnlyForCompanyStaff();
    void entryInkFadesWithItsBackground();
    void sidebarEndsOnWholeEntriesAboveItsFooter_data();
    void sidebarEndsOnWholeEntriesAboveItsFooter();
    void selectedEntryStaysClearOfTheScrollBar_data();
    void selectedEntryStaysClearOfTheScrollBar();

private:
    AppShell *showShell();
    QAbstractButton *tile(const QString &key) const;
    QString label(const char *name) const;
    qint64 enqueue(const QString &label);

    // Declared before the window, so that even without cleanup() the window is destroyed first and
    // the services outlive the shell that uses them.
    std::unique_ptr<PanelHarness> m_panel;
    std::unique_ptr<QWidget> m_window;
    // The window owns the shell as its child. The guarded pointer turns null when the shell is
    // deleted, which one test does by hand.
    QPointer<AppShell> m_shell;
};

void TestAppShell::initTestCase() { test_support::preparePanel(); }

void TestAppShell::init()
{
    m_panel = std::make_unique<PanelHarness>();
    QVERIFY(m_panel->start());
}

void TestAppShell::cleanup()
{
    // The window takes the shell with it, and the shell uses the harness's services, so this order
    // must stay: the other way round the shell would outlive what it refers to.
    m_window.reset();
    m_panel.reset();
}

// Returns a shell that the window owns; callers must not keep it past cleanup(). The pixel and
// geometry tests rely on the fixed start size and resize the window afterwards if they need
// another.
AppShell *TestAppShell::showShell()
{
    // A session that is already signed in is left as it is.
    if (m_panel->auth().status() != AuthStatus::signedIn)
        m_panel->signIn();
    m_window = std::make_unique<QWidget>();
    m_window->resize(1280, 800);
    auto *layout = new QVBoxLayout(m_window.get());
    // Without margins the shell fills the window, so the window's size is also the shell's size.
    layout->setContentsMargins(0, 0, 0, 0);
    m_shell = new AppShell(m_panel->services(), m_window.get());
    layout->addWidget(m_shell);
    m_window->show();
    // A window that is not exposed in time gives a warning and the test goes on, because many
    // checks need no drawn window.
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("window not exposed");
    return m_shell;
}

// Searches the whole shell, so the sidebar's footer entries are found as well as the scrolling
// ones. Gives null when no entry has the key, which the tests use to prove that a section is
// absent.
QAbstractButton *TestAppShell::tile(const QString &key) const
{
    for (auto *button : m_shell->findChildren<QAbstractButton *>(u"navTile"_s))
        if (button->property("navKey").toString() == key)
            return button;
    return nullptr;
}

// An empty result means that the label is missing, hidden or has no text; the tests treat the
// three alike. Visibility is asked relative to the shell, so it does not depend on whether the
// window itself is on screen.
QString TestAppShell::label(const char *name) const
{
    auto *widget = m_shell->findChild<QLabel *>(QString::fromLatin1(name));
    return widget && widget->isVisibleTo(m_shell) ? widget->text() : QString();
}

// Puts a change straight into the outbox store without sending it, then refreshes the counts so
// that the badge and the status bar have their new values when this returns. The returned id lets
// a test mark that change as failed.
qint64 TestAppShell::enqueue(const QString &label)
{
    OutboxItem item;
    item.key = u"1-"_s + QString::number(QRandomGenerator::global()->bounded(1000000));
    item.method = u"POST"_s;
    item.path = u"/admin/packages"_s;
    item.label = label;
    item.createdAt = QDateTime::currentDateTime();
    // The item is stored under the signed-in administrator, so showShell() has to come first: the
    // administrator is dereferenced here.
    item.adminId = m_panel->auth().admin()->outboxOwner();
    const qint64 id = test_support::awaitTask(m_panel->process->store().enqueue(item));
    test_support::awaitTask(m_panel->process->data().refreshCounts());
    return id;
}

void TestAppShell::opensOnTheDashboard()
{
    showShell();
    QCOMPARE(m_shell->selected(), u"dashboard"_s);
    QVERIFY(tile(u"dashboard"_s)->isChecked());
    QCOMPARE(m_shell->pages()->depth(), 1);
    QVERIFY(qobject_cast<DashboardPage *>(m_shell->pages()->top()));
    // The demo administrator is a super administrator without a company.
    QCOMPARE(m_shell->findChildren<QAbstractButton *>(u"navTile"_s).size(), 1 + 34 + 2);
    // This section belongs to company staff, and companyStaffSectionsLoadTheirOwnPaths() finds it
    // for such an account.
    QVERIFY(!tile(u"مناديب الشركة"_s));
    QVERIFY(tile(u"المشتركون"_s));
    test_support::screenshot(m_window.get(), u"shell-dashboard"_s);
}

void TestAppShell::statusBarFollowsTheConnection()
{
    showShell();
    // Kept to compare with the bar found at the end: the same address shows that the text changed
    // in place.
    QWidget *bar = m_shell->findChild<QWidget *>(u"statusBar"_s);
    // Before the first check has run the shell reports that it is offline, although the server is
    // up.
    QCOMPARE(label("statusConnection"), u"دون اتصال — تعمل على النسخة المحفوظة"_s);
    test_support::awaitTask(m_panel->services().monitor().check());
    QCOMPARE(label("statusConnection"), u"متصل بالخادم"_s);
    // With the server stopped the next check gets no answer, which has to bring the first text
    // back.
    m_panel->server.stop();
    test_support::awaitTask(m_panel->services().monitor().check());
    QCOMPARE(label("statusConnection"), u"دون اتصال — تعمل على النسخة المحفوظة"_s);
    QCOMPARE(m_shell->findChild<QWidget *>(u"statusBar"_s), bar);   // followed, not rebuilt
}

void TestAppShell::badgesAndCountsFollowTheirValues()
{
    showShell();
    // The three buttons are looked up once and read again after the counts change, so the test
    // also fails if the sidebar were to swap them for new ones.
    QAbstractButton *sync = tile(u"sync"_s);
    QAbstractButton *orders = tile(u"طلبيات المناديب"_s);
    QAbstractButton *transfers = tile(u"تحويل بين المخازن"_s);
    QCOMPARE(sync->property("badgeText").toString(), QString());
    QCOMPARE(label("statusPending"), QString());

    for (int i = 0; i < 3; ++i)
        enqueue(u"تغيير "_s + QString::number(i));
    QCOMPARE(sync->property("badgeText").toString(), u"3"_s);
    QCOMPARE(label("statusPending"), u"3 عملية بانتظار الإرسال"_s);

    // The demo server counts its four requested orders and two incoming transfers.
    test_support::awaitTask(m_panel->services().counts().refresh());
    QCOMPARE(orders->property("badgeText").toString(), u"4"_s);
    QCOMPARE(transfers->property("badgeText").toString(), u"2"_s);

    // Discards what is pending one by one. At zero the badge and the label have to be empty, not
    // show a "0".
    for (const OutboxItem &item : test_support::awaitTask(m_panel->process->store().pending()))
        test_support::awaitTask(m_panel->process->store().discard(*item.id));
    test_support::awaitTask(m_panel->process->data().refreshCounts());
    QCOMPARE(sync->property("badgeText").toString(), QString());
    QCOMPARE(label("statusPending"), QString());
    QCOMPARE(tile(u"sync"_s), sync);
}

void TestAppShell::rejectedChangesShowOnTheStatusBar()
{
    showShell();
    QCOMPARE(label("statusRejected"), QString());
    const qint64 id = enqueue(u"تغيير"_s);
    // The one queued change moves from pending to rejected, so it has to appear in one text and
    // vanish from the other; counting it twice would show in the second check below.
    test_support::awaitTask(m_panel->process->store().markFailed(id, u"مرفوض"_s));
    test_support::awaitTask(m_panel->process->data().refreshCounts());
    QCOMPARE(label("statusRejected"), u"1 عملية رفضها الخادم"_s);
    QCOMPARE(label("statusPending"), QString());
}

void TestAppShell::openByLabelNeedsTheSection_data()
{
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<bool>("opens");
    QTest::newRow("holds Process-orders") << QStringList{u"Process-orders"_s} << true;
    QTest::newRow("lacks it") << QStringList{u"View-catalog"_s} << false;
    // The row above shows that View-catalog alone gives a working shell without this section, so
    // here the spelling of the other permission is all that is tested.
    QTest::newRow("differs in case") << QStringList{u"process-orders"_s, u"View-catalog"_s} << false;
}

void TestAppShell::openByLabelNeedsTheSection()
{
    QFETCH(QStringList, permissions);
    QFETCH(bool, opens);
    Json list = Json::array();
    for (const QString &p : permissions)
        list.push_back(p.toStdString());
    // Permissions are set before the shell is built, since the sections it offers depend on them.
    m_panel->setAdmin({{"is_super", false}, {"company_id", 4}, {"permissions", list}, {"roles", Json::array()}});
    showShell();
    // A refused label must leave this very page object in place, not a new dashboard that looks
    // the same.
    QWidget *before = m_shell->pages()->top();
    m_shell->_openByLabel(u"طلبيات المناديب"_s);
    if (opens) {
        QCOMPARE(m_shell->selected(), u"طلبيات المناديب"_s);
        QVERIFY(tile(u"طلبيات المناديب"_s)->isChecked());
        QVERIFY(!tile(u"dashboard"_s)->isChecked());
        QVERIFY(m_shell->pages()->top() != before);
    } else {
        QCOMPARE(m_shell->selected(), u"dashboard"_s);
        QCOMPARE(m_shell->pages()->top(), before);
    }
    // A label that no section has changes nothing, whichever section is open at that moment.
    m_shell->_openByLabel(u"لا يوجد قسم بهذا الاسم"_s);
    QCOMPARE(m_shell->selected(), opens ? u"طلبيات المناديب"_s : u"dashboard"_s);
}

void TestAppShell::openingAnEntryDropsTheSubPages()
{
    showShell();
    PageStack *pages = m_shell->pages();
    // The result of the push is kept, because it completes when the sub-page goes away; it is
    // awaited at the end of the test.
    auto wait = pages->push(new QLabel(u"صفحة فرعية"_s));
    QCOMPARE(pages->depth(), 2);
    // Choosing an entry has to drop the sub-page and replace the root page too, so the depth falls
    // from 2 to 1 and the top is the new section.
    tile(u"sync"_s)->click();
    QCOMPARE(pages->depth(), 1);
    QVERIFY(qobject_cast<SyncPage *>(pages->top()));
    QCOMPARE(m_shell->selected(), u"sync"_s);
    // The page that awaited its sub-page learns that it went away.
    const auto result = test_support::awaitTask(std::move(wait));
    QVERIFY(!result.has_value());
}

void TestAppShell::announcesWhileShownAndDropsAfterwards()
{
    // The answers are used in turn, one for each refresh below. From 3 to 5 orders gives "2 new",
    // from 0 to 1 transfers gives one; the third answer raises the orders again, when no shell is
    // left to announce it.
    m_panel->server.route("GET", u"/api/panel/counts"_s)
        .replies({FixtureReply::json({{"new_orders", 3}, {"incoming_transfers", 0}}),
                  FixtureReply::json({{"new_orders", 5}, {"incoming_transfers", 1}}),
                  FixtureReply::json({{"new_orders", 7}, {"incoming_transfers", 1}})});
    showShell();
    // Attached to the window, not the shell, so that it goes on recording after the shell is
    // deleted.
    AlertLog log(m_window.get());
    PanelCounts &counts = m_panel->services().counts();
    test_support::awaitTask(counts.refresh());   // seeds without a word
    QVERIFY(log.isEmpty());
    test_support::awaitTask(counts.refresh());
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.last().title, u"تنبيه جديد"_s);
    QCOMPARE(log.last().kind, AlertKind(AlertKind::info));
    QCOMPARE(log.last().message, u"وصلت 2 طلبية جديدة من المناديب\nوصل تحويل مخزون جديد"_s);

    // Deleting the child also takes it out of the window, so cleanup() does not delete it a second
    // time.
    delete m_shell;
    test_support::awaitTask(counts.refresh());
    // The value 7 proves that the third answer arrived, so the unchanged log means silence and not
    // a refresh that failed.
    QCOMPARE(counts.newOrders(), 7);
    QCOMPARE(log.size(), 1);
}

void TestAppShell::noSectionsScreenSignsOut()
{
    m_panel->setAdmin({{"is_super", false}, {"company_id", 4}, {"permissions", Json::array()}, {"roles", Json::array()}});
    showShell();
    QVERIFY(m_shell->showsNoSections());
    QVERIFY(!m_shell->findChild<QWidget *>(u"statusBar"_s));
    QVERIFY(!m_shell->findChild<QWidget *>(u"sidebar"_s));
    m_shell->findChild<QPushButton *>(u"noSectionsSignOut"_s)->click();
    // Signing out runs on after the click, so the state is polled for up to ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->auth().status(), AuthStatus::signedOut, 10000);
}

// The company administrator's own sections open their own pages, which load
// that company's paths: the company form its company, the representatives list
// the subscriptions path.
void TestAppShell::companyStaffSectionsLoadTheirOwnPaths()
{
    m_panel->setAdmin({{"is_super", false},
                       {"company_id", 4},
                       {"permissions", Json::array({"Index-subscription"})},
                       {"roles", Json::array({"Company Admin"})}});
    showShell();
    m_shell->_openByLabel(u"بيانات الشركة"_s);
    QCOMPARE(m_shell->selected(), u"بيانات الشركة"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!m_panel->server.requestsTo("GET", u"/admin/companies/4/edit"_s).isEmpty(), 10000);

    QWidget *company = m_shell->pages()->top();
    // Earlier pages may have asked for this path already, so the test waits for the number to grow
    // beyond the count taken here.
    const auto asked = m_panel->server.requestsTo("GET", u"/admin/subscriptions"_s).size();
    m_shell->_openByLabel(u"مناديب الشركة"_s);
    QCOMPARE(m_shell->selected(), u"مناديب الشركة"_s);
    QVERIFY(tile(u"مناديب الشركة"_s)->isChecked());
    QVERIFY(m_shell->pages()->top() && m_shell->pages()->top() != company);
    QCOMPARE(m_shell->pages()->depth(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->server.requestsTo("GET", u"/admin/subscriptions"_s).size() > asked, 10000);
}

void TestAppShell::companyCardOnlyForCompanyStaff_data()
{
    QTest::addColumn<bool>("isSuper");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("card");
    // The card needs both an account that is not a super administrator and a company title that is
    // not empty; the two rows below each break one of these.
    QTest::newRow("company staff") << false << u"شركة الريان للتوزيع"_s << true;
    QTest::newRow("super administrator with a company") << true << u"شركة الريان للتوزيع"_s << false;
    QTest::newRow("empty company title") << false << QString() << false;
}

void TestAppShell::companyCardOnlyForCompanyStaff()
{
    QFETCH(bool, isSuper);
    QFETCH(QString, title);
    QFETCH(bool, card);
    m_panel->setAdmin({{"is_super", isSuper},
                       {"company_id", 1},
                       {"permissions", Json::array({"View-catalog"})},
                       {"company", {{"title", title.toStdString()}, {"code", "RYN"}}}});
    showShell();
    QCOMPARE(m_shell->findChild<QWidget *>(u"companyCard"_s) != nullptr, card);
    if (card)
        QCOMPARE(m_shell->findChild<QLabel *>(u"companyInitial"_s)->text(), u"ش"_s);
    test_support::screenshot(m_window.get(), u"shell-company-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
}

// The brightest red of the entry's icon, at its start side.
static int iconBrightness(QAbstractButton *entry)
{
    // Grabbing paints the entry at once, so the picture shows the animation exactly where the
    // caller has set it.
    const QImage image = entry->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // The layout runs right to left, so the icon is at the right: a 20 px square that ends 12 px
    // from the edge, centred in height. An entry 240 wide and 44 high gives x 208 to 227 and y 12
    // to 31. The loops multiply by the ratio because the image is in device pixels.
    const QRect box(entry->width() - 12 - 20, (entry->height() - 20) / 2, 20, 20);
    int brightest = 0;
    for (int y = int(box.top() * ratio); y < int(box.bottom() * ratio); ++y)
        for (int x = int(box.left() * ratio); x < int(box.right() * ratio); ++x)
            brightest = std::max(brightest, qRed(image.pixel(x, y)));
    return brightest;
}

void TestAppShell::entryInkFadesWithItsBackground()
{
    showShell();
    QAbstractButton *entry = nullptr;
    // An entry that is not selected yet is needed, since the fade starts with the change to
    // selected.
    for (auto *button : m_shell->findChildren<QAbstractButton *>(u"navTile"_s))
        if (!button->isChecked() && button->isVisible()) {
            entry = button;
            break;
        }
    QVERIFY(entry);
    entry->click();
    QVERIFY(entry->isChecked());
    auto *fade = entry->findChild<QVariantAnimation *>();
    QVERIFY(fade);
    QCOMPARE(fade->duration(), 200);
    QCOMPARE(fade->state(), QAbstractAnimation::Running);
    // Half way the icon is half way too, not already at its selected white.
    fade->setCurrentTime(100);
    const int halfWay = iconBrightness(entry);
    // Setting the time to the full duration ends the animation, so this reading is the final
    // colour.
    fade->setCurrentTime(200);
    QCOMPARE(fade->state(), QAbstractAnimation::Stopped);
    const int selected = iconBrightness(entry);
    // The margin asks for a difference of at least 9 levels out of 255, so that rounding alone
    // cannot pass for a fade.
    QVERIFY2(halfWay < selected - 8, qPrintable(u"%1 %2"_s.arg(halfWay).arg(selected)));
}


namespace {

QScrollArea *sidebarScroll(QWidget *shell)
{
    QWidget *sidebar = shell->findChild<QWidget *>(u"sidebar"_s);
    return sidebar ? sidebar->findChild<QScrollArea *>() : nullptr;
}

// What of the entry the user sees, in the entries' coordinates: the part
// inside the scroll area's window and inside the entries' mask, if any.
QRect seenPart(QScrollArea *scroll, QWidget *entry)
{
    QWidget *content = scroll->widget();
    // A scrolled content has a negative position: at 120 px down it is at y -120, and the shift
    // turns a viewport of 400 px into rows 120 to 519 of the content.
    QRect window = scroll->viewport()->rect().translated(-content->pos());
    // An empty mask means that none is set, not that nothing shows, so it must not be intersected.
    if (!content->mask().isEmpty())
        window &= content->mask().boundingRect();
    return entry->geometry() & window;
}

} // namespace

void TestAppShell::sidebarEndsOnWholeEntriesAboveItsFooter_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("scrolled");
    for (const QSize size : {QSize(1000, 640), QSize(1280, 800)})
        for (const double scrolled : {0.0, 0.23, 0.5, 0.77, 1.0})
            QTest::addRow("%dx%d, scrolled %.2f", size.width(), size.height(), scrolled) << size << scrolled;
}

// A group heading or an entry at the bottom edge of the scrolling list is
// either whole or not shown; a heading is never left there without its first
// entry.
void TestAppShell::sidebarEndsOnWholeEntriesAboveItsFooter()
{
    QFETCH(QSize, size);
    QFETCH(double, scrolled);
    showShell();
    m_window->resize(size);
    // The layout has to settle first, because the bar's maximum, from which the position below is
    // computed, depends on the new size.
    QApplication::processEvents();
    QScrollArea *scroll = sidebarScroll(m_shell);
    QVERIFY(scroll && scroll->widget());
    QScrollBar *bar = scroll->verticalScrollBar();
    bar->setValue(int(bar->maximum() * scrolled));
    QApplication::processEvents();
    test_support::screenshot(m_window.get(), u"shell-sidebar-%1x%2-%3"_s.arg(size.width()).arg(size.height())
                                                 .arg(int(scrolled * 100)));

    // Headings and entries in layout order, from top to bottom. Spacers have no widget and are
    // left out, as is what is hidden.
    QList<QWidget *> entries;
    QLayout *list = scroll->widget()->layout();
    for (int i = 0; i < list->count(); ++i)
        if (QWidget *widget = list->itemAt(i)->widget(); widget && widget->isVisibleTo(scroll->widget()))
            entries << widget;
    // Guards against a pass on an empty or nearly empty list.
    QVERIFY(entries.size() > 10);
    QWidget *lastSeen = nullptr;
    for (QWidget *entry : entries) {
        const QRect seen = seenPart(scroll, entry);
        if (seen.isEmpty())
            continue;
        const QString name = qobject_cast<QLabel *>(entry) ? qobject_cast<QLabel *>(entry)->text()
                                                           : entry->property("navKey").toString();
        // Cut at the top by scrolling is how a list scrolls; the bottom is the
        // edge the footer sits under.
        QVERIFY2(seen.bottom() == entry->geometry().bottom(),
                 qPrintable(u"\"%1\" is cut at the bottom: %2 of %3 pixels shown"_s.arg(name)
                                .arg(seen.height())
                                .arg(entry->height())));
        lastSeen = entry;
    }
    QVERIFY(lastSeen);
    // A heading may be the last thing seen only if it is also the last in the list; otherwise its
    // first entry has been cut away below it.
    if (const auto *heading = qobject_cast<QLabel *>(lastSeen); heading && lastSeen != entries.constLast())
        QFAIL(qPrintable(u"the heading \"%1\" ends the list alone"_s.arg(heading->text())));
}

void TestAppShell::selectedEntryStaysClearOfTheScrollBar_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1000x640") << QSize(1000, 640);
    QTest::newRow("1280x800") << QSize(1280, 800);
}

// The last section, opened from elsewhere (a dashboard card), is scrolled
// into view whole, and the scroll bar runs beside its highlight, not over it.
void TestAppShell::selectedEntryStaysClearOfTheScrollBar()
{
    QFETCH(QSize, size);
    showShell();
    m_window->resize(size);
    QApplication::processEvents();
    QScrollArea *scroll = sidebarScroll(m_shell);
    QVERIFY(scroll);
    QAbstractButton *last = nullptr;
    QLayout *list = scroll->widget()->layout();
    // Walks the scrolling list alone, so the footer's buttons cannot be taken for the last
    // section.
    for (int i = 0; i < list->count(); ++i)
        if (auto *tileWidget = qobject_cast<QAbstractButton *>(list->itemAt(i)->widget()))
            last = tileWidget;
    QVERIFY(last);
    const QString key = last->property("navKey").toString();
    m_shell->_openByLabel(key);
    QCOMPARE(m_shell->selected(), key);
    // The highlight fades in; the picture is taken once that has ended.
    QTRY_VERIFY(!last->property("fading").toBool());
    QApplication::processEvents();
    test_support::screenshot(m_window.get(), u"shell-sidebar-last-%1x%2"_s.arg(size.width()).arg(size.height()));

    QCOMPARE(seenPart(scroll, last), last->geometry());
    QScrollBar *bar = scroll->verticalScrollBar();
    // All boxes are mapped into the sidebar's coordinates, because the entry, the bar and the
    // footer have different parents.
    QWidget *sidebar = scroll->parentWidget();
    const QRect tileBox(last->mapTo(sidebar, QPoint(0, 0)), last->size());
    if (bar->isVisible()) {
        const QRect barBox(bar->mapTo(sidebar, QPoint(0, 0)), bar->size());
        QVERIFY2(!tileBox.intersects(barBox),
                 qPrintable(u"the entry at %1..%2, the bar at %3..%4"_s.arg(tileBox.left())
                                .arg(tileBox.right())
                                .arg(barBox.left())
                                .arg(barBox.right())));
    }
    // Inside the sidebar, clear of its edges.
    QVERIFY(tileBox.left() >= 8 && tileBox.right() <= sidebar->width() - 8);

    // The footer's entries line up with the scrolling ones, bar or none.
    for (const char *name : {"navTile", "signOut"}) {
        for (QAbstractButton *footerTile : sidebar->findChild<QWidget *>(u"sidebarFooter"_s)->findChildren<QAbstractButton *>(QString::fromLatin1(name))) {
            const QRect footerBox(footerTile->mapTo(sidebar, QPoint(0, 0)), footerTile->size());
            QCOMPARE(footerBox.left(), tileBox.left());
            QCOMPARE(footerBox.right(), tileBox.right());
        }
    }
    // Every label is drawn beside its icon at the start side: the ink nearest the
    // icon lies within a few pixels of it, in the main list and in the footer.
    const QImage picture = sidebar->grab().toImage();
    for (QAbstractButton *tile : sidebar->findChildren<QAbstractButton *>()) {
        // Footer entries are not part of the scrolled content, so the test for being cut off
        // applies to the list's own entries alone.
        const bool scrolls = tile->parentWidget() == scroll->widget();
        if (!tile->isVisible() || tile->text().isEmpty() || (scrolls && seenPart(scroll, tile) != tile->geometry()))
            continue;
        const QRect box(tile->mapTo(sidebar, QPoint(0, 0)), tile->size());
        const qreal scale = picture.devicePixelRatio();
        // Right to left: the icon ends 12 + 20 px from the right edge; the label's
        // first ink is read leftwards from the gap after it.
        const int gapStart = box.right() - 12 - 20 - 1;
        int firstInk = -1;
        for (int x = gapStart; x > box.left() && firstInk < 0; --x) {
            // Eight pixels are left out at the top and bottom, so that the entry's edge is not
            // read as text.
            for (int y = box.top() + 8; y < box.bottom() - 8; ++y) {
                const QColor seen = picture.pixelColor(QPoint(int(x * scale), int(y * scale)));
                // Text is lighter than what lies behind it, so a lightness above 150 of 255 counts
                // as ink.
                if (seen.lightness() > 150) {
                    firstInk = x;
                    break;
                }
            }
        }
        // With the gap starting at x 200, ink at 190 is 10 px away and passes, while ink at 180
        // fails. No ink at all leaves -1 and fails too.
        QVERIFY2(firstInk >= 0 && gapStart - firstInk <= 16,
                 qPrintable(tile->text() + u": the label starts %1 px after the icon"_s.arg(gapStart - firstInk)));
    }
}

QTEST_MAIN(TestAppShell)
#include "test_app_shell.moc"
