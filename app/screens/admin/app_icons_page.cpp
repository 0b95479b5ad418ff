/*
 * Shows the home-screen icons of one company as switches and saves the set that is on. IconsState
 * holds the answer, the company choice and the switches; AppIconsPage draws from it and passes
 * clicks back to it. An answer goes from ApiView through build or update into show, which calls
 * receive first and then redraws header, tiles and save button. Choosing a company sets
 * awaitingSeed before the view's query changes; the answer clears it, or settled undoes the choice
 * when loading failed, and saving is off in between.
 */
#include "screens/admin/app_icons_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "models/record_id.h"
#include "theme/ds/zv.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/buttons.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/switch_row.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"
#include "widgets/tables/columns.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace admin {
// ---- State ----------------------------------------------------------------------------

bool IconsState::receive(const Json &data)
{
    // Anything but an object is replaced by an empty one, which leaves no icons to draw and turns
    // canSave false.
    answer = data.is_object() ? data : Json::object();
    // A plain reload ends here: the answer is new, but the switches keep what the user set.
    if (!awaitingSeed)
        return false;
    awaitingSeed = false;
    QStringList hidden;
    const Json &listed = JsonRead::at(answer, u"hidden"_s);
    if (listed.is_array()) {
        for (const Json &key : listed)
            hidden << JsonRead::shownText(key);
    }
    // The server lists what is hidden, so the seed is the complement: icons a, b, c with hidden
    // [b] give {a, c}. When "hidden" is not an array, every icon starts switched on.
    OrderedSet<QString> seeded;
    for (const auto &[key, label] : icons()) {
        if (!hidden.contains(key))
            seeded.insert(key);
    }
    shown = std::move(seeded);
    return true;
}

void IconsState::choose(const QString &companyId)
{
    company = companyId;
    awaitingSeed = true;
}

void IconsState::revertChoice()
{
    // The company becomes the id of the answer on screen, even where it was empty before. With
    // awaitingSeed off, the following answer leaves the switches alone.
    company = shownCompany();
    awaitingSeed = false;
}

void IconsState::toggle(const QString &key, bool on)
{
    if (!shown)
        shown.emplace();
    if (on)
        shown->insert(key);
    else
        shown->remove(key);
}

QList<std::pair<QString, QString>> IconsState::icons() const
{
    QList<std::pair<QString, QString>> tiles;
    const Json &all = JsonRead::at(answer, u"icons"_s);
    if (!all.is_object())
        return tiles;
    for (auto it = all.begin(); it != all.end(); ++it)
        tiles.append({QString::fromStdString(it.key()), JsonRead::shownText(it.value())});
    return tiles;
}

bool IconsState::hasIcons() const
{
    return JsonRead::at(answer, u"icons"_s).is_object();
}

QList<std::pair<QString, QString>> IconsState::companies() const
{
    QList<std::pair<QString, QString>> entries;
    for (const Json &row : JsonRead::rows(answer, "companies")) {
        const QString id = RecordId::textOf(JsonRead::at(row, u"id"_s)).value_or(QString());
        if (!id.isEmpty())
            entries.append({id, JsonTranslated::tr(row)});
    }
    return entries;
}

QString IconsState::selectedCompany() const
{
    return company.isEmpty() ? shownCompany() : company;
}

QString IconsState::shownCompany() const
{
    return RecordId::textOf(JsonRead::at(answer, u"company.id"_s)).value_or(QString());
}

Query IconsState::query() const
{
    if (company.isEmpty())
        return {};
    return {{u"company"_s, company}};
}

bool IconsState::canSave() const
{
    // An engaged but empty set passes, so switching every icon off can be saved. A missing seed, a
    // choice still loading, an answer without an icons object and a running save each block it.
    return shown && !awaitingSeed && hasIcons() && !saving;
}

