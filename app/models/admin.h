#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "models/json.h"

// The signed-in administrator, as the server's administrator record describes them.
struct Admin {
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
};
