/*
 * Builds the administration's subscriber screens: a list whose rows open a details page, the form
 * for a representative, and a gallery of a representative's receipts. One flag, worked out from
 * the signed-in admin, decides whether the screens speak of representatives or of subscribers, and
 * with it the columns, addresses and buttons. Server answers reach the pages through an ApiView,
 * which calls build for the first widgets and update to refresh them. Changes run as coroutines
 * that hold their page by a QPointer and test it after a wait, since the user may leave meanwhile.
 * Receipt photos travel apart from the rows: a slot owned by the gallery page downloads and
 * decodes one photo, and the cards listen to it.
 */
#include "screens/admin/subscriptions_pages.h"

#include <cmath>
#include <stdexcept>

#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/json_member.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/analytics/analytics_area.h"
#include "models/paged.h"
#include "services/api_client.h"
#include "services/query_string.h"
#include "theme/ds/zv.h"
#include "widgets/controls/busy_indicator.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/record_save.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/action_hold.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/open_page.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"
#include "widgets/overlays/prompt_dialogs.h"
#include "widgets/record_rules.h"
#include "widgets/tables/auto_table.h"
#include "widgets/tables/pager.h"
#include "widgets/forms/file_actions.h"
#include "widgets/forms/form_kit.h"
#include "widgets/images/image_decoder.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace admin {
namespace {

// The row is taken by value because the coroutine may still be suspended after the caller's row is
// gone. The request names no wanted state, it just asks for a change on the record.
QCoro::Task<> switchState(QWidget *context, PanelData &data, Json row, bool companyMode)
{
    const std::optional<RecordId> id = recordIdOrAlert(context, JsonRead::member(row, "id"));
    // A row without a usable id ends here, before an address is built from it.
    if (!id)
        co_return;
    // The two modes switch different members of the row, so the address must match the one that
    // active() reads: is_enabled for a company, is_active otherwise.
    const QString way = companyMode ? u"/admin/subscriptions/enabling"_s : u"/admin/subscriptions/activate"_s;
    auto sending = form_kit::runAction(context, data,
                                       {.label = u"تغيير حالة "_s + subscriptions::displayName(row),
                                        .method = u"GET"_s,
                                        .path = records::recordPath(way, id->value())});
    co_await std::move(sending);
}

// Asks first and deletes after a yes. The id is checked before the question, so the user is not
// asked about a row that cannot be deleted.
QCoro::Task<> remove(QWidget *context, PanelData &data, Json row)
{
    const std::optional<RecordId> id = recordIdOrAlert(context, JsonRead::member(row, "id"));
    if (!id)
        co_return;
    // The question can stay open for any length of time, and the raw context pointer would dangle
    // if the list were destroyed meanwhile. After the wait the code goes through this pointer
    // alone.
    QPointer<QWidget> page(context);
    const QString confirmLabel = u"حذف"_s;
    const QString message = u"سيُحذف \""_s + subscriptions::displayName(row) + u"\"."_s;
    const QString title = u"حذف"_s;
    widgets::ConfirmOptions options;
    options.danger = true;
    auto asking = widgets::confirmDialog(context, confirmLabel, message, title, options);
    const bool confirmed = co_await std::move(asking);
    // The list may have been closed while the question was open.
    if (!confirmed || !page || !page->isVisible())
        co_return;
    // Both the id and the row live in the coroutine's frame, so the request concerns the row that
    // was asked about even if the list has changed since.
    auto sending = form_kit::runAction(page, data,
                                       {.label = u"حذف مشترك"_s,
                                        .method = u"DELETE"_s,
                                        .path = records::recordPath(u"/admin/subscriptions"_s, id->value())});
    co_await std::move(sending);
}

// The subscriber's reports over the gateway: the hub with the row's id, display
// name and company link.
QCoro::Task<> openAnalytics(QWidget *context, PanelData &data, Json row)
{
    const std::optional<RecordId> id = recordIdOrAlert(context, JsonRead::member(row, "id"));
    if (!id)
        co_return;
    // The last argument is true when company_id is not null, the same test by which typeOf calls a
    // row a company.
    QWidget *hub = analytics::hubPage(data, id->value(), subscriptions::displayName(row), !JsonRead::member(row, "company_id").is_null());
    co_await resource_list::pushPage(context, hub);
}

} // namespace

