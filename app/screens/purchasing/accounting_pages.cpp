/*
 * Holds the accounting pages: chart of accounts, account map, journal and trial balance, together
 * with the purchasing settings. Functions in the accounting namespace turn an answer into labels,
 * form fields, initial values and request bodies; the pages place the results in widgets. Pages
 * that send something keep the newest answer in m_data, because the company's id and, for the map,
 * the purposes are taken from it at that moment. Journal and trial balance are only read: they
 * refill their scrolling body from each answer and set a new query on the view to show another
 * page or period.
 */
#include "screens/purchasing/accounting_pages.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/json_member.h"
#include "models/json_read.h"
#include "models/paged.h"
#include "models/record_path.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/date_range.h"
#include "widgets/forms/form_panel.h"
#include "widgets/forms/record_save.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/open_page.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/resource_list.h"
#include "widgets/tables/row_hold.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace purchasing {

namespace accounting {
namespace {

// An account as a choice: "code · name".
QString accountName(const Json &account)
{
    return JsonRead::shown(account, "code") + u" · "_s + JsonRead::shown(account, "name");
}

// Gives 0 for anything that is not a finite number. A NaN let through would equal nothing, so the
// zero checks and the comparison in balanced would quietly go wrong.
double amountOf(const Json &value)
{
    const Json number = JsonRead::numberOf(value);
    const double amount = number.is_number() ? number.get<double>() : 0.0;
    return std::isfinite(amount) ? amount : 0.0;
}

} // namespace

// A type that the answer does not name is shown by its own text, so the cell does not go blank.
QString typeLabel(const Json &types, const QString &type)
{
    const QString label = JsonRead::shown(types, type.toStdString());
    return label.isEmpty() ? type : label;
}

QString stateLabel(const Json &account)
{
    return JsonRead::flag(account, "is_active") ? u"فعّال"_s : u"موقوف"_s;
}

Tone stateTone(const Json &account)
{
    return JsonRead::flag(account, "is_active") ? Tone::positive : Tone::neutral;
}

// Names the action, not the state, so it runs opposite to stateLabel: an active account offers to
// be stopped, a stopped one to be activated.
QString toggleLabel(const Json &account)
{
    return JsonRead::flag(account, "is_active") ? u"إيقاف"_s : u"تفعيل"_s;
}

// True only for an object with at least one entry; an empty object, a list or a missing "used" all
// give false.
bool anyUsed(const Json &data)
{
    const Json &used = JsonRead::at(data, u"used"_s);
    return used.is_object() && !used.empty();
}

// Code, name and the group switch are in both forms. Type and parent are offered only for a new
// account, so an edit gives no way to change them.
QList<FieldSpec> accountFields(const Json &data, bool editing)
{
    QList<FieldSpec> fields{
        {.key = u"code"_s, .label = u"كود الحساب"_s, .required = true},
        {.key = u"name"_s, .label = u"اسم الحساب"_s, .required = true},
    };
    if (!editing) {
        const Json &types = JsonRead::at(data, u"types"_s);
        QList<Opt> typeOptions;
        if (types.is_object()) {
            // The options follow the order in which the types object is walked: its key is the
            // value sent, its text the label.
            for (auto it = types.begin(); it != types.end(); ++it)
                typeOptions.append({QString::fromStdString(it.key()), JsonRead::shownText(it.value())});
        }
        QList<Opt> parents;
        for (const Json &account : JsonRead::rows(data, "accounts")) {
            const QString id = JsonRead::str(account, "id");
            // Only group accounts can be parents, and one without an id could not be sent as a
            // choice.
            if (JsonRead::flag(account, "is_group") && !id.isEmpty())
                parents.append({id, accountName(account)});
        }
        fields.append({.key = u"type"_s, .label = u"النوع"_s, .type = FieldType::select, .required = true,
                       .options = typeOptions});
        // Not required, unlike the type: an account may stand at the top without a parent.
        fields.append({.key = u"parent_id"_s, .label = u"الحساب الأب"_s, .type = FieldType::select,
                       .options = parents});
    }
    fields.append({.key = u"is_group"_s, .label = u"حساب تجميعي"_s, .type = FieldType::toggle});
    return fields;
}

// An account being edited supplies its own values; for a new one only is_group is set.
Json accountInitial(const Json &account)
{
    Json initial = account.is_object() ? account : Json::object();
    // Overwritten with a real boolean, whatever form the answer used, so that the switch gets a
    // plain on or off.
    initial["is_group"] = JsonRead::flag(account, "is_group");
    return initial;
}

// Empty when the account's id cannot be used; open asks for this before it shows an edit form.
std::optional<QString> accountPath(const Json &account)
{
    return recordSavePath(u"/admin/accounting/accounts"_s, account);
}

// Sets company_id over any value the form may have carried under that name.
Json withCompany(Json values, const Json &data)
{
    // Anything that is not an object is replaced first, because setting a key on a list, text or
    // number throws.
    if (!values.is_object())
        values = Json::object();
    values["company_id"] = JsonRead::at(data, u"companyId"_s);
    return values;
}

// One select per purpose, all sharing the same accounts. The field key is the purpose with "map_"
// before it, so a purpose "stock" has the field "map_stock"; mapInitial and mapBody rely on the
// same prefix.
QList<FieldSpec> mapFields(const Json &data)
{
    QList<Opt> choices;
    for (const Json &account : JsonRead::rows(data, "accounts")) {
        // The choice is stored by account code, not by id as for a parent account, so an account
        // without a code cannot be offered.
        const QString code = JsonRead::str(account, "code");
        if (!code.isEmpty())
            choices.append({code, accountName(account)});
    }
    QList<FieldSpec> fields;
    const Json &purposes = JsonRead::at(data, u"purposes"_s);
    if (!purposes.is_object())
        return fields;
    for (auto it = purposes.begin(); it != purposes.end(); ++it)
        fields.append({.key = u"map_"_s + QString::fromStdString(it.key()), .label = JsonRead::shownText(it.value()),
                       .type = FieldType::select, .options = choices, .fullWidth = true});
    return fields;
}

// Turns the saved assignment into initial values under the prefixed keys, so "stock": 1130 becomes
// "map_stock": "1130". Codes are made text because the options they have to match are text.
Json mapInitial(const Json &data)
{
    Json initial = Json::object();
    const Json &current = JsonRead::at(data, u"current"_s);
    if (!current.is_object())
        return initial;
    for (auto it = current.begin(); it != current.end(); ++it) {
        const QString code = JsonRead::shownText(it.value());
        // A purpose without an account gets no initial value, so its select starts unchosen.
        if (!code.isEmpty())
            initial["map_" + it.key()] = code.toStdString();
    }
    return initial;
}

// Walks the purposes, not the form's values, so a value whose purpose the answer no longer lists
// is not sent. With the purposes "stock" and "tax", and the values "map_stock": "1130" and
// "map_tax": "", the map is {"stock": "1130"}.
Json mapBody(const Json &values, const Json &data)
{
    Json map = Json::object();
    const Json &purposes = JsonRead::at(data, u"purposes"_s);
    if (purposes.is_object()) {
        for (auto it = purposes.begin(); it != purposes.end(); ++it) {
            const QString chosen = JsonRead::str(values, "map_" + it.key());
            // A purpose left empty is absent from the map; it is not sent as null or as an empty
            // text.
            if (!chosen.isEmpty())
                map[it.key()] = chosen.toStdString();
        }
    }
    Json body = Json::object();
    body["company_id"] = JsonRead::at(data, u"companyId"_s);
    body["map"] = std::move(map);
    return body;
}

// The first page has no query at all, the same request as the page's first load; page 3 gives
// page=3.
Query journalQuery(int page)
{
    if (page <= 1)
        return {};
    return {{u"page"_s, QString::number(page)}};
}

// A journal line usually has one side at zero, and that side stays blank. The trial balance marks
// zero with a dash instead, through balanceAmount. In both, a value that cannot be read counts as
// zero.
QString journalAmount(const Json &value)
{
    return amountOf(value) == 0.0 ? QString() : text_format::money(value);
}

// A status other than these two is shown as the server sent it.
QString entryStatusLabel(const QString &status)
{
    if (status == u"posted"_s)
        return u"مرحّل"_s;
    if (status == u"reversed"_s)
        return u"معكوس"_s;
    return status;
}

Tone entryStatusTone(const QString &status)
{
    return status == u"posted"_s ? Tone::positive : Tone::neutral;
}

Query balanceQuery(const QString &from, const QString &to)
{
    return DateRange::query(from, to);
}

QString balanceAmount(const Json &value)
{
    return amountOf(value) == 0.0 ? u"—"_s : text_format::money(value);
}

// Allows for the rounding of floating-point amounts: 100.00 against 100.004 differs by 0.004 and
// is balanced, 100.00 against 100.01 is not. Totals that are both missing count as 0 and 0, so
// they are balanced too.
bool balanced(const Json &totals)
{
    return std::abs(amountOf(JsonRead::at(totals, u"debit"_s)) - amountOf(JsonRead::at(totals, u"credit"_s))) < 0.005;
}

// The keys are those of the answer's settings and also those posted back, so a key changed here
// has to change in settingsInitial as well.
QList<FieldSpec> settingsFields()
{
    return {
        {.key = u"tax_enabled"_s, .label = u"تفعيل ضريبة القيمة المضافة على المشتريات"_s, .type = FieldType::toggle,
         .fullWidth = true},
        {.key = u"default_tax_rate"_s, .label = u"نسبة الضريبة الافتراضية %"_s, .type = FieldType::number},
        {.key = u"prices_include_tax"_s, .label = u"الأسعار المدخلة شاملة الضريبة"_s, .type = FieldType::toggle,
         .fullWidth = true},
        {.key = u"price_alert_percent"_s, .label = u"نبّه عند ارتفاع السعر عن آخر شراء بأكثر من %"_s,
         .type = FieldType::number},
    };
}

Json settingsInitial(const Json &data)
{
    const Json settings = JsonRead::obj(data, "settings");
    Json initial = Json::object();
    initial["tax_enabled"] = JsonRead::flag(settings, "tax_enabled");
    initial["prices_include_tax"] = JsonRead::flag(settings, "prices_include_tax");
    // The two numbers are set only when the answer has them, so a missing rate leaves its field
    // without an initial value rather than showing 0. The switches above are set in either case.
    for (const char *key : {"default_tax_rate", "price_alert_percent"}) {
        const Json &value = JsonRead::at(settings, QString::fromLatin1(key));
        if (!value.is_null())
            initial[key] = form_kit::seed(value);
    }
    return initial;
}

} // namespace accounting

