/*
 * Drives a LoginScreen in a bare window against a session rig that supplies the auth object and
 * the server whose requests are recorded. Each test gets its own rig, already signed out;
 * showScreen has to come before fill and submit, since both find the fields through m_screen.
 * Outcomes are read from several sides: the messages held by the screen, the auth state, the
 * requests the server received, and the alert card on top of the window. Alerts are also counted
 * through the overlay layer, because two alerts with the same text cannot be told apart by reading
 * them.
 */
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "screen_rig.h"
#include "await_task.h"
#include "look_check.h"
#include "screenshots.h"
#include "session_rig.h"
#include "screens/auth/login_screen.h"
#include "platform/app_assets.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"

using namespace Qt::StringLiterals;

class TestLoginScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void blankFieldsShowTheirMessagesAndSendNothing_data();
    void blankFieldsShowTheirMessagesAndSendNothing();
    void sendsTheEmailTrimmedAndThePasswordAsTyped();
    void failedSignInKeepsWhatWasTyped();
    void brandHalfOnlyAboveNineHundred_data();
    void brandHalfOnlyAboveNineHundred();
    void busyButtonAndASecondSubmitIgnored();
    void errorHeldWhenFirstShownAppearsOnce();
    void sameFailureTwiceIsShownTwice();
    void failureOutsideTheServerStillShowsAnError();
    void rendersRightToLeft_data();
    void rendersRightToLeft();

private:
    LoginScreen *showScreen(int width = 1280);
    void fill(const QString &email, const QString &password);
    void submit();
    QString alertMessage() const;

    std::unique_ptr<test_support::SessionRig> m_rig;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child; valid only from showScreen until cleanup.
    LoginScreen *m_screen = nullptr;
    // Routes pushed on the overlay layer since init. Every pushed route adds one, whatever it
    // shows.
    int m_alerts = 0;
};

void TestLoginScreen::initTestCase() { test_support::prepareScreens(); }

// Qt Test calls this before each data row as well, so no row sees requests or a session left by
// another.
void TestLoginScreen::init()
{
    m_rig = std::make_unique<test_support::SessionRig>();
    QVERIFY(m_rig->ready());
    test_support::awaitTask(m_rig->auth->restore());   // no token: signed out
    QCOMPARE(m_rig->auth->status(), AuthStatus::signedOut);
    m_alerts = 0;
}

void TestLoginScreen::cleanup()
{
    m_screen = nullptr;
    // The window goes before the rig: the screen in it was built on the rig's auth object, which
    // must outlive it.
    m_window.reset();
    m_rig.reset();
}

// Shows a new screen in a window of the given width. The margins are zero so that the screen
// becomes exactly as wide as the window, which the 900 and 901 rows depend on.
LoginScreen *TestLoginScreen::showScreen(int width)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(width, 800);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_screen = new LoginScreen((*m_rig->auth), m_window.get());
    layout->addWidget(m_screen);
    OverlayLayer *overlay = OverlayLayer::of(m_window.get());
    // Connected before show(), so an alert raised while the window is being shown is counted too.
    connect(overlay, &OverlayLayer::routePushed, this, [this](OverlayRoute *) { ++m_alerts; });
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("window not exposed");
    return m_screen;
}

void TestLoginScreen::fill(const QString &email, const QString &password)
{
    // Fields are found by object name. findChild returns null for an unknown name, so renaming a
    // field in the screen crashes here.
    m_screen->findChild<QLineEdit *>(u"login-email"_s)->setText(email);
    m_screen->findChild<QLineEdit *>(u"login-password"_s)->setText(password);
}

// click() does nothing on a disabled button, which is why the busy test repeats its submit with
// the Return key.
void TestLoginScreen::submit() { m_screen->findChild<QPushButton *>(u"login-submit"_s)->click(); }

QString TestLoginScreen::alertMessage() const
{
    // Gives an empty string while no card is up, so the QTRY macros can poll it before the alert
    // arrives.
    AlertCard *card = alert_popup::currentCard();
    return card ? card->message() : QString();
}

