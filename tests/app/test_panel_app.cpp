#include <QtTest>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QRandomGenerator>

#include "root/app.h"
#include "panel_harness.h"
#include "screens/auth/login_screen.h"
#include "screens/shell/app_shell.h"
#include "services/connectivity_monitor.h"
#include "platform/file_dialogs.h"
#include "screens/shell/sync/sync_page.h"
#include "services/local_store.h"
#include "services/panel_counts.h"
#include "services/panel_data.h"
#include "services/sqlite_local_store.h"
#include "screenshots.h"
#include "store_damage.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/overlays/modal.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/overlays/prompt_dialogs.h"
#include "widgets/overlays/reason_dialog.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace {

// What waits behind an overlay: whether its caller got its answer, and whether
// the action behind it ran.
struct Pending {
    bool answered = false;
    bool ran = false;
};

bool accepted(bool answer) { return answer; }
template<typename T>
bool accepted(const std::optional<T> &answer) { return answer.has_value(); }

// The caller of an overlay: runs its action only on a yes, as the pages do.
template<typename T>
QCoro::Task<> follow(QCoro::Task<T> asking, std::shared_ptr<Pending> pending)
{
    const T answer = co_await asking;
    pending->answered = true;
    if (accepted(answer))
        pending->ran = true;
}

QCoro::Task<> followShown(QCoro::Task<bool> shown, std::shared_ptr<Pending> pending)
{
    co_await shown;
    pending->answered = true;
}

QList<QWidget *> visiblePopups()
{
    QList<QWidget *> open;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && (widget->windowType() == Qt::Popup || qobject_cast<QDialog *>(widget)))
            open << widget;
    return open;
}

} // namespace

class TestPanelApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void arabicRightToLeftWithWesternDigits();
    void withoutSessionTheSignInScreenComesAndNoWarmUp();
    void oneWarmUpPerSignInWhileOnline();
    void storedSessionOfflineWarmsOnlyWhenTheServerComesBack();
    void failedSignInKeepsTheSameScreen();
    void aSessionTheServerAnsweredIsOnline_data();
    void aSessionTheServerAnsweredIsOnline();
    void aRestoredSessionSendsWhatWaitsAtOnce_data();
    void aRestoredSessionSendsWhatWaitsAtOnce();
    void expiredSessionReplacesTheShell();
    void anEndedSessionTakesTheShellsOverlaysWithIt_data();
    void anEndedSessionTakesTheShellsOverlaysWithIt();
    void anEndedSessionTakesOverlaysOpenedInsideOverlays_data();
    void anEndedSessionTakesOverlaysOpenedInsideOverlays();
    void aShellThatCannotLoadOffersRetryAndSignOut_data();
    void aShellThatCannotLoadOffersRetryAndSignOut();
    void setAsideNoticeOutlastsTheSessionAlert();
    void damageMetInARunIsToldAndItsChangesSent_data();
    void damageMetInARunIsToldAndItsChangesSent();

private:
    PanelApp *showRoot(PanelApp::ShellFactory shell = {});
    template<typename Screen>
    Screen *home() const { return qobject_cast<Screen *>(m_root ? m_root->home() : nullptr); }
    int profileLoads() const { return int(m_panel->server.requestsTo("GET", u"/admin/profile"_s).size()); }
    // The connection's words on the status bar of the shell shown; none without a shell.
    QString connectionWords() const;

    std::unique_ptr<PanelHarness> m_panel;
    std::unique_ptr<QWidget> m_window;
    QPointer<PanelApp> m_root;
    std::unique_ptr<QSignalSpy> m_warmUps;
};

void TestPanelApp::initTestCase() { test_support::preparePanel(); }

void TestPanelApp::init()
{
    m_panel = std::make_unique<PanelHarness>();
    QVERIFY(m_panel->start());
}

void TestPanelApp::cleanup()
{
    m_warmUps.reset();
    m_window.reset();
    m_panel.reset();
}

PanelApp *TestPanelApp::showRoot(PanelApp::ShellFactory shell)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(1280, 800);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_root = shell ? new PanelApp(m_panel->services(), std::move(shell), m_window.get())
                   : new PanelApp(m_panel->services(), m_window.get());
    m_warmUps = std::make_unique<QSignalSpy>(m_root.data(), &PanelApp::warmUpStarted);
    layout->addWidget(m_root);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("window not exposed");
    return m_root;
}

void TestPanelApp::arabicRightToLeftWithWesternDigits()
{
    QCOMPARE(PanelApp::title(), u"كورفان"_s);
    QCOMPARE(QLocale().language(), QLocale::Arabic);
    const QString digits = QLocale().toString(1234567);
    QVERIFY2(digits.contains(u"567"_s), qPrintable(digits));   // Western digits, not Arabic-Indic ones
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // Qt's own texts come in Arabic.
    QVERIFY(QCoreApplication::translate("QPlatformTheme", "Cancel") != u"Cancel"_s);
}

