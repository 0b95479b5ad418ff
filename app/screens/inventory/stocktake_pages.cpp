/*
 * Shows the stocktakes and the count sheet of one of them, and sends what the user does there:
 * start, save counts, approve. The list page keeps each answer, draws warehouse names and the
 * start box from it, and opens the sheet for a tapped row or for the id that a start answer
 * redirects to. The sheet page keeps typed counts by row index apart from the answer, so a reload
 * can redraw the table around them. Saving and approving share one hold, and an approval first
 * sends the counts that are not yet saved. The small functions at the top read answers and build
 * the count body without any widget.
 */
#include "screens/inventory/stocktake_pages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "models/admin.h"
#include "models/json_read.h"
#include "models/record_id.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "services/api_exception.h"
#include "services/panel_data.h"
#include "services/query_string.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/form_save.h"
#include "widgets/frames/open_page.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/guarded.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"
#include "widgets/forms/record_save.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace stocktake_pages {

QString statusLabel(const QString &status)
{
    return status == u"counting"_s ? u"قيد العدّ"_s : u"معتمد"_s;
}

// Splitting gives at least one piece even for an empty text, so constLast has something to read.
// "/admin/inventory/stocktakes/42" gives "42" and so 42, while a path ending in "/" leaves an
// empty last piece.
std::optional<qint64> redirectId(const Json &answer)
{
    const QString redirect = JsonRead::str(answer, "redirect");
    const std::optional<RecordId> id = RecordId::fromText(redirect.split(u'/').constLast());
    return id ? std::optional<qint64>(id->value()) : std::nullopt;
}

double differenceValue(const Json &row)
{
    // A row that is not an object is replaced by null first, because value() throws on anything
    // but an object.
    const Json value = JsonRead::numberOf(row.is_object() ? row.value("difference", Json()) : Json());
    return value.is_number() ? value.get<double>() : 0;
}

// Takes every key, not just the changed ones, and trims each text the same way sendCounts and
// hasUnsaved do, so that what is sent and what is later compared are the same texts.
Json countBody(const EditableTexts &counted)
{
    Json counts = Json::object();
    for (const QString &key : counted.keys())
        counts[key.toStdString()] = counted.text(key).trimmed().toStdString();
    return {{"counts", counts}};
}

// Compares texts, not numbers. With "counted" 5 in the row, a typed "5" is saved; a typed "7" is
// unsaved, unless `saved` holds "7" for that index. With "6" there the result is true, since the
// last save carried another count.
bool hasUnsaved(const EditableTexts &counted, const Json &data, const QHash<QString, QString> &saved)
{
    for (const Json &row : JsonRead::rows(data, "rows")) {
        const QString key = JsonRead::str(row, "index");
        // A row that has no text of its own cannot have an unsaved one.
        if (!counted.contains(key))
            continue;
        const QString typed = counted.text(key).trimmed();
        // plainNumber also fills the editors' first text in update, so an untouched row compares
        // equal here.
        if (typed == text_format::plainNumber(row.value("counted", Json())))
            continue;
        // The answer on screen can be older than the last save, above all when that save is still
        // queued, so the page's own record is asked as well.
        if (const auto kept = saved.constFind(key); kept != saved.constEnd() && *kept == typed)
            continue;
        return true;
    }
    return false;
}

} // namespace stocktake_pages

using namespace stocktake_pages;

namespace {

ZvColumn qtyColumn(const QString &label, const char *key)
{
    // The column keeps the pointer, not a copy of the text, so the key has to outlive the table;
    // the callers pass string literals.
    return column::computed(label, 1, [key](const Json &row) { return text_format::qty(row.value(key, Json())); }, true);
}


} // namespace

// --- list ---------------------------------------------------------------------

