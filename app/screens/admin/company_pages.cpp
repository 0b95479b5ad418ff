/*
 * Manages companies: a list, a form that creates or edits one, a page for a company's
 * subscriptions, and a page where an administrator edits the company of the own account. The
 * functions in the company namespace turn server JSON into cells, fields, starting values and
 * choices, and the widgets share them. From the list, a row opens its subscriptions and the row
 * actions open the form. The subscriptions page sends one request and redraws its active card and
 * history from each answer, while the form for a new subscription loads the packages through a
 * view of its own.
 */
#include "screens/admin/company_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "models/json_member.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/record_save.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/record_actions.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace admin {
namespace {

// Reads the row's is_active flag, which belongs to the company itself; the state of its
// subscription is shown by packageCell instead.
ZvColumn activeColumn()
{
    return column::computedChip(u"الحالة"_s, [](const Json &row) {
        const bool on = JsonRead::flag(row, "is_active");
        return column::StatusLabel{.label = on ? u"مفعّلة"_s : u"معطّلة"_s, .tone = on ? Tone::positive : Tone::critical};
    });
}

QLabel *heading(const QString &text)
{
    return widgets::plainLabel(text, ZV::titleLg());
}

// The company of a row as a path segment, or the alert that it has none.
} // namespace

namespace company {

QString title(const Json &record)
{
    return JsonTranslated::tr(record);
}

// Judges by presence alone: a non-empty object counts as an active subscription, while null, []
// and {} do not. No flag or end date inside it is looked at.
bool isActive(const Json &subscription)
{
    return subscription.is_object() && !subscription.empty();
}

// A row whose subscription has no_of_subscriptions 5 reads "5 مندوب · حتى " followed by the end
// date; a row without one gets the fixed text instead of a half-empty sentence.
QString packageCell(const Json &row)
{
    const Json &active = JsonRead::at(row, u"active_subscription"_s);
    if (!isActive(active))
        return u"بلا اشتراك"_s;
    return JsonRead::shown(active, "no_of_subscriptions") + u" مندوب · حتى "_s
           + text_format::dateOnly(JsonRead::at(active, u"end_date"_s));
}

// True only for a signed-in administrator who has a company and is not super. A super
// administrator with a company gets false, and so does the case where nobody is signed in.
bool companyMode(const AppServices &services)
{
    const auto &admin = services.auth().admin();
    return admin && admin->companyId && !admin->isSuper;
}

// Builds the fields from nine common ones. Outside company mode the active switch is added, and a
// new company also needs the four fields of its first manager. Editing in company mode therefore
// shows 9 fields, editing outside it 10, and creating outside it 14.
QList<FieldSpec> formFields(bool isNew, bool companyMode)
{
    QList<FieldSpec> fields{
        {.key = u"title_ar"_s, .label = u"اسم الشركة بالعربية"_s, .required = true},
        {.key = u"title_en"_s, .label = u"اسم الشركة بالإنجليزية"_s, .required = true},
        {.key = u"phone"_s, .label = u"الهاتف"_s},
        {.key = u"email"_s, .label = u"البريد الإلكتروني"_s, .type = FieldType::email},
        {.key = u"commercial_register"_s, .label = u"السجل التجاري"_s},
        {.key = u"tax_card"_s, .label = u"البطاقة الضريبية"_s},
        {.key = u"tax"_s, .label = u"نسبة الضريبة %"_s, .type = FieldType::number},
        {.key = u"image"_s, .label = u"شعار الشركة"_s, .type = FieldType::file},
        {.key = u"stamp_image"_s, .label = u"صورة الختم"_s, .type = FieldType::file},
    };
    // In company mode the active switch is not offered, so this form gives a company's own
    // administrator no control for it.
    if (!companyMode)
        fields.append({.key = u"is_active"_s, .label = u"الشركة مفعّلة"_s, .type = FieldType::toggle});
    if (isNew) {
        fields.append({.key = u"admin_name"_s, .label = u"اسم مدير الشركة"_s, .required = true});
        fields.append({.key = u"admin_phone"_s, .label = u"هاتف المدير"_s, .required = true});
        fields.append({.key = u"admin_email"_s, .label = u"بريد المدير"_s, .type = FieldType::email, .required = true});
        fields.append(
            {.key = u"admin_password"_s, .label = u"كلمة مرور المدير"_s, .type = FieldType::password, .required = true});
    }
    return fields;
}

// Fills the form's starting values under the same keys that formFields uses. The translated title
// is split into title_ar and title_en. The two image fields and the manager's fields get no
// starting value here.
Json formInitial(const Json &company, bool isNew)
{
    Json initial = Json::object();
    const Json &names = JsonRead::at(company, u"title"_s);
    // A value that is not a text shows as one and goes back as it came.
    initial["title_ar"] = form_kit::seed(JsonRead::member(names, "ar"));
    initial["title_en"] = form_kit::seed(JsonRead::member(names, "en"));
    for (const char *key : {"phone", "email", "commercial_register", "tax_card", "tax"}) {
        const Json &value = JsonRead::at(company, QString::fromLatin1(key));
        // A null value is left out, so its key is absent from the starting values instead of being
        // seeded with null.
        if (!value.is_null())
            initial[key] = form_kit::seed(value);
    }
    // The condition groups as (isNew or an empty company object), and only then chooses. A new
    // company thus starts switched on, as does an edit whose answer carried an empty company;
    // otherwise the stored flag decides.
    initial["is_active"] = isNew || (company.is_object() && company.empty()) ? true : JsonRead::flag(company, "is_active");
    return initial;
}

// Turns the packages into choices with the id as value and title plus price as label. An active
// package 1 and an inactive package 2 give one choice.
QList<Opt> packageOptions(const Json &data)
{
    QList<Opt> options;
    for (const Json &package : JsonRead::rows(data, "packages")) {
        const QString id = JsonRead::str(package, "id");
        // An id that is empty, an object or an array cannot serve as the value of a choice, so
        // such a package is dropped even when it is active.
        if (!JsonRead::flag(package, "is_active") || id.isEmpty() || JsonRead::at(package, u"id"_s).is_structured())
            continue;
        options.append({id, title(package) + u" — "_s + text_format::money(JsonRead::at(package, u"price"_s))});
    }
    return options;
}

// Describes the companies table and what its buttons open. The callbacks keep a reference to
// services and run long after this function has returned, so services must outlive every page
// built from the configuration.
ResourceList::Config companiesList(AppServices &services)
{
    return {
        .title = u"الشركات"_s,
        .path = u"/admin/companies"_s,
        .listKey = u"companies"_s,
        .columns = {column::strong(u"الشركة"_s, 3, [](const Json &row) { return title(row); }),
                    column::code(u"code"_s, u"الكود"_s),
                    column::computed(u"الهاتف"_s, 2,
                               [](const Json &row) {
                                   // The phone is wrapped as left-to-right text so that its digits
                                   // and signs keep their order inside the Arabic page; an empty
                                   // one shows a dash.
                                   const QString phone = JsonRead::shown(row, "phone");
                                   return phone.isEmpty() ? u"—"_s : text_format::ltr(phone);
                               }),
                    column::computed(
                        u"المناديب"_s, 1,
                        [](const Json &row) { return text_format::qty(JsonRead::number(row, "subscriptions_count")); }, true),
                    column::computed(u"الباقة"_s, 3, packageCell), activeColumn()},
        .onCreate = [&services](QWidget *page) -> QCoro::Task<> {
            // No id means a new company. companyMode is asked when the form opens, not when the
            // list is built, so it follows the administrator signed in at that moment.
            auto *form = new CompanyFormPage(services, std::nullopt, companyMode(services));
            co_await resource_list::pushPage(page, form);
        },
        .createLabel = u"شركة جديدة"_s,
        .createPermission = u"Create-company"_s,
        .onOpen = [&services](QWidget *page, Json row) -> QCoro::Task<> {
            // The whole row moves into the page, which takes its heading and the company id from
            // it without another request for the company.
            auto *subscriptions = new CompanySubscriptionsPage(services, std::move(row));
            co_await resource_list::pushPage(page, subscriptions);
        },
        .rowActions = records::recordActions(services, {
            .collection = u"/admin/companies"_s,
            .editPermission = u"Edit-company"_s,
            .deletePermission = u"Delete-company"_s,
            .form = [&services](QWidget *, qint64 id) -> QWidget * {
                return new CompanyFormPage(services, id, companyMode(services));
            },
            .switchLabel = [](const Json &row) { return u"تغيير حالة "_s + title(row); },
            .deleteLabel = [](const Json &row) { return u"حذف "_s + title(row); },
            .deleteHeading = u"حذف الشركة"_s,
            .deleteQuestion = [](const Json &row) {
                return u"سيتم حذف \""_s + title(row) + u"\" وبياناتها. لا يمكن التراجع."_s;
            },
        }),
    };
}

} // namespace company

