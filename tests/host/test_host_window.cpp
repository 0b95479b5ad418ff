// The host program over the Windows layer and the recording engine: its
// decisions, its window class, its window's messages and its whole run.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <QtTest>

#include "host_entry.h"
#include "host_window.h"
#include "recording_engine.h"
#include "win32_window.h"
#include "windows_layer_testing.h"

using namespace Qt::StringLiterals;


namespace {

// The theme tests store AppsUseLightTheme under this key of the current user.
const std::u16string personalize = u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Keeps the log's order and returns an empty vector when nothing matches, so a comparison also
// checks that no further line with the prefix was logged.
std::vector<std::string> linesWith(const std::string &prefix)
{
    std::vector<std::string> found;
    for (const auto &line : win32_layer::calls())
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// Position of the first logged line starting with `prefix`, or -1.
int indexOf(const std::string &prefix)
{
    const auto &calls = win32_layer::calls();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind(prefix, 0) == 0)
            return static_cast<int>(i);
    return -1;
}

// Runs `run` with standard error sent to a file, and returns what it wrote.
template <typename Run>
QByteArray capturingStderr(Run run)
{
    QTemporaryFile file;
    // Without a file `run` is not called at all, and the text returned makes the caller's
    // comparison fail.
    if (!file.open())
        return "no file";
    // Text buffered earlier must reach the real standard error, not the file.
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(file.handle(), 2);
    run();
    // Flushed while descriptor 2 still points at the file; later, the text would land on the
    // restored stream and be missing from the result.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // The duplicated descriptor shares the file's offset, which the writes moved to the end, so
    // reading has to start with a rewind.
    file.seek(0);
    return file.readAll();
}

// A window with the base class's behaviour alone.
class PlainWindow : public Win32Window {};

// Runs the event loop while it waits, which lets the engine's queued frame fire. Returns as soon
// as the window is visible, or false after `ms` milliseconds.
bool waitVisible(HWND window, int ms = 3000)
{
    return QTest::qWaitFor([window] { return IsWindowVisible(window) != 0; }, ms);
}

} // namespace

// Each test drives a window, or the whole of RunHost, and then compares the shared call log with
// the steps it expects. Qt Test runs `init` before every test and every data row, and a slot
// ending in `_data` supplies the rows for the slot of the same name. The log holds lines of both
// the Windows layer and the engine, so positions in it can prove the order between the two.
class TestHostWindow : public QObject {
    Q_OBJECT
private slots:
    void init();

    void createUsesTheScaledRectangle();
    void opensADebugConsole_data();
    void opensADebugConsole();
    void followsTheApplicationTheme_data();
    void followsTheApplicationTheme();
    void themeChangeIsAppliedAgain();
    void registersTheClassOncePerLiveWindows();
    void clearsTheObjectFromTheHandleOnItsLastMessage();
    void followsDpiChangesWithTheSuggestedRectangle();

    void registersThePluginsInOrder();
    void staysHiddenUntilTheFirstFrame();
    void messageHandledByTheEngineNeverReachesTheBase_data();
    void messageHandledByTheEngineNeverReachesTheBase();
    void fontChangeReloadsAndGoesOn();
    void closeShutsTheEngineDownBeforeTheQuit();
    void closeWithoutQuitOnCloseKeepsTheLoop();
    void secondCreateReplacesTheWindowAndTheEngine();
    void failingViewControllerEndsWithCodeOne_data();
    void failingViewControllerEndsWithCodeOne();
    void normalRunEndsWithZeroAfterTheClose();
};

// The log, the scripted answers and the engine's script are global, so whatever one test leaves in
// them would reach the next.
void TestHostWindow::init()
{
    win32_layer::reset();
    recording_engine::reset();
}