namespace {

// A view whose content is a scrolling column that `show` fills again from
// every answer.
ApiView::Config scrollingView(QString path, int spacing, std::function<void(ScrollBody *, const Json &)> show)
{
    // First build and later updates both go through `show`, and the body widget stays the same
    // between answers. So `show` has to clear the body itself, or each answer would be added below
    // the last one.
    return {.path = std::move(path),
            .build = [spacing, show](const Json &data, ApiView &view) -> QWidget * {
                auto *body = new ScrollBody(spacing, 0, &view);
                show(body, data);
                return body;
            },
            .update =
                [show](QWidget *content, const Json &data) {
                    // The view hands the content back as a plain QWidget; if it is not the
                    // scrolling body, nothing is drawn.
                    if (auto *body = qobject_cast<ScrollBody *>(content))
                        show(body, data);
                }};
}

// Strong only on the rows the predicate picks (group accounts).
ZvColumn strongWhen(const QString &label, int flex, std::function<QString(const Json &)> text,
                    std::function<bool(const Json &)> strong)
{
    ZvColumn column;
    column.label = label;
    column.flex = flex;
    column.cell = [text, strong](const Json &row) -> QWidget * {
        return widgets::cellText(text(row), {.strong = strong(row)});
    };
    return column;
}

// Posts a page's form through the page's gateway (queued offline).
QCoro::Task<SubmitResult> postForm(PanelData &gateway, QString path, QString label, std::optional<Json> body)
{
    // Path, label and body are taken by value, so the coroutine owns them while it waits. The
    // gateway is only referred to and has to outlive the request.
    const QString method = u"POST"_s;
    co_return co_await gateway.submit(method, path, label, body);
}

// A form in a card at most 860 pixels wide at the start side of a scrolling body.
ScrollBody *formBody(FormPanel *form, QWidget *parent)
{
    auto *body = new ScrollBody(16, FormScreen::maxCardWidth, parent);
    body->add(new ZvCard(form, QMargins(16, 16, 16, 16)));
    return body;
}

} // namespace

