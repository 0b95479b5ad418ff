/*
 * Builds the representative screens: the list, one representative's details, the edit form and the
 * route assignment. A tapped list row opens the details page, which turns each loaded answer into
 * tables and heading buttons, and those buttons push the statement, edit, handover and route
 * pages. The helpers in rep_pages hold the rules apart from the widgets: paths, shown texts, day
 * lists and request bodies. Days travel as chip keys, then as sorted numbers, then as a JSON
 * array. The pages keep references to the services and the gateway, so both must outlive them.
 */
#include "screens/inventory/rep_pages.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/inventory/document_pages.h"
#include "screens/inventory/rep_send_page.h"
#include "screens/inventory/rep_statement_page.h"
#include "services/api_exception.h"
#include "services/panel_data.h"
#include "services/query_string.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/record_save.h"
#include "widgets/frames/open_page.h"
#include "widgets/overlays/guarded.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace rep_pages {

// find is tried on an object alone, and a "data" member that is null, a list or a text does not
// count, so {"data": []} comes back whole.
Json _content(const Json &answer)
{
    if (answer.is_object()) {
        const auto data = answer.find("data");
        if (data != answer.end() && data->is_object())
            return *data;
    }
    return answer;
}

// With the id 7 and the suffix "/route" the path is /admin/inventory/representatives/7/route.
// Callers must handle the empty result, since no path is made up for an id that RecordId rejects.
std::optional<QString> repPath(const Json &id, const QString &suffix)
{
    const std::optional<RecordId> record = RecordId::fromJson(id);
    if (!record)
        return std::nullopt;
    return QString::fromUtf16(listPath) + u'/' + record->pathSegment() + suffix;
}

// The test is on the presence of the member and not on its text, so a blank representative name is
// not covered up by the subscription's.
QString listName(const Json &row)
{
    const Json representative = JsonRead::obj(row, "representative");
    if (representative.contains("name"))
        return JsonRead::shown(representative, "name");
    return JsonRead::shown(JsonRead::obj(row, "subscription"), "name");
}

