#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

class QApplication;
class QStackedLayout;
class AppServices;

// The root of the screen tree, built once by the entry point and never
// replaced. It provides the services to every screen below it, restores the
// session, starts the connectivity monitor, warms the offline cache while an
// administrator is signed in and the server is reachable, and shows the
// progress page, the sign-in screen or the shell by the session's status.
class PanelApp : public QWidget {
    Q_OBJECT
public:
    // The services must outlive the root. The bundled faces are registered
    // before its first screen is built.
    explicit PanelApp(AppServices &services, QWidget *parent = nullptr);
    // Makes the shell, or nothing with the reason in `error`; the root's own
    // loads it from the screens library (screens_library::createShell).
    using ShellFactory = std::function<QWidget *(AppServices &services, QWidget *parent, QString *error)>;
    PanelApp(AppServices &services, ShellFactory shell, QWidget *parent = nullptr);
    // Stops the monitor; the listeners go with the root.
    ~PanelApp() override;

    AppServices &services() const { return m_services; }
    // The screen shown now: the progress page, a LoginScreen or an AppShell (or,
    // when the screens library cannot be loaded, the page that says so, with a
    // retry and the sign-out, so a stored session never locks the user out).
    QWidget *home() const { return m_home; }

    // The application's own title, shown where the system names the application.
    static QString title();

    // When prepareApplication registers the bundled faces: at once, or when
    // the root is built. Registering waits for the system's font configuration,
    // which a start-up reads on a thread of its own (app_assets::startWarmUp);
    // with withRoot that reading goes on while the start-up opens the window
    // and the local database, which need no fonts.
    enum class Fonts { now, withRoot };

    // Arabic as the only locale with Qt's own Arabic texts, right to left,
    // Western digits, the bundled font and the theme. Safe to call again.
    static void prepareApplication(QApplication &app, Fonts fonts = Fonts::now);

signals:
    // A warm-up was started (tests and the benchmark follow it).
    void warmUpStarted();

private:
    void showHome();
    void _warmAfterSignIn();
    void warmWhenCheckEnds();

    void retryShell();

    AppServices &m_services;
    ShellFactory m_shell;
    QStackedLayout *m_stack = nullptr;
    QPointer<QWidget> m_home;
    int m_shownStatus = -1;
    // The server came back while signed in: warm once the check that saw it,
    // and its flush, are over, so the flush does not clear what was just stored.
    bool m_warmWanted = false;
};