void TestPanelApp::withoutSessionTheSignInScreenComesAndNoWarmUp()
{
    showRoot();
    QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->services().monitor().online(), 10000);
    QTRY_VERIFY(!m_panel->services().monitor().checking());
    QCOMPARE(m_warmUps->size(), 0);
    QCOMPARE(profileLoads(), 0);
}

void TestPanelApp::oneWarmUpPerSignInWhileOnline()
{
    showRoot();
    QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->services().monitor().online() && !m_panel->services().monitor().checking(), 10000);
    auto *screen = home<LoginScreen>();
    screen->findChild<QLineEdit *>(u"login-email"_s)->setText(m_panel->server.adminEmail());
    screen->findChild<QLineEdit *>(u"login-password"_s)->setText(m_panel->server.adminPassword());
    screen->findChild<QPushButton *>(u"login-submit"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(home<AppShell>(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(profileLoads(), 1, 10000);
    QCOMPARE(m_warmUps->size(), 1);

    // Signing out starts none.
    test_support::awaitTask(m_panel->auth().logout());
    QTRY_VERIFY(home<LoginScreen>());
    test_support::awaitTask(m_panel->services().monitor().check());
    QCOMPARE(m_warmUps->size(), 1);
}

void TestPanelApp::storedSessionOfflineWarmsOnlyWhenTheServerComesBack()
{
    m_panel->signIn();
    m_panel->server.stop();
    QVERIFY(m_panel->restart());   // the next run of the panel, the server away
    m_panel->server.clearRequests();
    showRoot();
    QTRY_VERIFY_WITH_TIMEOUT(home<AppShell>(), 10000);   // signed in from the stored copy
    ConnectivityMonitor &monitor = m_panel->services().monitor();
    // A check asked for while another runs returns at once: let the root's first one end.
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.checking(), 10000);
    test_support::awaitTask(monitor.check());
    QVERIFY(!monitor.online());
    QCOMPARE(m_warmUps->size(), 0);

    QVERIFY(m_panel->server.start());
    bool checkingWhenWarmed = true;
    connect(m_root, &PanelApp::warmUpStarted, this,
            [&] { checkingWhenWarmed = monitor.checking(); });
    test_support::awaitTask(monitor.check());
    QVERIFY(monitor.online());
    QTRY_COMPARE_WITH_TIMEOUT(m_warmUps->size(), 1, 10000);
    // After the check and its flush, never during them.
    QVERIFY(!checkingWhenWarmed);
    QTRY_COMPARE_WITH_TIMEOUT(profileLoads(), 1, 10000);
}

void TestPanelApp::aRestoredSessionSendsWhatWaitsAtOnce_data()
{
    QTest::addColumn<QString>("slow");   // the path whose answer comes late
    QTest::newRow("the restore answers after the first check") << u"/api/panel/me"_s;
    QTest::newRow("the restore answers during the first check") << u"/api/versions"_s;
}

// After a restart, the administrator's changes that wait go out as soon as the
// restore says who is signed in, not at the check 15 seconds later.
void TestPanelApp::aRestoredSessionSendsWhatWaitsAtOnce()
{
    QFETCH(QString, slow);
    m_panel->server.route("POST", u"/admin/packages"_s)
        .reply(FixtureReply::json(Json{{"flash", {{"success", "تمت إضافة الباقة."}}}}));
    m_panel->signIn();
    m_panel->server.stop();
    const SubmitResult queued = test_support::awaitTask(
        m_panel->services().data().submit(u"POST"_s, u"/admin/packages"_s, u"إضافة باقة"_s, Json{{"title", "باقة"}}));
    QVERIFY(queued.queued);
    const QString key = test_support::awaitTask(m_panel->process->store().pending()).first().key;

    QVERIFY(m_panel->server.start());
    QVERIFY(m_panel->restart());   // the next run, the server back
    m_panel->server.clearRequests();
    m_panel->server.setAnswerFilter([slow](const FixtureRequest &request, FixtureReply &reply) {
        if (request.path == slow)
            reply.delayMs = 1500;
    });
    // The monitor's next check comes an interval (15 s) after the start: a
    // change that waited for it would come after half of it. Sent at once, it
    // comes after the 1.5 s the slow answer is held and a fraction of a second
    // of the panel's own work, the unoptimised and sanitized tree included:
    // half the interval is a freeze.
    QElapsedTimer clock;
    clock.start();
    showRoot();
    QTRY_VERIFY_WITH_TIMEOUT(home<AppShell>(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->server.requestsTo("POST", u"/admin/packages"_s).size(), 1, 10000);
    QVERIFY2(clock.elapsed() < ConnectivityMonitor::defaultInterval.count() / 2, qPrintable(QString::number(clock.elapsed())));
    const FixtureRequest sent = m_panel->server.requestsTo("POST", u"/admin/packages"_s).first();
    QCOMPARE(sent.header("Idempotency-Key"), key.toUtf8());
    QTRY_COMPARE(m_panel->services().data().pending(), 0);
    // Once: no check sends it again.
    QTRY_VERIFY(!m_panel->services().monitor().checking());
    QCOMPARE(m_panel->server.requestsTo("POST", u"/admin/packages"_s).size(), 1);
}

QString TestPanelApp::connectionWords() const
{
    auto *shell = home<AppShell>();
    auto *label = shell ? shell->findChild<QLabel *>(u"statusConnection"_s) : nullptr;
    return label ? label->text() : QString();
}

void TestPanelApp::aSessionTheServerAnsweredIsOnline_data()
{
    QTest::addColumn<bool>("restore");   // the session comes back at a start, not by a sign-in
    QTest::newRow("a sign-in after a sign-out made offline") << false;
    QTest::newRow("a restore answered while the first probe gets no answer") << true;
}

// The server that has just signed the administrator in is there: the status
// bar says so and the counters load, without waiting for the next check.
void TestPanelApp::aSessionTheServerAnsweredIsOnline()
{
    QFETCH(bool, restore);
    ConnectivityMonitor *monitor = nullptr;
    if (restore) {
        m_panel->signIn();
        QVERIFY(m_panel->restart());
        // The probe's answer comes after the probe gave up (it waits 2 s).
        m_panel->server.setAnswerFilter([](const FixtureRequest &request, FixtureReply &reply) {
            if (request.path == u"/api/versions")
                reply.delayMs = 4000;
        });
        m_panel->server.clearRequests();
        showRoot();
        monitor = &m_panel->services().monitor();
        QTRY_VERIFY_WITH_TIMEOUT(home<AppShell>(), 10000);
    } else {
        showRoot();
        monitor = &m_panel->services().monitor();
        QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>(), 10000);
        m_panel->signIn();
        QTRY_VERIFY_WITH_TIMEOUT(home<AppShell>(), 10000);
        // Signed out while the server was briefly away: the checks say offline.
        m_panel->server.stop();
        test_support::awaitTask(m_panel->auth().logout());
        QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!monitor->checking(), 10000);
        test_support::awaitTask(monitor->check());
        QVERIFY(!monitor->online());
        QVERIFY(m_panel->server.start());
        m_panel->server.clearRequests();
        m_panel->signIn();
        QVERIFY(home<AppShell>());
    }
    // At once: as the session signs in, not at a later check.
    QVERIFY(monitor->online());
    QCOMPARE(connectionWords(), u"متصل بالخادم"_s);
    // The demo server counts four new orders and two incoming transfers.
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->services().counts().newOrders(), 4, 10000);
    QCOMPARE(m_panel->services().counts().incomingTransfers(), 2);
    // A probe that got no answer meanwhile does not undo it.
    QTRY_VERIFY_WITH_TIMEOUT(!monitor->checking(), 10000);
    QVERIFY(monitor->online());
    QCOMPARE(connectionWords(), u"متصل بالخادم"_s);
    m_panel->server.setAnswerFilter({});
}

