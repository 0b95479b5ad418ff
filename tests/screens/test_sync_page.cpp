/*
 * Drives a SyncPage in a real window against a fixture server and a signed-in panel, and checks
 * what the page lists, what reaches the server and which alert the user gets. Before a test,
 * init() starts the panel and brings the connectivity monitor online; the test then scripts server
 * routes, fills the outbox with enqueue() where it needs changes, and calls showPage(). That call
 * has to come before m_page or m_log is read, as it creates both. The page's coroutines are run to
 * their end with awaitTask(), and results are read back from page, store, server and alert log.
 */
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "alert_log.h"
#include "panel_harness.h"
#include "screenshots.h"
#include "screens/shell/sync/sync_page.h"
#include "services/connectivity_monitor.h"
#include "root/app.h"
#include "core/app_sections.h"
#include "services/panel_data.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"

using namespace Qt::StringLiterals;

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row with init() and cleanup() around it.
class TestSyncPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyOutboxShowsEmptyCards();
    void listsWaitingAndRejectedChangesWithTheirErrors();
    void listsChangesOfAnotherAdministratorApart();
    void syncNowWithAnEmptyOutboxIsASuccess_data();
    void syncNowWithAnEmptyOutboxIsASuccess();
    void syncNowSendsWithTheStoredKey();
    void rejectedChangesMakeAWarningThatStays();
    void unreachableServerIsReportedAsAnError();
    void onePressSendsOnce_data();
    void onePressSendsOnce();
    void pressDuringTheTimersCheckSendsOnce();
    void failedRunGivesTheButtonBack();
    void aFlushElsewhereShowsWhatItLeft();
    void anotherPanelSendingIsToldCalmly();
    void discardAsksFirst_data();
    void discardAsksFirst();
    void warmReportsTheFetchedPages();
    void leavingDuringARunShowsNothing();

private:
    SyncPage *showPage();
    // Without an owner the change belongs to the signed-in administrator. The returned id is the
    // one markRetry() and markFailed() take.
    qint64 enqueue(const QString &label, const std::optional<QString> &owner = std::nullopt);
    QStringList texts() const;

    // Has to outlive m_window, because the page inside that window works on this panel's services.
    std::unique_ptr<PanelHarness> m_panel;
    std::unique_ptr<QWidget> m_window;
    // The window's widget tree owns the page. The QPointer turns null when the window goes or a
    // test deletes the page itself.
    QPointer<SyncPage> m_page;
    // Null until showPage() creates it, so a test can check for alerts only after that call.
    std::unique_ptr<AlertLog> m_log;
};

void TestSyncPage::initTestCase() { test_support::preparePanel(); }

// When a check in init() fails, Qt Test skips the test itself, so the bodies below can rely on a
// started panel and a monitor that is online.
void TestSyncPage::init()
{
    m_panel = std::make_unique<PanelHarness>();
    QVERIFY(m_panel->start());
    m_panel->signIn();
    QCOMPARE(m_panel->auth().status(), AuthStatus::signedIn);
    // The monitor has seen the server, so "مزامنة الآن" sends through its own flush.
    test_support::awaitTask(m_panel->services().monitor().check());
    QVERIFY(m_panel->services().monitor().online());
}

// The order matters: the log was built on the window and the page in the window uses the panel, so
// each goes before what it depends on. Resetting a pointer that was never set does nothing.
void TestSyncPage::cleanup()
{
    m_log.reset();
    m_window.reset();
    m_panel.reset();
}

// Fill the outbox before this call to test what a page shows on opening. The page loads its lists
// on its own time, so tests that do not await a run of the page wait with QTRY_ checks.
SyncPage *TestSyncPage::showPage()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(1100, 800);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new SyncPage(m_panel->services(), m_window.get());
    layout->addWidget(m_page);
    // Created before the window is shown, so that an alert raised as soon as the page appears is
    // logged too.
    m_log = std::make_unique<AlertLog>(m_window.get());
    m_window->show();
    // Failing to be exposed only warns, since texts() asks for visibility relative to the page and
    // not for a window on the screen.
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("window not exposed");
    return m_page;
}

