/*
 * Screens for moving stock: a list of transfers between warehouses with a form to send one, and a
 * list of representatives' orders with a details page where one is prepared, marked ready or
 * rejected. The free functions at the top turn a server answer into names, labels, checks and
 * request bodies, and keep no state. The transfers page and the details page store the last answer
 * and redraw from it, while what the user picks or types lives in separate members, so a reload
 * can refill the widgets around it. Row and page holds keep competing buttons from sending two
 * changes at once.
 */
#include "screens/inventory/order_transfer_pages.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "models/admin.h"
#include "models/json_member.h"
#include "models/json_read.h"
#include "models/paged.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "screens/inventory/document_pages.h"
#include "services/api_exception.h"
#include "services/panel_data.h"
#include "services/query_string.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/choice_chips.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/field_box.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/form_footer.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/form_save.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/layouts.h"
#include "widgets/frames/open_page.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/alert_kind.h"
#include "widgets/overlays/guarded.h"
#include "widgets/overlays/reason_dialog.h"
#include "widgets/record_rules.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"
#include "widgets/forms/record_save.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace order_transfer_pages {

// Merges both lists into one id-to-name map, so a cell needs no knowledge of which side its
// warehouse came from. An id found in both lists is inserted twice, and the name from
// toWarehouses, read last, stays.
QHash<QString, QString> warehouseNames(const Json &data)
{
    QHash<QString, QString> names;
    for (const char *key : {"fromWarehouses", "toWarehouses"})
        for (const Json &row : JsonRead::rows(data, key))
            names.insert(JsonRead::str(row, "id"), JsonRead::shown(row, "name"));
    return names;
}

// An id that the answer did not name falls back to its own text, so a transfer with a warehouse
// outside both lists still shows which one it is.
QString warehouseName(const QHash<QString, QString> &names, const Json &id)
{
    const auto found = names.constFind(JsonRead::text(id));
    return found == names.cend() ? JsonRead::shownText(id) : *found;
}

// Returns the message of the first rule that fails, or nothing when the transfer may be sent. The
// warehouses are looked at before the lines: from "3" to "3" gives the warehouse message even when
// there are no lines either.
std::optional<QString> checkTransfer(const QString &from, const QString &to, const QList<DocLine> &lines)
{
    if (from.isEmpty() || to.isEmpty() || from == to)
        return u"اختر مخزنين مختلفين."_s;
    // Counts the kept lines, not the entered ones: a list holding only lines that keptLines drops
    // fails just like an empty list.
    if (lines_editor::keptLines(lines).isEmpty())
        return u"أضف صنفاً واحداً على الأقل."_s;
    return std::nullopt;
}

// Builds the request from the list page's answer and the form's choices. It checks nothing itself,
// so checkTransfer has to pass first.
Json transferBody(const Json &data, const QString &from, const QString &to, const QList<DocLine> &lines)
{
    Json body = Json::object();
    // Both branches give an iterator of the same data, which keeps the comparison with data.end()
    // valid. Without a companyId the body still has company_id, as null; otherwise the value goes
    // over with its JSON type unchanged.
    const auto company = data.is_object() ? data.find("companyId") : data.end();
    body["company_id"] = company == data.end() ? Json() : *company;
    body["from_warehouse_id"] = from.toStdString();
    body["to_warehouse_id"] = to.toStdString();
    body["lines"] = lines_editor::movedLines(lines);
    return body;
}

namespace {

// The texts are pointers to string literals, so the table can be constexpr and nothing here owns
// memory.
struct OrderStatus {
    const char16_t *status;
    const char16_t *label;
    Tone tone;
};

// One table for the list and the details.
constexpr OrderStatus orderStatuses[] = {
    {u"requested", u"مطلوبة", Tone::pending},       {u"preparing", u"قيد التجهيز", Tone::pending},
    {u"ready", u"جاهزة للاستلام", Tone::positive}, {u"received", u"تم الاستلام", Tone::neutral},
    {u"rejected", u"مرفوضة", Tone::critical},       {u"cancelled", u"ملغاة", Tone::critical},
};

// Null means a status outside the table, and each caller picks its own fallback. The pointer leads
// into the static table, so it stays valid for the whole run.
const OrderStatus *findStatus(const QString &status)
{
    for (const OrderStatus &known : orderStatuses)
        if (status == QStringView(known.status))
            return &known;
    return nullptr;
}

// Only a JSON boolean true counts: a missing key, null, 1 or the text "true" all give false. The
// type is tested before get<bool>(), which throws on a value of another type.
bool flagTrue(const Json &data, const char *key)
{
    const auto found = data.is_object() ? data.find(key) : data.end();
    return found != data.end() && found->is_boolean() && found->get<bool>();
}


} // namespace

