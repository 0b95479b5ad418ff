/*
 * Shows the administrator roles as cards, opens a form to create or edit one, and compares them in
 * a grid, all built from the server's JSON answers. The plain functions in roles turn an answer
 * into groups, presets, a starting selection and the id list of a save; the pages make widgets
 * from the results. In the form, the first answer seeds m_state, clicks and presets then change
 * m_state, and refresh copies it to the check boxes, the error text and the save button. The
 * selection is held as permission keys and becomes ids only on a save, through the permissionIds
 * of the latest answer.
 */
#include "screens/admin/roles_pages.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/json_member.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "services/api_exception.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/divider.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_save.h"
#include "widgets/forms/record_save.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/open_page.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"
#include "widgets/record_rules.h"
#include "widgets/tables/resource_list.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace admin {
namespace {

QString textOf(const Json &object, const char *key) { return JsonRead::shown(object, key); }

// The label when there is one, else the name, else nothing.
QString labelOrName(const Json &object)
{
    return JsonRead::shown(object, "label", textOf(object, "name"));
}

} // namespace

namespace roles {

// Preset roles come first and custom ones after them, each in the order of the answer;
// RolesPage::fill lays the cards out in this order.
QList<Json> cards(const Json &data)
{
    QList<Json> all = JsonRead::rows(data, "presetCards");
    all += JsonRead::rows(data, "customCards");
    return all;
}

QString cardTitle(const Json &card) { return labelOrName(card); }

// With permissions 12, total 40 and users 3, the line reads as 12 of 40 permissions, then 3
// administrators.
QString countsLine(const Json &card)
{
    return text_format::qty(JsonRead::number(card, "permissions")) + u" من "_s + text_format::qty(JsonRead::number(card, "total"))
           + u" صلاحية · "_s + text_format::qty(JsonRead::number(card, "users")) + u" مدير"_s;
}

// Reads "groups" as an object of key to group. An entry that is not an object is skipped, while a
// group whose "permissions" is not an object is kept with an empty list, so its title still shows.
// Both the form and the matrix take their sections from here.
QList<Group> groups(const Json &data)
{
    QList<Group> list;
    const Json &all = JsonRead::member(data, "groups");
    if (!all.is_object())
        return list;
    for (const auto &[key, group] : all.items()) {
        if (!group.is_object())
            continue;
        Group entry{QString::fromStdString(key), textOf(group, "label"), textOf(group, "description"), {}};
        const Json &permissions = JsonRead::member(group, "permissions");
        if (permissions.is_object()) {
            for (const auto &[permission, about] : permissions.items())
                entry.permissions.append(
                    {QString::fromStdString(permission), textOf(about, "label"), textOf(about, "description")});
        }
        list.append(std::move(entry));
    }
    return list;
}

// Unlike the permissions of a group, those of a preset are an array of bare keys. A preset without
// such an array stays in the list with no keys, and applying it clears the selection.
QList<Preset> presets(const Json &data)
{
    QList<Preset> list;
    const Json &all = JsonRead::member(data, "presets");
    if (!all.is_object())
        return list;
    for (const auto &[key, preset] : all.items()) {
        Preset entry{QString::fromStdString(key), textOf(preset, "label"), {}};
        if (const Json &keys = JsonRead::member(preset, "permissions"); keys.is_array()) {
            for (const Json &permission : keys)
                entry.permissions << JsonRead::text(permission);
        }
        list.append(std::move(entry));
    }
    return list;
}

bool isSystem(const Json &data)
{
    // Only a JSON true counts. The type is tested first because get<bool>() throws on another
    // type; a missing value, a number or a string gives false.
    const Json &value = JsonRead::member(data, "isSystem");
    return value.is_boolean() && value.get<bool>();
}

// Works out what the form starts with. The answer names the held permissions by id, while the form
// works with keys, so permissionIds is turned round first. With permissionIds {"Create-role": 4,
// "Edit-role": 5} and selectedIds [5, 9], only "Edit-role" is selected; 9 has no key and is
// dropped. Without selectedIds the selection starts empty.
Seed seed(const Json &data)
{
    const Json role = JsonRead::obj(data, "role");
    const Json &name = JsonRead::member(role, "name");
    // The field shows the name as text, but a name that is an object or array is also kept whole,
    // so that _save can send it back unchanged. For a plain name sentName stays null.
    Seed result{JsonRead::shownText(name), name.is_structured() ? name : Json(), {}};
    QHash<QString, QString> keyOfId;
    if (const Json &ids = JsonRead::member(data, "permissionIds"); ids.is_object()) {
        for (const auto &[key, id] : ids.items())
            keyOfId.insert(JsonRead::text(id), QString::fromStdString(key));
    }
    if (const Json &held = JsonRead::member(data, "selectedIds"); held.is_array()) {
        for (const Json &id : held) {
            const auto key = keyOfId.constFind(JsonRead::text(id));
            if (key != keyOfId.cend())
                result.selected.insert(*key);
        }
    }
    return result;
}

// The result starts from an empty set, so a preset replaces the selection instead of adding to it.
// Its keys are taken as listed; dependencies are not consulted here.
OrderedSet<QString> applyPreset(const Preset &preset)
{
    OrderedSet<QString> selected;
    for (const QString &key : preset.permissions)
        selected.insert(key);
    return selected;
}

// Dependencies map a permission to the keys it needs. With {"Edit-role": ["Read-role"]}, turning
// on Edit-role also selects Read-role, and turning off Read-role also drops Edit-role. Turning off
// Edit-role leaves Read-role selected, since it may be wanted by itself. Both directions follow
// one step only: the needs of an added key are not looked up in turn.
void toggle(OrderedSet<QString> &selected, const QString &key, bool on, const Json &dependencies)
{
    if (on) {
        selected.insert(key);
        if (const Json &needs = JsonRead::member(dependencies, key.toStdString().c_str()); needs.is_array()) {
            for (const Json &need : needs)
                selected.insert(JsonRead::text(need));
        }
        return;
    }
    selected.remove(key);
    if (!dependencies.is_object())
        return;
    for (const auto &[dependant, needs] : dependencies.items()) {
        if (!needs.is_array())
            continue;
        // The entry is searched for the key just turned off; a match means its owner can no longer
        // stand and is removed too.
        const bool names = std::any_of(needs.begin(), needs.end(),
                                       [&](const Json &need) { return JsonRead::text(need) == key; });
        if (names)
            selected.remove(QString::fromStdString(dependant));
    }
}

// The reverse of the lookup in seed: keys become the ids the server expects, in the order of the
// set and with their JSON type untouched. A key without an id is left out, so an empty selection
// or an unusable permissionIds gives an empty array, not null.
Json ids(const OrderedSet<QString> &selected, const Json &permissionIds)
{
    Json list = Json::array();
    for (const QString &key : selected) {
        const Json &id = JsonRead::member(permissionIds, key.toStdString().c_str());
        if (!id.is_null())
            list.push_back(id);
    }
    return list;
}

// Here "permissions" is an object and the presence of the key decides, whatever value stands
// beside it. A role without such an object holds nothing.
bool holds(const Json &role, const QString &key)
{
    const Json &permissions = JsonRead::member(role, "permissions");
    return permissions.is_object() && permissions.contains(key.toStdString());
}

} // namespace roles

