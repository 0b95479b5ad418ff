/*
 * Describes the subscription packages to two generic widgets: ResourceList takes columns, paths,
 * permission names and row actions from packagesList, and ServerForm takes fields, starting values
 * and a save target from the form page's constructor. One form serves both ways in: the create
 * button opens it without an id, a row's edit action with one. The list's callbacks hold the
 * services by reference and run long after packagesList has returned, so the services must outlive
 * the list.
 */
#include "screens/admin/package_pages.h"

#include "models/json_member.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/admin/company_pages.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/record_save.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/record_actions.h"

using namespace Qt::StringLiterals;

namespace admin {
namespace package {
namespace {

} // namespace

// The test is for null, not for zero: a discounted price of 0 is still written as money, and null
// becomes the dash.
QString discountCell(const Json &row)
{
    const Json &value = JsonRead::at(row, u"discounted_price"_s);
    return value.is_null() ? u"—"_s : text_format::money(value);
}

QString durationCell(const Json &row)
{
    return JsonRead::shown(row, "duration_months") + u" شهر"_s;
}

QString stateLabel(const Json &row)
{
    return JsonRead::flag(row, "is_active") ? u"مفعّلة"_s : u"معطّلة"_s;
}

// Reads the same flag as stateLabel, so the chip's colour and text agree; a change to one belongs
// in the other too.
Tone stateTone(const Json &row)
{
    return JsonRead::flag(row, "is_active") ? Tone::positive : Tone::critical;
}

// Apart from image, these keys are the ones formInitial fills, so renaming a key here without
// renaming it there leaves that field without its stored value.
QList<FieldSpec> formFields()
{
    return {
        {.key = u"title_ar"_s, .label = u"الاسم بالعربية"_s, .required = true},
        {.key = u"title_en"_s, .label = u"الاسم بالإنجليزية"_s, .required = true},
        {.key = u"description_ar"_s, .label = u"الوصف بالعربية"_s},
        {.key = u"description_en"_s, .label = u"الوصف بالإنجليزية"_s},
        {.key = u"price"_s, .label = u"السعر"_s, .type = FieldType::number, .required = true},
        {.key = u"discounted_price"_s, .label = u"السعر بعد الخصم"_s, .type = FieldType::number, .required = true},
        {.key = u"no_of_subscriptions"_s, .label = u"عدد المناديب"_s, .type = FieldType::number, .required = true},
        {.key = u"duration_months"_s, .label = u"المدة بالشهور (حتى 12)"_s, .type = FieldType::number, .required = true},
        {.key = u"is_active"_s, .label = u"الباقة مفعّلة"_s, .type = FieldType::toggle},
        {.key = u"is_special"_s, .label = u"باقة مميزة"_s, .type = FieldType::toggle},
        {.key = u"image"_s, .label = u"صورة الباقة"_s, .type = FieldType::file},
    };
}

Json formInitial(const Json &package)
{
    Json initial = Json::object();
    // The package nests its translations while the form's keys are flat: {"title": {"ar": "أ",
    // "en": "A"}} becomes title_ar "أ" and title_en "A".
    for (const char *key : {"title", "description"}) {
        const Json &texts = JsonRead::at(package, QString::fromLatin1(key));
        // A value that is not a text shows as one and goes back as it came.
        initial[std::string(key) + "_ar"] = form_kit::seed(JsonRead::member(texts, "ar"));
        initial[std::string(key) + "_en"] = form_kit::seed(JsonRead::member(texts, "en"));
    }
    for (const char *key : {"price", "discounted_price", "no_of_subscriptions", "duration_months"}) {
        const Json &value = JsonRead::at(package, QString::fromLatin1(key));
        // A null number gets no key at all, so its field has no starting value rather than a
        // seeded null.
        if (!value.is_null())
            initial[key] = form_kit::seed(value);
    }
    // A new package is recognised by its shape: anything but an object, or an object without
    // members. So {} starts switched on, while {"is_active": false} stays off; is_special has no
    // such default.
    const bool fresh = !package.is_object() || package.empty();
    initial["is_active"] = fresh || JsonRead::flag(package, "is_active");
    initial["is_special"] = JsonRead::flag(package, "is_special");
    return initial;
}

ResourceList::Config packagesList(AppServices &services)
{
    const ZvColumn name = column::strong(u"الباقة"_s, 3, [](const Json &row) { return JsonTranslated::tr(row); });
    const ZvColumn state = column::computedChip(u"الحالة"_s, [](const Json &row) {
        return column::StatusLabel{.label = stateLabel(row), .tone = stateTone(row)};
    });
    return {
        .title = u"الباقات"_s,
        .path = u"/admin/packages"_s,
        .listKey = u"packages"_s,
        .columns = {name,
                    column::computed(u"السعر"_s, 1, [](const Json &row) { return text_format::money(JsonRead::at(row, u"price"_s)); }, true),
                    column::computed(u"بعد الخصم"_s, 1, discountCell, true),
                    column::computed(
                        u"المناديب"_s, 1,
                        [](const Json &row) { return text_format::qty(JsonRead::number(row, "no_of_subscriptions")); }, true),
                    column::computed(u"المدة"_s, 1, durationCell), state},
        .onCreate = [&services](QWidget *page) -> QCoro::Task<> {
            auto *form = new PackageFormPage(services);
            co_await resource_list::pushPage(page, form);
        },
        .createLabel = u"باقة جديدة"_s,
        .createPermission = u"Create-package"_s,
        .rowActions = records::recordActions(services, {
            .collection = u"/admin/packages"_s,
            .editPermission = u"Edit-package"_s,
            .deletePermission = u"Delete-package"_s,
            .form = [&services](QWidget *, qint64 id) -> QWidget * { return new PackageFormPage(services, id); },
            .switchLabel = [](const Json &) { return u"تغيير حالة باقة"_s; },
            .deleteLabel = [](const Json &) { return u"حذف باقة"_s; },
            .deleteHeading = u"حذف باقة"_s,
            .deleteQuestion = [](const Json &row) { return u"سيُحذف \""_s + JsonTranslated::tr(row) + u"\"."_s; },
        }),
    };
}

} // namespace package

PackagesPage::PackagesPage(AppServices &services, QWidget *parent)
    : ResourceList(services, package::packagesList(services), parent)
{
    setObjectName(u"packagesPage"_s);
}

// The id steers three things together: the title, the path the form loads from and the target it
// saves to. They must all get the same optional, or an edit could load one record and save as
// another. The answer holds the record under "package", which is unwrapped before formInitial sees
// it. The fields ignore the answer and are the same for new and existing packages.
PackageFormPage::PackageFormPage(AppServices &services, std::optional<qint64> id, QWidget *parent)
    : ServerForm(services.data(),
                 {.title = id ? u"تعديل باقة"_s : u"باقة جديدة"_s,
                  .path = records::editPath(u"/admin/packages"_s, id),
                  .fields = [](const Json &) { return package::formFields(); },
                  .initial = [](const Json &data) { return package::formInitial(JsonRead::obj(data, "package")); },
                  .submit = records::saveTarget(u"/admin/packages"_s, id, u"تعديل باقة"_s, u"إضافة باقة"_s),
                  .fileDialogs = &services.fileDialogs()},
                 parent),
      m_id(id)
{
    setObjectName(u"packageForm"_s);
}

} // namespace admin