// A status outside the table is shown as the server wrote it: "ready" becomes its Arabic label,
// while an unlisted "held" stays "held".
QString orderStatusLabel(const QString &status)
{
    const OrderStatus *known = findStatus(status);
    return known ? QString::fromUtf16(known->label) : status;
}

// A status outside the table takes the critical tone, the same as a rejected or cancelled order.
Tone _orderTone(const QString &status)
{
    const OrderStatus *known = findStatus(status);
    return known ? known->tone : Tone::critical;
}

// Decides whether the details page shows its form and its quantity editors. Both conditions are
// needed: canAct sits beside the order in the answer, the status inside it. With canAct true,
// "preparing" can be edited and "ready" cannot.
bool preparable(const Json &data)
{
    const QString status = JsonRead::str(JsonRead::obj(data, "order"), "status");
    return flagTrue(data, "canAct") && (status == u"requested"_s || status == u"preparing"_s);
}

// "open" is expressed by sending no status at all, and OrdersPage::filter reads empty filters back
// as "open"; the two must change together. Another key goes out as it is, so "ready" gives
// status=ready.
Query ordersFilter(const QString &filter)
{
    if (filter == u"open"_s)
        return {};
    return {{u"status"_s, filter}};
}

// The keys and their order do not depend on the data, so the chips can be made from a null answer
// and relabelled later by key. Counts of {"requested": 4} give 4 in the requested label and 0 in
// the ready one.
QList<std::pair<QString, QString>> orderChoices(const Json &data)
{
    const Json counts = JsonRead::obj(data, "counts");
    const auto count = [&counts](const char *key) { return JsonRead::shown(counts, key, u"0"_s); };
    return {{u"open"_s, u"المفتوحة"_s},
            {u"requested"_s, u"مطلوبة ("_s + count("requested") + u")"_s},
            {u"ready"_s, u"جاهزة ("_s + count("ready") + u")"_s},
            {u"received"_s, u"مستلمة"_s},
            {u"rejected"_s, u"مرفوضة"_s}};
}


// The order's own warehouse wins; without one, a warehouse is taken only when it is the single one
// offered. With none or several on offer the result is empty and the user has to choose.
QString preselectedWarehouse(const Json &data)
{
    const QString own = JsonRead::str(JsonRead::obj(data, "order"), "warehouse_id");
    if (!own.isEmpty())
        return own;
    const QList<Json> warehouses = JsonRead::rows(data, "warehouses");
    return warehouses.size() == 1 ? JsonRead::str(warehouses.first(), "id") : QString();
}

// Gives an object from line id to the quantity as text, without turning it into a number: "3"
// typed on line "12" becomes {"12": "3"}. Lines without an id have no key to be sent under and are
// left out. The quantities come from the texts that update fills in, not from the widgets, so
// lines never scrolled into view are included.
Json preparedQuantities(const Json &order, const EditableTexts &prepared)
{
    Json entries = Json::object();
    for (const Json &line : JsonRead::rows(order, "lines")) {
        const QString id = JsonRead::str(line, "id");
        if (!id.isEmpty())
            entries[id.toStdString()] = prepared.text(id).toStdString();
    }
    return entries;
}

} // namespace order_transfer_pages

using namespace order_transfer_pages;