// ---------------------------------------------------------------------------

namespace {

// The least a card is: the row shares its width among as many as fit.
constexpr int cardWidth = 360;
constexpr int cardGap = 16;

// The card opens the edit form only when the user may edit and the row has a usable id; otherwise
// onTap stays empty.
QWidget *roleCard(PanelData &data, const Json &card, bool openable, QWidget *page)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *title = widgets::plainLabel(roles::cardTitle(card), ZV::titleMd(), widgets::Wrap::words);
    title->setObjectName(u"roleTitle"_s);
    top->addWidget(title, 1);
    // Only the scope "app" gets the application's chip; another value, or none, is shown as the
    // company's.
    top->addWidget(new StatusChip(textOf(card, "scope") == u"app"_s ? u"التطبيق"_s : u"الشركة"_s, Tone::neutral), 0,
                   Qt::AlignTop);
    column->addLayout(top);
    column->addWidget(widgets::plainLabel(textOf(card, "description"), ZV::bodySm(), widgets::Wrap::words));
    auto *counts = widgets::plainLabel(roles::countsLine(card), ZV::bodyMd().withColor(ZV::body), widgets::Wrap::words);
    counts->setObjectName(u"roleCounts"_s);
    column->addWidget(counts);
    const Json &restricted = JsonRead::member(card, "restricted");
    if (restricted.is_boolean() && restricted.get<bool>()) {
        auto *row = new QHBoxLayout;
        row->addWidget(new StatusChip(u"مقيّد بمخازن"_s, Tone::pending));
        row->addStretch(1);
        column->addLayout(row);
    }
    // Takes up the spare height, so the text stays at the top when the card is made taller than
    // its content needs.
    column->addStretch(1);
    std::function<void()> onTap;
    const std::optional<RecordId> id = RecordId::fromJson(JsonRead::member(card, "id"));
    if (openable && id) {
        QPointer<QWidget> context(page);
        // Keeps the id by value: the card's JSON belongs to a temporary list in RolesPage::fill
        // and is gone by the time of a tap. The page is held through a QPointer, which turns null
        // if the page is destroyed.
        onTap = [context, data = &data, id = id->value()] {
            openPage(context, [data, id] { return new RoleFormPage(*data, id); });
        };
    }
    auto *frame = new ZvCard(body, QMargins(16, 16, 16, 16), onTap);
    frame->setObjectName(u"roleCard"_s);
    frame->setMinimumWidth(cardWidth);
    return frame;
}

} // namespace