// ---- Chart of accounts ---------------------------------------------------------

AccountsPage::AccountsPage(PanelData &data, QWidget *parent)
    : ViewPage(data, u"دليل الحسابات"_s, {},
               {.path = u"/admin/accounting/accounts"_s,
                .build = [this](const Json &data, ApiView &) { return build(data); },
                .update = [this](QWidget *, const Json &data) { show(data); }},
               parent)
    , m_gateway(data)
{
    setObjectName(u"accountsPage"_s);
    // Before the first answer there is only the refresh button; setActions replaces the list once
    // accounts are known.
    header()->setActions({makeRefreshButton()});
}

// Looks for the first table below the body's canvas, so it gives null before build has run. A
// second table added to the body could be found in its place.
ZvTable *AccountsPage::table() const
{
    return m_body ? m_body->canvas()->findChild<ZvTable *>() : nullptr;
}

// Found by its object name, which has to stay the one that build gives the label.
QLabel *AccountsPage::note() const
{
    return m_body ? m_body->canvas()->findChild<QLabel *>(u"usedNote"_s) : nullptr;
}

// Makes the widgets once and leaves their contents to show, which later answers call as well.
// Rows, note and header buttons therefore follow one path for the first answer and for reloads.
QWidget *AccountsPage::build(const Json &data)
{
    // Set before show is called, because table() and note() search through m_body and would find
    // nothing without it.
    m_body = new ScrollBody(12, 0, view());
    auto *table = new ZvTable(
        {.columns =
             {
                 column::strong(u"الكود"_s, 1, [](const Json &row) { return text_format::ltr(JsonRead::shown(row, "code")); }),
                 strongWhen(
                     u"الحساب"_s, 4, [](const Json &row) { return JsonRead::shown(row, "name"); },
                     [](const Json &row) { return JsonRead::flag(row, "is_group"); }),
                 column::computed(u"النوع"_s, 2,
                           [this](const Json &row) {
                               // Reads the types from m_data when the cell is made, not from the
                               // answer that built the table, so a reload can bring new labels.
                               return accounting::typeLabel(JsonRead::obj(m_data, "types"), JsonRead::shown(row, "type"));
                           }),
                 column::computed(u"تجميعي"_s, 1,
                           [](const Json &row) { return JsonRead::flag(row, "is_group") ? u"نعم"_s : u"—"_s; }),
                 {.label = u"الحالة"_s,
                  .cell = [](const Json &row) -> QWidget * {
                      return new StatusChip(accounting::stateLabel(row), accounting::stateTone(row));
                  }},
             },
         .onRowTap = [this](const Json &row) { open(row); },
         .emptyText = QString::fromUtf16(emptyText),
         .trailingWidth = 120,
         .trailing = [this](const Json &row) -> QWidget * {
             QPushButton *button = buttons::text(accounting::toggleLabel(row));
             // Registered under the same key that toggle runs with, which ties the row's button to
             // the request for that row.
             m_rowHold->add(RowHold::keyOf(row), button);
             // The row is copied into the handler, since the reference passed in does not last
             // until the click.
             connect(button, &QPushButton::clicked, this, [this, row] { toggle(row); });
             return button;
         }});
    m_body->add(table);
    QLabel *note = widgets::plainLabel(QString::fromUtf16(usedNote), ZV::bodySm(), widgets::Wrap::words);
    note->setObjectName(u"usedNote"_s);
    m_body->add(note);
    // Comes after both widgets are in the body, as show can fill only what it finds there.
    show(data);
    return m_body;
}