StocktakesPage::StocktakesPage(AppServices &services, QWidget *parent)
    : ListFrame(services,
          {.title = u"الجرد"_s,
           .path = u"/admin/inventory/stocktakes"_s,
           // The names go in before the rows: the warehouse cells read them.
           .rows = [this](const Json &data) { return read(data); },
           .columns =
               {
                   column::strong(u"الرقم"_s, 3, [](const Json &row) { return JsonRead::shown(row, "number"); }),
                   {.label = u"المخزن"_s, .flex = 2,
                    .text = [this](const Json &row) {
                        // A warehouse that the answer does not list is shown by its id.
                        return m_names.value(JsonRead::str(row, "warehouse_id"), JsonRead::shown(row, "warehouse_id"));
                    }},
                   {.label = u"الحالة"_s,
                    .cell = [](const Json &row) -> QWidget * {
                        const QString status = JsonRead::shown(row, "status");
                        return new StatusChip(statusLabel(status),
                                              status == u"counting"_s ? Tone::pending : Tone::positive);
                    },
                    .flex = 1},
                   {.label = u"التاريخ"_s, .flex = 1,
                    .text = [](const Json &row) { return text_format::dateOnly(row.value("created_at", Json())); }},
               },
           .emptyText = u"لا توجد عمليات جرد"_s,
           .onRowTap =
               [this](const Json &row) {
                   // A row whose id cannot be read opens nothing.
                   const std::optional<RecordId> id = RecordId::of(row);
                   if (!id)
                       return;
                   openPage(this, [this, id = id->value()] { return new StocktakeDetailsPage(this->services(), id); });
               },
           .refresh = false,
           .actions = [this] { return startControls(); },
           .onAnswer = [this](const Json &, ListFrame &) { offerWarehouses(); }},
          parent)
{
    setObjectName(u"stocktakesPage"_s);
}

// Makes the box and the button and ties both to m_startWarehouse, which is a member and so keeps
// the choice when the controls are made again. Without the permission nothing is made and the
// heading gets no controls.
QList<QWidget *> StocktakesPage::startControls()
{
    if (!permits(services(), u"Count-stocktake"_s))
        return {};
    m_warehouses = new FormComboBox;
    m_warehouses->setPlaceholderText(u"المخزن"_s);
    m_warehouses->setMinimumWidth(200);
    m_start = buttons::filled(u"بدء جرد"_s);
    m_start->setIcon(icons::icon(u"play_arrow"_s, Qt::white));
    m_hold->bind(m_start, this, [this] { return start(); }, !m_startWarehouse.isEmpty());
    // Keeps the button in step with the box: it is ready only while a warehouse is chosen.
    m_startWarehouse.onChanged = [this](const QString &value) { m_hold->setReady(m_start, !value.isEmpty()); };
    m_startWarehouse.show(m_warehouses);
    // Asked again after the box has been filled, so that the button agrees with the choice
    // whatever show did to it.
    m_hold->setReady(m_start, !m_startWarehouse.isEmpty());
    return {m_warehouses, m_start};
}

// Stores the answer for offerWarehouses and start, which read m_data later, and fills the names
// before it hands the rows back.
Paged StocktakesPage::read(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    const QList<Json> warehouses = JsonRead::rows(m_data, "warehouses");
    // Without this, warehouses that are gone from the newest answer would keep their names here.
    m_names.clear();
    for (const Json &row : warehouses)
        m_names.insert(JsonRead::str(row, "id"), JsonRead::shown(row, "name"));
    // No pager: of a paged envelope only its rows are shown.
    return {.rows = JsonRead::rows(m_data, "stocktakes")};
}

// The only warehouse is chosen for the user; one the answer dropped is
// cleared, and nothing can be started until another is chosen.
void StocktakesPage::offerWarehouses()
{
    m_startWarehouse.setItems(combo_choices::itemsOf(JsonRead::rows(m_data, "warehouses")));
    // New items can set or clear the choice, so the button is matched to it once more.
    m_hold->setReady(m_start, !m_startWarehouse.isEmpty());
}

