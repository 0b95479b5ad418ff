#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include "models/json.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/server_form.h"
#include "widgets/frames/action_hold.h"
#include "widgets/frames/sub_page.h"
#include "widgets/tables/resource_list.h"

class PanelData;

class AppServices;

class ApiView;
class FormPanel;
class QVBoxLayout;
class ScrollBody;
class ZvTable;

// The client companies of the service: their list, their form (also the
// company administrator's own company), and their package subscriptions.
namespace admin {

namespace company {

// The shown title of a company or package (Arabic, else English, else as sent).
QString title(const Json &record);
// An active subscription as the server may send it: an object with members;
// null, [] and {} are none.
bool isActive(const Json &subscription);
// The list's package cell: "بلا اشتراك", or "5 مندوب · حتى 2026-01-31".
QString packageCell(const Json &row);
// Company mode: the staff of a client company who is not a super administrator.
bool companyMode(const AppServices &services);

// The company form: the administrator's four fields only for a new company,
// the activation switch only outside company mode.
QList<FieldSpec> formFields(bool isNew, bool companyMode);
Json formInitial(const Json &company, bool isNew);
// The packages a new subscription may start from: the active ones, in order.
QList<Opt> packageOptions(const Json &data);

ResourceList::Config companiesList(AppServices &services);

} // namespace company

// "الشركات".
class CompaniesPage : public ResourceList {
    Q_OBJECT
public:
    explicit CompaniesPage(AppServices &services, QWidget *parent = nullptr);
};

// "شركة جديدة" / "تعديل شركة". With an id the company loads from its edit path
// inside the page's frame; without one the form is there at once.
class CompanyFormPage : public ServerForm {
    Q_OBJECT
public:
    CompanyFormPage(AppServices &services, std::optional<qint64> id, bool companyMode, QWidget *parent = nullptr);
    std::optional<qint64> id() const { return m_id; }

private:
    std::optional<qint64> m_id;
};

// A new subscription of one company: one choice among the active packages.
class NewSubscription : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumFormHeight = 150;
    NewSubscription(PanelData &data, qint64 companyId, QWidget *parent = nullptr);
    ApiView *view() const { return m_view; }
    // Null until the packages are there.
    FormPanel *form() const { return m_form; }

private:
    qint64 m_companyId;
    ApiView *m_view;
    QPointer<FormPanel> m_form;
};

// One company's active subscription, a new one, and the earlier ones: one view
// of the subscriptions request. Hand-built: the active card and the history
// follow each answer in place around a form whose choice outlives the reloads;
// DetailPage would build that form again with every answer.
class CompanySubscriptionsPage : public SubPage {
    Q_OBJECT
public:
    static constexpr char16_t noActiveText[] = u"لا يوجد اشتراك فعّال لهذه الشركة.";
    static constexpr char16_t noHistoryText[] = u"لا يوجد سجل اشتراكات سابقة";
    CompanySubscriptionsPage(AppServices &services, Json row, QWidget *parent = nullptr);
    // Null while the row has no record id.
    ApiView *view() const { return m_view; }
    // The active subscription's card and the history; null until the first answer.
    QWidget *activeCard() const { return m_activeCard; }
    ZvTable *historyTable() const;
    NewSubscription *newSubscription() const { return m_new; }

private:
    void build();
    void show(const Json &data);
    QWidget *buildActive(const Json &data);
    ZvTable *buildHistory(const Json &data);
    QCoro::Task<> cancel(Json subscription);

    AppServices &m_services;
    Json m_row;
    std::optional<QString> m_id;
    ScrollBody *m_body;
    ApiView *m_view = nullptr;
    QPointer<QVBoxLayout> m_activeSlot;
    QPointer<QVBoxLayout> m_historySlot;
    QPointer<QWidget> m_activeCard;
    QPointer<QWidget> m_historyTable;
    NewSubscription *m_new = nullptr;
    ActionHold *m_hold = new ActionHold(this);
};

// "بيانات الشركة": the signed-in company administrator's own company, its form
// as the first page of the section.
class MyCompanyPage : public QWidget {
    Q_OBJECT
public:
    explicit MyCompanyPage(AppServices &services, QWidget *parent = nullptr);
    // Null without a company.
    CompanyFormPage *form() const { return m_form; }

private:
    QPointer<CompanyFormPage> m_form;
};

} // namespace admin