void AccountsPage::show(const Json &data)
{
    // Stored before the rows are set: the type cells read m_data while the table fills.
    m_data = data.is_object() ? data : Json::object();
    m_loaded = true;
    if (ZvTable *rows = table())
        rows->setRows(JsonRead::rows(m_data, "accounts"));
    if (QLabel *used = note())
        used->setVisible(accounting::anyUsed(m_data));
    // Last, because it decides by m_loaded and m_data, both set above.
    setActions();
}

// Makes the header's buttons anew for each answer, as an answer can turn an empty chart into a
// filled one or the other way round.
void AccountsPage::setActions()
{
    QList<QWidget *> actions{makeRefreshButton()};
    m_seed = nullptr;
    // The standard chart is offered only while there are no accounts. m_loaded is asked too,
    // because m_data is just as empty before any answer.
    if (m_loaded && JsonRead::rows(m_data, "accounts").isEmpty()) {
        m_seed = buttons::outlined(u"إنشاء الدليل القياسي"_s);
        m_seed->setObjectName(u"seedChart"_s);
        m_hold->bind(m_seed, this, [this] { return seed(); });
        actions << m_seed;
    }
    m_new = buttons::filled(u"حساب جديد"_s);
    m_new->setObjectName(u"newAccount"_s);
    m_new->setIcon(icons::icon(u"add"_s, Qt::white));
    m_new->setEnabled(m_loaded);
    // A null account means a new one; a tapped row passes its object and so opens an edit.
    connect(m_new, &QPushButton::clicked, this, [this] { open(Json()); });
    actions << m_new;
    header()->setActions(actions);
}