void TestHostWindow::createUsesTheScaledRectangle()
{
    // The layer takes physical pixels; on a screen of ratio 1 they are Qt's own.
    recording_engine::script().dpi = 120;
    PlainWindow window;
    QVERIFY(window.Create(u"t", {10, 10}, {1280, 720}));
    QWidget *widget = win32_layer::widget(window.GetHandle());
    QVERIFY(widget);
    // 120 dpi is a scale of 120 / 96 = 1.25. The origin 10 becomes 12.5 and is cut to 12, while
    // 1280x720 becomes 1600x900.
    QCOMPARE(widget->geometry(), QRect(12, 12, 1600, 900));
    // Create leaves the window hidden; showing it is a separate step.
    QVERIFY(!widget->isVisible());
    QCOMPARE(win32_layer::callCount("LoadIconW 101"), 1);
}

// The two numbers are the results scripted for reopening stdout and stderr, where 0 is success.
// Both streams are tried whatever the first one returns. A failed stderr adds the `_dup2 1 2`
// step, a failed stdout adds none, and the engine's resync comes last in each case with a console.
void TestHostWindow::opensADebugConsole_data()
{
    QTest::addColumn<bool>("allocates");
    QTest::addColumn<int>("reopenOut");
    QTest::addColumn<int>("reopenErr");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("both streams") << true << 0 << 0
                                  << QStringList{"AllocConsole", "freopen_s CONOUT$ w stdout",
                                                 "freopen_s CONOUT$ w stderr", "engine: resync output"};
    QTest::newRow("error onto output") << true << 0 << 1
                                       << QStringList{"AllocConsole", "freopen_s CONOUT$ w stdout",
                                                      "freopen_s CONOUT$ w stderr", "_dup2 1 2",
                                                      "engine: resync output"};
    QTest::newRow("output stays") << true << 1 << 0
                                  << QStringList{"AllocConsole", "freopen_s CONOUT$ w stdout",
                                                 "freopen_s CONOUT$ w stderr", "engine: resync output"};
    // With no console allocated, neither the streams nor the engine are touched.
    QTest::newRow("no console") << false << 0 << 0 << QStringList{"AllocConsole"};
}

void TestHostWindow::opensADebugConsole()
{
    QFETCH(bool, allocates);
    QFETCH(int, reopenOut);
    QFETCH(int, reopenErr);
    QFETCH(QStringList, expected);
    win32_layer::answers().alloc = allocates;
    win32_layer::answers().reopenOut = reopenOut;
    win32_layer::answers().reopenErr = reopenErr;
    AllocateDebugConsole();
    QStringList got;
    // The whole log is compared, so an extra step fails the test just as a missing or misplaced
    // one does.
    for (const auto &line : win32_layer::calls())
        got << QString::fromStdString(line);
    QCOMPARE(got, expected);
}

void TestHostWindow::followsTheApplicationTheme_data()
{
    QTest::addColumn<QString>("stored");   // "" absent, "s" a text, else a number
    QTest::addColumn<QStringList>("expected");
    // The stored value means light while the last number logged means dark, so they are opposites:
    // 0 gives 1, and 1 gives 0. Any other number, such as 2, counts as light.
    QTest::newRow("dark") << "0" << QStringList{"DwmSetWindowAttribute 20 1"};
    QTest::newRow("light") << "1" << QStringList{"DwmSetWindowAttribute 20 0"};
    QTest::newRow("other number reads as light") << "2" << QStringList{"DwmSetWindowAttribute 20 0"};
    // With no usable number the attribute is not set at all, which leaves the window's frame as it
    // was.
    QTest::newRow("absent") << "" << QStringList();
    QTest::newRow("of another type") << "s" << QStringList();
}

void TestHostWindow::followsTheApplicationTheme()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, expected);
    // The text is "0", which would read as dark if the value's type were ignored; the expected
    // empty list shows that the type counts.
    if (stored == u"s"_s)
        win32_layer::setRegistryString(HKEY_CURRENT_USER, personalize, u"AppsUseLightTheme", u"0");
    else if (!stored.isEmpty())
        win32_layer::setRegistryDword(HKEY_CURRENT_USER, personalize, u"AppsUseLightTheme", stored.toUInt());
    // Creation alone applies the theme, so no message is sent here.
    PlainWindow window;
    QVERIFY(window.Create(u"t", {10, 10}, {200, 100}));
    QStringList got;
    for (const auto &line : linesWith("DwmSetWindowAttribute"))
        got << QString::fromStdString(line);
    QCOMPARE(got, expected);
}