void TestPanelApp::failedSignInKeepsTheSameScreen()
{
    showRoot();
    QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>(), 10000);
    LoginScreen *screen = home<LoginScreen>();
    screen->findChild<QLineEdit *>(u"login-email"_s)->setText(u"admin@korvane.test"_s);
    screen->findChild<QLineEdit *>(u"login-password"_s)->setText(u"wrong"_s);
    screen->findChild<QPushButton *>(u"login-submit"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(alert_popup::currentCard(), 10000);
    QTRY_VERIFY(!m_panel->auth().busy());
    QCOMPARE(home<LoginScreen>(), screen);
    QCOMPARE(screen->findChild<QLineEdit *>(u"login-password"_s)->text(), u"wrong"_s);
}

void TestPanelApp::expiredSessionReplacesTheShell()
{
    showRoot();
    QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>(), 10000);
    m_panel->signIn();
    QTRY_VERIFY_WITH_TIMEOUT(home<AppShell>(), 10000);
    QPointer<AppShell> shell = home<AppShell>();
    m_panel->server.revokeTokens();
    test_support::awaitTask(m_panel->services().counts().refresh());   // any request meets the 401
    QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>(), 10000);
    QTRY_VERIFY(!shell);
    QTRY_VERIFY(alert_popup::currentCard());
    QCOMPARE(alert_popup::currentCard()->message(), u"انتهت الجلسة. سجّل الدخول مرة أخرى."_s);
    QCOMPARE(m_panel->services().counts().newOrders(), 0);
}