// Puts a change straight into the store, past the page and the server. It needs a signed-in
// administrator when no owner is given, because it then dereferences auth().admin().
qint64 TestSyncPage::enqueue(const QString &label, const std::optional<QString> &owner)
{
    OutboxItem item;
    // The front part is fixed and the tail is a random number below 1000000, which makes two
    // changes of one test very unlikely to share a key.
    item.key = u"1700000000000000-"_s + QString::number(QRandomGenerator::global()->bounded(1000000));
    item.method = u"POST"_s;
    item.path = u"/admin/packages"_s;
    item.body = u"{\"title\":\"باقة\"}"_s;
    item.label = label;
    item.createdAt = QDateTime(QDate(2025, 1, 12), QTime(10, 30));
    item.adminId = owner ? owner : m_panel->auth().admin()->outboxOwner();
    const qint64 id = test_support::awaitTask(m_panel->process->store().enqueue(item));
    // The store was written directly, so the counts are read again before a test or the page looks
    // at them.
    test_support::awaitTask(m_panel->process->data().refreshCounts());
    return id;
}

QStringList TestSyncPage::texts() const
{
    QStringList all;
    for (QLabel *label : m_page->findChildren<QLabel *>())
        if (label->isVisibleTo(m_page))
            all << label->text();
    return all;
}

// The title with the zero count is awaited first; the other texts are then taken from one snapshot
// of the loaded page.
void TestSyncPage::emptyOutboxShowsEmptyCards()
{
    showPage();
    QTRY_VERIFY(texts().contains(u"بانتظار الإرسال (0)"_s));
    const QStringList shown = texts();
    QVERIFY(shown.contains(u"رفضها الخادم (0)"_s));
    QVERIFY(shown.contains(u"لا توجد عمليات معلّقة."_s));
    QVERIFY(shown.contains(u"لا توجد عمليات مرفوضة."_s));
    QVERIFY(m_page->findChildren<QPushButton *>(u"syncDiscard"_s).isEmpty());
}

void TestSyncPage::listsWaitingAndRejectedChangesWithTheirErrors()
{
    const qint64 waiting = enqueue(u"إضافة باقة"_s);
    // markRetry() keeps the change waiting and stores an error with it, while markFailed() below
    // moves its change to the refused list. The page has to show both errors.
    test_support::awaitTask(m_panel->process->store().markRetry(waiting, u"حدث خطأ غير متوقع (503)."_s));
    const qint64 refused = enqueue(u"تعديل مدير"_s);
    test_support::awaitTask(m_panel->process->store().markFailed(refused, u"البريد مستخدم"_s));
    test_support::awaitTask(m_panel->process->data().refreshCounts());
    showPage();
    QTRY_COMPARE(m_page->pendingItems().size(), 1);
    QCOMPARE(m_page->failedItems().size(), 1);
    const QStringList shown = texts();
    QVERIFY(shown.contains(u"بانتظار الإرسال (1)"_s));
    QVERIFY(shown.contains(u"رفضها الخادم (1)"_s));
    QVERIFY(shown.contains(u"إضافة باقة"_s));
    QVERIFY(shown.contains(u"حدث خطأ غير متوقع (503)."_s));
    QVERIFY(shown.contains(u"البريد مستخدم"_s));
    // This is the createdAt set by enqueue(), wrapped for right-to-left text: U+200F comes first,
    // then U+2066 and U+2069 isolate the digits. The label matches only with these marks included.
    QVERIFY(shown.contains(u"\u200F\u20662025/01/12 10:30\u2069"_s));
    // Only a rejected change may be discarded.
    QCOMPARE(m_page->findChildren<QPushButton *>(u"syncDiscard"_s).size(), 1);
    test_support::screenshot(m_window.get(), u"sync-pending-rejected"_s);
}

// Ownership decides the list: the change of owner 99 must not be counted among the pending ones,
// so two queued changes give one item in each list.
void TestSyncPage::listsChangesOfAnotherAdministratorApart()
{
    enqueue(u"تغيير مدير آخر"_s, u"99"_s);
    enqueue(u"تغييري"_s);
    showPage();
    QTRY_COMPARE(m_page->othersItems().size(), 1);
    QCOMPARE(m_page->othersItems()[0].label, u"تغيير مدير آخر"_s);
    QCOMPARE(m_page->pendingItems().size(), 1);
    QVERIFY(texts().contains(u"بانتظار مدير آخر (1)"_s));
}

void TestSyncPage::syncNowWithAnEmptyOutboxIsASuccess_data()
{
    QTest::addColumn<bool>("serverUp");
    QTest::newRow("server reachable") << true;
    QTest::newRow("server unreachable") << false;
}

