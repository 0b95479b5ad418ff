#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/admin.h"
#include "models/json.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/resource_list.h"

namespace admin {

// The rules of the subscribers' list as plain functions over its rows.
namespace subscriptions {

// Company mode: the administrator works for a company and is not a super
// administrator; every other administrator sees the platform mode.
bool companyMode(const Admin &admin);
// The row's name, else its phone; a name that is the empty text stays empty.
QString displayName(const Json &row);
// "شركة" with a company, else "اشتراك" with a code, else "تجريبي".
column::StatusLabel typeOf(const Json &row);
// The date part of the last sign-in, "—" when missing.
QString lastLogin(const Json &row);
// is_enabled in company mode, is_active in platform mode.
bool active(const Json &row, bool companyMode);
// The list's configuration for a mode.
ResourceList::Config listConfig(bool companyMode);

} // namespace subscriptions

// The subscribers in platform mode, the company's representatives in company
// mode: the mode is decided from the signed-in administrator when the page is
// first shown in the panel.
class SubscriptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit SubscriptionsPage(QWidget *parent = nullptr);
    // Null until the page is first shown.
    ResourceList *list() const { return m_list; }
    bool companyMode() const { return m_companyMode; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<ResourceList> m_list;
    bool m_companyMode = false;
};

} // namespace admin
