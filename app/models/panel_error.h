#pragma once

#include <exception>
#include <stdexcept>

#include <QString>

// The base of the panel's own failures: message() is written for the user, in
// Arabic, final, and never carries a transport error string, a URL or a bound
// value. The one failure road of the screens shows it as it stands; any other
// exception reaches the user only as unexpectedMessage.
class PanelError : public std::runtime_error {
public:
    static constexpr char16_t unexpectedMessage[] = u"تعذّر إتمام العملية بسبب خطأ غير متوقع.";

    explicit PanelError(QString message)
        : std::runtime_error(message.toStdString()), m_message(std::move(message)) {}

    const QString &message() const { return m_message; }

    // The user's text of any failure: a PanelError's message, else unexpectedMessage.
    static QString messageOf(const std::exception_ptr &error)
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const PanelError &known) {
            return known.message();
        } catch (...) {
        }
        return QString::fromUtf16(unexpectedMessage);
    }

private:
    QString m_message;
};