void TestPanelApp::anEndedSessionTakesTheShellsOverlaysWithIt_data()
{
    QTest::addColumn<QString>("overlay");
    QTest::addColumn<bool>("expired");
    const QStringList overlays{u"confirmation"_s, u"prompt"_s,      u"reason"_s,    u"alert"_s,
                               u"date picker"_s,  u"drop-down"_s,   u"dialog"_s,    u"file dialog"_s,
                               u"sync discard"_s};
    for (const QString &overlay : overlays) {
        QTest::addRow("%s, the session expired", qPrintable(overlay)) << overlay << true;
        QTest::addRow("%s, signed out", qPrintable(overlay)) << overlay << false;
    }
}

// Whatever the shell or one of its pages opened goes with it when the session
// ends, and the action waiting behind it never runs.
void TestPanelApp::anEndedSessionTakesTheShellsOverlaysWithIt()
{
    QFETCH(QString, overlay);
    QFETCH(bool, expired);
    showRoot();
    QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>(), 10000);
    m_panel->signIn();
    QTRY_VERIFY_WITH_TIMEOUT(home<AppShell>(), 10000);
    QPointer<AppShell> shell = home<AppShell>();
    // A widget of the page on screen opens it, as a page would.
    QWidget *page = shell->findChild<QWidget *>(u"shellPages"_s);
    QVERIFY(page);
    for (QWidget *child : page->findChildren<QWidget *>())
        if (child->isVisible() && child->findChildren<QWidget *>().size() > 2)
            page = child;

    auto pending = std::make_shared<Pending>();
    QPointer<QWidget> opened;            // the overlay's widget, gone with it
    QPointer<QAbstractButton> press;     // its button that answers once, pressed after the end
    qint64 discarded = -1;
    if (overlay == u"confirmation"_s) {
        follow(widgets::confirmDialog(page, u"حذف"_s, u"سيُحذف السجل."_s, u"حذف السجل"_s), pending);
        QTRY_COMPARE(ConfirmDialog::openIn(page).size(), 1);
        opened = press = ConfirmDialog::openIn(page).first()->confirmButton();
    } else if (overlay == u"prompt"_s) {
        follow(widgets::textPrompt(page, u"اسم القائمة"_s, u"الاسم"_s, u"قائمة"_s), pending);
        QTRY_COMPARE(TextPromptDialog::openIn(page).size(), 1);
    } else if (overlay == u"reason"_s) {
        follow(reason_dialog::askReason(page, u"سبب الرفض"_s, u"اكتب السبب"_s, u"رفض"_s), pending);
        QTRY_COMPARE(ReasonDialog::openIn(page).size(), 1);
    } else if (overlay == u"alert"_s) {
        alert_popup::showAlert(page, u"تعذّر حفظ الطلب."_s, AlertKind::error,
                               {.actionLabel = u"إعادة المحاولة"_s, .onAction = [pending] { pending->ran = true; }});
        QTRY_VERIFY(alert_popup::currentCard());
        pending->answered = true;   // nobody waits for an alert
        opened = press = alert_popup::currentCard()->actionButton();
    } else if (overlay == u"date picker"_s) {
        const QDate today = QDate::currentDate();
        follow(date_picker::pickDate(page, today, today.addYears(-1), today.addYears(1)), pending);
        QTRY_COMPARE(DatePickerDialog::openIn(page).size(), 1);
    } else if (overlay == u"drop-down"_s) {
        auto *box = new FormComboBox(page);
        box->addItems({u"الرياض"_s, u"جدة"_s, u"الدمام"_s});
        box->show();
        connect(box, &QComboBox::activated, this, [pending] { pending->ran = true; });
        box->showPopup();
        QTRY_VERIFY(box->view()->isVisible());
        pending->answered = true;
        opened = box->view();
    } else if (overlay == u"dialog"_s) {
        auto *content = new QPushButton(u"تنفيذ"_s);
        connect(content, &QPushButton::clicked, this, [pending] { pending->ran = true; });
        followShown(modal::show(page, content, {.name = u"page-dialog"_s}), pending);
        QTRY_COMPARE(OverlayLayer::of(page)->routes().size(), 1);
        opened = content;
    } else if (overlay == u"file dialog"_s) {
        follow(m_panel->services().fileDialogs().openFile(u"اختر ملفاً"_s, {u"xlsx"_s}), pending);
        QTRY_VERIFY(!visiblePopups().isEmpty());
    } else if (overlay == u"sync discard"_s) {
        // The synchronisation page asks before it drops a change the server refused.
        OutboxItem item;
        item.key = u"1700000000000000-"_s + QString::number(QRandomGenerator::global()->bounded(1000000));
        item.method = u"POST"_s;
        item.path = u"/admin/packages"_s;
        item.body = u"{\"title\":\"باقة\"}"_s;
        item.label = u"إضافة باقة"_s;
        item.createdAt = QDateTime::currentDateTime();
        item.adminId = m_panel->auth().admin()->outboxOwner();
        discarded = test_support::awaitTask(m_panel->process->store().enqueue(item));
        test_support::awaitTask(m_panel->process->store().markFailed(discarded, u"مرفوض"_s));
        test_support::awaitTask(m_panel->process->data().refreshCounts());
        QAbstractButton *tile = nullptr;
        for (auto *button : shell->findChildren<QAbstractButton *>(u"navTile"_s))
            if (button->property("navKey").toString() == u"sync"_s)
                tile = button;
        QVERIFY(tile);
        tile->click();
        QTRY_VERIFY_WITH_TIMEOUT(shell->findChild<QPushButton *>(u"syncDiscard"_s), 10000);
        shell->findChild<QPushButton *>(u"syncDiscard"_s)->click();
        QTRY_COMPARE(ConfirmDialog::openIn(shell).size(), 1);
        QCOMPARE(ConfirmDialog::openIn(shell).first()->title(), u"حذف العملية"_s);
        opened = press = ConfirmDialog::openIn(shell).first()->confirmButton();
        pending->answered = true;
    }
    QVERIFY(!pending->answered || overlay == u"alert"_s || overlay == u"drop-down"_s || overlay == u"sync discard"_s);

    if (expired) {
        m_panel->server.revokeTokens();
        test_support::awaitTask(m_panel->services().counts().refresh());   // the counts' check meets the 401
    } else {
        test_support::awaitTask(m_panel->auth().logout());
    }
    QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>(), 10000);

    // Nothing of the shell is left over the sign-in screen: at most the
    // sign-in screen's own word that the session ended.
    QVERIFY(visiblePopups().isEmpty());
    for (OverlayRoute *route : OverlayLayer::of(m_window.get())->routes()) {
        auto *card = qobject_cast<AlertCard *>(route->content());
        QVERIFY2(expired && card && card->message() == u"انتهت الجلسة. سجّل الدخول مرة أخرى."_s,
                 qPrintable(route->objectName()));
    }
    QVERIFY(!expired || alert_popup::currentCard());
    QTRY_VERIFY(pending->answered);
    // A press that still reaches the overlay's button does nothing.
    if (press)
        press->click();
    QTRY_VERIFY(!shell);
    QVERIFY(!opened);
    QVERIFY(!pending->ran);
    if (discarded >= 0) {
        const auto failed = test_support::awaitTask(m_panel->process->store().failed());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(*failed.first().id, discarded);
    }
}

