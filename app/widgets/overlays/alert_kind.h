#pragma once

#include <optional>

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QStringView>

// The kind of an alert: its colours, icon, default title and whether it closes by
// itself. Used like an enumeration (AlertKind::error, switch, ==).
class AlertKind {
public:
    enum Value { success, error, warning, offline, info };

    constexpr AlertKind(Value value = success) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // The kind the wording suggests: the first of the offline, error and warning
    // fragment lists with a fragment in the message decides, else success. Plain
    // substring search on the exact code points: diacritics count.
    static AlertKind infer(QStringView message);

    QString defaultTitle() const;
    QColor accent() const;
    QColor tint() const;
    // The icon set's name of the kind's icon.
    QString icon() const;
    // How long the alert stays before it closes by itself, before any test time
    // scale; none for the kinds that wait for the user.
    std::optional<int> autoCloseMs() const;
    // "success", "error", ...: the value of the style sheet's accent role.
    QString name() const;

private:
    Value m_value;
};

Q_DECLARE_METATYPE(AlertKind)
