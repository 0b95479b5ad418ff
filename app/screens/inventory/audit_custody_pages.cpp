/*
 * Builds two inventory pages: a log of operations that can be narrowed by date, and a list of what
 * representatives hold, with a filter and an Excel export. Both leave fetching to an ApiView. On
 * the audit page a change of dates goes through setDates, which updates the header and gives the
 * view a new query. On the custody page the view calls build and update with the answer, and the
 * filter works on the copy in m_data without a new request. build has to come before update and
 * showRows, because it creates the widgets they fill.
 */
#include "screens/inventory/audit_custody_pages.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/iso_date.h"
#include "models/json_member.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/file_actions.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/overlays/guarded.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/table_view.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace {

// The column keeps the key as a bare pointer and reads it whenever a cell text is made, so the key
// must outlive the table. String literals, as passed here, do.
ZvColumn textColumn(QString label, const char *key, int flex, bool numeric = false)
{
    return {.label = std::move(label), .flex = flex, .numeric = numeric,
            .text = [key](const Json &row) { return JsonRead::shown(row, key); }};
}

QVBoxLayout *pageColumn(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The name of a row's id (its member `key`) in an id-to-name object; the id
// itself when it has none.
QString nameIn(const Json &names, const Json &row, std::string_view key)
{
    // Members of a JSON object are looked up by string, so the id is read as text first.
    const QString id = JsonRead::str(row, key);
    const QString name = names.is_object() ? JsonRead::shown(names, id.toStdString()) : QString();
    return name.isEmpty() ? JsonRead::shown(row, key) : name;
}

} // namespace

// --- audit --------------------------------------------------------------------

AuditPage::AuditPage(PanelData &data, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"auditPage"_s);
    m_fromButton = buttons::outlined(QString::fromUtf16(fromLabel));
    m_fromButton->setIcon(icons::icon(u"calendar_today"_s, ZV::ink));
    connect(m_fromButton, &QPushButton::clicked, this, [this] { guarded::start(this, [this] { return _pick(true); }); });
    m_toButton = buttons::outlined(QString::fromUtf16(toLabel));
    m_toButton->setIcon(icons::icon(u"calendar_today"_s, ZV::ink));
    connect(m_toButton, &QPushButton::clicked, this, [this] { guarded::start(this, [this] { return _pick(false); }); });
    m_header = new PageHeader(u"سجل العمليات"_s, {}, {m_fromButton, m_toButton});

    // A function that makes the spec, not a spec: table_view::of receives the maker, and the
    // finished table comes back through the callback that sets m_table.
    const auto spec = [] {
        ZvTable::Spec spec;
        spec.emptyText = u"لا توجد عمليات في هذه الفترة"_s;
        spec.columns = {textColumn(u"الوقت"_s, "at", 2),
                        column::strong(u"الإجراء"_s, 2, [](const Json &row) { return JsonRead::shown(row, "action"); }),
                        textColumn(u"المرجع"_s, "ref", 3), textColumn(u"المنفّذ"_s, "actor", 1),
                        textColumn(u"التفاصيل"_s, "detail", 3)};
        return spec;
    };
    m_view = new ApiView(data, table_view::of(u"/admin/inventory/audit"_s, spec, "events",
                                              [this](ZvTable *table) { m_table = table; }));
    QVBoxLayout *layout = pageColumn(this);
    layout->addWidget(m_header);
    layout->addWidget(m_view, 1);
}

QString AuditPage::_fmt(const std::optional<QDate> &date)
{
    return date ? iso_date::dayText(*date) : QString();
}

QDate AuditPage::firstDay()
{
    return QDate(2024, 1, 1);
}

// Tomorrow, found by adding 86400 seconds to the present time: 10 March 15:00 gives 11 March. It
// is worked out at each call, so the limit moves on while the page stays open.
QDate AuditPage::lastDay()
{
    return QDateTime::currentDateTime().addSecs(86400).date();
}