namespace {

// Guards the offer of a new transfer: canSend must be a real boolean true, so a missing or
// differently typed value leaves the button out.
bool isTrue(const Json &data, const char *key)
{
    const auto found = data.is_object() ? data.find(key) : data.end();
    return found != data.end() && found->is_boolean() && found->get<bool>();
}

// Uses a cell widget instead of plain text because the number is drawn strong.
ZvColumn numberColumn()
{
    return {.label = u"الرقم"_s,
            .cell = [](const Json &row) -> QWidget * {
                return widgets::cellText(JsonRead::shown(row, "number"), {.strong = true});
            },
            .flex = 3};
}

ZvColumn dateColumn()
{
    // A missing created_at reaches dateOnly as null. The row itself must be an object, since
    // value() throws on another JSON type.
    return {.label = u"التاريخ"_s, .flex = 1,
            .text = [](const Json &row) { return text_format::dateOnly(row.value("created_at", Json())); }};
}

// How many lines a transfer or an order holds.
ZvColumn linesColumn(QString label)
{
    return {.label = std::move(label), .flex = 1, .numeric = true,
            .text = [](const Json &row) {
                // size() also answers for values that are not lists, 1 for a text for example, so
                // anything but an array is counted as 0.
                const auto lines = row.find("lines");
                return QString::number(lines != row.end() && lines->is_array() ? lines->size() : 0);
            }};
}

// A warehouse's name by the names the page read from its last answer.
ZvColumn warehouseColumn(QString label, const char *key, const QHash<QString, QString> &names)
{
    // The names are held by reference: the page replaces the map's content with each answer and
    // the cells drawn afterwards see the new names. The map must therefore outlive the column, as
    // a member of the page does. The key is kept as a bare pointer, so pass a string literal.
    return {.label = std::move(label), .flex = 1,
            .text = [&names, key](const Json &row) { return warehouseName(names, row.value(key, Json())); }};
}

} // namespace

// --- list ---------------------------------------------------------------------

TransfersPage::TransfersPage(AppServices &services, QWidget *parent)
    : ListFrame(services,
          {.title = u"تحويل بين المخازن"_s,
           .path = u"/admin/inventory/transfers"_s,
           // The names go in before the rows: the warehouse cells read them.
           .rows = [this](const Json &data) { return read(data); },
           .columns = {numberColumn(),
                       warehouseColumn(u"من"_s, "warehouse_id", m_names),
                       warehouseColumn(u"إلى"_s, "to_warehouse_id", m_names),
                       document_pages::statusColumn(Tone::pending, Tone::neutral),
                       dateColumn()},
           .emptyText = u"لم تُرسل تحويلات بعد"_s,
           .tableTitle = u"التحويلات المرسلة"_s,
           .above = [this] { return makeIncoming(); },
           .onAnswer = [this](const Json &, ListFrame &) { offerCreate(); }},
          parent)
{
    setObjectName(u"transfersPage"_s);
}

// Builds the section above the main list but leaves it without rows. read() uses both pointers set
// here, so this has to run before the first answer is read.
QWidget *TransfersPage::makeIncoming()
{
    ZvTable::Spec incoming;
    incoming.columns = {numberColumn(), warehouseColumn(u"من"_s, "warehouse_id", m_names), linesColumn(u"الأسطر"_s),
                        dateColumn()};
    // Without the permission the waiting transfers are still listed, only with no accept and
    // reject buttons. The permission is read once, when the table is built.
    if (permits(services(), u"Receive-stock"_s)) {
        incoming.trailing = [this](const Json &row) { return actionsFor(row); };
        incoming.trailingWidth = 150;
    }
    m_incoming = new ZvTable(std::move(incoming));
    m_incomingSection = layouts::titled(u"تحويلات بانتظار قبولك"_s, m_incoming);
    return m_incomingSection;
}

// Splits one answer over two tables: the incoming rows are put in their table here, and the sent
// ones are returned for the list frame to show.
Paged TransfersPage::read(const Json &data)
{
    // An answer that is not an object is treated as an empty one, so later reads of m_data need no
    // check and both tables simply become empty.
    m_data = data.is_object() ? data : Json::object();
    m_names = warehouseNames(m_data);
    const QList<Json> incomingRows = JsonRead::rows(m_data, "incoming");
    // The whole section goes, title included, when nothing waits to be accepted; the next answer
    // with incoming rows brings it back.
    m_incomingSection->setVisible(!incomingRows.isEmpty());
    m_incoming->setRows(incomingRows);
    // No pager: of a paged envelope only its rows are shown.
    return {.rows = JsonRead::rows(m_data, "transfers")};
}

