/*
 * Builds the sign-in form and the brand panel, checks the two inputs and passes them to the
 * session controller. Enter in the password field and a click on the button both lead to _submit,
 * which calls validate and then starts the signIn coroutine. The outcome does not come back along
 * that path: the controller's changed and busyChanged signals drive _onAuthChanged and showBusy,
 * while signIn reports just the exceptions that escape login. Error alerts need a visible screen,
 * so an error held before the first show waits for showEvent.
 */
#include "screens/auth/login_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "providers/auth_controller.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/controls/busy_indicator.h"
#include "widgets/controls/wrapping_label.h"

using namespace Qt::StringLiterals;

namespace {

QLabel *label(const QString &text, const TextStyle &style, QWidget *parent)
{
    auto *widget = new WrappingLabel(text, parent);
    style.applyTo(widget);
    return widget;
}

} // namespace

// The widget pointers have no initialisers in the class, so all of them must be set here before a
// handler or accessor reads them. The controller is connected last for that reason.
LoginScreen::LoginScreen(AuthController &auth, QWidget *parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(u"loginScreen"_s);
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, "zvRole", u"page"_s);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Form half: comes first, so it is the right half in a right-to-left layout.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *canvas = new QWidget(scroll);
    auto *centre = new QVBoxLayout(canvas);
    centre->setContentsMargins(24, 24, 24, 24);
    auto *form = new QWidget(canvas);
    form->setMaximumWidth(400);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(label(u"تسجيل الدخول"_s, ZV::headlineLg(), form));
    column->addSpacing(8);
    column->addWidget(label(u"ادخل إلى لوحة إدارة كورفان"_s, ZV::bodyLg().withColor(ZV::muted), form));
    column->addSpacing(24);

    // Hands the input and its error label back through the reference parameters, so one call sets
    // two member pointers. The error label starts hidden because emailMessage and passwordMessage
    // read hidden as "passed".
    auto field = [&](const QString &caption, const QString &key, QLineEdit *&edit, QLabel *&error) {
        auto *caption_ = label(caption, ZV::bodyMd(), form);
        AppTheme::setRole(caption_, "zvRole", u"fieldLabel"_s);
        column->addWidget(caption_);
        column->addSpacing(4);
        edit = new QLineEdit(form);
        edit->setObjectName(key);
        edit->setAccessibleName(caption);
        column->addWidget(edit);
        error = new QLabel(form);
        error->setTextFormat(Qt::PlainText);
        AppTheme::setRole(error, "zvRole", u"fieldError"_s);
        error->hide();
        column->addWidget(error);
    };
    field(u"البريد الإلكتروني"_s, u"login-email"_s, m_email, m_emailError);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // E-mail addresses read left to right whatever the layout.
    m_email->setLayoutDirection(Qt::LeftToRight);
    column->addSpacing(16);
    field(u"كلمة المرور"_s, u"login-password"_s, m_password, m_passwordError);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
    connect(m_password, &QLineEdit::returnPressed, this, &LoginScreen::_submit);
    column->addSpacing(24);

    m_submit = new QPushButton(u"دخول"_s, form);
    m_submit->setObjectName(u"login-submit"_s);
    m_submit->setMinimumHeight(44);
    AppTheme::setRole(m_submit, "variant", u"filled"_s);
    // A layout on the button itself keeps the indicator centred over it, at any button width.
    auto *busyLayer = new QHBoxLayout(m_submit);
    busyLayer->setContentsMargins(0, 0, 0, 0);
    // On the disabled button's light fill the indicator keeps the primary colour.
    m_spinner = new BusyIndicator(20, m_submit);
    m_spinner->hide();
    busyLayer->addWidget(m_spinner, 0, Qt::AlignCenter);
    connect(m_submit, &QPushButton::clicked, this, &LoginScreen::_submit);
    column->addWidget(m_submit);

    // Up to 400 pixels wide, the rest shared by the margins on both sides.
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *middle = new QHBoxLayout;
    middle->addStretch(1);
    // The large stretch factor gives the form nearly all the width until its maximum stops it.
    // With 800 pixels inside the margins the form takes 400 and each side 200; with 300 the sides
    // shrink to almost nothing.
    middle->addWidget(form, 1000);
    middle->addStretch(1);
    centre->addStretch();
    centre->addLayout(middle);
    centre->addStretch();
    // The canvas gets its layout before this call, since a scroll area does not show a widget
    // whose layout is added afterwards.
    scroll->setWidget(canvas);
    row->addWidget(scroll, 1);

    // Brand half.
    m_brand = new QWidget(this);
    m_brand->setObjectName(u"loginBrand"_s);
    m_brand->setAttribute(Qt::WA_StyledBackground);
    m_brand->setAutoFillBackground(true);
    QPalette brandPalette = m_brand->palette();
    brandPalette.setColor(QPalette::Window, ZV::sidebar);
    m_brand->setPalette(brandPalette);
    auto *brand = new QVBoxLayout(m_brand);
    brand->setContentsMargins(48, 48, 48, 48);
    brand->addStretch();
    brand->addWidget(label(u"كورفان"_s, ZV::wordmark().withColor(Qt::white), m_brand));
    brand->addSpacing(12);
    QColor faded(Qt::white);
    faded.setAlphaF(0.7);
    brand->addWidget(label(u"إدارة المخزون والمشتريات والحسابات.\nتعمل دون إنترنت وتتزامن عند عودته."_s,
                           ZV::bodyLg().withColor(faded), m_brand));
    brand->addStretch();
    row->addWidget(m_brand, 1);
    // The comparison is strict: 900 pixels hides the half, 901 shows it. resizeEvent repeats the
    // test once the real size is known.
    m_brand->setVisible(width() > brandMinWidth);

    connect(&m_auth, &AuthController::changed, this, &LoginScreen::_onAuthChanged);
    connect(&m_auth, &AuthController::busyChanged, this, [this] { showBusy(m_auth.busy()); });
    // busyChanged tells of later changes only, so a sign-in that is already running is picked up
    // here.
    showBusy(m_auth.busy());
}