// Stops when the row's id cannot be read, and otherwise sends the switch under the row's own hold.
// Other rows have other keys, so the hold concerns this account only.
void AccountsPage::toggle(const Json &account)
{
    const std::optional<RecordId> id =
        recordIdOrAlert(this, account.is_object() && account.contains("id") ? account["id"] : Json());
    if (!id)
        return;
    const QString label = u"تغيير حالة حساب "_s + text_format::ltr(JsonRead::shown(account, "code"));
    const QString path = u"/admin/accounting/accounts/"_s + id->pathSegment() + u"/toggle"_s;
    QPointer<AccountsPage> page(this);
    // Everything the task needs is captured: label and path as copies, the page as a guarded
    // pointer that is checked before the request. Nothing is read from the account's row once the
    // task runs.
    m_rowHold->run(this, RowHold::keyOf(account), [page, &gateway = m_gateway, label, path]() -> QCoro::Task<> {
        if (!page)
            co_return;
        auto sending = form_kit::runAction(page, gateway, {.label = label, .path = path});
        co_await std::move(sending);
    });
}

QCoro::Task<> AccountsPage::seed()
{
    Json body = Json::object();
    // A missing company id is sent as null, with the key still present.
    body["company_id"] = m_data.contains("companyId") ? m_data["companyId"] : Json();
    auto sending = form_kit::runAction(this, m_gateway,
                                       {.label = u"إنشاء دليل الحسابات القياسي"_s,
                                        .path = u"/admin/accounting/accounts/seed"_s,
                                        .body = std::move(body)});
    co_await std::move(sending);
}

void AccountsPage::open(const Json &account)
{
    // The form's types and parent accounts come from the answer, so nothing opens before there is
    // one.
    if (!m_loaded)
        return;
    // Checked before the form opens, so the user does not fill in an edit that has no address to
    // go to. A new account has no id and skips this.
    if (account.is_object() && !accounting::accountPath(account)) {
        widgets::toast(this, RecordId::invalidMessage(), AlertKind::error);
        return;
    }
    // The form gets its own copies of the answer and the account, so a reload behind it does not
    // change its choices while it is open.
    openPage(this, [&gateway = m_gateway, data = m_data, account] { return new AccountFormPage(gateway, data, account); });
}

