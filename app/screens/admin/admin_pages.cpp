/*
 * Lists the administrators and edits one of them, with the rules that tie role, company and
 * warehouses together kept in free functions over the server's JSON. The list's row handlers check
 * the record id, then push a form or send a request. The form turns each answer into fields and
 * starting values, and on saving passes what was entered through admin_pages::body(), which fits
 * it to what the last answer allows. That answer and the current company live in one
 * AdminFormPageState shared by the form's callbacks, because a change of company changes which
 * warehouses may be ticked.
 */
#include "screens/admin/admin_pages.h"

#include <QPointer>

#include "models/json_member.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "services/api_exception.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/record_save.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace admin {

namespace {

} // namespace

namespace admin_pages {

// The keys must match the server's role names to the letter, case included. A name outside the
// table is shown as it came, so a new role still has a label.
QString roleLabel(const QString &name)
{
    static const QHash<QString, QString> labels = {
        {u"Super Admin"_s, u"مدير التطبيق"_s},
        {u"Company Admin"_s, u"مدير شركة"_s},
        {u"Warehouses Manager"_s, u"مدير مخازن الشركة"_s},
        {u"Warehouse Keeper"_s, u"مدير مخزن واحد"_s},
    };
    return labels.value(name, name);
}

// Shows the first role only: a row with two roles is labelled by the one the server lists first.
QString roleCell(const Json &row)
{
    const QList<Json> roles = JsonRead::rows(row, "roles");
    if (roles.isEmpty())
        return u"—"_s;
    return roleLabel(JsonRead::shown(roles.first(), "name"));
}

// Finds the id the role field starts on. A role under "selected" wins; otherwise the
// administrator's first role is looked up by name among the options, because the field works with
// ids. With the role "Company Admin" held and an option of that name with id "3", the result is
// "3". It is empty when no role is held or none of the options has its name.
QString initialRole(const Json &data)
{
    const Json &selected = JsonRead::member(data, "selected");
    if (const Json &role = JsonRead::member(selected, "role"); !role.is_null())
        return JsonRead::text(role);
    const QList<Json> held = JsonRead::rows(JsonRead::obj(data, "admin"), "roles");
    if (held.isEmpty())
        return {};
    const QString name = JsonRead::shown(held.first(), "name");
    for (const Json &option : JsonRead::rows(data, "roleOptions")) {
        if (JsonRead::shown(option, "name") == name)
            return JsonRead::str(option, "id");
    }
    return {};
}

QString initialCompany(const Json &data)
{
    return JsonRead::str(JsonRead::member(data, "selected"), "company");
}

bool canPickCompany(const Json &data)
{
    const Json &value = JsonRead::member(data, "canPickCompany");
    // Only a JSON true counts: a missing value, the number 1 or the text "true" all read as no.
    return value.is_boolean() && value.get<bool>();
}

QList<Opt> roleOptions(const Json &data)
{
    QList<Opt> options;
    for (const Json &role : JsonRead::rows(data, "roleOptions")) {
        const QString id = JsonRead::str(role, "id");
        // A choice without an id could not be sent back, so it is left out.
        if (id.isEmpty())
            continue;
        // The option's own label comes first, with its name as the fallback.
        options.append({id, JsonRead::shown(role, "label", JsonRead::shown(role, "name"))});
    }
    return options;
}

QList<Opt> companyOptions(const Json &data)
{
    QList<Opt> options;
    for (const Json &company : JsonRead::rows(data, "companyOptions")) {
        const QString id = JsonRead::str(company, "id");
        if (!id.isEmpty())
            options.append({id, JsonTranslated::tr(company)});
    }
    return options;
}

QList<Opt> warehouseOptions(const Json &data, const QString &companyId)
{
    QList<Opt> options;
    // The map is keyed by company id as text, as in {"4": [{"id": "9", "name": "..."}]}, so
    // company "4" yields one option with id "9". A company with no array under its id yields an
    // empty list.
    const Json &entries = JsonRead::member(JsonRead::member(data, "warehouseMap"), companyId.toStdString().c_str());
    if (!entries.is_array())
        return options;
    for (const Json &warehouse : entries) {
        if (!warehouse.is_object())
            continue;
        const QString id = JsonRead::str(warehouse, "id");
        if (!id.isEmpty())
            options.append({id, JsonRead::shown(warehouse, "name")});
    }
    return options;
}

// Maps each offered role's id to whether it needs at least one warehouse. body() reads it with
// false as the default, so a role missing from the table counts as unrestricted.
QHash<QString, bool> restrictedRoles(const Json &data)
{
    QHash<QString, bool> table;
    for (const Json &role : JsonRead::rows(data, "roleOptions")) {
        const Json &restricted = JsonRead::member(role, "restricted");
        table.insert(JsonRead::str(role, "id"), restricted.is_boolean() && restricted.get<bool>());
    }
    return table;
}

// Turns the form's values into the request body. Role, company and warehouses are rewritten by the
// rules and the other keys pass through unchanged. It throws before anything is sent when a
// restricted role is left without a warehouse.
Json body(Json values, const BodyRules &rules)
{
    // Anything but an object is replaced by an empty one, so that keys can be set below.
    if (!values.is_object())
        values = Json::object();
    Json warehouses = Json::array();
    if (const Json &ticked = JsonRead::member(values, "warehouses"); ticked.is_array()) {
        for (const Json &id : ticked) {
            const QString text = JsonRead::text(id);
            // Ticks are kept only if the current company offers them, which drops those left from
            // a company chosen earlier: with 5 and 9 ticked and 5 and 6 on offer, only "5" is
            // sent.
            const bool offered = std::any_of(rules.warehouses.begin(), rules.warehouses.end(),
                                             [&](const Opt &option) { return option.id == text; });
            if (offered)
                warehouses.push_back(text.toStdString());
        }
    }
    const QString role = JsonRead::str(values, "role");
    // Tested on the filtered list, so a tick that is no longer on offer does not satisfy a
    // restricted role.
    if (rules.restricted.value(role, false) && warehouses.empty())
        throw ApiException(422, QString::fromUtf16(restrictedMessage));
    values["role"] = role.toStdString();
    if (rules.canPickCompany) {
        // An empty choice falls back to the company the form is working with, the same one the
        // caller took the warehouse options from.
        const QString chosen = JsonRead::str(values, "company_id");
        values["company_id"] = (chosen.isEmpty() ? rules.companyId : chosen).toStdString();
    } else {
        // An administrator who may not pick a company sends none, even if the values hold one from
        // the form's start.
        values.erase("company_id");
    }
    // Set even when nothing was ticked, so the body then carries an empty array and not a missing
    // key.
    values["warehouses"] = std::move(warehouses);
    return values;
}

} // namespace admin_pages