Json IconsState::saveBody() const
{
    Json keys = Json::array();
    if (shown) {
        for (const QString &key : *shown)
            keys.push_back(key.toStdString());
    }
    Json body = Json::object();
    // Read from the answer and not from the chosen company, because the switches were seeded from
    // that answer; the two differ while a choice is loading.
    body["company"] = JsonRead::at(JsonRead::at(answer, u"company"_s), u"id"_s);
    body["shown"] = std::move(keys);
    return body;
}

// ---- Page ------------------------------------------------------------------------------

AppIconsPage::AppIconsPage(PanelData &data, QWidget *parent) : QWidget(parent), m_gateway(data)
{
    setObjectName(u"appIconsPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new PageHeader(u"أيقونات التطبيق"_s, {}, {}, this);
    layout->addWidget(m_header);
    // The header must exist before the view, since build and update both lead to fillHeader, which
    // writes to it.
    m_view = new ApiView(data,
                         {.path = u"/admin/app-icons"_s,
                          .query = m_state.query(),
                          .build = [this](const Json &data, ApiView &) { return build(data); },
                          .update = [this](QWidget *, const Json &data) { show(data); }},
                         this);
    layout->addWidget(m_view, 1);
    connect(m_view, &ApiView::settled, this, &AppIconsPage::settled);
}

ZvSwitch *AppIconsPage::tileSwitch(const QString &key) const
{
    if (!m_tiles)
        return nullptr;
    for (auto *toggle : m_tiles->findChildren<ZvSwitch *>()) {
        if (toggle->property("tileKey").toString() == key)
            return toggle;
    }
    return nullptr;
}

QWidget *AppIconsPage::build(const Json &data)
{
    auto *body = new ScrollBody(16, 0, m_view);
    // m_tiles, m_tileRows and m_save have to be set before show runs below: fillTiles and
    // refreshSave do nothing while theirs is null, and the first answer would stay undrawn.
    m_tiles = new QWidget;
    m_tileRows = new QVBoxLayout(m_tiles);
    m_tileRows->setContentsMargins(0, 0, 0, 0);
    m_tileRows->setSpacing(4);
    auto *card = new ZvCard(m_tiles);
    card->setObjectName(u"tilesCard"_s);
    body->add(card);
    m_save = buttons::filled(u"حفظ"_s);
    m_save->setObjectName(u"saveIcons"_s);
    m_save->setFixedWidth(200);
    connect(m_save, &QPushButton::clicked, this, &AppIconsPage::save);
    auto *saveRow = new QWidget;
    auto *row = new QHBoxLayout(saveRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_save);
    row->addStretch(1);
    body->add(saveRow);
    show(data);
    return body;
}

void AppIconsPage::show(const Json &data)
{
    m_state.receive(data);
    fillHeader();
    fillTiles();
    refreshSave();
}

void AppIconsPage::fillHeader()
{
    // The subtitle names the company of the answer, while the drop-down further down follows the
    // user's choice.
    const QString company = JsonTranslated::tr(JsonRead::at(m_state.answer, u"company"_s));
    m_header->setSubtitle(u"ما يظهر في الشاشة الرئيسية لمناديب "_s + company);
    const auto entries = m_state.companies();
    if (entries.isEmpty()) {
        if (m_companies) {
            // Clearing the pointer along with the actions lets a later answer that lists companies
            // create the drop-down again.
            m_header->setActions({});
            m_companies = nullptr;
        }
        return;
    }
    if (!m_companies) {
        auto *group = new QWidget;
        auto *row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(u"الشركة"_s);
        label->setTextFormat(Qt::PlainText);
        row->addWidget(label);
        m_companies = new FormComboBox;
        m_companies->setObjectName(u"iconsCompany"_s);
        m_companies->setFixedWidth(260);
        // Qt emits activated only for a pick by the user, not for an index set by code.
        connect(m_companies, &QComboBox::activated, this, &AppIconsPage::choose);
        row->addWidget(m_companies);
        m_header->setActions({group});
    }
    // Refilled without signals: a reload is never a choice.
    QList<combo_choices::Item> items;
    for (const auto &[id, title] : entries)
        items.append({title, id});
    QString shown = m_state.selectedCompany();
    combo_choices::fill(m_companies, items, shown);
}

void AppIconsPage::fillTiles()
{
    if (!m_tileRows)
        return;
    // takeAt hands over the layout item, which then has to be deleted here; the item does not own
    // its widget, so that is disposed of separately.
    while (QLayoutItem *item = m_tileRows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const auto tiles = m_state.icons();
    if (tiles.isEmpty()) {
        auto *none = new QLabel(u"لا توجد أيقونات لهذه الشركة."_s);
        none->setTextFormat(Qt::PlainText);
        m_tileRows->addWidget(none);
        return;
    }
    for (const auto &[key, label] : tiles) {
        auto *line = new SwitchRow(label, ZV::bodyMd());
        ZvSwitch *toggle = line->toggle();
        toggle->setProperty("tileKey", key);
        // Set before the signal is connected, so drawing a tile does not write back into the
        // state. The lambda below keeps its own copy of the key because the list of tiles ends
        // with this call.
        toggle->setChecked(m_state.shown && m_state.shown->contains(key));
        connect(toggle, &ZvSwitch::toggled, this, [this, key = key](bool on) {
            m_state.toggle(key, on);
        });
        m_tileRows->addWidget(line);
    }
}

void AppIconsPage::refreshSave()
{
    if (m_save)
        m_save->setEnabled(m_state.canSave());
}

void AppIconsPage::choose(int index)
{
    if (!m_companies || index < 0)
        return;
    const QString id = m_companies->itemData(index).toString();
    // Picking the company already on screen does nothing, but picking one that is still loading
    // asks again. With 3 on screen and 5 loading, a return to 3 also counts as a new choice,
    // because the selected company is 5 by then.
    if (id == m_state.selectedCompany() && !m_state.awaitingSeed)
        return;
    m_state.choose(id);
    // The button goes off before the request starts, and the state is changed first because the
    // query is read from it.
    refreshSave();
    m_view->setQuery(m_state.query());
}

// A chosen company whose tiles could not be loaded: the page goes back to the
// company on screen, so that a save never names one company with another's set.
void AppIconsPage::settled()
{
    // A successful answer has already cleared awaitingSeed in receive. Without tiles the first
    // load failed, so there is no company on screen to go back to.
    if (!m_state.awaitingSeed || !m_view->lastError() || !m_tiles)
        return;
    widgets::toast(this, QString::fromUtf16(loadFailedPrefix) + m_view->lastError()->message(), AlertKind::error);
    m_state.revertChoice();
    fillHeader();
    refreshSave();
    // The view still holds the failed company's query, so it is pointed back at the one on screen;
    // that answer does not reseed, and unsaved switches survive.
    m_view->setQuery(m_state.query());
}

void AppIconsPage::save()
{
    if (!m_state.canSave())
        return;
    m_state.saving = true;
    refreshSave();
    // The body is fixed at the click: switches moved while the request runs are not part of this
    // save.
    const Json body = m_state.saveBody();
    QPointer<AppIconsPage> page(this);
    guarded::start(this, [page, &data = m_gateway, body]() -> QCoro::Task<> {
        if (!page)
            co_return;
        auto sending = form_kit::runAction(
            page, data, {.label = QString::fromUtf16(saveLabel), .path = u"/admin/app-icons"_s, .body = body});
        co_await std::move(sending);
        // The page can be destroyed while the request is awaited, so the pointer is tested again
        // before the state is touched.
        if (!page)
            co_return;
        page->m_state.saving = false;
        // Asks canSave again instead of simply enabling: a company chosen during the save keeps
        // the button off until its answer arrives.
        page->refreshSave();
    });
}

} // namespace admin
