// Every section of both demo roles, opened on the demo data the way a new user
// sees it, at the smallest window the panel supports and at a common one, and
// looked at by the look check. Each picture is kept (under the build folder's
// look/ unless KORVANE_SCREENSHOTS names another folder) for a person to see.
#include <QtTest>

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

#include "root/app.h"
#include "look_check.h"
#include "panel_harness.h"
#include "screen_rig.h"
#include "screens/auth/login_screen.h"
#include "screens/shell/app_shell.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"

using namespace Qt::StringLiterals;

class TestLookWalk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everySectionLooksRight_data();
    void everySectionLooksRight();

private:
    AppShell *shell() const { return m_root ? qobject_cast<AppShell *>(m_root->home()) : nullptr; }
    QAbstractButton *tile(const QString &key) const;
    bool settled() const;

    std::unique_ptr<PanelHarness> m_panel;
    std::unique_ptr<QWidget> m_window;
    QPointer<PanelApp> m_root;
    QStringList m_alerts;
};

void TestLookWalk::initTestCase()
{
    test_support::preparePanel();
    if (qEnvironmentVariableIsEmpty("KORVANE_SCREENSHOTS"))
        qputenv("KORVANE_SCREENSHOTS", QByteArray(test_paths::buildDir) + "/look");
    qInfo("pictures in %s", qPrintable(qEnvironmentVariable("KORVANE_SCREENSHOTS")));
}

QAbstractButton *TestLookWalk::tile(const QString &key) const
{
    if (!shell())
        return nullptr;
    for (auto *button : shell()->findChildren<QAbstractButton *>(u"navTile"_s))
        if (button->property("navKey").toString() == key)
            return button;
    return nullptr;
}

bool TestLookWalk::settled() const
{
    for (auto *button : shell()->findChildren<QAbstractButton *>(u"navTile"_s))
        if (button->property("fading").toBool())
            return false;
    return true;
}

void TestLookWalk::everySectionLooksRight_data()
{
    QTest::addColumn<QString>("role");   // the demo data's account: "" for the operator
    QTest::addColumn<QSize>("size");
    for (const auto &[role, name] : {std::pair{QString(), u"operator"_s}, std::pair{u"company@korvane.test"_s, u"company"_s}}) {
        for (const QSize &size : {QSize(1000, 640), QSize(1280, 800)}) {
            const QString row = name + u'-' + QString::number(size.width()) + u'x' + QString::number(size.height());
            QTest::newRow(qPrintable(row)) << role << size;
        }
    }
}

void TestLookWalk::everySectionLooksRight()
{
    QFETCH(QString, role);
    QFETCH(QSize, size);

    m_alerts.clear();
    m_panel = std::make_unique<PanelHarness>();
    QVERIFY(m_panel->start());
    const auto cleanup = qScopeGuard([this] {
        m_window.reset();
        m_panel.reset();
    });
    m_window = std::make_unique<QWidget>();
    m_window->resize(size);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_root = new PanelApp(m_panel->services(), m_window.get());
    layout->addWidget(m_root);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->size(), size);
    connect(OverlayLayer::of(m_window.get()), &OverlayLayer::routePushed, this, [this](OverlayRoute *route) {
        if (auto *card = qobject_cast<AlertCard *>(route->content()))
            m_alerts << card->message();
    });

    // Signs in through the sign-in screen's fields, as the operator or as the
    // company's administrator of the demo data.
    QString email = m_panel->server.adminEmail();
    QString password = m_panel->server.adminPassword();
    if (!role.isEmpty()) {
        QFile file(QString::fromUtf8(test_paths::fixturesDir) + u"/demo/admin.json"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json admins = Json::parse(file.readAll().toStdString());
        for (const Json &other : admins.value("others", Json::array()))
            if (QString::fromStdString(other.value("email", "")) == role)
                password = QString::fromStdString(other.value("password", ""));
        email = role;
    }
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen *>(m_root->home()), 10000);
    QWidget *login = m_root->home();
    login->findChild<QLineEdit *>(u"login-email"_s)->setText(email);
    login->findChild<QLineEdit *>(u"login-password"_s)->setText(password);
    login->findChild<QPushButton *>(u"login-submit"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(shell(), 10000);

    QStringList keys;
    for (auto *button : shell()->findChildren<QAbstractButton *>(u"navTile"_s))
        keys << button->property("navKey").toString();
    QVERIFY(keys.size() > 10);

    const QString prefix = QString::fromLatin1(QTest::currentDataTag()) + u'-';
    QStringList problems;
    for (const QString &key : std::as_const(keys)) {
        QAbstractButton *entry = tile(key);
        QVERIFY2(entry, qPrintable(key));
        entry->click();
        QWidget *page = shell()->pages()->top();
        QVERIFY2(page, qPrintable(key));
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                const auto views = page->findChildren<ApiView *>();
                return std::none_of(views.begin(), views.end(), [](ApiView *view) { return view->loading(); });
            }(),
            qPrintable(key), 10000);
        QTRY_VERIFY(settled());
        // Lines of long tables and late layouts settle in a few turns of the loop.
        for (int turn = 0; turn < 3; ++turn)
            QTest::qWait(20);
        // A loaded machine can leave a layout some turns behind the window's new size:
        // look again for a while before taking what is seen for a fault (a fault stays).
        QStringList seen = test_support::lookAt(m_window.get(), prefix + key);
        for (int again = 0; !seen.isEmpty() && again < 30; ++again) {
            QTest::qWait(100);
            seen = test_support::lookAt(m_window.get(), prefix + key);
        }
        problems << seen;
        // What lies below the fold, for a person to see: the page's tallest
        // scrolled content, whole.
        QScrollArea *tallest = nullptr;
        for (QScrollArea *area : page->findChildren<QScrollArea *>())
            if (area->isVisible() && area->widget() && (!tallest || area->widget()->height() > tallest->widget()->height()))
                tallest = area;
        if (tallest && tallest->widget()->height() > tallest->viewport()->height()) {
            // Charts grow their bars for a moment: the picture shows them grown.
            test_support::settle(page, 1500);
            test_support::screenshot(tallest->widget(), prefix + key + u"-whole"_s);
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(u"\n"_s + problems.join(u'\n')));
    QVERIFY2(m_alerts.isEmpty(), qPrintable(m_alerts.join(u" | "_s)));
}

QTEST_MAIN(TestLookWalk)
#include "test_look_walk.moc"