// Runs after each answer because canSend belongs to the answer and may change on a refresh.
void TransfersPage::offerCreate()
{
    QList<QWidget *> actions{refreshButton()};
    // Cleared first, so the pointer is null whenever the button is not offered and does not keep
    // pointing at the one from an earlier answer.
    m_create = nullptr;
    if (isTrue(m_data, "canSend")) {
        m_create = buttons::filled(u"تحويل جديد"_s);
        m_create->setIcon(icons::icon(u"add"_s, Qt::white));
        connect(m_create, &QPushButton::clicked, this, [this] {
            // The form gets a copy of the answer that offered this button. It keeps working on
            // those warehouses and products even if the list refreshes meanwhile.
            openPage(this, [&data = services().data(), listData = m_data] { return new TransferFormPage(data, listData); });
        });
        actions << m_create;
    }
    header()->setActions(actions);
}

// Makes one cell with both buttons for an incoming transfer. They differ only in texts, colour and
// the end of the path.
QWidget *TransfersPage::actionsFor(const Json &row)
{
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QString key = JsonRead::str(row, "id");
    // The plain key names the hold shared by the two buttons; the path takes the id in its segment
    // form.
    const QString id = query_string::pathSegment(key);
    struct Act {
        QString label;
        QString action;
        QString ending;
        bool danger;
    };
    for (const Act &act : {Act{u"قبول"_s, u"قبول تحويل"_s, u"/accept"_s, false},
                           Act{u"رفض"_s, u"رفض تحويل"_s, u"/reject"_s, true}}) {
        QPushButton *button = buttons::text(act.label);
        if (act.danger)
            AppTheme::setRole(button, "accent", u"error"_s);
        // For an id of 15 the two paths end in transfers/15/accept and transfers/15/reject.
        const QString path = u"/admin/inventory/transfers/"_s + id + act.ending;
        // One change at a time per transfer: accepting and rejecting it at once
        // would send both.
        rowHold()->add(key, button);
        // Label and path are captured as copies: act refers into the loop's temporary list, which
        // is gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, key, label = act.action, path] {
            rowHold()->run(this, key, [this, label, path]() -> QCoro::Task<> {
                auto sending = form_kit::runAction(this, services().data(), {.label = label, .path = path});
                co_await std::move(sending);
            });
        });
        layout->addWidget(button);
    }
    return cell;
}

// --- form ---------------------------------------------------------------------

TransferFormPage::TransferFormPage(PanelData &data, Json listData, QWidget *parent)
    : SubPage({.title = u"تحويل جديد"_s}, parent)
    , m_gateway(data)
    , m_data(listData.is_object() ? std::move(listData) : Json::object())
{
    setObjectName(u"transferFormPage"_s);
    auto *form = new QWidget;
    QVBoxLayout *column = layouts::columnOf(form, 12);
    auto *sides = new QHBoxLayout;
    sides->setSpacing(12);
    // Source and target are filled from separate lists, so a warehouse may be offered on one side
    // only. One offered on both can be picked twice; checkTransfer refuses that on sending.
    m_source = new FormComboBox;
    m_source->setPlaceholderText(u"اختر المخزن"_s);
    combo_choices::fill(m_source, combo_choices::itemsOf(JsonRead::rows(m_data, "fromWarehouses")), m_sourceId);
    m_target = new FormComboBox;
    m_target->setPlaceholderText(u"اختر المخزن"_s);
    combo_choices::fill(m_target, combo_choices::itemsOf(JsonRead::rows(m_data, "toWarehouses")), m_targetId);
    sides->addWidget(new FieldBox(u"من مخزن"_s, m_source), 1);
    sides->addWidget(new FieldBox(u"إلى مخزن"_s, m_target), 1);
    column->addLayout(sides);

    // m_lines is the list that the editor and save() share: checkTransfer and transferBody read it
    // directly, with no step that collects lines from the editor.
    m_editor = new LinesEditor(m_lines, {.products = JsonRead::rows(m_data, "products"),
                                         .available = JsonRead::obj(m_data, "available"),
                                         .showAvailable = true,
                                         .withCost = false});
    column->addWidget(m_editor);
    // activated comes from the user's choice and not from filling the box in code. Changing the
    // source also changes which stock the lines are compared with, so the editor gets the new
    // figures at once; the target has no such effect.
    connect(m_source, &QComboBox::activated, this, [this](int index) {
        m_sourceId = index < 0 ? QString() : m_source->itemData(index).toString();
        m_editor->setAvailable(availableFor(m_sourceId), true);
    });
    connect(m_target, &QComboBox::activated, this, [this](int index) {
        m_targetId = index < 0 ? QString() : m_target->itemData(index).toString();
    });

    m_footer = new FormFooter(buttons::filled(u"إرسال التحويل"_s));
    m_footer->onClick(this, [this] { return save(); });
    column->addWidget(m_footer);
    setBody(layouts::cardBody(form, 1100));
}