namespace subscriptions {

// Being a super admin wins over having a company: companyId 5 with isSuper set gives false, and so
// does an admin with no company at all.
bool companyMode(const Admin &admin) { return admin.companyId.has_value() && !admin.isSuper; }

// The phone is passed as the fallback for the name, so titles and questions can still identify a
// subscriber who has no name.
QString displayName(const Json &row) { return JsonRead::shown(row, "name", JsonRead::shown(row, "phone")); }

// The order of the tests is the rule: a row with both company_id and code_id counts as a company,
// and one with neither is a trial.
column::StatusLabel typeOf(const Json &row)
{
    if (!JsonRead::member(row, "company_id").is_null())
        return {u"company"_s, u"شركة"_s, Tone::positive};
    if (!JsonRead::member(row, "code_id").is_null())
        return {u"code"_s, u"اشتراك"_s, Tone::neutral};
    return {u"trial"_s, u"تجريبي"_s, Tone::pending};
}

// Shortens a time stamp to its date without parsing it: "2024-03-09 14:05:00" becomes
// "2024-03-09". Text without a space comes back whole, and null becomes a dash.
QString lastLogin(const Json &row)
{
    if (JsonRead::member(row, "last_login_at").is_null())
        return u"—"_s;
    return JsonRead::shown(row, "last_login_at").section(u' ', 0, 0);
}

// Reads the flag that switchState changes in the same mode; the two choices have to be kept in
// step.
bool active(const Json &row, bool companyMode) { return JsonRead::flag(row, companyMode ? "is_enabled" : "is_active"); }

// The callbacks built here run long after this function has returned. They keep references to
// services or its gateway, which must outlive the list, while companyMode is copied into them.
ResourceList::Config listConfig(AppServices &services, bool companyMode)
{
    QList<ZvColumn> columns{
        {.label = companyMode ? u"المندوب"_s : u"المشترك"_s,
         .cell = [](const Json &row) -> QWidget * { return widgets::cellText(displayName(row), {.strong = true}); },
         .flex = 2},
        // One share, not two: with seven columns and the row buttons the dates would
        // wrap at the window's narrowest, and a phone number needs no more.
        {.label = u"الهاتف"_s, .flex = 1, .text = [](const Json &row) {
             // An empty phone gets the same dash as a missing login, so the cell does not look
             // unloaded.
             const QString phone = JsonRead::shown(row, "phone");
             return phone.isEmpty() ? u"—"_s : text_format::ltr(phone);
         }},
    };
    // The type column is left out for a company, which gives six columns there and seven for the
    // others.
    if (!companyMode)
        columns.append({.label = u"النوع"_s, .cell = [](const Json &row) -> QWidget * {
                            const column::StatusLabel type = typeOf(row);
                            return new StatusChip(type.label, type.tone);
                        }});
    columns.append({.label = u"عدد الدخول"_s, .numeric = true,
                    .text = [](const Json &row) { return text_format::qty(JsonRead::number(row, "login_counter")); }});
    columns.append({.label = u"آخر دخول"_s, .text = [](const Json &row) { return text_format::ltr(lastLogin(row)); }});
    columns.append({.label = u"الاشتراك ينتهي"_s,
                    .text = [](const Json &row) { return text_format::dateOnly(JsonRead::member(row, "end_date")); }});
    // companyMode is captured by value because the cell is made after the function's own parameter
    // is gone.
    columns.append({.label = u"الحالة"_s, .cell = [companyMode](const Json &row) -> QWidget * {
                        return active(row, companyMode) ? new StatusChip(u"فعّال"_s, Tone::positive)
                                                        : new StatusChip(u"معطّل"_s, Tone::critical);
                    }});
    // Both modes read the same address; the wording, the type column, the status flag and the
    // create action are what differ. Outside company mode onCreate is an empty std::function, so
    // there is nothing to call for a new record.
    return {
        .title = companyMode ? u"المناديب"_s : u"المشتركون"_s,
        .path = u"/admin/subscriptions"_s,
        .columns = columns,
        .onCreate = companyMode ? std::function<QCoro::Task<>(QWidget *)>([&services](QWidget *context) -> QCoro::Task<> {
                                      QWidget *form = new RepFormPage(services.data());
                                      auto pushing = resource_list::pushPage(context, form);
                                      co_await std::move(pushing);
                                  })
                                : std::function<QCoro::Task<>(QWidget *)>(),
        .createLabel = u"مندوب جديد"_s,
        .onOpen = [&services](QWidget *context, Json row) -> QCoro::Task<> {
            // Tested before the page is made, because the details page builds its addresses from
            // the id.
            if (!recordIdOrAlert(context, JsonRead::member(row, "id")))
                co_return;
            QWidget *details = new SubscriptionDetailsPage(services, row);
            auto pushing = resource_list::pushPage(context, details);
            co_await std::move(pushing);
        },
        .rowActions = {{.label = u"تحليل البيانات"_s, .icon = u"insights"_s, .onTap = [&services](QWidget *context, Json row) { return openAnalytics(context, services.data(), row); },
                        .permission = u"Index-analytics"_s},
                       {.label = u"تفعيل/تعطيل"_s, .icon = u"power_settings_new"_s,
                        .onTap = [&data = services.data(), companyMode](QWidget *context, Json row) {
                            // Hands over the mode the list was built with, so the switch acts on
                            // the same flag that the status chip shows.
                            return switchState(context, data, row, companyMode);
                        },
                        .permission = u"Edit-subscription"_s, .shownWithout = true},
                       {.label = u"حذف"_s, .icon = u"delete_outline"_s,
                        .onTap = [&data = services.data()](QWidget *context, Json row) { return remove(context, data, row); },
                        .danger = true,
                        .permission = u"Delete-subscription"_s, .shownWithout = true}},
        .headerActions = {{.label = u"تصدير Excel"_s, .icon = u"download"_s,
                           .onTap = [&services](QWidget *context) -> QCoro::Task<> {
                               // Exports from a fixed address without a query.
                               const QString path = u"/admin/subscriptions/export"_s;
                               file_actions::DownloadOptions options;
                               options.fileName = u"subscriptions.xlsx"_s;
                               const file_actions::FileServices files = file_actions::FileServices::of(services);
                               auto saving = file_actions::downloadAndSave(context, files, path, options);
                               co_await std::move(saving);
                           },
                           .permission = u"Index-subscription"_s}},
    };
}

} // namespace subscriptions

// ---------------------------------------------------------------------------