RolesPage::RolesPage(AppServices &services, QWidget *parent)
    : ViewPage(services.data(), u"الأدوار والصلاحيات"_s, u"الوظائف الجاهزة والمخصصة وما تتيحه كل واحدة."_s,
               {.path = u"/admin/roles"_s,
                .build = [this](const Json &data, ApiView &) { return build(data); },
                .update = [this](QWidget *content, const Json &data) { fill(content, data); }},
               parent),
      m_services(services)
{
    setObjectName(u"rolesPage"_s);
    // The actions are made in the body and not passed to the base, because headingActions reads
    // m_services, which is set only after ViewPage is constructed.
    header()->setActions(headingActions());
}

// The comparison is offered to everyone on the page, the new role only with Create-role. This is
// decided once, at construction; a later answer does not change the buttons.
QList<QWidget *> RolesPage::headingActions()
{
    QList<QWidget *> actions{opening(buttons::outlined(u"مقارنة الوظائف"_s), u"compareRoles"_s,
                                     icons::icon(u"grid_view"_s, ZV::primary),
                                     [&data = m_services.data()] { return new RolesMatrixPage(data); })};
    if (permits(m_services, u"Create-role"_s))
        actions << opening(buttons::filled(u"وظيفة جديدة"_s), u"createRole"_s, icons::icon(u"add"_s, Qt::white),
                           [&data = m_services.data()] { return new RoleFormPage(data); });
    return actions;
}

// Runs for the first content and leaves the cards to fill, so first load and reload share one
// path. The holder must be in the scroll body before fill is called, since fill finds it by object
// name among the descendants.
QWidget *RolesPage::build(const Json &data)
{
    auto *scroll = new ScrollBody(cardGap);
    auto *holder = new QWidget;
    holder->setObjectName(u"roleCards"_s);
    auto *grid = new FlowLayout(holder, cardGap, cardGap);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setFillRows(true);
    scroll->add(holder);
    fill(scroll, data);
    return scroll;
}

// Replaces every card instead of matching old ones to new, so nothing may keep a pointer to a card
// across an update.
void RolesPage::fill(QWidget *content, const Json &data)
{
    auto *holder = content->findChild<QWidget *>(u"roleCards"_s);
    if (!holder)
        return;
    QLayout *flow = holder->layout();
    // takeAt hands the layout item to the caller but leaves its widget a child of the holder, so
    // the two are removed separately. deleteLater acts only when the event loop runs; hiding the
    // card first keeps it from showing among the new ones until then.
    while (QLayoutItem *item = flow->takeAt(0)) {
        if (QWidget *card = item->widget()) {
            card->hide();
            card->deleteLater();
        }
        delete item;
    }
    const bool openable = permits(m_services, u"Edit-role"_s);
    for (const Json &card : roles::cards(data))
        flow->addWidget(roleCard(m_services.data(), card, openable, this));
}

