/*
 * Draws the bulk import page from one JSON answer and runs its actions: saving the template,
 * uploading a file and committing the batch. The constructor sets up the header and an ApiView
 * whose answers reach show(), which stores them in m_data and redraws the body from there.
 * upload() sends the file at once and turns the answer's redirect into the view's query, while
 * commit() posts the batch found in m_data and then reloads. The switch state and the warehouse
 * choice live in members, because a redraw replaces the widgets that show them. Coroutines hold
 * the page in a QPointer, since it may be gone when a wait ends.
 */
#include "screens/inventory/imports_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "providers/app_services.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/panel_data.h"
#include "services/refusal_text.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/forms/file_actions.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/form_save.h"
#include "widgets/forms/switch_row.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/action_hold.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/guarded.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace {

// Shown when the upload fails for want of a connection. The commit has a queued text for that case
// instead, as it goes through form_kit::save.
constexpr char16_t offlineUpload[] = u"معاينة الملف تحتاج اتصالاً بالإنترنت.";

// show() takes an empty result to mean that there is no batch to preview.
Json batchOf(const Json &data)
{
    return JsonRead::obj(data, "batch");
}

} // namespace

// Reads just the query part of the redirect, so a full address and a bare path work alike. A
// redirect ending in "?batch=42" gives 42. A missing parameter, an empty value and one such as
// "4x" give nullopt, because toInt must accept the whole text.
std::optional<int> ImportsPage::batchFromRedirect(const Json &answer)
{
    const QString redirect = JsonRead::str(answer, "redirect");
    const QUrlQuery query(QUrl(redirect).query());
    if (!query.hasQueryItem(u"batch"_s))
        return std::nullopt;
    bool ok = false;
    const int id = query.queryItemValue(u"batch"_s).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

// An option that is off or empty is left out of the body instead of being sent as 0 or "". With
// true and "3" the body is {"post_opening": 1, "warehouse_id": "3"}, with false and "" it is {}.
// The two tests do not depend on each other.
Json ImportsPage::commitBody(bool postOpening, const QString &warehouseId)
{
    Json body = Json::object();
    if (postOpening)
        body["post_opening"] = 1;
    if (!warehouseId.isEmpty())
        body["warehouse_id"] = warehouseId.toStdString();
    return body;
}

ImportsPage::ImportsPage(AppServices &services, QWidget *parent)
    : QWidget(parent), m_gateway(services.data()), m_files(file_actions::FileServices::of(services)),
      m_hold(new ActionHold(this))
{
    setObjectName(u"importsPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new PageHeader(u"استيراد منتجات من Excel"_s,
                              u"حمّل القالب، عبّئه، ثم ارفعه لمعاينة النتيجة قبل الاعتماد."_s, {}, this);
    layout->addWidget(m_header);

    QPushButton *templateButton = buttons::outlined(u"تنزيل القالب"_s);
    templateButton->setObjectName(u"importsTemplate"_s);
    templateButton->setIcon(icons::icon(u"download"_s, ZV::primary));
    // The coroutine may go on after the page is destroyed, so it holds a QPointer and tests it
    // before touching m_files.
    connect(templateButton, &QPushButton::clicked, this, [this] {
        QPointer<ImportsPage> page(this);
        guarded::start(this, [page]() -> QCoro::Task<> {
            if (!page)
                co_return;
            auto saving = file_actions::downloadAndSave(page, page->m_files, u"/admin/inventory/imports/template"_s);
            co_await std::move(saving);
        });
    });
    m_upload = buttons::filled(u"رفع ملف"_s);
    m_upload->setObjectName(u"importsUpload"_s);
    m_upload->setIcon(icons::icon(u"upload"_s, Qt::white));
    connect(m_upload, &QPushButton::clicked, this, &ImportsPage::upload);
    m_header->setActions({templateButton, m_upload});

    // build makes a new ScrollBody and draws into it; update redraws the one that m_body already
    // points to. Both end in show().
    m_view = new ApiView(m_gateway,
                         {.path = u"/admin/inventory/imports"_s,
                          .build = [this](const Json &data, ApiView &) { return build(data); },
                          .update = [this](QWidget *, const Json &data) { show(data); }},
                         this);
    layout->addWidget(m_view, 1);
    // The upload sends the company of the page shown: none before an answer is.
    m_upload->setEnabled(false);
    connect(m_view, &ApiView::settled, this, [this] { refreshUpload(); });
}

// Works the state out anew from both conditions, so it can be called when the view settles and
// when an upload ends, in either order. A view that settles during an upload leaves the button
// off.
void ImportsPage::refreshUpload()
{
    m_upload->setEnabled(!m_uploading && m_view->content());
}

ZvTable *ImportsPage::table() const { return m_table; }
ZvSwitch *ImportsPage::postOpeningSwitch() const { return m_switch; }
QComboBox *ImportsPage::warehouseBox() const { return m_warehouses; }
QPushButton *ImportsPage::commitButton() const { return m_commit; }

// m_body must be set before show(), which draws nothing without it.
QWidget *ImportsPage::build(const Json &data)
{
    m_body = new ScrollBody(16, 0, m_view);
    show(data);
    return m_body;
}

void ImportsPage::show(const Json &data)
{
    // Anything but an object becomes an empty one, so the lookups below find no batch and no
    // warehouses instead of meeting another JSON type.
    m_data = data.is_object() ? data : Json::object();
    // The first listed warehouse is chosen until the user chooses another, and
    // again when the answer drops the chosen one.
    m_warehouse.show(nullptr);
    m_warehouse.setItems(combo_choices::itemsOf(JsonRead::rows(m_data, "warehouses")));
    // The data is stored by now, so a later redraw can still use it.
    if (!m_body)
        return;
    m_body->clear();
    // Cleared here because the paths below return early: without a batch none of the four is made
    // again, and a committed batch gets just the table. The accessors then answer null for the
    // rest.
    m_table = nullptr;
    m_switch = nullptr;
    m_warehouses = nullptr;
    m_commit = nullptr;

    const Json batch = batchOf(m_data);
    if (batch.empty()) {
        auto *empty = widgets::plainLabel(u"لم يُرفع ملف بعد."_s, ZV::bodyMd().withColor(ZV::muted));
        empty->setObjectName(u"importsEmpty"_s);
        m_body->add(new ZvCard(empty));
        return;
    }
    const bool committed = JsonRead::str(batch, "status") == u"committed"_s;
    auto *heading = new QWidget;
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(8);
    headingRow->addWidget(widgets::plainLabel(u"المعاينة"_s, ZV::titleLg()));
    auto *chip = new StatusChip(committed ? u"مُعتمدة"_s : u"بانتظار الاعتماد"_s,
                                committed ? Tone::positive : Tone::pending);
    chip->setObjectName(u"importsStatus"_s);
    headingRow->addWidget(chip);
    headingRow->addStretch(1);
    m_body->add(heading);

    ZvColumn line{.label = u"السطر"_s, .flex = 1};
    line.text = [](const Json &row) { return JsonRead::shown(row, "row_number"); };
    line.cell = [](const Json &row) -> QWidget * { return widgets::cellText(JsonRead::shown(row, "row_number")); };
    ZvColumn action{.label = u"الإجراء"_s, .flex = 1};
    action.cell = [](const Json &row) -> QWidget * {
        return widgets::cellText(JsonRead::shown(row, "action"), {.strong = true});
    };
    ZvColumn message{.label = u"ملاحظة"_s, .flex = 4};
    message.text = [](const Json &row) { return JsonRead::shown(row, "message"); };
    message.cell = [](const Json &row) -> QWidget * { return widgets::cellText(JsonRead::shown(row, "message")); };
    m_table = new ZvTable({.columns = {line, action, message},
                           .rows = JsonRead::rows(batch, "rows"),
                           .emptyText = u"لا توجد بيانات"_s});
    m_table->setObjectName(u"importsTable"_s);
    m_body->add(m_table);
    // A committed batch keeps its table but gets no switch, warehouse or commit button, so it
    // cannot be committed again from here.
    if (committed)
        return;

    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *switchRow = new SwitchRow(u"ترحيل الأرصدة الافتتاحية من الملف"_s, ZV::bodyMd());
    m_switch = switchRow->toggle();
    m_switch->setObjectName(u"importsPostOpening"_s);
    // Set before toggled is connected below. In the other order a switch restored to on would emit
    // toggled during the redraw, which would queue another redraw, and so on without end.
    m_switch->setChecked(m_postOpening);
    column->addWidget(switchRow);
    // The warehouse matters only for posting opening balances, so its drop-down is drawn only
    // while the switch is on.
    if (m_postOpening) {
        column->addWidget(widgets::roleLabel(u"المخزن"_s, "fieldLabel"));
        m_warehouses = new FormComboBox;
        m_warehouses->setObjectName(u"importsWarehouse"_s);
        // The choice is kept in m_warehouse and not in the box, so it outlives the box that a
        // redraw throws away.
        m_warehouse.show(m_warehouses);
        column->addWidget(m_warehouses);
    }
    m_commit = buttons::filled(u"اعتماد الملف"_s);
    m_commit->setObjectName(u"importsCommit"_s);
    // Each redraw makes a new button, which has to be bound to the one m_hold of the page again.
    m_hold->bind(m_commit, this, [this] { return commit(); });
    column->addWidget(m_commit, 0, Qt::AlignLeading);
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        m_postOpening = on;
        // Redrawn from the state: the drop-down comes and goes with the switch.
        QMetaObject::invokeMethod(this, [this] { show(m_data); }, Qt::QueuedConnection);
    });
    m_body->add(new ZvCard(card));
}

