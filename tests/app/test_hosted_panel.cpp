// The panel through the host program's code and the real engine (app.so), in
// this process: the host's window, the engine's view as its content, the
// panel's start-up and its sign-in screen, and the close. The program lies in
// the build's top folder, beside data/, as korvane_panel does.
#include <unistd.h>

#include <QFontInfo>
#include <QLabel>
#include <QtTest>

#include "await_task.h"
#include "root/app.h"
#include "host_entry.h"
#include "platform/app_assets.h"
#include "screens/auth/login_screen.h"
#include "screenshots.h"
#include "windows_layer_testing.h"

using namespace Qt::StringLiterals;

namespace {

// The host's top-level window: the visible top-level that holds the engine's view.
QWidget *hostWindow()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->findChild<QWidget *>(u"panelView"_s))
            return top;
    return nullptr;
}

// Notes the first show of the host's window and whether the panel was in it.
class FirstShow : public QObject {
public:
    int shows = 0;
    bool rootWasThere = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && widget && widget->isWindow()
            && widget->findChild<QWidget *>(u"panelView"_s)) {
            if (++shows == 1)
                rootWasThere = widget->findChild<PanelApp *>() != nullptr;
        }
        return false;
    }
};

} // namespace

class TestHostedPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void runsThePanelFromItsOwnDataUntilTheClose();

private:
    QTemporaryDir m_home;
    QTemporaryDir m_planted;
};

void TestHostedPanel::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_planted.isValid());
    // Where the panel keeps its database and preferences, away from the user's.
    qputenv("XDG_DATA_HOME", m_home.filePath(u"data"_s).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(u"config"_s).toUtf8());
    // A working directory with a data/ folder of its own that the program must not use.
    QVERIFY(QDir(m_planted.path()).mkpath(u"data/assets/fonts"_s));
    QFile planted(m_planted.filePath(u"data/app.so"_s));
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write("not a library");
    planted.close();
    QVERIFY(QDir::setCurrent(m_planted.path()));
}

void TestHostedPanel::runsThePanelFromItsOwnDataUntilTheClose()
{
    win32_layer::setCommandLine(u"korvane_panel --ignored \"مرحبا\""_s.toStdU16String());
    int loginScreens = -1;
    // The window appears with the panel's root in it, never blank.
    FirstShow firstShow;
    qApp->installEventFilter(&firstShow);
    QSize shownSize;
    QString shownFamily;
    QImage picture;
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        QWidget *window = hostWindow();
        if (!window)
            return;
        auto *login = window->findChild<LoginScreen *>();
        if (!login || !login->isVisible())
            return;
        watch.stop();
        loginScreens = static_cast<int>(window->findChildren<LoginScreen *>().size());
        shownSize = window->size();
        if (auto *label = login->findChild<QLabel *>())
            shownFamily = QFontInfo(label->font()).family();
        const qreal ratio = window->devicePixelRatioF();
        picture = test_support::screenshot(window, u"host_window_scale_%1"_s.arg(ratio));
        window->close();
    });
    watch.start();

    const int code = RunHost();
    // What the panel left waiting as it closed (a store's answer, an aborted
    // request) resumes on the next turns and ends.
    test_support::endWaits();

    QCOMPARE(code, 0);
    QCOMPARE(loginScreens, 1);
    qApp->removeEventFilter(&firstShow);
    QCOMPARE(firstShow.shows, 1);
    QVERIFY(firstShow.rootWasThere);
    QCOMPARE(shownSize, QSize(1280, 720));
    // The bundled faces come in only when the root is built, and its first
    // screen is already drawn in them.
    QCOMPARE(shownFamily, app_assets::fontFamily());
    QVERIFY(!picture.isNull());
    // The program's own data, not the working directory's.
    const QString own = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(u"data/assets"_s);
    QCOMPARE(QDir(app_assets::root()).canonicalPath(), QDir(own).canonicalPath());
    QCOMPARE(win32_layer::callCount("CoUninitialize"), 1);
    QVERIFY(hostWindow() == nullptr);
}

QTEST_MAIN(TestHostedPanel)
#include "test_hosted_panel.moc"