// Before a source is chosen the general figures are used. Afterwards it is the entry of
// availableByWarehouse under the warehouse's id, and a warehouse missing there does not fall back
// to the general figures.
Json TransferFormPage::availableFor(const QString &warehouse) const
{
    if (warehouse.isEmpty())
        return JsonRead::obj(m_data, "available");
    return JsonRead::obj(JsonRead::obj(m_data, "availableByWarehouse"), warehouse.toStdString());
}

QPushButton *TransferFormPage::sendButton() const
{
    return m_footer->button();
}

QString TransferFormPage::errorText() const
{
    return m_footer->message();
}

// Runs from the footer's button. A failed check ends here with its message in the footer and sends
// nothing.
QCoro::Task<> TransferFormPage::save()
{
    if (const auto failed = checkTransfer(m_sourceId, m_targetId, m_lines)) {
        m_footer->setMessage(*failed);
        co_return;
    }
    // The body is built from the members at this moment, so later edits in the form do not alter
    // the request. Sent and queued saves have different wordings because a queued one has not
    // reached the server yet.
    auto saving = form_kit::save(this, m_gateway, m_footer->wired({.path = u"/admin/inventory/transfers"_s,
                                                        .label = u"تحويل مخزون"_s,
                                                        .body = transferBody(m_data, m_sourceId, m_targetId, m_lines),
                                                        .sentText = QString::fromUtf16(form_kit::doneMessage),
                                                        .sentKind = std::nullopt,
                                                        .queuedText = QString::fromUtf16(queuedMessage),
                                                        .queuedKind = std::nullopt}));
    co_await std::move(saving);
}

// --- orders -------------------------------------------------------------------

OrdersPage::OrdersPage(AppServices &services, QWidget *parent)
    : ListFrame(services,
          {.title = u"طلبيات المناديب"_s,
           .path = u"/admin/inventory/orders"_s,
           .listKey = u"orders"_s,
           .columns =
               {
                   numberColumn(),
                   {.label = u"المندوب"_s, .flex = 2,
                    .text = [](const Json &row) {
                        return JsonRead::shown(JsonRead::obj(row, "representative"), "name", u"—"_s);
                    }},
                   linesColumn(u"الأصناف"_s),
                   {.label = u"الحالة"_s,
                    .cell = [](const Json &row) -> QWidget * {
                        const QString status = JsonRead::shown(row, "status");
                        return new StatusChip(orderStatusLabel(status), _orderTone(status));
                    },
                    .flex = 1},
                   {.label = u"التاريخ"_s, .flex = 1,
                    .text = [](const Json &row) {
                        // The day of the request is preferred; a requested_at that is null or
                        // missing gives way to created_at.
                        const Json requested = row.value("requested_at", Json());
                        return text_format::dateOnly(requested.is_null() ? row.value("created_at", Json()) : requested);
                    }},
               },
           .emptyText = u"لا توجد طلبيات في هذه الحالة"_s,
           .onRowTap =
               [this](const Json &row) {
                   // A row that yields no record id has no details to load, so the tap does
                   // nothing.
                   const std::optional<RecordId> id = RecordId::of(row);
                   if (!id)
                       return;
                   // The id is copied out of the row, so opening the page does not depend on the
                   // row staying alive.
                   openPage(this, [this, orderId = id->value()] {
                       // this-> is required: the constructor's parameter of the same name hides
                       // the services() method here.
                       return new OrderDetailsPage(this->services().data(), orderId);
                   });
               },
           .above = [this] { return makeChips(); },
           .onAnswer = [this](const Json &data, ListFrame &) { showCounts(data); }},
          parent)
{
    setObjectName(u"ordersPage"_s);
}

// Starts from a null answer, so the counted chips read 0 until showCounts puts in the real
// numbers.
QWidget *OrdersPage::makeChips()
{
    QList<ChoiceChips::Choice> choices;
    for (const auto &[key, label] : orderChoices(Json()))
        choices.append({key, label});
    m_chips = new ChoiceChips(std::move(choices), filter());
    // The chip already selected goes back to the first page too.
    connect(m_chips, &ChoiceChips::chosen, this, [this](const QString &key) { setFilters(ordersFilter(key)); });
    return m_chips;
}