// The form's builder copies data and account when it is made for the base class, and the base is
// initialised first. The moves into m_data and m_account come after that, so they do not empty
// what the builder uses.
AccountFormPage::AccountFormPage(PanelData &gateway, Json data, Json account, QWidget *parent)
    : FormScreen(account.is_object() ? u"تعديل حساب"_s : u"حساب جديد"_s,
                 [&gateway, data, account](QWidget *, std::function<void()> close) -> QWidget * {
                     // Whether the account is an object decides everything here: the fields, the
                     // label of the request and, in the base's arguments, the title.
                     const bool editing = account.is_object();
                     const std::optional<QString> path = accounting::accountPath(account);
                     return new FormPanel({
                         .fields = accounting::accountFields(data, editing),
                         .initial = accounting::accountInitial(account),
                         .onSubmit = records::submitTo(
                             gateway, u"POST"_s, path, editing ? u"تعديل حساب"_s : u"إضافة حساب"_s,
                             [data](Json values) { return accounting::withCompany(std::move(values), data); }),
                         .onDone = [close](const SubmitResult &) { close(); },
                     });
                 },
                 parent),
      m_data(std::move(data)), m_account(std::move(account))
{
    setObjectName(u"accountForm"_s);
}

// Gives null while the screen holds no form of this type.
FormPanel *AccountFormPage::panel() const { return qobject_cast<FormPanel *>(form()); }

// ---- Account map -----------------------------------------------------------------

AccountMapPage::AccountMapPage(PanelData &data, QWidget *parent)
    : ViewPage(data, u"ربط الحسابات"_s, QString::fromUtf16(subtitle),
               {.path = u"/admin/accounting/map"_s,
                .build = [this](const Json &data, ApiView &) { return build(data); },
                .update = [this](QWidget *, const Json &data) { update(data); }},
               parent)
    , m_gateway(data)
{
    setObjectName(u"accountMapPage"_s);
}

// Builds the form once; later answers go to update, so that choices already made are not thrown
// away with the widget.
QWidget *AccountMapPage::build(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    QPointer<AccountMapPage> page(this);
    m_form = new FormPanel({
        .fields = accounting::mapFields(m_data),
        .initial = accounting::mapInitial(m_data),
        .onSubmit = [page](Json values) -> QCoro::Task<SubmitResult> {
            // A submit that starts after the page is gone ends with an empty result and sends
            // nothing.
            if (!page)
                co_return SubmitResult{};
            // Reads the page's m_data at the moment of saving, so purposes and company id are
            // those of the newest answer, not of the one that built the form.
            std::optional<Json> body = accounting::mapBody(values, page->m_data);
            auto saving = postForm(page->m_gateway, u"/admin/accounting/map"_s, u"حفظ ربط الحسابات"_s, std::move(body));
            co_return co_await std::move(saving);
        },
    });
    m_form->setObjectName(u"accountMapForm"_s);
    return formBody(m_form, view());
}

void AccountMapPage::update(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    if (!m_form)
        return;
    // New purposes start from the saved assignment; chosen ones stay as chosen.
    m_form->setInitial(accounting::mapInitial(m_data));
    // Comes after setInitial, because fields that are new in this answer take their start from the
    // initial values. Purposes and accounts can both have changed, so the whole list is set again.
    m_form->setFields(accounting::mapFields(m_data));
}

// ---- Journal ---------------------------------------------------------------------

JournalPage::JournalPage(PanelData &data, QWidget *parent)
    : ViewPage(data, u"قيود اليومية"_s, {},
               scrollingView(u"/admin/accounting/journal"_s, 8,
                             [this](ScrollBody *body, const Json &data) { show(body, data); }),
               parent)
{
    setObjectName(u"journalPage"_s);
    header()->setActions({makeRefreshButton()});
}

