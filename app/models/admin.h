#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "models/json.h"

// The signed-in administrator, as the server's administrator record describes them.
struct Admin {
    // The record's integer "id". The outbox marks each queued change with it, so
    // that a flush sends only the changes of the administrator now signed in.
    std::optional<qint64> id;
    QString name;
    std::optional<qint64> companyId;      // set for the staff of a client company
    bool isSuper = false;
    QStringList permissions;
    QStringList roles;
    std::optional<QString> companyTitle;  // only when "company" is an object holding it
    std::optional<QString> companyCode;

    // Never throws: members of another kind read as their defaults. Only the
    // boolean true makes a super administrator, and only texts count as
    // permissions or role names.
    static Admin fromJson(const Json &record);

    // Exact, case-sensitive match; a super administrator may do everything.
    bool can(const QString &permission) const;
    bool hasRole(const QString &name) const;

    // The id as the outbox stores it; none when the record had no integer id.
    std::optional<QString> outboxOwner() const;

    friend bool operator==(const Admin &, const Admin &) = default;
};