// With nothing to send, the state of the server does not matter: both rows expect the same success
// message with two zeros.
void TestSyncPage::syncNowWithAnEmptyOutboxIsASuccess()
{
    QFETCH(bool, serverUp);
    if (!serverUp)
        m_panel->server.stop();
    showPage();
    test_support::awaitTask(m_page->_syncNow());
    QVERIFY(!m_log->isEmpty());
    QCOMPARE(m_log->last().message, u"تمت المزامنة: أُرسلت 0 وفشلت 0."_s);
    QCOMPARE(m_log->last().kind, AlertKind(AlertKind::success));
    QVERIFY(!m_page->busy());
}

void TestSyncPage::syncNowSendsWithTheStoredKey()
{
    enqueue(u"إضافة باقة"_s);
    // Read before the run, because a change that was sent is no longer pending and its key could
    // not be looked up here afterwards.
    const QString key = test_support::awaitTask(m_panel->process->store().pending())[0].key;
    m_panel->server.route("POST", u"/admin/packages"_s).reply(FixtureReply::json({{"flash", {{"success", "تم"}}}}));
    showPage();
    test_support::awaitTask(m_page->_syncNow());
    const auto sent = m_panel->server.requestsTo("POST", u"/admin/packages"_s);
    QCOMPARE(sent.size(), 1);
    // The server can recognise a repeated change only if the key sent is the one stored with it,
    // not one made up for this request.
    QCOMPARE(sent[0].header("Idempotency-Key"), key.toUtf8());
    QCOMPARE(m_page->pendingItems().size(), 0);
    QCOMPARE(m_panel->process->data().pending(), 0);
    QVERIFY(m_log->last().message.startsWith(u"تمت المزامنة: أُرسلت "_s));
}

// A 422 is a final refusal, so the change moves to the failed list and does not wait for another
// try. The warning stays open until the user deals with it.
void TestSyncPage::rejectedChangesMakeAWarningThatStays()
{
    enqueue(u"إضافة باقة"_s);
    m_panel->server.route("POST", u"/admin/packages"_s).reply(FixtureReply::json({{"message", "الاسم مستخدم"}}, 422));
    showPage();
    test_support::awaitTask(m_page->_syncNow());
    QCOMPARE(m_page->failedItems().size(), 1);
    QVERIFY(!m_log->isEmpty());
    QVERIFY2(m_log->last().message.endsWith(u" وفشلت 1."_s), qPrintable(m_log->last().message));
    QCOMPARE(m_log->last().kind, AlertKind(AlertKind::warning));
    QVERIFY(!m_log->last().autoCloses);
}

void TestSyncPage::unreachableServerIsReportedAsAnError()
{
    enqueue(u"إضافة باقة"_s);
    // The monitor saw the server in init() and still counts it as online here, so the press itself
    // has to find out that it is gone.
    m_panel->server.stop();
    showPage();
    test_support::awaitTask(m_page->_syncNow());
    QCOMPARE(m_log->last().message, u"تعذّر الوصول للخادم الآن. ستُعاد المحاولة تلقائياً."_s);
    QCOMPARE(m_log->last().kind, AlertKind(AlertKind::error));
    QCOMPARE(m_page->pendingItems().size(), 1);
}

void TestSyncPage::onePressSendsOnce_data()
{
    QTest::addColumn<FixtureReply>("answer");
    QTest::newRow("unavailable, try later")
        << FixtureReply::json({{"message", "صيانة"}}, 503).withRetryAfter("120");
    QTest::newRow("too many requests") << FixtureReply::json({{"message", "مهلاً"}}, 429).withRetryAfter("60");
}

// A change the server has just told to wait must not go out again at once,
// whichever flush of the press sent it.
void TestSyncPage::onePressSendsOnce()
{
    QFETCH(FixtureReply, answer);
    enqueue(u"إضافة باقة"_s);
    m_panel->server.route("POST", u"/admin/packages"_s).reply(answer);
    showPage();
    test_support::awaitTask(m_page->_syncNow());
    QCOMPARE(m_panel->server.requestsTo("POST", u"/admin/packages"_s).size(), 1);
    QCOMPARE(m_log->last().message, u"تعذّر الوصول للخادم الآن. ستُعاد المحاولة تلقائياً."_s);
    QCOMPARE(m_page->pendingItems().size(), 1);
    // The Retry-After of the first answer does not hold back a second press by hand: the count
    // goes from 1 to 2.
    test_support::awaitTask(m_page->_syncNow());
    QCOMPARE(m_panel->server.requestsTo("POST", u"/admin/packages"_s).size(), 2);
}