void TestLoginScreen::blankFieldsShowTheirMessagesAndSendNothing_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("emailMessage");
    QTest::addColumn<QString>("passwordMessage");
    QTest::newRow("both empty") << QString() << QString() << u"أدخل البريد الإلكتروني"_s << u"أدخل كلمة المرور"_s;
    // Three spaces count as a blank e-mail, while the one-letter password is enough to get no
    // message.
    QTest::newRow("e-mail of spaces") << u"   "_s << u"x"_s << u"أدخل البريد الإلكتروني"_s << QString();
    QTest::newRow("password empty") << u"a@b.c"_s << QString() << QString() << u"أدخل كلمة المرور"_s;
}

void TestLoginScreen::blankFieldsShowTheirMessagesAndSendNothing()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, emailMessage);
    QFETCH(QString, passwordMessage);
    showScreen();
    fill(email, password);
    m_rig->server.clearRequests();
    submit();
    QCOMPARE(m_screen->emailMessage(), emailMessage);
    QCOMPARE(m_screen->passwordMessage(), passwordMessage);
    // A request leaves asynchronously, so a count of zero read at once would prove little; not
    // being busy shows that no sign-in was started.
    QVERIFY(!(*m_rig->auth).busy());
    QCOMPARE(m_rig->server.requestsTo("POST", u"/api/panel/login"_s).size(), 0);
}

void TestLoginScreen::sendsTheEmailTrimmedAndThePasswordAsTyped()
{
    // The demo password has spaces around its text: it passes the check and goes out unchanged.
    showScreen();
    // Two spaces before the address and one after it must be gone from the request body.
    fill(u"  "_s + m_rig->server.adminEmail() + u" "_s, QString::fromLatin1(test_support::demoPassword()));
    submit();
    QTRY_COMPARE_WITH_TIMEOUT((*m_rig->auth).status(), AuthStatus::signedIn, 10000);
    const auto requests = m_rig->server.requestsTo("POST", u"/api/panel/login"_s);
    QCOMPARE(requests.size(), 1);
    const Json body = requests[0].json();
    QCOMPARE(body["email"], Json(m_rig->server.adminEmail().toStdString()));
    QCOMPARE(body["password"], Json(test_support::demoPassword()));
    QCOMPARE(body["device"], Json("windows"));
}

void TestLoginScreen::failedSignInKeepsWhatWasTyped()
{
    showScreen();
    fill(m_rig->server.adminEmail(), u"wrong"_s);
    submit();
    // Waits for the alert first, because it marks the end of the attempt; the checks below read
    // the state it leaves behind.
    QTRY_VERIFY_WITH_TIMEOUT(!alertMessage().isEmpty(), 10000);
    QCOMPARE(alert_popup::currentCard()->kind(), AlertKind(AlertKind::error));
    QCOMPARE((*m_rig->auth).status(), AuthStatus::signedOut);
    QCOMPARE(m_screen->findChild<QLineEdit *>(u"login-email"_s)->text(), m_rig->server.adminEmail());
    QCOMPARE(m_screen->findChild<QLineEdit *>(u"login-password"_s)->text(), u"wrong"_s);
    // The refusal is told by the alert alone and not also under the e-mail field.
    QCOMPARE(m_screen->emailMessage(), QString());
}

void TestLoginScreen::brandHalfOnlyAboveNineHundred_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("brand");
    // The limit is exclusive: 900 still hides the brand half and 901 is the first width that shows
    // it.
    QTest::newRow("900") << 900 << false;
    QTest::newRow("901") << 901 << true;
    QTest::newRow("1280") << 1280 << true;
    QTest::newRow("800") << 800 << false;
}

void TestLoginScreen::brandHalfOnlyAboveNineHundred()
{
    QFETCH(int, width);
    QFETCH(bool, brand);
    showScreen(width);
    // brandShown is read only once the layout has given the screen its final width.
    QTRY_COMPARE(m_screen->width(), width);
    QCOMPARE(m_screen->brandShown(), brand);
}

void TestLoginScreen::busyButtonAndASecondSubmitIgnored()
{
    // The refusal is held back so that the busy state lasts long enough to be looked at and
    // submitted into.
    m_rig->server.route("POST", u"/api/panel/login"_s).open().reply(FixtureReply::json({{"message", "x"}}, 422).after(400));
    showScreen();
    fill(m_rig->server.adminEmail(), u"demo-password"_s);
    auto *password = m_screen->findChild<QLineEdit *>(u"login-password"_s);
    QTest::keyClick(password, Qt::Key_Return);
    // Checked without waiting: the sign-in must be marked busy before the key event returns, or a
    // quick second press could start another.
    QVERIFY((*m_rig->auth).busy());
    auto *button = m_screen->findChild<QPushButton *>(u"login-submit"_s);
    QVERIFY(!button->isEnabled());
    QVERIFY(button->text().isEmpty());
    QTest::keyClick(password, Qt::Key_Return);   // pressed again while the first runs
    QTRY_VERIFY_WITH_TIMEOUT(!(*m_rig->auth).busy(), 10000);
    QCOMPARE(m_rig->server.requestsTo("POST", u"/api/panel/login"_s).size(), 1);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), u"دخول"_s);
}