// ---------------------------------------------------------------------------

RoleFormPage::RoleFormPage(PanelData &data, std::optional<qint64> id, QWidget *parent)
    : SubPage({.title = id ? u"تعديل وظيفة"_s : u"وظيفة جديدة"_s}, parent), m_gateway(data), m_id(id)
{
    setObjectName(u"roleFormPage"_s);
    // Created before the view because build uses it. It has no layout yet and would be drawn over
    // the page's corner, so it is hidden until build places it and shows it.
    m_state.name = new QLineEdit(this);
    m_state.name->hide();
    const QString path = id ? records::recordPath(u"/admin/roles"_s, *id, u"/edit"_s) : u"/admin/roles/create"_s;
    m_view = new ApiView(data,
                         {.path = path,
                          .build = [this](const Json &data, ApiView &) { return build(data); },
                          // The first answer filled the form; later ones keep what the user did.
                          .update = [this](QWidget *, const Json &data) { m_data = data; }});
    setBody(m_view);
}

QWidget *RoleFormPage::build(const Json &data)
{
    // Kept beyond this call: _toggle reads the dependencies from it, applyPreset the presets and
    // the save button the permissionIds.
    m_data = data;
    // The flag makes seeding happen once, so building again does not overwrite a typed name or
    // changed boxes.
    if (!m_state.seeded) {
        m_state.seeded = true;
        roles::Seed first = roles::seed(data);
        m_state.name->setText(first.name);
        m_state.sentName = std::move(first.sentName);
        m_state.selected = std::move(first.selected);
    }
    auto *scroll = new ScrollBody(16, 860);
    QPointer<RoleFormPage> self(this);

    auto *nameBox = new QWidget;
    auto *nameColumn = new QVBoxLayout(nameBox);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(8);
    nameColumn->addWidget(widgets::plainLabel(u"اسم الوظيفة"_s, ZV::labelMd(), widgets::Wrap::words));
    nameColumn->addWidget(m_state.name);
    m_state.name->show();
    const bool system = roles::isSystem(data);
    // Disabling stops typing only; _save still reads the text and sends the name of a system role.
    m_state.name->setEnabled(!system);
    if (system) {
        nameColumn->addWidget(widgets::plainLabel(u"اسم الوظائف الجاهزة ثابت."_s, ZV::bodySm(), widgets::Wrap::words));
    } else {
        const QList<roles::Preset> presets = roles::presets(data);
        nameColumn->addSpacing(8);
        nameColumn->addWidget(widgets::plainLabel(u"ابدأ من وظيفة جاهزة"_s, ZV::bodySm(), widgets::Wrap::words));
        auto *chips = new QWidget;
        auto *flow = new FlowLayout(chips, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const roles::Preset &preset : presets) {
            QPushButton *chip = buttons::chip(preset.label);
            // A chip is a one-time action, not a state: boxes changed afterwards would make a
            // checked chip untrue.
            chip->setCheckable(false);
            chip->setObjectName(u"presetChip"_s);
            connect(chip, &QPushButton::clicked, this, [this, key = preset.key] { applyPreset(key); });
            m_presets.insert(preset.key, chip);
            flow->addWidget(chip);
        }
        nameColumn->addWidget(chips);
    }
    scroll->add(new ZvCard(nameBox));

    for (const roles::Group &group : roles::groups(data)) {
        auto *section = new QWidget;
        auto *column = new QVBoxLayout(section);
        column->setContentsMargins(0, 8, 0, 0);
        column->setSpacing(4);
        auto *title = widgets::plainLabel(group.label, ZV::titleMd(), widgets::Wrap::words);
        title->setObjectName(u"groupTitle"_s);
        column->addWidget(title);
        if (!group.description.isEmpty())
            column->addWidget(widgets::plainLabel(group.description, ZV::bodySm(), widgets::Wrap::words));
        auto *rows = new QWidget;
        auto *rowsColumn = new QVBoxLayout(rows);
        rowsColumn->setContentsMargins(0, 0, 0, 0);
        rowsColumn->setSpacing(2);
        for (const roles::Permission &permission : group.permissions) {
            auto *line = new QWidget;
            auto *lineColumn = new QVBoxLayout(line);
            lineColumn->setContentsMargins(0, 4, 0, 4);
            lineColumn->setSpacing(0);
            auto *box = new QCheckBox(permission.label);
            box->setObjectName(u"permissionCheck"_s);
            // All the boxes share one object name; this property tells them apart.
            box->setProperty("permissionKey", permission.key);
            ZV::bodyMd().applyTo(box);
            // clicked comes from the user and not from setChecked, so refresh can set the boxes
            // without coming back here.
            connect(box, &QCheckBox::clicked, this, [this, key = permission.key](bool on) { _toggle(key, on); });
            lineColumn->addWidget(box);
            if (!permission.description.isEmpty()) {
                auto *about = widgets::plainLabel(permission.description, ZV::bodySm(), widgets::Wrap::words);
                // Under the box's text, past the indicator.
                about->setContentsMargins(28, 0, 28, 0);
                lineColumn->addWidget(about);
            }
            m_checks.insert(permission.key, box);
            rowsColumn->addWidget(line);
        }
        column->addWidget(new ZvCard(rows, QMargins(12, 8, 12, 8)));
        scroll->add(section);
    }

    auto *footer = new QWidget;
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(8);
    m_error = widgets::plainLabel(QString(), ZV::bodyMd().withColor(ZV::error), widgets::Wrap::words);
    m_error->setObjectName(u"roleError"_s);
    footerColumn->addWidget(m_error);
    m_save = buttons::filled(u"حفظ"_s);
    m_save->setObjectName(u"saveRole"_s);
    m_save->setMinimumWidth(200);
    connect(m_save, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        // Copied at the click, because an answer arriving later replaces m_data. The coroutine
        // tests self again, as the page may be gone before it runs.
        const Json ids = JsonRead::member(self->m_data, "permissionIds");
        guarded::start(self, [self, ids]() -> QCoro::Task<> {
            if (self)
                co_await self->_save(ids);
        });
    });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_save);
    buttonRow->addStretch(1);
    footerColumn->addLayout(buttonRow);
    scroll->add(footer);
    // Must come last: it ticks the seeded boxes, hides the empty error and sets the save button,
    // so all of them have to exist by now.
    refresh();
    return scroll;
}