RepFormPage::RepFormPage(PanelData &data, std::optional<Json> row, QWidget *parent)
    : FormScreen(row ? u"تعديل مندوب"_s : u"مندوب جديد"_s,
                 [row, data = &data](QWidget *context, std::function<void()> close) -> QWidget * {
                     // These two fields are common to both uses of the form. The presence of a row
                     // decides the rest: with one it edits, without one it creates.
                     QList<FieldSpec> fields{{.key = u"name"_s, .label = u"اسم المندوب"_s, .required = true},
                                             {.key = u"phone"_s, .label = u"رقم الهاتف"_s, .required = true}};
                     // Route, vehicle and plate can be filled in when editing and are not
                     // required. The password pair belongs to creation; an existing representative
                     // gets a new password from the details page instead.
                     if (row) {
                         fields << FieldSpec{.key = u"route_name"_s, .label = u"خط السير"_s}
                                << FieldSpec{.key = u"vehicle_number"_s, .label = u"رقم السيارة"_s}
                                << FieldSpec{.key = u"plate_number"_s, .label = u"رقم اللوحة"_s};
                     } else {
                         fields << FieldSpec{.key = u"password"_s, .label = u"كلمة المرور"_s,
                                             .type = FieldType::password, .required = true}
                                << FieldSpec{.key = u"password_confirmation"_s, .label = u"تأكيد كلمة المرور"_s,
                                             .type = FieldType::password, .required = true};
                     }
                     // The submit callback can run or resume after the form has closed, so it
                     // holds the page weakly.
                     QPointer<QWidget> page(context);
                     // For a row with id 12 this gives /admin/subscriptions/12/profile, sent as
                     // PUT. A new representative goes to /admin/subscriptions/reps as POST.
                     const QString path = row ? u"/admin/subscriptions/"_s
                                                    + query_string::pathSegment(JsonRead::str(*row, "id")) + u"/profile"_s
                                              : u"/admin/subscriptions/reps"_s;
                     // Kept as a plain bool so that the submit callback does not have to carry the
                     // whole row.
                     const bool creating = !row;
                     return new FormPanel(
                         {.fields = fields,
                          .initial = row ? *row : Json::object(),
                          .onSubmit = [page, path, creating, data](Json values) -> QCoro::Task<SubmitResult> {
                              // Without a page nothing is sent; the failure leaves as an
                              // ApiException with status 0 instead of a result that could pass for
                              // a save.
                              if (!page)
                                  throw ApiException(0, QString::fromUtf16(form_kit::unexpectedMessage));
                              PanelData &gateway = *data;
                              // Copies in the frame: nothing of the lambda is read after the wait.
                              const QPointer<QWidget> form = page;
                              // The lambda's captures live in the closure, not in the coroutine's
                              // frame. If the panel and its callback are destroyed during the
                              // wait, reading creating afterwards would be invalid, so this copy
                              // is read instead.
                              const bool isCreation = creating;
                              // Where the details go when the form was left meanwhile: they
                              // cannot be shown again, so the panel's window still shows them.
                              QPointer<QWidget> window(page->window());
                              const QString method = creating ? u"POST"_s : u"PUT"_s;
                              const QString label = creating ? u"إضافة مندوب"_s : u"تعديل مندوب"_s;
                              const QString target = path;
                              // values is moved into the call and must not be read below this
                              // line.
                              auto submitting = gateway.submit(method, target, label, std::move(values));
                              SubmitResult result = co_await std::move(submitting);
                              // A queued creation has not been answered yet, so there are no login
                              // details to show.
                              if (isCreation && !result.queued) {
                                  // Must come before the erase below, since it reads the same
                                  // rep_created member.
                                  std::optional<QList<NoticeLine>> details = RepFormPage::createdDetails(result.data);
                                  // Chosen after the wait, when it is known which of the two still
                                  // exists. If both are gone the notice is skipped, but the
                                  // details are still erased from the result.
                                  QWidget *where = form ? form.data() : window.data();
                                  if (details && where) {
                                      QList<NoticeLine> shown = *details;
                                      // shown already holds its own copy, so the optional is
                                      // emptied before the dialog starts its wait.
                                      details.reset();
                                      const QString title = QString::fromUtf16(RepFormPage::createdTitle);
                                      const QString message = QString::fromUtf16(RepFormPage::createdMessage);
                                      const QString button = u"تم"_s;
                                      auto noticing = widgets::noticeDialog(where, title, message, shown, button);
                                      co_await std::move(noticing);
                                  }
                                  // The answer holds the password: it goes no further than the notice.
                                  if (result.data.is_object() && result.data.contains("flash")
                                      && result.data["flash"].is_object())
                                      result.data["flash"].erase("rep_created");
                              }
                              // Reached after the notice has been closed, so onDone closes the
                              // form afterwards and not underneath it.
                              co_return result;
                          },
                          .onDone = [close](const SubmitResult &) { close(); }});
                 },
                 parent),
      m_row(std::move(row))
{
    setObjectName(u"repFormPage"_s);
}

// Looks for flash.rep_created in the answer. Anything but an object there gives nullopt, which the
// submit code takes as nothing to show.
std::optional<QList<NoticeLine>> RepFormPage::createdDetails(const Json &answer)
{
    const Json &flash = JsonRead::member(answer, "flash");
    const Json &created = JsonRead::member(flash, "rep_created");
    if (!created.is_object())
        return std::nullopt;
    return QList<NoticeLine>{{u"الهاتف"_s, JsonRead::shown(created, "phone")},
                             {u"كلمة المرور"_s, JsonRead::shown(created, "password")}};
}

// ---------------------------------------------------------------------------

