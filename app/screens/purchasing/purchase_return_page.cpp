/*
 * Loads the returnable lines of one purchase invoice, lets quantities be typed against them, and
 * sends these with a day and a reason as one action. The view hands its answer to build(), which
 * makes the widgets and ends in show(); a later answer goes to show() alone. Typed and picked
 * values are held in members, and body() reads only those, never the widgets. Both coroutines hold
 * the page through a QPointer, as it may be destroyed while they wait.
 */
#include "screens/purchasing/purchase_return_page.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "screens/purchasing/purchasing_labels.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/field_box.h"
#include "widgets/forms/form_kit.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/zv_table.h"
#include "widgets/forms/record_save.h"

using namespace Qt::StringLiterals;

namespace purchasing {

namespace returns {

// Rows whose id gives no text are skipped. The quantity cell in build() applies the same test, so
// the ids collected here are those of the rows that get an input; the two must change together.
QStringList rowIds(const QList<Json> &rows)
{
    QStringList ids;
    for (const Json &row : rows) {
        if (const std::optional<QString> id = RecordId::textOf(JsonRead::at(row, u"id"_s)))
            ids << *id;
    }
    return ids;
}

// Quantities go out as the typed text, not as parsed numbers, so "0" is sent while blanks are not.
// With ids 7 and 9 holding " 2 " and "  ", qty becomes {"7": "2"}. Going through `ids` rather than
// the stored texts is what keeps out rows no longer listed.
Json body(const QDate &returnDate, const QString &reason, const EditableTexts &quantities, const QStringList &ids)
{
    Json qty = Json::object();
    for (const QString &id : ids) {
        const QString typed = quantities.text(id).trimmed();
        if (!typed.isEmpty())
            qty[id.toStdString()] = typed.toStdString();
    }
    Json body = Json::object();
    body["return_date"] = _iso(returnDate).toStdString();
    body["reason"] = reason.trimmed().toStdString();
    body["qty"] = std::move(qty);
    return body;
}

} // namespace returns

// The one path built here serves both the load and the send in submit().
PurchaseReturnPage::PurchaseReturnPage(PanelData &data, qint64 invoiceId, QWidget *parent)
    : SubPage({.title = QString::fromUtf16(pageTitle)}, parent)
    , m_data(data)
    , m_invoiceId(invoiceId)
    , m_path(records::recordPath(u"/admin/purchasing/invoices"_s, invoiceId, u"/return"_s))
{
    setObjectName(u"purchaseReturn"_s);
    // Inside the two callbacks `data` is the loaded Json and hides the constructor's PanelData of
    // the same name.
    m_view = new ApiView(data,
                         {.path = m_path,
                          .build = [this](const Json &data, ApiView &) { return build(data); },
                          .update = [this](QWidget *, const Json &data) { show(data); }});
    setBody(m_view);
}

Json PurchaseReturnPage::body() const
{
    return returns::body(m_returnDate, m_reason, m_quantities, m_shownIds);
}

// Returns null before the table exists, for an unknown id, and for a row whose cell holds no line
// edit. The 5 is the zero-based place of the quantity column in build(), so it has to follow any
// change in the columns.
QLineEdit *PurchaseReturnPage::quantityEdit(const QString &rowId) const
{
    if (!m_table)
        return nullptr;
    const QList<Json> &rows = m_table->rows();
    for (int row = 0; row < rows.size(); ++row) {
        const std::optional<QString> id = RecordId::textOf(JsonRead::at(rows[row], u"id"_s));
        if (id && *id == rowId)
            return qobject_cast<QLineEdit *>(m_table->cell(row, 5));
    }
    return nullptr;
}

// The date button and the reason field start from the members, so building again shows what was
// already picked or typed.
QWidget *PurchaseReturnPage::build(const Json &data)
{
    auto *scroll = new ScrollBody(16, 0, m_view);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // The three quantity columns show the server's texts as they come.
    auto serverText = [](const char *key) {
        // Captures the pointer by value, since the returned function is used after serverText has
        // returned. The keys must therefore be string literals or otherwise outlive the table.
        return [key](const Json &row) { return JsonRead::shown(row, key); };
    };
    m_table = new ZvTable(
        {.columns = {column::strong(u"الصنف"_s, 3, serverText("name")),
                     column::computed(u"الوحدة"_s, 1, serverText("unit")),
                     column::computed(u"المفوتر"_s, 1, serverText("invoiced"), true),
                     column::computed(u"سبق إرجاعه"_s, 1, serverText("returned"), true),
                     column::computed(u"القابل للإرجاع"_s, 1, serverText("returnable"), true),
                     {.label = u"كمية المرتجع"_s,
                      .cell = [this](const Json &row) -> QWidget * {
                          const std::optional<QString> id = RecordId::textOf(JsonRead::at(row, u"id"_s));
                          if (!id)
                              return nullptr;
                          // The editor is tied to the page's stored texts by row id, not by row
                          // position, so a reordered answer still finds each quantity.
                          QLineEdit *edit = editable_cells::numericEditor(m_quantities, *id);
                          edit->setObjectName(u"returnQty"_s);
                          edit->setProperty("rowId", *id);
                          edit->setLayoutDirection(Qt::LeftToRight);
                          return edit;
                      },
                      .numeric = true}}});
    m_table->setObjectName(u"returnRows"_s);
    column->addWidget(m_table);

    auto *dateRow = new QHBoxLayout;
    m_date = buttons::outlined(_iso(m_returnDate));
    m_date->setObjectName(u"returnDate"_s);
    m_date->setIcon(icons::icon(u"event"_s, ZV::ink));
    connect(m_date, &QPushButton::clicked, this, [this] { pickDate(); });
    m_date->setMinimumWidth(200);
    m_date->setToolTip(u"تاريخ المرتجع"_s);
    dateRow->addWidget(m_date);
    dateRow->addStretch(1);
    column->addLayout(dateRow);
    m_reasonEdit = new QLineEdit(m_reason);
    m_reasonEdit->setObjectName(u"returnReason"_s);
    // Keeps m_reason in step with the field, as body() never looks at the widget.
    connect(m_reasonEdit, &QLineEdit::textChanged, this, [this](const QString &text) { m_reason = text; });
    column->addWidget(new FieldBox(u"سبب المرتجع"_s, m_reasonEdit));

    auto *submitRow = new QHBoxLayout;
    m_submit = buttons::filled(QString::fromUtf16(submitLabel));
    m_submit->setObjectName(u"submitReturn"_s);
    m_submit->setMinimumWidth(200);
    // The click runs submit() through the hold, whose state submitting() reports.
    m_hold->bind(m_submit, this, [this] { return submit(); });
    submitRow->addWidget(m_submit);
    submitRow->addStretch(1);
    column->addLayout(submitRow);

    scroll->add(new ZvCard(content));
    // Has to come after the table is made: show() fills rows only into an existing table.
    show(data);
    return scroll;
}

// The ids are registered before setRows(), so each stored text has its entry by the time a cell
// asks for its editor. m_shownIds is replaced with every answer while m_quantities is never
// pruned, which is why a vanished row's text survives without being sent.
void PurchaseReturnPage::show(const Json &data)
{
    const QList<Json> rows = JsonRead::rows(data, "rows");
    m_shownIds = returns::rowIds(rows);
    for (const QString &id : m_shownIds)
        m_quantities.add(id, QString());
    // Equal rows leave every line, and the focused quantity, as it is.
    if (m_table)
        m_table->setRows(rows);
}

QCoro::Task<> PurchaseReturnPage::pickDate()
{
    QPointer<PurchaseReturnPage> page(this);
    // A coroutine lambda's captures live in the lambda object, not in the coroutine's frame, so
    // that object has to stay alive until the task ends. The same holds for the task in submit().
    auto task = [page]() -> QCoro::Task<> {
        if (!page)
            co_return;
        const QDate initial = page->m_returnDate;
        const QDate first(2020, 1, 1);
        // Tomorrow is the latest day on offer: on 28 February 2023 the picker ends at 1 March.
        const QDate last = QDateTime::currentDateTime().addDays(1).date();
        const QString title = u"تاريخ المرتجع"_s;
        auto picking = date_picker::pickDate(page, initial, first, last, title);
        const std::optional<QDate> day = co_await std::move(picking);
        // No day from the picker leaves the earlier one in place.
        if (!page || !day)
            co_return;
        page->m_returnDate = *day;
        if (page->m_date)
            page->m_date->setText(_iso(*day));
    };
    const guarded::Options options;
    auto running = guarded::run(this, std::move(task), options);
    co_await std::move(running);
}

// The action takes its copy of the body before anything is awaited, so edits made while it is
// being sent do not change what goes out.
QCoro::Task<> PurchaseReturnPage::submit()
{
    QPointer<PurchaseReturnPage> page(this);
    form_kit::Action action{.label = QString::fromUtf16(pageTitle), .path = m_path, .body = body()};
    auto task = [page, action = std::move(action)]() -> QCoro::Task<bool> {
        if (!page)
            co_return false;
        auto sending = form_kit::runAction(page, page->m_data, action);
        co_return co_await std::move(sending);
    };
    const guarded::Options options;
    auto running = guarded::run(this, std::move(task), options);
    const std::optional<bool> sent = co_await std::move(running);
    // Members must not be touched past this point unless the page still exists.
    if (!page)
        co_return;
    // An empty result from the guarded run counts as not sent, so the page then stays open with
    // its entries.
    if (sent.value_or(false))
        page->closePage(QVariant(true));
}

} // namespace purchasing
