#pragma once

#include <stdexcept>

#include <QString>

// A failure of reading an invoice that the caller shows to the user as it
// stands: message() is Arabic, final and holds no path other than a base name.
class InvoiceReadException : public std::runtime_error {
public:
    explicit InvoiceReadException(QString message)
        : std::runtime_error(message.toStdString()), m_message(std::move(message)) {}

    QString message() const { return m_message; }

private:
    QString m_message;
};