// Sends the chosen warehouse with the company of the newest answer. The page may be closed before
// the answer comes, so the callback reaches it only through a guarded pointer.
QCoro::Task<> StocktakesPage::start()
{
    Json body = Json::object();
    const auto company = m_data.find("companyId");
    // A missing companyId is sent as null; the key itself is present in each start request.
    body["company_id"] = company == m_data.end() ? Json() : *company;
    body["warehouse_id"] = m_startWarehouse.value().toStdString();
    QPointer<StocktakesPage> self(this);
    // A started stocktake opens its count sheet, with no message of its own.
    auto sending = form_kit::save(
        this, services().data(), {.path = u"/admin/inventory/stocktakes/start"_s,
               .label = u"بدء جرد"_s,
               .body = std::move(body),
               .sentText = QString(),
               .sentTextOnly = true,
               .queuedText = QString::fromUtf16(queuedStartMessage),
               .done = [self](const SubmitResult &result) {
                   // A queued start has no server answer yet, so there is no id and no sheet to
                   // open. The same holds for an answer whose redirect does not end in an id.
                   std::optional<qint64> id;
                   if (!result.queued)
                       id = redirectId(result.data);
                   if (!self || !id)
                       return;
                   guarded::start(self, [self, id = *id]() -> QCoro::Task<> {
                       // Checked a second time, as the page can go between the callback and the
                       // run of this task.
                       if (!self)
                           co_return;
                       auto pushing = resource_list::pushPage(self, new StocktakeDetailsPage(self->services(), id));
                       co_await std::move(pushing);
                   });
               }});
    co_await std::move(sending);
}

// --- details ------------------------------------------------------------------

namespace {

// A free function, because the constructor needs the path for its base class before m_id is set.
QString stocktakePath(qint64 stocktakeId)
{
    return records::recordPath(u"/admin/inventory/stocktakes"_s, stocktakeId);
}

} // namespace

// The base is constructed before the members, so the path is built from the parameter; path()
// would read m_id too early. The lambdas only capture `this` here and use the members when they
// are called.
StocktakeDetailsPage::StocktakeDetailsPage(AppServices &services, qint64 stocktakeId, QWidget *parent)
    : DetailPage(services.data(), {.title = u"جرد"_s,
                        .path = stocktakePath(stocktakeId),
                        .parts = [this](const Json &, DetailPage &) -> QList<QWidget *> {
                            // Starts without columns or rows: they depend on the stocktake's
                            // status, so update sets them. update uses m_table unchecked, so this
                            // has to run before it.
                            m_table = new ZvTable(ZvTable::Spec{});
                            return {m_table};
                        },
                        .update = [this](const Json &data, DetailPage &) { update(data); }},
                       parent)
    , m_services(services)
    , m_id(stocktakeId)
{
    setObjectName(u"stocktakeDetailsPage"_s);
}

QString StocktakeDetailsPage::path() const
{
    return stocktakePath(m_id);
}

// Redraws the whole sheet from an answer: title, actions, columns and rows. Once the status is no
// longer "counting", the same pass drops both buttons and turns the count column into plain text.
void StocktakeDetailsPage::update(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    const Json stocktake = JsonRead::obj(m_data, "stocktake");
    m_counting = JsonRead::str(stocktake, "status") == u"counting"_s;
    const QList<Json> rows = JsonRead::rows(m_data, "rows");
    // Gives each row's editor its first text. This runs for every answer, so typed counts last
    // across reloads only as long as add leaves a key it already holds unchanged.
    for (const Json &row : rows)
        m_counted.add(JsonRead::str(row, "index"), text_format::plainNumber(row.value("counted", Json())));

    setTitle(u"جرد "_s + text_format::ltr(JsonRead::shown(stocktake, "number")));
    setSubtitle(u"المخزن: "_s + JsonRead::shown(m_data, "warehouseName") + u" — "_s
                + (m_counting ? u"قيد العدّ"_s : u"معتمد"_s));
    QList<QWidget *> actions;
    // Cleared first, so that saveButton and approveButton give null when this answer or the
    // permissions do not offer the action.
    m_save = nullptr;
    m_approve = nullptr;
    if (m_counting && permits(m_services, u"Count-stocktake"_s)) {
        m_save = buttons::outlined(u"حفظ العدّ"_s);
        m_hold->bind(m_save, this, [this] { return saveCounts(); });
        actions << m_save;
    }
    if (m_counting && permits(m_services, u"Approve-stocktake"_s)) {
        m_approve = buttons::filled(u"اعتماد"_s);
        m_hold->bind(m_approve, this, [this] { return approve(); });
        actions << m_approve;
    }
    // Called with an empty list too, so that buttons from an earlier answer do not stay.
    setActions(actions);

    // Begins as a read-only column like its neighbours and is changed to an editor only while
    // counting.
    ZvColumn counted = qtyColumn(u"المعدود"_s, "counted");
    if (m_counting) {
        counted.text = {};
        counted.cell = [this](const Json &row) -> QWidget * {
            // The editor works on m_counted under the row's index, the key that countBody sends
            // and hasUnsaved looks up.
            return editable_cells::numericEditor(m_counted, JsonRead::str(row, "index"));
        };
    }
    m_table->setColumns({
        column::strong(u"الصنف"_s, 4,
                       [](const Json &row) { return JsonRead::shown(row, "name") + u"  "_s + JsonRead::shown(row, "code"); }),
        qtyColumn(u"عند البدء"_s, "snapshot"),
        counted,
        {.label = u"الفرق"_s,
         .cell = [](const Json &row) -> QWidget * {
             // No difference is not the same as a difference of zero: the first shows a dash, the
             // second a plain amount.
             const auto difference = row.find("difference");
             if (difference == row.end() || difference->is_null())
                 return widgets::cellText(u"—"_s);
             // The number serves only for colour and weight; the text comes from the value as
             // received. So -3 is strong in the error colour, 2 strong in the success colour, and
             // 0 plain.
             const double value = differenceValue(row);
             std::optional<QColor> color;
             if (value < 0)
                 color = ZV::error;
             else if (value > 0)
                 color = ZV::success;
             return widgets::cellText(text_format::qty(*difference), {.color = color, .strong = value != 0});
         },
         .flex = 1,
         .numeric = true},
        qtyColumn(u"حركة أثناء الجرد"_s, "during"),
    });
    m_table->setEmptyText(ZvTable::defaultEmptyText());
    m_table->setRows(rows);
}

