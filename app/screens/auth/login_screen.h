#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;
class AuthController;
class BusyIndicator;

// The sign-in screen: e-mail and password handed to the session controller, and
// every new error of the controller shown once as an error alert, also one it
// already holds when the screen first shows. Success is the root's to see: it
// replaces this screen by the shell. The brand half shows only on windows wider
// than 900 pixels.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int brandMinWidth = 900;   // strictly wider shows the brand half

    // The controller must outlive the screen.
    explicit LoginScreen(AuthController &auth, QWidget *parent = nullptr);

    // Validates the fields and starts a sign-in; ignored while one runs.
    void _submit();

    // The texts under the fields, empty when they passed.
    QString emailMessage() const;
    QString passwordMessage() const;
    bool brandShown() const;

    // Shown when a sign-in fails in a way the controller has no message for.
    static QString unexpectedFailureMessage();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> signIn(QString email, QString password);
    void _onAuthChanged();
    void showBusy(bool busy);
    bool validate();

    AuthController &m_auth;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QLabel *m_emailError;
    QLabel *m_passwordError;
    QPushButton *m_submit;
    BusyIndicator *m_spinner;
    QWidget *m_brand;
    std::optional<QString> m_lastShownError;
    bool m_shownOnce = false;
};