// Pressed while the timer's check is still probing: the press waits for that
// check and reports its flush; nothing goes out beside it, and the answer's
// Retry-After holds the timer's next check as well.
void TestSyncPage::pressDuringTheTimersCheckSendsOnce()
{
    enqueue(u"إضافة باقة"_s);
    m_panel->server.route("POST", u"/admin/packages"_s)
        .reply(FixtureReply::json({{"message", "صيانة"}}, 503).withRetryAfter("120"));
    // The 400 ms delay keeps the probe unanswered long enough for the press below to fall inside
    // the check.
    m_panel->server.route("GET", u"/api/versions"_s).open().reply(FixtureReply::json({{"data", Json::array()}}).after(400));
    showPage();
    ConnectivityMonitor &monitor = m_panel->services().monitor();
    // Started but not awaited, so that it is still running when the page is pressed. The task is
    // kept and awaited later.
    auto timerCheck = monitor.check(ConnectivityMonitor::CheckKind::automatic);
    QVERIFY(monitor.checking());
    test_support::awaitTask(m_page->_syncNow());
    test_support::awaitTask(std::move(timerCheck));
    QCOMPARE(m_panel->server.requestsTo("POST", u"/admin/packages"_s).size(), 1);
    QCOMPARE(m_log->last().message, u"تعذّر الوصول للخادم الآن. ستُعاد المحاولة تلقائياً."_s);
    QCOMPARE(m_page->pendingItems().size(), 1);
    QVERIFY(!m_page->busy());

    // The answer asked for 120 seconds, so an automatic check right after it must leave the change
    // alone and the count stays 1.
    test_support::awaitTask(monitor.check(ConnectivityMonitor::CheckKind::automatic));
    QCOMPARE(m_panel->server.requestsTo("POST", u"/admin/packages"_s).size(), 1);
}

// Makes the run itself fail by removing the outbox table from under the panel. The page must come
// out of its busy state and report an error.
void TestSyncPage::failedRunGivesTheButtonBack()
{
    showPage();
    // Lets the page finish its first load, so that the error checked below comes from the sync and
    // not from opening the page.
    QTRY_VERIFY(texts().contains(u"بانتظار الإرسال (0)"_s));
    {
        // A second connection with its own name leaves the panel's connection alone. The inner
        // block ends the life of db before removeDatabase(), which must not be called while a
        // QSqlDatabase object still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"saboteur"_s);
        db.setDatabaseName(m_panel->folder.filePath(u"panel.db"_s));
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(u"DROP TABLE outbox"_s));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"saboteur"_s);
    test_support::awaitTask(m_page->_syncNow());
    QVERIFY(!m_page->busy());
    QVERIFY(m_page->findChild<QPushButton *>(u"syncNow"_s)->isEnabled());
    QVERIFY(!m_log->isEmpty());
    QCOMPARE(m_log->last().kind, AlertKind(AlertKind::error));
}

// A flush that keeps its items (the server asks to wait) leaves the pending
// count as it was; the open page shows the error it left at once all the same.
void TestSyncPage::aFlushElsewhereShowsWhatItLeft()
{
    enqueue(u"إضافة باقة"_s);
    m_panel->server.route("POST", u"/admin/packages"_s).reply(FixtureReply::json({{"message", "صيانة"}}, 503));
    showPage();
    QTRY_COMPARE(m_page->pendingItems().size(), 1);
    QVERIFY(!m_page->pendingItems().first().lastError);
    const int pendingBefore = m_panel->process->data().pending();
    // Runs past the page on purpose; the page has to learn of the result without a press.
    const SyncReport report = test_support::awaitTask(m_panel->process->data().flush());
    QVERIFY(report.stopped);
    QCOMPARE(m_panel->process->data().pending(), pendingBefore);
    const auto stored = test_support::awaitTask(m_panel->process->store().pending());
    QCOMPARE(stored.size(), 1);
    QVERIFY(stored.first().lastError && !stored.first().lastError->isEmpty());
    QTRY_VERIFY(texts().contains(*stored.first().lastError));
    QCOMPARE(m_page->pendingItems().first().lastError, stored.first().lastError);
}