// Empty parts are skipped before joining, so no stray separator shows: a route "A" and a plate
// "123" without a vehicle number give "A · 123".
QString detailsSubtitle(const Json &representative)
{
    QStringList parts;
    for (const char *key : {"route_name", "vehicle_number", "plate_number"}) {
        const QString part = JsonRead::shown(representative, key);
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(u" · "_s);
}

// The products object is keyed by the product id as text. A row with product_id "12" looks up
// products["12"], and an entry that is absent or blank leaves "12" itself on screen, so the row
// can still be told apart.
QString productName(const Json &products, const Json &row)
{
    const QString id = JsonRead::str(row, "product_id");
    const QString name = products.is_object() ? JsonRead::shown(products, id.toStdString()) : QString();
    return name.isEmpty() ? JsonRead::shown(row, "product_id") : name;
}

QString documentType(const QString &type)
{
    return type == u"handover"_s ? u"تسليم"_s : u"مرتجع"_s;
}

// A value that is not a list is shown as its own text. In a list, whole numbers go through dayName
// and other elements keep their text, so [0, "x"] gives "الأحد، x".
QString pendingDays(const Json &days)
{
    if (!days.is_array())
        return JsonRead::shownText(days);
    QStringList names;
    for (const Json &day : days) {
        if (day.is_number_integer()) {
            // Unsigned values are capped before the cast to qint64, as a huge one would otherwise
            // turn negative. The clamp then makes the number fit an int while keeping it outside
            // the week if it was outside: 250 ends as 100 and -7 as -1, and dayName prints both as
            // numbers.
            const qint64 number = day.is_number_unsigned() ? qint64(std::min<quint64>(day.get<quint64>(), 100))
                                                           : day.get<qint64>();
            names << dayName(int(std::clamp<qint64>(number, -1, 100)));
        } else {
            names << JsonRead::shownText(day);
        }
    }
    return names.join(u"، "_s);
}

// Each day's position in the list must equal its number, because dayName uses the number as an
// index and daysOf takes the list's size as the upper limit. The list is built on the first call
// and shared by reference afterwards.
const QList<WeekDay> &weekDays()
{
    static const QList<WeekDay> days = {
        {0, u"الأحد"_s},     {1, u"الاثنين"_s}, {2, u"الثلاثاء"_s}, {3, u"الأربعاء"_s},
        {4, u"الخميس"_s},   {5, u"الجمعة"_s},  {6, u"السبت"_s},
    };
    return days;
}

// The range is checked before indexing: 6 gives "السبت", while 7 and -1 come back as "7" and "-1".
QString dayName(int day)
{
    return day >= 0 && day < weekDays().size() ? weekDays()[day].name : QString::number(day);
}

// The key is the day's number as text, which daysOf parses back, so the two must change together.
QList<FilterChips::Choice> weekDayChoices()
{
    QList<FilterChips::Choice> choices;
    for (const WeekDay &day : weekDays())
        choices.append({QString::number(day.number), day.name});
    return choices;
}

// Sorting makes the result independent of the order of the keys: "5" then "1" gives 1, 5. Text
// that is no number, a number outside 0 to 6 and a day already taken are dropped, so "3" and "03"
// count once.
QList<int> daysOf(const OrderedSet<QString> &keys)
{
    QList<int> days;
    for (const QString &key : keys) {
        bool ok = false;
        const int day = key.toInt(&ok);
        if (ok && day >= 0 && day < weekDays().size() && !days.contains(day))
            days << day;
    }
    std::sort(days.begin(), days.end());
    return days;
}

// The list is taken by value, so sorting leaves the caller's order alone. Duplicates stay, and a
// number outside the week appears as its digits.
QString daysText(QList<int> days)
{
    std::sort(days.begin(), days.end());
    QStringList names;
    for (const int day : days)
        names << dayName(day);
    return names.join(u"، "_s);
}

// Builds the request without sending it. The merchant key and the range of the days are taken as
// given; RouteAssignPage checks for an empty key or day list itself and gets its days through
// daysOf.
std::optional<RouteRequest> routeRequest(const Json &representativeId, const QString &merchantKey, QList<int> days)
{
    const std::optional<QString> path = repPath(representativeId, u"/route"_s);
    if (!path)
        return std::nullopt;
    // std::unique removes neighbouring duplicates alone, so the sort has to come first: 3, 1, 3
    // becomes 1, 3, 3 and then 1, 3.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    Json body = Json::object();
    body["merchant_key"] = merchantKey.toStdString();
    // Starting from an array makes an empty selection [] in the body instead of a null.
    body["days"] = Json::array();
    for (const int day : days)
        body["days"].push_back(day);
    return RouteRequest{*path, QString::fromUtf16(routeLabel), std::move(body)};
}

// The slot becomes the button's parent through the layout and so deletes it in the end. The slot
// itself has no parent until the caller puts it in a layout.
QWidget *fixedWidth(QPushButton *button, int width)
{
    auto *slot = new QWidget;
    slot->setFixedWidth(width);
    auto *layout = new QHBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    // The expanding policy lets the button stretch to the slot's width; its height stays at its
    // size hint.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(button);
    return slot;
}

// Warehouse options are keyed by the id as text, the same form in which formInitial writes
// warehouse_id, so that the current warehouse can match an option.
QList<FieldSpec> formFields(const QList<Json> &warehouses)
{
    QList<Opt> options;
    for (const Json &row : warehouses)
        options.append({JsonRead::str(row, "id"), JsonRead::shown(row, "name")});
    return {
        {.key = u"name"_s, .label = u"الاسم"_s, .required = true},
        {.key = u"route_name"_s, .label = u"خط السير"_s},
        {.key = u"vehicle_number"_s, .label = u"رقم السيارة"_s},
        {.key = u"plate_number"_s, .label = u"رقم اللوحة"_s},
        {.key = u"warehouse_id"_s, .label = u"مخزن المندوب"_s, .type = FieldType::select, .options = options},
        {.key = u"is_active"_s, .label = u"المندوب فعّال"_s, .type = FieldType::toggle},
    };
}

// Starts from a copy of the whole record, or an empty object when there is none, and rewrites two
// members in the form the fields work with. The caller's record is not changed.
Json formInitial(const Json &representative)
{
    Json initial = representative.is_object() ? representative : Json::object();
    // Read through JsonRead::flag like the status chip of the list, so the toggle and the chip
    // agree on who is active.
    initial["is_active"] = JsonRead::flag(representative, "is_active");
    initial["warehouse_id"] = JsonRead::str(representative, "warehouse_id").toStdString();
    return initial;
}

} // namespace rep_pages