void TestHostWindow::themeChangeIsAppliedAgain()
{
    win32_layer::setRegistryDword(HKEY_CURRENT_USER, personalize, u"AppsUseLightTheme", 1);
    PlainWindow window;
    QVERIFY(window.Create(u"t", {10, 10}, {200, 100}));
    // Changed while the window lives. The second logged line can turn to 1 only if the message
    // makes the window read the registry again instead of reusing what it read at creation.
    win32_layer::setRegistryDword(HKEY_CURRENT_USER, personalize, u"AppsUseLightTheme", 0);
    QCOMPARE(SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), LRESULT(0));
    QCOMPARE(linesWith("DwmSetWindowAttribute"),
             (std::vector<std::string>{"DwmSetWindowAttribute 20 0", "DwmSetWindowAttribute 20 1"}));
}

void TestHostWindow::registersTheClassOncePerLiveWindows()
{
    const std::u16string name = WindowClassRegistration::ClassName();
    {
        // Held by pointers so that the test chooses when each window ends.
        auto first = std::make_unique<PlainWindow>();
        auto second = std::make_unique<PlainWindow>();
        QVERIFY(first->Create(u"a", {10, 10}, {200, 100}));
        QVERIFY(second->Create(u"b", {30, 30}, {200, 100}));
        // The second window reuses the class the first one registered.
        QCOMPARE(win32_layer::callCount("RegisterClassW"), 1);
        first.reset();
        // One window is still alive, so the class must stay; it goes only with the last window.
        QVERIFY(win32_layer::classRegistered(name));
        QVERIFY(second->GetHandle());
        second.reset();
        QVERIFY(!win32_layer::classRegistered(name));
        QCOMPARE(Win32Window::LiveCount(), 0);
    }
    PlainWindow later;
    QVERIFY(later.Create(u"c", {10, 10}, {200, 100}));
    QVERIFY(win32_layer::classRegistered(name));
    // The count includes the registration from the block above. A second one shows that a window
    // created after the class was removed registers it anew.
    QCOMPARE(win32_layer::callCount("RegisterClassW"), 2);
}

void TestHostWindow::clearsTheObjectFromTheHandleOnItsLastMessage()
{
    auto window = std::make_unique<PlainWindow>();
    QVERIFY(window->Create(u"t", {10, 10}, {200, 100}));
    // Copied because the object that knows the handle is destroyed below, and the handle is still
    // needed for the checks after that.
    const HWND handle = window->GetHandle();
    // The window procedure is static to Windows, so the handle's user data is what leads from a
    // message to its object.
    QCOMPARE(GetWindowLongPtrW(handle, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(window.get()));
    QCOMPARE(win32_layer::callCount("EnableNonClientDpiScaling"), 1);
    QCOMPARE(linesWith("LoadLibraryExW"), (std::vector<std::string>{"LoadLibraryExW user32.dll 2048"}));
    window.reset();
    QVERIFY(!IsWindow(handle));
    // A message to the gone window reaches nobody.
    QCOMPARE(SendMessageW(handle, WM_SIZE, 0, 0), LRESULT(0));
    // Nothing leads from the old handle to the freed object any more.
    QCOMPARE(GetWindowLongPtrW(handle, GWLP_USERDATA), LONG_PTR(0));
}

void TestHostWindow::followsDpiChangesWithTheSuggestedRectangle()
{
    PlainWindow window;
    QVERIFY(window.Create(u"t", {10, 10}, {400, 300}));
    // A RECT holds edges, not a size: right is 540 and bottom 425. The window must subtract to get
    // the 500x375 expected below, which is 400x300 scaled by 120 / 96. SendMessageW returns only
    // after the message is handled, so a pointer to this local is good for the call.
    RECT suggested{40, 50, 40 + 500, 50 + 375};
    QCOMPARE(SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKELONG(120, 120), reinterpret_cast<LPARAM>(&suggested)),
             LRESULT(0));
    QCOMPARE(linesWith("SetWindowPos"), (std::vector<std::string>{"SetWindowPos 40 50 500 375 20"}));
    QCOMPARE(win32_layer::widget(window.GetHandle())->geometry(), QRect(40, 50, 500, 375));
}

