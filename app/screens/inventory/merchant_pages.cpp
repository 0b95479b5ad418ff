/*
 * Merchants are listed, created and edited here, and a new one can be put on a representative's
 * route in the same save. The list opens the form page with or without a row, which decides
 * between editing and creating. For a new merchant the page loads the representatives, and the
 * dialog returns one of them with week days, held by the page until the save. Saving sends the
 * merchant first, because the route request needs the key the merchant gets by being stored. A
 * failed route step never undoes the stored merchant: it only changes what the user is told.
 */
#include "screens/inventory/merchant_pages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroSignal>
#include <QCoroTimer>

#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "screens/inventory/rep_pages.h"
#include "services/api_exception.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/filter_chips.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/form_panel.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/guarded.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/record_rules.h"
#include "widgets/tables/columns.h"
#include "widgets/overlays/modal.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace merchants {

// A part that is empty is dropped along with its separator: with only a city, the text is just the
// city, without " / ".
QString place(const Json &merchant)
{
    QStringList parts;
    for (const char *key : {"governorate", "city"}) {
        const QString part = JsonRead::shown(merchant, key);
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(u" / "_s);
}

// Null and zero stay apart: no recorded debt shows a dash, while a balance of 0 is formatted as
// money.
QString openingBalance(const Json &merchant)
{
    const Json &value = JsonRead::at(merchant, u"opening_balance"_s);
    return value.is_null() ? u"—"_s : text_format::money(value);
}

// The "latitude" and "longitude" keys must match the controllers given in MerchantFormPage::build,
// which tie these two fields to the map.
QList<FieldSpec> formFields()
{
    return {
        {.key = u"name"_s, .label = u"اسم التاجر"_s, .required = true},
        {.key = u"phone"_s, .label = u"الهاتف"_s, .required = true},
        {.key = u"governorate"_s, .label = u"المحافظة"_s},
        {.key = u"city"_s, .label = u"المدينة"_s},
        {.key = u"address"_s, .label = u"العنوان"_s, .fullWidth = true},
        {.key = u"latitude"_s, .label = u"خط العرض"_s, .type = FieldType::number},
        {.key = u"longitude"_s, .label = u"خط الطول"_s, .type = FieldType::number},
        {.key = u"has_balance"_s, .label = u"له مديونية سابقة"_s, .type = FieldType::toggle},
        {.key = u"opening_balance"_s, .label = u"قيمة المديونية السابقة"_s, .type = FieldType::number},
    };
}

// The toggle is derived from the balance instead of read from the row: a stored 0 still turns it
// on, and null turns it off. A new merchant, whose value is not an object, starts with the toggle
// alone.
Json formInitial(const Json &merchant)
{
    Json initial = merchant.is_object() ? merchant : Json::object();
    initial["has_balance"] = !JsonRead::at(merchant, u"opening_balance"_s).is_null();
    return initial;
}

Json body(Json values, const std::optional<Json> &key)
{
    Json body = values.is_object() ? std::move(values) : Json::object();
    if (body.contains("has_balance"))
        body["has_balance"] = "1";
    else
        body["has_balance"] = "0";
    // save() passes a key only for an edit; a new merchant's body goes without one.
    if (key)
        body["key"] = *key;
    return body;
}

// Looks for the key at the top of the answer, then inside "merchant". An empty string is passed
// over and a number becomes text, so {"key": "", "merchant": {"key": 7}} gives "7". None means the
// caller has to find the merchant another way.
std::optional<QString> createdKey(const Json &answer)
{
    const Json content = rep_pages::_content(answer);
    for (const QString &path : {u"key"_s, u"merchant.key"_s}) {
        const Json &key = JsonRead::at(content, path);
        if ((key.is_string() && !key.get<std::string>().empty()) || key.is_number())
            return JsonRead::text(key);
    }
    return std::nullopt;
}

// Phones are compared whole, so a search for 0100 that also returns 01001 yields one key. A
// matching row adds an entry even when its key is empty, which lets the caller see that more than
// one row matched.
QStringList keysOfPhone(const QList<Json> &rows, const QString &phone)
{
    QStringList keys;
    for (const Json &row : rows)
        if (JsonRead::str(row, "phone") == phone)
            keys << JsonRead::str(row, "key");
    return keys;
}

// The representative's own name comes first; the subscription's name stands in when that is empty.
QString repLabel(const Json &row)
{
    const Json representative = JsonRead::obj(row, "representative");
    const QString name = JsonRead::shown(representative, "name");
    return name.isEmpty() ? JsonRead::shown(JsonRead::obj(row, "subscription"), "name") : name;
}

} // namespace merchants