namespace {

// The data card's rows: label and the member of "subscription" it shows.
struct InfoField {
    // A pointer to a UTF-16 literal, which lives for the whole program; that lets the table be
    // constexpr. It becomes a QString when the row is built.
    const char16_t *label;
    const char *key;
    // True sends the value through dateOnly, false shows it as it came.
    bool date;
};
// The order here is the order on screen, and update() finds the widget of an entry by its index. A
// new entry needs no other change as long as build walks the whole table in order.
constexpr InfoField infoFields[] = {
    {u"الاسم", "name", false},
    {u"الهاتف", "phone", false},
    {u"معرّف الجهاز", "imei", false},
    {u"بداية الاشتراك", "start_date", true},
    {u"نهاية الاشتراك", "end_date", true},
    {u"آخر دخول", "last_login_at", false},
    {u"عدد مرات الدخول", "login_counter", false},
    {u"آخر مزامنة للنسخة", "last_database_sync", false},
    {u"ملاحظة", "note", false},
};

// The two questions of the details page.
QCoro::Task<std::optional<QString>> askName(QWidget *context, const QString &name)
{
    return widgets::textPrompt(context, u"تعديل اسم المشترك"_s, u"الاسم"_s, name);
}

// Starts from an empty text, unlike the name prompt, because the current password is not known
// here.
QCoro::Task<std::optional<QString>> askPassword(QWidget *context)
{
    widgets::PromptOptions options;
    // Spaces at either end may be part of a password, so the text is taken exactly as typed.
    options.trimmed = false;
    return widgets::textPrompt(context, u"كلمة مرور جديدة للمندوب"_s, u"كلمة المرور (6 أحرف على الأقل)"_s, QString(),
                               options);
}

// Shared by build and update, so a refreshed row is formatted the same way as the first one.
QString infoValue(const Json &subscription, const InfoField &field)
{
    return field.date ? text_format::dateOnly(JsonRead::member(subscription, field.key)) : JsonRead::shown(subscription, field.key);
}

} // namespace

// The title is read from row while the base is initialised, before row is moved into m_row. m_id
// and m_name then read m_row, so m_row has to be declared ahead of them in the class.
SubscriptionDetailsPage::SubscriptionDetailsPage(AppServices &services, Json row, QWidget *parent)
    : SubPage({.title = subscriptions::displayName(row), .subtitle = u"بيانات المشترك"_s}, parent),
      m_services(services),
      m_row(std::move(row)),
      m_id(JsonRead::str(m_row, "id")),
      m_name(subscriptions::displayName(m_row))
{
    setObjectName(u"subscriptionDetailsPage"_s);
    // With no admin signed in the page falls back to the subscriber mode.
    const std::optional<Admin> &admin = m_services.auth().admin();
    m_companyMode = admin && subscriptions::companyMode(*admin);
    // Has to follow the line that sets m_companyMode, because the choice of buttons depends on it.
    buildActions();
    // The callbacks capture this, so the view must not outlive the page. The first answer goes to
    // build, and update then writes into the widgets that build left in the members.
    m_view = new ApiView(m_services.data(),
                         {.path = u"/admin/subscriptions/"_s + query_string::pathSegment(m_id),
                          .build = [this](const Json &data, ApiView &) { return build(data); },
                          .update = [this](QWidget *, const Json &data) { update(data); }});
    setBody(m_view);
}

// Fills the page's action bar once, from the mode and the admin's permissions. Data that arrives
// later does not change the buttons.
void SubscriptionDetailsPage::buildActions()
{
    QPointer<SubscriptionDetailsPage> self(this);
    // Each change of the subscriber is held from its question to its answer:
    // a second press asks nothing more and sends nothing. The changes do not
    // touch one another, so each has a hold of its own.
    const auto button = [this, self](const QString &label, const QString &name,
                                     QCoro::Task<> (SubscriptionDetailsPage::*action)(), bool sends = true) {
        // Makes a button for one of the page's coroutine methods, passed as a pointer to member.
        // The object name identifies it independently of its Arabic label.
        QPushButton *made = buttons::outlined(label);
        made->setObjectName(name);
        // Actions that change the subscriber get a hold; the one that merely opens a page,
        // openReceipts, passes false and runs without one.
        if (sends) {
            auto *hold = new ActionHold(made);
            // The hold is created per button, so a rename in progress does not block another
            // action. The callback tests self because it runs at the press, not now.
            hold->bind(made, this, [self, action]() -> QCoro::Task<> {
                if (!self)
                    co_return;
                auto running = (self.data()->*action)();
                co_await std::move(running);
            });
            return made;
        }
        // No hold here, but the coroutine still starts through guarded::start, as a clicked signal
        // has nobody to await it.
        connect(made, &QPushButton::clicked, this, [self, action] {
            guarded::start(self, [self, action]() -> QCoro::Task<> {
                if (self)
                {
                    auto running = (self.data()->*action)();
                    co_await std::move(running);
                }
            });
        });
        return made;
    };
    QList<QWidget *> actions;
    // A company's admin gets four buttons for a representative. Anyone else gets the rename alone,
    // and that with the Edit-subscription permission.
    if (m_companyMode) {
        QPushButton *edit = buttons::outlined(u"تعديل"_s);
        edit->setObjectName(u"editRepresentative"_s);
        // The factory captures the gateway's address and a copy of the row, both taken at the
        // press, so it does not reach back into this page when it makes the form.
        connect(edit, &QPushButton::clicked, this, [self] {
            if (self)
                openPage(self, [data = &self->m_services.data(), row = self->m_row] { return new RepFormPage(*data, row); });
        });
        actions << edit;
        actions << button(u"كلمة مرور جديدة"_s, u"resetPassword"_s, &SubscriptionDetailsPage::_resetPassword)
                << button(u"فك ارتباط الجهاز"_s, u"unbindDevice"_s, &SubscriptionDetailsPage::unbindDevice)
                << button(u"الإيصالات"_s, u"repReceipts"_s, &SubscriptionDetailsPage::openReceipts, false);
    } else if (permits(m_services, u"Edit-subscription"_s)) {
        actions << button(u"تعديل الاسم"_s, u"renameSubscription"_s, &SubscriptionDetailsPage::_rename);
    }
    // Stands outside the choice of mode: both kinds of admin can have this button, under different
    // labels.
    if (permits(m_services, u"Index-analytics"_s)) {
        QPushButton *analytics = buttons::outlined(m_companyMode ? u"تحليل البيانات"_s : u"التحليلات"_s);
        analytics->setObjectName(u"openAnalytics"_s);
        connect(analytics, &QPushButton::clicked, this, [self] {
            guarded::start(self, [self]() -> QCoro::Task<> {
                if (!self)
                    co_return;
                QWidget *context = self.data();
                Json row = self->m_row;
                auto opening = openAnalytics(context, self->m_services.data(), row);
                co_await std::move(opening);
            });
        });
        actions << analytics;
    }
    setActions(actions);
}