void TestHostWindow::registersThePluginsInOrder()
{
    HostWindow window(MakeEngineProject(u"data"));
    QVERIFY(window.Create(u"korvane_panel", {10, 10}, {1280, 720}));
    std::vector<std::string> steps;
    for (const auto &line : win32_layer::calls())
        if (line.rfind("engine: regist", 0) == 0)
            steps.push_back(line);
    const std::vector<std::string> names{"NetworkStatusPlugin", "PrintingPlugin",   "ScreenInfoPlugin",
                                         "SqliteLibraryPlugin", "UrlLauncherPlugin", "WebViewPlugin",
                                         "WindowManagerPlugin"};
    std::vector<std::string> expected;
    // Each plugin gives a pair: its registrar is fetched by name, then passed to its register
    // function. The second line repeats the registrar's own name, so a registrar handed to the
    // wrong step would break the pair.
    for (const auto &name : names) {
        expected.push_back("engine: registrar " + name);
        expected.push_back("engine: register " + name);
    }
    QCOMPARE(steps, expected);
    // The view, sized to the client area, fills it as the window's child.
    QVERIFY(indexOf("engine: create view controller 1280x720") >= 0);
    QWidget *view = recording_engine::view();
    QVERIFY(view);
    QCOMPARE(view->parentWidget(), win32_layer::widget(window.GetHandle()));
    QCOMPARE(view->geometry(), QRect(0, 0, 1280, 720));
    // Plugins are registered before the view is put into the window, and the frame callback is set
    // before the redraw is asked for, so that the frame finds a callback to run.
    QVERIFY(indexOf("engine: register WindowManagerPlugin") < indexOf("SetParent"));
    QVERIFY(indexOf("SetParent") < indexOf("engine: next frame callback"));
    QVERIFY(indexOf("engine: next frame callback") < indexOf("engine: force redraw"));
}

void TestHostWindow::staysHiddenUntilTheFirstFrame()
{
    HostWindow window(MakeEngineProject(u"data"));
    QVERIFY(window.Create(u"korvane_panel", {10, 10}, {1280, 720}));
    const HWND handle = window.GetHandle();
    // The frame is queued on the event loop, and nothing has run the loop since Create, so the
    // window cannot have been shown yet.
    QVERIFY(!IsWindowVisible(handle));
    QCOMPARE(win32_layer::callCount("ShowWindow"), 0);
    // This wait runs the loop: the frame fires, its callback shows the window, and the log then
    // has the frame ahead of ShowWindow.
    QVERIFY(waitVisible(handle));
    QVERIFY(indexOf("engine: frame") < indexOf("ShowWindow 1"));
    QCOMPARE(win32_layer::callCount("ShowWindow"), 1);
    QVERIFY(recording_engine::view()->isVisible());
}

// `baseStep` is the start of a log line that appears only if the message gets past the engine. For
// the font change that line comes from a call back into the engine.
void TestHostWindow::messageHandledByTheEngineNeverReachesTheBase_data()
{
    QTest::addColumn<uint>("message");
    QTest::addColumn<QString>("baseStep");
    QTest::newRow("size") << uint(WM_SIZE) << "MoveWindow";
    QTest::newRow("activate") << uint(WM_ACTIVATE) << "SetFocus";
    QTest::newRow("theme") << uint(WM_DWMCOLORIZATIONCOLORCHANGED) << "RegGetValueW";
    QTest::newRow("font change") << uint(WM_FONTCHANGE) << "engine: reload fonts";
}