namespace {

// Only a representative with an integer id can be put into a route path.
QString repIdOf(const Json &row)
{
    return RecordId::textOf(JsonRead::at(row, u"representative.id"_s)).value_or(QString());
}

// Called after awaits, when the page may have been closed or hidden: the message is then dropped.
void showRouteAlert(QWidget *context, const QString &message, AlertKind kind)
{
    if (context && context->isVisible())
        alert_popup::showAlert(context, message, kind);
}

} // namespace

// ---- The list -----------------------------------------------------------------------------

MerchantsPage::MerchantsPage(AppServices &services, QWidget *parent)
    : ResourceList(services,
          {.title = u"التجار"_s,
           .path = QString::fromUtf16(merchants::listPath),
           .listKey = u"rows"_s,
           .columns = {column::strong(u"التاجر"_s, 3, [](const Json &row) { return JsonRead::shown(row, "name"); }),
                       column::computed(u"الهاتف"_s, 1, [](const Json &row) { return text_format::ltr(JsonRead::shown(row, "phone")); }),
                       column::computed(u"المحافظة / المدينة"_s, 2, [](const Json &row) { return merchants::place(row); }),
                       column::computed(u"مديونية سابقة"_s, 1, [](const Json &row) { return merchants::openingBalance(row); }, true),
                       column::computedChip(u"المصدر"_s,
                                            [](const Json &row) {
                                                // Every source other than "company", a missing one
                                                // included, is labelled as the representative's.
                                                const bool company = JsonRead::str(row, "source") == u"company"_s;
                                                return column::StatusLabel{JsonRead::shown(row, "source"),
                                                                           company ? u"الشركة"_s : u"المندوب"_s, Tone::neutral};
                                            })},
           .searchParam = u"q"_s,
           .onCreate = [&data = services.data()](QWidget *context) -> QCoro::Task<> {
               QWidget *page = new MerchantFormPage(data);
               auto pushing = resource_list::pushPage(context, page);
               co_await std::move(pushing);
           },
           .createLabel = u"تاجر جديد"_s,
           .createPermission = u"Dispatch-custody"_s,
           .onOpen = [&data = services.data()](QWidget *context, Json row) -> QCoro::Task<> {
               // The row is passed as the list holds it: the form is filled from it and its "key"
               // is sent back on save, with no fresh load in between.
               QWidget *page = new MerchantFormPage(data, row);
               auto pushing = resource_list::pushPage(context, page);
               co_await std::move(pushing);
           },
           .openPermission = u"Dispatch-custody"_s},
          parent)
{
    setObjectName(u"merchantsPage"_s);
}

// ---- The representative dialog -------------------------------------------------------------

RepChoiceDialog::RepChoiceDialog(const QList<Json> &reps, const QString &repId, const QList<int> &days, QWidget *parent)
    : QWidget(parent)
    , m_repId(repId)
    , m_repBox(new FormComboBox)
    , m_days(new FilterChips(rep_pages::weekDayChoices()))
    , m_cancel(buttons::text(u"إلغاء"_s))
    , m_confirm(buttons::filled(u"تأكيد"_s))
{
    // The background is drawn by paintEvent as a modal card, not by the style.
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    column->addWidget(new ElidedLabel(u"تحويل التاجر إلى مندوب"_s, ZV::titleLg(), 2));
    auto fieldLabel = [](const QString &text) {
        auto *label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        AppTheme::setRole(label, "zvRole", u"fieldLabel"_s);
        return label;
    };
    column->addWidget(fieldLabel(u"المندوب"_s));
    m_repBox->setPlaceholderText(u"اختر المندوب"_s);
    QList<combo_choices::Item> items;
    for (const Json &row : reps) {
        const QString id = repIdOf(row);
        // A representative without an integer id is not offered, since the route request could not
        // be addressed to them.
        if (!id.isEmpty())
            items.append({merchants::repLabel(row), id});
    }
    m_repChoice.setItems(std::move(items));
    m_repChoice.show(m_repBox);
    m_repChoice.onChanged = [this](const QString &) { refresh(); };
    column->addWidget(m_repBox);
    column->addWidget(fieldLabel(u"أيام خط السير"_s));
    // The chips are keyed by text, so day 3 is ticked as "3"; days() turns the ticks back into
    // numbers.
    OrderedSet<QString> ticked;
    for (const int day : days)
        ticked.insert(QString::number(day));
    // Ticked before the signal is connected; the refresh at the end of the constructor takes the
    // given days into account.
    m_days->setTicked(ticked);
    connect(m_days, &FilterChips::toggled, this, [this] { refresh(); });
    column->addWidget(m_days);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_cancel);
    row->addWidget(m_confirm);
    column->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, [this] { answer(false); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { answer(true); });
    // Gives the confirm button its first state: enabled when the dialog is reopened with an
    // earlier choice, disabled when it starts empty.
    refresh();
}