// Creates the page's content from the first answer: the data card, the note form if permitted, and
// the history table. The info rows and the table are kept in members for update.
QWidget *SubscriptionDetailsPage::build(const Json &data)
{
    auto *scroll = new ScrollBody(16);
    const Json subscription = JsonRead::obj(data, "subscription");
    QList<QWidget *> rows;
    for (const InfoField &field : infoFields) {
        auto *row = new InfoRow(QString::fromUtf16(field.label), infoValue(subscription, field));
        // Appended in the order of infoFields, which update depends on when it pairs the two by
        // index.
        m_info << row;
        rows << row;
    }
    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    for (QWidget *row : rows)
        column->addWidget(row);
    scroll->add(new ZvCard(card));

    // Without the permission the note can still be read, as the last row of the data card.
    if (permits(m_services, u"Edit-subscription"_s)) {
        const QString path = u"/admin/admins/subscription/"_s + query_string::pathSegment(m_id) + u"/add-note"_s;
        // Seeded once from this answer. update leaves the form alone, so a refresh does not
        // overwrite a note being typed, while the note's row in the card above does follow the
        // server.
        auto *form = new FormPanel(
            {.fields = {{.key = u"note"_s, .label = u"ملاحظة داخلية"_s, .type = FieldType::multiline, .fullWidth = true}},
             .initial = Json{{"note", JsonRead::member(subscription, "note")}},
             .onSubmit = records::submitTo(m_services.data(), u"POST"_s, path, u"حفظ ملاحظة"_s),
             .submitLabel = u"حفظ الملاحظة"_s});
        form->setObjectName(u"noteForm"_s);
        auto *noteCard = new ZvCard(form);
        noteCard->setMinimumHeight(190);
        scroll->add(noteCard);
    }

    auto *heading = new QLabel(u"سجل الاشتراك"_s);
    heading->setTextFormat(Qt::PlainText);
    ZV::titleLg().applyTo(heading);
    scroll->add(heading);
    // Kept in a member so that a refresh can replace its rows instead of making a new table.
    m_history = new AutoTable(Paged::from(JsonRead::member(data, "subscription_history")));
    scroll->add(m_history);
    return scroll;
}

// Writes a later answer into the existing widgets, so the page keeps its scroll body and the note
// form.
void SubscriptionDetailsPage::update(const Json &data)
{
    const Json subscription = JsonRead::obj(data, "subscription");
    // Bounded by both lengths: before build has run m_info is empty and the loop does nothing, and
    // it cannot run past the table either.
    for (qsizetype i = 0; i < m_info.size() && i < qsizetype(std::size(infoFields)); ++i)
        m_info[i]->setValue(infoValue(subscription, infoFields[i]));
    if (m_history)
        m_history->setPaged(Paged::from(JsonRead::member(data, "subscription_history")));
}

// Asks for the new name, then sends it. The current name is offered to the prompt as the text to
// start from.
QCoro::Task<> SubscriptionDetailsPage::_rename()
{
    QPointer<SubscriptionDetailsPage> self(this);
    auto asking = askName(this, m_name);
    const std::optional<QString> name = co_await std::move(asking);
    // self is tested first because the code below reads members. A dismissed prompt and an empty
    // name both end without a request.
    if (!self || !name || name->isEmpty())
        co_return;
    Json body = Json::object();
    body["name"] = name->toStdString();
    auto sending = form_kit::runAction(
        self, m_services.data(),
        {.label = u"تعديل اسم مشترك"_s,
         .method = u"PUT"_s,
         .path = u"/admin/subscriptions/update-name/"_s + query_string::pathSegment(m_id),
         .body = std::move(body)});
    co_await std::move(sending);
}

// Same course as the rename, with the difference that the password comes back untrimmed: one made
// of spaces is not empty and would be sent.
QCoro::Task<> SubscriptionDetailsPage::_resetPassword()
{
    QPointer<SubscriptionDetailsPage> self(this);
    auto asking = askPassword(this);
    const std::optional<QString> password = co_await std::move(asking);
    if (!self || !password || password->isEmpty())
        co_return;
    Json body = Json::object();
    // toStdString gives UTF-8, the encoding JSON text needs.
    body["password"] = password->toStdString();
    auto sending = form_kit::runAction(
        self, m_services.data(),
        {.label = u"تغيير كلمة مرور مندوب"_s,
         .path = u"/admin/subscriptions/"_s + query_string::pathSegment(m_id) + u"/reset-password"_s,
         .body = std::move(body)});
    co_await std::move(sending);
}

// The gallery takes a numeric id, so it is read from the row again; m_id holds the same member as
// text for the addresses.
QCoro::Task<> SubscriptionDetailsPage::openReceipts()
{
    const std::optional<RecordId> id = recordIdOrAlert(this, JsonRead::member(m_row, "id"));
    if (!id)
        co_return;
    QWidget *gallery = new RepReceiptsPage(m_services.data(), id->value(), m_name);
    auto pushing = resource_list::pushPage(this, gallery);
    co_await std::move(pushing);
}

