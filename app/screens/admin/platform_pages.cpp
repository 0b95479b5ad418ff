/*
 * Builds the administrator's notification list and its composer, the settings tabs, the system log
 * and the profile. The functions in platform_pages turn server answers into rows, fields, options
 * and cell texts without touching a widget, and the pages hand them to their views as callbacks.
 * In the views set up here, build makes the table or form from an answer, and update then either
 * swaps the table's rows or leaves the form as it is. The log is a mere ResourceList
 * configuration. Deleting a notification is a coroutine, so it looks at its page again after
 * waiting for the user.
 */
#include "screens/admin/platform_pages.h"

#include <stdexcept>

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/json_member.h"
#include "models/json_read.h"
#include "models/paged.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/record_save.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/open_page.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"
#include "widgets/record_rules.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace admin {
namespace {

// A form in a card at most 860 pixels wide at the start side of a scrolling body.
QWidget *formCard(FormPanel *form)
{
    auto *scroll = new ScrollBody(0, 860);
    scroll->add(new ZvCard(form));
    return scroll;
}

// A section page's column: no margins, and its heading (a title alone) on top.
QVBoxLayout *headedColumn(QWidget *page, const QString &title)
{
    // The heading is added without a stretch factor; callers add their content below it with a
    // factor of 1, so the spare height goes to the content.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageHeader(title, {}, {}, page));
    return layout;
}

} // namespace

namespace platform_pages {

QList<Json> notificationRows(const Json &data)
{
    return Paged::from(JsonRead::member(data, "data")).rows;
}

// Accepts the page of rows either wrapped in a "data" member or as the whole answer. The test is
// for the key alone: a "data" that is null is still the one that gets read.
QList<Json> recipients(const Json &data)
{
    if (data.is_object() && data.contains("data"))
        return Paged::from(data["data"]).rows;
    return Paged::from(data).rows;
}

QString recipientLabel(const Json &row)
{
    const QString phone = JsonRead::shown(row, "phone");
    QString name = JsonRead::shown(row, "name");
    if (name.isEmpty())
        name = phone;
    return name + u" · "_s + phone;
}

QList<Opt> recipientOptions(const Json &data)
{
    QList<Opt> options;
    for (const Json &row : recipients(data)) {
        // The id is what a ticked choice stands for, so a row whose id reads as empty is left out
        // instead of offering a choice that names nobody.
        const QString id = JsonRead::str(row, "id");
        if (!id.isEmpty())
            options.append({id, recipientLabel(row)});
    }
    return options;
}

QList<FieldSpec> notificationFields(bool allSubscriptions, const QList<Opt> &recipients)
{
    QList<FieldSpec> fields{
        {.key = u"title_ar"_s, .label = u"العنوان"_s, .required = true, .fullWidth = true},
        {.key = u"description_ar"_s, .label = u"نص الإشعار"_s, .type = FieldType::multiline, .required = true,
         .fullWidth = true},
        {.key = u"all_subscriptions"_s, .label = u"إرسال لكل المشتركين الفعّالين"_s, .type = FieldType::toggle,
         .fullWidth = true},
    };
    // The recipients field exists only while the switch is off. The set of fields therefore
    // depends on a value inside the form, and whoever changes the switch has to set the fields
    // again, as NotificationFormPage does.
    if (!allSubscriptions)
        fields.append({.key = u"subscriptions"_s, .label = u"المشتركون"_s, .type = FieldType::multi,
                       .options = recipients, .fullWidth = true});
    return fields;
}

// The server decides which settings exist, so the form is made from its rows, in their order. Keys
// double as field names and must be unique.
QList<FieldSpec> settingFields(const Json &data)
{
    QList<FieldSpec> fields;
    QSet<QString> keys;
    for (const Json &row : JsonRead::rows(data, "settings")) {
        const QString key = JsonRead::str(row, "key");
        // The first row with a key wins, and settingValues follows the same rule, so a field's
        // label and value come from the same row. Rows a=1, a=2 give one field a holding 1.
        if (key.isEmpty() || keys.contains(key))
            continue;
        keys.insert(key);
        const QString type = JsonRead::str(row, "type");
        // "textarea" gives a full-width multiline field and "number" a number field; any other
        // type falls back to a plain text field, so an unfamiliar setting can still be edited.
        const bool long_ = type == u"textarea"_s;
        fields.append({.key = key,
                       .label = JsonRead::shown(row, "display", JsonRead::shown(row, "key")),
                       .type = long_ ? FieldType::multiline : type == u"number"_s ? FieldType::number : FieldType::text,
                       .fullWidth = long_});
    }
    return fields;
}

Json settingValues(const Json &data)
{
    Json values = Json::object();
    for (const Json &row : JsonRead::rows(data, "settings")) {
        const std::string key = JsonRead::str(row, "key").toStdString();
        // Checks for the key, not for a value: a first row holding null still blocks a later
        // duplicate, which keeps this in step with settingFields.
        if (!key.empty() && !values.contains(key))
            values[key] = JsonRead::member(row, "value");
    }
    return values;
}

// Works on the text alone, with no date parsing or change of time zone:
// "2026-01-31T10:20:30.000000Z" becomes "2026-01-31 10:20:30".
QString logDate(const Json &row)
{
    QString text = JsonRead::shown(row, "created_at");
    if (const qsizetype t = text.indexOf(u'T'); t >= 0)
        text[t] = u' ';
    // The cut is at the first dot, so the zone letter goes only along with a fraction:
    // "2026-01-31T10:20:30Z" keeps its Z. A text without a dot comes back whole.
    return text.section(u'.', 0, 0);
}

QString logSubject(const Json &row)
{
    const QString type = JsonRead::shown(row, "subject_type");
    // Keeps what follows the last backslash of a qualified class name: "App\Models\Company" with
    // id 7 reads "Company #7". A type without a backslash is kept whole.
    return type.section(u'\\', -1) + u" #"_s + JsonRead::shown(row, "subject_id");
}

QString logCauser(const Json &row)
{
    const QString name = JsonRead::shown(JsonRead::obj(row, "causer"), "name");
    return name.isEmpty() ? u"—"_s : name;
}

} // namespace platform_pages