// Runs from the file picker through the upload to the new query. Leaving the picker without a file
// ends it before m_uploading is set, so the button stays as it was.
void ImportsPage::upload()
{
    if (m_uploading || !m_view->content())
        return;
    QPointer<ImportsPage> page(this);
    // Copied when the button is pressed, so the file goes to the company that was on screen then,
    // even if another answer replaces m_data while the picker is open. Without a "companyId" the
    // field is null.
    const Json company = m_data.contains("companyId") ? m_data["companyId"] : Json();
    guarded::start(this, [page, company]() -> QCoro::Task<> {
        if (!page)
            co_return;
        QStringList extensions{u"xlsx"_s, u"xls"_s};
        auto picking = file_actions::pickFilePath(page->m_files.dialogs, std::move(extensions));
        const std::optional<QString> file = co_await std::move(picking);
        if (!page || !file)
            co_return;
        // Set together with the button: the flag keeps refreshUpload() from enabling the button if
        // the view settles before the upload is over.
        page->m_uploading = true;
        page->m_upload->setEnabled(false);
        OnlineCalls &online = page->m_gateway.online();
        std::optional<Json> fields = Json{{"company_id", company}};
        UploadFiles files{{u"file"_s, *file}};
        try {
            QString method = u"POST"_s;
            QString path = u"/admin/inventory/imports/preview"_s;
            const Json answer = co_await online.sendMultipart(std::move(method), std::move(path), std::move(fields),
                                                           std::move(files));
            // Called inside the try so that an ApiException it throws is shown in the same way as
            // a failed upload.
            PanelData::_throwIfFlashedError(answer);
            if (page) {
                // An answer without a usable batch id resets m_batch, and the view then gets an
                // empty query instead of keeping the previous batch.
                page->m_batch = batchFromRedirect(answer);
                Query query;
                if (page->m_batch)
                    query.append({u"batch"_s, QString::number(*page->m_batch)});
                page->m_view->setQuery(query);
                const QString said = SubmitResult{.data = answer}.message().value_or(QString());
                widgets::toast(page, said.isEmpty() ? u"تمت المعاينة."_s : said);
            }
        } catch (const ApiException &error) {
            if (page) {
                if (error.offline()) {
                    widgets::toast(page, QString::fromUtf16(offlineUpload), AlertKind::warning);
                } else {
                    alert_popup::showAlert(page, refusal_text::of(error), AlertKind::error);
                }
            }
        }
        // Reached after a success and after an ApiException alike, so neither leaves the button
        // disabled.
        if (page) {
            page->m_uploading = false;
            page->refreshUpload();
        }
    });
}