void TestPanelApp::anEndedSessionTakesOverlaysOpenedInsideOverlays_data()
{
    QTest::addColumn<QString>("outer");
    QTest::addColumn<QString>("inner");
    QTest::addColumn<bool>("expired");
    const QList<std::pair<QString, QString>> nestings{
        {u"page dialog"_s, u"confirmation"_s}, {u"page dialog"_s, u"date picker"_s},
        {u"page dialog"_s, u"prompt"_s},       {u"page dialog"_s, u"drop-down"_s},
        {u"page dialog"_s, u"alert"_s},        {u"page dialog"_s, u"dialog, then a confirmation"_s},
        {u"confirmation"_s, u"confirmation"_s},
    };
    for (const auto &[outer, inner] : nestings) {
        for (const bool expired : {true, false})
            QTest::addRow("%s inside a %s, %s", qPrintable(inner), qPrintable(outer),
                          expired ? "the session expired" : "signed out")
                << outer << inner << expired;
    }
}

// An overlay opened from a button inside another overlay (a confirmation or a
// date picker asked from a page's dialog) is the page's as much as the outer
// one: the end of the session takes it too, and what waits behind it never runs.
void TestPanelApp::anEndedSessionTakesOverlaysOpenedInsideOverlays()
{
    QFETCH(QString, outer);
    QFETCH(QString, inner);
    QFETCH(bool, expired);
    showRoot();
    QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>(), 10000);
    m_panel->signIn();
    QTRY_VERIFY_WITH_TIMEOUT(home<AppShell>(), 10000);
    QPointer<AppShell> shell = home<AppShell>();
    QWidget *page = shell->findChild<QWidget *>(u"shellPages"_s);
    QVERIFY(page);
    for (QWidget *child : page->findChildren<QWidget *>())
        if (child->isVisible() && child->findChildren<QWidget *>().size() > 2)
            page = child;

    auto outerPending = std::make_shared<Pending>();
    QWidget *within = nullptr;   // the outer overlay's button the inner one is opened from
    if (outer == u"page dialog"_s) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *opener = new QPushButton(u"اختيار"_s, content);
        column->addWidget(opener);
        followShown(modal::show(page, content, {.name = u"page-dialog"_s}), outerPending);
        within = opener;
    } else {
        follow(widgets::confirmDialog(page, u"حذف"_s, u"سيُحذف السجل."_s, u"حذف السجل"_s), outerPending);
        QTRY_COMPARE(ConfirmDialog::openIn(page).size(), 1);
        within = ConfirmDialog::openIn(page).first()->confirmButton();
    }
    QTRY_COMPARE(OverlayLayer::of(page)->routes().size(), 1);

    auto pending = std::make_shared<Pending>();
    QPointer<QWidget> opened;
    QPointer<QAbstractButton> press;
    if (inner == u"confirmation"_s) {
        follow(widgets::confirmDialog(within, u"نعم"_s, u"هل أنت متأكد؟"_s, u"تأكيد"_s), pending);
        QTRY_COMPARE(ConfirmDialog::openIn(page).size(), outer == u"confirmation"_s ? 2 : 1);
        opened = press = ConfirmDialog::openIn(page).last()->confirmButton();
    } else if (inner == u"date picker"_s) {
        const QDate today = QDate::currentDate();
        follow(date_picker::pickDate(within, today, today.addYears(-1), today.addYears(1)), pending);
        QTRY_COMPARE(DatePickerDialog::openIn(page).size(), 1);
        opened = DatePickerDialog::openIn(page).first();
    } else if (inner == u"prompt"_s) {
        follow(widgets::textPrompt(within, u"اسم القائمة"_s, u"الاسم"_s, u"قائمة"_s), pending);
        QTRY_COMPARE(TextPromptDialog::openIn(page).size(), 1);
        opened = TextPromptDialog::openIn(page).first();
    } else if (inner == u"drop-down"_s) {
        auto *box = new FormComboBox(within->parentWidget());
        box->addItems({u"الرياض"_s, u"جدة"_s});
        box->show();
        connect(box, &QComboBox::activated, this, [pending] { pending->ran = true; });
        box->showPopup();
        QTRY_VERIFY(box->view()->isVisible());
        pending->answered = true;
        opened = box->view();
    } else if (inner == u"alert"_s) {
        alert_popup::showAlert(within, u"تعذّر حفظ الطلب."_s, AlertKind::error,
                               {.actionLabel = u"إعادة المحاولة"_s, .onAction = [pending] { pending->ran = true; }});
        QTRY_VERIFY(alert_popup::currentCard());
        pending->answered = true;
        opened = press = alert_popup::currentCard()->actionButton();
    } else {
        // Two deep: a dialog opened from the dialog, and a confirmation from that one.
        auto *middle = new QPushButton(u"متابعة"_s);
        followShown(modal::show(within, middle, {.name = u"middle-dialog"_s}), std::make_shared<Pending>());
        QTRY_COMPARE(OverlayLayer::of(page)->routes().size(), 2);
        follow(widgets::confirmDialog(middle, u"نعم"_s, u"هل أنت متأكد؟"_s, u"تأكيد"_s), pending);
        QTRY_COMPARE(ConfirmDialog::openIn(page).size(), 1);
        opened = press = ConfirmDialog::openIn(page).first()->confirmButton();
    }
    QVERIFY(opened);

    if (expired) {
        m_panel->server.revokeTokens();
        test_support::awaitTask(m_panel->services().counts().refresh());
    } else {
        test_support::awaitTask(m_panel->auth().logout());
    }
    QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>(), 10000);

    QVERIFY(visiblePopups().isEmpty());
    for (OverlayRoute *route : OverlayLayer::of(m_window.get())->routes()) {
        auto *card = qobject_cast<AlertCard *>(route->content());
        QVERIFY2(expired && card && card->message() == u"انتهت الجلسة. سجّل الدخول مرة أخرى."_s,
                 qPrintable(route->objectName()));
    }
    QTRY_VERIFY(pending->answered);
    QTRY_VERIFY(outerPending->answered);
    if (press)
        press->click();
    QTRY_VERIFY(!shell);
    QVERIFY(!opened);
    QVERIFY(!pending->ran);
    QVERIFY(!outerPending->ran);
}