// ---------------------------------------------------------------------------

namespace {

constexpr char16_t collection[] = u"/admin/admins";

QCoro::Task<> openForm(PanelData &data, QWidget *context, Json row)
{
    // Checked before the form is made, so a bad id leaves no widget behind.
    const std::optional<RecordId> id = recordIdOrAlert(context, JsonRead::member(row, "id"));
    if (!id)
        co_return;
    auto *form = new AdminFormPage(data, id->value());
    co_await resource_list::pushPage(context, form);
}

QCoro::Task<> switchState(QWidget *context, PanelData &data, Json row)
{
    const std::optional<RecordId> id = recordIdOrAlert(context, JsonRead::member(row, "id"));
    if (!id)
        co_return;
    // The id goes below the collection's "/activate" path, with no wanted state in the request;
    // the name serves only for the label.
    auto running = form_kit::runAction(
        context, data,
        {.label = u"تغيير حالة "_s + JsonRead::shown(row, "name"),
         .method = u"GET"_s,
         .path = records::recordPath(QString::fromUtf16(collection) + u"/activate"_s, id->value())});
    co_await std::move(running);
}

QCoro::Task<> remove(QWidget *context, PanelData &data, Json row)
{
    const std::optional<RecordId> id = recordIdOrAlert(context, JsonRead::member(row, "id"));
    if (!id)
        co_return;
    const QString name = JsonRead::shown(row, "name");
    // The page can be deleted while the question is open. This pointer then turns null, where the
    // plain one would dangle, so the code after the wait uses only this one.
    QPointer<QWidget> page(context);
    auto asking = widgets::confirmDialog(context, u"حذف"_s, u"سيُحذف \""_s + name + u"\" نهائياً."_s, u"حذف مدير"_s,
                                         {.danger = true});
    const bool confirmed = co_await std::move(asking);
    // The list may have been closed while the question was open.
    if (!confirmed || !page || !page->isVisible())
        co_return;
    auto removing = form_kit::runAction(page, data,
                                        {.label = u"حذف "_s + name,
                                         .method = u"DELETE"_s,
                                         .path = records::recordPath(QString::fromUtf16(collection), id->value())});
    co_await std::move(removing);
}

} // namespace

