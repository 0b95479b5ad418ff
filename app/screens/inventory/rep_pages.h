#pragma once

#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/json.h"
#include "widgets/forms/combo_choices.h"
#include "models/ordered_set.h"
#include "widgets/controls/filter_chips.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/form_screen.h"
#include "widgets/frames/detail_page.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"

class PanelData;

class AppServices;

class FormPanel;
class QComboBox;
class QPushButton;


namespace inventory {

// The rules the representative pages and the merchant form share.
namespace rep_pages {

inline constexpr char16_t listPath[] = u"/admin/inventory/representatives";
inline constexpr char16_t routeLabel[] = u"تعيين تاجر لمندوب";

// The answer's "data" member when that is an object, else the answer itself.
Json _content(const Json &answer);
// listPath + "/" + the id as one segment + suffix; none when the id is no integer.
std::optional<QString> repPath(const Json &id, const QString &suffix = {});

// The list's name of a row: representative.name, or subscription.name when
// the representative has no "name" member at all (an empty or null name stays).
QString listName(const Json &row);
// route_name, vehicle_number and plate_number, the non-empty ones joined with " · ".
QString detailsSubtitle(const Json &representative);
// The products entry of the row's product_id, else the id itself.
QString productName(const Json &products, const Json &row);
// "تسليم" for "handover", "مرتجع" for any other type.
QString documentType(const QString &type);
// A pending route entry's days as received: a text as it stands, a list as its
// elements joined with "، " (the numbers 0 to 6 by their day names).
QString pendingDays(const Json &days);

// The week of a route: 0 "الأحد" to 6 "السبت".
struct WeekDay {
    int number;
    QString name;
};
const QList<WeekDay> &weekDays();
// The day's name; the number's text for one outside the week.
QString dayName(int day);
// The seven chips, keyed by the day's number.
QList<FilterChips::Choice> weekDayChoices();
// Ticked chip keys as day numbers, ascending; keys that are no day are dropped.
QList<int> daysOf(const OrderedSet<QString> &keys);
// "الأحد، الثلاثاء": the names in ascending order.
QString daysText(QList<int> days);

// The request that puts a merchant on a representative's route.
struct RouteRequest {
    QString path;
    QString label;
    Json body;   // merchant_key, then days ascending
};
// None when the representative's id is no integer.
std::optional<RouteRequest> routeRequest(const Json &representativeId, const QString &merchantKey, QList<int> days);

// A slot of a fixed width that the button fills: the style sheet's minimum
// width would win over one set on the button itself.
QWidget *fixedWidth(QPushButton *button, int width);

// The edit form of a representative.
QList<FieldSpec> formFields(const QList<Json> &warehouses);
Json formInitial(const Json &representative);

} // namespace rep_pages

// "المناديب": every representative with the size of the custody held; a row
// opens the representative's details.
class RepresentativesPage : public ResourceList {
    Q_OBJECT
public:
    explicit RepresentativesPage(AppServices &services, QWidget *parent = nullptr);
};

// One representative: custody, route and latest documents; the statement and,
// with "Dispatch-custody", the edit form, the handover and the route assignment.
class RepresentativeDetailsPage : public DetailPage {
    Q_OBJECT
public:
    // Loads through `services` from now on; they must outlive the page.
    explicit RepresentativeDetailsPage(AppServices &services, qint64 representativeId, QWidget *parent = nullptr);
    qint64 representativeId() const { return m_id; }

private:
    QList<QWidget *> parts(const Json &data);
    QList<QWidget *> actionsFor(const Json &data);
    void push(std::function<QWidget *()> make);

    AppServices &m_services;
    qint64 m_id;
};

// "تعديل مندوب": the inventory data of a representative; closes with true once saved.
class RepFormPage : public FormScreen {
    Q_OBJECT
public:
    RepFormPage(PanelData &gateway, Json representative, QList<Json> warehouses, QWidget *parent = nullptr);
    const Json &representative() const { return m_representative; }
    const QList<Json> &warehouses() const { return m_warehouses; }
    // Null before the first show.
    FormPanel *panel() const;

private:
    Json m_representative;
    QList<Json> m_warehouses;
};

// "تعيين تاجر في خط السير": one merchant on the route for the days ticked;
// closes with true once the assignment was sent or queued.
// Hand-laid: its merchant list greys out merchants without a key and its days
// are chips, which FormPanel has no fields for.
class RouteAssignPage : public FormScreen {
    Q_OBJECT
public:
    RouteAssignPage(qint64 representativeId, QList<Json> routeMerchants, QWidget *parent = nullptr);
    qint64 representativeId() const { return m_id; }
    const QList<Json> &routeMerchants() const { return m_merchants; }
    const QString &merchantKey() const { return m_merchantKey; }
    QList<int> days() const;
    // Null before the first show.
    QComboBox *merchantBox() const { return m_merchantBox; }
    FilterChips *dayChips() const { return m_days; }
    QPushButton *assignButton() const { return m_assign; }

private:
    QWidget *build(std::function<void()> close);
    void refreshButton();
    QCoro::Task<> assign(std::function<void()> close);

    qint64 m_id;
    QList<Json> m_merchants;
    QString m_merchantKey;
    combo_choices::Choice m_merchantChoice{m_merchantKey};
    bool m_running = false;
    QPointer<QComboBox> m_merchantBox;
    QPointer<FilterChips> m_days;
    QPointer<QPushButton> m_assign;
};

} // namespace inventory