// Another panel on the same folder holds the outbox: the press sends
// nothing, says so without alarm, and the changes go once the outbox is free.
void TestSyncPage::anotherPanelSendingIsToldCalmly()
{
    enqueue(u"إضافة باقة"_s);
    m_panel->server.route("POST", u"/admin/packages"_s).reply(FixtureReply::json({}));
    showPage();
    QTRY_COMPARE(m_page->pendingItems().size(), 1);
    // Stands in for the other panel: as long as this handle lives, the outbox is taken and a flush
    // cannot start.
    auto otherPanel = m_panel->process->store().tryTakeOutbox();
    QVERIFY(otherPanel);

    test_support::awaitTask(m_page->_syncNow());
    QCOMPARE(m_log->last().message, SyncPage::waitingMessage());
    QCOMPARE(m_log->last().kind, AlertKind(AlertKind::info));
    QVERIFY(m_panel->server.requestsTo("POST", u"/admin/packages"_s).isEmpty());
    QCOMPARE(m_page->pendingItems().size(), 1);
    QVERIFY(!m_page->busy());

    // Frees the outbox. No second press follows, so the one request counted below comes from the
    // panel sending by itself.
    otherPanel.reset();
    QTRY_COMPARE(m_page->pendingItems().size(), 0);
    QCOMPARE(m_panel->server.requestsTo("POST", u"/admin/packages"_s).size(), 1);
}

void TestSyncPage::discardAsksFirst_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestSyncPage::discardAsksFirst()
{
    QFETCH(bool, confirm);
    const qint64 id = enqueue(u"تعديل مدير"_s);
    test_support::awaitTask(m_panel->process->store().markFailed(id, u"مرفوض"_s));
    test_support::awaitTask(m_panel->process->data().refreshCounts());
    showPage();
    QTRY_COMPARE(m_page->failedItems().size(), 1);
    // Not awaited yet, because the task stays open until the dialog is answered. Awaiting it here
    // would wait for an answer that comes further down.
    auto run = m_page->_discard(m_page->failedItems()[0]);
    QTRY_COMPARE(ConfirmDialog::openIn(m_window.get()).size(), 1);
    ConfirmDialog *dialog = ConfirmDialog::openIn(m_window.get())[0];
    QCOMPARE(dialog->title(), u"حذف العملية"_s);
    QCOMPARE(dialog->message(), u"سيُحذف \"تعديل مدير\" نهائياً ولن يُرسل للخادم."_s);
    QVERIFY(dialog->danger());
    dialog->answer(confirm);
    test_support::awaitTask(std::move(run));
    // Confirming removes the change from the page and from the panel's count; cancelling leaves 1
    // in both.
    QCOMPARE(m_page->failedItems().size(), confirm ? 0 : 1);
    QCOMPARE(m_panel->process->data().failed(), confirm ? 0 : 1);
    QVERIFY(m_log->isEmpty());   // no toast follows
}

void TestSyncPage::warmReportsTheFetchedPages()
{
    showPage();
    QList<double> seen;
    // The task runs up to its first wait before the call returns, so progress and the disabled
    // button can be checked at once.
    auto run = m_page->_warm();
    QVERIFY(m_page->progress().has_value());
    QVERIFY(!m_page->findChild<QPushButton *>(u"syncWarm"_s)->isEnabled());
    test_support::awaitTask(std::move(run));
    QVERIFY(!m_page->progress());
    QVERIFY(m_page->findChild<QPushButton *>(u"syncWarm"_s)->isEnabled());
    QVERIFY(!m_log->isEmpty());
    QCOMPARE(m_log->last().kind, AlertKind(AlertKind::success));
    // The expected number depends on the administrator's sections, so it is taken from the same
    // function and not written out.
    const int paths = int(app_sections::warmPathsFor(*m_panel->auth().admin()).size());
    QCOMPARE(m_log->last().message, SyncPage::warmedMessage(paths));
}

void TestSyncPage::leavingDuringARunShowsNothing()
{
    // The 300 ms delay keeps the run waiting for the dashboard when the page is deleted.
    m_panel->server.route("GET", u"/admin/dashboard"_s).reply(FixtureReply::json({{"data", Json::object()}}).after(300));
    showPage();
    auto run = m_page->_warm();
    // Deletes the page in the middle of its own run. The task must still come to an end without
    // touching the page, and the log, which hangs on the window, must stay empty.
    delete m_page;
    test_support::awaitTask(std::move(run));
    QVERIFY(m_log->isEmpty());
}

// Widgets need a full QApplication, which this macro creates. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSyncPage)
#include "test_sync_page.moc"