// The one place where m_state reaches the widgets. It is called after each change of the state, so
// the handlers never set a box or label themselves.
void RoleFormPage::refresh()
{
    for (auto it = m_checks.cbegin(); it != m_checks.cend(); ++it) {
        const QSignalBlocker block(it.value());
        it.value()->setChecked(m_state.selected.contains(it.key()));
    }
    if (m_error) {
        widgets::setPlainText(m_error, m_state.error.value_or(QString()));
        m_error->setVisible(m_state.error.has_value());
    }
    if (m_save)
        m_save->setEnabled(!m_state.saving);
}

void RoleFormPage::_toggle(const QString &key, bool on)
{
    roles::toggle(m_state.selected, key, on, JsonRead::member(m_data, "dependencies"));
    // One click can change other boxes through the dependencies, so all are set again, not just
    // the clicked one.
    refresh();
}

// Looks the preset up in the latest answer by key. If the key is no longer there, the selection
// stays as it was.
void RoleFormPage::applyPreset(const QString &key)
{
    for (const roles::Preset &preset : roles::presets(m_data)) {
        if (preset.key == key) {
            m_state.selected = roles::applyPreset(preset);
            break;
        }
    }
    refresh();
}

// Checks the name, builds the body and then waits for the request. The body is complete before the
// first co_await, so boxes changed while the save runs do not alter what is sent.
QCoro::Task<> RoleFormPage::_save(Json permissionIds)
{
    const QString name = m_state.name->text().trimmed();
    // Only a new role is stopped here for a blank name; an edit goes on to the server.
    if (!m_id && name.isEmpty()) {
        m_state.error = QString::fromUtf16(blankNameMessage);
        refresh();
        co_return;
    }
    m_state.error.reset();
    refresh();
    // An untouched name goes back in the structured form it came in; sending its shown text would
    // put one plain string in place of the whole value. Once the text differs, the trimmed string
    // is sent. The comparison uses the untrimmed field, so even an added space counts as a change.
    const bool nameAsSent = !m_state.sentName.is_null() && m_state.name->text() == JsonRead::shownText(m_state.sentName);
    const Json body = {{"name", nameAsSent ? m_state.sentName : Json(name.toStdString())},
                       {"permission", roles::ids(m_state.selected, permissionIds)}};
    auto saving = form_kit::save(this, m_gateway, {.method = m_id ? u"PUT"_s : u"POST"_s,
                                        .path = m_id ? records::recordPath(u"/admin/roles"_s, *m_id) : u"/admin/roles"_s,
                                        .label = m_id ? u"تعديل وظيفة"_s : u"إضافة وظيفة"_s,
                                        .body = body,
                                        // The role pages say their own word, not the answer's.
                                        .sentTextOnly = true,
                                        .queuedText = QString::fromUtf16(queuedMessage),
                                        .busy = [this](bool busy) {
                                            // Disables the save button while the request runs, so
                                            // a second click cannot send the role twice.
                                            m_state.saving = busy;
                                            refresh();
                                        },
                                        .refused = [this](const ApiException &refused) {
                                            // An error on the name field is preferred as the more
                                            // exact one; for example, a refusal that concerns only
                                            // the permissions falls back to the general message.
                                            m_state.error = refused.fieldError(u"name").value_or(refused.message());
                                            refresh();
                                            return true;
                                        }});
    co_await std::move(saving);
}