// ---------------------------------------------------------------------------

namespace {

// The row is taken by value because the coroutine outlives the click that started it; a reference
// could dangle after the first wait. `data` stays a reference and must outlive the task.
QCoro::Task<> removeNotification(QWidget *context, PanelData &data, Json row)
{
    // Comes before the question, so a row without a usable id ends here and the user is not asked
    // to confirm a deletion that has no path.
    const std::optional<RecordId> id = recordIdOrAlert(context, JsonRead::member(row, "id"));
    if (!id)
        co_return;
    // From the first wait on only this guarded pointer may be used: the raw `context` would not
    // show that the page had been destroyed.
    QPointer<QWidget> page(context);
    auto asking =
        widgets::confirmDialog(context, u"حذف"_s, u"سيُحذف لكل المستلمين."_s, u"حذف الإشعار"_s, {.danger = true});
    // A confirmed answer is not enough to go on: a page that is still alive but hidden by now also
    // ends the task, without a request.
    const bool confirmed = co_await std::move(asking);
    // The page may have been closed while the question was open.
    if (!confirmed || !page || !page->isVisible())
        co_return;
    auto removing = form_kit::runAction(page, data, {.label = u"حذف إشعار"_s, .method = u"DELETE"_s,
                                                     .path = records::recordPath(u"/admin/notifications"_s, id->value())});
    co_await std::move(removing);
}

} // namespace

