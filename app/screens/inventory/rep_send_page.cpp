#include "screens/inventory/rep_send_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "providers/app_services.h"
#include "screens/inventory/rep_pages.h"
#include "services/api_exception.h"
#include "services/panel_data.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/file_actions.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/form_save.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/guarded.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace inventory {

namespace rep_send {

QList<DocLine> keptLines(const QList<DocLine> &lines)
{
    QList<DocLine> kept;
    for (const DocLine &line : lines)
        if (!line.product.is_null() && !line.qty.trimmed().isEmpty())
            kept << line;
    return kept;
}

std::optional<QString> check(const QString &warehouseId, const QList<DocLine> &lines)
{
    if (warehouseId.isEmpty() || keptLines(lines).isEmpty())
        return QString::fromUtf16(checkMessage);
    return std::nullopt;
}

Json body(const QString &warehouseId, const QList<DocLine> &lines)
{
    Json body = Json::object();
    body["warehouse_id"] = warehouseId.toStdString();
    body["lines"] = Json::array();
    for (const DocLine &line : keptLines(lines)) {
        Json entry = Json::object();
        const auto id = line.product.is_object() ? line.product.find("id") : line.product.end();
        entry["product_id"] = id == line.product.end() ? Json() : *id;
        entry["qty"] = line.qty.trimmed().toStdString();
        entry["unit_code"] = line.unitCode.toStdString();
        body["lines"].push_back(std::move(entry));
    }
    return body;
}

Json availableFor(const Json &data, const QString &warehouseId)
{
    if (warehouseId.isEmpty())
        return JsonRead::obj(data, "available");
    return JsonRead::obj(JsonRead::obj(data, "availableByWarehouse"), warehouseId.toStdString());
}

} // namespace rep_send

namespace {

QWidget *labelled(const QString &text, QWidget *input)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    AppTheme::setRole(label, "zvRole", u"fieldLabel"_s);
    column->addWidget(label);
    column->addWidget(input);
    return box;
}

} // namespace

RepSendPage::RepSendPage(qint64 representativeId, QWidget *parent)
    : SubPage({.title = u"تسليم بضاعة"_s}, parent)
    , m_id(representativeId)
    , m_base(rep_pages::repPath(Json(representativeId)).value_or(QString()))
{
    setObjectName(u"repSendPage"_s);
    m_view = new ApiView({.path = m_base + u"/send"_s,
                          .build = [this](const Json &data, ApiView &) { return build(data); },
                          .update = [this](QWidget *, const Json &data) { update(data); }});
    setBody(m_view);
}

QString RepSendPage::errorText() const
{
    return m_error && m_error->isVisibleTo(const_cast<RepSendPage *>(this)) ? m_error->text() : QString();
}