// Reads the choice back from the list's own filters instead of keeping a second copy. It relies on
// ordersFilter giving at most one pair: no filters mean "open", status=ready means "ready".
QString OrdersPage::filter() const
{
    return filters().isEmpty() ? u"open"_s : filters().constFirst().second.text();
}

// Changes the labels in place and leaves the chips themselves alone. The selection is set again
// from the filters in use, so the marked chip matches the rows shown.
void OrdersPage::showCounts(const Json &data)
{
    for (const auto &[key, label] : orderChoices(data))
        m_chips->setLabel(key, label);
    m_chips->setSelected(filter());
}

// --- order details -------------------------------------------------------------

namespace {

// A free function because the base class needs the path before m_orderId is set; path() uses it
// too, so loading and actions share one address.
QString orderPath(qint64 orderId)
{
    return records::recordPath(u"/admin/inventory/orders"_s, orderId);
}

} // namespace

OrderDetailsPage::OrderDetailsPage(PanelData &data, qint64 orderId, QWidget *parent)
    : DetailPage(data, {.title = u"طلبية مندوب"_s,
                        .path = orderPath(orderId),
                        .parts = [this](const Json &, DetailPage &) { return parts(); },
                        .update = [this](const Json &data, DetailPage &) { update(data); }},
                       parent)
    , m_orderId(orderId)
{
    setObjectName(u"orderDetailsPage"_s);
}

QString OrderDetailsPage::path() const
{
    return orderPath(m_orderId);
}

// Builds the widgets empty and keeps pointers to them; update() then fills the same widgets from
// each answer, so it can only run after this.
QList<QWidget *> OrderDetailsPage::parts()
{
    auto *summary = new QWidget;
    auto *summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    summaryColumn->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    m_number = new ElidedLabel(QString(), ZV::titleLg(), 1);
    m_chip = new StatusChip(QString());
    top->addWidget(m_number, 0);
    top->addWidget(m_chip, 0, Qt::AlignVCenter);
    top->addStretch(1);
    summaryColumn->addLayout(top);
    // The order of these labels fixes the indexes update() uses: 0 the representative, 1 the
    // representative's note, 2 the warehouse's note.
    for (const QString &label : {u"المندوب"_s, u"ملاحظة المندوب"_s, u"ملاحظة المخزن"_s}) {
        auto *row = new InfoRow(label, QString());
        m_info << row;
        summaryColumn->addWidget(row);
    }
    // No columns yet: they depend on whether the order can be edited, which only an answer tells.
    m_table = new ZvTable(ZvTable::Spec{});
    m_form = buildForm();
    return {new ZvCard(summary), m_table, m_form};
}

// Builds the form whatever the order's status; update() decides whether the form, and the prepare
// button in it, can be seen.
QWidget *OrderDetailsPage::buildForm()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_warehouses = new FormComboBox;
    m_warehouses->setPlaceholderText(u"اختر المخزن"_s);
    // An index below 0 keeps the earlier warehouse, unlike the transfer form, where it clears the
    // choice.
    connect(m_warehouses, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_preparingWarehouse = m_warehouses->itemData(index).toString();
    });
    column->addWidget(new FieldBox(u"المخزن الذي يجهّز الطلبية"_s, m_warehouses));
    m_noteField = new QLineEdit;
    // m_note follows each change of the field, so the ready action and update() read the member
    // and not the widget.
    connect(m_noteField, &QLineEdit::textChanged, this, [this](const QString &text) { m_note = text; });
    column->addWidget(new FieldBox(u"ملاحظة للمندوب (اختياري)"_s, m_noteField));

    m_prepare = buttons::outlined(u"بدء التجهيز"_s);
    m_ready = buttons::filled(u"تم التجهيز"_s);
    m_reject = buttons::outlined(u"رفض الطلبية"_s);
    AppTheme::setRole(m_reject, "accent", u"error"_s);
    // The three change the order: from the press (the reason's question
    // included) to the answer none of them can be pressed.
    m_hold->bind(m_prepare, this, [this]() -> QCoro::Task<> {
        // Starting the preparation sends the warehouse alone; quantities and note go only with the
        // ready action. The body is put together at the press, so it holds the current choice.
        Json body = Json::object();
        body["warehouse_id"] = m_preparingWarehouse.toStdString();
        auto acting = _act(u"prepare"_s, std::move(body), u"بدء تجهيز طلبية"_s, true);
        co_await std::move(acting);
    });
    m_hold->bind(m_ready, this, [this]() -> QCoro::Task<> {
        Json body = Json::object();
        body["warehouse_id"] = m_preparingWarehouse.toStdString();
        // Takes the lines from the last answer and their quantities from the typed texts, matched
        // by line id.
        body["prepared"] = preparedQuantities(JsonRead::obj(m_data, "order"), m_preparedQty);
        body["note"] = m_note.toStdString();
        auto acting = _act(u"ready"_s, std::move(body), u"تجهيز طلبية"_s, true);
        co_await std::move(acting);
    });
    m_hold->bind(m_reject, this, [this] { return reject(); });
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(m_prepare);
    actions->addWidget(m_ready);
    actions->addWidget(m_reject);
    actions->addStretch(1);
    column->addLayout(actions);
    return new ZvCard(form);
}