AdminsPage::AdminsPage(AppServices &services, QWidget *parent)
    : ResourceList(services, config(services), parent)
{
    setObjectName(u"adminsPage"_s);
}

// Runs while the base class is being initialised, so it must not touch any member of AdminsPage.
ResourceList::Config AdminsPage::config(AppServices &services)
{
    const ZvColumn name{.label = u"الاسم"_s,
                        .cell = [](const Json &row) -> QWidget * {
                            return widgets::cellText(JsonRead::shown(row, "name"), {.strong = true});
                        },
                        .flex = 2};
    const ZvColumn phone{.label = u"الهاتف"_s, .flex = 2, .text = [](const Json &row) {
                             const QString phone = JsonRead::shown(row, "phone");
                             // A phone number is marked left to right to keep its parts in order
                             // within the right-to-left table; an empty one becomes a dash.
                             return phone.isEmpty() ? u"—"_s : text_format::ltr(phone);
                         }};
    const ZvColumn role{.label = u"الوظيفة"_s, .flex = 2, .text = [](const Json &row) {
                            return admin_pages::roleCell(row);
                        }};
    const ZvColumn state{.label = u"الحالة"_s, .cell = [](const Json &row) -> QWidget * {
                             return JsonRead::flag(row, "is_active") ? new StatusChip(u"مفعّل"_s, Tone::positive)
                                                                     : new StatusChip(u"معطّل"_s, Tone::critical);
                         }};
    return {
        .title = u"المديرون"_s,
        .path = QString::fromUtf16(collection),
        .listKey = u"admins"_s,
        .columns = {name, column::text(u"email"_s, u"البريد"_s, 3), phone, role, state},
        .onCreate = [&services](QWidget *context) -> QCoro::Task<> {
            // The handlers here and below hold the services or their PanelData by reference, so
            // both must outlive the list.
            auto *form = new AdminFormPage(services.data());
            co_await resource_list::pushPage(context, form);
        },
        .createLabel = u"مدير جديد"_s,
        .createPermission = u"Create-admin"_s,
        .rowActions = {{.label = u"تعديل"_s, .icon = u"edit"_s, .onTap = [&data = services.data()](QWidget *context, Json row) {
                            return openForm(data, context, std::move(row));
                        },
                        .permission = u"Edit-admin"_s, .shownWithout = true},
                       {.label = u"تفعيل/تعطيل"_s, .icon = u"power_settings_new"_s,
                        .onTap = [&data = services.data()](QWidget *context, Json row) {
                            return switchState(context, data, std::move(row));
                        },
                        .permission = u"Edit-admin"_s, .shownWithout = true},
                       {.label = u"حذف"_s, .icon = u"delete_outline"_s,
                        .onTap = [&data = services.data()](QWidget *context, Json row) {
                            return remove(context, data, std::move(row));
                        },
                        .danger = true,
                        .permission = u"Delete-admin"_s, .shownWithout = true}},
    };
}

// ---------------------------------------------------------------------------

AdminFormPage::AdminFormPage(PanelData &data, std::optional<qint64> id, QWidget *parent)
    : AdminFormPage(data, id, std::make_shared<AdminFormPageState>(), parent)
{
}

// The other constructor makes the state and passes it here, because configFor() needs it before
// m_state exists. The base class is initialised first and receives a copy of the pointer; only
// then is the parameter moved into the member.
AdminFormPage::AdminFormPage(PanelData &data, std::optional<qint64> id, std::shared_ptr<AdminFormPageState> state,
                             QWidget *parent)
    : ServerForm(data, configFor(data, id, state), parent), m_id(id), m_state(std::move(state))
{
    setObjectName(u"adminFormPage"_s);
}