QWidget *RepSendPage::build(const Json &data)
{
    m_data = data.is_object() ? data : Json::object();
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_warehouse = new FormComboBox;
    m_warehouse->setObjectName(u"warehouseBox"_s);
    m_warehouse->setFixedWidth(320);
    m_warehouse->setPlaceholderText(u"اختر المخزن"_s);
    connect(m_warehouse, &QComboBox::activated, this, [this](int index) {
        m_warehouseId = index < 0 ? QString() : m_warehouse->itemData(index).toString();
        if (m_editor)
            m_editor->setAvailable(rep_send::availableFor(m_data, m_warehouseId), true);
    });
    auto *warehouseRow = new QHBoxLayout;
    warehouseRow->addWidget(labelled(u"المخزن"_s, m_warehouse));
    warehouseRow->addStretch(1);
    column->addLayout(warehouseRow);

    auto *importRow = new QHBoxLayout;
    m_import = buttons::outlined(u"استيراد الأصناف من Excel"_s);
    m_import->setIcon(icons::icon(u"upload"_s, ZV::ink));
    connect(m_import, &QPushButton::clicked, this, [this] { guarded::start(this, [this] { return importLines(); }); });
    m_template = buttons::text(u"تنزيل القالب"_s);
    connect(m_template, &QPushButton::clicked, this, [this] {
        guarded::start(this, [this]() -> QCoro::Task<> {
            const QString path = m_base + u"/send/template"_s;
            const file_actions::DownloadOptions options;
            auto saving = file_actions::downloadAndSave(this, path, options);
            co_await std::move(saving);
        });
    });
    importRow->addWidget(m_import);
    importRow->addWidget(m_template);
    importRow->addStretch(1);
    column->addLayout(importRow);

    fillWarehouses();
    m_editor = new LinesEditor(m_lines, {.products = JsonRead::rows(m_data, "products"),
                                         .available = rep_send::availableFor(m_data, m_warehouseId),
                                         .showAvailable = true,
                                         .withCost = false});
    column->addWidget(m_editor);

    m_error = new QLabel;
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    AppTheme::setRole(m_error, "zvRole", u"fieldError"_s);
    m_error->hide();
    column->addWidget(m_error);

    m_send = buttons::filled(u"تسليم"_s);
    m_send->setObjectName(u"sendButton"_s);
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (!m_sending)
            guarded::start(this, [this] { return _send(); });
    });
    auto *sendRow = new QHBoxLayout;
    sendRow->addWidget(rep_pages::fixedWidth(m_send, 200));
    sendRow->addStretch(1);
    column->addLayout(sendRow);

    auto *body = new ScrollBody(16, 1100);
    body->add(new ZvCard(form));
    return body;
}

void RepSendPage::update(const Json &data)
{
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
    QList<combo_choices::Item> items;
    for (const Json &row : JsonRead::rows(m_data, "warehouses"))
        items.append({JsonRead::str(row, "name"), JsonRead::str(row, "id")});
    combo_choices::fill(m_warehouse, items, m_warehouseId, true);
}

void RepSendPage::setError(const QString &text)
{
    if (!m_error)
        return;
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void RepSendPage::setSending(bool sending)
{
    m_sending = sending;
    if (m_send)
        m_send->setEnabled(!sending);
}

QCoro::Task<> RepSendPage::_send()
{
    if (const auto failed = rep_send::check(m_warehouseId, m_lines)) {
        setError(*failed);
        co_return;
    }
    QPointer<RepSendPage> self(this);
    auto sending = form_kit::save(this, {.path = m_base + u"/send"_s,
                                         .label = QString::fromUtf16(rep_send::label),
                                         .body = rep_send::body(m_warehouseId, m_lines),
                                         .sentText = QString::fromUtf16(rep_send::sentMessage),
                                         .queuedText = QString::fromUtf16(rep_send::queuedMessage),
                                         .busy = [self](bool busy) {
                                             if (self)
                                                 self->setSending(busy);
                                         },
                                         .error = [self](const QString &text) {
                                             if (self)
                                                 self->setError(text);
                                         }});
    co_await std::move(sending);
}

QCoro::Task<> RepSendPage::importLines()
{
    if (m_warehouseId.isEmpty()) {
        widgets::toast(this, QString::fromUtf16(rep_send::importFirstMessage), AlertKind::warning);
        co_return;
    }
    QPointer<RepSendPage> self(this);
    QPointer<QPushButton> button(m_import);
    if (button)
        button->setEnabled(false);
    const auto enable = qScopeGuard([button] {
        if (button)
            button->setEnabled(true);
    });
    Json fields = Json::object();
    fields["warehouse_id"] = m_warehouseId.toStdString();
    const QString path = m_base + u"/send/import"_s;
    const QList<Json> products = JsonRead::rows(m_data, "products");
    auto importing = lines_editor::importLinesFromExcel(this, fields, path, products);
    std::optional<ImportedLines> imported = co_await std::move(importing);
    if (!imported || !self)
        co_return;
    m_lines = std::move(imported->lines);
    if (m_lines.isEmpty())
        m_lines.append(DocLine());
    if (m_editor)
        m_editor->reset();
    setError(lines_editor::importMessage(*imported));
}

} // namespace inventory