void TestHostWindow::messageHandledByTheEngineNeverReachesTheBase()
{
    QFETCH(uint, message);
    QFETCH(QString, baseStep);
    HostWindow window(MakeEngineProject(u"data"));
    QVERIFY(window.Create(u"korvane_panel", {10, 10}, {1280, 720}));
    const HWND handle = window.GetHandle();
    // Unhandled, the base does its step.
    win32_layer::calls().clear();
    SendMessageW(handle, message, 0, 0);
    QVERIFY(win32_layer::callCount(baseStep.toStdString()) >= 1);
    // Scripted only after the first pass, so the engine claims neither the messages of creation
    // nor that first one.
    recording_engine::script().handledMessage = message;
    recording_engine::script().handledResult = 42;
    win32_layer::calls().clear();
    // 42 differs from the usual 0, so it can only be the engine's result passed through unchanged.
    QCOMPARE(SendMessageW(handle, message, 0, 0), LRESULT(42));
    QCOMPARE(win32_layer::callCount(baseStep.toStdString()), 0);
    // A handled message must not reach the default procedure either.
    QCOMPARE(win32_layer::callCount("DefWindowProcW"), 0);
}

void TestHostWindow::fontChangeReloadsAndGoesOn()
{
    HostWindow window(MakeEngineProject(u"data"));
    QVERIFY(window.Create(u"korvane_panel", {10, 10}, {1280, 720}));
    win32_layer::calls().clear();
    SendMessageW(window.GetHandle(), WM_FONTCHANGE, 0, 0);
    // Reloading the fonts does not consume the message: it still goes to the default procedure,
    // logged with 29, the number of WM_FONTCHANGE.
    QCOMPARE(win32_layer::calls(), (std::vector<std::string>{"engine: reload fonts", "DefWindowProcW 29"}));
    QVERIFY(IsWindow(window.GetHandle()));
}

void TestHostWindow::closeShutsTheEngineDownBeforeTheQuit()
{
    HostWindow window(MakeEngineProject(u"data"));
    QVERIFY(window.Create(u"korvane_panel", {10, 10}, {1280, 720}));
    window.SetQuitOnClose(true);
    const HWND handle = window.GetHandle();
    // Sent, not posted, so the window is already gone when the call returns and no message loop is
    // needed.
    SendMessageW(handle, WM_CLOSE, 0, 0);
    QVERIFY(!IsWindow(handle));
    // A line that was never logged has position -1, which would pass the order check below, so its
    // presence is checked first.
    QVERIFY(indexOf("engine: destroy view controller") >= 0);
    QVERIFY(indexOf("engine: destroy view controller") < indexOf("PostQuitMessage 0"));
    MSG message{};
    // GetMessageW returns FALSE only for WM_QUIT, whose wParam carries the exit code given to
    // PostQuitMessage.
    QCOMPARE(GetMessageW(&message, nullptr, 0, 0), FALSE);
    QCOMPARE(message.message, WM_QUIT);
    QCOMPARE(message.wParam, WPARAM(0));
    // Messages after the window went reach nothing.
    QCOMPARE(SendMessageW(handle, WM_FONTCHANGE, 0, 0), LRESULT(0));
    QCOMPARE(win32_layer::callCount("engine: reload fonts"), 0);
}

void TestHostWindow::closeWithoutQuitOnCloseKeepsTheLoop()
{
    HostWindow window(MakeEngineProject(u"data"));
    QVERIFY(window.Create(u"korvane_panel", {10, 10}, {1280, 720}));
    const HWND handle = window.GetHandle();
    // Posted, so the close passes through the queue as it would in a running loop, with
    // GetMessageW and DispatchMessageW called by hand.
    QVERIFY(PostMessageW(handle, WM_CLOSE, 0, 0));
    MSG message{};
    QCOMPARE(GetMessageW(&message, nullptr, 0, 0), TRUE);
    DispatchMessageW(&message);
    QVERIFY(!IsWindow(handle));
    QCOMPARE(win32_layer::callCount("engine: destroy view controller"), 1);
    QCOMPARE(win32_layer::callCount("PostQuitMessage"), 0);
    // An empty queue after the window has gone shows that no WM_QUIT is waiting, so a loop would
    // keep running.
    QCOMPARE(win32_layer::queuedMessages(), 0);
}