// Builds the callbacks through which the base form works: fields and starting values from an
// answer, the save, and the reaction to a changed field. Each holds the state by shared pointer,
// so it lives as long as any of them does.
ServerForm::Config AdminFormPage::configFor(PanelData &panelData, std::optional<qint64> id,
                                            std::shared_ptr<AdminFormPageState> state)
{
    const bool editing = id.has_value();
    // Every answer passes here first: the company is taken from the first one only.
    const auto adopt = [state](const Json &data) {
        // Kept whole because saving and changing the company look up options in it later.
        state->data = data;
        // A reload must not undo a company the user has picked since the first answer.
        if (!state->companyId)
            state->companyId = admin_pages::initialCompany(data);
    };
    const auto fields = [state, editing, adopt](const Json &data) {
        // Done here and in the starting values alike, so neither depends on which is called first.
        // It also guarantees that companyId holds a value before it is dereferenced below; a
        // second run with the same answer changes nothing.
        adopt(data);
        // The password is required only when adding an administrator.
        QList<FieldSpec> list{
            {.key = u"name"_s, .label = u"الاسم"_s, .required = true},
            {.key = u"email"_s, .label = u"البريد الإلكتروني"_s, .type = FieldType::email, .required = true},
            {.key = u"phone"_s, .label = u"الهاتف"_s, .required = true},
            {.key = u"password"_s,
             .label = editing ? u"كلمة مرور جديدة (اتركها فارغة للإبقاء)"_s : u"كلمة المرور"_s,
             .type = FieldType::password, .required = !editing},
            {.key = u"role"_s, .label = u"الوظيفة"_s, .type = FieldType::select, .required = true,
             .options = admin_pages::roleOptions(data)},
        };
        // Without this field the choice is not offered, and body() removes the company from the
        // request under the same condition.
        if (admin_pages::canPickCompany(data))
            list.append({.key = u"company_id"_s, .label = u"الشركة"_s, .type = FieldType::select,
                         .options = admin_pages::companyOptions(data)});
        // The options follow the company in the state, not the one in this answer, so after a
        // reload they still fit the user's choice.
        list.append({.key = u"warehouses"_s, .label = u"المخازن المسموحة"_s, .type = FieldType::multi,
                     .options = admin_pages::warehouseOptions(data, *state->companyId),
                     .hint = QString::fromUtf16(admin_pages::warehousesHint), .fullWidth = true});
        return list;
    };
    const auto initial = [state, adopt](const Json &data) {
        adopt(data);
        const Json person = JsonRead::obj(data, "admin");
        Json values = Json::object();
        // The password is not among the seeded keys, so its field gets no starting value.
        for (const char *key : {"name", "email", "phone"})
            values[key] = form_kit::seed(JsonRead::member(person, key));
        values["role"] = admin_pages::initialRole(data).toStdString();
        // Taken from the state for the same reason as the warehouse options: the two fields must
        // agree.
        values["company_id"] = state->companyId->toStdString();
        const Json selected = JsonRead::obj(data, "selected");
        // Reading a missing key from a constant object with [] is undefined, so its presence is
        // tested first.
        values["warehouses"] = selected.contains("warehouses") ? selected["warehouses"] : Json::array();
        return values;
    };
    // Even a new administrator's form loads something: the "/create" answer brings the roles,
    // companies and warehouses to choose from.
    const QString path = editing ? records::recordPath(QString::fromUtf16(collection), *id, u"/edit"_s)
                                 : QString::fromUtf16(collection) + u"/create"_s;
    return {
        .title = editing ? u"تعديل مدير"_s : u"مدير جديد"_s,
        .path = path,
        .fields = fields,
        .initial = initial,
        .onSubmit = [state, id, gateway = &panelData](Json values) -> QCoro::Task<SubmitResult> {
            // The gateway is captured as a plain pointer and must outlive the form.
            PanelData &panel = *gateway;
            const Json &data = state->data;
            const QString companyId = state->companyId.value_or(QString());
            // Judged by the last answer and the current company, both read at the moment of
            // saving. If body() throws, the exception is kept in this coroutine's task and
            // surfaces where that is awaited, with no request sent.
            const Json sent = admin_pages::body(std::move(values),
                                                {.canPickCompany = admin_pages::canPickCompany(data),
                                                 .companyId = companyId,
                                                 .warehouses = admin_pages::warehouseOptions(data, companyId),
                                                 .restricted = admin_pages::restrictedRoles(data)});
            // Having an id decides method, path and label together: PUT to the record, or POST to
            // the collection.
            const QString method = id ? u"PUT"_s : u"POST"_s;
            const QString path = id ? records::recordPath(QString::fromUtf16(collection), *id) : QString::fromUtf16(collection);
            const QString label = id ? u"تعديل مدير"_s : u"إضافة مدير"_s;
            co_return co_await panel.submit(method, path, label, sent);
        },
        .onChanged = [state](const QString &key, const Json &value, ServerForm &form) {
            // The company is the only field another field's options depend on.
            if (key != u"company_id"_s)
                return;
            // Stored before the options are rebuilt, so the new list and a later save use the same
            // company. Choosing "4" here makes both read the warehouses under "4".
            state->companyId = JsonRead::text(value);
            // The inner form may not exist yet; the company is remembered even then.
            if (form.form())
                form.form()->setOptions(u"warehouses"_s, admin_pages::warehouseOptions(state->data, *state->companyId));
        },
    };
}

} // namespace admin