void TestPanelApp::aShellThatCannotLoadOffersRetryAndSignOut_data()
{
    QTest::addColumn<bool>("retry");
    QTest::newRow("a retry loads it") << true;
    QTest::newRow("signing out leaves for the sign-in, at the next start too") << false;
}

// A stored session whose shell cannot be loaded is never stuck on the page
// that says so: it offers a retry and the sign-out.
void TestPanelApp::aShellThatCannotLoadOffersRetryAndSignOut()
{
    QFETCH(bool, retry);
    m_panel->signIn();
    QVERIFY(m_panel->restart());
    int attempts = 0;
    showRoot([&attempts](AppServices &, QWidget *parent, QString *error) -> QWidget * {
        if (++attempts == 1) {
            if (error)
                *error = u"screens.so: cannot open shared object file"_s;
            return nullptr;
        }
        auto *shell = new QWidget(parent);
        shell->setObjectName(u"loadedShell"_s);
        return shell;
    });
    QTRY_VERIFY_WITH_TIMEOUT(m_root->home() && m_root->home()->objectName() == u"shellUnavailable"_s, 10000);
    auto *again = m_root->home()->findChild<QPushButton *>(u"shellRetry"_s);
    auto *leave = m_root->home()->findChild<QPushButton *>(u"shellSignOut"_s);
    QVERIFY(again && again->isVisibleTo(m_root) && again->text() == u"إعادة المحاولة"_s);
    QVERIFY(leave && leave->isVisibleTo(m_root) && leave->text() == u"تسجيل الخروج"_s);
    if (retry) {
        again->click();
        QTRY_COMPARE(m_root->home() ? m_root->home()->objectName() : QString(), u"loadedShell"_s);
        QCOMPARE(attempts, 2);
        QCOMPARE(m_panel->auth().status(), AuthStatus::signedIn);
        return;
    }
    leave->click();
    QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>(), 10000);
    QCOMPARE(m_panel->auth().status(), AuthStatus::signedOut);
    QCOMPARE(attempts, 1);
    // The next start has no session to restore: the sign-in screen, not this page.
    m_window.reset();
    QVERIFY(m_panel->restart());
    showRoot([&attempts](AppServices &, QWidget *, QString *) -> QWidget * {
        ++attempts;
        return nullptr;
    });
    QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>(), 10000);
    QCOMPARE(attempts, 1);
}