// Posts the batch of the answer on screen, not m_batch, which is only what the last upload asked
// for. The body is read from the members at this moment.
QCoro::Task<> ImportsPage::commit()
{
    const Json batch = batchOf(m_data);
    const Json batchId = batch.contains("id") ? batch["id"] : Json();
    // The id may come as a string or a number. dump() turns 42 into "42", but it would put
    // quotation marks around a string, so strings are read directly.
    const QString id = batchId.is_string() ? QString::fromStdString(batchId.get<std::string>())
                                           : QString::fromStdString(batchId.dump());
    QPointer<ImportsPage> page(this);
    form_kit::Save save{.path = u"/admin/inventory/imports/"_s + query_string::pathSegment(id) + u"/commit"_s,
                        .label = u"اعتماد استيراد المنتجات"_s,
                        .body = commitBody(m_postOpening, m_warehouse.value()),
                        .sentText = u"تم الاعتماد."_s,
                        .queuedText = u"سيُعتمد الملف عند عودة الإنترنت."_s,
                        .done = [page](const SubmitResult &) {
                            // The callback may run after the page is gone, hence the QPointer. The
                            // reload brings the batch's new status, and show() drops the commit
                            // card once that is "committed".
                            if (page)
                                guarded::start(page, [page]() -> QCoro::Task<> {
                                    if (page)
                                        co_await page->m_view->reload();
                                });
                        }};
    auto saving = form_kit::save(this, m_gateway, std::move(save));
    co_await std::move(saving);
}

} // namespace inventory
