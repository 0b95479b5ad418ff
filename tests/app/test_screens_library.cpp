// The screens after the sign-in come from the screens library, which the root
// loads the first time it shows the shell. This program names nothing of that
// library, so it is not linked with it, as the host program is not: the panel
// starts on its sign-in screen without it, and signing in brings it.
#include <QFile>
#include <QVBoxLayout>
#include <QtTest>

#include "root/app.h"
#include "panel_harness.h"
#include "screens/auth/login_screen.h"

using namespace Qt::StringLiterals;

namespace {

bool screensLibraryMapped()
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/screens.so");
}

} // namespace

class TestScreensLibrary : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test_support::preparePanel(); }
    void theFirstSignInLoadsTheShellsLibrary();
};

void TestScreensLibrary::theFirstSignInLoadsTheShellsLibrary()
{
    QVERIFY(!screensLibraryMapped());
    PanelHarness panel;
    QVERIFY(panel.start());
    QWidget window;
    window.resize(1280, 800);
    auto *layout = new QVBoxLayout(&window);
    auto *root = new PanelApp(panel.services(), &window);
    layout->addWidget(root);
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen *>(root->home()), 10000);
    QVERIFY(!screensLibraryMapped());

    panel.signIn();
    QTRY_VERIFY_WITH_TIMEOUT(root->home() && root->home()->inherits("AppShell"), 10000);
    QVERIFY(screensLibraryMapped());
}

QTEST_MAIN(TestScreensLibrary)
#include "test_screens_library.moc"
