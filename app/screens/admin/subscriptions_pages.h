#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/admin.h"
#include "models/json.h"
#include "widgets/tables/columns.h"
#include "widgets/forms/form_screen.h"
#include "widgets/frames/sub_page.h"
#include "widgets/tables/resource_list.h"

class ApiView;
class AutoTable;
class InfoRow;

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

// Creates a representative of the company (no row) or edits one. After a sent
// creation whose answer carries the one-time sign-in details, they are shown in
// a notice until it is closed; only then does the form report and close.
class RepFormPage : public FormScreen {
    Q_OBJECT
public:
    static constexpr char16_t createdTitle[] = u"تم إنشاء المندوب";
    static constexpr char16_t createdMessage[] = u"سلّم هذه البيانات للمندوب الآن، لن تظهر كلمة المرور مرة أخرى.";

    explicit RepFormPage(std::optional<Json> row = std::nullopt, QWidget *parent = nullptr);
    bool editing() const { return m_row.has_value(); }

    // The one-time details of a creation's answer: "الهاتف: …\nكلمة المرور: …";
    // none when the answer's flash holds no rep_created object.
    static std::optional<QString> createdDetails(const Json &answer);

private:
    std::optional<Json> m_row;
};

// One subscriber: its data, the internal note, its history and the actions of
// the mode. The id and the name come from the tapped row, not from the answer.
// Built once from the first answer; later answers update the data and the
// history and leave the note as the user is typing it.
class SubscriptionDetailsPage : public SubPage {
    Q_OBJECT
public:
    explicit SubscriptionDetailsPage(Json row, QWidget *parent = nullptr);

    // The rename dialog, then the request when a name was given.
    QCoro::Task<> _rename();
    // The new-password dialog, then the request when a password was given.
    QCoro::Task<> _resetPassword();
    QCoro::Task<> unbindDevice();

    const Json &row() const { return m_row; }
    ApiView *view() const { return m_view; }
    bool companyMode() const { return m_companyMode; }
    QList<InfoRow *> infoRows() const { return m_info; }
    AutoTable *history() const { return m_history; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *build(const Json &data);
    void update(const Json &data);

    Json m_row;
    QString m_id;
    QString m_name;
    bool m_companyMode = false;
    bool m_headed = false;
    ApiView *m_view;
    QList<InfoRow *> m_info;
    AutoTable *m_history = nullptr;
};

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