// A dialog destroyed without an answer counts as cancelled, so whoever waits for `answered` is
// released. The flag is set before the signal so the answer is already marked as given while the
// handlers run.
RepChoiceDialog::~RepChoiceDialog()
{
    if (!m_answered) {
        m_answered = true;
        emit answered(false);
    }
}

QList<int> RepChoiceDialog::days() const
{
    return rep_pages::daysOf(m_days->ticked());
}

// A route needs both a representative and at least one day. Each change of either runs this again.
void RepChoiceDialog::refresh()
{
    m_confirm->setEnabled(!m_repId.isEmpty() && !days().isEmpty());
}

void RepChoiceDialog::answer(bool confirmed)
{
    // The button's state is the single test of a complete choice, so a confirmation that comes
    // while it is disabled is ignored; cancelling always passes.
    if (confirmed && !m_confirm->isEnabled())
        return;
    if (modal::finish(this, m_answered))
        emit answered(confirmed);
}

QList<RepChoiceDialog *> RepChoiceDialog::openIn(QWidget *context)
{
    return modal::openIn<RepChoiceDialog>(context, &RepChoiceDialog::isAnswered);
}

void RepChoiceDialog::paintEvent(QPaintEvent *) { modal::paintCard(this); }

// ---- The form -------------------------------------------------------------------------------

MerchantFormPage::MerchantFormPage(PanelData &data, Json merchant, std::optional<LocationPicker::Tiles> tiles,
                                   QWidget *parent)
    : FormScreen(merchant.is_object() ? u"تعديل تاجر"_s : u"تاجر جديد"_s,
                 [this](QWidget *, std::function<void()> close) -> QWidget * { return build(std::move(close)); }, parent)
    , m_gateway(data)
    , m_merchant(std::move(merchant))
    , m_tiles(std::move(tiles))
    , m_lat(new QLineEdit(form_kit::initialText(m_merchant, u"latitude"_s)))
    , m_lng(new QLineEdit(form_kit::initialText(m_merchant, u"longitude"_s)))
{
    // By now `merchant` has been moved into m_merchant, which is why the two edits were filled
    // from the member. build() reads these members, so the callback handed to the base must not
    // run before they are set.
    setObjectName(u"merchantForm"_s);
}

// The two edits are made without a parent and shared by the map and the form panel, so the page
// deletes them itself.
MerchantFormPage::~MerchantFormPage()
{
    // Before the form and the map go: both let their caller delete these first.
    delete m_lat.data();
    delete m_lng.data();
}

// Null while the page has no form, or one that is not a FormPanel.
FormPanel *MerchantFormPage::panel() const { return qobject_cast<FormPanel *>(form()); }

// Representatives are loaded ahead once, on the first show of a new merchant's page; editing has
// no route picker and needs none. If the page is hidden again before the timer fires, _chooseRep
// loads them on demand.
void MerchantFormPage::showEvent(QShowEvent *event)
{
    FormScreen::showEvent(event);
    if (m_shownOnce || _editing())
        return;
    m_shownOnce = true;
    // After the first frame, and only while the page is still shown.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            _loadReps();
    });
}

// The map and the panel are given the same two edits, so a position has one value whether it is
// typed or picked on the map. The map, and for a new merchant the route row, form the panel's
// footer.
QWidget *MerchantFormPage::build(std::function<void()> close)
{
    auto *footer = new QWidget;
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_picker = m_tiles ? new LocationPicker(m_lat, m_lng, *m_tiles, 320) : new LocationPicker(m_lat, m_lng, 320);
    column->addWidget(m_picker);
    if (!_editing())
        column->addWidget(_routePicker());

    // The panel keeps these callbacks and may call them after the page is gone, so they hold it
    // weakly.
    QPointer<MerchantFormPage> page(this);
    return new FormPanel({
        .fields = merchants::formFields(),
        .initial = merchants::formInitial(m_merchant),
        .onSubmit = [page](Json values) -> QCoro::Task<SubmitResult> {
            // With the page gone nothing can be sent; throwing makes the submit fail instead of
            // passing for a save.
            if (!page)
                throw ApiException(0, QString::fromUtf16(form_kit::unexpectedMessage));
            auto saving = page->save(std::move(values));
            co_return co_await std::move(saving);
        },
        .submitLabel = u"حفظ"_s,
        .onDone = [close](const SubmitResult &) { close(); },
        .completionWording = [page](const SubmitResult &result) -> std::optional<QString> {
            // save() sets the flag with no wording after it has shown its own route alert, so an
            // empty optional is returned here in place of the usual saved or queued text.
            if (page && page->m_wordingSet)
                return page->m_wording;
            if (result.queued)
                return QString::fromUtf16(form_kit::queuedMessage);
            return result.message().value_or(QString::fromUtf16(form_kit::savedMessage));
        },
        .footer = footer,
        .controllers = {{u"latitude"_s, m_lat.data()}, {u"longitude"_s, m_lng.data()}},
    });
}