// The one place where the range changes, used by both pickers and the clear button, so header and
// query stay in step. A bound that is not set is left out of the query entirely; with neither set
// the query is empty.
void AuditPage::setDates(std::optional<QDate> from, std::optional<QDate> to)
{
    m_from = from;
    m_to = to;
    Query query;
    if (m_from)
        query.append({u"from"_s, _fmt(m_from)});
    if (m_to)
        query.append({u"to"_s, _fmt(m_to)});
    refreshHeader();
    m_view->setQuery(query);
}

// Brings the button texts and the clear button in line with m_from and m_to. m_clear is non-null
// exactly while the clear button is in the header, so the header's actions are replaced only when
// the range changes between empty and set.
void AuditPage::refreshHeader()
{
    m_fromButton->setText(m_from ? text_format::ltr(_fmt(m_from)) : QString::fromUtf16(fromLabel));
    m_toButton->setText(m_to ? text_format::ltr(_fmt(m_to)) : QString::fromUtf16(toLabel));
    const bool any = m_from || m_to;
    if (any && !m_clear) {
        m_clear = buttons::text(QString::fromUtf16(clearLabel));
        connect(m_clear, &QPushButton::clicked, this, [this] { setDates(std::nullopt, std::nullopt); });
        m_header->setActions({m_fromButton, m_toButton, m_clear});
    } else if (!any && m_clear) {
        // The button may be the one emitting: the header deletes it later.
        m_clear = nullptr;
        m_header->setActions({m_fromButton, m_toButton});
    }
}

// Asks for one bound and leaves the other as it is. Closing the picker without a date changes
// nothing, and the QPointer covers a page that is destroyed while the picker is open.
QCoro::Task<> AuditPage::_pick(bool isFrom)
{
    QPointer<AuditPage> self(this);
    auto picking = date_picker::pickDate(this, QDate::currentDate(), firstDay(), lastDay(),
                                         QString::fromUtf16(isFrom ? fromLabel : toLabel));
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    if (isFrom)
        setDates(picked, m_to);
    else
        setDates(m_from, picked);
}

// --- custody ------------------------------------------------------------------

CustodyPage::CustodyPage(AppServices &services, QWidget *parent)
    : QWidget(parent), m_files(file_actions::FileServices::of(services))
{
    setObjectName(u"custodyPage"_s);
    QToolButton *refresh = buttons::icon(u"refresh"_s, u"تحديث"_s);
    // m_view is created further down. The handler reads the member at the click, after the
    // constructor has finished, so the order does no harm.
    connect(refresh, &QToolButton::clicked, this, [this] { m_view->reload(); });
    m_export = buttons::outlined(u"تصدير Excel"_s);
    m_export->setIcon(icons::icon(u"download"_s, ZV::ink));
    // The export names the company of the page shown: none before an answer is.
    m_export->setEnabled(false);
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (!m_view->content())
            return;
        guarded::start(this, [this]() -> QCoro::Task<> {
            // Everything needed from the page is read before the co_await. A lambda's captures
            // belong to the closure object and not to the coroutine, so they should not be relied
            // on after it suspends.
            const auto &loaded = m_view->loaded();
            const Json data = loaded ? ApiView::contentData(loaded->data) : Json::object();
            auto saving = file_actions::downloadAndSave(this, m_files, QString::fromUtf16(exportPath),
                                                        {.query = {{u"company_id"_s, JsonRead::str(data, "companyId")}}});
            co_await std::move(saving);
        });
    });
    m_view = new ApiView(services.data(),
                         {.path = u"/admin/inventory/custody"_s,
                          .build = [this](const Json &data, ApiView &) { return build(data); },
                          .update = [this](QWidget *, const Json &data) { update(data); }});
    // Follows the content on every settle, so the button is usable only while there is a page
    // whose company can be exported.
    connect(m_view, &ApiView::settled, this, [this] { m_export->setEnabled(m_view->content() != nullptr); });
    QVBoxLayout *layout = pageColumn(this);
    layout->addWidget(new PageHeader(u"عهد المناديب"_s, {}, {refresh, m_export}));
    layout->addWidget(m_view, 1);
}

