// The panel's main road, driven through its real widgets against the fixture
// server: sign in, walk the shell, lose the server, work on the stored copies,
// queue a change, get the server back, and lose the session.
#include <QtTest>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "root/app.h"
#include "panel_harness.h"
#include "screens/auth/login_screen.h"
#include "screens/shell/app_shell.h"
#include "screenshots.h"
#include "services/connectivity_monitor.h"
#include "services/local_store.h"
#include "services/panel_data.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/frames/api_view.h"
#include "widgets/controls/elided_label.h"
#include "widgets/tables/zv_table.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/frames/page_stack.h"

using namespace Qt::StringLiterals;

class TestMainRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mainRoad();
    void everySectionOpensOnTheDemoData();

private:
    AppShell *shell() const { return qobject_cast<AppShell *>(m_root->home()); }
    QAbstractButton *tile(const QString &key) const;
    QString statusText(const char *name) const;
    bool pageShows(const QString &text) const;
    // No sidebar highlight is still fading (so a picture shows the settled state).
    bool settled() const;
    void open(const QString &key);
    // The panel in a 1280 by 800 window over a fresh fixture server, with no
    // session; every alert it opens is logged.
    void startPanel();
    // Signs in through the sign-in screen's fields with the demo account.
    void signIn();

    // The message of every alert that opened, in order.
    QStringList m_alerts;
    std::unique_ptr<PanelHarness> m_panel;
    std::unique_ptr<QWidget> m_window;
    QPointer<PanelApp> m_root;
};

void TestMainRoad::initTestCase() { test_support::preparePanel(); }

QAbstractButton *TestMainRoad::tile(const QString &key) const
{
    if (!shell())
        return nullptr;
    for (auto *button : shell()->findChildren<QAbstractButton *>(u"navTile"_s))
        if (button->property("navKey").toString() == key)
            return button;
    return nullptr;
}

QString TestMainRoad::statusText(const char *name) const
{
    auto *label = shell() ? shell()->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
    return label && label->isVisibleTo(shell()) ? label->text() : QString();
}

bool TestMainRoad::pageShows(const QString &text) const
{
    QWidget *page = shell() && shell()->pages() ? shell()->pages()->top() : nullptr;
    if (!page)
        return false;
    for (auto *label : page->findChildren<QLabel *>())
        if (label->isVisibleTo(page) && label->text().contains(text))
            return true;
    for (auto *label : page->findChildren<ElidedLabel *>())
        if (label->isVisibleTo(page) && label->text().contains(text))
            return true;
    // Plain-text cells are drawn by their table, without a label.
    for (auto *table : page->findChildren<ZvTable *>()) {
        if (!table->isVisibleTo(page))
            continue;
        for (int row = 0; row < table->lineCount(); ++row)
            for (int column = 0; column < table->columns().size(); ++column)
                if (table->cellText(row, column).contains(text))
                    return true;
    }
    return false;
}

bool TestMainRoad::settled() const
{
    for (auto *button : shell()->findChildren<QAbstractButton *>(u"navTile"_s))
        if (button->property("fading").toBool())
            return false;
    return true;
}

void TestMainRoad::open(const QString &key)
{
    QAbstractButton *entry = tile(key);
    QVERIFY2(entry, qPrintable(key));
    entry->click();
    QCOMPARE(shell()->selected(), key);
}

void TestMainRoad::startPanel()
{
    m_alerts.clear();
    m_panel = std::make_unique<PanelHarness>();
    QVERIFY(m_panel->start());
    m_window = std::make_unique<QWidget>();
    m_window->resize(1280, 800);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_root = new PanelApp(m_panel->services(), m_window.get());
    layout->addWidget(m_root);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    connect(OverlayLayer::of(m_window.get()), &OverlayLayer::routePushed, this, [this](OverlayRoute *route) {
        if (auto *card = qobject_cast<AlertCard *>(route->content()))
            m_alerts << card->message();
    });
}

void TestMainRoad::signIn()
{
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen *>(m_root->home()), 10000);
    auto *login = m_root->home();
    login->findChild<QLineEdit *>(u"login-email"_s)->setText(m_panel->server.adminEmail());
    login->findChild<QLineEdit *>(u"login-password"_s)->setText(m_panel->server.adminPassword());
    login->findChild<QPushButton *>(u"login-submit"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(shell(), 10000);
}