// ---------------------------------------------------------------------------

namespace {

QWidget *matrixIcon(bool held)
{
    auto *icon = new QLabel;
    icon->setObjectName(held ? u"matrixHeld"_s : u"matrixNotHeld"_s);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(icons::pixmap(held ? u"check_circle"_s : u"remove"_s, held ? ZV::success : ZV::field, 18,
                                  icon->devicePixelRatioF()));
    return icon;
}

// Each row is a layout of its own, so the columns line up only because all rows use the same
// margins, spacing and stretch. The first cell gets 3 parts and each role 1: with four roles the
// first column has 3 of 7 parts.
QHBoxLayout *matrixRow(QWidget *first, const QList<QWidget *> &cells)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(first, 3);
    for (QWidget *cell : cells)
        row->addWidget(cell, 1);
    return row;
}

// A title and a grid per group of permissions.
QList<QWidget *> matrix(const Json &data)
{
    QList<QWidget *> parts;
    // The head and every permission row walk this same list, which keeps each mark under its own
    // role.
    const QList<Json> roleList = JsonRead::rows(data, "roles");
    for (const roles::Group &group : roles::groups(data)) {
        auto *title = widgets::plainLabel(group.label, ZV::titleMd(), widgets::Wrap::words);
        title->setObjectName(u"groupTitle"_s);
        parts << title;
        auto *grid = new QWidget;
        auto *column = new QVBoxLayout(grid);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        QList<QWidget *> heads;
        for (const Json &role : roleList) {
            auto *head = widgets::plainLabel(labelOrName(role), ZV::labelMd().withColor(ZV::muted), widgets::Wrap::words);
            head->setAlignment(Qt::AlignCenter);
            heads << head;
        }
        // The empty widget holds the place above the permission names; without it the role names
        // would move one column to the left.
        column->addLayout(matrixRow(new QWidget, heads));
        for (const roles::Permission &permission : group.permissions) {
            column->addWidget(new Divider);
            QList<QWidget *> cells;
            for (const Json &role : roleList)
                cells << matrixIcon(roles::holds(role, permission.key));
            column->addLayout(matrixRow(widgets::plainLabel(permission.label, ZV::bodyMd(), widgets::Wrap::words), cells));
        }
        parts << new ZvCard(grid, QMargins(0, 4, 0, 4));
    }
    return parts;
}

} // namespace

// The parts come from the answer alone and the lambda captures nothing, so the comparison is
// read-only and keeps no state of its own.
RolesMatrixPage::RolesMatrixPage(PanelData &data, QWidget *parent)
    : DetailPage(data, {.title = u"مقارنة الوظائف"_s,
                        .path = u"/admin/roles/matrix"_s,
                        .parts = [](const Json &data, DetailPage &) { return matrix(data); }},
                       parent)
{
    setObjectName(u"rolesMatrixPage"_s);
}

} // namespace admin