// Draws one card per entry and the pager below them. Everything is made anew for each answer, so
// no widget from the page shown before is reused.
void JournalPage::show(ScrollBody *body, const Json &data)
{
    const Paged entries = Paged::from(data.is_object() && data.contains("entries") ? data["entries"] : Json());
    body->clear();
    // A table without columns or rows serves here only to show the empty text; the pager is still
    // added below it.
    if (entries.rows.isEmpty())
        body->add(new ZvTable({.emptyText = QString::fromUtf16(emptyText)}));
    for (const Json &entry : entries.rows) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *top = new QHBoxLayout;
        top->setSpacing(0);
        top->addWidget(widgets::plainLabel(u"قيد "_s + text_format::ltr(JsonRead::shown(entry, "number")), ZV::titleMd()), 1);
        QLabel *date = widgets::plainLabel(text_format::dateOnly(entry.value("entry_date", Json())), ZV::bodySm());
        date->setObjectName(u"entryDate"_s);
        top->addWidget(date);
        top->addSpacing(12);
        const QString status = JsonRead::shown(entry, "status");
        top->addWidget(new StatusChip(accounting::entryStatusLabel(status), accounting::entryStatusTone(status)));
        column->addLayout(top);
        QLabel *description =
            widgets::plainLabel(JsonRead::shown(entry, "description"), ZV::bodySm(), widgets::Wrap::words);
        column->addWidget(description);
        column->addSpacing(8);
        // The lines are read through Paged as well, and only the rows of the result are used.
        for (const Json &line : Paged::from(entry.value("lines", Json())).rows) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 2, 0, 2);
            const Json account = JsonRead::obj(line, "account");
            QLabel *name = widgets::plainLabel(JsonRead::shown(account, "code") + u" · "_s + JsonRead::shown(account, "name"),
                                               ZV::bodyMd(), widgets::Wrap::words);
            row->addWidget(name, 4);
            // Both labels are added even when one is blank, so the credit amount keeps its place
            // and does not move into the debit column. The name takes four parts of the width,
            // each amount one.
            for (const char *side : {"debit", "credit"}) {
                QLabel *amount = widgets::plainLabel(accounting::journalAmount(line.value(side, Json())),
                                            ZV::titleMd());
                amount->setObjectName(QString::fromLatin1(side));
                amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
                row->addWidget(amount, 1);
            }
            column->addLayout(row);
        }
        body->add(new ZvCard(content, QMargins(16, 16, 16, 16)));
    }
    // Takes its page numbers from this answer, so it shows the page the server returned rather
    // than the one asked for.
    m_pager = new Pager(entries.currentPage, entries.lastPage, [this](int page) { goTo(page); });
    body->add(m_pager);
}

// Anything below 1 becomes 1, and journalQuery then leaves the page out. The new query brings the
// answer that show draws.
void JournalPage::goTo(int page)
{
    m_page = std::max(1, page);
    view()->setQuery(accounting::journalQuery(m_page));
}

// ---- Trial balance -------------------------------------------------------------------

TrialBalancePage::TrialBalancePage(PanelData &data, QWidget *parent)
    : ViewPage(data, u"ميزان المراجعة"_s, {},
               scrollingView(u"/admin/accounting/trial-balance"_s, 12,
                             [this](ScrollBody *body, const Json &data) { show(body, data); }),
               parent),
      m_range(new DateRange({.from = u"fromDay"_s, .to = u"toDay"_s, .clear = u"clearRange"_s}, this))
{
    setObjectName(u"trialBalancePage"_s);
    header()->setActions(m_range->buttons());
    // Choosing and clearing a day both arrive here, so the header and the query always follow the
    // range as it is now.
    connect(m_range, &DateRange::changed, this, [this] {
        // Made again: the clear button shows only while a day is chosen.
        header()->setActions(m_range->buttons());
        view()->setQuery(accounting::balanceQuery(m_range->from(), m_range->to()));
    });
}

QString TrialBalancePage::from() const { return m_range->from(); }
QString TrialBalancePage::to() const { return m_range->to(); }
QPushButton *TrialBalancePage::fromButton() const { return m_range->fromButton(); }
QPushButton *TrialBalancePage::toButton() const { return m_range->toButton(); }
QPushButton *TrialBalancePage::clearButton() const { return m_range->clearButton(); }