void TestHostWindow::secondCreateReplacesTheWindowAndTheEngine()
{
    HostWindow window(MakeEngineProject(u"data"));
    QVERIFY(window.Create(u"korvane_panel", {10, 10}, {1280, 720}));
    // Quitting on close is switched on to show that replacing the window does not count as closing
    // it: the old window goes, yet no quit is posted below.
    window.SetQuitOnClose(true);
    const HWND first = window.GetHandle();
    QVERIFY(window.Create(u"korvane_panel", {10, 10}, {1280, 720}));
    QVERIFY(!IsWindow(first));
    QVERIFY(IsWindow(window.GetHandle()));
    // Two controllers created and one destroyed leave exactly the second one alive.
    QCOMPARE(win32_layer::callCount("engine: create view controller"), 2);
    QCOMPARE(win32_layer::callCount("engine: destroy view controller"), 1);
    QCOMPARE(win32_layer::callCount("PostQuitMessage"), 0);
    // The first view's queued frame was dropped with its widget, so it is the new engine's frame
    // that shows this window.
    QVERIFY(waitVisible(window.GetHandle()));
}

void TestHostWindow::failingViewControllerEndsWithCodeOne_data()
{
    QTest::addColumn<bool>("noEngine");
    QTest::newRow("view controller") << false;
    QTest::newRow("engine") << true;
}

void TestHostWindow::failingViewControllerEndsWithCodeOne()
{
    QFETCH(bool, noEngine);
    // Exactly one of the two failures is scripted in each row, and both must lead to the same
    // message and exit code.
    recording_engine::script().failViewController = !noEngine;
    recording_engine::script().failEngine = noEngine;
    win32_layer::setCommandLine(u"korvane_panel");
    // Starts at a value the test does not expect, so the check cannot pass unless RunHost returned
    // 1.
    int code = -1;
    const QByteArray written = capturingStderr([&] { code = RunHost(); });
    QCOMPARE(code, 1);
    QCOMPARE(written, QByteArray("Failed to create view controller.\n"));
    QCOMPARE(win32_layer::callCount("CoInitializeEx 2"), 1);
    QCOMPARE(win32_layer::callCount("CoUninitialize"), 0);
    QCOMPARE(win32_layer::callCount("ShowWindow"), 0);
    // The window was already created when the engine failed, so this checks that it is destroyed
    // and its class removed before RunHost returns.
    QCOMPARE(Win32Window::LiveCount(), 0);
    QVERIFY(!win32_layer::classRegistered(WindowClassRegistration::ClassName()));
}

void TestHostWindow::normalRunEndsWithZeroAfterTheClose()
{
    // Three words after parsing: the program name, `--one`, and `two three`, which its quotes keep
    // together. The name is not passed on, so the engine gets 2 arguments.
    win32_layer::setCommandLine(u"korvane_panel --one \"two three\"");
    // Close the window as a user would, once it is shown.
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, this, [&closer] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->findChild<QWidget *>(u"recordedView"_s)) {
                // Stopped before closing, so later ticks do not try to close a window that is on
                // its way out.
                closer.stop();
                top->close();
            }
    });
    closer.start();
    const int code = RunHost();
    QCOMPARE(code, 0);
    QCOMPARE(recording_engine::argumentCount(), 2);
    QCOMPARE(win32_layer::callCount("AttachConsole -1"), 1);
    QCOMPARE(win32_layer::callCount("AllocConsole"), 0);
    // The shutdown order is the engine first, then the quit message that ends the loop, and COM
    // last, once the loop has returned.
    QVERIFY(indexOf("engine: destroy view controller") < indexOf("PostQuitMessage 0"));
    QVERIFY(indexOf("PostQuitMessage 0") < indexOf("CoUninitialize"));
    QCOMPARE(Win32Window::LiveCount(), 0);
}

// Creates the application object that the widgets and timers above need, then runs the slots. The
// generated moc code is included below because the Q_OBJECT class is declared in this source and
// not in a header.
QTEST_MAIN(TestHostWindow)
#include "test_host_window.moc"
