#include "screens/admin/subscriptions_pages.h"

#include <stdexcept>

#include <QVBoxLayout>

#include "models/json_read.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/admin/admin_kit.h"
#include "widgets/controls/status_chip.h"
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
        .rowActions = {{.label = u"تفعيل/تعطيل"_s, .icon = u"power_settings_new"_s,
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