namespace {

// Marks that would steer the direction from inside a text, and would be
// copied with it.
bool hasDirectionMarks(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x200e || u == 0x200f || u == 0x061c || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069))
            return true;
    }
    return false;
}

} // namespace

// A start that set a damaged file aside and then finds its stored session
// refused: the session's alert comes over the notice, and the notice comes
// back once that alert is closed, its path one left-to-right run that
// selects and copies as it is.
void TestPanelApp::setAsideNoticeOutlastsTheSessionAlert()
{
    m_panel->signIn();
    m_panel->server.revokeTokens();
    m_panel->process.reset();
    const QString path = m_panel->folder.filePath(u"panel.db"_s);
    const store_damage::Layout layout = store_damage::layoutOf(path);
    QVERIFY(store_damage::fillPage(path, layout, 1));   // found before start-up ends
    QVERIFY(m_panel->restart());
    const std::optional<StoreNotice> notice = m_panel->process->startupNotice();
    QVERIFY(notice);

    showRoot();
    app_main::showStartupNotice(*m_panel->process, m_root);
    const QString ended = u"انتهت الجلسة. سجّل الدخول مرة أخرى."_s;
    QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>() && alert_popup::currentCard()
                                 && alert_popup::currentCard()->message() == ended,
                             10000);
    alert_popup::currentCard()->okButton()->click();
    QTRY_VERIFY(alert_popup::currentCard() && alert_popup::currentCard()->message() == notice->message);
    AlertCard *card = alert_popup::currentCard();
    QTextBrowser *detail = card->detailView();
    QVERIFY(detail);
    QCOMPARE(detail->toPlainText(), notice->path);
    QVERIFY(!hasDirectionMarks(detail->toPlainText()));
    QCOMPARE(detail->layoutDirection(), Qt::LeftToRight);
    QCOMPARE(detail->document()->defaultTextOption().textDirection(), Qt::LeftToRight);
    QVERIFY(detail->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(detail->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QCOMPARE(card->title(), notice->title);
    for (const QSize size : {QSize(1000, 640), QSize(1280, 800)}) {
        m_window->resize(size);
        // The resize's layouts and the card's placing over the window are posted
        // events: a few turns of the loop before the picture and the geometry.
        QTest::qWait(50);
        test_support::screenshot(m_window.get(), u"set-aside-notice-%1x%2"_s.arg(size.width()).arg(size.height()));
        QVERIFY(card->rect().contains(detail->geometry()));
        // The message is whole, without scrolling.
        QCOMPARE(card->messageView()->verticalScrollBar()->maximum(), 0);
    }
    // Selecting all of it copies the path itself.
    detail->selectAll();
    QCOMPARE(detail->textCursor().selectedText(), notice->path);

    // Read and closed, it does not come back.
    card->okButton()->click();
    QTRY_VERIFY(!alert_popup::currentCard());
    QTest::qWait(50);   // an absence: a card queued behind it would show within a turn or two
    QVERIFY(!alert_popup::currentCard());
}

void TestPanelApp::damageMetInARunIsToldAndItsChangesSent_data()
{
    QTest::addColumn<bool>("outboxLeaf");
    QTest::newRow("a leaf of the outbox, met by the flush's reading") << true;
    QTest::newRow("a cache page, met by the flush's clearing") << false;
}

// Damage the store meets while the panel runs: no new start is needed; the
// changes that read are sent once each with their keys, the counters come
// right, and the user is told over the shell.
void TestPanelApp::damageMetInARunIsToldAndItsChangesSent()
{
    QFETCH(bool, outboxLeaf);
    m_panel->server.route("POST", u"/admin/damage-probe"_s).reply(FixtureReply::json({{"ok", true}}));
    showRoot();
    app_main::showStartupNotice(*m_panel->process, m_root);
    QTRY_VERIFY_WITH_TIMEOUT(home<LoginScreen>(), 10000);
    m_panel->signIn();
    QTRY_VERIFY_WITH_TIMEOUT(home<AppShell>(), 10000);
    ConnectivityMonitor &monitor = m_panel->services().monitor();
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.checking(), 10000);
    PanelData &data = m_panel->services().data();
    test_support::awaitTask(data.load(u"/admin/dashboard"_s));   // a page in the cache

    // Enough changes that the outbox spans several pages.
    m_panel->server.stop();
    const std::string filler(300, 'x');
    for (int n = 1; n <= 40; ++n) {
        std::optional<Json> body = Json{{"n", n}, {"note", filler}};
        const QString label = u"تغيير "_s + QString::number(n);
        const QString method = u"POST"_s;
        const QString target = u"/admin/damage-probe"_s;
        auto submitting = data.submit(method, target, label, std::move(body));
        QVERIFY(test_support::awaitTask(std::move(submitting)).queued);
    }
    const QList<OutboxItem> queued = test_support::awaitTask(m_panel->process->store().pending());
    QCOMPARE(queued.size(), 40);
    const QString path = m_panel->folder.filePath(u"panel.db"_s);
    const store_damage::Layout layout = store_damage::layoutOf(path);
    const store_damage::Leaf leaf = store_damage::firstLeaf(path, layout, layout.outboxRoot);
    QVERIFY(leaf.page > 0);
    QVERIFY(store_damage::fillPage(path, layout, outboxLeaf ? leaf.page : layout.cacheRoot));
    QStringList expected;
    for (const OutboxItem &item : queued) {
        if (!outboxLeaf || *item.id > leaf.lastRowid)
            expected.append(item.key);
    }
    QVERIFY(expected.size() >= (outboxLeaf ? 10 : 40));

    QVERIFY(m_panel->server.start(m_panel->server.port()));
    m_panel->server.clearRequests();
    test_support::awaitTask(monitor.check());
    QTRY_VERIFY_WITH_TIMEOUT(!data.flushing() && data.pending() == 0, 10000);
    QStringList sent;
    for (const FixtureRequest &request : m_panel->server.requestsTo("POST", u"/admin/damage-probe"_s))
        sent.append(QString::fromLatin1(request.header("Idempotency-Key")));
    QCOMPARE(sent, expected);
    QCOMPARE(data.failed(), 0);
    QTRY_VERIFY(alert_popup::currentCard() && alert_popup::currentCard()->detailView());
    const QString told = alert_popup::currentCard()->message();
    QVERIFY2(told.contains(u"التغييرات المنتظرة المحفوظة: %1،"_s.arg(outboxLeaf ? expected.size() : 0)), qPrintable(told));
    // A page that does not read at all leaves no count of what it held: the user is told so.
    QCOMPARE(told.contains(u"تغييرات أخرى لم تُقرأ"_s), outboxLeaf);
    QVERIFY(QFileInfo::exists(alert_popup::currentCard()->detailView()->toPlainText()));
    // The longest of the notice's wordings is whole on the card, without scrolling.
    AlertCard *card = alert_popup::currentCard();
    for (const QSize size : {QSize(1000, 640), QSize(1280, 800)}) {
        m_window->resize(size);
        QTest::qWait(50);   // the resize's layouts and the card's placing are posted events
        test_support::screenshot(m_window.get(), u"run-set-aside-notice-%1-%2x%3"_s.arg(outboxLeaf ? u"leaf"_s : u"cache"_s)
                                                     .arg(size.width()).arg(size.height()));
        QCOMPARE(card->messageView()->verticalScrollBar()->maximum(), 0);
    }
    QVERIFY(home<AppShell>());   // the same run, the same shell
}

QTEST_MAIN(TestPanelApp)
#include "test_panel_app.moc"