CompaniesPage::CompaniesPage(AppServices &services, QWidget *parent)
    : ResourceList(services, company::companiesList(services), parent)
{
    setObjectName(u"companiesPage"_s);
}

// ---- Company form ------------------------------------------------------------------

CompanyFormPage::CompanyFormPage(AppServices &services, std::optional<qint64> id, bool companyMode, QWidget *parent)
    : ServerForm(
          services.data(),
          {.title = id ? u"تعديل شركة"_s : u"شركة جديدة"_s,
           .path = records::editPath(u"/admin/companies"_s, id),
           .fields = [isNew = !id, companyMode](const Json &) { return company::formFields(isNew, companyMode); },
           .initial = [isNew = !id](const Json &data) {
               // Whether an id is present decides between new and edit, not its value: an id of 0
               // would still be an edit. The flag is copied into the callbacks, so they do not
               // depend on the constructor's arguments.
               return company::formInitial(JsonRead::obj(data, "company"), isNew);
           },
           .submit = records::saveTarget(u"/admin/companies"_s, id, u"تعديل شركة"_s, u"إضافة شركة"_s),
           .fileDialogs = &services.fileDialogs()},
          parent),
      m_id(id)
{
    setObjectName(u"companyForm"_s);
}

// ---- Subscriptions -------------------------------------------------------------------

