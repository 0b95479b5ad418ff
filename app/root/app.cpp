#include "root/app.h"

#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "desktop/qt_translations.h"
#include "platform/app_assets.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/auth/auth_area.h"
#include "root/screens_library.h"
#include "services/connectivity_monitor.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/controls/busy_indicator.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/plain_label.h"
#include "widgets/overlays/overlay_layer.h"

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> warmDetached(AppServices *services)
{
    try {
        co_await services->warmNow();
    } catch (const std::exception &) {
        // A run that failed outside the server's answers leaves the cache as it
        // was; the pages then say what they lack when opened offline.
    }
}

QWidget *progressPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(u"sessionProgress"_s);
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(new BusyIndicator(36, page), 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

// In place of the shell when its library cannot be loaded (a damaged
// installation): the user is told, the reason goes to the log; a retry loads it
// again, and signing out leaves for the sign-in screen, so a stored session
// does not end on this page at every start.
QWidget *shellFailurePage(const QString &reason, QWidget *parent, std::function<void()> retry, std::function<void()> signOut)
{
    std::fprintf(stderr, "korvane_panel: %s\n", reason.simplified().toUtf8().constData());
    std::fflush(stderr);
    auto *page = new QWidget(parent);
    page->setObjectName(u"shellUnavailable"_s);
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    auto *message = widgets::plainLabel(u"تعذّر فتح لوحة الإدارة: ملفات شاشاتها ناقصة أو تالفة. أعد تثبيت البرنامج."_s,
                                        ZV::bodyLg(), widgets::Wrap::words, page);
    message->setAlignment(Qt::AlignCenter);
    layout->addWidget(message);
    layout->addSpacing(16);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    actions->addStretch();
    QPushButton *again = buttons::filled(u"إعادة المحاولة"_s);
    again->setObjectName(u"shellRetry"_s);
    QObject::connect(again, &QPushButton::clicked, page, [retry = std::move(retry)] { retry(); });
    actions->addWidget(again);
    QPushButton *leave = buttons::outlined(u"تسجيل الخروج"_s);
    leave->setObjectName(u"shellSignOut"_s);
    QObject::connect(leave, &QPushButton::clicked, page, [signOut = std::move(signOut)] { signOut(); });
    actions->addWidget(leave);
    actions->addStretch();
    layout->addLayout(actions);
    layout->addStretch();
    return page;
}

} // namespace

PanelApp::PanelApp(AppServices &services, QWidget *parent)
    : PanelApp(services, [](AppServices &shared, QWidget *root, QString *error) {
          return screens_library::createShell(shared, root, error);
      }, parent)
{
}

PanelApp::PanelApp(AppServices &services, ShellFactory shell, QWidget *parent)
    : QWidget(parent), m_services(services), m_shell(std::move(shell))
{
    // Done already, unless the start-up left it to the root.
    app_assets::registerFonts();
    setObjectName(u"panelApp"_s);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    AuthController &auth = services.auth();
    ConnectivityMonitor &monitor = services.monitor();
    connect(&auth, &AuthController::statusChanged, this, [this] {
        showHome();
        _warmAfterSignIn();
    });
    connect(&monitor, &ConnectivityMonitor::onlineChanged, this, [this] {
        if (m_services.monitor().online())
            _warmAfterSignIn();
    });
    connect(&monitor, &ConnectivityMonitor::checkingChanged, this, [this] {
        if (!m_services.monitor().checking())
            warmWhenCheckEnds();
    });
    showHome();

    // Its outcome arrives as a change of the session's status.
    [](AuthController *controller) -> QCoro::Task<> {
        try {
            co_await controller->restore();
        } catch (const std::exception &) {
            // restore() ends signed out with its message on every failure it knows.
        }
    }(&auth);
    monitor.start();
}

PanelApp::~PanelApp() { m_services.monitor().stop(); }

QString PanelApp::title() { return u"كورفان"_s; }

void PanelApp::prepareApplication(QApplication &app, Fonts fonts)
{
    static bool prepared = false;
    QApplication::setLayoutDirection(Qt::RightToLeft);
    if (prepared)
        return;
    prepared = true;
    // The Emirates variant writes Western digits; plain Arabic would switch Qt's
    // own number display to Arabic-Indic digits.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates));
    qt_translations::install(app);
    if (fonts == Fonts::now)
        app_assets::registerFonts();
    AppTheme::light().apply(app);
    // Loading the Arabic translation turns the direction by itself; say it anyway.
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

void PanelApp::showHome()
{
    AuthController &auth = m_services.auth();
    const int status = int(auth.status());
    if (status == m_shownStatus)
        return;
    const bool sessionEnded = m_shownStatus == int(AuthStatus::signedIn);
    m_shownStatus = status;
    // A sign-out or an expired session takes with the shell everything it and
    // its pages opened over the window, before the sign-in screen shows its
    // own message: a confirmation left over the sign-in screen would offer an
    // action that can no longer run. What the shell did not open (a notice of
    // the start-up) stays.
    if (sessionEnded && m_home)
        OverlayLayer::endScreen(m_home);

    QWidget *next = nullptr;
    switch (auth.status()) {
    case AuthStatus::unknown:
        next = progressPage(this);
        break;
    case AuthStatus::signedOut:
        next = auth::loginScreen(auth, this);
        break;
    case AuthStatus::signedIn: {
        QString reason;
        next = m_shell ? m_shell(m_services, this, &reason) : nullptr;
        if (!next) {
            QPointer<PanelApp> self(this);
            next = shellFailurePage(
                reason, this,
                [self] {
                    if (self)
                        self->retryShell();
                },
                [self] {
                    if (!self)
                        return;
                    // Its outcome arrives as a change of the session's status.
                    [](AuthController *controller) -> QCoro::Task<> {
                        try {
                            co_await controller->logout();
                        } catch (...) {
                            // logout() ends signed out whatever the server says.
                        }
                    }(&self->m_services.auth());
                });
        }
        break;
    }
    }
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (m_home) {
        // A coroutine of the old screen may still be waiting; it checks its
        // pointer after the wait and returns.
        m_stack->removeWidget(m_home);
        m_home->hide();
        m_home->deleteLater();
    }
    m_home = next;
}

void PanelApp::retryShell()
{
    // Shown again as if the session's status had just become signed in.
    m_shownStatus = -1;
    showHome();
}

void PanelApp::_warmAfterSignIn()
{
    if (m_services.auth().status() != AuthStatus::signedIn || !m_services.monitor().online())
        return;
    if (m_services.monitor().checking()) {
        m_warmWanted = true;
        return;
    }
    m_warmWanted = false;
    emit warmUpStarted();
    warmDetached(&m_services);
}

void PanelApp::warmWhenCheckEnds()
{
    if (!m_warmWanted)
        return;
    m_warmWanted = false;
    _warmAfterSignIn();
}