// Frees the representative's login from the present device, as the question says. The request
// carries no body, the address alone names the record.
QCoro::Task<> SubscriptionDetailsPage::unbindDevice()
{
    QPointer<SubscriptionDetailsPage> self(this);
    const QString confirmLabel = u"فك الارتباط"_s;
    const QString message = u"سيتمكن المندوب من الدخول من جهاز آخر."_s;
    const QString title = u"فك ارتباط الجهاز"_s;
    // Default options: unlike a deletion, this question is not marked as dangerous.
    const widgets::ConfirmOptions options;
    auto asking = widgets::confirmDialog(this, confirmLabel, message, title, options);
    const bool confirmed = co_await std::move(asking);
    // A page that still exists but is no longer visible counts as left, so a late yes sends
    // nothing.
    if (!confirmed || !self || !self->isVisible())
        co_return;
    auto sending = form_kit::runAction(
        self, m_services.data(),
        {.label = u"فك ارتباط جهاز"_s,
         .path = u"/admin/subscriptions/"_s + query_string::pathSegment(m_id) + u"/unbind-device"_s});
    co_await std::move(sending);
}

// ---------------------------------------------------------------------------

SubscriptionsPage::SubscriptionsPage(AppServices &services, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"subscriptionsPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const std::optional<Admin> &admin = services.auth().admin();
    // Decided once, when the page is made. A different admin signing in later needs a new page,
    // since the columns and actions are built from this value.
    m_companyMode = admin && subscriptions::companyMode(*admin);
    m_list = new ResourceList(services, subscriptions::listConfig(services, m_companyMode), this);
    layout->addWidget(m_list);
}

// ---------------------------------------------------------------------------

namespace receipts {

// Anything other than the exact text "income", a missing type included, is treated as an expense.
bool isIncome(const Json &receipt) { return JsonRead::str(receipt, "type") == u"income"_s; }

// The category names the receipt; without one, the heading falls back to the plain word for income
// or expense.
QString heading(const Json &receipt)
{
    const QString category = JsonRead::shown(receipt, "category");
    if (!category.isEmpty())
        return category;
    return isIncome(receipt) ? u"دخل"_s : u"مصروف"_s;
}

// Gives the amount with its sign, or nullopt for a null amount, in which case the card leaves the
// line out. An expense of -150 becomes 150 and is shown with one minus; an income of 150 gets a
// plus.
std::optional<QString> amount(const Json &receipt)
{
    const Json &value = JsonRead::member(receipt, "amount");
    if (value.is_null())
        return std::nullopt;
    const Json number = JsonRead::numberOf(value);
    // fabs works on doubles, so a whole amount is turned back into an integer below before it is
    // formatted, while 12.5 stays a fraction.
    const double magnitude = std::fabs(number.get<double>());
    // The sign is the type's: an expense sent as a negative amount is not "--".
    const Json shown = number.is_number_integer() ? Json(qint64(magnitude)) : Json(magnitude);
    return (isIncome(receipt) ? u"+"_s : u"-"_s) + text_format::money(shown);
}

// The day of the transaction is preferred; a null one gives way to the day the record was created.
QString date(const Json &receipt)
{
    const Json &transaction = JsonRead::member(receipt, "transaction_date");
    return text_format::dateOnly(transaction.is_null() ? JsonRead::member(receipt, "created_at") : transaction);
}

// Bounds for decoding a photo of the given logical area. The scale turns it into device pixels:
// 100 by 50 at scale 2 asks for a cover of 200 by 100.
image_decoder::Limits coverLimits(QSize area, qreal scale)
{
    image_decoder::Limits limits;
    // Limits the encoded file; maxPixels below limits the decoded picture, since a small file can
    // unpack to a very large one.
    limits.maxBytes = maxImageBytes;
    // What Qt's reader would refuse to allocate, as 32-bit pixels.
    limits.maxPixels = qint64(QImageReader::allocationLimit()) * 1024 * 1024 / 4;
    // Rounded exactly as in cropCover; if the two differed, a decoded image could miss the target
    // by a pixel and be scaled again.
    limits.cover = QSize(qRound(area.width() * scale), qRound(area.height() * scale));
    return limits;
}

// Scales an image until it covers the area, then cuts the middle out. With a target of 200 by 200,
// an 800 by 400 image becomes 400 by 200, and the cut starts at x = (400 - 200) / 2 = 100, y = 0.
std::optional<QImage> cropCover(QImage image, QSize area, qreal scale)
{
    const QSize target(qRound(area.width() * scale), qRound(area.height() * scale));
    // A null image is how a failed decoding arrives here, and an empty target leaves nothing to
    // cut. Both end as no picture.
    if (image.isNull() || target.isEmpty())
        return std::nullopt;
    const QSize covering = image.size().scaled(target, Qt::KeepAspectRatioByExpanding);
    // An image that already has the covering size skips the smooth scaling, which would cost time
    // and sharpness for nothing.
    if (covering != image.size())
        image = image.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect middle(QPoint((image.width() - target.width()) / 2, (image.height() - target.height()) / 2), target);
    QImage cropped = image.copy(middle);
    // Set last, after the work in raw pixels. It makes the image report its logical size, which
    // ImageArea uses when painting.
    cropped.setDevicePixelRatio(scale);
    return cropped;
}

// The blocking form of what downloadInto does in two steps around a background decoding. It
// returns when the picture is done.
std::optional<QImage> decodeCover(const QByteArray &bytes, QSize area, qreal scale)
{
    // Checked before decoding, so no work is spent on an area that could show nothing.
    if (area.isEmpty())
        return std::nullopt;
    return cropCover(image_decoder::decode(bytes, coverLimits(area, scale)), area, scale);
}

} // namespace receipts