NewSubscription::NewSubscription(PanelData &data, qint64 companyId, QWidget *parent)
    : QWidget(parent), m_companyId(companyId)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callbacks below can run after this widget is gone, so they hold a guarded pointer to it.
    // PanelData is held as a plain pointer and must outlive the view.
    QPointer<NewSubscription> self(this);
    PanelData *panelData = &data;
    m_view = new ApiView(
        data,
        {.path = u"/admin/packages"_s,
         .compact = true,
         .build = [self, panelData](const Json &data, ApiView &) -> QWidget * {
             // Built on the first answer with the packages it offers. Later answers go through
             // update, which exchanges the choices in this same panel.
             auto *form = new FormPanel({
                 .fields = {{.key = u"package_id"_s, .label = u"الباقة"_s, .type = FieldType::select, .required = true,
                             .options = company::packageOptions(data)}},
                 .onSubmit = [self, panelData](Json values) -> QCoro::Task<SubmitResult> {
                     // If the widget is gone there is no company id to read, so the submission
                     // ends with a default result and sends nothing.
                     if (!self)
                         co_return SubmitResult{};
                     // The captures belong to the lambda object and not to the coroutine, so they
                     // are read before the await. The named locals live in the coroutine's frame
                     // and stay valid until the answer is there.
                     PanelData &gateway = *panelData;
                     const QString method = u"POST"_s;
                     const QString path = records::recordPath(u"/admin/companies"_s, self->m_companyId, u"/subscriptions"_s);
                     const QString label = u"اشتراك جديد"_s;
                     const std::optional<Json> body = std::move(values);
                     co_return co_await gateway.submit(method, path, label, body);
                 },
                 .submitLabel = u"تفعيل الاشتراك"_s,
             });
             form->setObjectName(u"newSubscriptionForm"_s);
             form->setMinimumHeight(minimumFormHeight);
             if (self)
                 self->m_form = form;
             return form;
         },
         // The choice stays; the offer follows the packages.
         .update = [](QWidget *content, const Json &data) {
             if (auto *form = qobject_cast<FormPanel *>(content))
                 form->setOptions(u"package_id"_s, company::packageOptions(data));
         }},
        this);
    layout->addWidget(m_view);
}

// The base class is initialised first, so the heading is read from row before row is moved into
// m_row. After that only m_row holds the data, which is why the body reads the id from there.
CompanySubscriptionsPage::CompanySubscriptionsPage(AppServices &services, Json row, QWidget *parent)
    : SubPage({.title = company::title(row), .subtitle = u"اشتراكات الشركة"_s}, parent),
      m_services(services),
      m_row(std::move(row))
{
    setObjectName(u"companySubscriptions"_s);
    // m_id stays unset when the row carries no valid record id; build and cancel both test for
    // that. It has to be settled before build runs, because the request path is made from it.
    if (const std::optional<RecordId> id = RecordId::fromJson(JsonRead::at(m_row, u"id"_s)))
        m_id = id->pathSegment();
    m_body = new ScrollBody(12);
    setBody(m_body);
    build();
}