NotificationsPage::NotificationsPage(AppServices &services, QWidget *parent)
    : ViewPage(services.data(), u"الإشعارات"_s, {},
        {.path = u"/admin/notifications"_s,
         .ajax = true,
         .build = [this, &services](const Json &data, ApiView &) -> QWidget * {
             QList<ZvColumn> columns{
                 {.label = u"العنوان"_s,
                  .cell = [](const Json &row) -> QWidget * {
                      return widgets::cellText(JsonTranslated::tr(row), {.strong = true});
                  },
                  .flex = 3},
                 {.label = u"عدد المستلمين"_s, .numeric = true,
                  .text = [](const Json &row) { return text_format::qty(JsonRead::number(row, "total")); }},
                 {.label = u"قرأها"_s, .numeric = true,
                  .text = [](const Json &row) { return text_format::qty(JsonRead::number(row, "readCount")); }},
                 {.label = u"التاريخ"_s, .text = [](const Json &row) { return text_format::dateOnly(JsonRead::member(row, "created_at")); }},
             };
             ZvTable::Spec spec{.columns = columns, .rows = platform_pages::notificationRows(data),
                                .emptyText = u"لم تُرسل إشعارات بعد"_s};
             // One permission covers both the bins here and the send button in headingActions. It
             // is read when the table is built; update replaces rows and does not ask again.
             if (permits(services, u"Create-notification"_s)) {
                 QPointer<QWidget> page(this);
                 QPointer<RowHold> hold(m_rowHold);
                 spec.trailing = [page, hold, &data = services.data()](const Json &row) -> QWidget * {
                     QToolButton *bin = buttons::icon(u"delete_outline"_s, u"حذف"_s, true);
                     bin->setObjectName(u"deleteNotification"_s);
                     // The bin is registered under the key that run() gets on a click. Both must
                     // come from RowHold::keyOf on the same row, or the hold could not match the
                     // action to its button.
                     if (hold)
                         hold->add(RowHold::keyOf(row), bin);
                     // The bin is the connection's context, so the handler goes when the bin does.
                     // It keeps its own copy of the row, while page and hold are guarded because
                     // either may be gone by the time of the click.
                     QObject::connect(bin, &QToolButton::clicked, bin, [page, hold, &data, row] {
                         if (!page || !hold)
                             return;
                         // A coroutine lambda's captures live in the lambda object, not in the
                         // coroutine's frame, so the callable has to stay alive until the task has
                         // ended.
                         hold->run(page, RowHold::keyOf(row), [page, &data, row]() -> QCoro::Task<> {
                             if (page)
                                 co_await removeNotification(page, data, row);
                         });
                     });
                     auto *cell = new QWidget;
                     auto *line = new QHBoxLayout(cell);
                     line->setContentsMargins(0, 0, 0, 0);
                     // The stretch comes first and pushes the bin to the far end of the cell.
                     line->addStretch(1);
                     line->addWidget(bin);
                     return cell;
                 };
             }
             auto *scroll = new ScrollBody(0);
             scroll->add(new ZvTable(std::move(spec)));
             return scroll;
         },
         .update = [](QWidget *content, const Json &data) {
             // The table sits inside the scrolling body, so it is searched for below the content.
             // Keeping the table and replacing its rows leaves its columns and trailing cells'
             // builder untouched.
             if (auto *table = content->findChild<ZvTable *>())
                 table->setRows(platform_pages::notificationRows(data));
         }},
        parent),
      m_services(services)
{
    setObjectName(u"notificationsPage"_s);
    // Has to happen in the body: headingActions reads m_services, which is initialised only after
    // the ViewPage base. The callbacks given to that base capture the constructor's parameter
    // instead.
    header()->setActions(headingActions());
}

ZvTable *NotificationsPage::table() const
{
    return view()->content() ? view()->content()->findChild<ZvTable *>() : nullptr;
}

QList<QWidget *> NotificationsPage::headingActions()
{
    QToolButton *refresh = makeRefreshButton();
    refresh->setObjectName(u"refreshNotifications"_s);
    QList<QWidget *> actions{refresh};
    if (permits(m_services, u"Create-notification"_s))
        actions << opening(buttons::filled(u"إشعار جديد"_s), u"createNotification"_s, icons::icon(u"send"_s, Qt::white),
                           [&data = m_services.data()] { return new NotificationFormPage(data); });
    return actions;
}

