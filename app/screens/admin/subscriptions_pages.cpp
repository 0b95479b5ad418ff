#include "screens/admin/subscriptions_pages.h"

#include <stdexcept>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/admin/admin_kit.h"
#include "screens/analytics/analytics_pages.h"
#include "models/paged.h"
#include "services/query_string.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_panel.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/prompt_dialogs.h"
#include "widgets/tables/auto_table.h"
#include "widgets/forms/file_actions.h"
#include "widgets/forms/form_kit.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace admin {
namespace {

const Json &member(const Json &object, const char *key)
{
    static const Json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

QCoro::Task<> switchState(QWidget *context, Json row, bool companyMode)
{
    const std::optional<qint64> id = kit::integerId(member(row, "id"));
    if (!id) {
        widgets::toast(context, QString::fromUtf16(kit::badIdMessage), AlertKind::error);
        co_return;
    }
    const QString way = companyMode ? u"/admin/subscriptions/enabling"_s : u"/admin/subscriptions/activate"_s;
    co_await form_kit::runAction(context, u"تغيير حالة "_s + subscriptions::displayName(row), u"GET"_s,
                                 kit::recordPath(way, *id));
}

QCoro::Task<> remove(QWidget *context, Json row)
{
    const std::optional<qint64> id = kit::integerId(member(row, "id"));
    if (!id) {
        widgets::toast(context, QString::fromUtf16(kit::badIdMessage), AlertKind::error);
        co_return;
    }
    QPointer<QWidget> page(context);
    const bool confirmed = co_await widgets::confirmDialog(
        context, u"حذف"_s, u"سيُحذف \""_s + subscriptions::displayName(row) + u"\"."_s, u"حذف"_s, {.danger = true});
    // The list may have been closed while the question was open.
    if (!confirmed || !page || !page->isVisible())
        co_return;
    co_await form_kit::runAction(page, u"حذف مشترك"_s, u"DELETE"_s, kit::recordPath(u"/admin/subscriptions"_s, *id));
}

// The subscriber's reports: the hub with the row's id, display name and company link.
QCoro::Task<> openAnalytics(QWidget *context, Json row)
{
    const std::optional<qint64> id = kit::integerId(member(row, "id"));
    if (!id) {
        widgets::toast(context, QString::fromUtf16(kit::badIdMessage), AlertKind::error);
        co_return;
    }
    QWidget *hub = new analytics::AnalyticsHubPage(*id, subscriptions::displayName(row), !member(row, "company_id").is_null());
    co_await resource_list::pushPage(context, hub);
}

} // namespace

namespace subscriptions {

bool companyMode(const Admin &admin) { return admin.companyId.has_value() && !admin.isSuper; }

QString displayName(const Json &row) { return JsonRead::str(row, "name", JsonRead::str(row, "phone")); }

column::StatusLabel typeOf(const Json &row)
{
    if (!member(row, "company_id").is_null())
        return {u"company"_s, u"شركة"_s, Tone::positive};
    if (!member(row, "code_id").is_null())
        return {u"code"_s, u"اشتراك"_s, Tone::neutral};
    return {u"trial"_s, u"تجريبي"_s, Tone::pending};
}

QString lastLogin(const Json &row)
{
    if (member(row, "last_login_at").is_null())
        return u"—"_s;
    return JsonRead::str(row, "last_login_at").section(u' ', 0, 0);
}

bool active(const Json &row, bool companyMode) { return JsonRead::flag(row, companyMode ? "is_enabled" : "is_active"); }

ResourceList::Config listConfig(bool companyMode)
{
    QList<ZvColumn> columns{
        {.label = companyMode ? u"المندوب"_s : u"المشترك"_s,
         .cell = [](const Json &row) -> QWidget * { return widgets::cellText(displayName(row), {.strong = true}); },
         .flex = 2},
        // One share, not two: with seven columns and the row buttons the dates would
        // wrap at the window's narrowest, and a phone number needs no more.
        {.label = u"الهاتف"_s, .flex = 1, .text = [](const Json &row) {
             const QString phone = JsonRead::str(row, "phone");
             return phone.isEmpty() ? u"—"_s : widgets::ltr(phone);
         }},
    };
    if (!companyMode)
        columns.append({.label = u"النوع"_s, .cell = [](const Json &row) -> QWidget * {
                            const column::StatusLabel type = typeOf(row);
                            return new StatusChip(type.label, type.tone);
                        }});
    columns.append({.label = u"عدد الدخول"_s, .numeric = true,
                    .text = [](const Json &row) { return widgets::qty(JsonRead::number(row, "login_counter")); }});
    columns.append({.label = u"آخر دخول"_s, .text = [](const Json &row) { return widgets::ltr(lastLogin(row)); }});
    columns.append({.label = u"الاشتراك ينتهي"_s,
                    .text = [](const Json &row) { return widgets::dateOnly(member(row, "end_date")); }});
    columns.append({.label = u"الحالة"_s, .cell = [companyMode](const Json &row) -> QWidget * {
                        return active(row, companyMode) ? new StatusChip(u"فعّال"_s, Tone::positive)
                                                        : new StatusChip(u"معطّل"_s, Tone::critical);
                    }});
    return {
        .title = companyMode ? u"المناديب"_s : u"المشتركون"_s,
        .path = u"/admin/subscriptions"_s,
        .columns = columns,
        .onCreate = companyMode ? std::function<QCoro::Task<>(QWidget *)>([](QWidget *context) -> QCoro::Task<> {
                                      co_await resource_list::pushPage(context, new RepFormPage);
                                  })
                                : std::function<QCoro::Task<>(QWidget *)>(),
        .createLabel = u"مندوب جديد"_s,
        .onOpen = [](QWidget *context, Json row) -> QCoro::Task<> {
            if (!kit::integerId(member(row, "id"))) {
                widgets::toast(context, QString::fromUtf16(kit::badIdMessage), AlertKind::error);
                co_return;
            }
            co_await resource_list::pushPage(context, new SubscriptionDetailsPage(row));
        },
        .rowActions = {{.label = u"تحليل البيانات"_s, .icon = u"insights"_s, .onTap = openAnalytics,
                        .permission = u"Index-analytics"_s},
                       {.label = u"تفعيل/تعطيل"_s, .icon = u"power_settings_new"_s,
                        .onTap = [companyMode](QWidget *context, Json row) { return switchState(context, row, companyMode); },
                        .permission = u"Edit-subscription"_s, .shownWithout = true},
                       {.label = u"حذف"_s, .icon = u"delete_outline"_s, .onTap = remove, .danger = true,
                        .permission = u"Delete-subscription"_s, .shownWithout = true}},
        .headerActions = {{.label = u"تصدير Excel"_s, .icon = u"download"_s,
                           .onTap = [](QWidget *context) -> QCoro::Task<> {
                               co_await file_actions::downloadAndSave(context, u"/admin/subscriptions/export"_s,
                                                                      {.fileName = u"subscriptions.xlsx"_s});
                           },
                           .permission = u"Index-subscription"_s}},
    };
}

} // namespace subscriptions

// ---------------------------------------------------------------------------

RepFormPage::RepFormPage(std::optional<Json> row, QWidget *parent)
    : FormScreen(row ? u"تعديل مندوب"_s : u"مندوب جديد"_s,
                 [row](QWidget *context, std::function<void()> close) -> QWidget * {
                     QList<FieldSpec> fields{{.key = u"name"_s, .label = u"اسم المندوب"_s, .required = true},
                                             {.key = u"phone"_s, .label = u"رقم الهاتف"_s, .required = true}};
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
                     QPointer<QWidget> page(context);
                     const QString path = row ? u"/admin/subscriptions/"_s
                                                    + query_string::pathSegment(JsonRead::str(*row, "id")) + u"/profile"_s
                                              : u"/admin/subscriptions/reps"_s;
                     const bool creating = !row;
                     return new FormPanel(
                         {.fields = fields,
                          .initial = row ? *row : Json::object(),
                          .onSubmit = [page, path, creating](Json values) -> QCoro::Task<SubmitResult> {
                              if (!page)
                                  throw ApiException(0, QString::fromUtf16(form_kit::unexpectedMessage));
                              PanelData &gateway = AppServices::of(page).data();
                              // Copies in the frame: nothing of the lambda is read after the wait.
                              const QPointer<QWidget> form = page;
                              const bool isCreation = creating;
                              // Where the details go when the form was left meanwhile: they
                              // cannot be shown again, so the panel's window still shows them.
                              QPointer<QWidget> window(page->window());
                              const QString method = creating ? u"POST"_s : u"PUT"_s;
                              const QString label = creating ? u"إضافة مندوب"_s : u"تعديل مندوب"_s;
                              SubmitResult result = co_await gateway.submit(method, path, label, std::move(values));
                              if (isCreation && !result.queued) {
                                  std::optional<QString> details = RepFormPage::createdDetails(result.data);
                                  QWidget *where = form ? form.data() : window.data();
                                  if (details && where) {
                                      const QString shown = *details;
                                      details.reset();
                                      co_await widgets::noticeDialog(where, QString::fromUtf16(RepFormPage::createdTitle),
                                                                     QString::fromUtf16(RepFormPage::createdMessage),
                                                                     shown, u"تم"_s);
                                  }
                                  // The answer holds the password: it goes no further than the notice.
                                  if (result.data.is_object() && result.data.contains("flash")
                                      && result.data["flash"].is_object())
                                      result.data["flash"].erase("rep_created");
                              }
                              co_return result;
                          },
                          .onDone = [close](const SubmitResult &) { close(); }});
                 },
                 parent),
      m_row(std::move(row))
{
    setObjectName(u"repFormPage"_s);
}

std::optional<QString> RepFormPage::createdDetails(const Json &answer)
{
    const Json &flash = member(answer, "flash");
    const Json &created = member(flash, "rep_created");
    if (!created.is_object())
        return std::nullopt;
    return u"الهاتف: "_s + JsonRead::str(created, "phone") + u"\n"_s + u"كلمة المرور: "_s
           + JsonRead::str(created, "password");
}

// ---------------------------------------------------------------------------

namespace {

// The data card's rows: label and the member of "subscription" it shows.
struct InfoField {
    const char16_t *label;
    const char *key;
    bool date;
};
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

QCoro::Task<std::optional<QString>> askPassword(QWidget *context)
{
    widgets::PromptOptions options;
    options.trimmed = false;
    return widgets::textPrompt(context, u"كلمة مرور جديدة للمندوب"_s, u"كلمة المرور (6 أحرف على الأقل)"_s, QString(),
                               options);
}

QString infoValue(const Json &subscription, const InfoField &field)
{
    return field.date ? widgets::dateOnly(member(subscription, field.key)) : JsonRead::str(subscription, field.key);
}

} // namespace

SubscriptionDetailsPage::SubscriptionDetailsPage(Json row, QWidget *parent)
    : SubPage({.title = subscriptions::displayName(row), .subtitle = u"بيانات المشترك"_s}, parent),
      m_row(std::move(row)),
      m_id(JsonRead::str(m_row, "id")),
      m_name(subscriptions::displayName(m_row))
{
    setObjectName(u"subscriptionDetailsPage"_s);
    m_view = new ApiView({.path = u"/admin/subscriptions/"_s + query_string::pathSegment(m_id),
                          .build = [this](const Json &data, ApiView &) { return build(data); },
                          .update = [this](QWidget *, const Json &data) { update(data); }});
    setBody(m_view);
}

void SubscriptionDetailsPage::showEvent(QShowEvent *event)
{
    SubPage::showEvent(event);
    if (m_headed)
        return;
    m_headed = true;
    try {
        const std::optional<Admin> &admin = AppServices::of(this).auth().admin();
        m_companyMode = admin && subscriptions::companyMode(*admin);
    } catch (const std::logic_error &) {
        m_companyMode = false;
    }
    QPointer<SubscriptionDetailsPage> self(this);
    const auto button = [this, self](const QString &label, const QString &name,
                                     QCoro::Task<> (SubscriptionDetailsPage::*action)()) {
        QPushButton *made = buttons::outlined(label);
        made->setObjectName(name);
        connect(made, &QPushButton::clicked, this, [self, action] {
            resource_list::runDetached(self, [self, action]() -> QCoro::Task<> {
                if (self)
                    co_await (self.data()->*action)();
            });
        });
        return made;
    };
    QList<QWidget *> actions;
    if (m_companyMode) {
        QPushButton *edit = buttons::outlined(u"تعديل"_s);
        edit->setObjectName(u"editRepresentative"_s);
        connect(edit, &QPushButton::clicked, this, [self] {
            resource_list::runDetached(self, [self]() -> QCoro::Task<> {
                if (self)
                    co_await resource_list::pushPage(self, new RepFormPage(self->m_row));
            });
        });
        actions << edit;
        actions << button(u"كلمة مرور جديدة"_s, u"resetPassword"_s, &SubscriptionDetailsPage::_resetPassword)
                << button(u"فك ارتباط الجهاز"_s, u"unbindDevice"_s, &SubscriptionDetailsPage::unbindDevice);
    } else if (kit::allowed(this, u"Edit-subscription"_s)) {
        actions << button(u"تعديل الاسم"_s, u"renameSubscription"_s, &SubscriptionDetailsPage::_rename);
    }
    if (kit::allowed(this, u"Index-analytics"_s)) {
        QPushButton *analytics = buttons::outlined(m_companyMode ? u"تحليل البيانات"_s : u"التحليلات"_s);
        analytics->setObjectName(u"openAnalytics"_s);
        connect(analytics, &QPushButton::clicked, this, [self] {
            resource_list::runDetached(self, [self]() -> QCoro::Task<> {
                if (!self)
                    co_return;
                QWidget *context = self.data();
                Json row = self->m_row;
                co_await openAnalytics(context, row);
            });
        });
        actions << analytics;
    }
    setActions(actions);
}

QWidget *SubscriptionDetailsPage::build(const Json &data)
{
    auto *scroll = new ScrollBody(16);
    const Json subscription = JsonRead::obj(data, "subscription");
    QList<QWidget *> rows;
    for (const InfoField &field : infoFields) {
        auto *row = new InfoRow(QString::fromUtf16(field.label), infoValue(subscription, field));
        m_info << row;
        rows << row;
    }
    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    for (QWidget *row : rows)
        column->addWidget(row);
    scroll->add(new ZvCard(card));

    if (kit::allowed(this, u"Edit-subscription"_s)) {
        QPointer<SubscriptionDetailsPage> self(this);
        const QString path = u"/admin/admins/subscription/"_s + query_string::pathSegment(m_id) + u"/add-note"_s;
        auto *form = new FormPanel(
            {.fields = {{.key = u"note"_s, .label = u"ملاحظة داخلية"_s, .type = FieldType::multiline, .fullWidth = true}},
             .initial = Json{{"note", member(subscription, "note")}},
             .onSubmit = [self, path](Json values) -> QCoro::Task<SubmitResult> {
                 if (!self)
                     throw ApiException(0, QString::fromUtf16(form_kit::unexpectedMessage));
                 PanelData &gateway = AppServices::of(self).data();
                 co_return co_await gateway.submit(u"POST"_s, path, u"حفظ ملاحظة"_s, std::move(values));
             },
             .submitLabel = u"حفظ الملاحظة"_s});
        form->setObjectName(u"noteForm"_s);
        auto *noteCard = new ZvCard(form);
        noteCard->setMinimumHeight(190);
        scroll->add(noteCard);
    }

    auto *heading = new QLabel(u"سجل الاشتراك"_s);
    heading->setTextFormat(Qt::PlainText);
    ZV::_t(600, 16, 24).applyTo(heading);
    scroll->add(heading);
    m_history = new AutoTable(Paged::from(member(data, "subscription_history")));
    scroll->add(m_history);
    return scroll;
}

void SubscriptionDetailsPage::update(const Json &data)
{
    const Json subscription = JsonRead::obj(data, "subscription");
    for (qsizetype i = 0; i < m_info.size() && i < qsizetype(std::size(infoFields)); ++i)
        m_info[i]->setValue(infoValue(subscription, infoFields[i]));
    if (m_history)
        m_history->setPaged(Paged::from(member(data, "subscription_history")));
}

QCoro::Task<> SubscriptionDetailsPage::_rename()
{
    QPointer<SubscriptionDetailsPage> self(this);
    const std::optional<QString> name = co_await askName(this, m_name);
    if (!self || !name || name->isEmpty())
        co_return;
    // A local body: GCC 12 cannot keep an initializer list alive across co_await.
    Json body = Json::object();
    body["name"] = name->toStdString();
    co_await form_kit::runAction(self, u"تعديل اسم مشترك"_s, u"PUT"_s,
                                 u"/admin/subscriptions/update-name/"_s + query_string::pathSegment(m_id), body);
}

QCoro::Task<> SubscriptionDetailsPage::_resetPassword()
{
    QPointer<SubscriptionDetailsPage> self(this);
    const std::optional<QString> password = co_await askPassword(this);
    if (!self || !password || password->isEmpty())
        co_return;
    Json body = Json::object();
    body["password"] = password->toStdString();
    co_await form_kit::runAction(self, u"تغيير كلمة مرور مندوب"_s, u"POST"_s,
                                 u"/admin/subscriptions/"_s + query_string::pathSegment(m_id) + u"/reset-password"_s, body);
}

QCoro::Task<> SubscriptionDetailsPage::unbindDevice()
{
    QPointer<SubscriptionDetailsPage> self(this);
    const bool confirmed = co_await widgets::confirmDialog(this, u"فك الارتباط"_s, u"سيتمكن المندوب من الدخول من جهاز آخر."_s,
                                                           u"فك ارتباط الجهاز"_s);
    if (!confirmed || !self || !self->isVisible())
        co_return;
    co_await form_kit::runAction(self, u"فك ارتباط جهاز"_s, u"POST"_s,
                                 u"/admin/subscriptions/"_s + query_string::pathSegment(m_id) + u"/unbind-device"_s);
}

// ---------------------------------------------------------------------------

SubscriptionsPage::SubscriptionsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"subscriptionsPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void SubscriptionsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_list)
        return;
    try {
        const std::optional<Admin> &admin = AppServices::of(this).auth().admin();
        m_companyMode = admin && subscriptions::companyMode(*admin);
    } catch (const std::logic_error &) {
        m_companyMode = false;
    }
    m_list = new ResourceList(subscriptions::listConfig(m_companyMode), this);
    layout()->addWidget(m_list);
}

} // namespace admin