// Creates the selector and an empty table, then lets update fill them, so the first answer and
// later ones take the same path.
QWidget *CustodyPage::build(const Json &data)
{
    auto *body = new ScrollBody;
    m_selectorBox = new QWidget;
    auto *row = new QHBoxLayout(m_selectorBox);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(u"المندوب"_s);
    label->setTextFormat(Qt::PlainText);
    AppTheme::setRole(label, "zvRole", u"fieldLabel"_s);
    m_selector = new FormComboBox;
    m_selector->setObjectName(u"custody-rep-filter"_s);
    m_selector->setFixedWidth(280);
    m_selectedChoice.show(m_selector);
    // A new choice only filters the rows already held; nothing is fetched.
    m_selectedChoice.onChanged = [this](const QString &) { showRows(); };
    row->addWidget(label);
    row->addWidget(m_selector);
    row->addStretch(1);
    body->add(m_selectorBox);
    ZvTable::Spec spec;
    spec.emptyText = u"لا توجد عهد حالياً"_s;
    m_table = new ZvTable(std::move(spec));
    body->add(m_table);
    update(data);
    return body;
}

// Takes over a new answer in a fixed order: columns first, then the selector's items, then the
// rows through showRows. The columns are set anew each time because both the names and the cost
// column depend on the answer.
void CustodyPage::update(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    const auto flag = m_data.find("canCost");
    // The cost column appears only for a real boolean true. A missing flag, a number 1 or the text
    // "true" leaves it out.
    const bool withCost = flag != m_data.end() && flag->is_boolean() && flag->get<bool>();
    const Json reps = JsonRead::obj(m_data, "representatives");
    const Json products = JsonRead::obj(m_data, "products");
    QList<ZvColumn> columns = {
        column::strong(u"المندوب"_s, 2,
                       [reps](const Json &row) { return nameIn(reps, row, "representative_id"); }),
        {.label = u"الصنف"_s, .flex = 3,
         .text = [products](const Json &row) { return nameIn(products, row, "product_id"); }},
        {.label = u"الكمية"_s, .flex = 1, .numeric = true,
         .text = [](const Json &row) { return text_format::qty(row.value("on_hand", Json())); }},
    };
    if (withCost)
        columns.append({.label = u"التكلفة"_s, .flex = 1, .numeric = true,
                        .text = [](const Json &row) { return text_format::money(row.value("total_cost", Json())); }});
    m_table->setColumns(std::move(columns));

    QStringList ids;
    QList<Json> firstRows;   // of each id, for its name
    for (const Json &row : JsonRead::rows(m_data, "rows")) {
        const QString id = JsonRead::str(row, "representative_id");
        // Keeps the order of first appearance. Rows with the ids 7, 7, 9 give ids 7 and 9, with
        // the first and third row as their name sources, so both lists share one index.
        if (!ids.contains(id)) {
            ids << id;
            firstRows << row;
        }
    }
    // With one representative or none there is nothing to choose, so the selector is hidden and
    // offers only the item for all.
    const bool shown = ids.size() > 1;
    QList<combo_choices::Item> items{{QString::fromUtf16(allLabel), QString()}};
    // A choice that the new answer no longer offers (or no selector at all) is dropped.
    if (shown)
        for (qsizetype i = 0; i < ids.size(); ++i)
            items.append({nameIn(reps, firstRows[i], "representative_id"), ids[i]});
    {
        // Shown below, once the columns are set.
        const auto changed = std::exchange(m_selectedChoice.onChanged, nullptr);
        m_selectedChoice.setItems(std::move(items));
        m_selectedChoice.onChanged = changed;
    }
    m_selectorBox->setVisible(shown);
    showRows();
}

// An empty m_selected stands for all representatives, matching the empty value of the first
// selector item. The rows are read afresh from m_data each time, so a filter never narrows the
// result of an earlier one.
void CustodyPage::showRows()
{
    QList<Json> rows = JsonRead::rows(m_data, "rows");
    if (!m_selected.isEmpty())
        rows.removeIf([this](const Json &row) { return JsonRead::str(row, "representative_id") != m_selected; });
    m_table->setRows(std::move(rows));
}

} // namespace inventory
