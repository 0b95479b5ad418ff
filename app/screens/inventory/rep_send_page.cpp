/*
 * Builds the form that hands stock from a warehouse to a representative. An ApiView loads the
 * form's data: build makes the widgets for an answer, update refreshes the ones already there, and
 * both keep the answer in m_data, from which warehouses, products and quantities are read. The
 * warehouse box sets m_warehouseId and the lines editor is set up on m_lines. _send checks these
 * two members, turns them into the request body and saves it through the footer, which also
 * carries the error line.
 */
#include "screens/inventory/rep_send_page.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "providers/app_services.h"
#include "screens/inventory/lines_import.h"
#include "screens/inventory/rep_pages.h"
#include "services/panel_data.h"
#include "widgets/controls/buttons.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/field_box.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/form_footer.h"
#include "widgets/forms/form_save.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/layouts.h"
#include "widgets/frames/scroll_body.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace rep_send {

std::optional<QString> check(const QString &warehouseId, const QList<DocLine> &lines)
{
    // The test is on keptLines and not on the raw list: m_lines starts with one DocLine, so the
    // raw list is not empty even on a fresh page.
    if (warehouseId.isEmpty() || lines_editor::keptLines(lines).isEmpty())
        return QString::fromUtf16(checkMessage);
    return std::nullopt;
}

// Checks nothing itself: an empty id would go into the body as an empty string, so check has to
// pass first.
Json body(const QString &warehouseId, const QList<DocLine> &lines)
{
    Json body = Json::object();
    body["warehouse_id"] = warehouseId.toStdString();
    body["lines"] = lines_editor::movedLines(lines);
    return body;
}

Json availableFor(const Json &data, const QString &warehouseId)
{
    if (warehouseId.isEmpty())
        return JsonRead::obj(data, "available");
    // The entry is keyed by the id as text: for warehouse "7" this reads
    // data["availableByWarehouse"]["7"].
    return JsonRead::obj(JsonRead::obj(data, "availableByWarehouse"), warehouseId.toStdString());
}

} // namespace rep_send

// m_base is worked out once here and prefixes the load, send, import and template paths, so they
// address the same representative.
RepSendPage::RepSendPage(AppServices &services, qint64 representativeId, QWidget *parent)
    : SubPage({.title = u"تسليم بضاعة"_s}, parent)
    , m_gateway(services.data())
    , m_files(file_actions::FileServices::of(services))
    , m_id(representativeId)
    , m_base(rep_pages::repPath(Json(representativeId)).value_or(QString()))
{
    setObjectName(u"repSendPage"_s);
    m_view = new ApiView(m_gateway, {.path = m_base + u"/send"_s,
                                     .build = [this](const Json &data, ApiView &) { return build(data); },
                                     .update = [this](QWidget *, const Json &data) { update(data); }});
    setBody(m_view);
}

bool RepSendPage::sending() const
{
    // The footer is made in build, so before the first answer this is false and errorText is
    // empty.
    return m_footer && m_footer->busy();
}

QString RepSendPage::errorText() const
{
    return m_footer ? m_footer->message() : QString();
}

QWidget *RepSendPage::build(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    auto *form = new QWidget;
    QVBoxLayout *column = layouts::columnOf(form, 12);

    m_warehouse = new FormComboBox;
    m_warehouse->setObjectName(u"warehouseBox"_s);
    m_warehouse->setFixedWidth(320);
    m_warehouse->setPlaceholderText(u"اختر المخزن"_s);
    // activated is emitted for the user's choices, not for changes made in code. That is why build
    // and update hand the available quantities to the editor themselves after fillWarehouses.
    connect(m_warehouse, &QComboBox::activated, this, [this](int index) {
        m_warehouseId = index < 0 ? QString() : m_warehouse->itemData(index).toString();
        if (m_editor)
            m_editor->setAvailable(rep_send::availableFor(m_data, m_warehouseId), true);
    });
    auto *warehouse = new FieldBox(u"المخزن"_s, m_warehouse);
    // As wide as its drop-down, at the start side.
    warehouse->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    column->addWidget(layouts::row({warehouse}, 0, true));

    // Comes before the editor is made: filling can settle m_warehouseId, and the first available
    // quantities are looked up with it.
    fillWarehouses();
    m_editor = new LinesEditor(m_lines, {.products = JsonRead::rows(m_data, "products"),
                                         .available = rep_send::availableFor(m_data, m_warehouseId),
                                         .showAvailable = true,
                                         .withCost = false});
    // The warehouse is given as a function, so an import uses the one chosen at that moment and
    // not the one chosen when the form was built.
    auto *imports = new LinesImport(m_files, m_editor, {.importPath = m_base + u"/send/import"_s,
                                           .templatePath = m_base + u"/send/template"_s,
                                           .warehouse = [this] { return m_warehouseId; },
                                           .imported = [this](const QString &message) { setError(message); }});
    m_import = imports->importButton();
    m_template = imports->templateButton();
    column->addWidget(layouts::row({imports}, 0, true));
    column->addWidget(m_editor);

    m_send = buttons::filled(u"تسليم"_s);
    m_send->setObjectName(u"sendButton"_s);
    m_footer = new FormFooter(m_send, rep_pages::fixedWidth(m_send, 200));
    m_footer->onClick(this, [this] { return _send(); });
    column->addWidget(m_footer);
    return layouts::cardBody(form, 1100);
}

void RepSendPage::update(const Json &data)
{
    // Filling comes before the lookup here too, since a warehouse the new answer dropped is
    // cleared and the quantities must follow. m_lines is left alone, so a refresh does not reset
    // the entered lines.
    m_data = data.is_object() ? data : Json::object();
    fillWarehouses();
    if (m_editor) {
        m_editor->setProducts(JsonRead::rows(m_data, "products"));
        m_editor->setAvailable(rep_send::availableFor(m_data, m_warehouseId), true);
    }
}

// The choices of the answer; the only warehouse is chosen for the user, a
// choice the answer still offers stays shown and one it dropped is cleared.
void RepSendPage::fillWarehouses()
{
    combo_choices::fill(m_warehouse, combo_choices::itemsOf(JsonRead::rows(m_data, "warehouses")), m_warehouseId, true);
}

void RepSendPage::setError(const QString &text)
{
    if (m_footer)
        m_footer->setMessage(text);
}

QCoro::Task<> RepSendPage::_send()
{
    // A failed check ends in the footer's error line and no request is made.
    if (const auto failed = rep_send::check(m_warehouseId, m_lines)) {
        setError(*failed);
        co_return;
    }
    if (!m_footer)
        co_return;
    // The body is built before the wait, so lines edited while the save runs do not change what is
    // sent.
    auto sending = form_kit::save(this, m_gateway, m_footer->wired({.path = m_base + u"/send"_s,
                                                         .label = QString::fromUtf16(rep_send::label),
                                                         .body = rep_send::body(m_warehouseId, m_lines),
                                                         .sentText = QString::fromUtf16(rep_send::sentMessage),
                                                         .queuedText = QString::fromUtf16(rep_send::queuedMessage)}));
    co_await std::move(sending);
}

} // namespace inventory