void CompanySubscriptionsPage::build()
{
    // Without an id there is no path to ask for, so the page shows the message in a card and
    // creates no view.
    if (!m_id) {
        auto *label = new QLabel(RecordId::invalidMessage());
        label->setTextFormat(Qt::PlainText);
        m_body->add(new ZvCard(label));
        return;
    }
    const QString path = u"/admin/companies/"_s + *m_id + u"/subscriptions"_s;
    QPointer<CompanySubscriptionsPage> self(this);
    // One view of the one request: the active card and the history follow each
    // answer in place, between them the new subscription's form, built once, so
    // its choice outlives the reloads.
    m_view = new ApiView(
        m_services.data(),
        {.path = path,
         .compact = true,
         .build = [self](const Json &data, ApiView &) -> QWidget * {
             if (!self)
                 return nullptr;
             auto *content = new QWidget;
             auto *column = new QVBoxLayout(content);
             column->setContentsMargins(0, 0, 0, 0);
             column->setSpacing(12);
             // The slot is an empty layout that keeps its place in the column. show swaps the
             // widget inside it, so the order of active card, form and history holds across
             // reloads.
             self->m_activeSlot = new QVBoxLayout;
             self->m_activeSlot->setContentsMargins(0, 0, 0, 0);
             column->addLayout(self->m_activeSlot);
             // Checked once, when the content is built. Without the permission neither the heading
             // nor the form is created, and the packages are not requested.
             if (permits(self->m_services, u"Create-company"_s)) {
                 column->addWidget(heading(u"اشتراك جديد"_s));
                 self->m_new = new NewSubscription(self->m_services.data(), self->m_id->toLongLong());
                 column->addWidget(new ZvCard(self->m_new));
             }
             column->addWidget(heading(u"السجل"_s));
             self->m_historySlot = new QVBoxLayout;
             self->m_historySlot->setContentsMargins(0, 0, 0, 0);
             column->addLayout(self->m_historySlot);
             // Comes last because show skips a slot that does not exist yet; called earlier, it
             // would leave out the history of the first answer.
             self->show(data);
             return content;
         },
         .update = [self](QWidget *, const Json &data) {
             if (self)
                 self->show(data);
         }},
        m_body);
    m_body->add(m_view);
}

// Draws both answer-dependent parts anew from the data and leaves the form between them alone.
void CompanySubscriptionsPage::show(const Json &data)
{
    const auto replace = [](QVBoxLayout *slot, QPointer<QWidget> &shown, QWidget *next) {
        if (shown) {
            slot->removeWidget(shown);
            // deleteLater only takes effect once control is back in the event loop. Hiding the old
            // widget at once keeps it from showing beside its replacement until then.
            shown->hide();
            shown->deleteLater();
        }
        // shown refers to the page's own member, so this also updates m_activeCard or
        // m_historyTable for the next round.
        shown = next;
        slot->addWidget(next);
    };
    if (m_activeSlot)
        replace(m_activeSlot, m_activeCard, buildActive(data));
    if (m_historySlot)
        replace(m_historySlot, m_historyTable, buildHistory(data));
}

QWidget *CompanySubscriptionsPage::buildActive(const Json &data)
{
    // A missing key and an answer that is no object both become null, which isActive rejects, so
    // they end in the same "none active" card as an empty subscription.
    const Json active = data.is_object() && data.contains("activeSubscription") ? data["activeSubscription"] : Json();
    if (!company::isActive(active)) {
        auto *empty = new QLabel(QString::fromUtf16(noActiveText));
        empty->setTextFormat(Qt::PlainText);
        empty->setObjectName(u"noActive"_s);
        return new ZvCard(empty);
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    const QString name = company::title(JsonRead::obj(active, "package"));
    // A package without a title still gets a heading, the general word for a package, so the
    // status chip does not stand alone.
    QLabel *packageName = heading(name.isEmpty() ? u"باقة"_s : name);
    packageName->setObjectName(u"activePackage"_s);
    top->addWidget(packageName, 1);
    top->addWidget(new StatusChip(u"فعّال"_s, Tone::positive));
    column->addLayout(top);
    column->addWidget(new InfoRow(u"عدد المناديب"_s, JsonRead::shown(active, "no_of_subscriptions")));
    // value() with a default covers a missing key but needs an object to work on; the isActive
    // check above guarantees that.
    column->addWidget(new InfoRow(u"السعر"_s, text_format::money(active.value("price", Json()))));
    column->addWidget(new InfoRow(u"المدة"_s, JsonRead::shown(active, "duration_months") + u" شهر"_s));
    column->addWidget(new InfoRow(u"من"_s, text_format::dateOnly(active.value("start_date", Json()))));
    column->addWidget(new InfoRow(u"إلى"_s, text_format::dateOnly(active.value("end_date", Json()))));
    if (permits(m_services, u"Edit-company"_s)) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        QPushButton *cancel = buttons::outlined(u"إلغاء الاشتراك"_s);
        cancel->setObjectName(u"cancelSubscription"_s);
        // Held from the question to the answer, also when the answer draws the card again.
        m_hold->bind(cancel, this, [this, active] { return this->cancel(active); });
        row->addWidget(cancel);
        column->addLayout(row);
    }
    return new ZvCard(content);
}