// Refills the body with the accounts' table and a card for the totals. The totals are the server's
// own; they are not added up from the rows.
void TrialBalancePage::show(ScrollBody *body, const Json &data)
{
    const Json report = JsonRead::obj(data, "report");
    body->clear();
    // As the key is kept as a pointer in the column, it has to be a literal or something else that
    // outlives the table.
    auto amountColumn = [](const QString &label, const char *key) {
        return column::computed(label, 1, [key](const Json &row) { return accounting::balanceAmount(row.value(key, Json())); },
                         true);
    };
    body->add(new ZvTable(
        {.columns = {column::strong(u"الكود"_s, 1, [](const Json &row) { return text_format::ltr(JsonRead::shown(row, "code")); }),
                     column::computed(u"الحساب"_s, 4, [](const Json &row) { return JsonRead::shown(row, "name"); }),
                     amountColumn(u"مدين"_s, "debit"), amountColumn(u"دائن"_s, "credit")},
         .rows = JsonRead::rows(report, "rows"),
         .emptyText = QString::fromUtf16(emptyText)}));

    const Json totals = JsonRead::obj(report, "totals");
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const TextStyle strong = ZV::titleMd();
    row->addWidget(widgets::plainLabel(u"الإجمالي"_s, strong), 1);
    // Uses money directly, not balanceAmount, so a total of zero is written as an amount and not
    // as a dash.
    QLabel *debit = widgets::plainLabel(u"مدين "_s + text_format::ltr(text_format::money(totals.value("debit", Json()))), strong);
    debit->setObjectName(u"totalDebit"_s);
    row->addWidget(debit);
    row->addSpacing(24);
    QLabel *credit = widgets::plainLabel(u"دائن "_s + text_format::ltr(text_format::money(totals.value("credit", Json()))), strong);
    credit->setObjectName(u"totalCredit"_s);
    row->addWidget(credit);
    row->addSpacing(12);
    // Judged by the totals alone, with the tolerance of balanced, so a rounding difference below
    // 0.005 does not turn the chip critical.
    const bool even = accounting::balanced(totals);
    auto *chip = new StatusChip(even ? u"متوازن"_s : u"غير متوازن"_s, even ? Tone::positive : Tone::critical);
    chip->setObjectName(u"balanceChip"_s);
    row->addWidget(chip);
    body->add(new ZvCard(line, QMargins(16, 16, 16, 16)));
}

// ---- Purchasing settings ------------------------------------------------------------

PurchasingSettingsPage::PurchasingSettingsPage(PanelData &data, QWidget *parent)
    : ViewPage(data, u"إعدادات المشتريات"_s, {},
        {.path = u"/admin/purchasing/settings"_s,
         .build = [this](const Json &data, ApiView &view) -> QWidget * {
             // Runs only after the page is constructed: it writes m_data and m_form, which do not
             // exist yet while the base class receives this lambda.
             m_data = data.is_object() ? data : Json::object();
             QPointer<PurchasingSettingsPage> page(this);
             m_form = new FormPanel({
                 .fields = accounting::settingsFields(),
                 .initial = accounting::settingsInitial(m_data),
                 .onSubmit = [page](Json values) -> QCoro::Task<SubmitResult> {
                     if (!page)
                         co_return SubmitResult{};
                     // The company's id is added when saving, from the m_data of that moment, so
                     // it need not be a field of the form.
                     std::optional<Json> body = accounting::withCompany(std::move(values), page->m_data);
                     auto saving = postForm(page->m_gateway, u"/admin/purchasing/settings"_s, u"حفظ إعدادات المشتريات"_s,
                                            std::move(body));
                     co_return co_await std::move(saving);
                 },
             });
             m_form->setObjectName(u"purchasingSettingsForm"_s);
             return formBody(m_form, &view);
         },
         // What was typed stays; the company's id follows the newest answer.
         .update = [this](QWidget *, const Json &data) { m_data = data.is_object() ? data : Json::object(); }},
        parent)
    , m_gateway(data)
{
    setObjectName(u"purchasingSettingsPage"_s);
}

} // namespace purchasing
