/*
 * Builds the failure's UTF-8 text once, at construction, so the noexcept what() only hands out a
 * pointer into it.
 */
#include "services/api_exception.h"

// m_what must stay declared after m_status: toString() reads it and the base's message during
// initialization.
ApiException::ApiException(int status, QString message, FieldErrors fieldErrors, bool offline)
    : PanelError(std::move(message)), m_status(status), m_fieldErrors(std::move(fieldErrors)), m_offline(offline),
      m_what(toString().toUtf8())
{
}

ApiException ApiException::network()
{
    return ApiException(0, QString::fromUtf16(networkMessage), {}, true);
}

std::optional<QString> ApiException::fieldError(QStringView field) const
{
    for (const auto &error : m_fieldErrors) {
        // Exact, case-sensitive match: "Email" does not find "email".
        if (error.field == field)
            return error.message;
    }
    return std::nullopt;
}

QString ApiException::toString() const
{
    return QStringLiteral("ApiException(") + QString::number(m_status) + QStringLiteral("): ") + message();
}
