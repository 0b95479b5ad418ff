#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include <QCoroTask>

#include "models/admin.h"

class AuthRepository;

// In this order: before the first restore has finished, then either way.
enum class AuthStatus { unknown, signedOut, signedIn };

// The observable session that the application root switches on and the
// sign-in screen drives. Each property signals only when its value changes;
// changed() is the session listener hook: it fires once after every step that
// may have changed the session (a sign-in starting or ending, a restore, a
// sign-out, an expiry), also when the values came out the same.
class AuthController : public QObject {
    Q_OBJECT
    Q_PROPERTY(AuthStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(std::optional<Admin> admin READ admin NOTIFY adminChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    // The repository must outlive the controller.
    explicit AuthController(AuthRepository &repo, QObject *parent = nullptr);

    AuthRepository &repo() const { return m_repo; }
    AuthStatus status() const { return m_status; }
    // The signed-in administrator; none unless status is signedIn.
    const std::optional<Admin> &admin() const { return m_admin; }
    // The last message for the sign-in screen.
    const std::optional<QString> &error() const { return m_error; }
    // A sign-in is running.
    bool busy() const { return m_busy; }

    // Called once at start. Never fails: any failure ends signed out, with its
    // message as the error, so the root never waits on an unknown status.
    QCoro::Task<void> restore();
    // A refusal, a missing server or a token the device cannot keep ends
    // signed out with the message to show. Other failures (the local store)
    // reach the caller.
    QCoro::Task<void> login(QString email, QString password);
    // Signs out locally whatever the server says; a failure of the local store
    // reaches the caller after the local sign-out. When the device could not
    // forget the token, error says so (for the sign-in screen) and nothing fails.
    QCoro::Task<void> logout();
    // Bound to the REST client's 401 road. Nothing while already signed out,
    // and no "session ended" message for the answer to a sign-out in progress.
    void sessionExpired();

    static QString sessionEndedMessage();
    static QString missingEndpointsMessage();

signals:
    void statusChanged();
    void adminChanged();
    void errorChanged();
    void busyChanged();
    void changed();
    // After changed(), when a sign-in or a restore was answered by the server
    // and signed in: the server is there now.
    void serverAnswered();

private:
    void setStatus(AuthStatus status);
    void setAdmin(std::optional<Admin> admin);
    void setError(std::optional<QString> error);
    void setBusy(bool busy);

    AuthRepository &m_repo;
    AuthStatus m_status = AuthStatus::unknown;
    std::optional<Admin> m_admin;
    std::optional<QString> m_error;
    bool m_busy = false;
    int m_leaving = 0;   // sign-outs under way
};