namespace {

QLabel *heading(const QString &text)
{
    return widgets::plainLabel(text, ZV::titleLg());
}

// The function keeps the pointer and not a copy of the key, so the key must live as long as the
// column; the callers pass string literals.
ZvColumn qtyColumn(const QString &label, const char *key, bool strong = false)
{
    auto text = [key](const Json &row) { return text_format::qty(JsonRead::at(row, QString::fromLatin1(key))); };
    if (!strong)
        return column::computed(label, 1, text, true);
    // column::strong is given no numeric argument here, so the flag is set on the finished column.
    ZvColumn strongColumn = column::strong(label, 1, text);
    strongColumn.numeric = true;
    return strongColumn;
}

} // namespace

// ---- The list ---------------------------------------------------------------------------

RepresentativesPage::RepresentativesPage(AppServices &services, QWidget *parent)
    : ResourceList(services,
          {.title = u"المناديب"_s,
           .path = QString::fromUtf16(rep_pages::listPath),
           .listKey = u"rows"_s,
           .paged = false,
           .columns = {column::strong(u"المندوب"_s, 2, [](const Json &row) { return rep_pages::listName(row); }),
                       column::computed(u"الهاتف"_s, 2,
                                        [](const Json &row) {
                                            // The dotted key reaches into the row's subscription.
                                            // A null phone shows a dash; any other value is
                                            // wrapped left to right so that its digits keep their
                                            // order beside Arabic text.
                                            const Json phone = JsonRead::at(row, u"subscription.phone"_s);
                                            return phone.is_null() ? u"—"_s : text_format::ltr(JsonRead::shownText(phone));
                                        }),
                       qtyColumn(u"أصناف العهدة"_s, "custody_lines"),
                       qtyColumn(u"كمية العهدة"_s, "custody_qty"),
                       column::computed(u"آخر دخول"_s, 1,
                                        [](const Json &row) {
                                            const Json at = JsonRead::at(row, u"last_login_at"_s);
                                            return at.is_null() ? u"—"_s : text_format::ltr(JsonRead::shownText(at));
                                        }),
                       column::computedChip(u"الحالة"_s,
                                            [](const Json &row) {
                                                // The flag sits in the row's representative object,
                                                // not on the row itself. The chip's "1" or "0" is
                                                // the value and the Arabic word is its label.
                                                const bool active =
                                                    JsonRead::flag(JsonRead::obj(row, "representative"), "is_active");
                                                return active ? column::StatusLabel{u"1"_s, u"فعّال"_s, Tone::positive}
                                                              : column::StatusLabel{u"0"_s, u"موقوف"_s, Tone::neutral};
                                            })},
           .onOpen = [&services](QWidget *context, Json row) -> QCoro::Task<> {
               // The details page needs a whole-number id, so without one the tap ends here and no
               // page is pushed.
               const std::optional<RecordId> id = recordIdOrAlert(context, JsonRead::at(row, u"representative.id"_s));
               if (!id)
                   co_return;
               auto pushing = resource_list::pushPage(context, new RepresentativeDetailsPage(services, id->value()));
               co_await std::move(pushing);
           },
           .emptyText = u"لا يوجد مناديب"_s},
          parent)
{
    setObjectName(u"representativesPage"_s);
}

// ---- One representative -----------------------------------------------------------------

RepresentativeDetailsPage::RepresentativeDetailsPage(AppServices &services, qint64 representativeId, QWidget *parent)
    : DetailPage(services.data(), {.title = QString(),
                        .path = rep_pages::repPath(Json(representativeId)).value_or(QString()),
                        .parts = [this](const Json &data, DetailPage &) { return parts(data); },
                        .actions = [this](const Json &data, DetailPage &) { return actionsFor(data); },
                        .subtitleOf = [](const Json &data) {
                            return rep_pages::detailsSubtitle(JsonRead::obj(data, "representative"));
                        }},
                       parent)
    , m_services(services)
    , m_id(representativeId)
{
    // The callbacks handed to DetailPage reach m_services and m_id through this, and both are set
    // after the base constructor has run. The base must therefore not call them while it is being
    // constructed.
    setObjectName(u"representativeDetails"_s);
}

// Takes a function that makes the page rather than a finished page. The functions passed in hold
// copies of the ids, names and rows they need, and references to the services or gateway alone.
void RepresentativeDetailsPage::push(std::function<QWidget *()> make)
{
    openPage(this, std::move(make));
}