// Asks isHidden and not isVisible, because isVisible is also false while the screen itself is not
// on show.
QString LoginScreen::emailMessage() const { return m_emailError->isHidden() ? QString() : m_emailError->text(); }
QString LoginScreen::passwordMessage() const
{
    return m_passwordError->isHidden() ? QString() : m_passwordError->text();
}
bool LoginScreen::brandShown() const { return !m_brand->isHidden(); }

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_brand->setVisible(width() > brandMinWidth);
}

void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // An error the controller already holds (the session ended, a failed
    // restore) is shown once when the screen first appears.
    _onAuthChanged();
    m_email->setFocus();
}

// Both fields are checked before returning, so two empty fields show two messages at once. The
// texts are set even on success, where hiding the label is what clears the message.
bool LoginScreen::validate()
{
    const bool emailOk = !m_email->text().trimmed().isEmpty();
    const bool passwordOk = !m_password->text().isEmpty();   // spaces count as text
    m_emailError->setText(u"أدخل البريد الإلكتروني"_s);
    m_emailError->setVisible(!emailOk);
    AppTheme::setError(m_email, !emailOk);
    m_passwordError->setText(u"أدخل كلمة المرور"_s);
    m_passwordError->setVisible(!passwordOk);
    AppTheme::setError(m_password, !passwordOk);
    return emailOk && passwordOk;
}

void LoginScreen::_submit()
{
    // Enter pressed again while a sign-in runs would send a second request.
    if (m_auth.busy())
        return;
    if (!validate())
        return;
    // Nobody awaits the returned task. The coroutine starts at once and runs on by itself, which
    // is why signIn catches exceptions instead of passing them on.
    signIn(m_email->text(), m_password->text());
}

// The strings are taken by value so that they live in the coroutine, independent of the caller's
// temporaries. The screen may be destroyed during the wait, so the QPointer is made beforehand and
// tested before this is used again.
QCoro::Task<> LoginScreen::signIn(QString email, QString password)
{
    QPointer self = this;
    try {
        co_await m_auth.login(std::move(email), std::move(password));
    } catch (const std::exception &) {
        // The controller ends the attempt signed out without words for a failure
        // of its own (the local store); the user still has to learn it failed.
        if (self)
            alert_popup::showAlert(this, unexpectedFailureMessage(), AlertKind::error);
    }
}

QString LoginScreen::unexpectedFailureMessage()
{
    return u"تعذّر تسجيل الدخول بسبب خطأ غير متوقع على الجهاز. أعد المحاولة."_s;
}

// Remembers the last error shown, so repeated changed signals with the same text raise one alert.
// A cleared error resets that memory: the same text twice in a row alerts once, but text, no
// error, text alerts twice. While the screen is hidden nothing is remembered, which leaves the
// error for the first showEvent.
void LoginScreen::_onAuthChanged()
{
    const auto &error = m_auth.error();
    if (!error) {
        m_lastShownError.reset();
        return;
    }
    if (error == m_lastShownError || !isVisible())
        return;
    m_lastShownError = *error;
    alert_popup::showAlert(this, *error, AlertKind::error);
}

void LoginScreen::showBusy(bool busy)
{
    // Disabling the button stops clicks only; Enter in the password field still reaches _submit,
    // which tests busy itself.
    m_submit->setEnabled(!busy);
    m_submit->setText(busy ? QString() : u"دخول"_s);
    m_spinner->setVisible(busy);
}