QCoro::Task<> StocktakeDetailsPage::saveCounts()
{
    auto sending = sendCounts();
    co_await std::move(sending);
}

// Shared by the save button and the approval. It returns whether the counts were taken, which
// approve needs to know before it goes on.
QCoro::Task<bool> StocktakeDetailsPage::sendCounts()
{
    QPointer<StocktakeDetailsPage> self(this);
    // Copied before the wait, because the user can go on typing while the request runs. m_saved
    // must hold what was sent, not what is in the editors afterwards.
    QHash<QString, QString> sent;
    for (const QString &key : m_counted.keys())
        sent.insert(key, m_counted.text(key).trimmed());
    auto sending = form_kit::runAction(
        this, gateway(), {.label = u"حفظ عدّ الجرد"_s, .path = path() + u"/count"_s, .body = countBody(m_counted)});
    const bool taken = co_await std::move(sending);
    // A count the outbox holds is saved as much as one the server has: the
    // approval queued after it finds it there.
    if (taken && self)
        self->m_saved = std::move(sent);
    co_return taken;
}

QCoro::Task<> StocktakeDetailsPage::approve()
{
    // The hold keeps "حفظ العدّ" and "اعتماد" apart: a count save on its way
    // has ended before this runs, so what it sent counts as saved here.
    QPointer<StocktakeDetailsPage> self(this);
    // Decided once, before the question: the same answer picks the note in the message and whether
    // counts are sent first.
    const bool unsaved = hasUnsaved(m_counted, m_data, m_saved);
    QString message = u"سيغيّر الاعتماد أرصدة المخزن نهائياً حسب الفروقات."_s;
    if (unsaved)
        message += u" "_s + QString::fromUtf16(unsavedNote);
    auto asking = widgets::confirmDialog(this, u"اعتماد"_s, message, u"اعتماد الجرد"_s);
    const bool confirmed = co_await std::move(asking);
    // The dialog can outlast the page, so both the reply and the page are checked before a member
    // is touched.
    if (!confirmed || !self)
        co_return;
    // Both go through the ordered outbox, so the counts arrive before the approval offline too.
    if (unsaved) {
        auto saving = sendCounts();
        const bool saved = co_await std::move(saving);
        // If the counts were not taken, the approval is not sent, since it would go out without
        // them.
        if (!saved || !self)
            co_return;
    }
    auto sending = form_kit::runAction(this, gateway(), {.label = u"اعتماد الجرد"_s, .path = path() + u"/approve"_s});
    co_await std::move(sending);
}

} // namespace inventory