namespace {

// Fetches one photo and reports to its slot. slot and path are values in the frame because nobody
// waits for this coroutine; online is a reference and has to outlive the download.
QCoro::Task<> downloadInto(QPointer<ReceiptImageSlot> slot, OnlineCalls &online, QString path)
{
    // Stays empty unless every step succeeds, and an empty value is what finish takes as a
    // failure.
    std::optional<QImage> decoded;
    try {
        const Query none;
        auto downloading = online.download(path, none);
        const DownloadedFile file = co_await std::move(downloading);
        // The page went away during the download, so the decoding is not started.
        if (!slot)
            co_return;
        const QSize area(receipts::cardWidth, receipts::imageHeight);
        // Decodes at twice the logical size whatever the screen, so the photo stays sharp on a
        // display with a ratio of up to 2.
        const qreal scale = 2;
        const image_decoder::Limits limits = receipts::coverLimits(area, scale);
        // Runs in the background to keep the interface responsive. file stays in the coroutine's
        // frame, so its bytes outlive the wait.
        auto decoding = image_decoder::decodeInBackground(file.bytes, limits);
        QImage image = co_await std::move(decoding);
        decoded = receipts::cropCover(std::move(image), area, scale);
    } catch (...) {
        // Every exception ends as a failed photo. One that escaped would have no awaiting caller,
        // and the slot would stay loading for good.
        decoded.reset();
    }
    // Tested again, because the slot may also have been destroyed during the decoding.
    if (slot)
        slot->finish(std::move(decoded));
}

} // namespace

// Ends the loading, with a picture or as failed. The state and the image are both in place before
// changed is emitted, so listeners can read them at once.
void ReceiptImageSlot::finish(std::optional<QImage> image)
{
    // The first outcome stands; a second call changes nothing and emits nothing.
    if (m_state != State::loading)
        return;
    m_state = image ? State::ready : State::failed;
    if (image)
        m_image = std::move(*image);
    emit changed();
}

// Returns at once with a slot that fills itself later. Callers read its state first and then
// follow changed. The owner is handed to the slot as its parent.
ReceiptImageSlot *ReceiptImageSlot::fetch(OnlineCalls &online, const QString &path, QObject *owner)
{
    auto *slot = new ReceiptImageSlot(owner);
    // Not awaited: every failure ends inside as a failed slot.
    downloadInto(QPointer<ReceiptImageSlot>(slot), online, path);
    return slot;
}

// The image area: the photo drawn to cover it, over a light fill.
class ReceiptCard::ImageArea : public QWidget {
public:
    explicit ImageArea(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedHeight(receipts::imageHeight);
    }