// Runs for each answer, the first and those after an action. The order inside matters: the
// warehouse is settled before its box is filled, and the quantities are added before the table
// gets its rows, because the cells look them up.
void OrderDetailsPage::update(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    const Json order = JsonRead::obj(m_data, "order");
    const QString status = JsonRead::str(order, "status");
    const bool editable = preparable(m_data);
    // Only an empty choice is preselected, so a warehouse the user picked survives a reload.
    if (m_preparingWarehouse.isEmpty())
        m_preparingWarehouse = preselectedWarehouse(m_data);

    m_number->setText(JsonRead::shown(order, "number"));
    m_chip->setLabel(orderStatusLabel(JsonRead::shown(order, "status")));
    m_chip->setTone(_orderTone(status));
    m_info[0]->setValue(JsonRead::shown(JsonRead::obj(order, "representative"), "name"));
    m_info[1]->setValue(JsonRead::shown(order, "note"));
    m_info[2]->setValue(JsonRead::shown(order, "warehouse_note"));

    const Json available = JsonRead::obj(m_data, "available");
    // requested_qty wins whenever the key exists, even as null; qty stands in only when it is
    // absent. {"qty": 5} gives 5, and {"requested_qty": 3, "qty": 5} gives 3.
    const auto requested = [](const Json &line) {
        const auto found = line.find("requested_qty");
        return found != line.end() ? *found : line.value("qty", Json());
    };
    // Starts as a plain column of the stored quantity and is turned into an editing one below when
    // the order can still be prepared.
    ZvColumn prepared{.label = u"المجهّز"_s, .flex = 1, .numeric = true,
                      .text = [](const Json &line) { return text_format::qty(line.value("prepared_qty", Json())); }};
    if (editable) {
        // Every line starts at its requested quantity now, drawn or not: the
        // table builds its lines only as they come into view, and "تم التجهيز"
        // sends them all. A quantity already typed stays.
        for (const Json &line : JsonRead::rows(order, "lines")) {
            const QString id = JsonRead::str(line, "id");
            if (!id.isEmpty())
                m_preparedQty.add(id, text_format::plainNumber(requested(line)));
        }
        // The text is removed so that the column is left with the cell widget as its single
        // source.
        prepared.text = {};
        prepared.cell = [this](const Json &line) -> QWidget * {
            const QString id = JsonRead::str(line, "id");
            // A line without an id has no entry to edit and would not be sent, so it shows its
            // stored quantity as plain text.
            if (id.isEmpty() || !m_preparedQty.contains(id))
                return widgets::cellText(text_format::qty(line.value("prepared_qty", Json())));
            return editable_cells::numericEditor(m_preparedQty, id);
        };
    }
    // Set again with each answer, since the cells carry that answer's stock figures and the
    // editable state.
    m_table->setColumns({
        {.label = u"الصنف"_s,
         .cell = [](const Json &line) -> QWidget * {
             QString name = JsonRead::shown(JsonRead::obj(line, "product"), "name");
             // A product without a name is shown by its number, so product_id 12 still gives a
             // cell that can be told apart.
             if (name.isEmpty())
                 name = u"صنف "_s + JsonRead::shown(line, "product_id");
             return widgets::cellText(name, {.strong = true});
         },
         .flex = 4},
        {.label = u"المطلوب"_s, .flex = 1, .numeric = true,
         .text = [requested](const Json &line) { return text_format::qty(requested(line)); }},
        {.label = u"المتاح"_s, .flex = 1, .numeric = true,
         .text = [available](const Json &line) {
             const std::string product = JsonRead::str(line, "product_id").toStdString();
             // A product missing from the stock figures is shown as 0, not as an empty cell.
             const auto found = available.find(product);
             return text_format::qty(found == available.end() ? Json(0) : *found);
         }},
        prepared,
    });
    m_table->setEmptyText(ZvTable::defaultEmptyText());
    m_table->setRows(JsonRead::rows(order, "lines"));

    // The form is hidden, not removed, so its widgets remain valid for the lines below and for
    // later answers.
    m_form->setVisible(editable);
    // Preparation can be started once: at "preparing" the form stays with only the ready and
    // reject buttons.
    m_prepare->setVisible(status == u"requested"_s);
    {
        // The order's own warehouse stays even when not offered (shown by its
        // id); a warehouse the user picked that the answer dropped is cleared,
        // and the order's own (or the only one) is taken again, as at the start.
        const QList<combo_choices::Item> items = combo_choices::itemsOf(JsonRead::rows(m_data, "warehouses"));
        const QString own = JsonRead::str(order, "warehouse_id");
        combo_choices::fill(m_warehouses, items, m_preparingWarehouse, combo_choices::Preselect::none, own);
        // Empty at this point means the picked warehouse was dropped. The second fill is needed
        // because the first one has already drawn the box without a choice.
        if (m_preparingWarehouse.isEmpty()) {
            m_preparingWarehouse = preselectedWarehouse(m_data);
            combo_choices::fill(m_warehouses, items, m_preparingWarehouse, combo_choices::Preselect::none, own);
        }
    }
    // An unchanged field is left alone, since setText() would move the cursor to the end while the
    // user types. The blocker keeps this write from coming back through textChanged.
    if (m_noteField->text() != m_note) {
        const QSignalBlocker blocking(m_noteField);
        m_noteField->setText(m_note);
    }
}