void TestMainRoad::mainRoad()
{
    startPanel();
    if (QTest::currentTestFailed())
        return;
    ConnectivityMonitor &monitor = m_panel->services().monitor();
    PanelData &data = m_panel->services().data();

    // No session: the sign-in screen; sign in through its fields.
    signIn();
    if (QTest::currentTestFailed())
        return;

    // The demo administrator's sections: a super administrator without a company.
    QCOMPARE(shell()->findChildren<QAbstractButton *>(u"navTile"_s).size(), 1 + 34 + 2);
    QTRY_VERIFY_WITH_TIMEOUT(monitor.online(), 10000);
    QCOMPARE(statusText("statusConnection"), u"متصل بالخادم"_s);
    // The warm-up after the sign-in stores every visible section's page.
    QTRY_VERIFY_WITH_TIMEOUT(!m_panel->server.requestsTo("GET", u"/admin/inventory/audit"_s).isEmpty(), 20000);
    QTRY_VERIFY(settled());
    test_support::screenshot(m_window.get(), u"shell-online"_s);

    // Open a section: its server answer in the generic table.
    open(u"الشركات"_s);
    QTRY_VERIFY_WITH_TIMEOUT(pageShows(u"شركة الريان للتوزيع"_s), 10000);

    // The server goes away: the bar says so, the section shows its stored copy.
    m_panel->server.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.checking(), 10000);   // a check asked for during another returns at once
    test_support::awaitTask(monitor.check());
    QCOMPARE(statusText("statusConnection"), u"دون اتصال — تعمل على النسخة المحفوظة"_s);
    open(u"الشركات"_s);
    QTRY_VERIFY_WITH_TIMEOUT(pageShows(u"شركة الريان للتوزيع"_s), 10000);
    QTRY_VERIFY(shell()->pages()->top()->findChild<OfflineCopyBanner *>());
    QVERIFY(shell()->pages()->top()->findChild<OfflineCopyBanner *>()->isVisibleTo(shell()));

    // A change made offline is queued and counted on the bar and the sync entry.
    // It is sent the way every page sends one, through the gateway: the profile
    // page's own form is that page's test (screens.section_pages).
    open(u"profile"_s);
    QVERIFY(shell()->pages()->top());
    const SubmitResult result = test_support::awaitTask(
        data.submit(u"POST"_s, u"/admin/profile"_s, u"تحديث الملف الشخصي"_s, Json{{"name", "مدير المنصة"}}));
    QVERIFY(result.queued);
    QTRY_COMPARE_WITH_TIMEOUT(data.pending(), 1, 10000);
    QCOMPARE(statusText("statusPending"), u"1 عملية بانتظار الإرسال"_s);
    QCOMPARE(tile(u"sync"_s)->property("badgeText").toString(), u"1"_s);
    const auto queued = test_support::awaitTask(m_panel->process->store().pending());
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued[0].label, u"تحديث الملف الشخصي"_s);
    QTRY_VERIFY(settled() && !alert_popup::currentCard());
    test_support::screenshot(m_window.get(), u"shell-offline"_s);

    // The server is back: the monitor sends the change with its first key.
    QVERIFY(m_panel->server.start());
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.checking(), 10000);
    test_support::awaitTask(monitor.check());
    const auto sent = m_panel->server.requestsTo("POST", u"/admin/profile"_s);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].header("Idempotency-Key"), queued[0].key.toUtf8());
    QCOMPARE(sent[0].json()["name"], Json("مدير المنصة"));
    QCOMPARE(data.pending(), 0);
    QCOMPARE(statusText("statusPending"), QString());
    QCOMPARE(statusText("statusConnection"), u"متصل بالخادم"_s);

    // A 401 on any request returns to the sign-in screen with the session-ended message.
    m_panel->server.revokeTokens();
    open(u"المديرون"_s);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen *>(m_root->home()), 10000);
    QTRY_VERIFY(!m_alerts.isEmpty() && m_alerts.last() == u"انتهت الجلسة. سجّل الدخول مرة أخرى."_s);

    m_window.reset();
    m_panel.reset();
}

// What a new user does after `scripts/run`: sign in with the demo account and
// open each entry of the sidebar in turn. Every section's page must load from
// the demo data without an error or a failed alert.
void TestMainRoad::everySectionOpensOnTheDemoData()
{
    startPanel();
    if (QTest::currentTestFailed())
        return;

    signIn();
    if (QTest::currentTestFailed())
        return;

    QStringList keys;
    for (auto *button : shell()->findChildren<QAbstractButton *>(u"navTile"_s))
        keys << button->property("navKey").toString();
    QVERIFY(keys.size() > 30);
    for (const QString &key : std::as_const(keys)) {
        open(key);
        QWidget *page = shell()->pages()->top();
        QVERIFY2(page, qPrintable(key));
        if (key == u"dashboard"_s)
            QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QWidget *>(u"kpiGrid"_s)
                                         && page->findChild<QWidget *>(u"kpiGrid"_s)->isVisibleTo(page), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                const auto views = page->findChildren<ApiView *>();
                return std::none_of(views.begin(), views.end(), [](ApiView *view) { return view->loading(); });
            }(),
            qPrintable(key), 10000);
        // Whatever blocks the page is made of: what it loads has come, without an error.
        for (auto *view : page->findChildren<ApiView *>()) {
            const QString error = view->lastError() ? view->lastError()->message() : QString();
            QVERIFY2(!view->lastError(), qPrintable(key + u": "_s + error));
            QVERIFY2(view->content(), qPrintable(key));
        }
        for (auto *state : page->findChildren<ErrorState *>())
            QVERIFY2(!state->isVisibleTo(page), qPrintable(key + u": an error state is shown"_s));
        // Every section as it opened, for a person to look at (kept only when asked for).
        test_support::screenshot(m_window.get(), u"walk-"_s + key);
        QVERIFY2(m_alerts.isEmpty(), qPrintable(key + u": "_s + m_alerts.join(u" | "_s)));
    }

    m_window.reset();
    m_panel.reset();
}

QTEST_MAIN(TestMainRoad)
#include "test_main_road.moc"