QWidget *MerchantFormPage::_routePicker()
{
    auto *row = new QWidget;
    row->setObjectName(u"routePicker"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_routeButton = buttons::outlined(u"تحويل إلى مندوب"_s);
    m_routeButton->setIcon(icons::icon(u"person_add"_s, ZV::ink));
    connect(m_routeButton, &QPushButton::clicked, this, [this] { guarded::start(this, [this] { return _chooseRep(); }); });
    m_routeSummary = new ElidedLabel(QString(), ZV::bodyMd(), 1);
    m_routeClear = buttons::icon(u"close"_s, u"إلغاء التحويل"_s);
    connect(m_routeClear, &QToolButton::clicked, this, [this] {
        // The representative and the days are dropped together, as they are only ever set
        // together; the merchant is then saved without a route.
        m_chosenRepId.clear();
        m_routeDays.clear();
        refreshRoutePicker();
    });
    layout->addWidget(m_routeButton);
    layout->addWidget(m_routeSummary, 1);
    layout->addWidget(m_routeClear);
    refreshRoutePicker();
    return row;
}

void MerchantFormPage::refreshRoutePicker()
{
    // Without a route row, as when editing, there is nothing to update.
    if (!m_routeButton)
        return;
    const bool set = routeSet();
    m_routeButton->setText(set ? u"تغيير المندوب"_s : u"تحويل إلى مندوب"_s);
    // The name is looked up in the loaded rows on each refresh, as only the id is kept.
    m_routeSummary->setText(set ? _repName(m_chosenRepId) + u" · "_s + rep_pages::daysText(m_routeDays) : QString());
    m_routeSummary->setVisible(set);
    m_routeClear->setVisible(set);
}

// Compared as text because the row may hold a number: 12 matches the chosen "12". An id that is
// not among the loaded rows gives an empty name.
QString MerchantFormPage::_repName(const QString &id) const
{
    for (const Json &row : m_reps)
        if (JsonRead::text(JsonRead::at(row, u"representative.id"_s)) == id)
            return merchants::repLabel(row);
    return {};
}

// Never throws: a failed load leaves m_reps as it was, and callers judge the outcome by whether it
// is empty.
QCoro::Task<> MerchantFormPage::_loadReps()
{
    QPointer<MerchantFormPage> self(this);
    try {
        PanelData &data = m_gateway;
        const QString path = QString::fromUtf16(rep_pages::listPath);
        const Query none;
        auto loading = data.load(path, none);
        const Loaded loaded = co_await std::move(loading);
        // The page may have been closed or hidden while loading; the rows are then thrown away.
        if (self && self->isVisible())
            m_reps = JsonRead::rows(rep_pages::_content(loaded.data), "rows");
    } catch (...) {
        // No representatives to offer: _chooseRep says so when asked.
    }
}

QCoro::Task<> MerchantFormPage::_chooseRep()
{
    QPointer<MerchantFormPage> self(this);
    // The load on first show may have failed or still be running, so an empty list is asked for
    // again before giving up.
    if (m_reps.isEmpty()) {
        auto loading = _loadReps();
        co_await std::move(loading);
    }
    // `self` is tested first, since isVisible() is a call on a page that may no longer exist.
    if (!self || !isVisible())
        co_return;
    if (m_reps.isEmpty()) {
        alert_popup::showAlert(this, QString::fromUtf16(merchants::noRepsMessage), AlertKind::error);
        co_return;
    }
    // Opened with the current choice, so changing a route starts from the representative and days
    // already set.
    auto *dialog = new RepChoiceDialog(m_reps, m_chosenRepId, m_routeDays);
    struct Choice {
        bool confirmed = false;
        QString repId;
        QList<int> days;
    };
    // The dialog's choice is read as it answers: it goes with its route.
    auto answer = modal::ask(
        this, dialog, {.maxWidth = RepChoiceDialog::maxWidth}, &RepChoiceDialog::answered, Choice{},
        [dialog](bool confirmed) { return Choice{confirmed, dialog->repId(), dialog->days()}; });
    const Choice choice = co_await answer;
    // A cancelled dialog leaves the earlier representative and days in place.
    if (!self || !choice.confirmed || !isVisible())
        co_return;
    m_chosenRepId = choice.repId;
    m_routeDays = choice.days;
    refreshRoutePicker();
}

// Sends the merchant, then, for a new one with a route chosen, the route. The merchant's own
// result is returned whatever the route does, because reporting a failure would invite the user to
// store the same merchant twice.
QCoro::Task<SubmitResult> MerchantFormPage::save(Json values)
{
    QPointer<MerchantFormPage> self(this);
    // A second try on the same page must not inherit the wording choice of the first.
    m_wordingSet = false;
    m_wording.reset();
    const bool editing = _editing();
    // Read before `values` is moved into the body; _assignToRoute may need the phone to find the
    // new merchant.
    const QString phone = JsonRead::str(values, "phone");
    const std::optional<Json> key =
        editing ? std::optional<Json>(JsonRead::at(m_merchant, u"key"_s)) : std::nullopt;
    const QString method = u"POST"_s;
    const QString path = editing ? u"/admin/inventory/merchants/update"_s : QString::fromUtf16(merchants::listPath);
    const QString label = editing ? u"تعديل تاجر"_s : u"إضافة تاجر"_s;
    const std::optional<Json> body = merchants::body(std::move(values), key);
    PanelData &data = m_gateway;
    auto sending = data.submit(method, path, label, body);
    SubmitResult result = co_await std::move(sending);
    // `self` comes first, as routeSet() reads the page; an edit or a merchant without a route is
    // finished here.
    if (!self || editing || !routeSet())
        co_return result;
    if (result.queued) {
        // No key before the server has it: the route waits for the user.
        m_wordingSet = true;
        // One alert carries both facts on two lines: the merchant is queued, and the route was not
        // assigned.
        showRouteAlert(this,
                       QString::fromUtf16(form_kit::queuedMessage) + u'\n' + QString::fromUtf16(merchants::routeFailedMessage),
                       AlertKind::warning);
        co_return result;
    }
    auto assigning = _assignToRoute(result.data, phone);
    const bool assigned = co_await std::move(assigning);
    // _assignToRoute has already raised its alert, so the panel is kept from adding its usual
    // text.
    if (self && !assigned)
        m_wordingSet = true;
    co_return result;
}

// True once the route request was submitted. Every other end, be it no key, no request or an
// exception, falls through to the single alert at the bottom and gives false.
QCoro::Task<bool> MerchantFormPage::_assignToRoute(Json created, QString phone)
{
    QPointer<MerchantFormPage> self(this);
    // Copied before the first await: the page may go, or the user may clear the choice, while the
    // requests run.
    const QString repId = m_chosenRepId;
    const QList<int> days = m_routeDays;
    try {
        PanelData &data = m_gateway;
        std::optional<QString> key = merchants::createdKey(created);
        // The answer carried no key, so the merchant is searched for by phone. The search may
        // return more than exact matches, hence the filter by keysOfPhone: one match gives the
        // key, while none or two leave it unset.
        if (!key) {
            const QString path = QString::fromUtf16(merchants::listPath);
            const Query query{{u"q"_s, phone}};
            auto loading = data.load(path, query);
            const Loaded found = co_await std::move(loading);
            const QStringList keys = merchants::keysOfPhone(JsonRead::rows(rep_pages::_content(found.data), "rows"), phone);
            // No guess: one exact match or none at all.
            if (keys.size() == 1 && !keys.first().isEmpty())
                key = keys.first();
        }
        // Empty without a key, or when routeRequest makes none from the id, key and days; nothing
        // is sent then.
        const std::optional<rep_pages::RouteRequest> request =
            key ? rep_pages::routeRequest(Json(repId.toStdString()), *key, days) : std::nullopt;
        if (request) {
            const QString method = u"POST"_s;
            const QString path = request->path;
            const QString label = request->label;
            const std::optional<Json> body = request->body;
            auto sending = data.submit(method, path, label, body);
            // The result is not looked at: a submit that returns without throwing counts as
            // assigned.
            co_await std::move(sending);
            co_return true;
        }
    } catch (...) {
        // Whatever failed, the merchant is stored: the user is told below.
    }
    if (self)
        showRouteAlert(self, QString::fromUtf16(merchants::routeFailedMessage), AlertKind::error);
    co_return false;
}

} // namespace inventory