// Common end of the three actions: sends the body to the order's path followed by the action, such
// as /ready. When a warehouse is needed and none is chosen, the user gets a warning and nothing is
// sent.
QCoro::Task<> OrderDetailsPage::_act(QString action, Json body, QString label, bool needsWarehouse)
{
    if (needsWarehouse && m_preparingWarehouse.isEmpty()) {
        widgets::toast(this, QString::fromUtf16(chooseWarehouseMessage), AlertKind::warning);
        co_return;
    }
    auto sending = form_kit::runAction(
        this, gateway(),
        {.label = label, .path = path() + u"/"_s + query_string::pathSegment(action), .body = std::move(body)});
    co_await std::move(sending);
}

// Gives no value when the question ends without a reason, which reject() takes as a change of
// mind.
QCoro::Task<std::optional<QString>> OrderDetailsPage::_askReason(QWidget *context)
{
    const QString title = u"سبب الرفض"_s;
    const QString hint = QString::fromUtf16(rejectHint);
    const QString confirm = u"رفض"_s;
    auto asking = reason_dialog::askReason(context, title, hint, confirm);
    co_return co_await std::move(asking);
}

// Asks first and sends afterwards. The page may be closed while the question is open, so it is
// watched through a QPointer across the wait.
QCoro::Task<> OrderDetailsPage::reject()
{
    QPointer<OrderDetailsPage> self(this);
    auto asking = _askReason(this);
    const std::optional<QString> reason = co_await std::move(asking);
    // self is tested first because view() may only be called on a living page. With no reason
    // given, or no content left in the view, the order is left as it is.
    if (!self || !reason || !view()->content())
        co_return;
    Json body = Json::object();
    body["reason"] = reason->toStdString();
    const QString action = u"reject"_s;
    const QString label = u"رفض طلبية"_s;
    // An order can be rejected before any warehouse is chosen, so the check in _act is switched
    // off.
    const bool needsWarehouse = false;
    auto acting = _act(action, body, label, needsWarehouse);
    co_await std::move(acting);
}

} // namespace inventory