    // A null image removes the photo and leaves the fill, which is how the loading and failed
    // states are painted.
    void setImage(const QImage &image)
    {
        m_image = image;
        update();
    }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
        // Inside the card's border, rounded like its top corners.
        QPainterPath shape;
        // The shape reaches past the lower edge by the full radius, so its lower curves fall
        // outside the widget and the bottom stays square. With a radius of 12 it ends 12 pixels
        // below, and its 11 pixel curves begin 1 pixel below the edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, ZvCard::radius), ZvCard::radius - 1, ZvCard::radius - 1);
        painter.setClipPath(shape);
        // Painted before the test for an image, as it is also the background of the progress and
        // failure signs.
        painter.fillRect(rect(), ZV::page);
        if (m_image.isNull())
            return;
        // Centre crop of what was decoded for the full card width.
        const QSizeF logical = m_image.deviceIndependentSize();
        // The photo may be larger than the area on one side; the offsets then turn negative. A 300
        // by 160 photo in a 280 by 160 area starts at x = -10, and the clip hides the overhang.
        const QSizeF shown = logical.scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// The texts are fixed when the card is made; the photo alone changes afterwards. The slot is
// borrowed from the page and may be null for a receipt without a usable id.
ReceiptCard::ReceiptCard(const Json &receipt, ReceiptImageSlot *image, QWidget *parent)
    : QWidget(parent)
    , m_slot(image)
{
    setObjectName(u"receiptCard"_s);
    setFixedWidth(receipts::cardWidth);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_imageArea = new ImageArea;
    // The progress sign and the failure text lie over the photo area. The stretches above and
    // below centre whichever of them is visible.
    auto *overlay = new QVBoxLayout(m_imageArea);
    overlay->setContentsMargins(8, 8, 8, 8);
    m_progress = new BusyIndicator(28);
    m_failed = new ElidedLabel(QString::fromUtf16(receipts::failedImageText), ZV::bodySm(), 2);
    m_failed->setAlignment(Qt::AlignHCenter);
    overlay->addStretch(1);
    overlay->addWidget(m_progress, 0, Qt::AlignCenter);
    overlay->addWidget(m_failed);
    overlay->addStretch(1);
    column->addWidget(m_imageArea);

    auto *texts = new QWidget;
    auto *lines = new QVBoxLayout(texts);
    lines->setContentsMargins(12, 10, 12, 12);
    lines->setSpacing(4);
    m_heading = new ElidedLabel(receipts::heading(receipt), ZV::titleMd(), 2);
    lines->addWidget(m_heading);
    // Without an amount neither the label nor its line is created.
    if (const auto amount = receipts::amount(receipt)) {
        m_amount = new ElidedLabel(text_format::ltr(*amount),
                                   ZV::titleMd().withColor(receipts::isIncome(receipt) ? ZV::success : ZV::error), 1);
        lines->addWidget(m_amount);
    }
    const QString description = JsonRead::shown(receipt, "description");
    if (!description.isEmpty()) {
        m_description = new ElidedLabel(description, ZV::bodySm(), 3);
        lines->addWidget(m_description);
    }
    m_date = new ElidedLabel(receipts::date(receipt), ZV::bodySm(), 1);
    lines->addWidget(m_date);
    column->addWidget(texts);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // No margins, so the photo reaches the card's edge, where ImageArea's clip leaves one pixel
    // for the border.
    layout->addWidget(new ZvCard(content, QMargins(0, 0, 0, 0)));

    // Brings the three parts in line with the slot's state, so that at most one of progress,
    // failure and photo is shown. The name hides QWidget::show in this constructor: show() below
    // calls this lambda.
    const auto show = [this] {
        const ReceiptImageSlot::State state = imageState();
        m_progress->setVisible(state == ReceiptImageSlot::State::loading);
        m_failed->setVisible(state == ReceiptImageSlot::State::failed);
        m_imageArea->setImage(state == ReceiptImageSlot::State::ready ? m_slot->image() : QImage());
    };
    // The card is the connection's context, so the connection ends with the card. That matters
    // because the slot belongs to the page and outlives the cards of a replaced answer.
    if (m_slot)
        connect(m_slot, &ReceiptImageSlot::changed, this, show);
    // Needed even with the connection: a slot kept from an earlier showing may be finished already
    // and will not emit changed again.
    show();
}

QWidget *ReceiptCard::imageArea() const { return m_imageArea; }

// No slot means there is nothing to wait for, so the card shows a failure and not an endless
// progress sign.
ReceiptImageSlot::State ReceiptCard::imageState() const
{
    return m_slot ? m_slot->state() : ReceiptImageSlot::State::failed;
}

// The label holds its text from the start, even while hidden, so the state decides whether it
// counts.
QString ReceiptCard::imageText() const
{
    return imageState() == ReceiptImageSlot::State::failed ? m_failed->text() : QString();
}

// name is used for the title before it is moved, as the base is initialised first. m_id has to be
// set before path() is called below.
RepReceiptsPage::RepReceiptsPage(PanelData &data, qint64 id, QString name, QWidget *parent)
    : SubPage({.title = u"إيصالات "_s + name}, parent)
    , m_online(data.online())
    , m_id(id)
    , m_name(std::move(name))
{
    setObjectName(u"repReceiptsPage"_s);
    m_view = new ApiView(data,
                         {.path = path(),
                          .build = [this](const Json &data, ApiView &) { return build(data); },
                          .update = [this](QWidget *, const Json &data) { update(data); }});
    setBody(m_view);
}

QString RepReceiptsPage::path() const
{
    return records::recordPath(u"/admin/subscriptions"_s, m_id, u"/rep-receipts"_s);
}

// Asks for another page through the view's query; the answer comes back to update. Page 1 is sent
// without a parameter, so goTo(0) and goTo(1) make the same request, while goTo(3) adds page=3.
void RepReceiptsPage::goTo(int page)
{
    m_state.page = std::max(1, page);
    Query query;
    if (m_state.page > 1)
        query.append({u"page"_s, QString::number(m_state.page)});
    m_view->setQuery(query);
}

// Gives the slot of a receipt's photo and starts the download on first use. A receipt shown again
// after a refresh or on returning to its page gets the same slot.
ReceiptImageSlot *RepReceiptsPage::_image(const Json &receipt)
{
    const std::optional<RecordId> id = RecordId::fromJson(JsonRead::member(receipt, "id"));
    // With no id there is no address to fetch from; the card takes the null as a failed photo.
    if (!id)
        return nullptr;
    const auto found = m_state.images.constFind(id->value());
    if (found != m_state.images.cend())
        return found->data();
    // For receipt 7 the address is /admin/rep-receipts/7/image. The page is the owner, so the
    // slots survive when the cards are cleared.
    ReceiptImageSlot *slot =
        ReceiptImageSlot::fetch(m_online, records::recordPath(u"/admin/rep-receipts"_s, id->value(), u"/image"_s), this);
    // Stored while still loading, so a redraw in the meantime does not start a second download. A
    // slot that fails stays here as well.
    m_state.images.insert(id->value(), slot);
    return slot;
}

// Looks at direct children alone, which is where update puts the cards. Before the first answer
// there is no gallery and the list is empty.
QList<ReceiptCard *> RepReceiptsPage::cards() const
{
    return m_gallery ? m_gallery->findChildren<ReceiptCard *>(Qt::FindDirectChildrenOnly) : QList<ReceiptCard *>();
}

QWidget *RepReceiptsPage::build(const Json &data)
{
    // Must exist before update is called, which clears and fills it.
    m_body = new ScrollBody(16);
    update(data);
    return m_body;
}

// Replaces the whole content for each answer, unlike the details page, because the receipts differ
// from page to page. The photos are not lost, as their slots live in m_state.
void RepReceiptsPage::update(const Json &data)
{
    const Paged receipts = Paged::from(JsonRead::member(data, "receipts"));
    // The previous cards, pager and empty notice go with this, so the members that pointed to them
    // are set anew below.
    m_body->clear();
    m_empty = nullptr;
    if (receipts.rows.isEmpty()) {
        // The local receipts does not get in the way of the namespace here: a name before :: is
        // looked up among namespaces and types, not variables.
        auto *text = new ElidedLabel(QString::fromUtf16(receipts::emptyText), ZV::bodyMd(), 2);
        m_empty = new ZvCard(text);
        m_body->add(m_empty);
    }
    // Made even without receipts, so that cards() then finds an empty gallery and not that of an
    // earlier answer.
    m_gallery = new QWidget;
    auto *flow = new FlowLayout(m_gallery, 16, 16);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const Json &receipt : receipts.rows)
        flow->addWidget(new ReceiptCard(receipt, _image(receipt), m_gallery));
    m_body->add(m_gallery);
    // Made from the page numbers of this answer. A press goes through goTo to a new query, and its
    // answer brings a new pager.
    m_pager = new Pager(receipts.currentPage, receipts.lastPage, [this](int page) { goTo(page); });
    m_body->add(m_pager);
}

} // namespace admin