void TestLoginScreen::errorHeldWhenFirstShownAppearsOnce()
{
    // A session that ends leaves its message for the next sign-in screen.
    test_support::awaitTask(m_rig->auth->login(m_rig->server.adminEmail(), m_rig->server.adminPassword()));
    QCOMPARE(m_rig->auth->status(), AuthStatus::signedIn);
    // The session ends before any screen exists, so the auth object has to keep the message until
    // one is shown.
    m_rig->auth->sessionExpired();
    showScreen();
    QTRY_COMPARE(alertMessage(), u"انتهت الجلسة. سجّل الدخول مرة أخرى."_s);
    QCOMPARE(m_alerts, 1);
    // Later notifications with the same message show nothing more.
    emit (*m_rig->auth).changed();
    QCOMPARE(m_alerts, 1);
}

void TestLoginScreen::sameFailureTwiceIsShownTwice()
{
    showScreen();
    fill(m_rig->server.adminEmail(), u"wrong"_s);
    submit();
    QTRY_COMPARE_WITH_TIMEOUT(m_alerts, 1, 10000);
    const QString first = alertMessage();
    // The fields are left alone: the second attempt uses the text that the first failure kept.
    submit();
    QTRY_COMPARE_WITH_TIMEOUT(m_alerts, 2, 10000);
    QCOMPARE(alertMessage(), first);
}

void TestLoginScreen::failureOutsideTheServerStillShowsAnError()
{
    // The administrator's copy cannot be kept: a failure of the device, not the server.
    {
        // A connection name of its own keeps this apart from other connections. The inner block
        // ends the handle and the query before removeDatabase, which needs both gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"saboteur"_s);
        db.setDatabaseName(m_rig->dir.filePath(u"panel.db"_s));
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(u"DROP TABLE kv"_s));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"saboteur"_s);
    showScreen();
    fill(m_rig->server.adminEmail(), m_rig->server.adminPassword());
    submit();
    QTRY_COMPARE_WITH_TIMEOUT(alertMessage(), LoginScreen::unexpectedFailureMessage(), 10000);
    QCOMPARE(alert_popup::currentCard()->kind(), AlertKind(AlertKind::error));
    // A failure on the device must also end the busy state, or the user could not try again.
    QVERIFY(!(*m_rig->auth).busy());
}

void TestLoginScreen::rendersRightToLeft_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("800x600") << QSize(800, 600);
}

void TestLoginScreen::rendersRightToLeft()
{
    QFETCH(QSize, size);
    showScreen(size.width());
    // showScreen uses a fixed height of 800, so the row's own height is set here.
    m_window->resize(size);
    QTRY_COMPARE(m_screen->size(), size);
    const QImage shot = test_support::screenshot(m_window.get(), u"login-%1x%2"_s.arg(size.width()).arg(size.height()));
    VERIFY_NOTHING_CUT(m_window.get());
    // The form is the right half: the submit button lies right of the middle on a wide window.
    auto *button = m_screen->findChild<QPushButton *>(u"login-submit"_s);
    // The button sits inside nested widgets, so its centre is mapped to window coordinates before
    // it is compared.
    const QPoint centre = button->mapTo(m_window.get(), button->rect().center());
    // At 1280x800 the button's centre must lie beyond x = 640, and the dark pixel is taken at
    // (160, 100), inside the left half. At 800x600 there is no brand half, so the centre must be
    // within 20 pixels of x = 400.
    if (m_screen->brandShown()) {
        QVERIFY(centre.x() > size.width() / 2);
        // The brand half is dark.
        QCOMPARE(shot.pixelColor(size.width() / 8, size.height() / 8).rgb(), ZV::sidebar.rgb());
    } else {
        QVERIFY(qAbs(centre.x() - size.width() / 2) < 20);
    }
}

QTEST_MAIN(TestLoginScreen)
#include "test_login_screen.moc"
