#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include "models/panel_error.h"

// A field named by the server and its first message, in the server's order.
struct FieldError {
    QString field;
    QString message;
    bool operator==(const FieldError &other) const = default;
};
using FieldErrors = QList<FieldError>;

// The failure of the REST client and the data gateway. message() is written for
// the user: the server's own text or one of the panel's Arabic messages, never a
// transport error string. Screens raise it too for their own checks.
class ApiException : public PanelError {
public:
    // Status 0 when no server answer was used (no connection, page not cached
    // while offline, upload file missing).
    ApiException(int status, QString message, FieldErrors fieldErrors = {}, bool offline = false);

    // The server could not be reached: status 0, offline.
    static ApiException network();
    static constexpr char16_t networkMessage[] = u"تعذّر الاتصال بالخادم. تأكد من الإنترنت ثم أعد المحاولة.";

    int status() const { return m_status; }
    const FieldErrors &fieldErrors() const { return m_fieldErrors; }
    bool offline() const { return m_offline; }

    // The first message of that field, or none.
    std::optional<QString> fieldError(QStringView field) const;

    // How long the server asked to be left alone ("Retry-After" of its answer),
    // none when it did not say.
    std::optional<std::chrono::seconds> retryAfter() const { return m_retryAfter; }
    void setRetryAfter(std::optional<std::chrono::seconds> wait) { m_retryAfter = wait; }

    // "ApiException(" + status + "): " + message
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_status;
    FieldErrors m_fieldErrors;
    bool m_offline;
    std::optional<std::chrono::seconds> m_retryAfter;
    QByteArray m_what;
};