// Runs with the loaded answer and returns fresh buttons for it. The statement is offered to
// everyone who sees the page, while editing and handing over goods need "Dispatch-custody".
QList<QWidget *> RepresentativeDetailsPage::actionsFor(const Json &data)
{
    const Json representative = JsonRead::obj(data, "representative");
    const QString name = JsonRead::shown(representative, "name");
    // The page is constructed with an empty title because the name is first known from the answer,
    // so it is set here as a side effect of building the buttons.
    setTitle(name);
    const qint64 id = m_id;
    QList<QWidget *> controls;
    QPushButton *statement = buttons::outlined(u"كشف الحساب"_s);
    statement->setObjectName(u"statementButton"_s);
    connect(statement, &QPushButton::clicked, this, [this, id, name] {
        push([&services = m_services, id, name] { return new RepStatementPage(services, id, name); });
    });
    controls << statement;
    if (permits(m_services, u"Dispatch-custody"_s)) {
        const QList<Json> warehouses = JsonRead::rows(data, "warehouses");
        QPushButton *edit = buttons::outlined(u"تعديل"_s);
        edit->setObjectName(u"editButton"_s);
        // The record and warehouses are captured by value, since a click comes long after this
        // call and must not depend on the answer passed in by reference.
        connect(edit, &QPushButton::clicked, this, [this, representative, warehouses] {
            push([&gateway = gateway(), representative, warehouses] {
                return new RepFormPage(gateway, representative, warehouses);
            });
        });
        QPushButton *send = buttons::filled(u"تسليم بضاعة"_s);
        send->setObjectName(u"sendButton"_s);
        connect(send, &QPushButton::clicked, this,
                [this, id] { push([&services = m_services, id] { return new RepSendPage(services, id); }); });
        controls << edit << send;
    }
    return controls;
}

// Returns the blocks from top to bottom: custody, the route heading with its table, then the
// latest documents. Everything is rebuilt from the answer, and the tables' functions must not
// refer to data, which is only borrowed for this call.
QList<QWidget *> RepresentativeDetailsPage::parts(const Json &data)
{
    QList<QWidget *> blocks;
    const Json products = JsonRead::obj(data, "products");
    // Cost is shown for the JSON value true alone; 1, "true" or an absent member hides it. For an
    // answer that is no object the iterator is end(), so the test stops before reading it, and
    // is_boolean comes before get because get<bool> throws on another type.
    const auto costFlag = data.is_object() ? data.find("canCost") : data.end();
    const bool withCost = costFlag != data.end() && costFlag->is_boolean() && costFlag->get<bool>();

    blocks << heading(u"العهدة الحالية"_s);
    // products is captured by value because the table may ask for cell texts after this method has
    // returned.
    QList<ZvColumn> custodyColumns = {
        column::strong(u"الصنف"_s, 4, [products](const Json &row) { return rep_pages::productName(products, row); }),
        qtyColumn(u"الكمية"_s, "on_hand"),
    };
    // Appended last, so the product and quantity columns keep their places whether or not the cost
    // is there.
    if (withCost)
        custodyColumns.append(column::computed(
            u"التكلفة"_s, 1, [](const Json &row) { return text_format::money(JsonRead::at(row, u"total_cost"_s)); }, true));
    auto *custody = new ZvTable({.columns = custodyColumns,
                                 .rows = JsonRead::rows(data, "custody"),
                                 .emptyText = u"لا توجد عهدة بحوزة المندوب"_s});
    custody->setObjectName(u"custodyTable"_s);
    blocks << custody;

    // The heading and its button share one widget, as the method returns widgets and a bare layout
    // could not be put in the list.
    auto *routeRow = new QWidget;
    routeRow->setObjectName(u"routeHeading"_s);
    auto *routeLayout = new QHBoxLayout(routeRow);
    routeLayout->setContentsMargins(0, 8, 0, 0);
    routeLayout->addWidget(heading(u"خط السير"_s), 1);
    const QList<Json> merchants = JsonRead::rows(data, "routeMerchants");
    // Assigning needs both the permission and at least one merchant to choose from; otherwise the
    // heading stands alone.
    if (permits(m_services, u"Dispatch-custody"_s) && !merchants.isEmpty()) {
        QPushButton *assign = buttons::outlined(u"تعيين تاجر"_s);
        assign->setObjectName(u"assignButton"_s);
        const qint64 id = m_id;
        connect(assign, &QPushButton::clicked, this,
                [this, id, merchants] {
                    push([&data = gateway(), id, merchants] { return new RouteAssignPage(data, id, merchants); });
                });
        routeLayout->addWidget(assign);
    }
    blocks << routeRow;
    auto *pending = new ZvTable(
        {.columns = {column::strong(u"التاجر"_s, 3, [](const Json &row) { return JsonRead::shown(row, "name"); }),
                     column::computed(u"الأيام"_s, 2,
                                      [](const Json &row) { return rep_pages::pendingDays(JsonRead::at(row, u"days"_s)); }),
                     column::computed(u"الحالة"_s, 1, [](const Json &row) { return JsonRead::shown(row, "status"); })},
         .rows = JsonRead::rows(data, "routePending"),
         .emptyText = u"لم تُعيَّن تجار لهذا المندوب"_s});
    pending->setObjectName(u"routeTable"_s);
    blocks << pending;

    QLabel *latest = heading(u"آخر المستندات"_s);
    latest->setContentsMargins(0, 8, 0, 0);
    blocks << latest;
    auto *documents = new ZvTable(
        {.columns = {column::strong(u"الرقم"_s, 3, [](const Json &row) { return JsonRead::shown(row, "number"); }),
                     column::computed(u"النوع"_s, 1,
                                      [](const Json &row) { return rep_pages::documentType(JsonRead::shown(row, "type")); }),
                     column::computedChip(u"الحالة"_s,
                                          [](const Json &row) {
                                              // The chip keeps the raw status as its value and
                                              // takes its label from document_pages. "posted" is
                                              // the one positive status; any other, even an
                                              // unfamiliar one, gets the pending tone.
                                              const QString status = JsonRead::shown(row, "status");
                                              return column::StatusLabel{status, document_pages::statusLabel(status),
                                                                         status == u"posted"_s ? Tone::positive : Tone::pending};
                                          }),
                     column::computed(u"التاريخ"_s, 1,
                                      [](const Json &row) { return text_format::dateOnly(JsonRead::at(row, u"created_at"_s)); })},
         .rows = JsonRead::rows(data, "documents"),
         .emptyText = u"لا توجد بيانات"_s});
    documents->setObjectName(u"documentsTable"_s);
    blocks << documents;
    return blocks;
}

