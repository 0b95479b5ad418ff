#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "models/json.h"
#include "models/ordered_set.h"
#include "widgets/frames/detail_page.h"
#include "widgets/frames/sub_page.h"
#include "widgets/frames/view_page.h"

class AppServices;
class PanelData;

class ApiView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace admin {

// The rules of the roles' pages as plain functions over the server's answers
// (already unwrapped from "data"). Objects are read in their document order.
namespace roles {

struct Permission {
    QString key;
    QString label;
    QString description;
};
struct Group {
    QString key;
    QString label;
    QString description;
    QList<Permission> permissions;
};
struct Preset {
    QString key;
    QString label;
    QStringList permissions;
};
struct Seed {
    QString name;                 // as the name field shows it
    Json sentName;                // the name as it came when it is an object or a list, else null
    OrderedSet<QString> selected;
};

// presetCards, then customCards.
QList<Json> cards(const Json &data);
QString cardTitle(const Json &card);
// "<permissions> من <total> صلاحية · <users> مدير", counts read leniently.
QString countsLine(const Json &card);

// The form's sections; a group or a permission list that is not an object gives none.
QList<Group> groups(const Json &data);
QList<Preset> presets(const Json &data);
bool isSystem(const Json &data);
// The name and the ticks the first answer gives: selectedIds mapped back to keys
// through permissionIds; unknown ids are skipped.
Seed seed(const Json &data);
// What a preset chip makes of the ticks: exactly the preset's list, nothing added.
OrderedSet<QString> applyPreset(const Preset &preset);
// Ticking follows the prerequisites one level each way: on adds the key and what
// it names; off removes it and every key whose list names it.
void toggle(OrderedSet<QString> &selected, const QString &key, bool on, const Json &dependencies);
// The ids the save sends, in the set's order; keys without an id are left out.
Json ids(const OrderedSet<QString> &selected, const Json &permissionIds);

// Whether a matrix role holds a permission: its `permissions` is an object with the key.
bool holds(const Json &role, const QString &key);

} // namespace roles

// Every role as a card, the ready-made ones first; a tap opens the role's form
// for those who may edit roles. Hand-built: its records are cards in a wrapping
// flow, not the rows of a table that ResourceList shows.
class RolesPage : public ViewPage {
    Q_OBJECT
public:
    explicit RolesPage(AppServices &services, QWidget *parent = nullptr);

private:
    // The heading's buttons: the comparison of the roles, and the new role for
    // those who may create one.
    QList<QWidget *> headingActions();
    QWidget *build(const Json &data);
    void fill(QWidget *content, const Json &data);

    AppServices &m_services;
};

struct RoleFormPageState {
    QLineEdit *name = nullptr;   // owned by the page
    // The name as the first answer sent it when that was no text: sent back as
    // it came while the field still shows what it was seeded with.
    Json sentName;
    OrderedSet<QString> selected;
    bool seeded = false;
    bool saving = false;
    std::optional<QString> error;
};

// Creates a role (no id) or edits one by ticking its permissions. The name and
// the ticks come from the first answer only; later answers keep the user's.
// Hand-built: a tick follows its prerequisites and the preset chips, which the
// fields of a ServerForm cannot do.
class RoleFormPage : public SubPage {
    Q_OBJECT
public:
    static constexpr char16_t blankNameMessage[] = u"اكتب اسم الوظيفة.";
    static constexpr char16_t queuedMessage[] = u"لا يوجد اتصال: سيُرسل الحفظ عند عودة الإنترنت.";

    explicit RoleFormPage(PanelData &data, std::optional<qint64> id = std::nullopt, QWidget *parent = nullptr);

    // Never throws an ApiException: a refusal is shown above the save button.
    QCoro::Task<> _save(Json permissionIds);
    // Adds or removes a key with its prerequisites and shows the ticks.
    void _toggle(const QString &key, bool on);
    void applyPreset(const QString &key);

    const RoleFormPageState &state() const { return m_state; }
    std::optional<qint64> id() const { return m_id; }
    ApiView *view() const { return m_view; }
    QLineEdit *nameEdit() const { return m_state.name; }
    QCheckBox *checkBox(const QString &key) const { return m_checks.value(key); }
    QPushButton *presetChip(const QString &key) const { return m_presets.value(key); }
    QPushButton *saveButton() const { return m_save; }
    QLabel *errorLabel() const { return m_error; }

private:
    QWidget *build(const Json &data);
    void refresh();

    PanelData &m_gateway;
    std::optional<qint64> m_id;
    RoleFormPageState m_state;
    Json m_data = Json::object();
    ApiView *m_view;
    QHash<QString, QCheckBox *> m_checks;
    QHash<QString, QPushButton *> m_presets;
    QPointer<QPushButton> m_save;
    QPointer<QLabel> m_error;
};

// All roles side by side, one grid per group of permissions.
class RolesMatrixPage : public DetailPage {
    Q_OBJECT
public:
    explicit RolesMatrixPage(PanelData &data, QWidget *parent = nullptr);
};

} // namespace admin
