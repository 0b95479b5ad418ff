/*
 * Checks a controller that sets a QWidget's title, size, position and visibility, using real
 * widgets on the running platform. The first three tests give it a live window and read the result
 * back from the widget; the last deletes the window first and expects the same calls to do
 * nothing. That test runs callEverything() twice under an event counter, once with a window and
 * once without, so a count of zero is known to mean silence.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "await_task.h"
#include "desktop/widget_window_controller.h"

using namespace Qt::StringLiterals;

class TestWidgetWindowController : public QObject {
    Q_OBJECT
private slots:
    void appliesOptionsBeforeShowing();
    void centresOnTheAvailableArea();
    void maximisesShowsAndFocuses();
    void outlivedWindowIsIgnored();
};

void TestWidgetWindowController::appliesOptionsBeforeShowing()
{
    QWidget window;
    window.resize(1280, 720);
    platform::WidgetWindowController controller(window);
    test_support::awaitTask(controller.ensureInitialized());
    // Initialising creates the native window while the widget stays hidden, so the options below
    // are set before it is first shown.
    QVERIFY(window.testAttribute(Qt::WA_WState_Created));
    controller.setMinimumSize(QSize(1000, 640));
    controller.setTitle(u"كورفان — لوحة الإدارة"_s);
    QCOMPARE(window.minimumSize(), QSize(1000, 640));
    QCOMPARE(window.windowTitle(), u"كورفان — لوحة الإدارة"_s);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.size(), QSize(1280, 720));   // no initial size is imposed
}

void TestWidgetWindowController::centresOnTheAvailableArea()
{
    QWidget window;
    window.resize(400, 300);
    window.move(10, 10);
    platform::WidgetWindowController controller(window);
    controller.center();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::center() rounds to whole pixels, hence the tolerance of one: a width of 400 from x =
    // 0 has its centre at 199, not 199.5.
    QVERIFY(qAbs(window.frameGeometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(window.frameGeometry().center().y() - area.center().y()) <= 1);
}

void TestWidgetWindowController::maximisesShowsAndFocuses()
{
    QWidget window;
    platform::WidgetWindowController controller(window);
    controller.maximize();
    controller.show();
    controller.focus();
    QVERIFY(window.isVisible());
    QVERIFY(window.windowState() & Qt::WindowMaximized);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

namespace {

// Counts what the controller's calls make a window receive, for every widget
// of the application: a shown, moved, resized, renamed, maximised or focused
// window, or one given a native window.
class WindowEvents : public QObject {
public:
    WindowEvents() { qApp->installEventFilter(this); }
    ~WindowEvents() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter on the application also sees events of objects that are not widgets, such as
        // the QWindow behind a shown widget; those are not counted.
        if (watched->isWidgetType()) {
            switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowTitleChange:
            case QEvent::WindowStateChange:
            case QEvent::WindowActivate:
            case QEvent::FocusIn:
            case QEvent::WinIdChange:
            case QEvent::PlatformSurface:
                ++count;
                break;
            default:
                break;
            }
        }
        // The filter only watches: returning true would keep the event from its receiver.
        return false;
    }
};

void callEverything(platform::WidgetWindowController &controller)
{
    test_support::awaitTask(controller.ensureInitialized());
    controller.setMinimumSize(QSize(1000, 640));
    controller.setTitle(u"x"_s);
    controller.center();
    controller.maximize();
    controller.show();
    controller.focus();
    // Posted events are delivered here, while the caller's counter is still installed.
    QCoreApplication::processEvents();
}

} // namespace

void TestWidgetWindowController::outlivedWindowIsIgnored()
{
    {
        // The counter sees what the calls do to a window that is there.
        QWidget window;
        platform::WidgetWindowController controller(window);
        // Made after the window and destroyed before it, so neither its making nor its end is
        // counted.
        WindowEvents events;
        callEverything(controller);
        QVERIFY(events.count > 0);
    }
    // No top-level widget may be left over from the first half, or the empty lists checked at the
    // end would fail because of it.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
    auto *window = new QWidget;
    platform::WidgetWindowController controller(*window);
    delete window;
    WindowEvents events;
    callEverything(controller);
    // Nothing reached a window: none was shown, made or touched.
    QCOMPARE(events.count, 0);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
    QVERIFY(QGuiApplication::allWindows().isEmpty());
}

QTEST_MAIN(TestWidgetWindowController)
#include "test_widget_window_controller.moc"
