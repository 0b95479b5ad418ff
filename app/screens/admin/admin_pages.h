#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QString>

#include "models/json.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/server_form.h"
#include "widgets/tables/resource_list.h"

class PanelData;

class AppServices;

namespace admin {

// The rules of the administrators' list and form, as plain functions over the
// server's answers (the form data already unwrapped from "data").
namespace admin_pages {

inline constexpr char16_t restrictedMessage[] = u"اختر مخزناً واحداً على الأقل لمدير المخزن.";
inline constexpr char16_t warehousesHint[] = u"اختر شركة لعرض مخازنها";

// The Arabic label of a built-in role name; any other name as it is.
QString roleLabel(const QString &name);
// The list's role cell: "—" without roles, else the label of the first one.
QString roleCell(const Json &row);

// The role the form starts with: selected.role, else the id of the option named
// like the administrator's first role, else none ("").
QString initialRole(const Json &data);
// The company chosen at the first answer: selected.company as text.
QString initialCompany(const Json &data);
// canPickCompany exactly true.
bool canPickCompany(const Json &data);

// Choices of the role, company and warehouse fields. Entries without an id are
// left out: a choice without a value cannot be saved.
QList<Opt> roleOptions(const Json &data);
QList<Opt> companyOptions(const Json &data);
QList<Opt> warehouseOptions(const Json &data, const QString &companyId);
// Role id (as text) to whether the role is bound to warehouses.
QHash<QString, bool> restrictedRoles(const Json &data);

// What the save checks and sends beyond the form's values.
struct BodyRules {
    bool canPickCompany = false;
    QString companyId;            // the company chosen now
    QList<Opt> warehouses;        // the warehouses that company offers
    QHash<QString, bool> restricted;
};

// The request body from the form's values: role and company as texts, company_id
// only when the company could be picked, and only the ticked warehouses the
// chosen company offers (ticks left from another company are not sent and do
// not satisfy the check). A restricted role without a warehouse fails with an
// ApiException (422) before anything is sent.
Json body(Json values, const BodyRules &rules);

} // namespace admin_pages

// The panel's administrators: one paged list with edit, switch on/off and delete.
class AdminsPage : public ResourceList {
    Q_OBJECT
public:
    explicit AdminsPage(AppServices &services, QWidget *parent = nullptr);
    static ResourceList::Config config(AppServices &services);
};

struct AdminFormPageState {
    // The company whose warehouses the form offers; none until the first answer.
    std::optional<QString> companyId;
    // The latest form data, for the choices of a company picked later.
    Json data = Json::object();
};

// Creates an administrator (no id) or edits one. The company is taken from the
// first answer and kept across reloads; picking another one replaces the
// warehouse choices in place.
class AdminFormPage : public ServerForm {
    Q_OBJECT
public:
    explicit AdminFormPage(PanelData &data, std::optional<qint64> id = std::nullopt, QWidget *parent = nullptr);

    std::optional<qint64> id() const { return m_id; }
    const AdminFormPageState &state() const { return *m_state; }

private:
    AdminFormPage(PanelData &data, std::optional<qint64> id, std::shared_ptr<AdminFormPageState> state,
                  QWidget *parent);
    static ServerForm::Config configFor(PanelData &data, std::optional<qint64> id,
                                        std::shared_ptr<AdminFormPageState> state);

    std::optional<qint64> m_id;
    std::shared_ptr<AdminFormPageState> m_state;
};

} // namespace admin