ZvTable *CompanySubscriptionsPage::historyTable() const
{
    // The member is kept as a plain widget so that replace can serve both slots; the cast gives
    // back the table type, or null before the first answer.
    return qobject_cast<ZvTable *>(m_historyTable.data());
}

ZvTable *CompanySubscriptionsPage::buildHistory(const Json &data)
{
    auto packageTitle = [](const Json &row) {
        const QString name = company::title(JsonRead::obj(row, "package"));
        return name.isEmpty() ? u"—"_s : name;
    };
    // Each answer gets a new table with its rows fixed at construction, so there is no row state
    // to bring up to date.
    return new ZvTable(
        {.columns = {column::strong(u"الباقة"_s, 2, packageTitle),
                     column::computed(
                         u"المناديب"_s, 1,
                         [](const Json &row) { return text_format::ltr(JsonRead::shown(row, "no_of_subscriptions")); },
                         true),
                     column::computed(
                         u"السعر"_s, 1, [](const Json &row) { return text_format::money(row.value("price", Json())); },
                         true),
                     column::date(u"start_date"_s, u"من"_s), column::date(u"end_date"_s, u"إلى"_s)},
         .rows = JsonRead::rows(data, "inactiveSubscriptions"),
         .emptyText = QString::fromUtf16(noHistoryText)});
}

// Asks for confirmation and then deactivates one subscription of this company. The subscription is
// taken by value, so it lives in the coroutine even when the card that started it is replaced.
QCoro::Task<> CompanySubscriptionsPage::cancel(Json subscription)
{
    const std::optional<RecordId> subscriptionId = RecordId::fromJson(JsonRead::at(subscription, u"id"_s));
    // Both ids go into the path, so they are checked before the question: the user is not asked to
    // confirm something that cannot be sent.
    if (!m_id || !subscriptionId) {
        widgets::toast(this, RecordId::invalidMessage(), AlertKind::error);
        co_return;
    }
    const QString path = u"/admin/companies/"_s + *m_id + u"/subscriptions/deactivate/"_s + subscriptionId->pathSegment();
    QPointer<CompanySubscriptionsPage> self(this);
    const QString confirmLabel = u"إلغاء الاشتراك"_s;
    const QString message = u"سيتوقف هذا الاشتراك فوراً."_s;
    const widgets::ConfirmOptions danger{.danger = true};
    auto asking = widgets::confirmDialog(this, confirmLabel, message, confirmLabel, danger);
    const bool confirmed = co_await std::move(asking);
    // Stops on a refusal and also when the page was closed while the dialog was open; past this
    // point the page is reached only through self.
    if (!confirmed || !self)
        co_return;
    auto running = form_kit::runAction(self, self->m_services.data(), {.label = u"إلغاء اشتراك"_s, .path = path});
    co_await std::move(running);
}

// ---- Own company -----------------------------------------------------------------------

MyCompanyPage::MyCompanyPage(AppServices &services, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"myCompanyPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto &admin = services.auth().admin();
    // Without a signed-in administrator or a company there is nothing to edit, so a centred notice
    // takes the form's place and m_form is not assigned.
    if (!admin || !admin->companyId) {
        auto *label = new QLabel(u"لا توجد شركة مرتبطة بحسابك."_s, this);
        label->setObjectName(u"noCompany"_s);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        return;
    }
    // The id is present, so this is the edit form, without the manager's fields. companyMode is
    // still asked here, because a super administrator with a company also reaches this line and
    // then gets the active switch.
    m_form = new CompanyFormPage(services, *admin->companyId, company::companyMode(services), this);
    layout->addWidget(m_form);
}

} // namespace admin