// ---- The edit form ----------------------------------------------------------------------

RepFormPage::RepFormPage(PanelData &gateway, Json representative, QList<Json> warehouses, QWidget *parent)
    : FormScreen(u"تعديل مندوب"_s,
                 [&gateway, representative, warehouses](QWidget *, std::function<void()> close) -> QWidget * {
                     // A record without a whole-number id gives no path, and submitTo receives
                     // that empty optional as it is.
                     const std::optional<QString> path = rep_pages::repPath(JsonRead::at(representative, u"id"_s));
                     return new FormPanel({
                         .fields = rep_pages::formFields(warehouses),
                         .initial = rep_pages::formInitial(representative),
                         .onSubmit = records::submitTo(gateway, u"POST"_s, path, u"تعديل مندوب"_s),
                         .submitLabel = u"حفظ"_s,
                         .onDone = [close](const SubmitResult &) { close(); },
                     });
                 },
                 parent)
    , m_representative(std::move(representative))
    , m_warehouses(std::move(warehouses))
{
    // The function that builds the form took its own copies of the record and warehouses while the
    // base was constructed, so moving the arguments into the members afterwards does not empty the
    // form.
    setObjectName(u"repForm"_s);
}

// qobject_cast passes a null form through as null, so the call is allowed before the form has been
// built.
FormPanel *RepFormPage::panel() const { return qobject_cast<FormPanel *>(form()); }

// ---- Route assignment -------------------------------------------------------------------

RouteAssignPage::RouteAssignPage(PanelData &data, qint64 representativeId, QList<Json> routeMerchants, QWidget *parent)
    : FormScreen(u"تعيين تاجر في خط السير"_s,
                 [this](QWidget *, std::function<void()> close) -> QWidget * { return build(std::move(close)); }, parent)
    , m_gateway(data)
    , m_id(representativeId)
    , m_merchants(std::move(routeMerchants))
{
    // The base is given a function that calls build, not a finished form. build reads m_merchants,
    // which is filled after the base constructor, so it has to run later than that.
    setObjectName(u"routeAssign"_s);
}