// ---------------------------------------------------------------------------

NotificationFormPage::NotificationFormPage(PanelData &data, QWidget *parent)
    : NotificationFormPage(data, std::make_shared<NotificationFormPageState>(), parent)
{
}

// The callbacks go to the base constructor before m_state exists, so the public constructor makes
// the state first and delegates here. The callbacks and the page then share one object, which
// lives as long as any of them holds it.
NotificationFormPage::NotificationFormPage(PanelData &data, std::shared_ptr<NotificationFormPageState> state,
                                           QWidget *parent)
    : ServerForm(
          data,
          {.title = u"إشعار جديد"_s,
           .path = u"/admin/subscriptions"_s,
           .fields = [state](const Json &data) {
               // The answer is kept so that flipping the switch can rebuild the recipient choices
               // without another request. Reading the switch from the state, not from a default,
               // keeps its position when the fields are asked for again.
               state->data = data;
               return platform_pages::notificationFields(state->allSubscriptions, platform_pages::recipientOptions(data));
           },
           .initial = [state](const Json &) { return Json{{"all_subscriptions", state->allSubscriptions}}; },
           .submit = {.method = u"POST"_s, .path = u"/admin/notifications"_s, .label = u"إرسال إشعار"_s},
           .submitLabel = u"إرسال"_s,
           .onChanged = [state](const QString &key, const Json &value, ServerForm &page) {
               // Other fields do not affect which fields are shown, so typing a title must not
               // rebuild the form. The form may also still be null here.
               if (key != u"all_subscriptions"_s || !page.form())
                   return;
               // Anything but a JSON true counts as off, which brings the recipients field back.
               // The type is tested first because get<bool>() throws on a value that is not a
               // boolean.
               state->allSubscriptions = value.is_boolean() && value.get<bool>();
               // The recipients join with nothing ticked: the initial values hold none.
               page.form()->setFields(
                   platform_pages::notificationFields(state->allSubscriptions, platform_pages::recipientOptions(state->data)));
           }},
          parent),
      m_state(std::move(state))
{
    setObjectName(u"notificationFormPage"_s);
}

// ---------------------------------------------------------------------------

SettingsForm::SettingsForm(QString path, PanelData &data, QWidget *parent)
    : QWidget(parent), m_path(std::move(path))
{
    setObjectName(u"settingsForm"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callback's own `data` is the answer and hides the PanelData of the same name, hence the
    // pointer captured as `gateway`. The PanelData must outlive the form, which submits through
    // it.
    ApiView::Config config{.path = m_path,
                          .build = [gateway = &data](const Json &data, ApiView &) -> QWidget * {
                              auto *form = new FormPanel(
                                  {.fields = platform_pages::settingFields(data),
                                   .initial = platform_pages::settingValues(data),
                                   // Both tabs save here, the texts of the application too.
                                   .onSubmit = records::submitTo(*gateway, u"POST"_s, u"/admin/setting"_s, u"حفظ الإعدادات"_s)});
                              return formCard(form);
                          },
                          // The form is made once: what was typed stays across reloads.
                          .update = [](QWidget *, const Json &) {}};
    m_view = new ApiView(data, std::move(config), this);
    layout->addWidget(m_view, 1);
}

// Null until the view has content. The form lies inside the card and scrolling body made by
// formCard, so it is looked up by type; a second FormPanel in there would make the result
// ambiguous.
FormPanel *SettingsForm::form() const
{
    return m_view->content() ? m_view->content()->findChild<FormPanel *>() : nullptr;
}

SettingsPage::SettingsPage(PanelData &data, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"settingsPage"_s);
    QVBoxLayout *layout = headedColumn(this, u"الإعدادات"_s);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    m_tabs->setUsesScrollButtons(true);
    // Labels are never shortened; when the bar is too narrow, the scroll buttons reach the
    // remaining tabs.
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->tabBar()->setExpanding(false);
    // Each tab has its own view, path and form, so the two load separately and what is typed in
    // one does not touch the other.
    m_general = new SettingsForm(u"/admin/setting"_s, data);
    m_appTexts = new SettingsForm(u"/admin/setting/app-settings"_s, data);
    // Both forms were created without a parent; adding them as tabs hands them to the tab widget,
    // which then owns them.
    m_tabs->addTab(m_general, u"إعدادات عامة"_s);
    m_tabs->addTab(m_appTexts, u"نصوص التطبيق"_s);
    // The bar and the forms' cards start where the heading does: the theme
    // insets the bar, each form's scrolling body its card.
    layout->addWidget(m_tabs, 1);
}

// ---------------------------------------------------------------------------

LogsPage::LogsPage(AppServices &services, QWidget *parent)
    : ResourceList(services, config(), parent)
{
    setObjectName(u"logsPage"_s);
}

// Called while the arguments of the base constructor are evaluated, before the page's own members
// exist, so it must not depend on any of them.
ResourceList::Config LogsPage::config()
{
    const auto column = [](const QString &label, int flex, std::function<QString(const Json &)> text) {
        return ZvColumn{.label = label, .flex = flex, .text = std::move(text)};
    };
    // No create or row actions are given, so the page configures a list to read only. The date and
    // subject mix digits, signs and Latin text, which right-to-left layout could reorder, so both
    // pass through text_format::ltr.
    return {
        .title = u"سجل النظام"_s,
        .path = u"/admin/logs"_s,
        .listKey = u"logs"_s,
        .columns = {column(u"التاريخ"_s, 2, [](const Json &row) { return text_format::ltr(platform_pages::logDate(row)); }),
                    column(u"السجل"_s, 1, [](const Json &row) { return JsonRead::shown(row, "log_name"); }),
                    column(u"الإجراء"_s, 1, [](const Json &row) { return JsonRead::shown(row, "description"); }),
                    column(u"العنصر"_s, 2, [](const Json &row) { return text_format::ltr(platform_pages::logSubject(row)); }),
                    column(u"المنفذ"_s, 2, platform_pages::logCauser)},
    };
}

// ---------------------------------------------------------------------------

ProfilePage::ProfilePage(PanelData &data, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"profilePage"_s);
    QVBoxLayout *layout = headedColumn(this, u"ملفي الشخصي"_s);
    m_view = new ApiView(
        data,
        {.path = u"/admin/profile"_s,
         .build = [gateway = &data](const Json &data, ApiView &) -> QWidget * {
             const Json person = JsonRead::obj(data, "admin");
             Json initial = Json::object();
             // The password is left out on purpose of these starting values: its field opens
             // blank, and its label tells the user that blank keeps the current one.
             for (const char *key : {"name", "email", "phone"})
                 initial[key] = form_kit::seed(JsonRead::member(person, key));
             auto *form = new FormPanel(
                 {.fields = {{.key = u"name"_s, .label = u"الاسم"_s, .required = true},
                             {.key = u"email"_s, .label = u"البريد الإلكتروني"_s, .type = FieldType::email,
                              .required = true},
                             {.key = u"phone"_s, .label = u"الهاتف"_s},
                             {.key = u"password"_s, .label = u"كلمة مرور جديدة (اتركها فارغة للإبقاء)"_s,
                              .type = FieldType::password}},
                  .initial = initial,
                  .onSubmit = records::submitTo(*gateway, u"POST"_s, u"/admin/profile"_s, u"تحديث الملف الشخصي"_s)});
             form->setObjectName(u"profileForm"_s);
             return formCard(form);
         },
         // What was typed stays across reloads, the one after a save included.
         .update = [](QWidget *, const Json &) {}},
        this);
    layout->addWidget(m_view, 1);
}

// Null until the first answer has been built, so callers must check it.
FormPanel *ProfilePage::form() const
{
    return m_view->content() ? m_view->content()->findChild<FormPanel *>() : nullptr;
}

} // namespace admin