// Before build has made the chips this is an empty list, which keeps callers from treating a
// missing form as a choice.
QList<int> RouteAssignPage::days() const
{
    return m_days ? rep_pages::daysOf(m_days->ticked()) : QList<int>();
}

// Lays out the merchant box, the day chips and the button, and routes each change of choice to
// refreshButton. Merchant and days are read again at the click, so nothing chosen is stored in the
// button.
QWidget *RouteAssignPage::build(std::function<void()> close)
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto fieldLabel = [](const QString &text) {
        auto *label = new QLabel(text);
        // Plain text keeps a label from being interpreted as markup, which QLabel would otherwise
        // try to detect.
        label->setTextFormat(Qt::PlainText);
        AppTheme::setRole(label, "zvRole", u"fieldLabel"_s);
        return label;
    };
    column->addWidget(fieldLabel(u"التاجر"_s));
    m_merchantBox = new FormComboBox;
    m_merchantBox->setObjectName(u"merchantBox"_s);
    m_merchantBox->setPlaceholderText(u"اختر التاجر"_s);
    QList<combo_choices::Item> merchants;
    // as_const keeps the loop from detaching the shared list, which would copy it when it is also
    // held elsewhere.
    for (const Json &row : std::as_const(m_merchants)) {
        const QString key = JsonRead::str(row, "key");
        // A merchant without a key cannot be put on a route.
        // The phone is isolated: a number with spaces beside Arabic reads its groups backwards.
        merchants.append({JsonRead::shown(row, "name") + u" · "_s + text_format::ltr(JsonRead::shown(row, "phone")), key,
                          !key.isEmpty()});
    }
    // Set before the items are given and shown, when m_assign does not exist yet; refreshButton
    // tolerates a call that early.
    m_merchantChoice.onChanged = [this](const QString &) { refreshButton(); };
    m_merchantChoice.setItems(std::move(merchants));
    m_merchantChoice.show(m_merchantBox);
    column->addWidget(m_merchantBox);

    column->addWidget(fieldLabel(u"أيام الزيارة"_s));
    m_days = new FilterChips(rep_pages::weekDayChoices());
    m_days->setObjectName(u"dayChips"_s);
    connect(m_days, &FilterChips::toggled, this, [this] { refreshButton(); });
    column->addWidget(m_days);

    m_assign = buttons::filled(u"تعيين"_s);
    m_assign->setObjectName(u"assignButton"_s);
    // close is captured by copy, so the same button can start another attempt after a failed one.
    // The m_running test stops a second request while the first is still on its way.
    connect(m_assign, &QPushButton::clicked, this, [this, close] {
        if (!m_running)
            guarded::start(this, [this, close] { return assign(close); });
    });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(rep_pages::fixedWidth(m_assign, 200));
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    // Gives the button its starting state: with no merchant chosen or no day ticked it is
    // disabled.
    refreshButton();
    return form;
}

// Called after a change of merchant or days and at both ends of a request. The button is enabled
// when no request is running, a merchant key is set and at least one day is ticked.
void RouteAssignPage::refreshButton()
{
    if (m_assign)
        m_assign->setEnabled(!m_running && !m_merchantKey.isEmpty() && !days().isEmpty());
}

// Sends the current choice and closes the page on success. For the merchant "m1" with the chips 3
// and 1 ticked, the body holds merchant_key "m1" and days [1, 3].
QCoro::Task<> RouteAssignPage::assign(std::function<void()> close)
{
    const std::optional<rep_pages::RouteRequest> request = rep_pages::routeRequest(Json(m_id), m_merchantKey, days());
    // Checks again what the button's state already demands, as this does not rely on how it was
    // called. Reading days from the const body requires the member to exist, and routeRequest sets
    // it even for an empty list.
    if (!request || m_merchantKey.isEmpty() || request->body["days"].empty())
        co_return;
    // The page can be destroyed while the request is awaited, so a guarded pointer is taken
    // beforehand and tested before any member is touched again.
    QPointer<RouteAssignPage> self(this);
    m_running = true;
    refreshButton();
    auto running = form_kit::runAction(this, m_gateway,
                                       {.label = request->label, .path = request->path, .body = request->body});
    const bool done = co_await std::move(running);
    if (!self)
        co_return;
    // Cleared on failure as well as success; without it the button would stay disabled and the
    // user could not try again.
    m_running = false;
    refreshButton();
    // After a failure the page stays open with the merchant and days as they were chosen.
    if (done)
        close();
}

} // namespace inventory
